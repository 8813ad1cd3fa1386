#pragma once
// The calibration record chain: sync word search, the record's own base64 rules, AES-128-ECB
// decryption with PKCS#7 unpadding, and the type-length-value entries.
//
// Record buffer layout (little-endian): 16-byte header (the sync word), u32 total length, u32
// entry count, 4 uninterpreted bytes, then entries (u16 type, u16 length, value) back to back.

#include "calibration/CalibrationSettings.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace orbi {

constexpr std::size_t kRecordHeaderSize = 28;
constexpr std::uint32_t kMaxTlvEntries = 32;

struct TlvEntry {
    std::uint16_t type = 0;
    std::uint16_t length = 0;
    const std::uint8_t* value = nullptr; // points into the record buffer; `length` bytes readable
};

// Parsed form. Entries point into the record buffer, which must outlive the record.
struct CalibrationRecord {
    std::array<std::uint8_t, kSyncWordSize> header{};
    std::uint32_t totalLength = 0;
    std::uint32_t iTLVNum = 0; // the count field as read (kept even when fewer entries were stored)
    std::uint32_t stored = 0;  // entries actually stored in `entries`
    std::array<TlvEntry, kMaxTlvEntries> entries{};

    // First stored entry of this type, or nullptr.
    const TlvEntry* Find(std::uint16_t type) const;
};

struct SyncWordMatch {
    bool found = false;
    std::size_t offset = 0;    // position of the match in the payload
    std::size_t remaining = 0; // bytes from the match to the end of the payload
};

// Compares the 16 bytes at every position from the start while at least 16 bytes remain.
[[nodiscard]] SyncWordMatch FindSyncWord(const std::uint8_t* payload, std::size_t size);

// Decodes the record's base64 text starting at `text` (at most `available` bytes are read). The
// text ends at the first byte outside "A-Za-z0-9+/" ('=' ends it too). The result is written to
// `out` after `headerSpace` zero bytes. Returns the decoded length (0 when it decodes to
// nothing), or -1 when the text has no terminating byte before `available` runs out.
[[nodiscard]] long DecodeRecordBase64(const std::uint8_t* text, std::size_t available,
                                      std::size_t headerSpace, std::vector<std::uint8_t>& out);

// Decrypts buffer[16..length) with AES-128-ECB under `key` and removes the PKCS#7 padding. On
// success returns 0 and `out` holds the 16-byte header of `buffer` followed by the plaintext.
// Returns -1 (out cleared) when length < 16, the ciphertext is not a non-empty multiple of 16,
// the padding is invalid, or the cipher fails.
[[nodiscard]] int DecryptRecord(const std::uint8_t* buffer, std::size_t length,
                                std::vector<std::uint8_t>& out,
                                const CalibrationKey& key = GetCalibrationSettings().key);

enum ParseTlvResult : int {
    kTlvOk = 0,
    kTlvBadHeader = 1,      // header differs from the sync word
    kTlvBadTotalLength = 2, // total length larger than the buffer
    kTlvTooShort = 3,       // buffer shorter than the 28-byte record header
    kTlvTooManyEntries = 4, // count above 32
    kTlvEntryOverrun = 5,   // an entry header or value extends past the buffer
};

// Parses the record buffer into `record` (which is reset first). On any result other than
// kTlvOk the record holds no entries.
[[nodiscard]] int ParseTlv(const std::uint8_t* buffer, std::size_t length, CalibrationRecord& record);

// A decrypted record buffer together with its parsed entries. Not copyable (the entries point
// into the buffer); moving keeps the pointers valid.
struct DecodedRecord {
    std::vector<std::uint8_t> buffer;
    CalibrationRecord record;
    int parseResult = kTlvOk;

    DecodedRecord() = default;
    DecodedRecord(const DecodedRecord&) = delete;
    DecodedRecord& operator=(const DecodedRecord&) = delete;
    DecodedRecord(DecodedRecord&&) = default;
    DecodedRecord& operator=(DecodedRecord&&) = default;
};

// Runs the chain on a captured payload: sync word, base64, decryption, TLV parse. Returns 0
// (record filled; a rejected entry list leaves record.stored == 0 and parseResult set), or
// 1005 no sync word, 1006 no memory, 1007 text decodes to nothing or is unterminated,
// 1008 decryption failed or the plaintext is shorter than the record header.
[[nodiscard]] int ObtainRecord(const std::uint8_t* payload, std::size_t size, DecodedRecord& out,
                               const CalibrationKey& key = GetCalibrationSettings().key);

} // namespace orbi
