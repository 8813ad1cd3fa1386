#pragma once
// The table rows of the double-fisheye remap (camera type 2): per-lens source positions with the
// azimuth gain curve and the seam warp of lens 2, computed row by row so that the whole-table build
// and the banded one-pass remap share them. Internal to the stitching library.
//
// The row loops run through AVX2 where RemapVectorKernels() allows it, with the same bits as their
// plain build. Threads: a prepared DoubleFisheyeRows is read-only; several threads may build
// different rows of it at once.

#include "stitching/RemapGeometry.h"
#include "stitching/SeamWarp.h"

#include <vector>

namespace orbi::detail {

// Everything a table row needs, computed once per (lens, sizes, rotation).
struct DoubleFisheyeRows {
    DoubleFisheyeConstants k;
    SeamWarp warp;
    int srcWidth = 0, srcHeight = 0, halfWidth = 0, outWidth = 0, outHeight = 0, rotation = 0;
    bool horizontal = true;
    double delta = 0;
    double alpha2Start = 0;
    float hi = 0;
    std::vector<double> colSin, colCos;     // horizontal: sin/cos lambda (symmetric); vertical: of -c*delta
    std::vector<double> lens2Sin, lens2Cos; // vertical: sin/cos of lens 2's direction -pi + c*delta
    std::vector<double> gain;               // k.gain widened (the vector loops fetch doubles)
    std::vector<int> gainRunEnd;            // per gain index i: the last j with gain[i..j] all equal

    explicit DoubleFisheyeRows(const DoubleFisheyeLens& lens) : warp(lens) {}
};

// Fills `rows` for the lens and sizes (as BuildDoubleFisheyeTables checks them).
[[nodiscard]] RemapStatus PrepareDoubleFisheyeRows(const DoubleFisheyeLens& lens, int srcWidth, int srcHeight,
                                                   int outWidth, int outHeight, int rotation,
                                                   DoubleFisheyeRows* rows);

// Rows [r0, r1) of both tables in their unreversed order, row r0 first at l1 and l2 (mapWidth pairs
// of floats per row).
void BuildDoubleFisheyeRows(const DoubleFisheyeRows& s, int r0, int r1, float* l1, float* l2);

// Rows of the one-pass remap are built in bands of this many rows.
constexpr int kDoubleFisheyeBandRows = 16;

// Bands of kDoubleFisheyeBandRows rows in tables of mapHeight rows.
inline int DoubleFisheyeBandCount(int mapHeight) {
    return (mapHeight + kDoubleFisheyeBandRows - 1) / kDoubleFisheyeBandRows;
}

// Whether t was made for s's sizes and rotation.
bool TablesFit(const DoubleFisheyeRows& s, const DoubleFisheyeTables& t);

// Whole tables for s's sizes and rotation, allocated (on huge pages) but not filled.
[[nodiscard]] RemapStatus AllocateDoubleFisheyeTables(const DoubleFisheyeRows& s, DoubleFisheyeTables* t);

// Rows [band * kDoubleFisheyeBandRows, ...) of both tables as the remap uses them: back to front for
// rotations 180 and 90 (their tables run in reverse). l1 and l2 hold kDoubleFisheyeBandRows rows.
void BuildDoubleFisheyeBand(const DoubleFisheyeRows& s, int band, float* l1, float* l2);

// Rotations 180 and 90 use the tables back to front.
inline bool TablesReversed(int rotation) {
    return rotation == 180 || rotation == 90;
}

// Reverses n (x, y) pairs in place.
void ReverseTablePairs(float* t, size_t n);

} // namespace orbi::detail
