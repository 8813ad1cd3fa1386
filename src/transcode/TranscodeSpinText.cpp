/*
 * Maps a spin position to edit text by kind. VideoBitrate multiplies by 16, Width and Height
 * multiply by 8 and show the automatic word at 0, and the other kinds write the position itself.
 */
#include "transcode/TranscodeSpinText.h"

#include <charconv>

std::string TranscodeSpinText::For(Kind kind, int p) {
    switch (kind) {
    case Kind::VideoBitrate:
        // For example, position 32 gives "512 kb/s".
        return std::to_string(p * 16) + " kb/s";
    case Kind::Quality:
    case Kind::Channels:
        return std::to_string(p);
    case Kind::FrameRate: {
        char buffer[32];
        // Two fixed decimals with '.' whatever the locale: 30 gives "30.00 帧/秒".
        const auto r = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(p),
                                     std::chars_format::fixed, 2);
        return std::string(buffer, r.ptr) + " 帧/秒";
    }
    case Kind::Width:
    case Kind::Height:
        return p == 0 ? std::string("自动") : std::to_string(p * 8) + " px";
    case Kind::AudioBitrate:
        return std::to_string(p) + " kb/s";
    }
    // Reached only for a Kind value outside the listed enumerators.
    return std::to_string(p);
}
