#pragma once
#include <QImage>

// A player window of the given size built from the real bars, buttons and sliders, with a
// painted stand-in picture in the video area (playing = true) or the idle logo.
QImage RenderPlayerPreview(int width, int height, bool playing);
