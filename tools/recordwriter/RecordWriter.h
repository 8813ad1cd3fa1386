#pragma once
// Writer of camera files: builds a calibration record from entries and embeds it into a JPEG
// (APP1 "Exif") or an MP4 (user-data box), producing the files that cameras write. Used by the
// tests and by the tools that make camera photos and videos from a known lens.
//
// Record payload layout: sync word (16 bytes), 4 uninterpreted bytes, base64 text of the
// AES-128-ECB ciphertext of the PKCS#7-padded plaintext, optional "=" padding, one NUL byte.
// Plaintext: u32 total length, u32 entry count, 4 bytes, entries (u16 type, u16 length, value),
// little-endian; the decrypted record is the sync word followed by it.
// Functions return 0 on success or a negative code and never throw; files are written
// atomically (temporary name in the target's folder, then renamed) and never overwrite the input.

#include "calibration/CalibrationSettings.h"
#include "calibration/LensTables.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orbi::recordwriter {

struct Entry {
    std::uint16_t type = 0;
    std::vector<std::uint8_t> value;
};

struct PlaintextOptions {
    std::optional<std::uint32_t> totalLength; // default: 16 + plaintext size (the decrypted record size)
    std::optional<std::uint32_t> entryCount;  // default: entries.size()
};

// The plaintext (without the 16-byte sync word header).
[[nodiscard]] std::vector<std::uint8_t> BuildPlaintext(const std::vector<Entry>& entries,
                                                       const PlaintextOptions& options = {});

// PKCS#7 padding to a multiple of 16, then AES-128-ECB.
[[nodiscard]] std::vector<std::uint8_t>
EncryptPlaintext(const std::vector<std::uint8_t>& plaintext,
                 const CalibrationKey& key = DefaultCalibrationSettings().key);

// Standard base64 ("A-Za-z0-9+/"), with or without "=" padding.
[[nodiscard]] std::string Base64Encode(const std::vector<std::uint8_t>& bytes, bool padding = true);

struct PayloadOptions {
    std::array<std::uint8_t, 4> uninterpreted{{0, 0, 0, 0}};
    bool base64Padding = true;
    bool terminator = true;           // append a NUL after the text
    std::vector<std::uint8_t> prefix; // bytes before the sync word
};

// Sync word, 4 bytes, base64 of `ciphertext`, terminator.
[[nodiscard]] std::vector<std::uint8_t>
BuildPayloadFromCiphertext(const std::vector<std::uint8_t>& ciphertext, const PayloadOptions& options = {});

// The whole chain from entries to the carrier payload.
[[nodiscard]] std::vector<std::uint8_t> BuildRecordPayload(const std::vector<Entry>& entries,
                                                           const PayloadOptions& options = {},
                                                           const PlaintextOptions& plain = {});

// Entries for a camera file: type 5 = camera type (u32), type 7 = lens block.
[[nodiscard]] Entry CameraTypeEntry(std::uint32_t cameraType);
[[nodiscard]] Entry LensBlockEntry(std::vector<std::uint8_t> block);

// 28-byte single-fisheye lens block: seven floats, 4..6 = centre x, centre y, radius in pixels of
// a 1920 x 1080 reference frame (floats 0..3 are written as 0).
[[nodiscard]] std::vector<std::uint8_t> BuildSingleFisheyeLensBlock(float centreX, float centreY,
                                                                    float radius);

// 1652-byte double-fisheye lens record.
[[nodiscard]] std::vector<std::uint8_t> BuildDoubleFisheyeLensBlock(const DoubleFisheyeCameraPara& para);

// A plausible double-fisheye record for a 1920-wide 2:1 frame: both circles centred in their
// halves with radius 480, fFov 190, lens type 0, fRatio 1, no feature pairs.
[[nodiscard]] DoubleFisheyeCameraPara DefaultDoubleFisheyeCameraPara();

// Convenience: the payload of a camera of type 1 or 2 with the given lens block.
[[nodiscard]] std::vector<std::uint8_t> BuildCameraPayload(std::uint32_t cameraType,
                                                           const std::vector<std::uint8_t>& lensBlock);

// Error codes.
constexpr int kWriteOk = 0;
constexpr int kWriteBadInput = -1; // not a JPEG / MP4 of the expected structure
constexpr int kWriteTooLarge = -2; // payload does not fit the carrier
constexpr int kWriteIoError = -3;  // reading the input or writing the output failed

// JPEG: inserts APP1 "Exif" + payload after the APP0 segment (or right after SOI when there is
// none); an APP1 already in that position is replaced. Payload at most 65,527 bytes.
[[nodiscard]] int EmbedInJpeg(const std::vector<std::uint8_t>& jpeg, const std::vector<std::uint8_t>& payload,
                              std::vector<std::uint8_t>& out);
[[nodiscard]] int EmbedInJpegFile(const std::string& inputPath, const std::string& outputPath,
                                  const std::vector<std::uint8_t>& payload);

enum class Mp4Placement {
    Moov, // moov/udta (replaces an existing moov/udta)
    Trak, // moov/trak/udta of the first track (an existing moov/udta is removed, since a reader
          // takes the last user-data box it meets)
};

// MP4: rebuilds "moov" with the user-data box, fixes the moov (and trak) sizes and shifts every
// stco/co64 chunk offset that points past the old moov, so media data stays addressable.
[[nodiscard]] int EmbedInMp4(const std::vector<std::uint8_t>& mp4, const std::vector<std::uint8_t>& payload,
                             Mp4Placement placement, std::vector<std::uint8_t>& out);
[[nodiscard]] int EmbedInMp4File(const std::string& inputPath, const std::string& outputPath,
                                 const std::vector<std::uint8_t>& payload,
                                 Mp4Placement placement = Mp4Placement::Moov);

// Whole-file helpers shared by the writers.
[[nodiscard]] int ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& out);
[[nodiscard]] int WriteFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes);

} // namespace orbi::recordwriter
