// Picks a subtitle file for the media being played. Run modally from the main menu; on confirm it
// keeps the edit's text as Path() and posts UM_SUBTITLE_FILE to its parent.
#pragma once

#include <functional>

#include <QStringList>

#include "dialogs/CPromptDlg.h"

class CSubTitleDlg : public CPromptDlg {
    Q_OBJECT
public:
    // Replaces the file browser (tests); returns the chosen files, empty on cancel.
    using Browser = std::function<QStringList(QWidget* parent)>;

    explicit CSubTitleDlg(QWidget* parent);
    const QString& Path() const { return Text(); }
    void SetBrowser(Browser browser) { m_browser = std::move(browser); }
    // The "浏览" button's action.
    void Browse();

protected:
    void LayoutBody(int w, int h) override;

private:
    CButtonEx* m_load = nullptr;
    Browser m_browser;
};
