/*
 * Reads each path's stream fields through one MediaInfoObject and compares them with the first
 * path's, returning the user message at the first unstitched, unreadable or mismatching file. An
 * empty or single-entry list returns an empty string.
 */
#include "converter/MergeInputCheck.h"

#include "calibration/StitchedFile.h"

namespace orbi::converter {
namespace {
// These arrays run in parallel: kVideoNames[i] names kVideoFields[i] in the message, and Streams
// keeps the same order.
const char* const kVideoFields[4] = {"Format", "Width", "Height", "FrameRate"};
const char* const kVideoNames[4] = {"video codec", "picture width", "picture height", "frame rate"};
const char* const kAudioFields[3] = {"Format", "Channel(s)", "SamplingRate"};
const char* const kAudioNames[3] = {"audio codec", "audio channels", "audio sampling rate"};
} // namespace

bool MergeInputCheck::Read(const std::string& path, Streams& streams) {
    // With an unusable library, every file is reported as unreadable.
    if (!info_.Valid() || !info_.Open(path)) {
        return false;
    }
    for (int i = 0; i < 4; ++i) {
        streams.video[i] = info_.Get(MediaStreamKind::Video, kVideoFields[i]);
    }
    for (int i = 0; i < 3; ++i) {
        streams.audio[i] = info_.Get(MediaStreamKind::Audio, kAudioFields[i]);
    }
    // Closed before returning, so the next Read can open another file with the same object.
    info_.Close();
    // Only codec and width must be present; a file without audio yields empty audio strings, which
    // match another file without audio.
    return !streams.video[0].empty() && !streams.video[1].empty();
}

std::string MergeInputCheck::Check(const std::vector<std::string>& paths) {
    Streams first;
    for (size_t n = 0; n < paths.size(); ++n) {
        const std::string& path = paths[n];
        // Only a result of exactly 1 passes.
        if (IsStitchedFile(path) != 1) {
            return "This file is not yet stitched, please stitch firstly.\nFile Path:" + path;
        }
        Streams s;
        if (!Read(path, s)) {
            return "This file cannot be read as a video.\nFile Path:" + path;
        }
        // The first file is only recorded; later files are compared with it, not with their
        // predecessor.
        if (n == 0) {
            first = s;
            continue;
        }
        for (int i = 0; i < 4; ++i) {
            if (s.video[i] != first.video[i]) {
                return "These files cannot be joined without re-encoding: the " +
                       std::string(kVideoNames[i]) + " of\n" + path + " (" + s.video[i] +
                       ") differs from that of\n" + paths[0] + " (" + first.video[i] + ").";
            }
        }
        for (int i = 0; i < 3; ++i) {
            if (s.audio[i] != first.audio[i]) {
                return "These files cannot be joined without re-encoding: the " +
                       std::string(kAudioNames[i]) + " of\n" + path + " (" +
                       (s.audio[i].empty() ? "none" : s.audio[i]) + ") differs from that of\n" + paths[0] +
                       " (" + (first.audio[i].empty() ? "none" : first.audio[i]) + ").";
            }
        }
    }
    return {};
}

} // namespace orbi::converter
