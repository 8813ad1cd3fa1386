// ProbeMedia on generated files: the 2:1 rule, stream kinds, camera records and stitched photos
// that still carry their camera's record.
#include <cstring>
#include <gtest/gtest.h>

#include "FakeVlc.h"
#include "RecordWriter.h"
#include "engine/CPlayerEngine.h"
#include "support/MediaFolder.h"

namespace {

namespace rw = orbi::recordwriter;

// Inserts an XMP APP1 segment saying the picture is an equirectangular panorama after the
// leading APPn segments (where a stitcher puts it, behind the Exif record it carried over).
bool AddPanoramaXmp(const std::string& in, const std::string& out) {
    // Works on a whole in-memory copy; fewer than 4 bytes cannot hold the start marker plus one
    // segment header for the walk below to read.
    std::vector<std::uint8_t> jpeg;
    if (rw::ReadWholeFile(in, jpeg) != 0 || jpeg.size() < 4) {
        return false;
    }
    // Position 2 is just past the two-byte JPEG start-of-image marker.
    size_t pos = 2;
    // Skips every consecutive APP0 to APP15 segment: the big-endian length counts its own two
    // bytes but not the FF En marker, so an APP1 with length 0x0100 moves pos by 258. The walk
    // ends at the first other marker or when fewer than 4 bytes remain.
    while (pos + 4 <= jpeg.size() && jpeg[pos] == 0xFF && jpeg[pos + 1] >= 0xE0 && jpeg[pos + 1] <= 0xEF) {
        pos += 2 + ((static_cast<size_t>(jpeg[pos + 2]) << 8) | jpeg[pos + 3]);
    }
    // The XMP identifier must be followed by a NUL byte; appending '\0' to the std::string keeps
    // it, where building from the literal alone would stop before it.
    const std::string header = std::string("http://ns.adobe.com/xap/1.0/") + '\0';
    const std::string packet =
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">"
        "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"\" "
        "xmlns:GPano=\"http://ns.google.com/photos/1.0/panorama/\" GPano:ProjectionType=\"equirectangular\" "
        "GPano:UsePanoramaViewer=\"True\"/></rdf:RDF></x:xmpmeta>";
    // The stored length covers the two length bytes, the identifier with its NUL and the packet,
    // but not the FF E1 marker, and is written big-endian in two bytes.
    const size_t length = 2 + header.size() + packet.size();
    std::vector<std::uint8_t> segment = {0xFF, 0xE1, static_cast<std::uint8_t>(length >> 8),
                                         static_cast<std::uint8_t>(length & 0xFF)};
    segment.insert(segment.end(), header.begin(), header.end());
    segment.insert(segment.end(), packet.begin(), packet.end());
    // Inserting at pos puts the XMP after the APPn run, so in stitched-type1.jpg it follows the
    // Exif camera record copied from type1.jpg and precedes the first non-APP segment.
    jpeg.insert(jpeg.begin() + static_cast<std::ptrdiff_t>(pos), segment.begin(), segment.end());
    // Succeeds only if the output write reports 0.
    return rw::WriteFileAtomically(out, jpeg) == 0;
}

// Media files are generated once for the whole suite and shared by its tests; each test gets a
// fresh CPlayerEngine wired to a fake libVLC function table.
class ProbeMediaTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        media_ = new orbi::test::MediaFolder();
        auto& m = *media_;
        // ok_ turns false if any generator returns an empty path; && stops at the first failure,
        // so later files are not attempted.
        ok_ = !m.Jpeg("wide.jpg", 3840, 1920).empty() && !m.Jpeg("tv.jpg", 3840, 2160).empty() &&
              !m.Video("wide.mp4", 480, 240, 0.4).empty() && !m.Video("tv.mp4", 480, 270, 0.4).empty() &&
              !m.Jpeg("plain960.jpg", 960, 480).empty() && !m.Jpeg("plain1080.jpg", 1920, 1080).empty();
        if (!ok_) {
            return;
        }
        // Camera type 1 carries a single-fisheye lens block whose first two arguments the
        // lens-table test below reads as the circle centre in a 1920 x 1080 reference frame; type
        // 2 carries the default double-fisheye parameters.
        const auto single = rw::BuildCameraPayload(1, rw::BuildSingleFisheyeLensBlock(960, 540, 520));
        const auto dual =
            rw::BuildCameraPayload(2, rw::BuildDoubleFisheyeLensBlock(rw::DefaultDoubleFisheyeCameraPara()));
        // Order matters: stitched-type1.jpg is made from type1.jpg, which the first embed must
        // already have written. type2-tv.jpg puts the double-fisheye record on a 16:9 frame.
        ok_ = rw::EmbedInJpegFile(m.Path("plain960.jpg"), m.Path("type1.jpg"), single) == 0 &&
              rw::EmbedInJpegFile(m.Path("plain960.jpg"), m.Path("type2.jpg"), dual) == 0 &&
              rw::EmbedInJpegFile(m.Path("plain1080.jpg"), m.Path("type2-tv.jpg"), dual) == 0 &&
              AddPanoramaXmp(m.Path("type1.jpg"), m.Path("stitched-type1.jpg"));
    }
    static void TearDownTestSuite() {
        delete media_;
        media_ = nullptr;
    }
    // GTEST_SKIP in SetUp skips the test body, so no test probes files that were not generated.
    void SetUp() override {
        if (!ok_) {
            GTEST_SKIP() << "test media could not be generated";
        }
        EngineEnvironment env;
        env.functions = &table_;
        // No renderer is created and the GL probe reports major version 0, so probing runs without
        // any drawing surface.
        env.makeRenderer = [](const VideoWindowHandle&, const RenderCallbacks&) { return nullptr; };
        env.probeGlMajor = [] { return 0; };
        engine_ = std::make_unique<CPlayerEngine>(env);
    }

    static orbi::test::MediaFolder* media_;
    static bool ok_;
    FakeVlc fake_;
    // Members initialise in declaration order, so fake_ already exists when its StockTable is
    // copied here.
    VlcFunctionTable table_ = fake_.StockTable();
    std::unique_ptr<CPlayerEngine> engine_;
};
orbi::test::MediaFolder* ProbeMediaTest::media_ = nullptr;
bool ProbeMediaTest::ok_ = false;

} // namespace

TEST_F(ProbeMediaTest, AcceptsCameraFilesAndTwoToOnePanoramasOnly) {
    // accepted means ProbeMedia returns 0; width and height are what the engine reports
    // afterwards, for refused files too.
    struct Case {
        const char* file;
        bool photo;
        bool accepted;
        int cameraType;
        int viewMode;
        int width;
        int height;
    };
    // The 2:1 frames (3840 x 1920, 480 x 240, 960 x 480) are accepted and the 16:9 ones refused;
    // refused files still report their size, and only the single-fisheye camera file switches the
    // view mode to 3.
    const Case cases[] = {
        {"wide.jpg", true, true, 0, 2, 3840, 1920},
        {"tv.jpg", true, false, 0, 2, 3840, 2160},
        {"wide.mp4", false, true, 0, 2, 480, 240},
        {"tv.mp4", false, false, 0, 2, 480, 270},
        {"wide.jpg", false, false, 0, 2, 0, 0}, // a picture probed as video has no Video stream
        {"missing.mp4", false, false, 1000, 2, 0, 0},
        {"type1.jpg", true, true, 1, 3, 960, 480},
        {"type2.jpg", true, true, 2, 2, 960, 480},
        {"type2-tv.jpg", true, false, 2, 2, 1920, 1080}, // the lens builder refuses a frame that is not 2:1
        // A stitched photo keeps its camera's record in the Exif it inherited: still an ordinary panorama.
        {"stitched-type1.jpg", true, true, 0, 2, 960, 480},
    };
    // All cases share one engine, so each probe must replace the previous result: type2.jpg,
    // probed right after type1.jpg, expects view mode 2 and type 2 again.
    for (const auto& c : cases) {
        const int result = engine_->ProbeMedia(c.photo, media_->Path(c.file));
        const int type = engine_->CameraType();
        EXPECT_EQ(result == 0, c.accepted) << c.file << " result " << result;
        // Any reported type other than 1 or 2 counts as 0, and the missing file's expected 1000 is
        // folded to 0 as well.
        EXPECT_EQ(type == 1 || type == 2 ? type : 0, c.cameraType == 1000 ? 0 : c.cameraType)
            << c.file << " type " << type;
        EXPECT_EQ(engine_->ViewMode(), c.viewMode) << c.file;
        EXPECT_EQ(engine_->MediaWidth(), c.width) << c.file;
        EXPECT_EQ(engine_->MediaHeight(), c.height) << c.file;
    }
    // A refusal returns a code of 1000 or more, here for the 16:9 double-fisheye photo.
    EXPECT_GE(engine_->ProbeMedia(true, media_->Path("type2-tv.jpg")), 1000);
}

TEST_F(ProbeMediaTest, CameraPhotoFillsTheLensTablesInsideTheFrame) {
    // The single-fisheye photo must be accepted first; only then is lens table A expected to be
    // filled.
    ASSERT_EQ(engine_->ProbeMedia(true, media_->Path("type1.jpg")), 0);
    const float* a = engine_->LensTableA();
    ASSERT_NE(a, nullptr);
    // Row 0 is the lens axis: every column maps to the circle centre, scaled by 480 / 1080
    // from the record's 1920 x 1080 reference frame.
    for (int column = 0; column < 181; column += 45) {
        // The centre 960, 540 scales by 480 / 1080 to about 426.7 and 240, checked within 2
        // pixels.
        EXPECT_NEAR(a[column * 2], 426.0f, 2.0f) << column;
        EXPECT_NEAR(a[column * 2 + 1], 240.0f, 2.0f) << column;
    }
    // All 49 rows of 181 (x, y) pairs must land inside the 960 x 480 picture, edges included.
    for (int i = 0; i < 49 * 181; ++i) {
        ASSERT_GE(a[2 * i], 0.0f);
        ASSERT_LE(a[2 * i], 960.0f);
        ASSERT_GE(a[2 * i + 1], 0.0f);
        ASSERT_LE(a[2 * i + 1], 480.0f);
    }
}
