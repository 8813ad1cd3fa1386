#pragma once
// Texts the settings pages write into a numeric edit when the user steps its spin button. The
// edit reads its number back from the text, so the text also sets the value the chain uses
// (stepping the width spin to 100 writes "800 px": width 800). Plain functions, any thread.
#include <string>

class TranscodeSpinText {
public:
    enum class Kind {
        VideoBitrate, // "%d kb/s" with p x 16
        Quality,      // "%d"
        FrameRate,    // "%.2f 帧/秒"
        Width,        // "%d px" with p x 8, "自动" at 0
        Height,       // as Width
        AudioBitrate, // "%d kb/s"
        Channels,     // "%d"
    };
    // The text for spin position p (UTF-8).
    [[nodiscard]] static std::string For(Kind kind, int position);
};
