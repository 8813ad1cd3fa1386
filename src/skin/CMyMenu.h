#pragma once
// The owner-drawn main popup menu: a fixed 171 x 200 face (left strip 329/330, item area 331/328)
// with eight 25-pixel rows whose labels are always the eight fixed texts below, white, the
// selected row in (48, 171, 252), "新宋体" 12 medium. Each row is one QAction whose data() is its
// command id; connect QMenu::triggered or use exec(). Labels and commands, in row order:
//   "打开文件" 32772, "打开网络流" 32789, "字幕" 32786, "播放记录" 32781,
//   "帮助" 32780, "设置" 32782, "属性" 32792, "退出" 32779.
#include <QImage>
#include <QMenu>

class CMyMenu : public QMenu {
    Q_OBJECT
public:
    explicit CMyMenu(QWidget* parent = nullptr);

    static constexpr int kRows = 8;
    static constexpr int kItemWidth = 159;
    static constexpr int kItemHeight = 25;
    static constexpr int kFaceWidth = 171;
    static constexpr int kFaceHeight = 200;
    static const char* const kLabels[kRows]; // UTF-8
    static const int kCommands[kRows];

    // Adds the eight rows (item text = label) unless already present; returns the actions.
    QList<QAction*> AddStandardItems();
    // Adds one owner-drawn row (the drawn label is the fixed one of its row).
    QAction* AddItem(int commandId, const QString& text);
    // Reloads the face images (after a theme change).
    void ReloadImages();
    // Paints the whole face with the given row selected (-1 none).
    void PaintFace(QPainter& p, int selectedRow) const;
    QImage RenderFace(int selectedRow) const;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QImage m_left, m_leftFoot, m_items, m_itemsFoot, m_extra1, m_extra2;
};
