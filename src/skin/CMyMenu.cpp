/*
 * Draws the main popup menu as one fixed bitmap face with eight text rows. A proxy style sizes
 * every QAction as a frameless 171 by 25 row, so Qt's own hit testing and keyboard selection line
 * up with what is painted. Actions carry their command ids in data(). Painting ignores the action
 * texts and always draws the translated fixed labels, highlighting the row of the active action.
 */
#include "skin/CMyMenu.h"

#include "skin/CSkinFonts.h"
#include "skin/CSkinImage.h"
#include "skin/SkinColors.h"
#include "skin/SkinIds.h"

#include <QPainter>
#include <QProxyStyle>
#include <QStyleOption>

#include <algorithm>

// Marked for the translation tools; shown through QCoreApplication::translate("CMyMenu", ...).
const char* const CMyMenu::kLabels[CMyMenu::kRows] = {
    QT_TRANSLATE_NOOP("CMyMenu", "打开文件"), QT_TRANSLATE_NOOP("CMyMenu", "打开网络流"),
    QT_TRANSLATE_NOOP("CMyMenu", "字幕"),     QT_TRANSLATE_NOOP("CMyMenu", "播放记录"),
    QT_TRANSLATE_NOOP("CMyMenu", "帮助"),     QT_TRANSLATE_NOOP("CMyMenu", "设置"),
    QT_TRANSLATE_NOOP("CMyMenu", "属性"),     QT_TRANSLATE_NOOP("CMyMenu", "退出")};
// Paired by index with kLabels; AddStandardItems gives row i the id kCommands[i].
const int CMyMenu::kCommands[CMyMenu::kRows] = {32772, 32789, 32786, 32781, 32780, 32782, 32792, 32779};

namespace {
// Makes QMenu lay its items out as fixed 25-pixel rows over the whole 171-pixel face, with no
// frame or margins, so that hit testing matches the painted rows.
class MenuStyle : public QProxyStyle {
public:
    QSize sizeFromContents(ContentsType type, const QStyleOption* opt, const QSize& size,
                           const QWidget* w) const override {
        // Every item gets the same size whatever its text, so row i spans y from 25*i to 25*i+25.
        if (type == CT_MenuItem)
            return QSize(CMyMenu::kFaceWidth, CMyMenu::kItemHeight);
        return QProxyStyle::sizeFromContents(type, opt, size, w);
    }
    int pixelMetric(PixelMetric m, const QStyleOption* opt, const QWidget* w) const override {
        switch (m) {
        case PM_MenuPanelWidth:
        case PM_MenuHMargin:
        case PM_MenuVMargin:
        case PM_MenuDesktopFrameWidth:
        case PM_MenuTearoffHeight:
            return 0;
        default:
            return QProxyStyle::pixelMetric(m, opt, w);
        }
    }
};
} // namespace

CMyMenu::CMyMenu(QWidget* parent) : QMenu(parent) {
    // Parented to the menu so the style is deleted with it, since setStyle does not take ownership
    // of the style object.
    auto* style = new MenuStyle;
    style->setParent(this);
    setStyle(style);
    setContentsMargins(0, 0, 0, 0);
    setFont(CSkinFonts::MenuText());
    ReloadImages();
}

void CMyMenu::ReloadImages() {
    m_left = CSkinImage::Load(SkinId::MenuLeft);
    m_leftFoot = CSkinImage::Load(SkinId::MenuLeftFoot);
    m_items = CSkinImage::Load(SkinId::MenuItems);
    m_itemsFoot = CSkinImage::Load(SkinId::MenuItemsFoot);
    m_extra1 = CSkinImage::Load(SkinId::MenuSelection);
    m_extra2 = CSkinImage::Load(SkinId::MenuArrow);
    update();
}

QAction* CMyMenu::AddItem(int commandId, const QString& text) {
    QAction* a = addAction(text);
    a->setData(commandId);
    return a;
}

QList<QAction*> CMyMenu::AddStandardItems() {
    // A menu that already holds eight or more actions is returned as it is; one with fewer gets
    // all eight appended after its existing actions.
    if (actions().size() >= kRows)
        return actions();
    QList<QAction*> list;
    for (int i = 0; i < kRows; ++i)
        list.append(AddItem(kCommands[i], tr(kLabels[i])));
    return list;
}

void CMyMenu::PaintFace(QPainter& p, int selectedRow) const {
    // The dark fill lies under the whole face, so areas the images leave uncovered, or images that
    // failed to load, still appear opaque.
    p.fillRect(QRect(0, 0, kFaceWidth, kFaceHeight), QColor(27, 27, 27));
    auto secondRow = [](const QImage& img) {
        // Takes row 1 of a foot image (row 0 if it is one pixel high) to be stretched over a foot
        // area.
        return img.isNull() ? QImage() : img.copy(QRect(0, std::min(1, img.height() - 1), img.width(), 1));
    };
    if (!m_left.isNull())
        p.drawImage(QPoint(0, 0), m_left);
    const QImage lf = secondRow(m_leftFoot);
    if (!lf.isNull())
        p.drawImage(QRect(0, 175, 28, 25), lf);
    if (!m_items.isNull())
        p.drawImage(QRect(28, 0, 143, 173), m_items);
    const QImage itf = secondRow(m_itemsFoot);
    if (!itf.isNull())
        p.drawImage(QRect(28, 173, 143, 27), itf);
    p.setFont(CSkinFonts::MenuText());
    for (int i = 0; i < kRows; ++i) {
        p.setPen(i == selectedRow ? SkinColors::MenuSelectedText() : SkinColors::MenuText());
        // Labels start 40 px in, past the 28 px left strip, and are centred vertically in their 25
        // px row.
        p.drawText(QRect(40, i * kItemHeight, kFaceWidth - 40, kItemHeight),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, tr(kLabels[i]));
    }
}

QImage CMyMenu::RenderFace(int selectedRow) const {
    QImage img(kFaceWidth, kFaceHeight, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::black);
    QPainter p(&img);
    PaintFace(p, selectedRow);
    return img;
}

void CMyMenu::paintEvent(QPaintEvent*) {
    // indexOf gives -1 when no action is active, and PaintFace then highlights no row; the face is
    // re-rendered on every paint.
    const int selected = actions().indexOf(activeAction());
    QPainter p(this);
    p.drawImage(0, 0, RenderFace(selected));
}
