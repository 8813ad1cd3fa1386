/*
 * These tests check the skin image store and the painting helpers built on it. CSkinImage::Load
 * maps numeric ids to images, returns a null image for unknown ids, and can also produce
 * premultiplied copies. CArcMemDC and CMemDC_t paint into an offscreen surface that reaches the
 * target painter only when the surface is destroyed. CMessageEvent carries message, wParam and
 * lParam to a receiver, either posted for later delivery or sent with a result coming back, and
 * packs two words into one wParam.
 */
#include "MessageSink.h"
#include "skin/CArcMemDC.h"
#include "skin/CMemDC_t.h"
#include "skin/CMessageEvent.h"
#include "skin/CSkinImage.h"

#include <QPainter>

#include <gtest/gtest.h>

TEST(SkinImage, FixedSizesAndRoles) {
    struct Case {
        int id, w, h;
    };
    const Case cases[] = {{132, 22, 22}, {436, 3, 18},  {181, 26, 18},  {305, 11, 11},  {161, 64, 40},
                          {158, 49, 27}, {129, 13, 12}, {189, 42, 30},  {188, 42, 30},  {314, 255, 40},
                          {185, 54, 40}, {184, 35, 40}, {329, 28, 175}, {331, 143, 173}};
    for (const Case& c : cases) {
        const QImage img = CSkinImage::Load(c.id);
        ASSERT_FALSE(img.isNull()) << "id " << c.id;
        EXPECT_EQ(img.width(), c.w) << "id " << c.id;
        EXPECT_EQ(img.height(), c.h) << "id " << c.id;
    }
    // The span image must be as wide as the longest range slider.
    EXPECT_GE(CSkinImage::Load(435).width(), 966);
}

TEST(SkinImage, EveryReferencedIdExistsAndOthersDoNot) {
    const int ids[] = {129, 131, 132, 147, 153, 158, 159, 160, 161, 162, 163, 164, 165, 167, 172, 173, 174,
                       176, 178, 180, 181, 182, 184, 185, 186, 187, 188, 189, 190, 191, 194, 203, 214, 215,
                       216, 230, 245, 247, 264, 265, 266, 294, 299, 304, 305, 306, 307, 308, 309, 310, 314,
                       315, 316, 317, 318, 320, 321, 322, 323, 325, 326, 327, 328, 329, 330, 331, 344, 348,
                       349, 350, 351, 352, 353, 354, 363, 367, 368, 378, 379, 380, 381, 382, 397, 398, 399,
                       412, 413, 416, 417, 418, 419, 420, 421, 422, 423, 424, 425, 430, 431, 432, 433, 434,
                       435, 436, 437, 438, 439, 440, 450, 452, 453, 456, 457, 458, 460, 461, 462};
    for (int id : ids)
        EXPECT_FALSE(CSkinImage::Load(id).isNull()) << "missing id " << id;
    EXPECT_TRUE(CSkinImage::Load(130).isNull());
    EXPECT_FALSE(CSkinImage::Exists(130));
    // An id of 0 and the unused id 130 both give a null image, and LoadPremultiplied returns a
    // null image for a missing id as well.
    EXPECT_TRUE(CSkinImage::Load(0).isNull());
    EXPECT_TRUE(CSkinImage::LoadPremultiplied("png", 130).isNull());
}

TEST(SkinImage, PremultiplicationTruncates) {
    QImage img(3, 1, QImage::Format_ARGB32);
    img.setPixel(0, 0, qRgba(255, 255, 255, 128));
    img.setPixel(1, 0, qRgba(200, 100, 3, 255));
    img.setPixel(2, 0, qRgba(255, 10, 1, 0));
    const QImage pm = CSkinImage::Premultiply(img);
    ASSERT_EQ(pm.format(), QImage::Format_ARGB32_Premultiplied);
    // A white pixel at alpha 128 keeps 255 * 128 / 255 = 128 in each channel.
    EXPECT_EQ(pm.pixel(0, 0), qRgba(128, 128, 128, 128)); // 255 * 128 / 255
    // Reading the scanline directly checks the stored premultiplied bytes rather than what pixel()
    // reports. An opaque pixel is stored unchanged, and a pixel with alpha 0 is stored as all
    // zeros whatever its colour was.
    const QRgb raw1 = reinterpret_cast<const QRgb*>(pm.constScanLine(0))[1];
    EXPECT_EQ(raw1, qRgba(200, 100, 3, 255));
    const QRgb raw0 = reinterpret_cast<const QRgb*>(pm.constScanLine(0))[0];
    EXPECT_EQ(raw0, qRgba(128, 128, 128, 128));
    const QRgb raw2 = reinterpret_cast<const QRgb*>(pm.constScanLine(0))[2];
    EXPECT_EQ(raw2, qRgba(0, 0, 0, 0));
    // A loaded premultiplied image keeps its size.
    EXPECT_EQ(CSkinImage::LoadPremultiplied("png", 436).size(), QSize(3, 18));
}

TEST(MemorySurfaces, CopyToTheirPlaceOnce) {
    QImage target(20, 10, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::white);
    {
        QPainter screen(&target);
        {
            CArcMemDC mem(screen, QRect(5, 2, 10, 6));
            mem.Painter().fillRect(QRect(5, 2, 10, 6), Qt::red);
            // The red fill is still held in the offscreen surface; it reaches the target only when
            // the surface is destroyed at the end of its scope.
            EXPECT_EQ(target.pixel(6, 3), qRgb(255, 255, 255))
                << "nothing reaches the target before the copy";
        }
        {
            // The second surface starts from the target's pixels and keeps its coordinates.
            CMemDC_t mem(screen, QRect(0, 0, 4, 4));
            mem.Painter().fillRect(QRect(0, 0, 2, 2), Qt::blue);
        }
    }
    EXPECT_EQ(target.pixel(6, 3), qRgb(255, 0, 0));
    // Pixel (4, 3) lies just left of the surface's rectangle, so it stays white.
    EXPECT_EQ(target.pixel(4, 3), qRgb(255, 255, 255));
    EXPECT_EQ(target.pixel(0, 0), qRgb(0, 0, 255));
    // Pixel (3, 3) is inside the second surface's rectangle but outside the blue fill. It stays
    // white because that surface began as a copy of the target's pixels, and the blue at (0, 0)
    // shows that its coordinates are the target's own.
    EXPECT_EQ(target.pixel(3, 3), qRgb(255, 255, 255));
}

TEST(MessageEvent, PostAndSend) {
    MessageSink sink;
    CMessageEvent::Post(&sink, WM_USER + 224, 1, -2);
    EXPECT_TRUE(sink.got.empty()) << "posting is asynchronous";
    sink.Drain();
    ASSERT_EQ(sink.got.size(), 1u);
    // The posted message is WM_USER + 224, which arrives as 1248.
    EXPECT_EQ(sink.got[0].message, 1248);
    EXPECT_EQ(sink.got[0].wParam, 1);
    EXPECT_EQ(sink.got[0].lParam, -2);
    // MessageSink answers with message + 1, so Send returns 1282; sending to nullptr returns 0.
    EXPECT_EQ(CMessageEvent::Send(&sink, 1281, 0, 7), 1282) << "Send returns the receiver's result";
    EXPECT_EQ(CMessageEvent::Send(nullptr, 1281), 0);
    const qintptr w = CMessageEvent::MakeWParam(TB_THUMBTRACK, 51);
    // MakeWParam puts its first argument in the low word (TB_THUMBTRACK, read back as 5) and its
    // second in the high word (51).
    EXPECT_EQ(CMessageEvent::LowWord(w), 5);
    EXPECT_EQ(CMessageEvent::HighWord(w), 51);
}
