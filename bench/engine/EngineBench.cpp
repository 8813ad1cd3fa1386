// Plays a generated 3840 x 1920, 30 fps H.264 clip through the real libVLC, the engine's frame
// callbacks and the GL renderer on an X window, and reports:
// - frames in the clip, pictures libVLC handed to the engine (lock), and frames the engine
//   displayed: every lent buffer must come back through display (libVLC itself may still drop
//   late pictures on a machine too slow to decode this size in real time);
// - pixel-buffer allocations per output, and C++ allocations made on the output thread between
//   lock and display return (per frame);
// - the per-frame CPU time of the output thread from lock to display return (libVLC's copy into
//   the frame buffer, the texture upload and the draw) next to the CPU time of copying one frame
//   of that size with memcpy, measured in the same process, as a ratio.
//
// Usage (needs an X display; xvfb-run provides one):
//   xvfb-run -a -s "-screen 0 1280x720x24" ./orbi_engine_bench [seconds] [--no-renderer]
#include <QGuiApplication>
#include <QWindow>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <new>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "engine/CPlayerEngine.h"
#include "support/TestClip.h"

extern char** environ;

namespace {

thread_local uint64_t t_allocations = 0;

double ThreadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

struct Measure {
    std::atomic<uint64_t> locks{0};
    std::atomic<uint64_t> frames{0};
    double lockCpu = 0;      // output thread only
    uint64_t lockAllocs = 0; // output thread only
    double totalCpu = 0;
    double maxCpu = 0;
    uint64_t frameAllocs = 0;
    uint64_t firstFrameAllocs = 0; // first frame of each output: lazy GL driver set-up (shader JIT)
    bool firstOfOutput = true;
    std::atomic<bool> ended{false};
};

} // namespace

void* operator new(std::size_t size) {
    ++t_allocations;
    if (void* p = std::malloc(size ? size : 1)) {
        return p;
    }
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    ++t_allocations;
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
    return operator new(size, tag);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

int main(int argc, char** argv) {
    int seconds = 3;
    bool withRenderer = true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--no-renderer") == 0) {
            withRenderer = false;
        } else {
            seconds = std::max(1, std::atoi(argv[i]));
        }
    }
    QGuiApplication app(argc, argv);
    constexpr int kWidth = 3840, kHeight = 1920, kFps = 30;

    const char* base = std::getenv("TMPDIR");
    std::string templ = std::string(base && *base ? base : "/tmp") + "/orbi-engine-bench-XXXXXX";
    if (!mkdtemp(templ.data())) {
        std::perror("mkdtemp");
        return 2;
    }
    const std::string clip = templ + "/pano3840.mp4";
    std::printf("generating %d s of %dx%d at %d fps ...\n", seconds, kWidth, kHeight, kFps);
    if (!orbi::test::MakeTestClip(clip, {kWidth, kHeight, double(seconds), kFps}).empty()) {
        std::fprintf(stderr, "ffmpeg failed\n");
        return 2;
    }

    QWindow window;
    window.setSurfaceType(QSurface::OpenGLSurface);
    window.resize(960, 480);
    window.create();

    EngineEnvironment env;
    // Late pictures are kept, so the frame count shows what the engine delivers.
    env.instanceArguments = {"--quiet",
                             "--no-audio",
                             "--aout=dummy",
                             "--no-drop-late-frames",
                             "--no-skip-frames",
                             "--no-avcodec-hurry-up",
                             "--avcodec-skip-frame=0",
                             "--avcodec-hw=none",
                             "--no-video-title-show"};
    if (!withRenderer) {
        env.makeRenderer = [](const VideoWindowHandle&, const RenderCallbacks&) { return nullptr; };
        env.probeGlMajor = [] { return 0; };
        env.frameCallbacksWithoutRenderer = true;
    }
    CPlayerEngine engine(env);
    engine.SetVideoWindow({static_cast<unsigned long>(window.winId()), &window});
    Measure m;
    FrameObserver observer;
    observer.lock = [&m] {
        m.locks.fetch_add(1);
        m.lockCpu = ThreadCpuMs();
        m.lockAllocs = t_allocations;
    };
    observer.format = [&m](const VoutFrameBuffer&) { m.firstOfOutput = true; };
    observer.display = [&m](const VoutFrameBuffer&) {
        const double cpu = ThreadCpuMs() - m.lockCpu;
        m.totalCpu += cpu;
        m.maxCpu = std::max(m.maxCpu, cpu);
        const uint64_t allocs = t_allocations - m.lockAllocs;
        if (m.firstOfOutput) {
            m.firstOfOutput = false;
            m.firstFrameAllocs += allocs;
        } else {
            m.frameAllocs += allocs;
        }
        m.frames.fetch_add(1);
    };
    engine.SetFrameObserver(observer);
    engine.SetEventSink([&m](CPlayerEngine&, EngineEvent code, int, int) {
        if (code == EngineEvent::EndReached) {
            m.ended = true;
        }
    });
    if (engine.ProbeMedia(false, clip) != 0) {
        std::fprintf(stderr, "probe refused the clip\n");
        return 1;
    }
    if (engine.OpenMediaFile(clip, false) != 1) {
        std::fprintf(stderr, "open failed: %s\n", engine.LastError().c_str());
        return 1;
    }
    const bool rendering = engine.Renderer() && engine.Renderer()->GlMajor() >= 2;
    const auto start = std::chrono::steady_clock::now();
    engine.Play();
    while (!m.ended) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(30 + 20 * seconds)) {
            std::fprintf(stderr, "timed out\n");
            break;
        }
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    engine.Stop();
    const FrameStats stats = engine.Stats();

    // Reference: copying one frame of the same size, on this thread, in the same process.
    const size_t bytes = static_cast<size_t>(kWidth) * kHeight * 4;
    std::vector<uint8_t> src(bytes, 1), dst(bytes, 0);
    std::memcpy(dst.data(), src.data(), bytes); // touch the pages first
    const int copies = 20;
    const double c0 = ThreadCpuMs();
    for (int i = 0; i < copies; ++i) {
        src[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
        std::memcpy(dst.data(), src.data(), bytes);
    }
    const double copyMs = (ThreadCpuMs() - c0) / copies;

    const uint64_t expected = static_cast<uint64_t>(seconds) * kFps;
    const double perFrame = m.frames ? m.totalCpu / static_cast<double>(m.frames) : 0;
    std::printf("renderer: %s\n", rendering ? "COpenglRender on a 960x480 X window" : "none (frames only)");
    std::printf(
        "frames in clip: %llu  presented by libVLC: %llu  (%s)  wall %.2f s\n",
        static_cast<unsigned long long>(expected), static_cast<unsigned long long>(m.locks.load()),
        m.locks.load() == expected ? "all" : "libVLC dropped late pictures before the engine saw them", wall);
    std::printf("engine: buffers lent %llu, frames displayed %llu  (%s)\n",
                static_cast<unsigned long long>(m.locks.load()),
                static_cast<unsigned long long>(stats.frames),
                m.locks.load() == stats.frames ? "none dropped by the engine" : "ENGINE LOST FRAMES");
    std::printf("outputs: %llu  pixel buffers allocated: %llu  (%.2f per output)\n",
                static_cast<unsigned long long>(stats.outputs),
                static_cast<unsigned long long>(stats.bufferAllocations),
                stats.outputs ? static_cast<double>(stats.bufferAllocations) / stats.outputs : 0.0);
    std::printf("C++ allocations on the output thread between lock and display return: %llu over %llu later "
                "frames (%llu in the first frame of an output: the GL driver's lazy set-up)\n",
                static_cast<unsigned long long>(m.frameAllocs),
                static_cast<unsigned long long>(m.frames.load() > stats.outputs ? m.frames.load() - 1 : 0),
                static_cast<unsigned long long>(m.firstFrameAllocs));
    std::printf("per-frame CPU, lock to display return: %.3f ms (max %.3f ms)\n", perFrame, m.maxCpu);
    std::printf("memcpy of one %zu-byte frame:          %.3f ms\n", bytes, copyMs);
    std::printf("ratio (engine frame / one frame copy): %.2f\n", copyMs > 0 ? perFrame / copyMs : 0.0);
    std::remove(clip.c_str());
    rmdir(templ.c_str());
    return m.locks.load() == stats.frames ? 0 : 1;
}
