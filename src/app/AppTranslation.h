// Which language the window speaks, and loading its translation.
//
// The texts written in the code are the program's own (Chinese for menus, dialogs and buttons) and
// are what a Chinese or a C/POSIX locale shows. Any other locale gets the English translation,
// compiled from resources/translations/orbivanta_en.ts into ":/i18n/orbivanta_en.qm".
// ORBIVANTA_LANG forces either: "en..." English, "zh..."/"C"/"POSIX" the program's own texts.
// UI thread only.
#pragma once

#include <QLocale>
#include <QString>

class QCoreApplication;
class QObject;
class QTranslator;

namespace orbi::app {

class AppTranslation {
public:
    // "en" for the English translation, "" for the texts as written. `forced` is ORBIVANTA_LANG's
    // value (empty or unknown values leave the choice to the locale).
    [[nodiscard]] static QString chooseLanguage(const QString& forced, const QLocale& locale);
    // Chooses from ORBIVANTA_LANG and the system locale and installs the translator on `app`
    // (it stays until the process ends). Returns the language in force ("" or "en").
    static QString install(QCoreApplication& app);
    // The translator of `language` ("en"), owned by `parent`; null when it is not built in.
    [[nodiscard]] static QTranslator* load(const QString& language, QObject* parent);
};

} // namespace orbi::app
