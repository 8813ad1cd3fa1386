// Shows the media-information report of the current file as a tree (root "MediaInfo", one node per
// section, the section's lines under it) and copies the report to the clipboard as text. A
// borderless, movable and resizable window owned by the main window, created on first use and then
// kept; UM_REFRESH_INFO rebuilds the tree from the lines the main window lent it.
#pragma once

#include <string>
#include <vector>

#include <QDialog>
#include <QImage>

class CButtonEx;
class QTreeWidget;

class CVideoInfoDlg : public QDialog {
    Q_OBJECT
public:
    explicit CVideoInfoDlg(QWidget* owner);

    // The engine's report lines (owned by the engine, must outlive their use here); null for none.
    void SetLines(const std::vector<std::string>* lines) { m_lines = lines; }
    void RebuildTree();
    // Copies every line followed by "\n" (UTF-8). False when there is nothing to copy.
    bool CopyToClipboard();
    QTreeWidget* Tree() const { return m_tree; }

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    const std::vector<std::string>* m_lines = nullptr;
    QTreeWidget* m_tree = nullptr;
    CButtonEx* m_close = nullptr;
    CButtonEx* m_closeText = nullptr;
    CButtonEx* m_copy = nullptr;
    QImage m_title;
};
