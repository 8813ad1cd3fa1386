#pragma once
// Flat colours shared by the skinned windows and controls.
#include <QColor>

namespace SkinColors {
inline QColor DialogBackground() {
    return QColor(237, 237, 237);
} // transcoding dialog, preview, button fill
inline QColor PageBackground() {
    return QColor(255, 255, 255);
} // pages, list background
inline QColor GreyedPage() {
    return QColor(211, 211, 211);
} // greyed pages
inline QColor DisabledText() {
    return QColor(211, 211, 211);
} // disabled button text
inline QColor VideoOff() {
    return QColor(192, 192, 192);
} // video page when video is off
inline QColor FrameLine() {
    return QColor(177, 177, 177);
} // frame lines, header background
inline QColor PageFrame() {
    return QColor(130, 130, 130);
} // page frames
inline QColor DarkEdit() {
    return QColor(27, 27, 27);
} // dark edit background
// The "nearly black" every skinned surface starts from before drawing images.
inline QColor SurfaceFill() {
    return QColor(1, 0, 0);
}
// Track and played-part colours of the sliders.
inline QColor SliderTrack() {
    return QColor(49, 55, 61);
}
inline QColor SliderPlayed() {
    return QColor(13, 85, 231);
}
// Menu label colours.
inline QColor MenuText() {
    return QColor(255, 255, 255);
}
inline QColor MenuSelectedText() {
    return QColor(48, 171, 252);
}
} // namespace SkinColors
