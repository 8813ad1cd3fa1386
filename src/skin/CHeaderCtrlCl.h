#pragma once
// Header of CListCtrlCl: grey frame (177) with a light vertical gradient per section and black
// titles in "新宋体", aligned per column ('0' left, '1' centre, '2' right; left titles move 3 px
// right, right titles 3 px left). Height = default height * height scale.
#include <QColor>
#include <QFont>
#include <QHeaderView>
#include <QImage>

class CHeaderCtrlCl : public QHeaderView {
    Q_OBJECT
public:
    explicit CHeaderCtrlCl(QWidget* parent = nullptr);

    void SetAlignment(int column, char align);
    char Alignment(int column) const;
    void SetHeightScale(double scale);
    double HeightScale() const { return m_scale; }
    // Header font cell height (15 by default) and width (0 = natural).
    void SetFontSize(int height, int width = 0);
    void SetTextColor(const QColor& c) {
        m_textColor = c;
        viewport()->update();
    }
    static constexpr int kDefaultHeight = 24;

protected:
    void paintEvent(QPaintEvent* e) override;
    QSize sizeHint() const override;

private:
    QString Title(int logical) const;

    QList<char> m_align;
    double m_scale = 1.0;
    QFont m_font;
    QColor m_textColor = Qt::black;
    QImage m_images[3]; // 348, 349, 350
};
