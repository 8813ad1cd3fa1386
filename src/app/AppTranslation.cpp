/*
 * Picks the interface language from the override variable and the system locale, and installs the
 * matching compiled translation from the resources.
 */
#include "app/AppTranslation.h"

#include <QCoreApplication>
#include <QTranslator>

namespace orbi::app {

QString AppTranslation::chooseLanguage(const QString& forced, const QLocale& locale) {
    // Case and surrounding spaces are ignored, so " EN_us" yields "en"; unrecognised values such
    // as "fr" fall through to the locale.
    const QString f = forced.trimmed().toLower();
    if (f.startsWith("en")) {
        return "en";
    }
    if (f.startsWith("zh") || f == "c" || f == "posix") {
        return QString();
    }
    if (locale.language() == QLocale::Chinese || locale.language() == QLocale::C) {
        return QString();
    }
    return "en";
}

QString AppTranslation::install(QCoreApplication& app) {
    const QString language = chooseLanguage(qEnvironmentVariable("ORBIVANTA_LANG"), QLocale::system());
    if (language.isEmpty()) {
        return language;
    }
    QTranslator* translator = load(language, &app);
    // A failed load returns "", which matches the untranslated texts that are then shown.
    if (translator == nullptr) {
        return QString();
    }
    QCoreApplication::installTranslator(translator);
    return language;
}

QTranslator* AppTranslation::load(const QString& language, QObject* parent) {
    auto* translator = new QTranslator(parent);
    if (!translator->load(":/i18n/orbivanta_" + language + ".qm")) {
        delete translator;
        return nullptr;
    }
    return translator;
}

} // namespace orbi::app
