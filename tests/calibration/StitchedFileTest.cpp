// Stitched spherical videos (uuid box with GSpherical XML) and equirectangular JPEG panoramas.
#include "calibration/StitchedFile.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

namespace orbi {
namespace {

using test::Box;
using test::Bytes;
using test::Concat;
using test::Text;

// The 16-byte identifier a uuid box must carry to be taken as the spherical one.
// IsStitchedFileTest flips one bit of it to make a near miss.
const Bytes kSphericalUuid = {0xFF, 0xCC, 0x82, 0x63, 0xF8, 0x55, 0x4A, 0x93,
                              0x88, 0x14, 0x58, 0x7A, 0x02, 0x52, 0x1F, 0xDD};

// A uuid box whose payload is the 16-byte identifier followed by the XML text, with no terminator.
Bytes UuidBox(const Bytes& uuid, const std::string& xml) {
    return Box("uuid", Concat({uuid, Text(xml)}));
}

// Wraps one element in a SphericalVideo root that declares the GSpherical namespace, with a fixed
// ProjectionType sibling. The cases vary only the element passed in, so an empty string leaves the
// Spherical element out entirely.
std::string Xml(const std::string& sphericalElement) {
    return "<?xml version=\"1.0\"?><rdf:SphericalVideo "
           "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" "
           "xmlns:GSpherical=\"http://ns.google.com/videos/1.0/spherical/\">" +
           sphericalElement +
           "<GSpherical:ProjectionType>equirectangular</GSpherical:ProjectionType>"
           "</rdf:SphericalVideo>";
}

// A stitched file as writers lay it out: the uuid box in the video track.
Bytes Mp4WithTrakChildren(const Bytes& trakChildren) {
    // Lays out ftyp, moov (mvhd, then trak with tkhd and the given children) and mdat. The
    // zero-filled payloads only give the boxes some size.
    return Concat({Box("ftyp", Text("isom0000")),
                   Box("moov", Concat({Box("mvhd", Bytes(20, 0)),
                                       Box("trak", Concat({Box("tkhd", Bytes(20, 0)), trakChildren}))})),
                   Box("mdat", Bytes(32, 0))});
}

// The table pins down the detection rules. The Spherical value matches "true" in any letter case
// but is not trimmed. The element must sit directly under the root, and the XML must parse. The
// identifier must match exactly, and another uuid before it is skipped. A uuid at the top level
// counts even without a moov. A udta in the track stops the search before a later uuid. A uuid box
// under 16 payload bytes is rejected.
TEST(IsStitchedFileTest, Cases) {
    Bytes otherUuid = kSphericalUuid;
    // Flips the lowest bit of the last byte, so the identifier differs by a single bit.
    otherUuid[15] ^= 1;
    const std::string yes = Xml("<GSpherical:Spherical>true</GSpherical:Spherical>");
    struct Case {
        const char* name;
        Bytes file;
        int expected;
    } cases[] = {
        {"true", Mp4WithTrakChildren(UuidBox(kSphericalUuid, yes)), 1},
        {"TRUE in capitals",
         Mp4WithTrakChildren(
             UuidBox(kSphericalUuid, Xml("<GSpherical:Spherical>TRUE</GSpherical:Spherical>"))),
         1},
        {"false",
         Mp4WithTrakChildren(
             UuidBox(kSphericalUuid, Xml("<GSpherical:Spherical>false</GSpherical:Spherical>"))),
         0},
        {"empty text",
         Mp4WithTrakChildren(UuidBox(kSphericalUuid, Xml("<GSpherical:Spherical></GSpherical:Spherical>"))),
         0},
        {"true with spaces",
         Mp4WithTrakChildren(
             UuidBox(kSphericalUuid, Xml("<GSpherical:Spherical> true </GSpherical:Spherical>"))),
         0},
        {"nested deeper",
         Mp4WithTrakChildren(
             UuidBox(kSphericalUuid, Xml("<a><GSpherical:Spherical>true</GSpherical:Spherical></a>"))),
         0},
        {"no element", Mp4WithTrakChildren(UuidBox(kSphericalUuid, Xml(""))), 0},
        {"unparsable XML",
         Mp4WithTrakChildren(UuidBox(kSphericalUuid, "<root><GSpherical:Spherical>true</root")), 0},
        {"another uuid is skipped",
         Mp4WithTrakChildren(Concat({UuidBox(otherUuid, yes), UuidBox(kSphericalUuid, yes)})), 1},
        {"only another uuid", Mp4WithTrakChildren(UuidBox(otherUuid, yes)), 0},
        {"uuid at the top level", Concat({Box("ftyp", Text("isom0000")), UuidBox(kSphericalUuid, yes)}), 1},
        {"other boxes before the uuid",
         Mp4WithTrakChildren(Concat({Box("mdia", {}), UuidBox(kSphericalUuid, yes)})), 1},
        {"a udta ends the track's walk before the uuid",
         Mp4WithTrakChildren(Concat({Box("udta", Text("x")), UuidBox(kSphericalUuid, yes)})), 0},
        {"uuid box too short for its id", Mp4WithTrakChildren(Box("uuid", Bytes(8, 0xFF))), 0},
        {"no uuid", Mp4WithTrakChildren({}), 0},
        {"not an mp4", Text("just text"), 0},
    };
    // IsStitchedBuffer returns an int, compared with 1 or 0.
    for (const Case& c : cases)
        EXPECT_EQ(IsStitchedBuffer(c.file.data(), c.file.size()), c.expected) << c.name;
}

// The file entry point: "True" in mixed case gives 1. A missing path and an empty path both give
// 0, not an error code.
TEST(IsStitchedFileTest, FromFiles) {
    test::TempDir dir;
    const std::string path = dir.File("stitched.mp4");
    test::WriteBytes(path, Mp4WithTrakChildren(UuidBox(
                               kSphericalUuid, Xml("<GSpherical:Spherical>True</GSpherical:Spherical>"))));
    EXPECT_EQ(IsStitchedFile(path), 1);
    EXPECT_EQ(IsStitchedFile(dir.File("missing.mp4")), 0);
    EXPECT_EQ(IsStitchedFile(""), 0);
}

// An XMP APP1 segment: the namespace identifier, a zero byte, the packet text and a trailing zero
// byte.
Bytes XmpSegment(const std::string& packet) {
    Bytes payload = Text("http://ns.adobe.com/xap/1.0/");
    payload.push_back(0);
    const Bytes p = Text(packet);
    payload.insert(payload.end(), p.begin(), p.end());
    payload.push_back(0);
    // Segment adds 0xFF, the E1 marker and a length that counts the payload plus its own two
    // bytes.
    return test::Segment(0xE1, payload);
}

// Wraps one rdf:Description in an xmpmeta and RDF packet, with the newlines and indentation of a
// typical packet.
std::string Packet(const std::string& description) {
    return "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n  <rdf:RDF "
           "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
           "    " +
           description + "\n  </rdf:RDF>\n</x:xmpmeta>\n";
}

// The projection is accepted whether it is written as an attribute or as an element, and also
// after an Exif APP1 and inside an xpacket wrapper with padding. Another projection, no XMP, XMP
// after the start of scan, unparsable XML, a truncated segment and non-JPEG bytes all give false.
TEST(EquirectangularJpegTest, Cases) {
    // The SOS marker with a two-byte length and no header body. The metadata search must stop at
    // it, so XMP placed after it is not found.
    const Bytes eoi = {0xFF, 0xD9};
    const Bytes sos = {0xFF, 0xDA, 0x00, 0x02};
    const std::string attr =
        Packet("<rdf:Description rdf:about=\"\" xmlns:GPano=\"http://ns.google.com/photos/1.0/panorama/\"\n"
               "      GPano:UsePanoramaViewer=\"True\"\n      GPano:ProjectionType=\"equirectangular\"/>");
    // The same projection given as a child element instead of an attribute.
    const std::string element =
        Packet("<rdf:Description rdf:about=\"\" xmlns:GPano=\"http://ns.google.com/photos/1.0/panorama/\">"
               "<GPano:ProjectionType>equirectangular</GPano:ProjectionType></rdf:Description>");
    // A cylindrical projection whose namespace is declared after the attribute that uses it.
    const std::string cylindrical = Packet("<rdf:Description GPano:ProjectionType=\"cylindrical\" "
                                           "xmlns:GPano=\"http://ns.google.com/photos/1.0/panorama/\"/>");
    struct Case {
        const char* name;
        Bytes file;
        bool expected;
    } cases[] = {
        {"attribute form", Concat({test::Soi(), XmpSegment(attr), eoi}), true},
        {"element form", Concat({test::Soi(), test::App0Jfif(), XmpSegment(element), eoi}), true},
        {"after the camera's Exif APP1",
         Concat({test::Soi(), test::App1Exif(Text("record")), XmpSegment(attr), eoi}), true},
        {"wrapped in xpacket begin and end",
         Concat({test::Soi(),
                 XmpSegment("<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n" + attr +
                            std::string(64, ' ') + "\n<?xpacket end=\"w\"?>"),
                 eoi}),
         true},
        {"other projection", Concat({test::Soi(), XmpSegment(cylindrical), eoi}), false},
        {"no XMP", Concat({test::Soi(), test::App0Jfif(), eoi}), false},
        {"XMP after the start of scan", Concat({test::Soi(), sos, XmpSegment(attr), eoi}), false},
        {"broken XML",
         Concat({test::Soi(),
                 XmpSegment("<x:xmpmeta><rdf:Description GPano:ProjectionType=\"equirectangular\""), eoi}),
         false},
        {"truncated segment",
         [&] {
             // Cutting 30 bytes leaves the segment's length field claiming more bytes than remain.
             // No EOI is added either.
             Bytes b = Concat({test::Soi(), XmpSegment(attr)});
             b.resize(b.size() - 30);
             return b;
         }(),
         false},
        {"not a JPEG", Text("GPano:ProjectionType=\"equirectangular\""), false},
    };
    // The buffer form returns a bool, compared directly with expected.
    for (const Case& c : cases)
        EXPECT_EQ(IsEquirectangularPanoramaJpegBuffer(c.file.data(), c.file.size()), c.expected) << c.name;
}

} // namespace
} // namespace orbi
