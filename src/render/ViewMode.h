#pragma once

// View modes as carried by the view-mode message; 8 and 9 are actions, not modes.
enum ViewMode : int {
    kModeSphere = 0,
    kModeTile = 1,
    kModePlanet = 2,
    kModeHalfball = 3,
    kModeIndome = 4,
    kModeLayer = 5,
    kModeFlat = 6, // "2D"
    kModeMeshCount = 6,
    kActionDirection = 8,
    kActionReset = 9,
};

// Camera types of the calibration record.
enum CameraType : int {
    kCameraSingleFisheye = 1,
    kCameraDoubleFisheye = 2,
};

// Messages the renderer's owner turns its callbacks into (window-message numbers WM_USER + n).
inline constexpr int kUmRenderTick = 1280;
inline constexpr int kUmScreenshotSaved = 1292;
