// CPlayerEngine on a table of test doubles: state table, events, frame callbacks, controls,
// rotation, captures and missing symbols, without libVLC.
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <tuple>

#include "FakeVlc.h"
#include "engine/CPlayerEngine.h"
#include "engine/VideoColour.h"
#include "support/MediaFolder.h"

namespace {

using Event = std::tuple<EngineEvent, int, int>;

// Members are built in the order they are declared: media and fake come before table, and table
// before engine. The table's initializer reads fake, and the engine's environment reads table and
// media. A custom table wins, otherwise full picks the fake's table with the native functions and
// the default picks its stock table.
struct Rig {
    explicit Rig(bool full = false, const VlcFunctionTable* custom = nullptr)
        : table(custom ? *custom : (full ? fake.FullTable() : fake.StockTable())) {
        EngineEnvironment env;
        env.functions = &table;
        // A null renderer and OpenGL major 0 keep every test off the GPU.
        // frameCallbacksWithoutRenderer still installs the frame callbacks, so tests can call them
        // through the fake.
        env.makeRenderer = [](const VideoWindowHandle&, const RenderCallbacks&) { return nullptr; };
        env.probeGlMajor = [] { return 0; };
        env.frameCallbacksWithoutRenderer = true;
        // Snapshots and recordings go under this temporary data folder.
        env.dataFolder = media.Path("data");
        engine = std::make_unique<CPlayerEngine>(env);
        EngineOwner owner;
        // The end notice is logged into the fake's own call log, so its position relative to
        // libVLC calls can be checked with IndexOf.
        owner.endNotice = [this](CPlayerEngine& e) {
            fake.log.push_back("end_notice");
            e.Stop(); // what the main window does with the notice
        };
        // answerOk is read when the engine asks, not when the owner is set, so a test may change
        // it after construction.
        owner.askPlayWithoutPanorama = [this] { return answerOk; };
        engine->SetOwner(owner);
        engine->SetEventSink(
            [this](CPlayerEngine&, EngineEvent c, int a, int b) { events.emplace_back(c, a, b); });
    }

    // None means nothing was ever opened; every other state starts from one open followed by at
    // most one call. An ASSERT failure here returns only from Bring, so callers go on with a
    // failure already recorded.
    void Bring(EngineState state) {
        if (state == EngineState::None) {
            return;
        }
        ASSERT_EQ(engine->OpenMediaFile("/media/clip.mp4", false), 1);
        if (state == EngineState::Playing) {
            engine->Play();
        } else if (state == EngineState::Paused) {
            engine->Pause();
        } else if (state == EngineState::Stopped) {
            engine->Stop();
        }
        ASSERT_EQ(engine->State(), state);
        // The log is cleared so that later checks see only the calls of the step under test.
        fake.log.clear();
    }

    orbi::test::MediaFolder media;
    FakeVlc fake;
    VlcFunctionTable table;
    std::unique_ptr<CPlayerEngine> engine;
    std::vector<Event> events;
    bool answerOk = false;
};

// The array is indexed by the enum's value, which assumes EngineState runs 0 to 4 in this order;
// the same assumption is behind the casts in the state table loop.
const char* Name(EngineState s) {
    static const char* names[] = {"None", "Opened", "Playing", "Paused", "Stopped"};
    return names[static_cast<int>(s)];
}

} // namespace

// Each cell of the state table uses a fresh Rig, so no cell depends on an earlier one.
TEST(CPlayerEngineStates, FollowTheStateTable) {
    using S = EngineState;
    enum Op { Play, Pause, Stop, OpenFile, OpenLocation, Close };
    const char* opNames[] = {"play", "pause", "stop", "open file", "open location", "close"};
    // Rows: start state; columns: play, pause, stop, OpenMediaFile, other opens, close.
    const S expected[5][6] = {
        {S::None, S::None, S::None, S::Opened, S::Opened, S::None},
        {S::Playing, S::Paused, S::Stopped, S::Opened, S::Opened, S::None},
        {S::Playing, S::Paused, S::Stopped, S::Opened, S::Opened, S::None},
        {S::Playing, S::Paused, S::Stopped, S::Opened, S::Opened, S::None},
        {S::Stopped, S::Stopped, S::Stopped, S::Opened, S::Opened, S::None},
    };
    for (int from = 0; from < 5; ++from) {
        for (int op = Play; op <= Close; ++op) {
            Rig rig;
            rig.Bring(static_cast<S>(from));
            // Play, pause, stop and close return nothing, so result stays 1 and the check only
            // tests the two opens.
            int result = 1;
            switch (op) {
            case Play:
                rig.engine->Play();
                break;
            case Pause:
                rig.engine->Pause();
                break;
            case Stop:
                rig.engine->Stop();
                break;
            case OpenFile:
                result = rig.engine->OpenMediaFile("/media/next.mp4", false);
                break;
            case OpenLocation:
                result = rig.engine->OpenMediaLocation("rtsp://host/stream");
                break;
            case Close:
                rig.engine->CloseEngine();
                break;
            }
            const std::string where = std::string(Name(static_cast<S>(from))) + " + " + opNames[op];
            EXPECT_EQ(result, 1) << where;
            EXPECT_EQ(Name(rig.engine->State()), Name(expected[from][op])) << where;
            // The end notice goes out exactly when something was open.
            if (op == OpenFile) {
                // A file open sends the end notice once from every state except None, Stopped
                // included.
                EXPECT_EQ(rig.fake.Count("end_notice"), from == 0 ? 0 : 1) << where;
            }
            // Stopped has no player left: play and pause reach nothing.
            if (from == 4 && (op == Play || op == Pause)) {
                // Play and pause from Stopped must reach no player function at all.
                EXPECT_FALSE(rig.fake.Called("player_")) << where;
            }
        }
    }
}

// The required order is end notice, then the Stop that the owner's handler issues, then the new
// medium; that is why the indexes must rise.
TEST(CPlayerEngineStates, EndNoticeIsSentBeforeTheNewMediumIsCreated) {
    Rig rig;
    rig.Bring(EngineState::Playing);
    ASSERT_EQ(rig.engine->OpenMediaFile("/media/second.mp4", false), 1);
    const int notice = rig.fake.IndexOf("end_notice");
    const int stop = rig.fake.IndexOf("player_stop");
    const int media = rig.fake.IndexOf("media_new_path /media/second.mp4");
    ASSERT_GE(notice, 0);
    EXPECT_LT(notice, stop);
    EXPECT_LT(stop, media);
    EXPECT_EQ(rig.engine->FirstRecordPending(), 1);
}

TEST(CPlayerEngineStates, FailedOpensKeepTheStateAndInstanceFailureGivesNone) {
    {
        Rig rig;
        rig.Bring(EngineState::Playing);
        // A failing medium makes the location open return 0 with a reason, and the Playing state
        // stays as it was.
        rig.fake.failMedia = true;
        EXPECT_EQ(rig.engine->OpenMediaLocation("http://x/y"), 0);
        EXPECT_FALSE(rig.engine->LastError().empty());
    }
    {
        Rig rig;
        // When the instance cannot be created, nothing was open before, so the state stays None.
        rig.fake.failNew = true;
        EXPECT_EQ(rig.engine->OpenMediaFile("/media/a.mp4", false), 0);
        EXPECT_EQ(rig.engine->State(), EngineState::None);
        EXPECT_FALSE(rig.engine->LastError().empty());
    }
    {
        // No OpenGL 2 and the user declines plain playback: 0, the state unchanged.
        Rig rig;
        // This engine shares the rig's table but leaves out frameCallbacksWithoutRenderer. With no
        // OpenGL 2 it has to ask the owner before it plays.
        EngineEnvironment env;
        env.functions = &rig.table;
        env.makeRenderer = [](const VideoWindowHandle&, const RenderCallbacks&) { return nullptr; };
        env.probeGlMajor = [] { return 0; };
        CPlayerEngine engine(env);
        EngineOwner owner;
        bool asked = false;
        owner.askPlayWithoutPanorama = [&asked] {
            asked = true;
            return false;
        };
        engine.SetOwner(owner);
        EXPECT_EQ(engine.OpenMediaFile("/media/a.mp4", false), 0);
        EXPECT_TRUE(asked);
        EXPECT_EQ(engine.State(), EngineState::None);
        // Accepting draws straight into the video window.
        owner.askPlayWithoutPanorama = [] { return true; };
        engine.SetOwner(owner);
        // With plain playback accepted, the given window handle goes to libVLC as its X window and
        // no format callbacks are set, so libVLC draws the video itself.
        engine.SetVideoWindow({0x2a00001, nullptr});
        EXPECT_EQ(engine.OpenMediaFile("/media/a.mp4", false), 1);
        EXPECT_TRUE(rig.fake.Called("set_xwindow " + std::to_string(0x2a00001)));
        EXPECT_FALSE(rig.fake.Called("set_format_callbacks"));
    }
}

TEST(CPlayerEngineInstance, DisplayGetsTheEnginesOptionsAndTranscodingItsThreeKeptForLaterOpens) {
    Rig rig;
    ASSERT_EQ(
        rig.engine->OpenForTranscoding("/media/in.mp4", "--sout=#transcode{vcodec=h264}:std{dst=o.mp4}"), 1);
    const std::vector<std::string> three = {"--no-ignore-config", "--media-library",
                                            "--sout=#transcode{vcodec=h264}:std{dst=o.mp4}"};
    EXPECT_EQ(rig.fake.instanceArgs, three);
    EXPECT_TRUE(rig.fake.Called("media_add_option :sout=#transcode{vcodec=h264}:std{dst=o.mp4}"))
        << "the chain also rides on the medium, where stock players read it";
    ASSERT_EQ(rig.engine->OpenMediaFile("/media/clip.mp4", false), 1);
    // A later display open reuses that instance; only one instance creation shows in the log.
    EXPECT_EQ(rig.fake.Count("new "), 1) << "the transcoding instance is reused";

    Rig display;
    ASSERT_EQ(display.engine->OpenMediaFile("/media/clip.mp4", false), 1);
    // No hardware-decoder probing (frames are drawn from memory), nothing libVLC would paint into
    // the picture, and "--no-audio" when no sound device can be seen (libVLC would retry one for
    // every block).
    std::vector<std::string> expected = {"--avcodec-hw=none", "--no-video-title-show", "--no-osd",
                                         "--no-snapshot-preview"};
    // hardware_concurrency() may return 0, and then no decoder-thread option is expected.
    if (std::thread::hardware_concurrency() > 0) {
        expected.push_back("--avcodec-threads=" + std::to_string(std::thread::hardware_concurrency()));
    }
    // The sound check runs on the machine under test, so the expected list follows what that
    // machine offers.
    if (!CPlayerEngine::SoundDeviceLikely()) {
        expected.push_back("--no-audio");
    }
    EXPECT_EQ(display.fake.instanceArgs, expected);
}

TEST(CPlayerEngineEvents, SinkGetsCodesPositionsAndLow32BitDuration) {
    Rig rig;
    // The duration is 2^32 + 5000 ms. Only its low 32 bits reach the Playing event, so the event
    // carries 5000.
    rig.fake.duration = (1LL << 32) + 5000;
    rig.Bring(EngineState::Playing);
    rig.fake.FireEvent(libvlc_MediaPlayerPlaying);
    rig.fake.FireEvent(libvlc_MediaPlayerPaused);
    rig.fake.FireEvent(libvlc_MediaPlayerEndReached);
    // Positions become whole percents by truncation: 0.999 gives 99. Values above 1 give 100, and
    // a negative value or NaN gives 0.
    for (float p : {0.0f, 0.5f, 0.999f, 1.0f, 1.5f, -0.2f, NAN}) {
        rig.fake.FireEvent(libvlc_MediaPlayerPositionChanged, p);
    }
    const std::vector<Event> expected = {
        {EngineEvent::Playing, 0, 5000},        {EngineEvent::Paused, 0, 0},
        {EngineEvent::EndReached, 0, 0},        {EngineEvent::PositionChanged, 0, 0},
        {EngineEvent::PositionChanged, 50, 0},  {EngineEvent::PositionChanged, 99, 0},
        {EngineEvent::PositionChanged, 100, 0}, {EngineEvent::PositionChanged, 100, 0},
        {EngineEvent::PositionChanged, 0, 0},   {EngineEvent::PositionChanged, 0, 0},
    };
    EXPECT_EQ(rig.events, expected);
    EXPECT_FALSE(rig.fake.Called("player_get_length"))
        << "the event thread takes no player lock (Stop() holds it while waiting for that thread)";
    // The sink codes are fixed numbers, which receivers compare against.
    EXPECT_EQ(static_cast<int>(EngineEvent::EndReached), 1258);
    EXPECT_EQ(static_cast<int>(EngineEvent::PositionChanged), 1261);

    rig.events.clear();
    // A null sink drops every later event instead of calling through.
    rig.engine->SetEventSink(nullptr);
    rig.fake.FireEvent(libvlc_MediaPlayerPlaying);
    rig.fake.FireEvent(libvlc_MediaPlayerPositionChanged, 0.3f);
    EXPECT_TRUE(rig.events.empty());
}

TEST(CPlayerEngineEvents, AnInputErrorEndsPlaybackAndIsAFailure) {
    Rig rig;
    rig.Bring(EngineState::Playing);
    // Before any frame has been shown, a playing engine reports that it ended without a picture.
    EXPECT_EQ(rig.engine->PlaybackFailure(), "it ended before showing a picture.") << "no picture yet";
    // The error reaches the sink as an EndReached, so an owner ends playback the same way it does
    // for a normal end.
    rig.fake.FireEvent(libvlc_MediaPlayerEncounteredError);
    EXPECT_EQ(rig.events, (std::vector<Event>{{EngineEvent::EndReached, 0, 0}}));
    EXPECT_EQ(rig.engine->PlaybackFailure(), "libVLC reported an error without saying which.");
    rig.engine->Stop();
    // Once stopped, nothing counts as a failure and the text is empty.
    EXPECT_EQ(rig.engine->PlaybackFailure(), "") << "nothing plays";
}

TEST(CPlayerEngineEvents, LocationsReportPlayingAndPausedLikeFiles) {
    // The play button follows these events: a stream must show pause while it plays.
    Rig rig;
    ASSERT_EQ(rig.engine->OpenMediaLocation("rtsp://camera/live"), 1);
    std::vector<int> types;
    // The event types the engine attached are collected in the order it attached them.
    for (const auto& a : rig.fake.attached) {
        types.push_back(a.type);
    }
    // A failing input ends with an error event instead of the end: it is an end as well.
    EXPECT_EQ(types, (std::vector<int>{libvlc_MediaPlayerEndReached, libvlc_MediaPlayerEncounteredError,
                                       libvlc_MediaPlayerPlaying, libvlc_MediaPlayerPaused,
                                       libvlc_MediaPlayerPositionChanged}));
    // The location's medium stays alive until CloseEngine, which releases it exactly once.
    EXPECT_EQ(rig.fake.Count("media_release"), 0) << "the medium is kept like a file's";
    rig.engine->CloseEngine();
    EXPECT_EQ(rig.fake.Count("media_release"), 1);
}

TEST(CPlayerEngineFrames, FormatLockDisplayCleanupWithOneBufferPerOutput) {
    Rig rig;
    std::vector<std::string> order;
    const VoutFrameBuffer* record = nullptr;
    FrameObserver observer;
    observer.format = [&order, &record](const VoutFrameBuffer& f) {
        record = &f;
        order.push_back("format " + std::to_string(f.height));
    };
    observer.display = [&order](const VoutFrameBuffer&) { order.push_back("display"); };
    observer.cleanup = [&order] { order.push_back("cleanup"); };
    rig.engine->SetFrameObserver(observer);
    rig.Bring(EngineState::Playing);
    ASSERT_NE(rig.fake.format, nullptr);
    ASSERT_NE(rig.fake.lock, nullptr);

    void* opaque = rig.fake.videoOpaque;
    char chroma[5] = "I422"; // not planar 4:2:0: libVLC converts it to RV32 for the renderer
    unsigned width = 3840, height = 1920, pitches[3] = {}, lines[3] = {};
    // The format callback's result is the count of picture buffers, 1 here; 0 refuses the output.
    // I422 is answered as RV32.
    ASSERT_EQ(rig.fake.format(&opaque, chroma, &width, &height, pitches, lines), 1u);
    EXPECT_EQ(std::string(chroma, 4), "RV32");
    // RV32 uses 4 bytes a pixel: 3840 × 4 = 15360 bytes a row, and 15360 × 1920 = 29491200 bytes
    // in all.
    EXPECT_EQ(pitches[0], 15360u);
    EXPECT_EQ(lines[0], 1920u);
    EXPECT_EQ(width, 3840u);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->size, 29491200u);
    EXPECT_EQ(record->renderer, nullptr);
    for (int i = 0; i < 3; ++i) {
        void* planes[3] = {};
        // lock returns no picture id and points plane 0 at the record's single buffer, so frames
        // are written into the buffer allocated at format time.
        EXPECT_EQ(rig.fake.lock(opaque, planes), nullptr);
        EXPECT_EQ(planes[0], record->pixels.get()) << "the same buffer every frame";
        rig.fake.unlock(opaque, nullptr, planes);
        rig.fake.display(opaque, nullptr); // null renderer: nothing drawn, playback goes on
    }
    rig.fake.cleanup(opaque);

    // A new output (e.g. a new size) starts over on a fresh record.
    void* second = rig.fake.videoOpaque;
    unsigned w2 = 1920, h2 = 962;
    ASSERT_EQ(rig.fake.format(&second, chroma, &w2, &h2, pitches, lines), 1u);
    EXPECT_EQ(h2, 962u) << "the offered size is kept";
    rig.fake.cleanup(second);

    // Two outputs give two cleanups and two allocations; the three displays of the first output
    // are the three frames.
    const FrameStats stats = rig.engine->Stats();
    EXPECT_EQ(stats.outputs, 2u);
    EXPECT_EQ(stats.cleanups, 2u);
    EXPECT_EQ(stats.frames, 3u);
    EXPECT_EQ(stats.bufferAllocations, 2u);
    EXPECT_EQ(order, (std::vector<std::string>{"format 1920", "display", "display", "display", "cleanup",
                                               "format 962", "cleanup"}));

    // No size, or a size whose buffer does not fit the record: no output, nothing leaked.
    void* third = rig.fake.videoOpaque;
    // A zero width is refused and the opaque pointer is set to null, so later callbacks get null.
    unsigned w3 = 0, h3 = 100;
    EXPECT_EQ(rig.fake.format(&third, chroma, &w3, &h3, pitches, lines), 0u);
    EXPECT_EQ(third, nullptr);
    third = rig.fake.videoOpaque;
    // 70000 × 4 × 70000 = 19,600,000,000 bytes, which this format call refuses.
    unsigned w4 = 70000, h4 = 70000;
    EXPECT_EQ(rig.fake.format(&third, chroma, &w4, &h4, pitches, lines), 0u);
    // Cleanup and display with the null opaque of a refused output must return without touching a
    // record.
    rig.fake.cleanup(nullptr);
    rig.fake.display(nullptr, nullptr);
}

// Planar 4:2:0 pictures are taken as the decoder makes them (the renderer converts them); hardware
// surfaces are refused so that libVLC falls back to software pictures without starting an output.
TEST(CPlayerEngineFrames, ChromaDecidesTheLayout) {
    struct Case {
        const char* offered;
        unsigned accepted;
        const char* answered;
        FrameChroma layout;
        std::vector<unsigned> pitches, lines;
        uint32_t size;
        bool fullRange;
    };
    // For I420 at 3840×1920, the Y plane is 3840 × 1920 and the U and V planes are 1920 × 960.
    // That totals 7372800 + 2 × 1843200 = 11059200 bytes. J420 has the same layout but full range,
    // RV24 is answered as RV32, and the two hardware chromas are refused and left unchanged.
    const Case cases[] = {
        {"I420", 1, "I420", FrameChroma::I420, {3840, 1920, 1920}, {1920, 960, 960}, 11059200, false},
        {"J420", 1, "J420", FrameChroma::I420, {3840, 1920, 1920}, {1920, 960, 960}, 11059200, true},
        {"RV24", 1, "RV32", FrameChroma::Rv32, {15360}, {1920}, 29491200, false},
        {"VAOP", 0, "VAOP", FrameChroma::Rv32, {}, {}, 0, false},
        {"VDV0", 0, "VDV0", FrameChroma::Rv32, {}, {}, 0, false},
    };
    for (const Case& c : cases) {
        Rig rig;
        const VoutFrameBuffer* record = nullptr;
        FrameObserver observer;
        observer.format = [&record](const VoutFrameBuffer& f) { record = &f; };
        rig.engine->SetFrameObserver(observer);
        rig.Bring(EngineState::Playing);
        void* opaque = rig.fake.videoOpaque;
        char chroma[5] = {};
        std::memcpy(chroma, c.offered, 4);
        unsigned width = 3840, height = 1920, pitches[3] = {}, lines[3] = {};
        // An ASSERT in this loop ends the whole test at the first failing case.
        ASSERT_EQ(rig.fake.format(&opaque, chroma, &width, &height, pitches, lines), c.accepted) << c.offered;
        EXPECT_EQ(std::string(chroma, 4), c.answered) << c.offered;
        if (!c.accepted) {
            EXPECT_EQ(opaque, nullptr) << c.offered;
            // A refused chroma allocates no buffer at all.
            EXPECT_EQ(rig.engine->Stats().bufferAllocations, 0u) << c.offered;
            continue;
        }
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->chroma, c.layout) << c.offered;
        EXPECT_EQ(record->size, c.size) << c.offered;
        EXPECT_EQ(record->colour.fullRange, c.fullRange) << c.offered;
        for (size_t i = 0; i < c.pitches.size(); ++i) {
            EXPECT_EQ(pitches[i], c.pitches[i]) << c.offered << " plane " << i;
            EXPECT_EQ(lines[i], c.lines[i]) << c.offered << " plane " << i;
        }
        // Every frame, libVLC writes each plane where the record keeps it.
        void* planes[3] = {};
        rig.fake.lock(opaque, planes);
        for (int i = 0; i < record->PlaneCount(); ++i) {
            EXPECT_EQ(planes[i], record->Plane(i)) << c.offered << " plane " << i;
        }
        // For I420 the V plane starts at 7372800 + 1843200 = 9216000 and ends at 11059200, exactly
        // the buffer size.
        EXPECT_LE(record->planes[static_cast<size_t>(record->PlaneCount() - 1)].offset +
                      pitches[record->PlaneCount() - 1] * lines[record->PlaneCount() - 1],
                  record->size)
            << c.offered << ": the last plane fits the buffer";
        rig.fake.unlock(opaque, nullptr, planes);
        rig.fake.display(opaque, nullptr);
        rig.fake.cleanup(opaque);
    }
}

// A declared matrix wins, and the BT.470 System B/G name counts as BT.601. With nothing declared,
// the height decides: 1920 lines give BT.709 and 576 or 480 give BT.601. J420 gives full range
// even when no range is declared.
TEST(CPlayerEngineFrames, VideoColourFromWhatTheFileDeclares) {
    struct Case {
        const char* matrix;
        const char* range;
        int height;
        const char* chroma;
        YuvMatrix expectMatrix;
        bool expectFull;
    };
    const Case cases[] = {
        {"BT.709", "Limited", 1920, "I420", YuvMatrix::Bt709, false},
        {"BT.601", "Full", 1920, "I420", YuvMatrix::Bt601, true},
        {"BT.470 System B/G", "", 480, "I420", YuvMatrix::Bt601, false},
        {"BT.2020 non-constant", "Limited", 2160, "I420", YuvMatrix::Bt2020, false},
        {"", "", 1920, "I420", YuvMatrix::Bt709, false}, // undeclared HD: BT.709
        {"", "", 576, "I420", YuvMatrix::Bt601, false},  // undeclared SD: BT.601
        {"", "", 1920, "J420", YuvMatrix::Bt709, true},  // the chroma itself says full range
    };
    for (const Case& c : cases) {
        const YuvColour colour = VideoColourFromInfo(c.matrix, c.range, c.height, c.chroma);
        EXPECT_EQ(colour.matrix, c.expectMatrix) << c.matrix << " " << c.height;
        EXPECT_EQ(colour.fullRange, c.expectFull) << c.matrix << " " << c.range << " " << c.chroma;
    }
}

TEST(CPlayerEngineControls, VolumeSeekMuteAndGuards) {
    struct Case {
        int slider;
        int volume;
    };
    // The slider is scaled by 100/80 with truncation and clamped to 0..100. For example 79 gives
    // 98.75, read as 98; 40 gives 50; 200 gives 100; and -3 gives 0.
    const Case cases[] = {{80, 100}, {1, 1}, {0, 0}, {40, 50}, {79, 98}, {200, 100}, {-3, 0}};
    Rig rig;
    // With no player yet, the volume call reaches no libVLC function.
    rig.engine->SetVolume(80);
    EXPECT_FALSE(rig.fake.Called("set_volume")) << "no player yet";
    rig.Bring(EngineState::Playing);
    for (const auto& c : cases) {
        rig.fake.log.clear();
        rig.engine->SetVolume(c.slider);
        EXPECT_TRUE(rig.fake.Called("set_volume " + std::to_string(c.volume))) << c.slider;
    }
    rig.engine->Seek(50);
    // Seek takes a percent and passes it on as a fraction of the length.
    EXPECT_TRUE(rig.fake.Called("set_position 0.500000"));
    rig.engine->Mute(1);
    EXPECT_TRUE(rig.fake.Called("set_mute 1"));
    rig.engine->NextFrame();
    EXPECT_TRUE(rig.fake.Called("next_frame"));
    rig.engine->SetSubtitleFile("/media/sub.srt");
    EXPECT_TRUE(rig.fake.Called("subtitle /media/sub.srt"));
    rig.fake.duration = 7000;
    EXPECT_EQ(rig.engine->Duration(), 7000);
    rig.engine->Stop();
    // After Stop there is no player to ask, so the duration is 0 even though the fake still
    // reports 7000.
    EXPECT_EQ(rig.engine->Duration(), 0) << "no player after stop";
    EXPECT_EQ(rig.engine->IsPlaying(), 0);
}

TEST(CPlayerEngineMissing, EveryOperationRefusesWithoutTheSymbolsItNeeds) {
    // A default-built table, with no functions in it, stands in for a library that lacks every
    // symbol.
    const VlcFunctionTable empty;
    Rig rig(false, &empty);
    EXPECT_EQ(rig.engine->OpenMediaFile("/media/a.mp4", false), 0);
    // The error names the first missing symbol, here the one needed to create the instance.
    EXPECT_NE(rig.engine->LastError().find("libvlc_new"), std::string::npos) << rig.engine->LastError();
    EXPECT_EQ(rig.engine->OpenMediaLocation("http://a/b"), 0);
    EXPECT_EQ(rig.engine->OpenForTranscoding("/media/a.mp4", "--sout=#std{}"), 0);
    // Each of these calls must return without reaching a missing function.
    rig.engine->Play();
    rig.engine->Pause();
    rig.engine->Stop();
    rig.engine->SetVolume(10);
    rig.engine->Seek(10);
    rig.engine->SetVideoRotation(90);
    rig.engine->TakeVideoSnapshot();
    rig.engine->ToggleRecording();
    EXPECT_EQ(rig.engine->Duration(), 0);
    EXPECT_FALSE(rig.engine->ConverterAvailable());
    // The converter call gives kConverterUnavailable and names its missing symbol in LastError.
    EXPECT_EQ(rig.engine->SynthTrans(0, nullptr, 0, 0, 0), CPlayerEngine::kConverterUnavailable);
    EXPECT_NE(rig.engine->LastError().find("synth_trans"), std::string::npos);
    rig.engine->CloseEngine();

    // A table that opens but cannot play: the open works, play refuses and names the symbol.
    VlcFunctionTable noPlay = rig.fake.StockTable();
    // Only the play function is removed, so opening still works.
    noPlay.libvlc_media_player_play = nullptr;
    Rig partial(false, &noPlay);
    ASSERT_EQ(partial.engine->OpenMediaFile("/media/a.mp4", false), 1);
    partial.engine->Play();
    // The refused play leaves the engine Opened, and LastError names the removed function.
    EXPECT_EQ(partial.engine->State(), EngineState::Opened);
    EXPECT_NE(partial.engine->LastError().find("libvlc_media_player_play"), std::string::npos);
}

TEST(CPlayerEngineRotation, NativeCallsSetTheTransformFilterOnTheFirstOutput) {
    Rig rig(true);
    rig.Bring(EngineState::Playing);
    rig.engine->SetVideoRotation(90);
    // With the native functions, the transform type and the video filter are written both as
    // config and as variables on the first output, vout0. The input and the second output are
    // released unused, and vout0 is released last.
    const std::vector<std::string> expected90 = {
        "input_control 43",
        "object_release input",
        "object_release vout1",
        "config_put vout0 transform-type=90",
        "var_set vout0 transform-type=90 type 64",
        "config_put vout0 video-filter=transform",
        "var_set vout0 video-filter=transform type 64",
        "object_release vout0",
    };
    EXPECT_EQ(rig.fake.log, expected90);
    rig.fake.log.clear();
    // Angle 0 clears the filter variable and writes no config.
    rig.engine->SetVideoRotation(0);
    EXPECT_TRUE(rig.fake.Called("var_set vout0 video-filter= type 64"));
    EXPECT_FALSE(rig.fake.Called("config_put"));
    // No output yet: nothing is set and the reason is left for the UI.
    rig.fake.log.clear();
    // With no output to set, rotation does nothing and leaves a reason in LastError.
    rig.fake.outputs = 0;
    rig.engine->SetVideoRotation(180);
    EXPECT_FALSE(rig.fake.Called("var_set"));
    EXPECT_FALSE(rig.engine->LastError().empty());
}

TEST(CPlayerEngineRotation, StockAdapterSetsThePlayersFilterAndReopensAtTheCurrentPosition) {
    Rig rig;
    rig.Bring(EngineState::Paused);
    rig.fake.position = 0.25f;
    // The stock path cannot change a running output. It sets the filter on the player, restarts it
    // and seeks back to the saved position, 0.25.
    rig.engine->SetVideoRotation(270);
    const std::vector<std::string> expected = {
        "var_set player video-filter=transform{type=270} type 64",
        "player_stop",
        "player_play",
        "set_position 0.250000",
    };
    EXPECT_EQ(rig.fake.log, expected);
    // libVLC's pause toggles by whether the new input plays yet: it follows its playing notice.
    rig.fake.log.clear();
    // A paused engine pauses again once the reopened input reports playing; a second notice does
    // nothing.
    rig.engine->PlayingNoticed();
    EXPECT_EQ(rig.fake.log, std::vector<std::string>{"player_pause"});
    rig.fake.log.clear();
    rig.engine->PlayingNoticed();
    EXPECT_TRUE(rig.fake.log.empty()) << "once";
    rig.engine->SetVideoRotation(0);
    EXPECT_TRUE(rig.fake.Called("var_set player video-filter= type 64")) << "angle 0 removes the filter";

    // Before playback the filter waits for the first output: no re-open.
    Rig opened;
    opened.Bring(EngineState::Opened);
    opened.engine->SetVideoRotation(90);
    EXPECT_EQ(opened.fake.log,
              (std::vector<std::string>{"var_set player video-filter=transform{type=90} type 64"}));
}

TEST(CPlayerEngineCaptures, NamesFoldersSnapshotAndRecordingAdapter) {
    Rig rig;
    rig.Bring(EngineState::Playing);
    rig.engine->TakeVideoSnapshot();
    const std::string folder = rig.media.Path("data") + "/snapshots/";
    const std::string snap = rig.engine->LastSnapshotPath();
    // The snapshot path must begin with the data folder's snapshots directory.
    EXPECT_EQ(snap.rfind(folder, 0), 0u) << snap;
    EXPECT_TRUE(rig.fake.Called("snapshot " + snap + " 200x200")) << "no output: the preset size stays";
    struct stat st {};
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    // The snapshots directory is created with mode 0700, readable by the owner only.
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A time of 61500 ms becomes the start-time option 61.500, in seconds with three decimals, so
    // the recording begins where playback is.
    rig.fake.time = 61500;
    rig.engine->ToggleRecording();
    EXPECT_EQ(rig.engine->Recording(), 1);
    const std::string rec = rig.engine->LastRecordingPath();
    EXPECT_EQ(rec.rfind(rig.media.Path("data") + "/records/", 0), 0u) << rec;
    // The stock path records to a ".part" file through a sout option on a second player's medium.
    EXPECT_TRUE(rig.fake.Called("media_add_option " + VlcRecorder::SoutOption(rec + ".part")));
    EXPECT_TRUE(rig.fake.Called("media_add_option :start-time=61.500"));
    // Stopping the recording stops and releases that second player.
    EXPECT_EQ(rig.fake.Count("player_new"), 1) << "a second player records";
    rig.fake.log.clear();
    rig.engine->ToggleRecording();
    EXPECT_EQ(rig.engine->Recording(), 0);
    EXPECT_TRUE(rig.fake.Called("player_stop"));
    EXPECT_TRUE(rig.fake.Called("player_release"));

    // The flag survives a stop; toggling while stopped does nothing.
    rig.engine->ToggleRecording();
    rig.engine->Stop();
    EXPECT_EQ(rig.engine->Recording(), 1);
    rig.fake.log.clear();
    rig.engine->ToggleRecording();
    EXPECT_EQ(rig.engine->Recording(), 1);
    EXPECT_TRUE(rig.fake.log.empty());
}

TEST(CPlayerEngineCaptures, SoutOptionQuotesThePath) {
    // The path is quoted inside dst. A comma and a closing brace stay as they are inside the
    // quotes, while a double quote and a backslash are each escaped with a backslash.
    const std::string option = VlcRecorder::SoutOption("/a/b,c}d\"e\\f");
    EXPECT_EQ(option.rfind(":sout=#transcode{", 0), 0u) << option;
    const std::string tail = ":std{access=file,mux=mp4,dst=\"/a/b,c}d\\\"e\\\\f\"}";
    EXPECT_EQ(option.substr(option.size() - tail.size()), tail) << option;
}

TEST(CPlayerEngineView, PendingChangesFollowTheViewMode) {
    Rig rig;
    // In view mode 6, drags and flings are dropped; in mode 0 they are kept as pending changes.
    rig.engine->SetViewMode(6);
    rig.engine->Drag(3, 4);
    rig.engine->Fling(5, 6);
    EXPECT_FALSE(rig.engine->DragPending());
    EXPECT_FALSE(rig.engine->FlingPending());
    rig.engine->SetViewMode(0);
    rig.engine->Drag(3, 4);
    rig.engine->Fling(5, 6);
    rig.engine->ZoomStep(-1);
    EXPECT_TRUE(rig.engine->DragPending());
    EXPECT_TRUE(rig.engine->FlingPending());
    EXPECT_FALSE(rig.engine->ZoomPending()) << "zoom needs a renderer";
    rig.engine->Stop(); // stop resets the pending view changes
    EXPECT_FALSE(rig.engine->DragPending());
    EXPECT_FALSE(rig.engine->FlingPending());
    // RenderTick with no renderer must return without doing anything.
    rig.engine->RenderTick(); // no renderer: nothing to do
}

TEST(CPlayerEngineView, PicturesWithoutOpenGlUseTheOwnersFallback) {
    Rig rig;
    // The owner set below replaces the rig's owner, so its own answer is the one used.
    rig.answerOk = true;
    int painted = 0;
    std::string loaded;
    EngineOwner owner;
    owner.askPlayWithoutPanorama = [] { return true; };
    owner.loadFallbackPicture = [&loaded](const std::string& p) {
        loaded = p;
        return true;
    };
    owner.paintFallbackPicture = [&painted](int, int) { ++painted; };
    rig.engine->SetOwner(owner);
    // The second argument marks a picture. Without OpenGL, the owner's fallback loads it, and each
    // render tick paints it once.
    EXPECT_EQ(rig.engine->OpenMediaFile("/media/photo.jpg", true), 1);
    EXPECT_EQ(loaded, "/media/photo.jpg");
    EXPECT_TRUE(rig.engine->PhotoShown());
    rig.engine->RenderTick();
    EXPECT_EQ(painted, 1);
}

TEST(CPlayerEngineCaptures, NativeRecordFunctionsAreUsedWhenTheBuildHasThem) {
    Rig rig(true);
    rig.Bring(EngineState::Playing);
    rig.engine->ToggleRecording();
    // With the native functions, recording starts on the same player, using the path the engine
    // reports.
    EXPECT_TRUE(rig.fake.Called("record_start " + rig.engine->LastRecordingPath()));
    EXPECT_FALSE(rig.fake.Called("player_new")) << "no second player with the native functions";
    rig.engine->ToggleRecording();
    EXPECT_TRUE(rig.fake.Called("record_stop"));
    EXPECT_EQ(rig.engine->Recording(), 0);
}

TEST(CPlayerEngineCaptures, SnapshotsNeverOverwriteAnEarlierOne) {
    Rig rig;
    rig.fake.videoWidth = 640;
    rig.fake.videoHeight = 320;
    rig.Bring(EngineState::Playing);
    // The injected clock fixes the time used in the name, so the file name can be given in full.
    const auto fixed = std::chrono::system_clock::time_point(std::chrono::milliseconds(1425719104012LL));
    EngineEnvironment env;
    env.functions = &rig.table;
    env.makeRenderer = [](const VideoWindowHandle&, const RenderCallbacks&) { return nullptr; };
    env.probeGlMajor = [] { return 0; };
    env.frameCallbacksWithoutRenderer = true;
    env.dataFolder = rig.media.Path("data");
    env.clock = [fixed] { return fixed; };
    CPlayerEngine engine(env);
    ASSERT_EQ(engine.OpenMediaFile("/media/clip.mp4", false), 1);
    engine.TakeVideoSnapshot();
    const std::string first = engine.LastSnapshotPath();
    EXPECT_EQ(first, rig.media.Path("data") + "/snapshots/2015_0307_090504_012.png");
    // With the video size known, the snapshot uses it instead of the 200×200 preset.
    EXPECT_TRUE(rig.fake.Called("snapshot " + first + " 640x320")) << "the output's size is used";
    { std::ofstream(first) << "taken"; } // libVLC wrote it
    // The first file now exists, so the same instant gives a name with "-1" added instead of
    // overwriting it.
    engine.TakeVideoSnapshot();
    EXPECT_EQ(engine.LastSnapshotPath(), rig.media.Path("data") + "/snapshots/2015_0307_090504_012-1.png");
}

TEST(CPlayerEngineStates, FailedTranscodingOpenClosesTheEngine) {
    Rig rig;
    rig.fake.failPlayer = true;
    // The player fails after an instance was made with this job's sout option; that instance is
    // released and the engine goes back to None.
    EXPECT_EQ(rig.engine->OpenForTranscoding("/media/in.mp4", "--sout=#std{}"), 0);
    EXPECT_TRUE(rig.fake.Called("release instance")) << "the instance made with this job's option goes";
    EXPECT_EQ(rig.engine->State(), EngineState::None);
    rig.fake.failPlayer = false;
    ASSERT_EQ(rig.engine->OpenMediaFile("/media/clip.mp4", false), 1);
    // The display instance gets the four fixed options, plus "--no-audio" when no sound device is
    // likely, plus the thread option when the core count is known. The logged instance creation
    // carries that count.
    const int displayArguments = (CPlayerEngine::SoundDeviceLikely() ? 4 : 5) +
                                 (std::thread::hardware_concurrency() > 0 ? 1 : 0); // decoder threads
    EXPECT_TRUE(rig.fake.Called("new " + std::to_string(displayArguments)))
        << "the next open makes a display instance";
}
