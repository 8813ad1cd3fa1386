// The transcoding chain handed to libVLC, built from arbitrary settings (see ChainFields.h). The
// chain must read back, by libVLC's rules for chain values, as exactly the options the settings
// ask for: whatever the output path holds stays inside its quoted value and comes back unchanged,
// and no other text can add or end an option or a block.
#include "transcode/TranscodeChain.h"

#include "ChainFields.h"
#include "support/FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>

namespace {

using orbi::fuzz::Printable;
using orbi::fuzz::Require;

using Options = std::map<std::string, std::string>;

// One "{name[=value],...}" block at `pos` (just after its opening brace) up to its closing brace.
// A value is either double-quoted, where a backslash takes the next character literally, or bare
// up to the next comma or closing brace. Returns false on anything else.
bool ReadBlock(const std::string& chain, std::size_t& pos, Options& options) {
    while (pos < chain.size()) {
        std::string name;
        while (pos < chain.size() && chain[pos] >= 'a' && chain[pos] <= 'z')
            name += chain[pos++];
        if (name.empty() || options.count(name) != 0)
            return false;
        std::string value;
        if (pos < chain.size() && chain[pos] == '=') {
            ++pos;
            if (pos < chain.size() && chain[pos] == '"') {
                ++pos;
                bool closed = false;
                while (pos < chain.size()) {
                    const char c = chain[pos++];
                    if (c == '\\' && pos < chain.size()) {
                        value += chain[pos++];
                    } else if (c == '"') {
                        closed = true;
                        break;
                    } else {
                        value += c;
                    }
                }
                if (!closed)
                    return false;
            } else {
                while (pos < chain.size() && chain[pos] != ',' && chain[pos] != '}') {
                    const char c = chain[pos++];
                    if (c == '{' || c == '"' || c == '\'' || c == '\\' || c == ':' || c == '=')
                        return false;
                    value += c;
                }
                if (value.empty())
                    return false;
            }
        }
        options[name] = value;
        if (pos < chain.size() && chain[pos] == ',') {
            ++pos;
            continue;
        }
        if (pos < chain.size() && chain[pos] == '}') {
            ++pos;
            return true;
        }
        return false;
    }
    return false;
}

bool StartsWith(const std::string& s, std::size_t pos, const std::string& prefix) {
    return s.compare(pos, prefix.size(), prefix) == 0;
}

void CheckChain(const TranscodeSettings& s) {
    const std::string chain = TranscodeChain::Build(s);
    const std::string head = "--sout=#transcode{";
    Require(StartsWith(chain, 0, head), "the chain starts with the transcode block",
            [&] { return std::string(Printable(chain)); });
    std::size_t pos = head.size();
    Options transcode, out;
    Require(ReadBlock(chain, pos, transcode), "the transcode block reads back",
            [&] { return std::string(Printable(chain)); });
    Require(StartsWith(chain, pos, ":std{"), "the output block follows",
            [&] { return std::string(Printable(chain)); });
    pos += 5;
    Require(ReadBlock(chain, pos, out) && pos == chain.size(),
            "the output block reads back and ends the chain", [&] { return std::string(Printable(chain)); });

    Require(out.size() == 3 && out["access"] == "file" &&
                out["mux"] == TranscodeChain::ContainerMux(s.container),
            "the output block writes a file with the container's muxer",
            [&] { return std::string(Printable(chain)); });
    Require(out["dst"] == s.outputPath, "the output path comes back unchanged",
            [&] { return std::string(Printable(out["dst"]) + " vs " + Printable(s.outputPath)); });

    static const std::set<std::string> known = {"vcodec",      "vb",     "fps",     "scale",    "width",
                                                "height",      "acodec", "ab",      "channels", "samplerate",
                                                "deinterlace", "scodec", "soverlay"};
    for (const auto& option : transcode) {
        const std::string& name = option.first;
        Require(known.count(name) != 0, "the transcode block holds only known options", [&] { return name; });
    }
    Require(transcode["vcodec"] == (s.videoOn ? TranscodeChain::VideoCodecCode(s.videoCodec) : "none"),
            "the video codec is the table's code");
    Require(transcode["acodec"] == (s.audioOn ? TranscodeChain::AudioCodecCode(s.audioCodec) : "none"),
            "the audio codec is the table's code");
    if (s.subtitlesOn)
        Require(transcode["scodec"] == TranscodeChain::SubtitleCodecCode(s.subtitleCodec),
                "the subtitle codec is the table's code");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    CheckChain(orbi::fuzz::SettingsFromFields(orbi::fuzz::SplitFields(text)));

    // The quoting on its own, for the whole input as one value.
    const std::string quoted = TranscodeChain::QuoteValue(text);
    Options one;
    std::size_t pos = 0;
    const std::string block = "v=" + quoted + "}";
    Require(ReadBlock(block, pos, one) && pos == block.size() && one["v"] == text,
            "a quoted value reads back as itself", [&] { return std::string(Printable(text)); });
    return 0;
}
