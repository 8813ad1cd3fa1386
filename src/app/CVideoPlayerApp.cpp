#include "app/CVideoPlayerApp.h"

#include <cstdio>
#include <cstring>

#include <QApplication>
#include <QFileInfo>
#include <QSurfaceFormat>
#include <QTimer>

#include "app/AppTranslation.h"
#include "app/CVideoPlayerDlg.h"
#include "base/QtLog.h"
#include "skin/CSkinImage.h"

CVideoPlayerApp::CVideoPlayerApp(int& argc, char** argv) {
    // The usage needs no window system: asked from a terminal without a display (or by a manual-page
    // generator) it is printed instead of Qt aborting for want of a display.
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "-h") || !std::strcmp(argv[i], "--help")) {
            m_usage = true;
            return;
        }
    }
    // libVLC's output thread opens its own GL context on the video window: Qt must allow that.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
    m_app = std::make_unique<QApplication>(argc, argv);
    // The X window's class is ("orbivanta-player", "Orbivanta Player"): the instance from the
    // program's name, the class from the application name. The desktop file name ties the windows to
    // the menu entry (its StartupWMClass names the same instance), for the task bar's icon and grouping.
    QCoreApplication::setApplicationName("Orbivanta Player");
    QGuiApplication::setDesktopFileName("orbivanta-player");
    QCoreApplication::setApplicationVersion("1.0.7");
    CSkinImage::EnsureResources();
    orbi::app::AppTranslation::install(*m_app);
    const QStringList args = QCoreApplication::arguments();
    bool& verbose = m_verbose;
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == "--verbose") {
            verbose = true;
        } else if (m_fileArgument.isEmpty()) {
            m_fileArgument = a;
        }
    }
    orbi::base::installQtLogging(verbose);
}

CVideoPlayerApp::~CVideoPlayerApp() = default;

int CVideoPlayerApp::run() {
    if (m_usage) {
        std::printf(
            "usage: orbivanta-player [--verbose] [FILE...]\n"
            "Plays a 360-degree panoramic video or photo: the first FILE (a file manager may hand over\n"
            "several); without FILE the window opens empty.\n"
            "--verbose shows the log of every subsystem (ORBI_LOG=engine,render picks some).\n");
        return 0;
    }
    EngineEnvironment environment;
    environment.verboseLibraryLog = m_verbose; // all of libVLC's messages too
    CVideoPlayerDlg dlg(std::move(environment));
    m_mainWindow = &dlg;
    if (!m_fileArgument.isEmpty()) {
        const QString path = QFileInfo(m_fileArgument).absoluteFilePath();
        // Opened once the window is shown, exactly as if chosen in the open-file dialog.
        QTimer::singleShot(0, &dlg, [&dlg, path] { dlg.OpenChosenFile(path); });
    }
    dlg.exec();
    m_mainWindow = nullptr;
    return 0;
}
