#pragma once
// Private pieces of CPlayerEngine shared by its source files.

#include <memory>

#include "calibration/CalibrationReaders.h"
#include "calibration/LensTables.h"
#include "engine/CPlayerEngine.h"

// Checks that the table holds `name` before an operation calls it; on a miss the operation
// refuses with LastError() set and the symbol logged once.
#define ORBI_REQUIRE(name, operation) Require(fn_.name != nullptr, #name, operation)

struct CPlayerEngine::LensTables {
    std::unique_ptr<orbi::LensTable> a;
    std::unique_ptr<orbi::LensTable> b;
    orbi::SingleFisheyeCircle circle; // last circle seen by the single-fisheye reader
};

// The per-output state behind libVLC's opaque pointer: the shared frame record plus the engine
// that owns the output (for the statistics and observer hooks).
struct CPlayerEngine::VoutRecord {
    VoutFrameBuffer frame;
    CPlayerEngine* engine = nullptr;
    uint64_t presented = 0; // frames drawn and swapped during this output
    double drawSeconds = 0; // wall time spent in the renderer's DrawFrame on the output thread
    double drawMaxSeconds = 0;
};
