/*
 * Builds an 860x520 panel of skinned controls in fixed positions, renders it off screen and
 * returns it as an image. The Panel constructor creates every child control with its skin images
 * and sample state. paintEvent draws the parts that are not widgets: a caption strip, a title, a
 * menu face and a status line. RenderControlsPreview shows the panel without putting it on screen,
 * lets the pending events run and then grabs the result.
 */
#include "ControlsPreview.h"

#include "skin/CArcComboBox.h"
#include "skin/CButtonEx.h"
#include "skin/CEditEx.h"
#include "skin/CListCtrlCl.h"
#include "skin/CMyMenu.h"
#include "skin/CRangeSlider.h"
#include "skin/CSkinFonts.h"
#include "skin/CSkinImage.h"
#include "skin/CSkinTint.h"
#include "skin/CTabCtrlEx.h"
#include "skin/SkinIds.h"

#include <QApplication>
#include <QPainter>
#include <QWidget>

namespace {
// The children take the panel as parent, so they are destroyed with it.
class Panel : public QWidget {
public:
    Panel() {
        resize(860, 520);
        // The lambda builds a text button. It passes n, hv, p and d to SetImagesWithDisabled in
        // that order, over a light grey brush; the returned pointer is unused by the callers here.
        auto button = [this](int x, int y, int w, int h, const QString& text, int n, int hv, int p, int d,
                             const QColor& textColour, bool enabled) {
            auto* b = new CButtonEx(text, this);
            b->setGeometry(x, y, w, h);
            b->SetImagesWithDisabled(QBrush(QColor(237, 237, 237)), n, hv, p, d);
            b->SetShowText(true);
            b->SetTextColor(textColour);
            b->setEnabled(enabled);
            return b;
        };
        button(15, 45, 70, 35, QStringLiteral("Open"), 437, 438, 439, 440, Qt::white, true);
        // This uses the same ids as Open but is disabled, so the disabled image is the one shown.
        button(95, 45, 70, 35, QStringLiteral("Start"), 437, 438, 439, 440, Qt::white, false);
        button(175, 45, 60, 30, QStringLiteral("Browse"), 353, 352, 351, 399, Qt::black, true);
        button(245, 45, 60, 30, QStringLiteral("Open Dir"), 353, 352, 351, 399, Qt::black, false);
        // The source literal is UTF-8, so fromUtf8 is needed to turn it into the right QString.
        button(315, 45, 50, 25, QString::fromUtf8("确定"), 353, 352, 351, 399, Qt::black, true);
        auto* up = new CButtonEx(this);
        up->setGeometry(380, 45, 35, 35);
        // SetImages takes three ids and a background brush but no disabled id.
        up->SetImages(SkinId::UploadNormal, SkinId::UploadHover, SkinId::UploadNormal,
                      QBrush(QColor(237, 237, 237)));
        // The four buttons use ids 422 to 425, and each button uses its one id for all three
        // states.
        for (int i = 0; i < 4; ++i) {
            auto* r = new CButtonEx(this);
            r->setGeometry(430 + i * 44, 45, 40, 40);
            r->SetImages(422 + i, 422 + i, 422 + i, QBrush(QColor(237, 237, 237)));
        }
        auto* tabs = new CTabCtrlEx(this);
        tabs->SetImages(354, 352, 353);
        // Tab labels are converted from UTF-8 just like the button label above.
        for (const char* t : {"视频", "音频", "字幕", "封装"})
            tabs->addTab(QString::fromUtf8(t));
        tabs->setGeometry(15, 100, 400, 30);
        auto* combo = new CArcComboBox(this);
        combo->addItems({QStringLiteral("Medium"), QStringLiteral("Low"), QStringLiteral("High")});
        combo->setGeometry(430, 100, 140, 30);
        auto* edit = new CEditEx(this);
        edit->setText(QStringLiteral("/home/user/Videos/Orbivanta Player/"));
        edit->setGeometry(590, 100, 250, 26);
        auto* ro = new CEditEx(this);
        ro->setText(QStringLiteral("harbour_dawn_orbivanta_1.mp4"));
        ro->SetReadOnlyLook(true);
        ro->setGeometry(590, 132, 250, 26);

        auto* list = new CListCtrlCl(this);
        list->setGeometry(15, 170, 560, 150);
        list->InsertColumn(0, QStringLiteral("Index"), '1', 60);
        list->InsertColumn(1, QStringLiteral("Input Files"), '0', 300);
        list->InsertColumn(2, QStringLiteral("Status"), '1', 100);
        list->InsertColumn(3, QStringLiteral("Size"), '2', 96);
        // Column 0 of each row goes to InsertItem, and columns 1 to 3 are then filled with
        // SetItemText.
        const char* rows[][4] = {{"1", "harbour_dawn.mp4", "42%", "1.2 GB"},
                                 {"2", "mountain_pass.mp4", "waiting", "860 MB"},
                                 {"3", "city_night.mp4", "waiting", "2.4 GB"}};
        for (int r = 0; r < 3; ++r) {
            list->InsertItem(r, QString::fromUtf8(rows[r][0]));
            for (int c = 1; c < 4; ++c)
                list->SetItemText(r, c, QString::fromUtf8(rows[r][c]));
        }
        list->SetRowHeight(24);
        list->SetSelectedRow(0);
        // Row 0 is selected and its progress is 42, which matches its "42%" status cell and the
        // status line painted at the bottom.
        list->SetProgress(42);

        auto* range = new CRangeSlider(this);
        range->setGeometry(15, 340, 560, 20);
        range->SetThumbSize(13);
        range->SetImages(434, 435, 436);
        // The range is set before the start, end and position; all three lie inside 0 to 100, with
        // the position between start and end.
        range->SetMinMax(0, 100);
        range->SetStart(18);
        range->SetEnd(76);
        range->SetPosition(40);

        auto* close = new CButtonEx(this);
        // resize has already run, so width() is 860 and the close button sits at x = 825.
        close->setGeometry(width() - 35, 0, 30, 30);
        close->SetImagesOnBackground(129, 132, 129, 158, 0, 0, 0);
        for (int i = 0; i < 3; ++i) {
            auto* badge = new CButtonEx(this);
            badge->setGeometry(15 + i * 70, 380, 60, 60);
            // i = 0, 1, 2 gives ids 453, 450 and 452; every badge shares 399 as its disabled
            // image.
            const int id = i == 0 ? 453 : (i == 1 ? 450 : 452);
            badge->SetImagesWithDisabled(QBrush(QColor(237, 237, 237)), id, id, id, 399);
        }
        auto* copy = new CButtonEx(this);
        copy->setGeometry(240, 395, 60, 30);
        // These two buttons sit on a darker brush than the light grey used elsewhere.
        copy->SetImages(SkinId::InfoCopy, SkinId::InfoCopyHover, SkinId::InfoCopy,
                        QBrush(QColor(0x47, 0x4D, 0x51)));
        auto* shut = new CButtonEx(this);
        shut->setGeometry(310, 395, 60, 30);
        shut->SetImages(SkinId::InfoClose, SkinId::InfoCloseHover, SkinId::InfoClose,
                        QBrush(QColor(0x47, 0x4D, 0x51)));
        for (int i = 0; i < 2; ++i) {
            auto* stop = new CButtonEx(this);
            stop->setGeometry(390 + i * 30, 400, 20, 20);
            // The second stop button uses the hover image in its normal slot, so the normal and
            // hover looks appear side by side.
            stop->SetImages(i ? SkinId::PreviewStopHover : SkinId::PreviewStopNormal,
                            SkinId::PreviewStopHover, SkinId::PreviewStopPressed,
                            QBrush(QColor(237, 237, 237)));
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        p.fillRect(rect(), QColor(237, 237, 237));
        const int w = width();
        const QImage strip = CSkinImage::Load(158);
        // The strip is stretched across the full width first, and then the two 42-pixel end pieces
        // are drawn over its ends.
        CSkinTint::Draw(p, QRect(0, 0, w, 30), strip);
        CSkinTint::Draw(p, QRect(0, 0, 42, 30), CSkinImage::Load(189));
        CSkinTint::Draw(p, QRect(w - 42, 0, 42, 30), CSkinImage::Load(188));
        QFont f = CSkinFonts::DialogText();
        f.setBold(true);
        p.setFont(f);
        p.setPen(Qt::white);
        // The title starts at x = 44, just past the left end piece.
        p.drawText(QRect(44, 0, 300, 30), Qt::AlignVCenter, QStringLiteral("Converter"));
        // The popup menu face with row 1 selected, as it drops from the caption bar.
        CMyMenu menu;
        // On the 860-wide panel the menu face is drawn at (670, 170).
        p.drawImage(QPoint(w - 190, 170), menu.RenderFace(1));
        p.setPen(QColor(177, 177, 177));
        // The grey line is 37 pixels above the bottom, and the status text sits in the 24-pixel
        // band below it.
        p.drawLine(0, height() - 37, w, height() - 37);
        p.setPen(Qt::black);
        p.setFont(CSkinFonts::DialogText());
        p.drawText(QRect(15, height() - 30, 400, 24), Qt::AlignVCenter,
                   QStringLiteral("Video stitching: 42%"));
    }
};
} // namespace

// WA_DontShowOnScreen lets show() go through polishing and layout without a visible window.
// processEvents delivers the pending events, and grab then renders the panel together with its
// children. A QApplication must already exist.
QImage RenderControlsPreview() {
    Panel panel;
    panel.setAttribute(Qt::WA_DontShowOnScreen, true);
    panel.show();
    QApplication::processEvents();
    return panel.grab().toImage();
}
