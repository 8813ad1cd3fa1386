/*
 * Builds a hidden panel of three image buttons, each bound to one service's page; a click hands
 * that page to DesktopOpener and hides the panel. Toggle recentres over the parent before each
 * show, so the panel follows any resize of its owner made while it was hidden. Painting fills the
 * background, frames it and writes the caption above the buttons.
 */
#include "converter/CUploadDlg.h"

#include <QPainter>

#include "converter/DesktopOpener.h"
#include "skin/CButtonEx.h"
#include "skin/CSkinFonts.h"
#include "skin/SkinColors.h"
#include "skin/SkinIds.h"

using orbi::converter::DesktopOpener;

// Any value outside the three enumerators falls through the switch to the empty URL below.
QUrl CUploadDlg::PageOf(Service s) {
    switch (s) {
    case Youtube:
        return QUrl(QStringLiteral("https://www.youtube.com/upload"));
    case Facebook:
        return QUrl(QStringLiteral("https://www.facebook.com/"));
    case Youku:
        return QUrl(QStringLiteral("https://mp.youku.com/"));
    }
    return {};
}

CUploadDlg::CUploadDlg(QWidget* owner) : QWidget(owner) {
    setObjectName("CUploadDlg");
    setAttribute(Qt::WA_OpaquePaintEvent);
    // A native window of its own: the owner's video surfaces are native windows, which a plain child
    // widget is painted beneath whatever its stacking order says.
    setAttribute(Qt::WA_NativeWindow);
    hide();
    setGeometry(0, 0, 300, 150);
    // Button places are in panel coordinates, inside the 300 x 150 area set above.
    const struct {
        Service service;
        int image;
        QRect place;
        const char* name;
    } buttons[] = {{Youtube, SkinId::BadgeYoutube, QRect(35, 30, 50, 60), "Youtube"},
                   {Facebook, SkinId::BadgeFacebook, QRect(115, 30, 55, 60), "Facebook"},
                   {Youku, SkinId::BadgeYouku, QRect(200, 30, 60, 60), "Youku"}};
    for (const auto& b : buttons) {
        auto* button = new CButtonEx(this);
        button->setObjectName(b.name);
        // The badge fills the first three image slots and ActionDisabled the fourth.
        button->SetImagesWithDisabled(QBrush(SkinColors::DialogBackground()), b.image, b.image, b.image,
                                      SkinId::ActionDisabled);
        button->setGeometry(b.place);
        button->setToolTip(QString::fromLatin1(b.name));
        // Copied out of the table entry so the lambda holds the value itself, not a reference into
        // an array that ends with the constructor.
        const Service service = b.service;
        connect(button, &QAbstractButton::clicked, this, [this, service] {
            // Whether the browser started is not checked: the panel hides in every case.
            (void)DesktopOpener::Open(PageOf(service));
            hide();
        });
        // Indexed by enum value, so the three entries fill slots 0, 1 and 2 once each.
        m_buttons[b.service] = button;
    }
    Recentre();
}

void CUploadDlg::Recentre() {
    if (QWidget* owner = parentWidget()) {
        // Integer halves of the size difference: an 800 x 600 owner gives (250, 225); an owner
        // smaller than the panel gives negative coordinates.
        move((owner->width() - width()) / 2, (owner->height() - height()) / 2);
    }
}

void CUploadDlg::Toggle() {
    if (isVisible()) {
        hide();
    } else {
        Recentre();
        show();
        // Lifts the panel above its sibling widgets.
        raise();
    }
}

void CUploadDlg::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), SkinColors::DialogBackground());
    p.setPen(SkinColors::FrameLine());
    // Shrunk by one pixel so the right and bottom lines of the frame fall inside the widget.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    p.setPen(Qt::black);
    p.setFont(CSkinFonts::DialogText());
    p.drawText(QRect(10, 4, width() - 20, 20), Qt::AlignLeft | Qt::AlignVCenter, tr("Upload to"));
}
