// The logging categories of the Qt layers, one per subsystem, on the same switch as base/Log.h.
//
// Header-only so that base itself links no Qt: only code that already uses Qt includes it.
//     qCDebug(orbi::base::lcEngine) << "opened" << path;
// A category shows nothing unless ORBI_LOG names it when it is first used, --verbose was given
// (installQtLogging(true)), or QT_LOGGING_RULES turns it on ("orbi.engine.debug=true").
#pragma once

#include "base/Log.h"

#include <QLoggingCategory>
#include <QMessageLogger>
#include <string>

namespace orbi::base {

#define ORBI_QT_LOG_CATEGORY(function, name)                                                                 \
    inline const QLoggingCategory& function() {                                                              \
        static const QLoggingCategory category(name, Log::enabled(name) ? QtDebugMsg : QtCriticalMsg);       \
        return category;                                                                                     \
    }

ORBI_QT_LOG_CATEGORY(lcRender, LogCategory::kRender)
ORBI_QT_LOG_CATEGORY(lcEngine, LogCategory::kEngine)
ORBI_QT_LOG_CATEGORY(lcSkin, LogCategory::kSkin)
ORBI_QT_LOG_CATEGORY(lcDialogs, LogCategory::kDialogs)
ORBI_QT_LOG_CATEGORY(lcConverter, LogCategory::kConverter)
ORBI_QT_LOG_CATEGORY(lcTranscode, LogCategory::kTranscode)
ORBI_QT_LOG_CATEGORY(lcApp, LogCategory::kApp)
ORBI_QT_LOG_CATEGORY(lcCli, LogCategory::kCli)

#undef ORBI_QT_LOG_CATEGORY

// Call once at start-up, before anything logs: `verbose` (the --verbose option) turns every category
// on, and messages of the Qt-free cores are handed to Qt's message handler under their category.
inline void installQtLogging(bool verbose) {
    Log::setVerbose(verbose);
    if (verbose) {
        QLoggingCategory::setFilterRules(QStringLiteral("orbi.*=true"));
    }
    Log::setSink([](std::string_view category, LogLevel level, std::string_view message) {
        const std::string name(category);
        const QMessageLogger logger(nullptr, 0, nullptr, name.c_str());
        const QString text = QString::fromUtf8(message.data(), static_cast<qsizetype>(message.size()));
        switch (level) {
        case LogLevel::Debug:
            logger.debug().noquote() << text;
            break;
        case LogLevel::Info:
            logger.info().noquote() << text;
            break;
        case LogLevel::Warning:
            logger.warning().noquote() << text;
            break;
        }
    });
}

} // namespace orbi::base
