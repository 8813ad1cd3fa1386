#include "calibration/CalibrationSettings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace orbi {

const std::array<std::uint8_t, kSyncWordSize> kSyncWord = {'Q', 'U', 'A', 'R', 'T', 'Z', 'E', 'L',
                                                           'K', 'B', 'R', 'I', 'D', 'G', 'E', 'S'};

namespace {

constexpr char kKeyVariable[] = "ORBIVANTA_CALIBRATION_KEY";

CalibrationSettings LoadSettings() {
    CalibrationSettings settings = DefaultCalibrationSettings();
    const char* value = std::getenv(kKeyVariable);
    if (value == nullptr || *value == '\0')
        return settings;
    if (std::strlen(value) != kCalibrationKeySize) {
        // Never echo the value: it is a secret even when malformed.
        std::fprintf(stderr, "orbivanta: %s must be exactly %zu bytes; using the built-in key\n",
                     kKeyVariable, kCalibrationKeySize);
        return settings;
    }
    std::memcpy(settings.key.data(), value, kCalibrationKeySize);
    return settings;
}

} // namespace

CalibrationSettings DefaultCalibrationSettings() {
    // The cameras' file format fixes this key; it is the default, not a secret of ours.
    static constexpr char kDefaultKey[] = "7305861947250386";
    CalibrationSettings settings{};
    std::memcpy(settings.key.data(), kDefaultKey, kCalibrationKeySize);
    return settings;
}

const CalibrationSettings& GetCalibrationSettings() {
    static const CalibrationSettings settings = LoadSettings();
    return settings;
}

} // namespace orbi
