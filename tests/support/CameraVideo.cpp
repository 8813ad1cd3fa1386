/*
 * Makes MP4 camera videos for tests. MakePlainVideo and MakeCameraVideo generate a clip with the
 * shared clip maker, and MakeCameraVideo then embeds a camera payload (type plus lens block)
 * through the record writer. MakeProjectedCameraVideo draws the moving panorama for each frame,
 * projects it through a default lens into raw 4:2:0, encodes that with ffmpeg and embeds the
 * matching lens block. Intermediate files are written next to the target path and removed
 * afterwards.
 */
#include "support/CameraVideo.h"

#include "support/Process.h"
#include "support/TestClip.h"

#include "Projector.h"
#include "RecordWriter.h"

#include <cstdio>
#include <fstream>
#include <vector>

namespace orbi::test {

namespace {

TestClip ClipOf(const CameraVideo& video) {
    TestClip clip;
    clip.width = video.width;
    clip.height = video.height;
    clip.seconds = video.seconds;
    clip.fps = video.fps;
    clip.audio = video.audio;
    clip.audioChannels = video.audioChannels;
    // Every clip built here gets a key frame every 10 frames, whatever its fps.
    clip.keyInterval = 10;
    return clip;
}

std::string Embed(const std::string& encoded, const std::string& path, int cameraType,
                  const std::vector<uint8_t>& lensBlock) {
    const int rc = orbi::recordwriter::EmbedInMp4File(
        encoded, path, orbi::recordwriter::BuildCameraPayload(uint32_t(cameraType), lensBlock));
    // The intermediate encode is removed whether or not embedding succeeded.
    std::remove(encoded.c_str());
    return rc == 0 ? std::string() : "the record writer failed with " + std::to_string(rc);
}

} // namespace

std::string MakePlainVideo(const std::string& path, const CameraVideo& video) {
    return MakeTestClip(path, ClipOf(video));
}

std::string MakeCameraVideo(const std::string& path, const CameraVideo& video) {
    const std::string raw = path + ".raw.mp4";
    const std::string err = MakeTestClip(raw, ClipOf(video));
    if (!err.empty()) {
        return err;
    }
    std::vector<uint8_t> lens;
    if (video.cameraType == 1) {
        // The single-fisheye block uses fixed numbers that do not depend on video.width or
        // video.height.
        lens = orbi::recordwriter::BuildSingleFisheyeLensBlock(960.0f, 540.0f, 520.0f);
    } else {
        lens = orbi::recordwriter::BuildDoubleFisheyeLensBlock(
            orbi::recordwriter::DefaultDoubleFisheyeCameraPara());
    }
    return Embed(raw, path, video.cameraType, lens);
}

std::string MakeProjectedCameraVideo(const std::string& path, const CameraVideo& video, int panoWidth) {
    // Rounds to the nearest whole frame: 1.0 s at 30 fps gives 30 frames, and 0.5 s at 25 fps
    // gives 12.5 + 0.5, truncated to 13.
    const int frames = int(video.seconds * video.fps + 0.5);
    orbi::ProjectionTable table;
    std::vector<uint8_t> lensBlock;
    orbi::RemapStatus st;
    if (video.cameraType == 1) {
        const orbi::SingleFisheyeLens lens = orbi::DefaultSingleFisheyeLens();
        lensBlock = orbi::SerializeSingleFisheyeLens(lens);
        st = orbi::BuildSingleFisheyeProjection(lens, video.width, video.height, panoWidth, panoWidth / 2,
                                                &table);
    } else {
        // The double fisheye always uses the default lens with its seam overlap here.
        const orbi::DoubleFisheyeLens lens = orbi::DefaultDoubleFisheyeLens(true);
        lensBlock = orbi::SerializeDoubleFisheyeLens(lens);
        st = orbi::BuildDoubleFisheyeProjection(lens, video.width, panoWidth, panoWidth / 2, &table);
    }
    if (st != orbi::RemapStatus::Ok) {
        return std::string("projection table: ") + orbi::RemapStatusText(st);
    }
    const std::string raw = path + ".yuv", encoded = path + ".raw.mp4";
    {
        std::ofstream out(raw, std::ios::binary);
        const int cw = video.width, ch = video.height, ccw = (cw + 1) / 2, cch = (ch + 1) / 2;
        // The camera buffer holds luma plus two chroma planes rounded up to ceil(w/2) by
        // ceil(h/2), the same layout Planes uses.
        std::vector<uint8_t> cam(size_t(cw) * ch + 2 * size_t(ccw) * cch);
        const orbi::PlanarView camera{cam.data(),
                                      cam.data() + size_t(cw) * ch,
                                      cam.data() + size_t(cw) * ch + size_t(ccw) * cch,
                                      cw,
                                      ccw,
                                      ccw,
                                      cw,
                                      ch};
        const int pw = panoWidth, ph = panoWidth / 2;
        // The panorama's chroma planes are pw/2 by ph/2 rounded down; for example, panoWidth 1000
        // gives 500 rows and 500x250 chroma planes.
        std::vector<uint8_t> pano(size_t(pw) * ph + 2 * size_t(pw / 2) * (ph / 2));
        const orbi::PlanarView panoView{pano.data(),
                                        pano.data() + size_t(pw) * ph,
                                        pano.data() + size_t(pw) * ph + size_t(pw / 2) * (ph / 2),
                                        pw,
                                        pw / 2,
                                        pw / 2,
                                        pw,
                                        ph};
        // A read-only view of the same panorama buffer, which is redrawn in place before each
        // projection.
        const orbi::ConstPlanarView panoIn{panoView.y, panoView.cb, panoView.cr, pw, pw / 2, pw / 2, pw, ph};
        for (int k = 0; k < frames; ++k) {
            // The phase k/frames starts at 0 and approaches 1 without reaching it; for example, 30
            // frames give phases 0, 1/30, up to 29/30.
            orbi::DrawTestPanorama(panoView, double(k) / double(frames));
            if (orbi::ProjectFrame(table, panoIn, camera) != orbi::RemapStatus::Ok) {
                std::remove(raw.c_str());
                return "projecting a frame failed";
            }
            // Frames are appended back to back as headerless raw YUV; ffmpeg is given their size
            // and rate through the arguments below.
            out.write(reinterpret_cast<const char*>(cam.data()), std::streamsize(cam.size()));
        }
        if (!out) {
            std::remove(raw.c_str());
            return "cannot write " + raw;
        }
    }
    char size[32], rate[16], dur[32];
    std::snprintf(size, sizeof size, "%dx%d", video.width, video.height);
    std::snprintf(rate, sizeof rate, "%d", video.fps);
    // The duration is the whole-frame count divided by fps; 13 frames at 25 fps gives 0.520, used
    // both as the sine length and as -t.
    std::snprintf(dur, sizeof dur, "%.3f", double(frames) / video.fps);
    // yuvj420p tells ffmpeg the raw input is full-range 4:2:0 in the plane order written above.
    std::vector<std::string> args = {"ffmpeg", "-nostdin", "-y",       "-v",       "error",
                                     "-f",     "rawvideo", "-pix_fmt", "yuvj420p", "-s",
                                     size,     "-r",       rate,       "-i",       raw};
    if (video.audio) {
        args.insert(args.end(),
                    {"-f", "lavfi", "-i", std::string("sine=frequency=440:sample_rate=48000:duration=") + dur,
                     "-c:a", "aac", "-b:a", "64k"});
    }
    // -g 10 gives the same key-frame spacing as the clips from ClipOf; crf 12 keeps the encode
    // close to the projected frames.
    args.insert(args.end(), {"-c:v", "libx264", "-preset", "ultrafast", "-crf", "12", "-g", "10", "-pix_fmt",
                             "yuvj420p", "-t", dur, encoded});
    const int rc = RunProcess(args);
    // The raw frames are removed once ffmpeg has run, whatever its result.
    std::remove(raw.c_str());
    if (rc != 0) {
        std::remove(encoded.c_str());
        return "ffmpeg could not encode " + encoded;
    }
    return Embed(encoded, path, video.cameraType, lensBlock);
}

} // namespace orbi::test
