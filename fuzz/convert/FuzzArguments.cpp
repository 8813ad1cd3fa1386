// The converter's argument vectors: the input split at NUL bytes into argv (argv[0] included).
// Besides not crashing, an accepted vector must describe a job the converter can run: an input and
// an output, a start and duration that are not negative, a frame rate that is a positive fraction.
#include "convert/ConvertArguments.h"

#include "support/FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using orbi::fuzz::Printable;
using orbi::fuzz::Require;
namespace cv = orbi::convert;

// The value parsers on their own, for every piece of the vector.
void CheckValueParsers(const std::string& text) {
    std::int64_t us = -7;
    if (cv::ParseTimeText(text, us))
        Require(us >= 0, "an accepted time is not negative",
                [&] { return std::string(Printable(text) + " -> " + std::to_string(us)); });
    std::int64_t bps = -7;
    if (cv::ParseBitRateText(text, bps))
        Require(bps >= 1000 && bps <= 10000000000LL, "an accepted bit rate lies in 1 kbit/s .. 10 Gbit/s",
                [&] { return std::string(Printable(text) + " -> " + std::to_string(bps)); });
    int num = -7, den = -7;
    if (cv::ParseFrameRateText(text, num, den))
        Require(num > 0 && den > 0, "an accepted frame rate is a positive fraction", [&] {
            return std::string(Printable(text) + " -> " + std::to_string(num) + "/" + std::to_string(den));
        });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> pieces(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            pieces.emplace_back();
        else
            pieces.back().push_back(char(data[i]));
    }
    std::vector<const char*> argv;
    for (const std::string& p : pieces) {
        argv.push_back(p.c_str());
        CheckValueParsers(p);
    }
    cv::ParsedJob job;
    const cv::ParseResult r = cv::ParseConvertArguments(int(argv.size()), argv.data(), job);
    if (!r.ok) {
        Require(!r.error.empty(), "a refused vector says why");
        return 0;
    }
    const std::string& last = pieces.back();
    if (job.kind == cv::JobKind::Merge) {
        Require(!job.merge.list.empty() && job.merge.output == last, "a merge names its list and output");
        return 0;
    }
    const cv::StitchOptions& st = job.stitch;
    Require(!st.input.empty() && st.output == last && st.output[0] != '-',
            "a stitch names its input and its output (the last element)");
    Require(st.startUs >= 0 && (st.durationUs >= 0 || st.durationUs == -1), "the span is not negative",
            [&] { return std::string(std::to_string(st.startUs) + " + " + std::to_string(st.durationUs)); });
    Require((st.frameRateNum == 0 && st.frameRateDen == 1) || (st.frameRateNum > 0 && st.frameRateDen > 0),
            "the frame rate is kept or a positive fraction", [&] {
                return std::string(std::to_string(st.frameRateNum) + "/" + std::to_string(st.frameRateDen));
            });
    Require(st.refs == -1 || (st.refs >= 1 && st.refs <= 16), "the reference count is default or 1..16");
    Require(st.bFrames == -1 || (st.bFrames >= 0 && st.bFrames <= 16),
            "the B-frame count is default or 0..16");
    return 0;
}
