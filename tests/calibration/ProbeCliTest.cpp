// `orbivanta probe` end to end on generated media: ordinary 2:1 and 16:9 files, camera photos
// and videos made with the record writer, stitched photos, the lens-table dump and usage errors.
#include "RecordWriter.h"
#include "TestFiles.h"
#include "calibration/CalibrationReaders.h"
#include "support/TestClip.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef ORBI_CLI_PATH
#error "ORBI_CLI_PATH must name the orbivanta binary"
#endif

namespace orbi {
namespace {

using test::Bytes;
namespace rw = recordwriter;

// exitCode stays −1 if the command could not start or did not exit normally. out holds stdout,
// plus stderr when it is redirected into it.
struct CliResult {
    int exitCode = -1;
    std::string out;
};

// The command runs through the shell: an optional environment prefix (a variable assignment or a
// "cd … &&"), the quoted binary, "probe", the caller's already-quoted arguments, and a stderr
// redirect. By default stderr is discarded; "2>&1" folds it into out.
CliResult RunProbe(const std::string& args, const std::string& environment = "",
                   const char* stderrTo = "2>/dev/null") {
    CliResult r;
    const std::string cmd = environment + " '" + ORBI_CLI_PATH + "' probe " + args + " " + stderrTo;
    // The deleter does nothing. The only path that keeps a live pipe releases it into pclose
    // below, which is needed to get the exit status.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(cmd.c_str(), "r"), [](FILE*) { return 0; });
    if (!pipe)
        return r;
    char buf[4096];
    std::size_t n;
    // The loop reads until end of file, so all output is collected before pclose waits for the
    // child.
    while ((n = std::fread(buf, 1, sizeof buf, pipe.get())) > 0)
        r.out.append(buf, n);
    const int status = pclose(pipe.release());
    // The exit status is only read after a normal exit; a child killed by a signal reports −1.
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// Single quotes make the shell pass a path with spaces or colons as one argument.
std::string Quote(const std::string& s) {
    return "'" + s + "'";
}

class ProbeCliTest : public ::testing::Test {
protected:
    // Encodes a short mpeg4 test clip of the given size; an empty string from the helper means
    // success.
    std::string Video(const std::string& name, int w, int h) {
        const std::string path = dir_.File(name);
        test::TestClip clip{w, h, 0.4, 5, "testsrc"};
        clip.codec = "mpeg4";
        EXPECT_EQ(test::MakeTestClip(path, clip), "");
        return path;
    }
    std::string Photo(const std::string& name, int w, int h) {
        const std::string path = dir_.File(name);
        EXPECT_EQ(test::MakeTestPhoto(path, w, h, "testsrc"), "");
        return path;
    }
    // Temporary directory for every generated file; File(name) gives a path inside it.
    test::TempDir dir_;
};

// Builds an APP1 segment: the XMP namespace identifier, a NUL, then a packet declaring an
// equirectangular projection.
Bytes XmpEquirectangular() {
    const std::string packet =
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
        "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
        "<rdf:Description rdf:about=\"\" xmlns:GPano=\"http://ns.google.com/photos/1.0/panorama/\" "
        "GPano:ProjectionType=\"equirectangular\"/></rdf:RDF></x:xmpmeta>";
    Bytes payload = test::Text("http://ns.adobe.com/xap/1.0/");
    payload.push_back(0);
    const Bytes p = test::Text(packet);
    payload.insert(payload.end(), p.begin(), p.end());
    return test::Segment(0xE1, payload);
}

// Files without a camera record pass only at 2:1. Other shapes exit 1 with the qualified-camera
// message, and the JSON for an accepted 2:1 video reports its size, acceptance, and not stitched.
TEST_F(ProbeCliTest, OrdinaryFilesNeedTwoToOne) {
    struct Case {
        const char* name;
        std::string path;
        int exitCode;
    } cases[] = {
        {"2:1 video", Video("pano.mp4", 320, 160), 0},
        {"16:9 video", Video("wide.mp4", 320, 180), 1},
        {"2:1 photo", Photo("pano.jpg", 320, 160), 0},
        {"4:3 photo", Photo("photo.jpg", 320, 240), 1},
    };
    for (const Case& c : cases) {
        const CliResult r = RunProbe(Quote(c.path));
        EXPECT_EQ(r.exitCode, c.exitCode) << c.name << "\n" << r.out;
        if (c.exitCode == 1) {
            EXPECT_NE(r.out.find("This file is not captured by a qualified camera!"), std::string::npos)
                << r.out;
        }
    }
    const CliResult json = RunProbe("--json " + Quote(dir_.File("pano.mp4")));
    EXPECT_NE(json.out.find("\"width\": 320, \"height\": 160"), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"accepted\": true"), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"stitched\": false"), std::string::npos) << json.out;
}

// Three camera-record cases. A single-fisheye photo's radius of 530 is reported as 520 in a 1920 ×
// 1080 frame, matching the single-fisheye circle test. A double-fisheye record passes in a 2:1
// video and is refused with code 1014 in a 16:9 one.
TEST_F(ProbeCliTest, CameraFiles) {
    const std::string singleJpg = dir_.File("single.jpg");
    ASSERT_EQ(rw::EmbedInJpegFile(Photo("s.jpg", 1920, 1080), singleJpg,
                                  rw::BuildCameraPayload(1, rw::BuildSingleFisheyeLensBlock(960, 540, 530))),
              0);
    const Bytes doublePayload =
        rw::BuildCameraPayload(2, rw::BuildDoubleFisheyeLensBlock(rw::DefaultDoubleFisheyeCameraPara()));
    const std::string doubleMp4 = dir_.File("double.mp4");
    ASSERT_EQ(rw::EmbedInMp4File(Video("d.mp4", 1920, 960), doubleMp4, doublePayload), 0);
    const std::string doubleWrongShape = dir_.File("double169.mp4");
    ASSERT_EQ(rw::EmbedInMp4File(Video("d169.mp4", 1920, 1080), doubleWrongShape, doublePayload), 0);

    CliResult r = RunProbe(Quote(singleJpg));
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("camera type: 1"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("frame size: 1920x1080"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("centre (960.0, 540.0) radius 520"), std::string::npos) << r.out;

    r = RunProbe(Quote(doubleMp4));
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("camera type: 2"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("lens B circle: centre (1440.0, 480.0)"), std::string::npos) << r.out;

    r = RunProbe("--json " + Quote(doubleWrongShape));
    EXPECT_EQ(r.exitCode, 1) << r.out;
    EXPECT_NE(r.out.find("\"code\": 1014"), std::string::npos) << r.out;
}

// The dump writes prefix.a.f32 and prefix.b.f32 as raw floats. Each must equal, byte for byte, the
// tables the reader builds for the same 640 × 320 frame: 18824 floats, which is 52 rows × 181
// columns × 2 coordinates.
TEST_F(ProbeCliTest, DumpedTablesAreTheReadersTables) {
    const std::string doubleMp4 = dir_.File("double.mp4");
    DoubleFisheyeCameraPara para = rw::DefaultDoubleFisheyeCameraPara();
    para.stPoint1 = {470, 485, 475};
    const Bytes payload = rw::BuildCameraPayload(2, rw::BuildDoubleFisheyeLensBlock(para));
    ASSERT_EQ(rw::EmbedInMp4File(Video("d.mp4", 640, 320), doubleMp4, payload, rw::Mp4Placement::Trak), 0);
    const std::string prefix = dir_.File("tables");
    const CliResult r = RunProbe(Quote(doubleMp4) + " --dump-lens-tables " + Quote(prefix));
    ASSERT_EQ(r.exitCode, 0) << r.out;
    auto a = std::make_unique<LensTable>(), b = std::make_unique<LensTable>();
    ASSERT_EQ(ReadDoubleFisheyeParams(Carrier::Mp4, doubleMp4, 640, 320, *a, *b), 0);
    for (const auto& [suffix, table] : {std::pair{".a.f32", a.get()}, std::pair{".b.f32", b.get()}}) {
        const Bytes bytes = test::ReadBytes(prefix + suffix);
        ASSERT_EQ(bytes.size(), 18824u * 4) << suffix;
        EXPECT_EQ(std::memcmp(bytes.data(), table->data(), bytes.size()), 0) << suffix; // little-endian host
    }
    // A second dump never replaces them, nor a user's file under either name.
    const std::string other = dir_.File("other");
    {
        // A pre-existing user file, under the B table's name only.
        std::FILE* f = std::fopen((other + ".b.f32").c_str(), "w");
        std::fputs("keep", f);
        std::fclose(f);
    }
    // Both dumps must exit 2: one where both names already exist, and one where only the B name
    // exists. Afterwards the first tables are intact, the user's file is unchanged, and no A file
    // was written, so both names are checked before either is written.
    for (const std::string& p : {prefix, other}) {
        const CliResult again = RunProbe(Quote(doubleMp4) + " --dump-lens-tables " + Quote(p));
        EXPECT_EQ(again.exitCode, 2) << p;
    }
    EXPECT_EQ(test::ReadBytes(prefix + ".a.f32").size(), 18824u * 4);
    EXPECT_EQ(test::ReadBytes(other + ".b.f32"), test::Text("keep"));
    EXPECT_TRUE(test::ReadBytes(other + ".a.f32").empty()) << "nothing half-written";
}

// Lens type 9 makes the camera path refuse the record (exit 1). The same file with an
// equirectangular XMP packet added must pass as an ordinary panorama.
TEST_F(ProbeCliTest, StitchedPhotoWithItsCamerasRecordIsAnOrdinaryPanorama) {
    // An unusable double-fisheye record: the camera path refuses it, the panorama path does not.
    DoubleFisheyeCameraPara para = rw::DefaultDoubleFisheyeCameraPara();
    para.lLensType = 9;
    const Bytes payload = rw::BuildCameraPayload(2, rw::BuildDoubleFisheyeLensBlock(para));
    const std::string camera = dir_.File("camera.jpg");
    ASSERT_EQ(rw::EmbedInJpegFile(Photo("p.jpg", 640, 320), camera, payload), 0);
    EXPECT_EQ(RunProbe(Quote(camera)).exitCode, 1);

    // Stitched output keeps the Exif APP1 and adds the XMP packet after it.
    Bytes bytes = test::ReadBytes(camera);
    // The walk starts after the two-byte start marker and steps from segment to segment by each
    // big-endian length, which counts its own two bytes (hence the extra 2 for the marker), until
    // it reaches the first APP1.
    std::size_t pos = 2;
    while (!(bytes[pos] == 0xFF && bytes[pos + 1] == 0xE1))
        pos += 2 + ((bytes[pos + 2] << 8) | bytes[pos + 3]);
    // This also skips that APP1, so the XMP segment is inserted right after it.
    pos += 2 + ((bytes[pos + 2] << 8) | bytes[pos + 3]);
    const Bytes xmp = XmpEquirectangular();
    bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(pos), xmp.begin(), xmp.end());
    const std::string stitched = dir_.File("stitched.jpg");
    test::WriteBytes(stitched, bytes);
    const CliResult r = RunProbe(Quote(stitched));
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("XMP says equirectangular"), std::string::npos) << r.out;
}

// Same as the photo case, but the stitched marker is a uuid box appended at the end. The JSON must
// report stitched true and camera type 0.
TEST_F(ProbeCliTest, StitchedVideoWithItsCamerasRecordIsAnOrdinaryPanorama) {
    DoubleFisheyeCameraPara para = rw::DefaultDoubleFisheyeCameraPara();
    para.lLensType = 9; // unusable as a camera file
    const std::string camera = dir_.File("camera.mp4");
    ASSERT_EQ(rw::EmbedInMp4File(Video("v.mp4", 640, 320), camera,
                                 rw::BuildCameraPayload(2, rw::BuildDoubleFisheyeLensBlock(para))),
              0);
    EXPECT_EQ(RunProbe(Quote(camera)).exitCode, 1);

    // The spherical box as a last top-level box moves no media data.
    Bytes uuid = {0xFF, 0xCC, 0x82, 0x63, 0xF8, 0x55, 0x4A, 0x93,
                  0x88, 0x14, 0x58, 0x7A, 0x02, 0x52, 0x1F, 0xDD};
    const Bytes xml = test::Text("<rdf:SphericalVideo xmlns:rdf=\"r\" xmlns:GSpherical=\"g\">"
                                 "<GSpherical:Spherical>true</GSpherical:Spherical></rdf:SphericalVideo>");
    uuid.insert(uuid.end(), xml.begin(), xml.end());
    const std::string stitched = dir_.File("stitched.mp4");
    // The uuid box is appended after the whole file, so every existing box and offset stays where
    // it was.
    test::WriteBytes(stitched, test::Concat({test::ReadBytes(camera), test::Box("uuid", uuid)}));
    const CliResult r = RunProbe("--json " + Quote(stitched));
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("\"stitched\": true"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"cameraType\": 0"), std::string::npos) << r.out;
}

// One plaintext record is encrypted with the default key and with a second 16-character key.
// Setting the environment variable to that second key makes only its file readable; the default
// file then reports no camera (code −1). Without the variable, the default file is read.
TEST_F(ProbeCliTest, KeyComesFromTheEnvironmentAndIsNeverPrinted) {
    const std::string otherKey = "A1b2C3d4E5f6G7h8";
    orbi::CalibrationKey key;
    // The string's characters become the key bytes.
    std::memcpy(key.data(), otherKey.data(), key.size());
    const Bytes block = rw::BuildDoubleFisheyeLensBlock(rw::DefaultDoubleFisheyeCameraPara());
    // The plaintext holds two entries: camera type 2 and the double-fisheye lens block.
    const Bytes plain = rw::BuildPlaintext({rw::CameraTypeEntry(2), rw::LensBlockEntry(block)});
    const std::string photo = Photo("p.jpg", 640, 320);
    const std::string defaultKeyFile = dir_.File("default.jpg");
    const std::string otherKeyFile = dir_.File("other.jpg");
    ASSERT_EQ(rw::EmbedInJpegFile(photo, defaultKeyFile,
                                  rw::BuildPayloadFromCiphertext(rw::EncryptPlaintext(plain))),
              0);
    ASSERT_EQ(rw::EmbedInJpegFile(photo, otherKeyFile,
                                  rw::BuildPayloadFromCiphertext(rw::EncryptPlaintext(plain, key))),
              0);
    const std::string env = "ORBIVANTA_CALIBRATION_KEY=" + otherKey;
    EXPECT_NE(RunProbe(Quote(otherKeyFile), env).out.find("camera type: 2"), std::string::npos);
    EXPECT_NE(RunProbe(Quote(defaultKeyFile), env).out.find("camera type: none (code -1)"),
              std::string::npos);
    EXPECT_NE(RunProbe(Quote(defaultKeyFile)).out.find("camera type: 2"), std::string::npos);
    // A key of the wrong length is ignored with a warning that does not repeat it.
    const CliResult r = RunProbe(Quote(defaultKeyFile), "ORBIVANTA_CALIBRATION_KEY=tooShortSecret", "2>&1");
    EXPECT_NE(r.out.find("camera type: 2"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("ORBIVANTA_CALIBRATION_KEY"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("tooShortSecret"), std::string::npos) << r.out;
    // A valid key must not appear in the output either, even with stderr merged.
    EXPECT_EQ(RunProbe(Quote(otherKeyFile), env, "2>&1").out.find(otherKey), std::string::npos);
}

// The first box of `type` anywhere in the file (a plain byte search: the test files are small and
// made here), or npos.
std::size_t FindBox(const Bytes& bytes, const char* type) {
    // Starting at 4 means the match is a box type, and i − 4 is that box's size field, which is
    // where the count offsets below are measured from.
    for (std::size_t i = 4; i + 4 <= bytes.size(); ++i) {
        if (std::memcmp(&bytes[i], type, 4) == 0)
            return i - 4;
    }
    return std::string::npos;
}

// MP4 fields are big-endian. For example, 1 << 30 is written as 40 00 00 00.
void PutBe32(Bytes& bytes, std::size_t at, std::uint32_t v) {
    for (int k = 0; k < 4; ++k)
        bytes[at + k] = static_cast<std::uint8_t>(v >> (24 - 8 * k));
}

// Each case puts a huge entry count into one sample table of an otherwise valid clip. The probe
// must exit 1, name the box, track 1 and the count, and refuse the file as damaged. The untouched
// clip must still pass with no mention of damage.
TEST_F(ProbeCliTest, SampleTablesClaimingMoreEntriesThanTheirBoxesHoldAreDamaged) {
    // MediaInfo walks every entry a table declares: these took it a minute and more.
    const Bytes clean = test::ReadBytes(Video("clean.mp4", 320, 160));
    struct Case {
        const char* box;
        // In stts, stco and stsc the count follows an 8-byte box header and 4 bytes of version and
        // flags, giving offset 12. In stsz a 4-byte sample size comes first, giving offset 16.
        std::size_t countAt; // from the box start
        std::uint32_t count;
    } cases[] = {
        {"stts", 12, 1u << 30}, {"stts", 12, std::numeric_limits<std::uint32_t>::max()},
        {"stsz", 16, 1u << 30}, {"stco", 12, 1u << 31},
        {"stsc", 12, 1u << 30},
    };
    for (const Case& c : cases) {
        Bytes bytes = clean;
        // The generated clip has a single track, so the first match is the one the probe reads as
        // track 1.
        const std::size_t at = FindBox(bytes, c.box);
        ASSERT_NE(at, std::string::npos) << c.box;
        PutBe32(bytes, at + c.countAt, c.count);
        const std::string path = dir_.File(std::string("damaged-") + c.box + ".mp4");
        test::WriteBytes(path, bytes);
        const CliResult r = RunProbe(Quote(path));
        EXPECT_EQ(r.exitCode, 1) << c.box << " " << c.count << "\n" << r.out;
        EXPECT_NE(r.out.find(std::string("damaged: the '") + c.box + "' box of track 1 declares " +
                             std::to_string(c.count) + " entries"),
                  std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find("result: refused: the file is damaged"), std::string::npos) << r.out;
    }
    const CliResult intact = RunProbe(Quote(dir_.File("clean.mp4")));
    EXPECT_EQ(intact.exitCode, 0) << intact.out;
    EXPECT_EQ(intact.out.find("damaged"), std::string::npos) << intact.out;
}

// The centre x of 2.5e17 and the infinite radius must leave the JSON with an empty circle list and
// no "inf" text, and the plain output must show no circle at all.
TEST_F(ProbeCliTest, CameraFilesWithoutAFrameSizeOrWithWildLensValuesAreRefused) {
    // Flipped bits in the calibration: centres far beyond an int, an infinite radius. The circles are
    // not shown (and never converted), and the JSON stays JSON.
    DoubleFisheyeCameraPara wild = rw::DefaultDoubleFisheyeCameraPara();
    wild.stPoint1 = {2.5e17f, 480.0f, std::numeric_limits<float>::infinity()};
    const std::string wildPhoto = dir_.File("wild.jpg");
    ASSERT_EQ(rw::EmbedInJpegFile(Photo("w.jpg", 640, 320), wildPhoto,
                                  rw::BuildCameraPayload(2, rw::BuildDoubleFisheyeLensBlock(wild))),
              0);
    CliResult r = RunProbe("--json " + Quote(wildPhoto));
    EXPECT_EQ(r.exitCode, 1) << r.out;
    EXPECT_NE(r.out.find("\"lensCircles\": []"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("inf"), std::string::npos) << r.out;
    EXPECT_EQ(RunProbe(Quote(wildPhoto)).out.find("circle"), std::string::npos);

    // A camera photo whose frame header says 0 x 0: 0 is twice 0, but nothing can be drawn from it.
    const std::string good = dir_.File("good.jpg");
    ASSERT_EQ(rw::EmbedInJpegFile(Photo("g.jpg", 640, 320), good,
                                  rw::BuildCameraPayload(2, rw::BuildDoubleFisheyeLensBlock(
                                                                rw::DefaultDoubleFisheyeCameraPara()))),
              0);
    Bytes bytes = test::ReadBytes(good);
    std::size_t sof = 2;
    // The walk runs segment by segment to the first baseline (C0) or progressive (C2) frame
    // header, stopping early if it would run off the file.
    while (sof + 4 < bytes.size() &&
           !(bytes[sof] == 0xFF && (bytes[sof + 1] == 0xC0 || bytes[sof + 1] == 0xC2)))
        sof += 2 + ((bytes[sof + 2] << 8) | bytes[sof + 3]);
    // The height and width must lie inside the file before they are zeroed.
    ASSERT_LT(sof + 9, bytes.size());
    // After the marker (2 bytes), length (2) and precision (1) come the height and width, two
    // bytes each. Zeroing bytes 5..8 makes the frame 0 × 0, a shape that still counts as 2:1 and
    // must be refused.
    std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(sof + 5),
              bytes.begin() + static_cast<std::ptrdiff_t>(sof + 9), 0);
    const std::string zero = dir_.File("zero.jpg");
    test::WriteBytes(zero, bytes);
    r = RunProbe(Quote(zero));
    EXPECT_EQ(r.exitCode, 1) << r.out;
    EXPECT_NE(r.out.find("frame size: 0x0"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("result: refused: the frame size cannot be read"), std::string::npos) << r.out;
}

TEST_F(ProbeCliTest, ARelativePathThatLooksLikeAUrlNamesTheLocalFile) {
    // A listening socket stands for the host the name seems to point at: nothing may connect to it.
    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    ASSERT_GE(server, 0);
    // Port 0 lets the kernel choose a free loopback port, which getsockname reads back.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(server, 4), 0);
    ASSERT_EQ(::getsockname(server, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string host = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));

    const std::string folder = dir_.File("http:/" + host);
    std::filesystem::create_directories(folder);
    std::filesystem::rename(Video("u.mp4", 320, 160), folder + "/x.mp4");
    const std::string relative = "http://" + host + "/x.mp4";
    for (const char* options : {"", "--json "}) {
        // The environment prefix changes into the temporary directory first, so the argument is
        // read as a relative path.
        const CliResult r = RunProbe(options + Quote(relative), "cd " + Quote(dir_.File("")) + " &&");
        EXPECT_EQ(r.exitCode, 0) << r.out;
        EXPECT_TRUE(r.out.find("frame size: 320x160") != std::string::npos ||
                    r.out.find("\"width\": 320, \"height\": 160") != std::string::npos)
            << r.out;
    }
    // Any connection the probe made would sit in the listen queue. Non-blocking accept returns a
    // negative value when the queue is empty.
    const int client = ::accept(server, nullptr, nullptr);
    EXPECT_LT(client, 0) << "the probe connected to " << host;
    if (client >= 0)
        ::close(client);
    ::close(server);
}

// Every usage or input error exits 2: no arguments, a missing file, an unknown option, two paths,
// and a dump option with no prefix.
TEST_F(ProbeCliTest, UsageAndInputErrors) {
    EXPECT_EQ(RunProbe("").exitCode, 2);
    EXPECT_EQ(RunProbe(Quote(dir_.File("missing.mp4"))).exitCode, 2);
    EXPECT_EQ(RunProbe("--frobnicate x").exitCode, 2);
    EXPECT_EQ(RunProbe("a b").exitCode, 2);
    const std::string pano = Video("p.mp4", 320, 160);
    EXPECT_EQ(RunProbe(Quote(pano) + " --dump-lens-tables").exitCode, 2);
    // Dumping into a folder that does not exist is an I/O error.
    const std::string camera = dir_.File("c.mp4");
    ASSERT_EQ(rw::EmbedInMp4File(Video("c0.mp4", 640, 320), camera,
                                 rw::BuildCameraPayload(2, rw::BuildDoubleFisheyeLensBlock(
                                                               rw::DefaultDoubleFisheyeCameraPara()))),
              0);
    // The camera record is valid, so the exit code 2 comes from writing into a directory that does
    // not exist.
    EXPECT_EQ(RunProbe(Quote(camera) + " --dump-lens-tables " + Quote(dir_.File("no/such/dir/t"))).exitCode,
              2);
}

} // namespace
} // namespace orbi
