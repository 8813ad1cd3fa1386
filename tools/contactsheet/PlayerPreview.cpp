/*
 * Renders a mockup of the player window off screen, either idle or playing, and returns it as an
 * image. Small widget classes hand their painting to CBarPainter for the caption, bottom, floating
 * and time-label areas. PlayerWindow places those widgets and the skinned buttons and sliders from
 * the requested size. Its paintEvent fills the video area with a painted scene when playing, or
 * centres the idle logo otherwise. RenderPlayerPreview builds the window, lets its events run and
 * grabs it.
 */
#include "PlayerPreview.h"

#include "skin/CBarPainter.h"
#include "skin/CButtonEx.h"
#include "skin/CSkinImage.h"
#include "skin/CSliderCtrlEx.h"
#include "skin/CSliderVolume.h"
#include "skin/SkinIds.h"

#include <QApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {
// The title must be set before the first paint, because it is read only in paintEvent.
class CaptionBar : public QWidget {
public:
    using QWidget::QWidget;
    QString title;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        CBarPainter::PaintCaption(p, width(), height(), title);
    }
};

class BottomBar : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        CBarPainter::PaintBottom(p, width(), height());
    }
};

class FloatBar : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        CBarPainter::PaintFloat(p, width(), height());
    }
};

// The text passes straight to PaintTimeLabel together with the widget's whole rect.
class TimeLabel : public QWidget {
public:
    TimeLabel(const QString& t, QWidget* parent) : QWidget(parent), text(t) {}
    QString text;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        CBarPainter::PaintTimeLabel(p, rect(), text);
    }
};

// A stand-in for a decoded panorama frame: dawn over a bay with hills and a town.
void PaintScene(QPainter& p, const QRect& r) {
    // save and the clip keep the antialiasing, pen and brush changes and all drawing inside r; the
    // matching restore at the end undoes them.
    p.save();
    p.setClipRect(r);
    p.setRenderHint(QPainter::Antialiasing, true);
    // The horizon sits 58% of the way down; for a rect at y = 30 with height 400, that is 262.
    const qreal horizon = r.top() + r.height() * 0.58;
    QLinearGradient sky(0, r.top(), 0, horizon);
    sky.setColorAt(0.0, QColor(0x1B, 0x2A, 0x4A));
    sky.setColorAt(0.55, QColor(0x5B, 0x6E, 0x9E));
    sky.setColorAt(0.85, QColor(0xE8, 0x9E, 0x7A));
    sky.setColorAt(1.0, QColor(0xF7, 0xC9, 0x8B));
    p.fillRect(QRectF(r.left(), r.top(), r.width(), horizon - r.top()), sky);
    // The sun sits 62% of the way across and 18 pixels above the horizon.
    const QPointF sun(r.left() + r.width() * 0.62, horizon - 18);
    QRadialGradient glow(sun, r.width() * 0.35);
    glow.setColorAt(0, QColor(255, 226, 170, 200));
    glow.setColorAt(0.15, QColor(255, 200, 140, 90));
    glow.setColorAt(1, QColor(255, 180, 120, 0));
    p.fillRect(r, glow);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 240, 210));
    p.drawEllipse(sun, 16, 16);
    // Hills, far then near.
    auto ridge = [&](qreal base, qreal amp, qreal freq, qreal phase, const QColor& c) {
        QPainterPath path;
        path.moveTo(r.left(), horizon + 1);
        // The loop runs 8 pixels past the right edge so the last segment covers it, and the clip
        // trims the excess.
        for (int x = r.left(); x <= r.right() + 8; x += 8) {
            const qreal t = (x - r.left()) / static_cast<qreal>(r.width());
            const qreal y =
                base - amp * (0.6 * std::sin(t * freq + phase) + 0.4 * std::sin(t * freq * 2.7 + phase));
            // y grows downward, so taking the minimum keeps the ridge at or above the horizon.
            path.lineTo(x, std::min(y, horizon));
        }
        path.lineTo(r.right() + 8, horizon + 1);
        path.closeSubpath();
        p.setBrush(c);
        p.drawPath(path);
    };
    ridge(horizon - 40, 38, 7.0, 0.5, QColor(0x6A, 0x62, 0x86));
    ridge(horizon - 14, 30, 11.0, 2.0, QColor(0x3E, 0x3F, 0x5E));
    // Town lights along the shore.
    QRandomGenerator rng(7);
    for (int i = 0; i < 140; ++i) {
        const qreal x = r.left() + rng.bounded(r.width());
        // The lights fall in a 10-pixel band just above the horizon.
        const qreal y = horizon - 2 - rng.bounded(10);
        p.setBrush(QColor(255, 214, 150, 120 + rng.bounded(120)));
        p.drawEllipse(QPointF(x, y), 1.1, 1.1);
    }
    // Water with the sun's reflection.
    QLinearGradient sea(0, horizon, 0, r.bottom());
    sea.setColorAt(0, QColor(0x9C, 0x86, 0x8E));
    sea.setColorAt(0.3, QColor(0x3C, 0x4C, 0x6E));
    sea.setColorAt(1, QColor(0x10, 0x18, 0x2C));
    p.fillRect(QRectF(r.left(), horizon, r.width(), r.bottom() - horizon + 1), sea);
    for (int i = 0; i < 60; ++i) {
        // Spacing grows quadratically, so i = 10 lands 13 pixels below the horizon; the loop stops
        // once a line would pass the bottom.
        const qreal y = horizon + 4 + i * i * 0.09;
        if (y > r.bottom())
            break;
        const qreal half = 10 + i * 1.6 + rng.bounded(12);
        // Alpha drops by 3 per line and is clamped at 0 once i reaches 57.
        p.setBrush(QColor(255, 220, 170, std::max(0, 170 - i * 3)));
        p.drawRoundedRect(QRectF(sun.x() - half + rng.bounded(10) - 5, y, half * 2, 1.6), 0.8, 0.8);
    }
    p.restore();
}

class PlayerWindow : public QWidget {
public:
    PlayerWindow(int w, int h, bool playing) : m_playing(playing) {
        resize(w, h);
        const int W = w, H = h;
        auto* caption = new CaptionBar(this);
        // The caption is inset by 1 pixel on each side, and cw is its width.
        caption->setGeometry(1, 1, W - 2, 30);
        caption->title = playing ? QStringLiteral("harbour_dawn_360.mp4") : QString();
        const int cw = W - 2;
        struct Cap {
            int x;
            BarButtonSet set;
            const char* tip;
        };
        // Three 30-wide buttons run leftward from 40 pixels before the caption's right edge.
        for (const Cap& c : {Cap{cw - 100, CBarPainter::kCaptionMin, "Minimize"},
                             Cap{cw - 70, CBarPainter::kCaptionMax, "最大化"},
                             Cap{cw - 40, CBarPainter::kCaptionClose, "Close"}}) {
            auto* b = new CButtonEx(caption);
            b->setGeometry(c.x, 0, 30, 30);
            CBarPainter::Apply(*b, c.set);
            b->SetToolTipText(QString::fromUtf8(c.tip));
        }

        auto* bottom = new BottomBar(this);
        bottom->setGeometry(1, H - 56, W - 2, 55);
        const int bw = W - 2, bh = 55;
        // The scale factor is the bar width over 640, clamped to between 1 and 1.5. A 638-wide bar
        // gives 1, which puts the volume button at 638 - 70 - 150 = 418.
        const double c = std::clamp(bw / 640.0, 1.0, 1.5);
        auto* play = new CButtonEx(bottom);
        // The play button is centred in the bar, and stop sits 52 pixels to its right.
        play->setGeometry((bw - 35) / 2, 20, 30, 30);
        CBarPainter::Apply(*play, playing ? CBarPainter::kBottomPause : CBarPainter::kBottomPlay);
        auto* stop = new CButtonEx(bottom);
        stop->setGeometry((bw - 55) / 2 + 52, 20, 30, 30);
        CBarPainter::Apply(*stop, CBarPainter::kBottomStop);
        auto* vol = new CButtonEx(bottom);
        vol->setGeometry(static_cast<int>(bw - 70 * c - 150), bh - 34, 30, 30);
        CBarPainter::Apply(*vol, CBarPainter::kBottomVolume);
        auto* open = new CButtonEx(bottom);
        open->setGeometry(bw - 105, bh - 35, 34, 32);
        CBarPainter::Apply(*open, CBarPainter::kBottomOpen);
        auto* conv = new CButtonEx(bottom);
        conv->setGeometry(60, bh - 35, 30, 30);
        CBarPainter::Apply(*conv, CBarPainter::kBottomConverter);
        auto* seek = new CSliderCtrlEx(bottom);
        seek->setGeometry(50, bh - 55, bw - 100, 15);
        seek->SetRange(0, 100);
        // When idle, the seek slider keeps whatever position it starts with.
        if (playing) {
            seek->SetPos(34);
            seek->SetPosPercent(34);
        }
        auto* volume = new CSliderVolume(bottom);
        // Below 960 the slider width scales as bw*70/640, and above that it is fixed at 105;
        // 960*70/640 is also 105, so the width does not jump at the switch.
        volume->setGeometry(static_cast<int>(bw - 70 * c - 120), bh - 32, bw <= 960 ? bw * 70 / 640 : 105,
                            25);
        volume->SetRange(0, 80);
        volume->SetPos(50);
        volume->SetImages(CBarPainter::kVolumeOffsetY, CBarPainter::kVolumeBarHeight,
                          CBarPainter::kVolumeTrack, CBarPainter::kVolumeTrack, CBarPainter::kVolumeBg);
        auto* elapsed =
            new TimeLabel(playing ? QStringLiteral("00:01:27") : QStringLiteral("00:00:00"), bottom);
        auto* dur = new TimeLabel(playing ? QStringLiteral("00:04:16") : QStringLiteral("00:00:00"), bottom);
        elapsed->setGeometry(0, 0, 50, 15);
        // The two labels fill the 50-pixel margins on either side of the seek slider, which runs
        // from x = 50 to bw - 50.
        dur->setGeometry(bw - 50, 0, 50, 15);

        if (playing) {
            // The view-mode toolbar dropped down under the caption bar, planet selected.
            auto* fl = new FloatBar(this);
            fl->setGeometry(0, 29, W, 30);
            struct Mode {
                int x;
                BarButtonSet set;
            };
            // This copy of the planet set has its normal and pressed images replaced, so it shows
            // as selected; the other sets are used unchanged.
            BarButtonSet planet = CBarPainter::kFloatPlanet;
            planet.normal = planet.pressed = SkinId::PlanetSelected;
            // The first three buttons are spaced 40 pixels apart from the right edge, and the rest
            // 30 apart.
            for (const Mode& m :
                 {Mode{W - 40, CBarPainter::kFloatSnapShot}, Mode{W - 80, CBarPainter::kFloatDirection},
                  Mode{W - 120, CBarPainter::kFloatReset}, Mode{W - 160, CBarPainter::kFloatSphere},
                  Mode{W - 190, CBarPainter::kFloatTile}, Mode{W - 220, planet}}) {
                auto* b = new CButtonEx(fl);
                b->setGeometry(m.x, 0, 30, 30);
                CBarPainter::Apply(*b, m.set);
            }
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(1, 0, 0));
        // The video area starts below the 30-pixel caption and ends 55 pixels above the bottom,
        // where the bottom bar begins at H - 56.
        const QRect video(0, 30, width(), height() - 85);
        if (m_playing) {
            PaintScene(p, video);
        } else {
            const QImage logo = CSkinImage::Load(SkinId::IdleLogo);
            // The logo is centred on the whole window, not just on the video area.
            p.drawImage(QPoint((width() - logo.width()) / 2, (height() - logo.height()) / 2), logo);
        }
    }

private:
    bool m_playing;
};
} // namespace

// As with the controls preview, WA_DontShowOnScreen and processEvents let the window paint before
// grab, and a QApplication must already exist.
QImage RenderPlayerPreview(int width, int height, bool playing) {
    PlayerWindow win(width, height, playing);
    win.setAttribute(Qt::WA_DontShowOnScreen, true);
    win.show();
    QApplication::processEvents();
    return win.grab().toImage();
}
