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
// The small dark dialogs (network stream, subtitle file, settings): body, footer strip and edit,
// the prompt edit's text, the settings dialog's footer, the captioned box's frame and caption.
inline QColor DialogBody() {
    return QColor(0x35, 0x3C, 0x42);
}
inline QColor DialogFooter() {
    return QColor(0x28, 0x2E, 0x33);
}
inline QColor PromptText() {
    return QColor(0x94, 0x9C, 0xA1);
}
inline QColor SettingsFooter() {
    return QColor(0x2B, 0x31, 0x36);
}
inline QColor GroupFrame() {
    return QColor(0x5A, 0x62, 0x69);
}
inline QColor GroupCaption() {
    return QColor(0xBF, 0xDB, 0xEB);
}
} // namespace SkinColors
