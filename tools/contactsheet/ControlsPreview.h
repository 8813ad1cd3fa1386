#pragma once
#include <QImage>

// A dialog-like panel holding every skinned control with its images (buttons in all states,
// tabs, combo box, job list with progress, range slider, menu face, upload badges), for review.
QImage RenderControlsPreview();
