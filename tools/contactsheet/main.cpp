// orbi_contactsheet [--sheet <file.png>] [--player <file.png>] [--idle <file.png>]
//                   [--controls <file.png>] [--width N]
// Writes review images of the skin: the contact sheet of every image id, and player windows
// built from the skinned bars (playing and idle).
#include "ContactSheet.h"
#include "ControlsPreview.h"
#include "PlayerPreview.h"

#include <QApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Arguments are read in flag/value pairs starting at argv[1], so a trailing flag with no value is
// ignored, and an unknown flag is skipped together with the word after it.
int main(int argc, char** argv) {
    // With neither an X display nor an explicit Qt platform set, Qt is switched to the offscreen
    // platform so that the images can still be rendered.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int width = 1024;
    const char* sheet = nullptr;
    const char* player = nullptr;
    const char* idle = nullptr;
    const char* controls = nullptr;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--sheet") == 0)
            sheet = argv[i + 1];
        else if (std::strcmp(argv[i], "--player") == 0)
            player = argv[i + 1];
        else if (std::strcmp(argv[i], "--idle") == 0)
            idle = argv[i + 1];
        else if (std::strcmp(argv[i], "--controls") == 0)
            controls = argv[i + 1];
        else if (std::strcmp(argv[i], "--width") == 0)
            width = std::max(320, std::atoi(argv[i + 1]));
    }
    // With no output requested there is nothing to do, so the usage text is printed and the exit
    // code is 2.
    if (!sheet && !player && !idle && !controls) {
        std::fprintf(stderr, "usage: orbi_contactsheet [--sheet out.png] [--player out.png] [--idle out.png] "
                             "[--controls out.png] "
                             "[--width N]\n");
        return 2;
    }
    int rc = 0;
    // Each failed write sets the exit code to 1, and the remaining outputs are still attempted.
    auto save = [&](const QImage& img, const char* path) {
        if (img.isNull() || !img.save(QString::fromLocal8Bit(path), "PNG")) {
            std::fprintf(stderr, "orbi_contactsheet: cannot write %s\n", path);
            rc = 1;
        } else {
            std::printf("wrote %s (%dx%d)\n", path, img.width(), img.height());
        }
    };
    if (sheet)
        save(RenderContactSheet(), sheet);
    // The player height keeps a fixed 597:1024 ratio with the width. For example, a width of 1024
    // gives 597, and 320 gives 186 after integer division.
    const int height = width * 597 / 1024;
    if (player)
        save(RenderPlayerPreview(width, height, true), player);
    if (idle)
        save(RenderPlayerPreview(width, height, false), idle);
    if (controls)
        save(RenderControlsPreview(), controls);
    return rc;
}
