// CPlayerEngine with the real libVLC on generated clips, frames delivered through the video
// callbacks with no renderer (no display needed): events, frames, seek, end of media, a second
// open while playing, rotation and recording through the stock adapters, snapshots.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

#include "engine/CPlayerEngine.h"
#include "engine/MediaInfoLibrary.h"
#include "engine/VlcLibraries.h"
#include "support/MediaFolder.h"
#include "support/MediaProbe.h"
#include "support/TestClip.h"

namespace {

using namespace std::chrono_literals;

// What libVLC's threads reported, with a way to wait for a condition on it.
struct Journal {
    // Guards every field below: Note changes them under it and WaitFor tests its predicate under
    // it, so test code that reads fields directly must lock it first, as the end-of-media test
    // does, and then holds off libVLC's callbacks until it lets go.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> outputs; // "format WxH" / "cleanup", in order
    // One pair per format callback, kept in step with the "format" entries of outputs, so its size
    // counts the outputs opened so far; the rotation test waits for it to grow.
    std::vector<std::pair<unsigned, unsigned>> sizes;
    // The first argument of each PositionChanged event in arrival order; the tests read it as a
    // percentage (at least 60 after Seek(60), at least 50 near the end).
    std::vector<int> positions;
    // Counts display callbacks, so a picture shown again by libVLC counts twice.
    int frames = 0;
    // Only the display callback clears it, and only after copying, so waiting for it to turn false
    // means `grabbed` holds a fresh picture.
    bool grab = false; // copy the next displayed frame into `grabbed`
    std::vector<uint8_t> grabbed;
    unsigned grabbedWidth = 0;
    unsigned grabbedPitch = 0; // bytes per row of the first plane
    unsigned grabbedStep = 0;  // bytes per pixel of the first plane (4 RV32, 1 for the luma of I420)
    int playing = 0;
    int paused = 0;
    // Stays -1 until the first Playing event stores its second argument here.
    int ended = 0;
    int duration = -1;

    // wait_for with a predicate re-tests it under the lock on each notify and on spurious wakeups,
    // and returns false only if the timeout passes with it still false; the predicate runs with
    // the mutex held, so it must not call Note.
    template <typename Pred> bool WaitFor(Pred pred, std::chrono::milliseconds timeout = 10s) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, timeout, [&] { return pred(*this); });
    }
    // Every callback goes through here, so each change wakes every waiter; the notify comes after
    // the lock is released so a woken waiter can take the mutex at once.
    void Note(const std::function<void(Journal&)>& f) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            f(*this);
        }
        changed.notify_all();
    }
};

// Each test builds a fresh engine with no renderer, so pictures reach the test only as
// VoutFrameBuffer callbacks on libVLC's threads, recorded in journal_.
class EngineLibVlc : public ::testing::Test {
protected:
    // One folder for the whole suite, so a clip generated by one test is reused by the next in the
    // same process.
    static void SetUpTestSuite() { media_ = new orbi::test::MediaFolder(); }
    static void TearDownTestSuite() {
        delete media_;
        media_ = nullptr;
    }

    void SetUp() override {
        const VlcFunctionTable& fn = VlcLibraries::Process().Table();
        if (!fn.libvlc_new) {
            GTEST_SKIP() << "libVLC not available: " << VlcLibraries::Process().LoadError(VlcLibrary::Vlc);
        }
        EngineEnvironment env;
        // No renderer and a probed GL major of 0 keep OpenGL out entirely;
        // frameCallbacksWithoutRenderer is what still routes decoded frames to the observer below.
        env.makeRenderer = [](const VideoWindowHandle&, const RenderCallbacks&) { return nullptr; };
        env.probeGlMajor = [] { return 0; };
        env.frameCallbacksWithoutRenderer = true;
        env.instanceArguments = {"--quiet", "--no-audio", "--aout=dummy", "--no-video-title-show"};
        env.dataFolder = media_->Path("data");
        engine_ = std::make_unique<CPlayerEngine>(env);

        EngineOwner owner;
        // The engine hands itself to this notice; stopping here is what ends the first player when
        // a second file is opened while playing.
        owner.endNotice = [](CPlayerEngine& e) { e.Stop(); };
        engine_->SetOwner(owner);
        FrameObserver observer;
        observer.format = [this](const VoutFrameBuffer& f) {
            journal_.Note([&f](Journal& j) {
                j.outputs.push_back("format " + std::to_string(f.width) + "x" + std::to_string(f.height));
                j.sizes.emplace_back(f.width, f.height);
            });
        };
        observer.display = [this](const VoutFrameBuffer& f) {
            journal_.Note([&f](Journal& j) {
                ++j.frames;
                if (j.grab) {
                    j.grab = false;
                    // Copies all f.size bytes, every plane, though the comparison reads only the
                    // first plane through grabbedPitch and grabbedStep.
                    j.grabbed.assign(f.pixels.get(), f.pixels.get() + f.size);
                    j.grabbedWidth = f.width;
                    j.grabbedPitch = f.Pitch();
                    // I420's first plane is luma at one byte a pixel; any other chroma is taken as
                    // four bytes a pixel, so pixel x of a row starts at byte x * 4.
                    j.grabbedStep = f.chroma == FrameChroma::I420 ? 1 : 4;
                }
            });
        };
        observer.cleanup = [this] { journal_.Note([](Journal& j) { j.outputs.push_back("cleanup"); }); };
        engine_->SetFrameObserver(observer);
        // Runs on libVLC's threads; Playing carries the duration in b and PositionChanged the
        // position in a, and codes not listed in the switch are ignored.
        engine_->SetEventSink([this](CPlayerEngine&, EngineEvent code, int a, int b) {
            journal_.Note([&](Journal& j) {
                switch (code) {
                case EngineEvent::Playing:
                    ++j.playing;
                    j.duration = b;
                    break;
                case EngineEvent::Paused:
                    ++j.paused;
                    break;
                case EngineEvent::EndReached:
                    ++j.ended;
                    break;
                case EngineEvent::PositionChanged:
                    j.positions.push_back(a);
                    break;
                }
            });
        });
    }

    void TearDown() override {
        // engine_ is still null when SetUp skipped before creating it.
        if (engine_) {
            engine_->CloseEngine();
        }
    }

    // The clips are made on first use (each test may run in a process of its own).
    static const std::string& Clip(std::string& slot, const char* name, int w, int h, double seconds,
                                   const char* source = "testsrc2") {
        // A failed generation leaves the slot empty, so the next call tries again and
        // OpenAndPlay's check reports it.
        if (slot.empty()) {
            slot = media_->Video(name, w, h, seconds, 25, source);
        }
        return slot;
    }
    static const std::string& ShortClip() { return Clip(clip_, "clip.mp4", 480, 240, 2.0); }
    static const std::string& LongClip() { return Clip(long_, "long.mp4", 320, 160, 6.0); }
    // The smptehdbars source gives a still picture, which lets the rotation test compare frames
    // taken seconds apart.
    static const std::string& BarsClip() { return Clip(bars_, "bars.mp4", 320, 160, 6.0, "smptehdbars"); }

    // Runs until the recording's copy is written (the engine's owner polls like this).
    bool WaitForCopy() {
        // Calls PollRecording every 50 ms for up to 60 s and reports whether the copy finished in
        // that time.
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (engine_->RecordingBusy() && std::chrono::steady_clock::now() < deadline) {
            engine_->PollRecording();
            std::this_thread::sleep_for(50ms);
        }
        return !engine_->RecordingBusy();
    }
    bool WaitForTime(int64_t ms) {
        // Polls the engine's playback time every 20 ms for up to 20 s.
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (engine_->Time() < ms && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(20ms);
        }
        return engine_->Time() >= ms;
    }

    // ASSERT_* works here only because the helper returns void; a failed one ends this helper, not
    // the calling test.
    void OpenAndPlay(const std::string& path) {
        ASSERT_FALSE(path.empty()) << "ffmpeg could not generate the clip";
        ASSERT_EQ(engine_->ProbeMedia(false, path), 0);
        ASSERT_EQ(engine_->OpenMediaFile(path, false), 1) << engine_->LastError();
        engine_->Play();
        // The state is checked as soon as Play returns, without waiting for an event.
        ASSERT_EQ(engine_->State(), EngineState::Playing);
    }

    static orbi::test::MediaFolder* media_;
    static std::string clip_;
    static std::string long_;
    static std::string bars_;
    std::unique_ptr<CPlayerEngine> engine_;
    Journal journal_;
};
orbi::test::MediaFolder* EngineLibVlc::media_ = nullptr;
std::string EngineLibVlc::clip_;
std::string EngineLibVlc::long_;
std::string EngineLibVlc::bars_;

// Mean absolute difference of the first byte of each pixel (blue of RV32, luma of I420) over the
// middle of two 320 x 160 pictures, the second one optionally turned by half a turn.
double MeanDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, bool halfTurn,
                      unsigned pitch, unsigned step) {
    // Only the middle is compared, a 20 pixel border left out: x from 20 to 299 and y from 20 to
    // 139, n = 280 * 120 = 33600 samples. With halfTurn, (x, y) in a is matched with (319 - x, 159
    // - y) in b, e.g. (20, 20) with (299, 139). Both buffers must share pitch and step.
    const int w = 320, h = 160;
    double sum = 0;
    int n = 0;
    for (int y = 20; y < h - 20; ++y) {
        for (int x = 20; x < w - 20; ++x) {
            const int bx = halfTurn ? w - 1 - x : x;
            const int by = halfTurn ? h - 1 - y : y;
            sum += std::abs(int(a[y * pitch + x * step]) - int(b[by * pitch + bx * step]));
            ++n;
        }
    }
    return sum / n;
}

} // namespace

TEST_F(EngineLibVlc, PlaysToTheEndDeliveringEveryFrameWithEvents) {
    OpenAndPlay(ShortClip());
    ASSERT_TRUE(journal_.WaitFor([](Journal& j) { return j.ended > 0; }, 20s)) << "no end of media";
    std::lock_guard<std::mutex> lock(journal_.mutex);
    EXPECT_EQ(journal_.playing, 1);
    // Duration in milliseconds from the Playing event: 2000 for the 2 s clip, with 100 ms of
    // slack.
    EXPECT_NEAR(journal_.duration, 2000, 100);
    ASSERT_FALSE(journal_.sizes.empty());
    EXPECT_EQ(journal_.sizes.front().first, 480u);
    EXPECT_GE(journal_.sizes.front().second, 240u) << "libVLC may offer a few more lines, never fewer";
    EXPECT_GE(journal_.frames, 40) << "a 2 s clip at 25 fps has 50 frames (libVLC may drop a few late ones)";
    // libVLC shows the last picture again when the next one is late (a loaded machine), so a few
    // displays more than frames are possible; every picture twice is not.
    EXPECT_LE(journal_.frames, 55);
    ASSERT_FALSE(journal_.positions.empty());
    // Positions must never go backwards during plain playback.
    EXPECT_TRUE(std::is_sorted(journal_.positions.begin(), journal_.positions.end()));
    EXPECT_GE(journal_.positions.back(), 50)
        << "position events are sparse; the last one comes late in the clip";
    const FrameStats stats = engine_->Stats();
    // Equal counts mean frame buffers are allocated when an output is set up and then reused for
    // every frame.
    EXPECT_EQ(stats.bufferAllocations, stats.outputs) << "one buffer per output, none per frame";
    EXPECT_EQ(engine_->State(), EngineState::Playing) << "end of media leaves the state to the owner";
}

TEST_F(EngineLibVlc, SeekMovesThePosition) {
    OpenAndPlay(LongClip());
    ASSERT_TRUE(journal_.WaitFor([](Journal& j) { return j.frames > 3; }));
    EXPECT_GT(engine_->Duration(), 5000);
    // The argument is read as a percentage, matching the position events it is checked against.
    engine_->Seek(60);
    ASSERT_TRUE(journal_.WaitFor([](Journal& j) { return !j.positions.empty() && j.positions.back() >= 60; }))
        << "no position at or past 60 % after the seek";
    engine_->Pause();
    EXPECT_TRUE(journal_.WaitFor([](Journal& j) { return j.paused > 0; }));
    EXPECT_EQ(engine_->State(), EngineState::Paused);
}

TEST_F(EngineLibVlc, SecondOpenCleansTheOldOutputBeforeTheNewFormat) {
    OpenAndPlay(LongClip());
    ASSERT_TRUE(journal_.WaitFor([](Journal& j) { return j.frames > 3; }));
    OpenAndPlay(ShortClip()); // the end notice stops the first player
    auto newFormat = [](Journal& j) {
        // The short clip is 480 wide and the long one 320, so the first entry starting with
        // "format 480x" is the second file's first output; rfind(prefix, 0) == 0 is a starts-with
        // test.
        return std::find_if(j.outputs.begin(), j.outputs.end(),
                            [](const std::string& s) { return s.rfind("format 480x", 0) == 0; });
    };
    ASSERT_TRUE(journal_.WaitFor([&](Journal& j) { return newFormat(j) != j.outputs.end(); }));
    // Taken again so the log cannot grow between finding `first` and counting up to it.
    std::lock_guard<std::mutex> lock(journal_.mutex);
    const auto first = newFormat(journal_);
    // Every output of the first file was cleaned up before the second file's first format.
    const auto formats = std::count_if(journal_.outputs.begin(), first,
                                       [](const std::string& s) { return s.rfind("format", 0) == 0; });
    const auto cleanups = std::count(journal_.outputs.begin(), first, std::string("cleanup"));
    EXPECT_GE(formats, 1);
    // As many cleanups as formats before `first` means each output of the first file was closed.
    EXPECT_EQ(formats, cleanups);
    // With at least one format before `first`, the entry just before it exists; it must be the
    // closing cleanup, not a frame format.
    EXPECT_EQ(*(first - 1), "cleanup");
}

TEST_F(EngineLibVlc, RotationReopensThroughTheTransformFilter) {
    OpenAndPlay(BarsClip()); // a still picture, so frames before and after can be compared
    ASSERT_TRUE(journal_.WaitFor([](Journal& j) { return j.frames > 5; }));
    journal_.Note([](Journal& j) { j.grab = true; });
    ASSERT_TRUE(journal_.WaitFor([](Journal& j) { return !j.grab; }));
    const std::vector<uint8_t> before = journal_.grabbed;
    ASSERT_EQ(journal_.grabbedWidth, 320u);
    const size_t outputsBefore = journal_.sizes.size();

    // Turning reopens the video output, so a new format arrives; the test waits for that, then
    // five more frames, before grabbing.
    engine_->SetVideoRotation(180);
    ASSERT_TRUE(journal_.WaitFor([outputsBefore](Journal& j) { return j.sizes.size() > outputsBefore; }))
        << engine_->LastError();
    const int frames = journal_.frames;
    ASSERT_TRUE(journal_.WaitFor([frames](Journal& j) { return j.frames > frames + 5; }))
        << "frames keep coming";
    journal_.Note([](Journal& j) { j.grab = true; });
    ASSERT_TRUE(journal_.WaitFor([](Journal& j) { return !j.grab; }));
    const std::vector<uint8_t> after = journal_.grabbed;
    ASSERT_EQ(journal_.grabbedWidth, 320u);

    // The second grab's layout serves both buffers; both outputs are 320 wide and the same chroma
    // is expected before and after.
    const unsigned pitch = journal_.grabbedPitch;
    const unsigned step = journal_.grabbedStep;
    const double same = MeanDifference(after, before, false, pitch, step);
    const double turned = MeanDifference(after, before, true, pitch, step);
    // The picture after must match the one before turned far better than unturned, e.g. turned 5
    // against same 40 passes (20 < 40).
    EXPECT_LT(turned * 4, same) << "turned " << turned << " same " << same;
    EXPECT_EQ(engine_->State(), EngineState::Playing);
}

TEST_F(EngineLibVlc, RecordingWritesAPlayableFileAndSnapshotsAPng) {
    OpenAndPlay(LongClip());
    ASSERT_TRUE(journal_.WaitFor([](Journal& j) { return j.frames > 3; }));
    engine_->TakeVideoSnapshot();
    engine_->ToggleRecording();
    ASSERT_EQ(engine_->Recording(), 1) << engine_->LastError();
    const int before = journal_.frames;
    // More than 25 further frames, about a second at 25 fps, so the recording holds something.
    ASSERT_TRUE(journal_.WaitFor([before](Journal& j) { return j.frames > before + 25; }));
    engine_->ToggleRecording();
    EXPECT_EQ(engine_->Recording(), 0);
    ASSERT_TRUE(WaitForCopy()) << "the recording was not finished";

    const std::string recording = engine_->LastRecordingPath();
    ASSERT_TRUE(std::filesystem::exists(recording)) << recording;
    // ReadSize is given false for the recording and true for the snapshot.
    const MediaPixelSize size = MediaInfoLibrary::Process().ReadSize(recording, false);
    EXPECT_EQ(size.width, 320);
    EXPECT_EQ(size.height, 160);
    const std::string snapshot = engine_->LastSnapshotPath();
    ASSERT_TRUE(std::filesystem::exists(snapshot)) << snapshot;
    EXPECT_EQ(MediaInfoLibrary::Process().ReadSize(snapshot, true).width, 320);
}

TEST_F(EngineLibVlc, RecordingCoversTheSpanBetweenOnAndOff) {
    // Sound and a single key frame at 0: a copy that started at the key frame, or let the sound in
    // from there, would come out seconds too long.
    const std::string clip = media_->Path("sound.mp4");
    orbi::test::TestClip sound{320, 160, 12.0, 25};
    sound.audio = true;
    // With 300 frames between key frames at 25 fps, a 12 s clip has its only key frame at 0.
    sound.keyInterval = 300;
    ASSERT_EQ(orbi::test::MakeTestClip(clip, sound), "");
    OpenAndPlay(clip);
    ASSERT_TRUE(WaitForTime(3000));
    const int64_t onMs = engine_->Time();
    engine_->ToggleRecording();
    ASSERT_TRUE(engine_->RecordingActive()) << engine_->LastError();
    ASSERT_TRUE(WaitForTime(onMs + 3000));
    EXPECT_GE(engine_->RecordingElapsedMs(), 2500);
    const int64_t offMs = engine_->Time();
    engine_->ToggleRecording();
    EXPECT_FALSE(engine_->RecordingActive());
    ASSERT_TRUE(WaitForCopy());

    const orbi::test::TrackSpan p = orbi::test::ProbeTrackSpan(engine_->LastRecordingPath());
    // For example, on at 3020 ms and off at 6040 ms give 3.02 s, and the file's duration must be
    // within one second of it.
    const double span = double(offMs - onMs) / 1000.0;
    EXPECT_NEAR(p.duration, span, 1.0) << engine_->LastRecordingPath();
    ASSERT_GE(p.videoStart, 0) << "a picture track";
    ASSERT_GE(p.audioStart, 0) << "a sound track";
    // Track starts within 0.3 s of each other.
    EXPECT_NEAR(p.videoStart, p.audioStart, 0.3) << "the sound starts with the picture";
    // Once the copy is done no ".part" file may be left beside the recording.
    EXPECT_FALSE(std::filesystem::exists(engine_->LastRecordingPath() + ".part"));
}

TEST(VlcLibrariesBinding, StockRowsBindAndNonStockRowsStayEmpty) {
    const VlcLibraries& libraries = VlcLibraries::Process();
    const VlcFunctionTable& fn = libraries.Table();
    if (!fn.libvlc_new) {
        GTEST_SKIP() << "libVLC not available: " << libraries.LoadError(VlcLibrary::Vlc);
    }
    int stockMissing = 0;
    for (int i = 0; i < VlcFunctionTable::kRowCount; ++i) {
        const auto& row = VlcFunctionTable::kRows[i];
        // Rows are numbered from 1 in table order, and IndexOf must map each name back to its
        // index.
        EXPECT_EQ(row.number, i + 1);
        EXPECT_EQ(VlcFunctionTable::IndexOf(row.name), i);
        // Rows from the converter library and the numbers listed here are non-stock; every other
        // row must bind.
        const bool nonStock = row.library == VlcLibrary::Convert || row.number == 28 || row.number == 43 ||
                              row.number == 44 || row.number == 45 || row.number == 53 ||
                              (row.number >= 61 && row.number <= 64);
        if (!nonStock && !fn.Entry(i)) {
            ADD_FAILURE() << "stock row " << row.number << " " << row.name << " did not bind";
            ++stockMissing;
        }
        // Converter rows are checked only below, since the converter library may be absent.
        if (nonStock && row.library != VlcLibrary::Convert) {
            EXPECT_EQ(fn.Entry(i), nullptr) << row.name << " is not exported by stock libVLC 3";
        }
    }
    EXPECT_EQ(stockMissing, 0);
    // The converter is looked for next to the executable first.
    const auto candidates = VlcLibraries::ConvertCandidates();
    // Two candidates: a full path first, then the bare file name.
    ASSERT_EQ(candidates.size(), 2u);
    EXPECT_EQ(candidates.back(), "libconvert.so");
    const std::string nextToExe = candidates.front();
    EXPECT_EQ(nextToExe.substr(nextToExe.size() - 14), "/libconvert.so");
    // Only with the converter present are its entries and the engine call checked.
    if (std::filesystem::exists(nextToExe)) {
        EXPECT_NE(fn.synth_trans, nullptr);
        EXPECT_NE(fn.stop_transcoding, nullptr);
        EXPECT_NE(fn.setposition_callback, nullptr);
        EXPECT_NE(fn.synth_image, nullptr);
        // Through an engine: a malformed argument vector comes back as the converter's own code.
        EngineEnvironment env;
        env.makeRenderer = [](const VideoWindowHandle&, const RenderCallbacks&) { return nullptr; };
        env.probeGlMajor = [] { return 0; };
        CPlayerEngine engine(env);
        ASSERT_TRUE(engine.ConverterAvailable());
        char program[] = "ffmpeg";
        char unknown[] = "--no-such-option";
        char* argv[] = {program, unknown, nullptr};
        // argc 2 with a null-terminated argv, whose option the converter does not know.
        EXPECT_EQ(engine.SynthTrans(2, argv, 0, 0, 0), -1001);
    }
}
