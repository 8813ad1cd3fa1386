// Subtitle files read through FFmpeg and drawn by libass: SubRip and ASS, timing, placement at the
// bottom of the surface, and refusals that keep the track shown before.
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "engine/SubtitleTrack.h"
#include "support/MediaFolder.h"

namespace {

// Writes the text in binary mode so line ends stay as given, and returns the path.
std::string Write(const orbi::test::MediaFolder& media, const std::string& name, const std::string& text) {
    const std::string path = media.Path(name);
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// Two cues, 1 to 3 s and 5 to 6 s; the second is non-ASCII UTF-8 text.
const char* const kSrt = "1\n00:00:01,000 --> 00:00:03,000\nHello at the bottom\n\n"
                         "2\n00:00:05,000 --> 00:00:06,000\n第二行字幕\n";

// One event from 2 to 4 s; the Default style's Alignment field is 2, bottom centre in ASS
// numbering, with a 10 pixel vertical margin.
const char* const kAss =
    "[Script Info]\nScriptType: v4.00+\nPlayResX: 640\nPlayResY: 360\n\n"
    "[V4+ Styles]\nFormat: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, "
    "OutlineColour, BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, "
    "Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\n"
    "Style: Default,Noto Sans CJK SC,24,&H00FFFFFF,&H000000FF,&H00000000,&H00000000,0,0,0,0,"
    "100,100,0,0,1,2,0,2,10,10,10,1\n\n"
    "[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
    "Dialogue: 0,0:00:02.00,0:00:04.00,Default,,0,0,0,,From an ASS file\n";

} // namespace

TEST(SubtitleTrack, ShowsEachEventInItsTimeAtTheBottomCentre) {
    orbi::test::MediaFolder media;
    // inside, before and after are milliseconds: one time within a cue and two outside it.
    struct Case {
        const char* name;
        const char* text;
        int64_t inside;
        int64_t before;
        int64_t after;
    };
    // c.srt reuses kSrt but tests its second cue: 5500 inside, 4500 between the cues, 6500 past
    // the end.
    const Case cases[] = {{"a.srt", kSrt, 2000, 500, 3500},
                          {"b.ass", kAss, 3000, 1500, 4500},
                          {"c.srt", kSrt, 5500, 4500, 6500}};
    for (const Case& c : cases) {
        SubtitleTrack track;
        std::string error;
        ASSERT_TRUE(track.Load(Write(media, c.name, c.text), &error)) << c.name << ": " << error;
        EXPECT_GE(track.EventCount(), 1) << c.name;
        ScreenOverlay out;
        track.Render(c.inside, 1280, 720, out);
        ASSERT_FALSE(out.Empty()) << c.name << " at " << c.inside;
        // On the 1280 x 720 surface the text's top must sit below y 360 and its bottom no lower
        // than 720.
        EXPECT_GT(out.y, 720 / 2) << c.name << ": in the lower half";
        EXPECT_LE(out.y + out.height, 720) << c.name;
        const int centre = out.x + out.width / 2;
        // The box's middle must be within 40 pixels of 640.
        EXPECT_NEAR(centre, 640, 40) << c.name << ": centred";
        int opaque = 0;
        // Alpha is every fourth byte from index 3; more than 50 bytes above 200 means text was
        // actually drawn.
        for (size_t i = 3; i < out.rgba.size(); i += 4) {
            opaque += out.rgba[i] > 200;
        }
        EXPECT_GT(opaque, 50) << c.name << ": glyphs were drawn";
        for (int64_t t : {c.before, c.after}) {
            // Outside the cue the overlay must stay empty.
            ScreenOverlay none;
            track.Render(t, 1280, 720, none);
            EXPECT_TRUE(none.Empty()) << c.name << " at " << t;
        }
    }
}

TEST(SubtitleTrack, RefusesFilesWithoutSubtitlesAndKeepsTheLoadedTrack) {
    orbi::test::MediaFolder media;
    SubtitleTrack track;
    std::string error;
    ASSERT_TRUE(track.Load(Write(media, "ok.srt", kSrt), &error)) << error;
    for (const std::string& bad : {media.Path("missing.srt"), Write(media, "empty.srt", ""),
                                   Write(media, "noise.srt", std::string("\x01\x02garbage\xff", 11))}) {
        // Cleared so each refusal must supply its own message.
        error.clear();
        EXPECT_FALSE(track.Load(bad, &error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
    // After three refused loads, the first track still renders its 1 to 3 s cue at 2000 ms.
    EXPECT_TRUE(track.Loaded());
    ScreenOverlay out;
    track.Render(2000, 640, 360, out);
    EXPECT_FALSE(out.Empty()) << "the earlier track still shows";
}
