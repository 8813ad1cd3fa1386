// Draws the whole skin image set: orbi_skingen <output folder>
// or the application icon in the desktop's sizes: orbi_skingen --app-icons <hicolor folder>
// Each id is drawn from code (Icons.cpp, Surfaces.cpp) at the size its role needs; see
// src/skin/SkinIds.h for the roles and sizes the controls expect.
#include "Palette.h"
#include "Surfaces.h"

#include <QDir>
#include <QGuiApplication>
#include <QMap>
#include <QRadialGradient>

#include <cstdio>
#include <cstring>
#include <functional>

namespace {
using IconFn = std::function<void(QPainter&, const QRectF&, const QColor&)>;

// Draws the icon into box on a transparent w x h canvas; box sets the icon's placement and margin,
// e.g. t[167] draws Stop into (3, 3, 10, 10) of a 16 x 16 canvas, leaving 3 pixels each side.
// Smooth comes before fn so every stroke is antialiased.
QImage IconImage(int w, int h, const QRectF& box, const IconFn& fn, const QColor& c) {
    QImage img = Canvas(w, h);
    QPainter p(&img);
    Smooth(p);
    fn(p, box, c);
    return img;
}

// A full-size hover or pressed look: a plate with the icon on top.
QImage PlatedIcon(int w, int h, const QRectF& box, const IconFn& fn, const QColor& c, int plateAlpha) {
    // Same as IconImage but over the image Surfaces::Plate returns instead of a blank canvas;
    // plateAlpha is passed straight on, and the table uses 40 for the white versions and 24 for
    // the accent ones.
    QImage img = Surfaces::Plate(w, h, plateAlpha, 5);
    QPainter p(&img);
    Smooth(p);
    fn(p, box, c);
    return img;
}

QImage Knob(int w, int h, QPointF centre, qreal r, bool ring) {
    QImage img = Canvas(w, h);
    QPainter p(&img);
    Smooth(p);
    QRadialGradient shadow(centre + QPointF(0, 1), r + 2);
    // Inside 0.6 of the radius the gradient holds this first stop, so the shadow is a flat alpha
    // 110 that fades to nothing at r + 2.
    shadow.setColorAt(0.6, QColor(0, 0, 0, 110));
    shadow.setColorAt(1.0, QColor(0, 0, 0, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(shadow);
    p.drawEllipse(centre + QPointF(0, 1), r + 2, r + 2);
    QLinearGradient g(centre.x(), centre.y() - r, centre.x(), centre.y() + r);
    g.setColorAt(0, QColor(0xFF, 0xFF, 0xFF));
    g.setColorAt(1, QColor(0xD9, 0xDF, 0xE6));
    p.setBrush(g);
    p.setPen(ring ? QPen(Pal::Accent(), 1.6) : QPen(QColor(0x9A, 0xA4, 0xAF), 1));
    p.drawEllipse(centre, r, r);
    if (ring) {
        p.setPen(Qt::NoPen);
        p.setBrush(Pal::Accent());
        p.drawEllipse(centre, r * 0.32, r * 0.32);
    }
    return img;
}

// state indexes the three fills; the table calls this with 0, 1 and 2 only. The 9 x 9 stop box at
// 5.5 shares the disc's centre (10, 10).
QImage PreviewStop(int state) {
    QImage img = Canvas(20, 20);
    QPainter p(&img);
    Smooth(p);
    const QColor fills[3] = {QColor(0x4A, 0x52, 0x5B), Pal::Accent(), Pal::AccentDark()};
    p.setPen(Qt::NoPen);
    p.setBrush(fills[state]);
    p.drawEllipse(QRectF(1, 1, 18, 18));
    Icons::Stop(p, QRectF(5.5, 5.5, 9, 9), Qt::white);
    return img;
}

// The 0.5 offset puts the 1-pixel border on pixel centres so it is not smeared over two rows. The
// lens circles and the 14 x 14 arrow box are all centred on (18, 18), and degrees goes straight to
// Icons::Arrow, whose 0 points up.
QImage RotationButton(int degrees) {
    QImage img = Canvas(36, 36);
    QPainter p(&img);
    Smooth(p);
    QLinearGradient g(0, 0, 0, 36);
    g.setColorAt(0, QColor(0xFB, 0xFC, 0xFD));
    g.setColorAt(1, QColor(0xE2, 0xE6, 0xEB));
    p.setPen(QPen(QColor(0xB4, 0xBB, 0xC4), 1));
    p.setBrush(g);
    p.drawRoundedRect(QRectF(0.5, 0.5, 35, 35), 5, 5);
    // A fisheye lens with an arrow showing which way the camera points.
    p.setPen(QPen(QColor(0x8C, 0x96, 0xA1), 1.2));
    p.setBrush(QColor(0x3A, 0x41, 0x49));
    p.drawEllipse(QPointF(18, 18), 12, 12);
    p.setBrush(QColor(0x55, 0x60, 0x6C));
    p.drawEllipse(QPointF(18, 18), 7, 7);
    Icons::Arrow(p, QRectF(11, 11, 14, 14), Pal::AccentLight(), degrees);
    return img;
}

QImage Selection(int w, int h) {
    QImage img = Canvas(w, h);
    QPainter p(&img);
    // A left-to-right fade in the same RGB as Pal::Accent, from alpha 90 to 10; there is no Smooth
    // call, since only an axis-aligned rectangle is filled.
    QLinearGradient g(0, 0, w, 0);
    g.setColorAt(0, QColor(0x3D, 0x9B, 0xFF, 90));
    g.setColorAt(1, QColor(0x3D, 0x9B, 0xFF, 10));
    p.fillRect(QRect(0, 0, w, h), g);
    return img;
}

// Maps each image id to a function that draws it; nothing is drawn until main calls the function,
// and the id becomes the file name <id>.png. QMap keeps keys sorted, so files are written in
// ascending id order, and assigning an id twice keeps only the later function.
QMap<int, std::function<QImage()>> Table() {
    using namespace Surfaces;
    QMap<int, std::function<QImage()>> t;
    // Copied into the [=] lambdas below, which outlive this function; capturing these locals by
    // reference would leave the stored functions pointing at dead variables once Table returns.
    const QColor icon = Pal::Icon(), hot = Pal::IconHot(), accent = Pal::Accent();

    // Title strip and caption icons (13 x 12, drawn over the strip's middle column).
    t[158] = [] { return CaptionBar(49, 27, 0); };
    t[189] = [] {
        QImage img = CaptionBar(42, 30, -1);
        QPainter p(&img);
        Smooth(p);
        Icons::OrbitMark(p, QRectF(11, 5, 20, 20), QColor(0xD7, 0xDC, 0xE2), Pal::Accent());
        return img;
    };
    t[188] = [] { return CaptionBar(42, 30, 1); };
    t[178] = [] {
        QImage img = Canvas(16, 16);
        QPainter p(&img);
        Smooth(p);
        Icons::OrbitMark(p, QRectF(0, 0, 16, 16), QColor(0xD7, 0xDC, 0xE2), Pal::Accent());
        return img;
    };
    // Caption-icon box inside the 13 x 12 canvases: x 1.5 to 11.5, y 1 to 11.
    const QRectF cap(1.5, 1, 10, 10);
    // Close needs a width that IconFn cannot pass, so a wrapping lambda fixes it at 1.5 and uses
    // its own 9 x 9 box; t[316] builds the same image.
    t[129] = [=] {
        return IconImage(
            13, 12, QRectF(2, 1.5, 9, 9),
            [](QPainter& p, const QRectF& b, const QColor& c) { Icons::Close(p, b, c, 1.5); }, icon);
    };
    t[131] = [=] { return IconImage(13, 12, cap, Icons::Minimise, icon); };
    t[147] = [=] { return IconImage(13, 12, cap, Icons::Maximise, icon); };
    t[344] = [=] { return IconImage(13, 12, cap, Icons::Restore, icon); };
    t[159] = [=] { return IconImage(13, 12, cap, Icons::Menu, icon); };
    t[203] = [=] { return IconImage(13, 12, cap, Icons::PaletteIcon, icon); };
    t[160] = [=] { return IconImage(13, 12, cap, Icons::ToolbarToggle, icon); };
    t[132] = [] { return Plate(22, 22, 40, 5); };

    // Dialog buttons, tabs, combo, list.
    t[353] = [] { return ActionButton(80, 36, 0, 0); };
    t[352] = [] { return ActionButton(80, 36, 0, 1); };
    t[351] = [] { return ActionButton(80, 36, 0, 2); };
    t[399] = [] { return ActionButton(80, 36, 0, 3); };
    t[437] = [] { return ActionButton(80, 36, 1, 0); };
    t[438] = [] { return ActionButton(80, 36, 1, 1); };
    t[439] = [] { return ActionButton(80, 36, 1, 2); };
    t[440] = [] { return ActionButton(80, 36, 1, 3); };
    t[354] = [] { return ActionButton(80, 28, 1, 0); };
    t[380] = [] { return ComboFace(160, 30, 0); };
    t[379] = [] { return ComboFace(160, 30, 1); };
    t[378] = [] { return ComboFace(160, 30, 2); };
    t[381] = [] { return Gradient(8, 20, 0xFFDCEBFF, 0xFFC2DAF9); };
    t[382] = [] { return Gradient(8, 20, 0xFFA6E3B7, 0xFF5DBF7D); };
    t[348] = [] { return Gradient(2, 24, 0xFFE5E5E5, 0xFFDDDDDD); };
    t[349] = [] { return Gradient(2, 24, 0xFFB1B1B1, 0xFFB1B1B1); };
    t[350] = [] { return Gradient(2, 24, 0xFFD0D6DD, 0xFFC4CBD3); };

    // Sliders.
    t[181] = [] { return Knob(26, 18, QPointF(11, 9), 6.5, true); };
    t[182] = [] { return Gradient(4, 4, 0xFF0D55E7, 0xFF0D55E7); };
    t[191] = [] { return Gradient(4, 4, 0xFF31373D, 0xFF31373D); };
    t[305] = [] { return Knob(11, 11, QPointF(5.5, 5.5), 4.2, false); };
    t[174] = [] { return Gradient(4, 3, 0xFF31373D, 0xFF31373D); };
    t[434] = [] { return RangeTrack(966, 20); };
    t[435] = [] { return RangeSpan(966, 20, 13); };
    t[436] = [] { return RangeMarker(3, 18); };

    // Popup menu.
    t[329] = [] { return MenuLeft(28, 175); };
    t[330] = [] { return MenuLeft(28, 3); };
    t[331] = [] { return MenuItems(143, 173); };
    t[328] = [] {
        QImage img = Canvas(143, 3);
        QPainter p(&img);
        p.fillRect(QRect(0, 0, 143, 3), QColor(0x24, 0x28, 0x2E));
        p.fillRect(QRect(142, 0, 1, 3), QColor(0x32, 0x38, 0x40));
        return img;
    };
    t[327] = [] { return Selection(143, 25); };
    t[294] = [=] { return IconImage(8, 8, QRectF(1, 1, 6, 6), Icons::Play, icon); };

    // Bottom bar.
    t[161] = [] { return BottomBar(64, 40, 0); };
    t[314] = [] { return BottomCluster(); };
    t[185] = [] { return BottomBar(54, 40, -1); };
    t[184] = [] { return BottomBar(35, 40, 1); };
    t[163] = [] { return RoundButton(30, false, 0); };
    t[164] = [] { return RoundButton(30, false, 1); };
    t[162] = [] { return RoundButton(30, false, 2); };
    t[215] = [] { return RoundButton(30, true, 0); };
    t[216] = [] { return RoundButton(30, true, 1); };
    t[214] = [] { return RoundButton(30, true, 2); };
    const QRectF b16(3, 3, 10, 10);
    t[167] = [=] { return IconImage(16, 16, b16, Icons::Stop, icon); };
    t[173] = [=] { return IconImage(16, 16, QRectF(2, 2, 12, 12), Icons::Next, icon); };
    t[165] = [=] { return IconImage(16, 16, QRectF(2, 2, 12, 12), Icons::Back, icon); };
    t[172] = [=] { return IconImage(16, 16, QRectF(1, 1, 14, 14), Icons::Loop, icon); };
    // Box centred on the 30-pixel width (9 + 12 / 2 = 15); the plain, white-plated and
    // accent-plated versions differ only in colour and plate alpha.
    const QRectF step(9, 1.5, 12, 10);
    t[326] = [=] { return IconImage(30, 13, step, Icons::Forward, icon); };
    t[325] = [=] { return PlatedIcon(30, 13, step, Icons::Forward, hot, 40); };
    t[321] = [=] { return PlatedIcon(30, 13, step, Icons::Forward, accent, 24); };
    t[323] = [=] { return IconImage(30, 13, step, Icons::Rewind, icon); };
    t[322] = [=] { return PlatedIcon(30, 13, step, Icons::Rewind, hot, 40); };
    const QRectF folder(7, 7, 20, 18);
    t[186] = [=] { return IconImage(34, 32, folder, Icons::Folder, icon); };
    t[187] = [=] { return PlatedIcon(34, 32, folder, Icons::Folder, hot, 40); };
    // The accent version sits one pixel lower than in t[186] and t[187].
    t[194] = [=] { return PlatedIcon(34, 32, folder.translated(0, 1), Icons::Folder, accent, 24); };
    t[456] = [=] { return IconImage(20, 20, QRectF(1, 1, 18, 18), Icons::Converter, icon); };
    t[180] = [=] { return IconImage(18, 18, QRectF(1, 1, 16, 16), Icons::Flip, icon); };
    // Adapts Speaker to IconFn by binding muted; the returned lambda copies muted, so it stays
    // valid after this helper returns. The 16 x 14 box below makes Unit 14.
    auto speaker = [](bool muted) {
        return [muted](QPainter& p, const QRectF& b, const QColor& c) { Icons::Speaker(p, b, c, muted); };
    };
    t[176] = [=] { return IconImage(18, 18, QRectF(1, 2, 16, 14), speaker(false), icon); };
    // The muted image uses its own fixed colour instead of the icon colour.
    t[190] = [=] { return IconImage(18, 18, QRectF(1, 2, 16, 14), speaker(true), QColor(0xFF, 0x8A, 0x80)); };
    t[368] = [] { return PreviewStop(0); };
    t[367] = [] { return PreviewStop(1); };
    t[363] = [] { return PreviewStop(2); };

    // Floating view-mode bar: normal looks in the icon colour, selected looks in the accent.
    t[398] = [] { return FloatBar(40, 30); };
    t[397] = [] { return Plate(24, 24, 38, 5); };
    const QRectF b20(2, 2, 16, 16);
    // Registers one drawing under two ids: the first in the icon colour, the second in the accent.
    // pair captures t and the locals by reference, which holds only while Table runs; the stored
    // lambdas copy fn, b20, icon and accent.
    auto pair = [&](int normal, int selected, IconFn fn) {
        t[normal] = [=] { return IconImage(20, 20, b20, fn, icon); };
        t[selected] = [=] { return IconImage(20, 20, b20, fn, accent); };
    };
    // Camera gets only the icon-colour image, unlike the pairs below.
    t[460] = [=] { return IconImage(20, 20, b20, Icons::Camera, icon); };
    pair(431, 430, Icons::Direction);
    pair(432, 433, Icons::Reset);
    pair(412, 413, Icons::Sphere);
    pair(418, 419, Icons::Tile);
    pair(462, 461, Icons::Planet);
    pair(416, 417, Icons::HalfBall);
    pair(414, 415, Icons::InDome);
    pair(420, 421, Icons::Layer);

    // Stitching dialog and upload panel.
    t[457] = [=] { return IconImage(32, 32, QRectF(2, 2, 28, 28), Icons::Upload, Pal::IconDark()); };
    t[458] = [=] { return IconImage(32, 32, QRectF(2, 2, 28, 28), Icons::Upload, Pal::AccentDark()); };
    // With Icons::Arrow's convention these point up, down, left and right in turn.
    t[422] = [] { return RotationButton(0); };
    t[423] = [] { return RotationButton(180); };
    t[424] = [] { return RotationButton(270); };
    t[425] = [] { return RotationButton(90); };
    t[453] = [] { return Badge(48, QStringLiteral("YouTube")); };
    t[450] = [] { return Badge(48, QStringLiteral("Facebook")); };
    t[452] = [] { return Badge(48, QStringLiteral("Youku")); };

    // Media properties dialog.
    t[299] = [] { return CaptionBar(49, 30, 0); };
    t[318] = [] { return LabelButton(60, 30, QStringLiteral("Copy"), false); };
    t[315] = [] { return LabelButton(60, 30, QStringLiteral("Copy"), true); };
    t[320] = [] { return LabelButton(60, 30, QStringLiteral("Close"), false); };
    t[317] = [] { return LabelButton(60, 30, QStringLiteral("Close"), true); };
    t[316] = [=] {
        return IconImage(
            13, 12, QRectF(2, 1.5, 9, 9),
            [](QPainter& p, const QRectF& b, const QColor& c) { Icons::Close(p, b, c, 1.5); }, icon);
    };

    // Main window: idle logo, icon, and the legacy images of the three themes.
    t[153] = [] { return IdleLogo(360, 240); };
    t[466] = [] { return AppIcon(256); };
    t[307] = [] { return BottomBar(64, 40, 0); };
    t[306] = [=] { return IconImage(16, 16, QRectF(2, 2, 12, 12), Icons::Play, icon); };
    t[304] = [=] { return IconImage(16, 16, QRectF(2, 2, 12, 12), Icons::Pause, icon); };
    t[265] = [] { return Gradient(64, 40, 0xFF4E6A88, 0xFF2E4560); };
    t[245] = [] { return Gradient(54, 40, 0xFF4E6A88, 0xFF2E4560); };
    t[247] = [] { return Gradient(35, 40, 0xFF4E6A88, 0xFF2E4560); };
    t[264] = [] { return Gradient(49, 27, 0xFF5A7797, 0xFF3A5575); };
    t[266] = [] { return Gradient(42, 30, 0xFF5A7797, 0xFF3A5575); };
    t[309] = [=] { return IconImage(16, 16, QRectF(2, 2, 12, 12), Icons::Play, Qt::white); };
    t[310] = [=] { return IconImage(16, 16, QRectF(2, 2, 12, 12), Icons::Pause, Qt::white); };
    t[308] = [=] { return IconImage(16, 16, QRectF(3, 3, 10, 10), Icons::Stop, Qt::white); };
    t[230] = [] { return Gradient(64, 64, 0xFF1E2227, 0xFF101215); };
    return t;
}
} // namespace

// The window icon's drawing at each size of the icon theme, as <folder>/NxN/apps/orbivanta-player.png:
// drawn at the size itself rather than scaled down, so the small ones keep crisp strokes.
int WriteAppIcons(const QString& folder) {
    int failed = 0;
    // For folder out and size 48 the %2 fills both places, giving
    // out/48x48/apps/orbivanta-player.png. A failed mkpath skips the save through ||; each failure
    // is reported and counted, the loop goes on to the next size, and any failure makes the result
    // 1.
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
        const QString dir = QStringLiteral("%1/%2x%2/apps").arg(folder).arg(size);
        const QString path = dir + QStringLiteral("/orbivanta-player.png");
        if (!QDir().mkpath(dir) ||
            !Surfaces::AppIcon(size).convertToFormat(QImage::Format_ARGB32).save(path, "PNG")) {
            std::fprintf(stderr, "orbi_skingen: cannot write %s\n", qPrintable(path));
            ++failed;
        }
    }
    return failed == 0 ? 0 : 1;
}

int main(int argc, char** argv) {
    // The offscreen platform must be set before QGuiApplication is built so the tool runs without
    // a display; the application object has to exist before fonts and text are used in painting.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Tested before the argc != 2 check because this mode takes two arguments; exit codes are 2
    // for bad usage, 1 for a write failure and 0 for success.
    if (argc == 3 && !std::strcmp(argv[1], "--app-icons")) {
        return WriteAppIcons(QString::fromLocal8Bit(argv[2]));
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: orbi_skingen <output folder>\n"
                             "       orbi_skingen --app-icons <hicolor folder>\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    // mkpath runs only when the folder is missing, and it also creates any missing parents.
    if (!out.exists() && !QDir().mkpath(out.path())) {
        std::fprintf(stderr, "orbi_skingen: cannot create %s\n", argv[1]);
        return 1;
    }
    const auto table = Table();
    int failed = 0;
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        // Each drawing function runs exactly once here, and its image is converted to plain ARGB32
        // before PNG encoding.
        const QImage img = it.value()().convertToFormat(QImage::Format_ARGB32);
        const QString path = out.filePath(QStringLiteral("%1.png").arg(it.key()));
        if (!img.save(path, "PNG")) {
            std::fprintf(stderr, "orbi_skingen: cannot write %s\n", qPrintable(path));
            ++failed;
        }
    }
    // The written count is the table size minus failures; a failed save does not stop the loop.
    std::printf("orbi_skingen: %d images written to %s\n", static_cast<int>(table.size()) - failed, argv[1]);
    return failed == 0 ? 0 : 1;
}
