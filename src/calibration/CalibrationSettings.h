#pragma once
// Settings of the camera file format that a deployment may override.
//
// The AES-128 key of the calibration record is a property of the cameras' file format; its
// default is built in, and the environment variable ORBIVANTA_CALIBRATION_KEY (exactly 16
// bytes) overrides it, so a camera family with another key needs no rebuild. The key is never
// logged, printed or stored by this library. An override of the wrong length is ignored with a
// warning on stderr that does not contain the value.

#include <array>
#include <cstdint>

namespace orbi {

constexpr std::size_t kCalibrationKeySize = 16;
using CalibrationKey = std::array<std::uint8_t, kCalibrationKeySize>;

// The 16 ASCII bytes that mark the record inside a carrier payload and head the decrypted
// record buffer (no terminator).
constexpr std::size_t kSyncWordSize = 16;
extern const std::array<std::uint8_t, kSyncWordSize> kSyncWord;

struct CalibrationSettings {
    CalibrationKey key;
};

// The process-wide settings: the built-in default key unless ORBIVANTA_CALIBRATION_KEY holds a
// 16-byte override. Read once, on first use; thread-safe.
const CalibrationSettings& GetCalibrationSettings();

// The built-in default (for tools that write camera files in the cameras' own format).
CalibrationSettings DefaultCalibrationSettings();

} // namespace orbi
