/*
 * Exercises the parser that turns an ffmpeg-style argument vector into a ParsedJob of kind Stitch
 * or Merge. It also covers the time, bit-rate and frame-rate text parsers, concat list quoting and
 * parsing, the JobControl progress and stop singleton, and the error-text table. Each parse test
 * builds a vector of C strings and passes it to ParseConvertArguments through ParseVec. One
 * ParsedJob is reused across the calls in a test, so later expectations also confirm that options
 * left out of a vector come back as defaults rather than values left over from the previous parse.
 * JobControl is a single process-wide instance, so the progress test detaches its callback before
 * the local state it points at goes away.
 */
#include "convert/ConvertArguments.h"
#include "convert/ConcatList.h"
#include "convert/JobControl.h"
#include "convert/convert.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace orbi::convert;

namespace {

// Taking the vector by value gives a const char** whose length equals argc. The array carries no
// trailing null, so argc is the only bound handed to the parser.
ParseResult ParseVec(std::vector<const char*> v, ParsedJob& job) {
    return ParseConvertArguments(int(v.size()), v.data(), job);
}

} // namespace

TEST(ConvertArguments, StitchingVectorsOfEachQuality) {
    // Low, Medium and High as the stitching dialog builds them.
    ParsedJob job;
    ASSERT_TRUE(
        ParseVec({"ffmpeg",   "-d",       "-ss",   "00:00:05", "-i",  "/in/a.mp4",  "-t",
                  "00:01:30", "-b:v",     "4096k", "-r",       "15",  "-profile:v", "main",
                  "-preset",  "veryfast", "-refs", "1",        "-bf", "0",          "/out/a_orbivanta_0.mp4"},
                 job)
            .ok);
    EXPECT_EQ(job.kind, JobKind::Stitch);
    EXPECT_EQ(job.stitch.input, "/in/a.mp4");
    EXPECT_EQ(job.stitch.output, "/out/a_orbivanta_0.mp4");
    // "-ss 00:00:05" is 5 s, or 5 × 1,000,000 = 5000000 microseconds; "-t 00:01:30" is 90 s, or
    // 90000000.
    EXPECT_EQ(job.stitch.startUs, 5000000);
    EXPECT_EQ(job.stitch.durationUs, 90000000);
    // The k suffix multiplies by 1000, not 1024: 4096k gives 4096 × 1000 = 4096000.
    EXPECT_EQ(job.stitch.bitRate, 4096000);
    EXPECT_EQ(job.stitch.frameRateNum, 15);
    // An integer -r value is stored with denominator 1.
    EXPECT_EQ(job.stitch.frameRateDen, 1);
    EXPECT_EQ(job.stitch.profile, "main");
    EXPECT_EQ(job.stitch.preset, "veryfast");
    EXPECT_EQ(job.stitch.refs, 1);
    EXPECT_EQ(job.stitch.bFrames, 0);

    ASSERT_TRUE(
        ParseVec({"ffmpeg", "-d", "-ss", "00:00:00", "-i", "in.mp4", "-t", "00:00:02", "-b:v", "10000k",
                  "-profile:v", "main", "-preset", "veryfast", "-refs", "2", "-bf", "1", "out.mp4"},
                 job)
            .ok);
    EXPECT_EQ(job.stitch.bitRate, 10000000);
    // This vector has no -r, so frameRateNum reads 0 even though the previous parse into the same
    // job set it to 15.
    EXPECT_EQ(job.stitch.frameRateNum, 0);
    EXPECT_EQ(job.stitch.refs, 2);
    EXPECT_EQ(job.stitch.bFrames, 1);

    ASSERT_TRUE(ParseVec({"ffmpeg", "-d", "-ss", "00:00:00", "-i", "in.mp4", "-t", "10:00:00", "-b:v",
                          "20000k", "out.mp4"},
                         job)
                    .ok);
    EXPECT_EQ(job.stitch.bitRate, 20000000);
    // Ten hours is 36000 s; the int64_t cast keeps 36000 × 1000000 from overflowing int.
    EXPECT_EQ(job.stitch.durationUs, int64_t(36000) * 1000000);
    EXPECT_TRUE(job.stitch.profile.empty());
    // With no -refs, refs is -1, which keeps "not given" apart from a real count of 0.
    EXPECT_EQ(job.stitch.refs, -1);
}

TEST(ConvertArguments, MergeVector) {
    ParsedJob job;
    // The merge form is exactly -f concat, -i with the list file, -c copy, and then the output,
    // with no -d.
    ASSERT_TRUE(
        ParseVec({"ffmpeg", "-f", "concat", "-i", "/t/filelist.txt", "-c", "copy", "/o/m.mp4"}, job).ok);
    EXPECT_EQ(job.kind, JobKind::Merge);
    EXPECT_EQ(job.merge.list, "/t/filelist.txt");
    EXPECT_EQ(job.merge.output, "/o/m.mp4");
}

TEST(ConvertArguments, MalformedVectorsFail) {
    struct Case {
        const char* what;
        std::vector<const char*> argv;
    };
    // Every case must fail and also carry a non-empty error message; what labels the case in the
    // failure output. The null and empty program-name cases show argv[0] is checked too, and the
    // last case shows -d combined with -f concat is refused rather than one of them winning.
    const std::vector<Case> cases = {
        {"unknown option", {"ffmpeg", "-d", "-i", "in.mp4", "-vf", "x", "out.mp4"}},
        {"missing value before output", {"ffmpeg", "-d", "-i", "in.mp4", "-t", "out.mp4"}},
        {"option as last element", {"ffmpeg", "-d", "-i", "in.mp4", "-bf"}},
        {"null entry", {"ffmpeg", "-d", "-i", nullptr, "out.mp4"}},
        {"empty entry", {"ffmpeg", "-d", "-i", "", "out.mp4"}},
        {"null program name", {nullptr, "-d", "-i", "in.mp4", "out.mp4"}},
        {"empty program name", {"", "-f", "concat", "-i", "l.txt", "-c", "copy", "out.mp4"}},
        {"no input", {"ffmpeg", "-d", "-t", "00:00:01", "out.mp4"}},
        {"two inputs", {"ffmpeg", "-d", "-i", "a.mp4", "-i", "b.mp4", "out.mp4"}},
        {"neither stitch nor merge", {"ffmpeg", "-i", "in.mp4", "out.mp4"}},
        {"bad time", {"ffmpeg", "-d", "-ss", "00:61:00", "-i", "in.mp4", "out.mp4"}},
        {"negative time", {"ffmpeg", "-d", "-ss", "-5", "-i", "in.mp4", "out.mp4"}},
        {"bad rate", {"ffmpeg", "-d", "-i", "in.mp4", "-b:v", "fast", "out.mp4"}},
        {"bad frame rate", {"ffmpeg", "-d", "-i", "in.mp4", "-r", "0", "out.mp4"}},
        {"bad profile", {"ffmpeg", "-d", "-i", "in.mp4", "-profile:v", "extreme", "out.mp4"}},
        {"bad preset", {"ffmpeg", "-d", "-i", "in.mp4", "-preset", "warp", "out.mp4"}},
        {"bad refs", {"ffmpeg", "-d", "-i", "in.mp4", "-refs", "99", "out.mp4"}},
        {"bad bf", {"ffmpeg", "-d", "-i", "in.mp4", "-bf", "-1", "out.mp4"}},
        {"only program name", {"ffmpeg"}},
        {"concat without copy", {"ffmpeg", "-f", "concat", "-i", "l.txt", "out.mp4"}},
        {"other format", {"ffmpeg", "-f", "mpegts", "-i", "l.txt", "-c", "copy", "out.mp4"}},
        {"re-encoding merge", {"ffmpeg", "-f", "concat", "-i", "l.txt", "-c", "libx264", "out.mp4"}},
        {"merge mixed with stitching",
         {"ffmpeg", "-d", "-f", "concat", "-i", "l.txt", "-c", "copy", "out.mp4"}},
    };
    for (const Case& c : cases) {
        ParsedJob job;
        ParseResult r = ParseVec(c.argv, job);
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_FALSE(r.error.empty()) << c.what;
    }
    ParsedJob job;
    // A positive argc paired with a null argv array must also be refused.
    EXPECT_FALSE(ParseConvertArguments(3, nullptr, job).ok);
}

TEST(ConvertArguments, TimeRateAndFrameRateTexts) {
    struct TimeCase {
        const char* text;
        int64_t us; // -1: must fail
    };
    // Accepted forms are HH:MM:SS with an optional fraction, MM:SS, and plain seconds; hours have
    // no upper limit. For example 01:02:03.500 is 3600 + 120 + 3.5 = 3723.5 s, or 3723500000 µs.
    // Empty text, more than three fields, a field of 60 or more, letters, and a fraction outside
    // the last field all fail.
    for (const TimeCase& c : std::vector<TimeCase>{{"00:00:00", 0},
                                                   {"00:01:30", 90000000},
                                                   {"123:00:00", int64_t(123) * 3600 * 1000000},
                                                   {"01:02:03.500", 3723500000},
                                                   {"2.25", 2250000},
                                                   {"01:30", 90000000},
                                                   {"", -1},
                                                   {"1:2:3:4", -1},
                                                   {"00:00:60", -1},
                                                   {"ab", -1},
                                                   {"00:00.5:00", -1}}) {
        int64_t us = 0;
        bool ok = ParseTimeText(c.text, us);
        EXPECT_EQ(ok, c.us >= 0) << c.text;
        if (ok) {
            EXPECT_EQ(us, c.us) << c.text;
        }
    }
    int64_t bps = 0;
    // M multiplies by 1000000. A bare suffix fails, and so does 1 while 800000 passes, so very
    // small rates are refused.
    EXPECT_TRUE(ParseBitRateText("2M", bps));
    EXPECT_EQ(bps, 2000000);
    EXPECT_TRUE(ParseBitRateText("800000", bps));
    EXPECT_EQ(bps, 800000);
    EXPECT_FALSE(ParseBitRateText("k", bps));
    EXPECT_FALSE(ParseBitRateText("1", bps));
    int num = 0, den = 0;
    EXPECT_TRUE(ParseFrameRateText("30000/1001", num, den));
    EXPECT_EQ(num, 30000);
    EXPECT_EQ(den, 1001);
    // Decimal rates are kept in thousandths: 29.97 becomes 29970/1000.
    EXPECT_TRUE(ParseFrameRateText("29.97", num, den));
    EXPECT_EQ(num, 29970);
    EXPECT_EQ(den, 1000);
    EXPECT_FALSE(ParseFrameRateText("1/0", num, den));
    // Rates too small for thousandths would come out as 0/1000, which means "keep the timing".
    for (const char* tiny : {"0.0001", "1e-9", "0.00049"})
        EXPECT_FALSE(ParseFrameRateText(tiny, num, den)) << tiny << " -> " << num << "/" << den;
    // 0.0005 × 1000 = 0.5 rounds up to 1/1000, the smallest accepted rate, while 0.00049 gives
    // 0.49, which rounds to 0 and is refused.
    EXPECT_TRUE(ParseFrameRateText("0.0005", num, den));
    EXPECT_EQ(num, 1);
    EXPECT_EQ(den, 1000);
}

TEST(ConcatList, QuotesApostrophesAndRejectsNonFiles) {
    const std::string tricky = "/media/it's a \"clip\" – ü.mp4";
    // Each apostrophe becomes '\'' (close the quote, an escaped quote, reopen the quote). Double
    // quotes and non-ASCII bytes pass through unchanged.
    std::string line = ConcatList::QuoteLine(tricky);
    EXPECT_EQ(line, "file '/media/it'\\''s a \"clip\" – ü.mp4'\n");
    std::vector<std::string> paths;
    // Parse skips the ffconcat header, comment lines and CRLF endings, and unquotes entries back
    // to the original path. Relative entries get the base directory prepended. An empty return
    // string means success.
    ASSERT_EQ(ConcatList::Parse("ffconcat version 1.0\n# comment\r\n" + line + "file 'rel.mp4'\r\n", "/base/",
                                paths),
              "");
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(paths[0], tricky);
    EXPECT_EQ(paths[1], "/base/rel.mp4");

    // URLs, unquoted names with spaces, unterminated quotes, other directives, lists with no file
    // entry, and paths containing a colon must each return an error text.
    for (const char* bad : {"file 'http://example.invalid/a.mp4'\n", "file a b\n", "file 'unterminated\n",
                            "duration 5\n", "", "# only a comment\n", "file 'x:y.mp4'\n"}) {
        EXPECT_NE(ConcatList::Parse(bad, "/base/", paths), "") << bad;
    }
}

TEST(JobControl, ProgressIsClampedMonotonicAndCarriesTheUserPointer) {
    struct Seen {
        std::vector<float> values;
        std::set<void*> users;
    } seen;
    auto cb = [](float p, void* user) {
        auto* s = static_cast<Seen*>(user);
        s->values.push_back(p);
        s->users.insert(user);
    };
    JobControl& c = JobControl::Instance();
    c.SetCallback(cb, &seen);
    c.BeginJob();
    // Each report calls the callback once, even when the value does not move. Values are clamped
    // to 0..100 and never decrease: -5 gives 0, 10 stays 10, 7 stays at 10, and 250 gives 100.
    c.Report(-5, true);
    c.Report(10, true);
    c.Report(7, true); // a late report from a slower stream never moves the bar back
    c.Report(250, true);
    c.EndJob();
    // The callback is detached before seen leaves scope, because the singleton outlives this test.
    c.SetCallback(nullptr, nullptr);
    ASSERT_EQ(seen.values.size(), 4u);
    EXPECT_FLOAT_EQ(seen.values[0], 0.f);
    EXPECT_FLOAT_EQ(seen.values[1], 10.f);
    EXPECT_FLOAT_EQ(seen.values[2], 10.f);
    EXPECT_FLOAT_EQ(seen.values[3], 100.f);
    EXPECT_EQ(seen.users, std::set<void*>{&seen});

    // A stop request outside a job does not leak into the next job.
    c.RequestStop();
    // BeginJob clears any stop request made before it.
    c.BeginJob();
    EXPECT_FALSE(c.StopRequested());
    c.RequestStop();
    EXPECT_TRUE(c.StopRequested());
    c.EndJob();
}

TEST(ConvertErrorText, EveryCodeHasItsOwnSentence) {
    std::set<std::string> texts;
    // Ten distinct codes must yield ten distinct, non-null strings. An unknown code such as 12345
    // must still return a non-null text.
    for (int code : {CONVERT_OK, CONVERT_ERR_CREATE_OUTPUT, CONVERT_ERR_BAD_ARGUMENTS, CONVERT_ERR_INPUT,
                     CONVERT_ERR_NO_CALIBRATION, CONVERT_ERR_DECODER, CONVERT_ERR_ENCODER,
                     CONVERT_ERR_STOPPED, CONVERT_ERR_WRITE, CONVERT_ERR_NO_MEMORY}) {
        const char* t = convert_error_text(code);
        ASSERT_NE(t, nullptr);
        texts.insert(t);
    }
    EXPECT_EQ(texts.size(), 10u);
    EXPECT_NE(convert_error_text(12345), nullptr);
}
