// The application object: prepares the process (Qt application, skin resources, fonts), then runs
// the main window modally; when the main window ends, the process ends.
//
// Command line: `orbivanta-player [--verbose] [FILE...]` opens the first FILE through the same flow as
// the open-file dialog (the menu entry's %F hands over every file of a selection); --verbose turns every
// log category on.
#pragma once

#include <memory>

#include <QString>

class QApplication;
class CVideoPlayerDlg;

class CVideoPlayerApp {
public:
    CVideoPlayerApp(int& argc, char** argv);
    ~CVideoPlayerApp();
    CVideoPlayerApp(const CVideoPlayerApp&) = delete;
    CVideoPlayerApp& operator=(const CVideoPlayerApp&) = delete;

    // Runs the main window; returns the process exit status.
    int run();
    CVideoPlayerDlg* MainWindow() const { return m_mainWindow; }

private:
    std::unique_ptr<QApplication> m_app;
    CVideoPlayerDlg* m_mainWindow = nullptr;
    QString m_fileArgument;
    bool m_usage = false;
    bool m_verbose = false;
};
