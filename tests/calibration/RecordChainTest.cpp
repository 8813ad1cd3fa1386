// The record chain step by step: sync word, the record's base64 rules, AES + PKCS#7, TLV.
#include "RecordWriter.h"
#include "calibration/CalibrationCodes.h"
#include "calibration/CalibrationReaders.h"
#include "calibration/CalibrationRecord.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <string>

namespace orbi {
namespace {

using Bytes = std::vector<std::uint8_t>;
namespace rw = recordwriter;

// The string's characters as bytes, with no terminator added.
Bytes B(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// A match needs the whole sync word. remaining counts from the match to the end of the buffer, so
// "xyz", the sync word and "!" give offset 3 and remaining 17. A buffer one byte short of the
// word, with or without a prefix, and an empty buffer all give no match.
TEST(FindSyncWordTest, FindsTheFirstMatchWhileSixteenBytesRemain) {
    const Bytes sync(kSyncWord.begin(), kSyncWord.end());
    struct Case {
        Bytes payload;
        bool found;
        std::size_t offset;
    } cases[] = {
        {sync, true, 0},
        {[&] {
             Bytes b = B("xyz");
             b.insert(b.end(), sync.begin(), sync.end());
             b.push_back('!');
             return b;
         }(),
         true, 3},
        {Bytes(sync.begin(), sync.end() - 1), false, 0},
        {[&] {
             Bytes b = B("abc");
             b.insert(b.end(), sync.begin(), sync.end() - 1);
             return b;
         }(),
         false, 0},
        {{}, false, 0},
    };
    for (const Case& c : cases) {
        const SyncWordMatch m = FindSyncWord(c.payload.data(), c.payload.size());
        EXPECT_EQ(m.found, c.found) << c.payload.size();
        // offset and remaining are only meaningful when the sync word was found.
        if (c.found) {
            EXPECT_EQ(m.offset, c.offset);
            EXPECT_EQ(m.remaining, c.payload.size() - c.offset);
        }
    }
}

// DecodeRecordBase64 writes the decoded bytes after a zeroed prefix of the requested size, 16
// here, puts a NUL after them, and returns their count. The text stops at "=", a space or a NUL,
// and a lone trailing character adds nothing. "+/+/" is 62, 63, 62, 63, or 111110 111111 111110
// 111111, which regroups into 0xFB 0xFF 0xBF.
TEST(RecordBase64Test, DecodesByTheRecordsOwnRules) {
    struct Case {
        const char* text; // a NUL ends every case's text
        Bytes expected;
    } cases[] = {
        {"TWFu", B("Man")},
        {"TWE", B("Ma")},
        {"TWE=", B("Ma")}, // "=" only ends the text
        {"TQ", B("M")},
        {"TQ==", B("M")},
        {"TWFuT", B("Man")}, // a single trailing character gives nothing
        {"T", {}},
        {"", {}},
        {"TW Fu", B("M")}, // a space ends the text
        {"+/+/", {0xFB, 0xFF, 0xBF}},
    };
    for (const Case& c : cases) {
        Bytes out;
        // The length passed covers the NUL, so each case's terminator lies inside the given range.
        const long n = DecodeRecordBase64(reinterpret_cast<const std::uint8_t*>(c.text),
                                          std::strlen(c.text) + 1, 16, out);
        ASSERT_EQ(n, static_cast<long>(c.expected.size())) << c.text;
        ASSERT_GE(out.size(), 16 + c.expected.size() + 1) << c.text;
        EXPECT_EQ(Bytes(out.begin() + 16, out.begin() + 16 + n), c.expected) << c.text;
        EXPECT_EQ(out[16 + n], 0) << "a NUL follows the decoded bytes: " << c.text;
        EXPECT_EQ(Bytes(out.begin(), out.begin() + 16), Bytes(16, 0)) << c.text;
    }
}

// Text that runs to the end of the given length with no terminator gives -1.
TEST(RecordBase64Test, TextWithoutTerminatorIsRefused) {
    const std::string text = "TWFuTWFu";
    Bytes out;
    EXPECT_EQ(DecodeRecordBase64(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), 16, out),
              -1);
}

// The sync word followed by the ciphertext, which is the layout DecryptRecord reads.
Bytes WithHeader(const Bytes& ciphertext) {
    // Sized first and filled by copies: GCC 12 mistakes an insert into a 16-byte vector for an
    // out-of-bounds copy.
    Bytes b(kSyncWord.size() + ciphertext.size());
    std::copy(kSyncWord.begin(), kSyncWord.end(), b.begin());
    std::copy(ciphertext.begin(), ciphertext.end(), b.begin() + std::ptrdiff_t(kSyncWord.size()));
    return b;
}

// The lengths sit on both sides of the 16-byte block boundaries, since PKCS#7 adds 1 to 16 bytes;
// a length of 16 gains a whole block of padding. The output keeps the sync word as its first 16
// bytes, followed by the plaintext.
TEST(DecryptRecordTest, RoundTripsEveryPaddingLength) {
    for (std::size_t n : {0u, 1u, 11u, 15u, 16u, 17u, 31u, 32u, 100u}) {
        Bytes plain(n);
        for (std::size_t i = 0; i < n; ++i)
            plain[i] = static_cast<std::uint8_t>(i * 7 + 3);
        const Bytes buffer = WithHeader(rw::EncryptPlaintext(plain));
        Bytes out;
        ASSERT_EQ(DecryptRecord(buffer.data(), buffer.size(), out), 0) << n;
        ASSERT_EQ(out.size(), 16 + n);
        EXPECT_EQ(Bytes(out.begin(), out.begin() + 16), Bytes(kSyncWord.begin(), kSyncWord.end()));
        EXPECT_EQ(Bytes(out.begin() + 16, out.end()), plain) << n;
    }
}

// One block encrypted without any padding added (ECB: the first block of a padded encryption).
Bytes RawBlock(const Bytes& block16) {
    Bytes c = rw::EncryptPlaintext(block16);
    return Bytes(c.begin(), c.begin() + 16);
}

// DecryptRecord refuses ciphertext that is empty or not a multiple of 16, a buffer shorter than
// the sync word, a last padding byte of 0 or above 16, and padding bytes that disagree. out starts
// as "stale" to show that it is emptied on every refusal.
TEST(DecryptRecordTest, RefusesBadLengthsAndPadding) {
    Bytes lastZero(16, 'a');
    lastZero[15] = 0;
    Bytes last17(16, 'a');
    last17[15] = 17;
    Bytes mixed(16, 'a');
    mixed[15] = 3;
    mixed[14] = 3;
    mixed[13] = 2; // says 3 bytes of padding, but one differs
    struct Case {
        const char* name;
        Bytes buffer;
    } cases[] = {
        {"17-byte ciphertext", WithHeader(Bytes(17, 0x41))},
        {"empty ciphertext", WithHeader({})},
        {"header only, short", Bytes(kSyncWord.begin(), kSyncWord.begin() + 10)},
        {"padding byte 0", WithHeader(RawBlock(lastZero))},
        {"padding byte 17", WithHeader(RawBlock(last17))},
        {"inconsistent padding", WithHeader(RawBlock(mixed))},
    };
    for (const Case& c : cases) {
        Bytes out = B("stale");
        EXPECT_EQ(DecryptRecord(c.buffer.data(), c.buffer.size(), out), -1) << c.name;
        EXPECT_TRUE(out.empty()) << c.name;
    }
    // A full block of padding (16 x 16) is valid and leaves nothing.
    const Bytes full = WithHeader(RawBlock(Bytes(16, 16)));
    Bytes out;
    EXPECT_EQ(DecryptRecord(full.data(), full.size(), out), 0);
    EXPECT_EQ(out.size(), 16u);
}

// Encrypting under a key that differs from the settings' key by one bit, then passing that key,
// shows that the fourth argument replaces the default key.
TEST(DecryptRecordTest, KeyComesFromTheSettings) {
    CalibrationKey other = DefaultCalibrationSettings().key;
    other[0] ^= 1;
    const Bytes plain = B("record under another key");
    const Bytes buffer = WithHeader(rw::EncryptPlaintext(plain, other));
    Bytes out;
    ASSERT_EQ(DecryptRecord(buffer.data(), buffer.size(), out, other), 0);
    EXPECT_EQ(Bytes(out.begin() + 16, out.end()), plain);
}

// A record as stored: the sync word, then the (here unencrypted) bytes.
Bytes Record(const Bytes& plaintext) {
    return WithHeader(plaintext);
}

// stored counts the entries actually parsed, and iTLVNum keeps the declared count. A declared
// count of 5 over two entries stores 2, while a declared count of 1 stops after 1. Every failure
// leaves stored at 0. Flipping a bit in the sync word gives kTlvBadHeader, a declared total past
// the buffer gives kTlvBadTotalLength, and 33 entries exceed the limit of 32.
TEST(ParseTlvTest, ResultsAndStoredEntries) {
    const std::vector<rw::Entry> two = {rw::CameraTypeEntry(2), rw::LensBlockEntry(Bytes(28, 9))};
    std::vector<rw::Entry> many(33, rw::CameraTypeEntry(1));
    std::vector<rw::Entry> max(32, rw::CameraTypeEntry(1));
    const Bytes full = Record(rw::BuildPlaintext(two));
    Bytes badHeader = full;
    // Byte 3 lies inside the sync word, so the leading marker no longer matches.
    badHeader[3] ^= 0x20;
    Bytes overrun = Record(rw::BuildPlaintext(two));
    overrun.resize(overrun.size() - 1); // the last value now runs past the buffer
    Bytes cutHeader = Record(rw::BuildPlaintext(two, {20, 3}));
    cutHeader.resize(28 + 4 + 4 + 2); // third entry header only half there
    struct Case {
        const char* name;
        Bytes buffer;
        int result;
        std::uint32_t stored;
        std::uint32_t count;
    } cases[] = {
        {"two entries", Record(rw::BuildPlaintext(two)), kTlvOk, 2, 2},
        {"no entries", Record(rw::BuildPlaintext({})), kTlvOk, 0, 0},
        {"count above the entries present", Record(rw::BuildPlaintext(two, {std::nullopt, 5})), kTlvOk, 2, 5},
        {"count below the entries present", Record(rw::BuildPlaintext(two, {std::nullopt, 1})), kTlvOk, 1, 1},
        {"32 entries", Record(rw::BuildPlaintext(max)), kTlvOk, 32, 32},
        {"header differs", badHeader, kTlvBadHeader, 0, 0},
        {"total length too large", Record(rw::BuildPlaintext(two, {10000, std::nullopt})), kTlvBadTotalLength,
         0, 0},
        {"shorter than the record header", Bytes(full.begin(), full.begin() + 27), kTlvTooShort, 0, 0},
        {"33 entries", Record(rw::BuildPlaintext(many)), kTlvTooManyEntries, 0, 0},
        {"value past the buffer", overrun, kTlvBadTotalLength, 0, 0},
        {"entry header past the buffer", cutHeader, kTlvEntryOverrun, 0, 0},
    };
    for (const Case& c : cases) {
        CalibrationRecord record;
        EXPECT_EQ(ParseTlv(c.buffer.data(), c.buffer.size(), record), c.result) << c.name;
        EXPECT_EQ(record.stored, c.stored) << c.name;
        if (c.result == kTlvOk) {
            EXPECT_EQ(record.iTLVNum, c.count) << c.name;
        }
    }
}

// The plaintext starts with a 12-byte header whose first byte is overwritten with the total
// length. The 8-byte camera type entry follows, so the lens entry's length field begins at 12 + 8
// + 2 = 22.
TEST(ParseTlvTest, ValueOverrunWithinTheDeclaredLengthIsRefused) {
    // The declared total length fits, but the last entry claims more bytes than there are.
    Bytes plain = rw::BuildPlaintext({rw::CameraTypeEntry(1), rw::LensBlockEntry(Bytes(28, 1))});
    plain[0] = 20;           // total length small
    plain[12 + 8 + 2] = 200; // lens entry length 200
    const Bytes record = Record(plain);
    CalibrationRecord parsed;
    EXPECT_EQ(ParseTlv(record.data(), record.size(), parsed), kTlvEntryOverrun);
    EXPECT_EQ(parsed.stored, 0u);
}

// Entry values point into the parsed buffer. The lens value starts at 28 + 8 + 4 = 40: the sync
// word and record header, then the camera type entry, then the lens entry's own header. Find
// returns null for a type that is absent.
TEST(ParseTlvTest, EntriesPointIntoTheBuffer) {
    const Bytes buffer = Record(rw::BuildPlaintext({rw::CameraTypeEntry(2), rw::LensBlockEntry(B("lens!"))}));
    CalibrationRecord record;
    ASSERT_EQ(ParseTlv(buffer.data(), buffer.size(), record), 0);
    const TlvEntry* lens = record.Find(7);
    ASSERT_NE(lens, nullptr);
    EXPECT_EQ(lens->length, 5);
    EXPECT_EQ(lens->value, buffer.data() + 28 + 8 + 4);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(lens->value), 5), "lens!");
    EXPECT_EQ(record.Find(3), nullptr);
}

TEST(ObtainRecordTest, CodesOfTheChain) {
    const std::vector<rw::Entry> entries = {rw::CameraTypeEntry(1), rw::LensBlockEntry(Bytes(28, 0))};
    // With no terminator the decoder refuses the text, as in TextWithoutTerminatorIsRefused, so
    // ObtainRecord reports kCalibEmptyText.
    rw::PayloadOptions noTerminator;
    noTerminator.terminator = false;
    noTerminator.base64Padding = false;
    const Bytes syncOnly = WithHeader({1, 2, 3, 4, '=', 0});
    // An 11-byte plaintext decrypts, but it is shorter than the record header, and that is
    // reported as a decryption failure too.
    Bytes shortPlain = rw::BuildPayloadFromCiphertext(rw::EncryptPlaintext(Bytes(11, 0)));
    rw::PayloadOptions prefixed;
    // Bytes before the sync word are skipped by the search, so this record still decodes.
    prefixed.prefix = B("some camera data before the record ");
    prefixed.uninterpreted = {'Q', 'U', 'A', 'R'};
    struct Case {
        const char* name;
        Bytes payload;
        int code;
    } cases[] = {
        {"good", rw::BuildRecordPayload(entries), 0},
        {"good after other bytes", rw::BuildRecordPayload(entries, prefixed), 0},
        {"no sync word", B("just some bytes without the marker, long enough"), kCalibNoSyncWord},
        {"text decodes to nothing", syncOnly, kCalibEmptyText},
        {"text without terminator", rw::BuildRecordPayload(entries, noTerminator), kCalibEmptyText},
        {"17-byte ciphertext", rw::BuildPayloadFromCiphertext(Bytes(17, 0x41)), kCalibDecryptFailed},
        {"plaintext shorter than the header", shortPlain, kCalibDecryptFailed},
    };
    for (const Case& c : cases) {
        DecodedRecord decoded;
        EXPECT_EQ(ObtainRecord(c.payload.data(), c.payload.size(), decoded), c.code) << c.name;
        if (c.code == 0) {
            EXPECT_EQ(decoded.parseResult, kTlvOk) << c.name;
            EXPECT_EQ(decoded.record.stored, 2u) << c.name;
        }
    }
}

// The 31-byte lens block gives a ciphertext whose base64 ends in "==" just before the final byte.
// The padded and bare texts must decode to identical buffers.
TEST(ObtainRecordTest, PaddingCharactersChangeNothing) {
    const std::vector<rw::Entry> entries = {rw::CameraTypeEntry(2), rw::LensBlockEntry(Bytes(31, 5))};
    rw::PayloadOptions padded, bare;
    padded.base64Padding = true;
    bare.base64Padding = false;
    const Bytes a = rw::BuildRecordPayload(entries, padded);
    const Bytes b = rw::BuildRecordPayload(entries, bare);
    ASSERT_NE(a, b); // the ciphertext length makes the text end in "=="
    ASSERT_EQ(std::string(a.end() - 3, a.end() - 1), "==");
    DecodedRecord da, db;
    ASSERT_EQ(ObtainRecord(a.data(), a.size(), da), 0);
    ASSERT_EQ(ObtainRecord(b.data(), b.size(), db), 0);
    EXPECT_EQ(da.buffer, db.buffer);
}

// The entries point into the buffer, so after the move every value must still lie inside the moved
// object's buffer and read back "abc".
TEST(ObtainRecordTest, DecodedRecordSurvivesAMove) {
    const Bytes payload = rw::BuildRecordPayload({rw::CameraTypeEntry(2), rw::LensBlockEntry(B("abc"))});
    DecodedRecord first;
    ASSERT_EQ(ObtainRecord(payload.data(), payload.size(), first), 0);
    DecodedRecord moved = std::move(first);
    const TlvEntry* lens = moved.record.Find(7);
    ASSERT_NE(lens, nullptr);
    EXPECT_GE(lens->value, moved.buffer.data());
    EXPECT_LE(lens->value + lens->length, moved.buffer.data() + moved.buffer.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(lens->value), 3), "abc");
}

TEST(CheckCalibrationRecordTest, OneVerdictForEveryRecordShape) {
    // The probe, the player and both stitchers decide with this one check.
    const Bytes single = rw::BuildSingleFisheyeLensBlock(960, 540, 520);
    const Bytes dual = rw::BuildDoubleFisheyeLensBlock(rw::DefaultDoubleFisheyeCameraPara());
    Bytes dualLong = dual;
    dualLong.resize(1656);
    // A raw type-5 entry with any value bytes, used here for a camera type only two bytes long.
    auto typeEntry = [](Bytes value) { return rw::Entry{5, std::move(value)}; };
    // A type-3 entry that the check ignores; it is only checked for when deciding whether a lens
    // entry is present.
    const rw::Entry serial{3, B("SN0123456789")};
    struct Case {
        const char* what;
        std::vector<rw::Entry> entries;
        int code;
        int type;
    } cases[] = {
        {"single fisheye", {rw::CameraTypeEntry(1), rw::LensBlockEntry(single)}, kCalibOk, 1},
        {"double fisheye", {serial, rw::CameraTypeEntry(2), rw::LensBlockEntry(dual)}, kCalibOk, 2},
        {"double fisheye, long lens record",
         {rw::CameraTypeEntry(2), rw::LensBlockEntry(dualLong)},
         kCalibOk,
         2},
        {"no camera type", {serial, rw::LensBlockEntry(single)}, kCalibNoCameraType, 0},
        {"camera type 3", {rw::CameraTypeEntry(3), rw::LensBlockEntry(single)}, kCalibBadCameraType, 0},
        {"type 257 whose first byte is 1",
         {rw::CameraTypeEntry(257), rw::LensBlockEntry(single)},
         kCalibBadCameraType,
         0},
        {"type entry of two bytes", {typeEntry({1, 0}), rw::LensBlockEntry(single)}, kCalibBadCameraType, 0},
        {"no lens entry", {rw::CameraTypeEntry(1), serial}, kCalibBadLensBlock, 0},
        {"single fisheye with a double lens record",
         {rw::CameraTypeEntry(1), rw::LensBlockEntry(dual)},
         kCalibBadLensBlock,
         0},
        {"double fisheye with a single lens record",
         {rw::CameraTypeEntry(2), rw::LensBlockEntry(single)},
         kCalibBadLensBlock,
         0},
    };
    // Every shape decodes without error, so each verdict comes from CheckCalibrationRecord alone.
    // Type 257 is rejected although its first byte is 1, so the whole value is compared. The lens
    // block's size must match the camera type, and a 1656-byte double block is still accepted.
    for (const Case& c : cases) {
        const Bytes payload = rw::BuildRecordPayload(c.entries);
        DecodedRecord decoded;
        ASSERT_EQ(ObtainRecord(payload.data(), payload.size(), decoded), kCalibOk) << c.what;
        int type = 0;
        const TlvEntry* lens = nullptr;
        EXPECT_EQ(CheckCalibrationRecord(decoded.record, type, lens), c.code) << c.what;
        // type and lens are set only on kCalibOk, and lens then points at the type-7 entry.
        if (c.code == kCalibOk) {
            EXPECT_EQ(type, c.type) << c.what;
            ASSERT_NE(lens, nullptr) << c.what;
            EXPECT_EQ(lens->type, 7) << c.what;
        }
    }
}

} // namespace
} // namespace orbi
