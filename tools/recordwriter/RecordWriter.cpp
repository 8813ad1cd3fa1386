/*
 * Builds an encrypted calibration record and splices it into JPEG or MP4 bytes. BuildPlaintext
 * serializes entries into a little-endian plaintext, EncryptPlaintext pads and encrypts it, and
 * BuildPayloadFromCiphertext base64-encodes the result and frames it with the sync word;
 * BuildRecordPayload chains the three. EmbedInJpeg inserts the payload as an APP1 segment.
 * EmbedInMp4 walks the box tree with ListBoxes, rebuilds moov around a new udta box and shifts
 * chunk offsets with ShiftChunkOffsets. The file variants read the whole input, embed it in
 * memory, and write through a temporary file that is renamed into place.
 */
#include "RecordWriter.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <unistd.h>

namespace orbi::recordwriter {

namespace {

// Appends the least significant byte first, so 0x11223344 becomes 44 33 22 11.
void PutLe32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void PutLe16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// Stores the float's raw bit pattern, copied through memcpy rather than by casting pointers; on an
// IEEE-754 platform 1.0f becomes the bytes 00 00 80 3F.
void PutLeFloat(std::vector<std::uint8_t>& out, float f) {
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    PutLe32(out, bits);
}

// Lets unique_ptr free the OpenSSL context on every return path of EncryptPlaintext, including the
// early failure returns.
struct CipherContextDeleter {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

// Big-endian helpers for MP4 box fields, which store sizes and offsets most significant byte
// first, unlike the little-endian record plaintext.
std::uint32_t Be32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

void SetBe32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 24);
    p[1] = static_cast<std::uint8_t>(v >> 16);
    p[2] = static_cast<std::uint8_t>(v >> 8);
    p[3] = static_cast<std::uint8_t>(v);
}

std::uint64_t Be64(const std::uint8_t* p) {
    return (std::uint64_t{Be32(p)} << 32) | Be32(p + 4);
}

void SetBe64(std::uint8_t* p, std::uint64_t v) {
    SetBe32(p, static_cast<std::uint32_t>(v >> 32));
    SetBe32(p + 4, static_cast<std::uint32_t>(v));
}

// Position of one box inside the buffer it was listed from. header is 16 when a 64-bit size
// follows the type field. type gets a fifth NUL byte so strcmp can compare it.
struct Box {
    std::size_t start = 0;
    std::size_t size = 0; // header included
    std::size_t header = 8;
    char type[5] = {0, 0, 0, 0, 0};
};

// Boxes of [begin, end) of `data`; false on a size that does not fit.
bool ListBoxes(const std::vector<std::uint8_t>& data, std::size_t begin, std::size_t end,
               std::vector<Box>& boxes) {
    std::size_t pos = begin;
    while (pos < end) {
        if (end - pos < 8)
            return false;
        Box box;
        box.start = pos;
        std::uint64_t size = Be32(&data[pos]);
        std::memcpy(box.type, &data[pos + 4], 4);
        // A 32-bit size of 1 means the real size is a 64-bit field after the type, which makes the
        // header 16 bytes.
        if (size == 1) {
            if (end - pos < 16)
                return false;
            size = Be64(&data[pos + 8]);
            box.header = 16;
        } else if (size == 0) {
            size = end - pos;
        }
        // Rejects a size below the header length, which would stop pos from advancing, and a size
        // that runs past end. For example, at pos 100 with end 150, a size of 60 fails.
        if (size < box.header || size > end - pos)
            return false;
        box.size = static_cast<std::size_t>(size);
        boxes.push_back(box);
        pos += box.size;
    }
    return true;
}

// Always writes an 8-byte header with a 32-bit size, so payload.size() + 8 must fit in 32 bits;
// EmbedInMp4 checks this for the moov body, which is larger than the udta and trak it contains.
std::vector<std::uint8_t> MakeBox(const char* type, const std::vector<std::uint8_t>& payload) {
    std::vector<std::uint8_t> box(payload.size() + 8);
    SetBe32(box.data(), static_cast<std::uint32_t>(payload.size() + 8));
    std::memcpy(box.data() + 4, type, 4);
    std::copy(payload.begin(), payload.end(), box.begin() + 8);
    return box;
}

// Adds `delta` to every stco/co64 offset at or beyond `threshold`, searching the container
// boxes under moov in the already rebuilt `moov` bytes.
bool ShiftChunkOffsets(std::vector<std::uint8_t>& moov, std::size_t begin, std::size_t end,
                       std::uint64_t threshold, std::int64_t delta) {
    std::vector<Box> boxes;
    if (!ListBoxes(moov, begin, end, boxes))
        return false;
    for (const Box& b : boxes) {
        const std::string type(b.type, 4);
        const std::size_t payload = b.start + b.header;
        if (type == "trak" || type == "mdia" || type == "minf" || type == "stbl") {
            if (!ShiftChunkOffsets(moov, payload, b.start + b.size, threshold, delta))
                return false;
        } else if (type == "stco" || type == "co64") {
            if (b.size < b.header + 8)
                return false;
            // The count sits 4 bytes into the payload, after the full-box version and flags.
            const std::uint32_t count = Be32(&moov[payload + 4]);
            const std::size_t width = type == "stco" ? 4 : 8;
            // Checks that count entries fit in the box by dividing the space instead of
            // multiplying count, which could overflow. A 32-byte stco with an 8-byte header leaves
            // 32 − 8 − 8 = 16 bytes, room for 4 entries.
            if ((b.size - b.header - 8) / width < count)
                return false;
            for (std::uint32_t i = 0; i < count; ++i) {
                std::uint8_t* p = &moov[payload + 8 + i * width];
                if (width == 4) {
                    const std::uint64_t v = Be32(p);
                    // Only offsets at or past the threshold move; offsets into data that stays in
                    // place keep their value.
                    if (v >= threshold) {
                        const std::int64_t shifted = static_cast<std::int64_t>(v) + delta;
                        // stco entries are 32-bit, so a shift that would go negative or above
                        // 0xFFFFFFFF fails the whole embed instead of wrapping.
                        if (shifted < 0 || shifted > 0xFFFFFFFFLL)
                            return false;
                        SetBe32(p, static_cast<std::uint32_t>(shifted));
                    }
                } else {
                    const std::uint64_t v = Be64(p);
                    if (v >= threshold)
                        SetBe64(p, static_cast<std::uint64_t>(static_cast<std::int64_t>(v) + delta));
                }
            }
        }
    }
    return true;
}

// Copies the box including its header, so it can be re-emitted byte for byte in the rebuilt moov.
std::vector<std::uint8_t> Slice(const std::vector<std::uint8_t>& data, const Box& b) {
    return std::vector<std::uint8_t>(data.begin() + b.start, data.begin() + b.start + b.size);
}

} // namespace

// Sizes the output as 12 header bytes, plus 4 bytes of type and length per entry, plus the values.
// Entries of 4 and 28 bytes give 12 + 8 + 32 = 52 bytes and a default total length of
// kSyncWordSize + 52.
std::vector<std::uint8_t> BuildPlaintext(const std::vector<Entry>& entries, const PlaintextOptions& options) {
    std::size_t entryBytes = 0;
    for (const Entry& e : entries)
        entryBytes += 4 + e.value.size();
    const std::size_t plainSize = 12 + entryBytes;
    std::vector<std::uint8_t> out;
    out.reserve(plainSize);
    PutLe32(out, options.totalLength.value_or(static_cast<std::uint32_t>(kSyncWordSize + plainSize)));
    PutLe32(out, options.entryCount.value_or(static_cast<std::uint32_t>(entries.size())));
    // Four zero bytes sit between the entry count and the first entry.
    PutLe32(out, 0);
    for (const Entry& e : entries) {
        PutLe16(out, e.type);
        PutLe16(out, static_cast<std::uint16_t>(e.value.size()));
        out.insert(out.end(), e.value.begin(), e.value.end());
    }
    return out;
}

std::vector<std::uint8_t> EncryptPlaintext(const std::vector<std::uint8_t>& plaintext,
                                           const CalibrationKey& key) {
    std::vector<std::uint8_t> padded = plaintext;
    // PKCS#7 always adds 1 to 16 bytes. A 52-byte plaintext gets 12 bytes of value 12, and a
    // 64-byte one gets a full block of sixteen 16s, so the padding length can always be read back
    // from the last byte.
    const std::size_t pad = 16 - plaintext.size() % 16;
    padded.insert(padded.end(), pad, static_cast<std::uint8_t>(pad));
    // Allocates one block more than the padded input, which covers what EncryptUpdate and
    // EncryptFinal may write together; the vector is trimmed to the produced length afterwards.
    std::vector<std::uint8_t> out(padded.size() + 16);
    std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter> ctx(EVP_CIPHER_CTX_new());
    int produced = 0, tail = 0;
    // Any OpenSSL failure yields an empty vector rather than partial ciphertext.
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_ecb(), nullptr, key.data(), nullptr) != 1)
        return {};
    // OpenSSL's own padding is switched off because the padding was already added by hand; left
    // on, it would append another whole block.
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    if (EVP_EncryptUpdate(ctx.get(), out.data(), &produced, padded.data(), static_cast<int>(padded.size())) !=
            1 ||
        EVP_EncryptFinal_ex(ctx.get(), out.data() + produced, &tail) != 1)
        return {};
    out.resize(static_cast<std::size_t>(produced + tail));
    return out;
}

// Packs up to three bytes into a 24-bit value and emits n + 1 six-bit digits for n input bytes. A
// final single byte 0x4D gives "TQ", followed by "==" when padding is on.
std::string Base64Encode(const std::vector<std::uint8_t>& bytes, bool padding) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = bytes.size() - i < 3 ? bytes.size() - i : 3;
        std::uint32_t v = std::uint32_t{bytes[i]} << 16;
        if (n > 1)
            v |= std::uint32_t{bytes[i + 1]} << 8;
        if (n > 2)
            v |= bytes[i + 2];
        for (std::size_t k = 0; k < n + 1; ++k)
            out.push_back(kAlphabet[(v >> (18 - 6 * k)) & 63]);
        if (padding)
            out.append(3 - n, '=');
    }
    return out;
}

// Output is prefix, sync word, the four uninterpreted bytes, the base64 text and an optional NUL,
// in that order. The options let callers build deliberate variants of this layout.
std::vector<std::uint8_t> BuildPayloadFromCiphertext(const std::vector<std::uint8_t>& ciphertext,
                                                     const PayloadOptions& options) {
    std::vector<std::uint8_t> out = options.prefix;
    out.insert(out.end(), kSyncWord.begin(), kSyncWord.end());
    out.insert(out.end(), options.uninterpreted.begin(), options.uninterpreted.end());
    const std::string text = Base64Encode(ciphertext, options.base64Padding);
    out.insert(out.end(), text.begin(), text.end());
    if (options.terminator)
        out.push_back(0);
    return out;
}

// Encrypts with the default calibration key supplied by EncryptPlaintext's default argument.
std::vector<std::uint8_t> BuildRecordPayload(const std::vector<Entry>& entries, const PayloadOptions& options,
                                             const PlaintextOptions& plain) {
    return BuildPayloadFromCiphertext(EncryptPlaintext(BuildPlaintext(entries, plain)), options);
}

// The value is a 4-byte little-endian u32, so CameraTypeEntry(2) holds 02 00 00 00.
Entry CameraTypeEntry(std::uint32_t cameraType) {
    Entry e;
    e.type = 5;
    PutLe32(e.value, cameraType);
    return e;
}

Entry LensBlockEntry(std::vector<std::uint8_t> block) {
    Entry e;
    e.type = 7;
    e.value = std::move(block);
    return e;
}

// Seven floats, 28 bytes: four zeros followed by the centre and the radius.
std::vector<std::uint8_t> BuildSingleFisheyeLensBlock(float centreX, float centreY, float radius) {
    std::vector<std::uint8_t> out;
    for (int i = 0; i < 4; ++i)
        PutLeFloat(out, 0.0f);
    PutLeFloat(out, centreX);
    PutLeFloat(out, centreY);
    PutLeFloat(out, radius);
    return out;
}

// Serializes into a zero-initialized array of kDoubleFisheyeParaSize bytes, then copies it into a
// vector of the same length.
std::vector<std::uint8_t> BuildDoubleFisheyeLensBlock(const DoubleFisheyeCameraPara& para) {
    std::array<std::uint8_t, kDoubleFisheyeParaSize> bytes{};
    SerializeDoubleFisheyeCameraPara(para, bytes);
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

DoubleFisheyeCameraPara DefaultDoubleFisheyeCameraPara() {
    DoubleFisheyeCameraPara p;
    p.fFov = 190.0f;
    p.lLensType = 0;
    p.stPoint1 = {480.0f, 480.0f, 480.0f};
    p.stPoint2 = {480.0f, 480.0f, 480.0f};
    p.fRatio = 1.0f;
    p.lPointNum = 0;
    return p;
}

// Entries go in the order camera type, then lens block, with default payload and plaintext
// options.
std::vector<std::uint8_t> BuildCameraPayload(std::uint32_t cameraType,
                                             const std::vector<std::uint8_t>& lensBlock) {
    return BuildRecordPayload({CameraTypeEntry(cameraType), LensBlockEntry(lensBlock)});
}

int EmbedInJpeg(const std::vector<std::uint8_t>& jpeg, const std::vector<std::uint8_t>& payload,
                std::vector<std::uint8_t>& out) {
    // Keeps the segment length, payload plus 6, within the 16-bit length field.
    if (payload.size() > 65535 - 6)
        return kWriteTooLarge;
    // Requires the SOI marker FF D8 and at least four bytes, so jpeg[2] and jpeg[3] can be read.
    if (jpeg.size() < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8)
        return kWriteBadInput;
    std::size_t insertAt = 2;
    // An APP0 segment directly after SOI is kept. Its length counts its own two length bytes, so
    // with length 16 the insert point is 4 + 16 = 20.
    if (jpeg[2] == 0xFF && jpeg[3] == 0xE0) {
        if (jpeg.size() < 6)
            return kWriteBadInput;
        const std::size_t length = (std::size_t{jpeg[4]} << 8) | jpeg[5];
        if (length < 2 || jpeg.size() < 4 + length)
            return kWriteBadInput;
        insertAt = 4 + length;
    }
    std::size_t resumeAt = insertAt;
    // An APP1 at the insert point is skipped by moving resumeAt past it, so the new segment
    // replaces it instead of sitting beside it.
    if (jpeg.size() >= insertAt + 4 && jpeg[insertAt] == 0xFF && jpeg[insertAt + 1] == 0xE1) {
        const std::size_t length = (std::size_t{jpeg[insertAt + 2]} << 8) | jpeg[insertAt + 3];
        if (jpeg.size() < insertAt + 2 + length)
            return kWriteBadInput;
        resumeAt = insertAt + 2 + length;
    }
    // The length counts the two length bytes and the four "Exif" bytes, but not the FF E1 marker.
    const std::size_t length = payload.size() + 6;
    // Assembles the bytes before insertAt, the new APP1 header and payload, then everything from
    // resumeAt on; out is assigned only on success.
    std::vector<std::uint8_t> result(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(insertAt));
    const std::uint8_t head[8] = {
        0xFF, 0xE1, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length), 'E', 'x',
        'i',  'f'};
    result.insert(result.end(), head, head + 8);
    result.insert(result.end(), payload.begin(), payload.end());
    result.insert(result.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(resumeAt), jpeg.end());
    out = std::move(result);
    return kWriteOk;
}

int EmbedInMp4(const std::vector<std::uint8_t>& mp4, const std::vector<std::uint8_t>& payload,
               Mp4Placement placement, std::vector<std::uint8_t>& out) {
    std::vector<Box> top;
    if (!ListBoxes(mp4, 0, mp4.size(), top))
        return kWriteBadInput;
    const Box* moov = nullptr;
    // If several top-level moov boxes exist, the last one found is used.
    for (const Box& b : top) {
        if (std::strcmp(b.type, "moov") == 0)
            moov = &b;
    }
    // Only 8-byte moov headers are accepted, because children are listed from start + 8 and the
    // rebuilt moov gets an 8-byte header.
    if (moov == nullptr || moov->header != 8)
        return kWriteBadInput;
    std::vector<Box> children;
    if (!ListBoxes(mp4, moov->start + 8, moov->start + moov->size, children))
        return kWriteBadInput;

    const std::vector<std::uint8_t> udta = MakeBox("udta", payload);
    std::vector<std::uint8_t> body;
    bool placed = false;
    for (const Box& child : children) {
        const bool isUdta = std::strcmp(child.type, "udta") == 0;
        if (isUdta)
            continue; // replaced (moov placement) or removed (the reader keeps the last one it meets)
        // Only the first trak is rebuilt. Its existing udta children are dropped, the other
        // children are copied in order, and the new udta goes last before the trak is re-wrapped
        // with an 8-byte header.
        if (placement == Mp4Placement::Trak && !placed && std::strcmp(child.type, "trak") == 0) {
            if (child.header != 8)
                return kWriteBadInput;
            std::vector<Box> trakChildren;
            if (!ListBoxes(mp4, child.start + 8, child.start + child.size, trakChildren))
                return kWriteBadInput;
            std::vector<std::uint8_t> newTrak;
            for (const Box& t : trakChildren) {
                if (std::strcmp(t.type, "udta") == 0)
                    continue;
                const auto bytes = Slice(mp4, t);
                newTrak.insert(newTrak.end(), bytes.begin(), bytes.end());
            }
            newTrak.insert(newTrak.end(), udta.begin(), udta.end());
            const auto trak = MakeBox("trak", newTrak);
            body.insert(body.end(), trak.begin(), trak.end());
            placed = true;
            continue;
        }
        const auto bytes = Slice(mp4, child);
        body.insert(body.end(), bytes.begin(), bytes.end());
    }
    // With Moov placement, the udta becomes the last child of moov.
    if (placement == Mp4Placement::Moov) {
        body.insert(body.end(), udta.begin(), udta.end());
        placed = true;
    }
    // Trak placement fails when moov holds no trak.
    if (!placed)
        return kWriteBadInput;
    // The rebuilt moov must fit a 32-bit size field.
    if (body.size() + 8 > 0xFFFFFFFFu)
        return kWriteTooLarge;
    std::vector<std::uint8_t> newMoov = MakeBox("moov", body);
    // If the old moov is 1000 bytes and the new one 1200, delta is +200. Offsets at or past the
    // old moov's end, such as an mdat that follows it, grow by 200, while data before moov keeps
    // its offsets.
    const std::int64_t delta =
        static_cast<std::int64_t>(newMoov.size()) - static_cast<std::int64_t>(moov->size);
    // Media data after the old moov moves by delta; data before it stays where it is.
    if (!ShiftChunkOffsets(newMoov, 8, newMoov.size(), moov->start + moov->size, delta))
        return kWriteBadInput;
    std::vector<std::uint8_t> result(mp4.begin(), mp4.begin() + static_cast<std::ptrdiff_t>(moov->start));
    result.insert(result.end(), newMoov.begin(), newMoov.end());
    result.insert(result.end(), mp4.begin() + static_cast<std::ptrdiff_t>(moov->start + moov->size),
                  mp4.end());
    out = std::move(result);
    return kWriteOk;
}

// Reads in 64 KiB chunks until fread returns 0, then uses ferror to tell a read error from end of
// file. out is left untouched on failure.
int ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& out) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!f)
        return kWriteIoError;
    std::vector<std::uint8_t> data;
    std::uint8_t buffer[65536];
    std::size_t n;
    // The chunk buffer is a fixed 64 KiB array on the stack.
    while ((n = std::fread(buffer, 1, sizeof buffer, f.get())) > 0)
        data.insert(data.end(), buffer, buffer + n);
    if (std::ferror(f.get()))
        return kWriteIoError;
    out = std::move(data);
    return kWriteOk;
}

// Creates the temporary file beside the target, so the final rename stays within one directory.
int WriteFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::string temp = path + ".XXXXXX";
    // mkstemp replaces the XXXXXX with a unique suffix and creates the file, which is why temp
    // must be a writable copy of the path.
    const int fd = mkstemp(temp.data());
    if (fd < 0)
        return kWriteIoError;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(fdopen(fd, "wb"), std::fclose);
    // When fdopen fails, no FILE owns the descriptor yet, so it is closed directly and the
    // temporary file removed.
    if (!f) {
        close(fd);
        unlink(temp.c_str());
        return kWriteIoError;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f.get()) == bytes.size();
    // fclose is checked separately because buffered data may only fail to reach the file when it
    // is flushed. release() stops the unique_ptr from closing the FILE a second time.
    const bool closed = std::fclose(f.release()) == 0;
    // On any failure the temporary file is removed and no rename happens, so the target keeps its
    // previous contents.
    if (!written || !closed || std::rename(temp.c_str(), path.c_str()) != 0) {
        unlink(temp.c_str());
        return kWriteIoError;
    }
    return kWriteOk;
}

// A read failure maps to kWriteIoError; embed errors are passed through unchanged, and nothing is
// written unless embedding succeeds.
int EmbedInJpegFile(const std::string& inputPath, const std::string& outputPath,
                    const std::vector<std::uint8_t>& payload) {
    std::vector<std::uint8_t> input, output;
    if (ReadWholeFile(inputPath, input) != kWriteOk)
        return kWriteIoError;
    const int code = EmbedInJpeg(input, payload, output);
    if (code != kWriteOk)
        return code;
    return WriteFileAtomically(outputPath, output);
}

// Same flow as EmbedInJpegFile, with placement forwarded to EmbedInMp4.
int EmbedInMp4File(const std::string& inputPath, const std::string& outputPath,
                   const std::vector<std::uint8_t>& payload, Mp4Placement placement) {
    std::vector<std::uint8_t> input, output;
    if (ReadWholeFile(inputPath, input) != kWriteOk)
        return kWriteIoError;
    const int code = EmbedInMp4(input, payload, placement, output);
    if (code != kWriteOk)
        return code;
    return WriteFileAtomically(outputPath, output);
}

} // namespace orbi::recordwriter
