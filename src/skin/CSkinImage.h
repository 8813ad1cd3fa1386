#pragma once
// Loading skin images from the program's compiled-in PNG resources (":/skin/<id>.png").
//
// A missing id or a PNG that does not decode gives a null QImage; every painter skips the drawing
// step that needed it. Images are cached per id for the life of the process (QImage is shared
// copy-on-write, so handing out copies is cheap). UI thread only.
#include <QImage>
#include <QString>

class CSkinImage {
public:
    // Makes sure the resources compiled into orbi_skin are registered (safe to call repeatedly).
    static void EnsureResources();
    // Resource path of an id, ":/skin/<id>.png".
    static QString PathOf(int id);
    static bool Exists(int id);
    // The decoded image in Format_ARGB32 (straight alpha); null when the id is absent or corrupt.
    static QImage Load(int id);
    // A 32-bit copy whose colour channels are multiplied by alpha (channel * alpha / 255,
    // truncated), in Format_ARGB32_Premultiplied. type "bmp" is accepted for compatibility and
    // reads the same resource. Null when the id is absent or corrupt.
    static QImage LoadPremultiplied(const char* type, int id);
    // Premultiplies an ARGB32 image with the truncating rule above (exposed for tests).
    static QImage Premultiply(const QImage& straight);
    // Every id present in the resource set, ascending.
    static QList<int> AllIds();
};
