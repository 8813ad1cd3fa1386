/*
 * Builds the floating view-mode toolbar. Three fixed buttons (screenshot, direction flip, reset)
 * and six projection buttons described by kModeLooks each post a message to the owner. Configure
 * picks which three projection buttons are visible for the camera type and selects the default
 * one. LayoutButtons then puts those three into BarLayout::toolbar's slots. Selection only swaps
 * button images, using each mode's selected image id. Entering the bar posts UM_SHOW_TOOLBAR to
 * the owner, and leaving it posts UM_TOOLBAR_IDLE.
 */
#include "app/CFloatDlg.h"

#include <QPainter>

#include "app/BarLayout.h"
#include "skin/AppMessages.h"
#include "skin/CBarPainter.h"
#include "skin/CButtonEx.h"
#include "skin/CMessageEvent.h"

using namespace orbi::app;

namespace {

// The look of one mode: the object name, the image set passed to CBarPainter, the image used for
// both normal and pressed while the mode is selected, and the tooltip.
struct ModeLook {
    const char* name;
    BarButtonSet set;
    int selected; // image id while chosen
    const char* tip;
};

// Indexed by view mode 0..5.
const ModeLook kModeLooks[6] = {
    {"Sphere", CBarPainter::kFloatSphere, 413, "Sphere"},
    {"Tile", CBarPainter::kFloatTile, 419, "Tile"},
    {"Planet", CBarPainter::kFloatPlanet, 461, "Planet"},
    {"Halfball", CBarPainter::kFloatHalfball, 417, "Halfball"},
    {"Indome", CBarPainter::kFloatIndome, 419, "Indome"},
    {"Layer", CBarPainter::kFloatLayer, 421, "Layer"},
};

} // namespace

CFloatDlg::CFloatDlg(QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus), m_owner(owner) {
    setObjectName("CFloatDlg");
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);

    m_snapshot = AddButton("SnapShot");
    m_snapshot->SetToolTipText("Screenshot", true);
    CBarPainter::Apply(*m_snapshot, CBarPainter::kFloatSnapShot);
    connect(m_snapshot, &QAbstractButton::clicked, this,
            [this] { CMessageEvent::Post(m_owner, UM_SCREENSHOT); });

    m_directionButton = AddButton("Direction");
    m_directionButton->SetToolTipText("Upside down", true);
    CBarPainter::Apply(*m_directionButton, CBarPainter::kFloatDirection);
    connect(m_directionButton, &QAbstractButton::clicked, this, [this] {
        // The main window reads the flag when it handles the message, so toggle first.
        m_direction = !m_direction;
        BarButtonSet set = CBarPainter::kFloatDirection;
        if (m_direction) {
            // While flipped, one image serves as both normal and pressed. When unflipped, the
            // set's own images come back.
            set.normal = set.pressed = 430;
        }
        CBarPainter::Apply(*m_directionButton, set);
        m_directionButton->update();
        // UM_VIEW_MODE carries its action in the last argument: a mode index from 0 to 5, or
        // kViewDirection or kViewReset.
        CMessageEvent::Post(m_owner, UM_VIEW_MODE, 0, kViewDirection);
    });

    m_reset = AddButton("Reset");
    m_reset->SetToolTipText("Reset view", true);
    CBarPainter::Apply(*m_reset, CBarPainter::kFloatReset);
    connect(m_reset, &QAbstractButton::clicked, this,
            [this] { CMessageEvent::Post(m_owner, UM_VIEW_MODE, 0, kViewReset); });

    for (int mode = 0; mode < 6; ++mode) {
        m_modes[mode] = AddButton(kModeLooks[mode].name);
        m_modes[mode]->SetToolTipText(kModeLooks[mode].tip, true);
        CBarPainter::Apply(*m_modes[mode], kModeLooks[mode].set);
        // mode is captured by value, so each button posts its own index. The selected look is
        // applied before the message goes out.
        connect(m_modes[mode], &QAbstractButton::clicked, this, [this, mode] {
            Select(mode);
            CMessageEvent::Post(m_owner, UM_VIEW_MODE, 0, mode);
        });
        // All six start hidden; Configure shows the three that fit the file.
        m_modes[mode]->hide();
    }
}

CButtonEx* CFloatDlg::AddButton(const char* name) {
    auto* b = new CButtonEx(this);
    b->setObjectName(name);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

CButtonEx* CFloatDlg::Button(int mode) const {
    // An index outside 0..5 gives null instead of reading past the array.
    return mode >= 0 && mode < 6 ? m_modes[mode] : nullptr;
}

// Every button's look is applied again from kModeLooks, which clears any earlier selection. A mode
// outside 0..5, such as -1, is still stored but leaves all six buttons in their normal look.
void CFloatDlg::Select(int mode) {
    m_selectedMode = mode;
    for (int m = 0; m < 6; ++m) {
        BarButtonSet set = kModeLooks[m].set;
        if (m == mode) {
            set.normal = set.pressed = kModeLooks[m].selected;
        }
        CBarPainter::Apply(*m_modes[m], set);
        m_modes[m]->update();
    }
}

void CFloatDlg::Configure(bool picture, int cameraType, int width, int height) {
    m_picture = picture;
    m_cameraType = cameraType;
    m_width = width;
    m_height = height;
    const bool oneLens = cameraType == 1;
    for (int m = 0; m < 6; ++m) {
        // Camera type 1 shows the modes from kViewHalfball upward, and any other type shows the
        // modes up to kViewPlanet. In kModeLooks' order that means Halfball/Indome/Layer for type
        // 1 and Sphere/Tile/Planet otherwise.
        m_modes[m]->setVisible(oneLens ? m >= kViewHalfball : m <= kViewPlanet);
    }
    // The engine starts one-lens footage as a half-ball, everything else as a little planet.
    Select(oneLens ? kViewHalfball : kViewPlanet);
    LayoutButtons();
}

void CFloatDlg::LayoutButtons() {
    const auto r = BarLayout::toolbar(width());
    m_snapshot->setGeometry(r.snapshot);
    m_directionButton->setGeometry(r.direction);
    m_reset->setGeometry(r.reset);
    // The three visible buttons fill the three slots in order. The starting mode must match the
    // visibility rule in Configure, or hidden buttons would take the slots. Hidden buttons keep
    // their old geometry.
    const int first = m_cameraType == 1 ? kViewHalfball : kViewSphere;
    for (int i = 0; i < 3; ++i) {
        m_modes[first + i]->setGeometry(r.mode[i]);
    }
    update();
}

bool CFloatDlg::event(QEvent* e) {
    // A UM_TOOLBAR_IDLE posted to the toolbar itself is passed on to the owner and consumed here.
    if (auto* m = CMessageEvent::Cast(e); m != nullptr && m->Message() == UM_TOOLBAR_IDLE) {
        CMessageEvent::Post(m_owner, UM_TOOLBAR_IDLE);
        return true;
    }
    return QWidget::event(e);
}

void CFloatDlg::paintEvent(QPaintEvent*) {
    QPainter p(this);
    CBarPainter::PaintFloat(p, width(), height());
}

void CFloatDlg::resizeEvent(QResizeEvent*) {
    LayoutButtons();
}

void CFloatDlg::enterEvent(QEnterEvent*) {
    CMessageEvent::Post(m_owner, UM_SHOW_TOOLBAR);
}

void CFloatDlg::leaveEvent(QEvent*) {
    CMessageEvent::Post(m_owner, UM_TOOLBAR_IDLE);
}
