#pragma once
// Painting of the main window's three bars and the image sets of their buttons. The bars
// themselves (CCaptionDlg, CBOTTOMDLG, CFloatDlg: behaviour, layout, messages) live in the
// application; they call these from paintEvent:
//
//   void CCaptionDlg::paintEvent(QPaintEvent*) {
//       QPainter p(this);
//       CBarPainter::PaintCaption(p, width(), height(), m_title);
//   }
//
// and give their CButtonEx children the sets below with CBarPainter::Apply(button, set).
// Every painter is double-buffered and draws its images through the process tint.
#include <QRect>
#include <QString>

class QPainter;
class CButtonEx;

// One button's look: normal, hover, pressed ids; background id with its slice (bgX, bgY, bgH,
// as CButtonEx::SetImagesOnBackground takes them); stretch hover for the floating bar.
struct BarButtonSet {
    int normal;
    int hover;
    int pressed;
    int background;
    int bgX;
    int bgY;
    int bgH;
    bool stretchHover;
};

class CBarPainter {
public:
    // Caption bar: strip 158 (columns 0..width-2) over (0, 0, w, 30), caps 189/188 in 42 x 30 at the
    // ends, the media title centred between x 160 and w - 160, "Orbivanta Player V1.0.7" from x 40;
    // white "Fixedsys Excelsior" 15.
    static void PaintCaption(QPainter& p, int w, int h, const QString& title);
    // Bottom bar: strip 161 (first column) over (38, 15, w - 70, 40), cluster 314 at
    // ((w - 55) / 2 - 105, 15, 255, 40), caps 185 (0, 15, 54, 40) and 184 (w - 35, 15, 35, 40).
    static void PaintBottom(QPainter& p, int w, int h);
    // Floating view-mode bar: black, then 398 (columns 1..width-2) stretched over the client.
    static void PaintFloat(QPainter& p, int w, int h);
    // A time label of the bottom bar: 45 x 15 gradient (32 -> 9) pattern and white digits.
    static void PaintTimeLabel(QPainter& p, const QRect& r, const QString& text);
    // Product caption written on the caption bar.
    static const char* const kProductCaption;

    static void Apply(CButtonEx& button, const BarButtonSet& set);

    // Caption bar (ids 1064, 1065, 1066, 1048, 1033, 1151).
    static constexpr BarButtonSet kCaptionMin{131, 132, 131, 158, 0, 0, 0, false};
    static constexpr BarButtonSet kCaptionMax{147, 132, 147, 158, 0, 0, 0, false};
    static constexpr BarButtonSet kCaptionRestore{344, 132, 344, 158, 0, 0, 0, false};
    static constexpr BarButtonSet kCaptionClose{129, 132, 129, 158, 0, 0, 0, false};
    static constexpr BarButtonSet kCaptionMenu{159, 132, 159, 158, 0, 0, 0, false};
    static constexpr BarButtonSet kCaptionPalette{203, 132, 203, 158, 0, 0, 0, false};
    static constexpr BarButtonSet kCaptionConvert{160, 132, 160, 158, 0, 0, 0, false};
    // Bottom bar.
    static constexpr BarButtonSet kBottomPlay{163, 164, 162, 314, 115, 5, 40, false};
    static constexpr BarButtonSet kBottomPause{215, 216, 214, 314, 115, 5, 40, false};
    static constexpr BarButtonSet kBottomStop{167, 132, 167, 314, 157, 5, 40, false};
    static constexpr BarButtonSet kBottomNext{173, 132, 173, 314, 195, 5, 40, false};
    static constexpr BarButtonSet kBottomBack{165, 132, 165, 314, 75, 5, 40, false};
    static constexpr BarButtonSet kBottomLoop{172, 132, 172, 314, 35, 3, 40, false};
    static constexpr BarButtonSet kBottomForward{326, 325, 321, 0, 0, 0, 0, false};
    static constexpr BarButtonSet kBottomRewind{323, 322, 321, 0, 0, 0, 0, false};
    static constexpr BarButtonSet kBottomOpen{186, 187, 194, 161, 0, 5, 40, false};
    static constexpr BarButtonSet kBottomConverter{456, 132, 456, 161, 0, 5, 40, false};
    static constexpr BarButtonSet kBottomFlipper{180, 132, 180, 161, 0, 5, 40, false};
    static constexpr BarButtonSet kBottomVolume{176, 132, 176, 161, 0, 5, 40, false};
    static constexpr BarButtonSet kBottomMuted{190, 132, 190, 161, 0, 5, 40, false};
    // Volume slider 1043: CSliderVolume::SetImages(7, 40, 174, 174, 161), thumb 305.
    static constexpr int kVolumeOffsetY = 7, kVolumeBarHeight = 40, kVolumeTrack = 174, kVolumeBg = 161;
    // Floating view-mode bar (hover plate 397 stretched behind the icon, except Reset).
    static constexpr BarButtonSet kFloatSnapShot{460, 397, 460, 398, 0, 0, 0, true};
    static constexpr BarButtonSet kFloatDirection{431, 397, 431, 398, 0, 0, 0, true};
    static constexpr BarButtonSet kFloatReset{432, 432, 433, 398, 0, 0, 0, false};
    static constexpr BarButtonSet kFloatSphere{412, 397, 412, 398, 0, 0, 0, true};
    static constexpr BarButtonSet kFloatTile{418, 397, 418, 398, 0, 0, 0, true};
    static constexpr BarButtonSet kFloatPlanet{462, 397, 462, 398, 0, 0, 0, true};
    static constexpr BarButtonSet kFloatHalfball{416, 397, 416, 398, 0, 0, 0, true};
    static constexpr BarButtonSet kFloatIndome{418, 397, 418, 398, 0, 0, 0, true};
    static constexpr BarButtonSet kFloatLayer{420, 397, 420, 398, 0, 0, 0, true};
};
