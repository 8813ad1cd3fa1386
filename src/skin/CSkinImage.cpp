/*
 * Resolves skin image ids to PNG files in the Qt resource tree under :/skin, decodes each once and
 * keeps it in a process-wide cache keyed by id, and derives premultiplied copies on demand. Every
 * entry point that reads resources first calls EnsureResources, whose static flag makes
 * registration happen once. Load is the single decoding path. LoadPremultiplied goes through Load
 * and then Premultiply, so premultiplied copies are made afresh on each call and never cached.
 */
#include "skin/CSkinImage.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QImageReader>
#include <QtGlobal>

#include <algorithm>

#ifdef ORBI_SKIN_HAS_RESOURCES
static void InitSkinResources() {
    Q_INIT_RESOURCE(orbi_skin_images);
}
#else
static void InitSkinResources() {}
#endif

namespace {
QHash<int, QImage>& Cache() {
    static QHash<int, QImage> cache;
    return cache;
}
} // namespace

void CSkinImage::EnsureResources() {
    static bool done = false;
    if (!done) {
        InitSkinResources();
        done = true;
    }
}

QString CSkinImage::PathOf(int id) {
    return QStringLiteral(":/skin/%1.png").arg(id);
}

bool CSkinImage::Exists(int id) {
    EnsureResources();
    return id > 0 && QFile::exists(PathOf(id));
}

QImage CSkinImage::Load(int id) {
    // Ids of zero or below are never looked up or cached.
    if (id <= 0)
        return QImage();
    EnsureResources();
    auto& cache = Cache();
    auto it = cache.constFind(id);
    if (it != cache.constEnd())
        return it.value();
    QImage img;
    if (QFile::exists(PathOf(id))) {
        QImageReader reader(PathOf(id), "png");
        img = reader.read(); // a corrupt file gives a null image
        if (!img.isNull())
            img = img.convertToFormat(QImage::Format_ARGB32);
    }
    // Absent and undecodable ids are cached as null too, so a later Load for them skips both the
    // file check and the decode.
    cache.insert(id, img);
    return img;
}

QImage CSkinImage::Premultiply(const QImage& straight) {
    if (straight.isNull())
        return QImage();
    // Forces a 32-bit straight-alpha layout so each scanline can be read as QRgb values.
    QImage src = straight.convertToFormat(QImage::Format_ARGB32);
    QImage out(src.size(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < src.height(); ++y) {
        const QRgb* in = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        QRgb* o = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < src.width(); ++x) {
            const unsigned a = qAlpha(in[x]);
            // Truncating multiply: 255 at alpha 128 becomes 128.
            o[x] = qRgba(qRed(in[x]) * a / 255, qGreen(in[x]) * a / 255, qBlue(in[x]) * a / 255, a);
        }
    }
    return out;
}

QImage CSkinImage::LoadPremultiplied(const char* type, int id) {
    Q_UNUSED(type); // "bmp" and "png" resources share the one PNG set here
    const QImage img = Load(id);
    // Load returns only ARGB32 or null, so a null image passes straight through here.
    if (img.isNull() || img.depth() != 32)
        return img;
    return Premultiply(img);
}

QList<int> CSkinImage::AllIds() {
    EnsureResources();
    QList<int> ids;
    const QStringList names =
        QDir(QStringLiteral(":/skin")).entryList({QStringLiteral("*.png")}, QDir::Files);
    for (const QString& n : names) {
        bool ok = false;
        // chopped(4) drops ".png", so "12.png" gives 12; names whose stem is not an integer are
        // skipped.
        const int id = n.chopped(4).toInt(&ok);
        if (ok)
            ids.append(id);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}
