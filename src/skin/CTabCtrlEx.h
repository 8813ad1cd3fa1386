#pragma once
// Image tab strip (settings pages): each item is its image stretched over the item rectangle
// (selected, hover or other image) with its text centred on one line, white when selected and
// grey (128) otherwise, on a flat background (55, 55, 55). The selected item never shows the hover
// image. Pages are shown by the owner on currentChanged.
#include <QColor>
#include <QFont>
#include <QImage>
#include <QTabBar>

class CTabCtrlEx : public QTabBar {
    Q_OBJECT
public:
    explicit CTabCtrlEx(QWidget* parent = nullptr);

    void SetImages(int selectedId, int hoverId, int otherId);
    void SetColors(const QColor& background, const QColor& selectedText, const QColor& otherText);
    int HoverIndex() const { return m_hover; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;
    QSize tabSizeHint(int index) const override;

private:
    QImage m_selected, m_hoverImg, m_other;
    QColor m_bg{55, 55, 55};
    QColor m_selText{Qt::white};
    QColor m_otherText{128, 128, 128};
    int m_hover = -1;
};
