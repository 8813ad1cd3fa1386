#include "RemapGeometry.h"

namespace orbi {

const char* RemapStatusText(RemapStatus status) {
    switch (status) {
    case RemapStatus::Ok:
        return "ok";
    case RemapStatus::BadLens:
        return "unusable lens calibration";
    case RemapStatus::BadSize:
        return "image size not supported by the lens geometry";
    case RemapStatus::BadRotation:
        return "rotation must be 0, 90, 180 or 270";
    case RemapStatus::NoMemory:
        return "out of memory";
    }
    return "unknown error";
}

} // namespace orbi
