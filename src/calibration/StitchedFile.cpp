/*
 * Decides whether an MP4 or a JPEG is already an equirectangular panorama. For MP4, the box walk
 * captures the spherical-video uuid payload, which is parsed as XML and must hold a root child
 * GSpherical:Spherical with the text true. For JPEG, the segments before the start of scan are
 * walked, and each XMP APP1 packet is searched for GPano:ProjectionType equal to equirectangular.
 * The file and buffer entry points differ only in their byte source: a null buffer becomes an
 * empty source, so every read fails and the answer is 0 or false.
 */
#include "calibration/StitchedFile.h"

#include "calibration/ByteSource.h"
#include "calibration/Mp4BoxWalk.h"

#include <tinyxml2.h>

#include <cstring>
#include <string_view>
#include <strings.h>
#include <vector>

namespace orbi {

namespace {

int SphericalFromSource(ByteSource& source) {
    std::vector<std::uint8_t> payload;
    // A walk that succeeds but captures an empty payload still counts as not stitched.
    if (!WalkMp4(source, Mp4WalkMode::Spherical, payload) || payload.empty())
        return 0;
    tinyxml2::XMLDocument doc;
    // The payload carries no terminator: hand the parser its exact length.
    if (doc.Parse(reinterpret_cast<const char*>(payload.data()), payload.size()) != tinyxml2::XML_SUCCESS)
        return 0;
    const tinyxml2::XMLElement* root = doc.FirstChildElement();
    if (root == nullptr)
        return 0;
    const tinyxml2::XMLElement* spherical = root->FirstChildElement("GSpherical:Spherical");
    if (spherical == nullptr)
        return 0;
    const char* text = spherical->GetText();
    // Only direct children of the first root element are looked at, and an element with no text
    // gives 0.
    return text != nullptr && strcasecmp(text, "true") == 0 ? 1 : 0;
}

constexpr char kXmpSignature[] = "http://ns.adobe.com/xap/1.0/"; // followed by a NUL in the segment
constexpr char kProjectionType[] = "GPano:ProjectionType";
constexpr char kEquirectangular[] = "equirectangular";

bool SaysEquirectangular(const char* value) {
    return value != nullptr && strcasecmp(value, kEquirectangular) == 0;
}

// Depth-first over every element without recursion (the packet comes from the file).
bool PacketIsEquirectangular(const char* text, std::size_t size) {
    // Most writers wrap the packet in <?xpacket begin?> ... <?xpacket end?>; tinyxml2 refuses a
    // declaration after the root element, so the trailer is cut off before parsing.
    const std::string_view whole(text, size);
    const std::size_t trailer = whole.rfind("<?xpacket end");
    // The check trailer > 0 keeps a packet that begins with the end marker whole, instead of
    // parsing zero bytes.
    if (trailer != std::string_view::npos && trailer > 0)
        size = trailer;
    tinyxml2::XMLDocument doc;
    if (doc.Parse(text, size) != tinyxml2::XML_SUCCESS)
        return false;
    std::vector<const tinyxml2::XMLElement*> pending;
    // Seeding the stack with every top-level element and pushing children onto a vector bounds the
    // work by the element count, not by the call stack, whatever the nesting depth.
    for (const tinyxml2::XMLElement* e = doc.FirstChildElement(); e; e = e->NextSiblingElement())
        pending.push_back(e);
    while (!pending.empty()) {
        const tinyxml2::XMLElement* e = pending.back();
        pending.pop_back();
        if (SaysEquirectangular(e->Attribute(kProjectionType)))
            return true;
        if (std::strcmp(e->Name(), kProjectionType) == 0 && SaysEquirectangular(e->GetText()))
            return true;
        for (const tinyxml2::XMLElement* c = e->FirstChildElement(); c; c = c->NextSiblingElement())
            pending.push_back(c);
    }
    return false;
}

bool EquirectangularFromSource(ByteSource& source) {
    std::uint8_t two[2];
    if (!source.ReadAt(0, two, 2) || two[0] != 0xFF || two[1] != 0xD8)
        return false;
    std::uint64_t pos = 2;
    const std::size_t signatureSize = sizeof kXmpSignature; // includes the NUL
    for (;;) {
        std::uint8_t marker[2];
        if (!source.ReadAt(pos, marker, 2) || marker[0] != 0xFF)
            return false;
        // Fill bytes before a marker.
        while (marker[1] == 0xFF) {
            ++pos;
            if (!source.ReadAt(pos, marker, 2))
                return false;
        }
        pos += 2;
        const std::uint8_t m = marker[1];
        if (m == 0xDA || m == 0xD9)
            return false; // metadata ends at the start of scan
        if (m == 0x01 || (m >= 0xD0 && m <= 0xD7))
            continue; // markers without a length
        if (!source.ReadAt(pos, two, 2))
            return false;
        // The length is big-endian and counts its own two bytes: 00 10 gives 16, which means a
        // 14-byte payload at pos+2. A length below 2 cannot be valid.
        const std::uint16_t length = static_cast<std::uint16_t>((two[0] << 8) | two[1]);
        if (length < 2)
            return false;
        const std::size_t payloadSize = length - 2u;
        // The payload must be longer than the signature plus its NUL, so an APP1 holding only the
        // signature is skipped. Exif APP1 segments fail the memcmp and are skipped too.
        if (m == 0xE1 && payloadSize > signatureSize) {
            std::vector<std::uint8_t> payload(payloadSize);
            if (!source.ReadAt(pos + 2, payload.data(), payload.size()))
                return false;
            if (std::memcmp(payload.data(), kXmpSignature, signatureSize) == 0) {
                std::size_t end = payload.size();
                // Trailing NUL padding is trimmed before parsing. The trim stops at the signature,
                // so the packet size never underflows.
                while (end > signatureSize && payload[end - 1] == 0)
                    --end;
                if (PacketIsEquirectangular(reinterpret_cast<const char*>(payload.data()) + signatureSize,
                                            end - signatureSize))
                    return true;
            }
        }
        // Skips the length field and the payload together, since the length includes its own two
        // bytes.
        pos += length;
    }
}

} // namespace

int IsStitchedFile(const std::string& path) {
    FileByteSource source(path);
    if (!source.Ok())
        return 0;
    return SphericalFromSource(source);
}

int IsStitchedBuffer(const std::uint8_t* data, std::size_t size) {
    MemoryByteSource source(data, data ? size : 0);
    return SphericalFromSource(source);
}

bool IsEquirectangularPanoramaJpeg(const std::string& path) {
    FileByteSource source(path);
    if (!source.Ok())
        return false;
    return EquirectangularFromSource(source);
}

bool IsEquirectangularPanoramaJpegBuffer(const std::uint8_t* data, std::size_t size) {
    MemoryByteSource source(data, data ? size : 0);
    return EquirectangularFromSource(source);
}

} // namespace orbi
