/*
 * Turns an ffmpeg-style argument vector into a stitch or a merge job. ParseConvertArguments checks
 * every entry, takes the last one as the output and walks the options in between. Each option
 * value goes through the small parsers for times, bit rates, frame rates and bounded integers. The
 * number parsers for times, bit rates and non-fraction frame rates share ParseNonNegativeDouble,
 * which accepts only a whole string that strtod reads as a finite, non-negative number. The flags
 * that were seen pick the job: -f or -c selects a merge, -d selects a stitch, and mixing the two
 * fails.
 */
#include "convert/ConvertArguments.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace orbi::convert {
namespace {

bool ParseNonNegativeDouble(const std::string& text, double& value) {
    // Leading signs and spaces are refused before strtod, which would otherwise skip the space or
    // accept a '+'.
    if (text.empty() || text[0] == '-' || text[0] == '+' || text[0] == ' ')
        return false;
    errno = 0;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    // errno catches out-of-range values, the end check makes "12abc" fail, and isfinite refuses
    // "inf" and "nan".
    return errno == 0 && end == text.c_str() + text.size() && std::isfinite(value) && value >= 0.0;
}

bool ParseSmallInt(const std::string& text, int lo, int hi, int& value) {
    if (text.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    // strtol accepts a leading sign, so "+3" passes. The range check then keeps the value in [lo,
    // hi], and every caller here uses a lo of 0 or 1.
    long v = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || end != text.c_str() + text.size() || v < lo || v > hi)
        return false;
    value = static_cast<int>(v);
    return true;
}

ParseResult Fail(std::string why) {
    return {false, std::move(why)};
}

} // namespace

// As an example, "01:02:03.5" splits into 1, 2 and 3.5. That gives 3600 + 120 + 3.5 = 3723.5 s,
// which is 3723500000 µs.
bool ParseTimeText(const std::string& text, int64_t& microseconds) {
    // Split on ':' into at most three fields; the last may carry a fraction.
    double fields[3] = {0, 0, 0};
    int count = 0;
    size_t pos = 0;
    while (true) {
        size_t colon = text.find(':', pos);
        std::string part = text.substr(pos, colon == std::string::npos ? std::string::npos : colon - pos);
        // A fourth field makes the text malformed, because nothing above hours is allowed.
        if (count == 3)
            return false;
        bool last = colon == std::string::npos;
        // Only the last field may carry a fraction, so "1.5:30" fails while "1:30.5" passes.
        if (!last && part.find('.') != std::string::npos)
            return false;
        // Empty fields, as in "1::2", ":30" or "1:", fail here because empty text is refused.
        if (!ParseNonNegativeDouble(part, fields[count]))
            return false;
        ++count;
        if (last)
            break;
        pos = colon + 1;
    }
    double seconds = 0;
    if (count == 1) {
        seconds = fields[0];
    } else if (count == 2) {
        // Every field after the first must be below 60. The leading field is unbounded, so "90:00"
        // gives 5400 s.
        if (fields[1] >= 60)
            return false;
        seconds = fields[0] * 60 + fields[1];
    } else {
        if (fields[1] >= 60 || fields[2] >= 60)
            return false;
        seconds = fields[0] * 3600 + fields[1] * 60 + fields[2];
    }
    // The cap keeps seconds * 1e6, at most 1e15, well inside int64_t for llround.
    if (seconds > 1e9)
        return false;
    microseconds = static_cast<int64_t>(std::llround(seconds * 1e6));
    return true;
}

bool ParseBitRateText(const std::string& text, int64_t& bitsPerSecond) {
    if (text.empty())
        return false;
    double scale = 1;
    std::string digits = text;
    // A single trailing k/K or m/M sets the scale, so "4096k" gives 4096 × 1e3 = 4096000 bit/s.
    // Lowercase m means mega here, not milli.
    char suffix = text.back();
    if (suffix == 'k' || suffix == 'K') {
        scale = 1e3;
        digits.pop_back();
    } else if (suffix == 'M' || suffix == 'm') {
        scale = 1e6;
        digits.pop_back();
    }
    double v = 0;
    if (!ParseNonNegativeDouble(digits, v))
        return false;
    v *= scale;
    if (v < 1000 || v > 1e10) // below 1 kbit/s or above 10 Gbit/s is not a usable video rate
        return false;
    // The cast truncates, so "1000.9" gives 1000.
    bitsPerSecond = static_cast<int64_t>(v);
    return true;
}

bool ParseFrameRateText(const std::string& text, int& num, int& den) {
    // The slash form keeps both integers as given, without reducing them, so "30000/1001" stays
    // 30000/1001.
    size_t slash = text.find('/');
    if (slash != std::string::npos) {
        int n = 0, d = 0;
        if (!ParseSmallInt(text.substr(0, slash), 1, 1000000, n) ||
            !ParseSmallInt(text.substr(slash + 1), 1, 1000000, d))
            return false;
        num = n;
        den = d;
        return true;
    }
    double v = 0;
    if (!ParseNonNegativeDouble(text, v) || v <= 0 || v > 1000)
        return false;
    if (v == std::floor(v)) {
        num = static_cast<int>(v);
        den = 1;
    } else {
        // Kept to thousandths: a rate that rounds to none would read as "keep the input's timing".
        const long long thousandths = std::llround(v * 1000);
        if (thousandths <= 0)
            return false;
        // As an example, "29.97" becomes 29970/1000, not reduced.
        num = static_cast<int>(thousandths);
        den = 1000;
    }
    return true;
}

ParseResult ParseConvertArguments(int argc, const char* const* argv, ParsedJob& job) {
    // The job is reset so that nothing of an earlier job survives. After a failure it may still
    // hold the values parsed before the error.
    job = ParsedJob{};
    if (argc < 2 || argv == nullptr)
        return Fail("too few arguments");
    // The program name too: the interface promises a refusal for any null or empty entry.
    for (int i = 0; i < argc; ++i) {
        if (argv[i] == nullptr)
            return Fail("argument " + std::to_string(i) + " is null");
        if (argv[i][0] == '\0')
            return Fail("argument " + std::to_string(i) + " is empty");
    }
    const std::string output = argv[argc - 1];
    // output[0] exists because empty entries were refused above.
    if (output[0] == '-')
        return Fail("the output path is missing (last argument is '" + output + "')");

    bool stitchFlag = false, haveFormat = false, haveCopy = false;
    std::string format, input;
    StitchOptions& st = job.stitch;
    bool haveStitchOnly = false; // any option that only stitching understands

    int last = argc - 1; // options occupy [1, last)
    // value() never takes the output slot. So for prog -d -i out.mp4, last is 3, and "-i" at 2
    // fails as an option without a value.
    for (int i = 1; i < last; ++i) {
        const std::string opt = argv[i];
        auto value = [&](std::string& out) -> bool {
            if (i + 1 >= last)
                return false;
            out = argv[++i];
            return true;
        };
        std::string v;
        if (opt == "-d") {
            stitchFlag = true;
            continue;
        }
        if (opt == "-y" || opt == "-n" || opt == "-hide_banner")
            continue; // harmless ffmpeg habits; the output is never overwritten while incomplete anyway
        // Every option left in this list takes a value.
        if (opt != "-ss" && opt != "-i" && opt != "-t" && opt != "-b:v" && opt != "-r" &&
            opt != "-profile:v" && opt != "-preset" && opt != "-refs" && opt != "-bf" && opt != "-f" &&
            opt != "-c")
            return Fail("unknown option '" + opt + "'");
        if (!value(v))
            return Fail("option '" + opt + "' has no value");
        if (opt == "-i") {
            if (!input.empty())
                return Fail("more than one input");
            input = v;
        } else if (opt == "-f") {
            haveFormat = true;
            format = v;
        } else if (opt == "-c") {
            if (v != "copy")
                return Fail("only '-c copy' is supported");
            haveCopy = true;
        } else {
            // Every option other than -i, -f and -c is stitch-only. If such an option is given
            // twice, the later value overwrites the earlier one.
            haveStitchOnly = true;
            if (opt == "-ss") {
                if (!ParseTimeText(v, st.startUs))
                    return Fail("bad start time '" + v + "'");
            } else if (opt == "-t") {
                if (!ParseTimeText(v, st.durationUs))
                    return Fail("bad duration '" + v + "'");
            } else if (opt == "-b:v") {
                if (!ParseBitRateText(v, st.bitRate))
                    return Fail("bad bit rate '" + v + "'");
            } else if (opt == "-r") {
                if (!ParseFrameRateText(v, st.frameRateNum, st.frameRateDen))
                    return Fail("bad frame rate '" + v + "'");
            } else if (opt == "-profile:v") {
                if (v != "baseline" && v != "main" && v != "high")
                    return Fail("unsupported profile '" + v + "'");
                st.profile = v;
            } else if (opt == "-preset") {
                static const char* kPresets[] = {"ultrafast", "superfast", "veryfast", "faster",   "fast",
                                                 "medium",    "slow",      "slower",   "veryslow", "placebo"};
                bool known = false;
                for (const char* p : kPresets)
                    known = known || v == p;
                if (!known)
                    return Fail("unknown preset '" + v + "'");
                st.preset = v;
            } else if (opt == "-refs") {
                if (!ParseSmallInt(v, 1, 16, st.refs))
                    return Fail("bad reference count '" + v + "'");
            } else if (opt == "-bf") {
                if (!ParseSmallInt(v, 0, 16, st.bFrames))
                    return Fail("bad B-frame count '" + v + "'");
            }
        }
    }
    if (input.empty())
        return Fail("no input ('-i') given");

    // Either -f or -c picks the merge form. That form then needs both "-f concat" and "-c copy"
    // and no stitch option, and the -i value names the list.
    if (haveFormat || haveCopy) {
        if (stitchFlag || haveStitchOnly)
            return Fail("merge options mixed with stitching options");
        if (!haveFormat || format != "concat")
            return Fail("only the concat format can be merged");
        if (!haveCopy)
            return Fail("merging needs '-c copy'");
        job.kind = JobKind::Merge;
        job.merge.list = input;
        job.merge.output = output;
        return {true, {}};
    }
    // A vector with only -i, or with -i and skipped habits such as -y, is neither form.
    if (!stitchFlag)
        return Fail("neither a stitching ('-d') nor a merge ('-f concat') job");
    job.kind = JobKind::Stitch;
    st.input = input;
    st.output = output;
    return {true, {}};
}

} // namespace orbi::convert
