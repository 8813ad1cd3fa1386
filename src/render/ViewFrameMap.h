#pragma once
// A view of a panorama or camera frame (one of the renderer's mesh modes) drawn on the CPU: for every
// output pixel and every output chroma sample, the source position the renderer's rasteriser gives it
// (MeshRaster), turned once per view into 24.8 fixed-point tables; each frame is then only lookups in
// planar 4:2:0: bilinear, as the renderer's linear texture filter, wrapping around the picture's edges
// as its repeating textures do. Pixels the mesh does not cover are black. The two-lens cross-fade
// blends the two lenses' samples with an 8-bit weight. Output is BT.709 limited range; a source coded
// otherwise is converted row by row after the lookups.
//
// Most pixels take one bilinear sample from inside the plane; those that need the wrap or a second
// lens are listed per row and fixed up after the main pass. MapRows runs the main pass eight pixels a
// step (AVX2 where the CPU has it); MapRowsScalar is its plain reference with the same integer
// arithmetic and bit-identical results.
//
// Memory: 8 bytes per output pixel and per chroma sample, plus 24 per listed pixel.
// Threads: Build writes the object (it spreads its rows over `splitter`'s two threads); MapRows,
// MapRowsScalar and the colour passes are const and may run concurrently for disjoint row ranges.

#include "base/PlanarView.h"
#include "base/RowSplitter.h"
#include "render/MeshRaster.h"
#include "render/YuvColour.h"

#include <cstdint>
#include <string>
#include <vector>

class ViewFrameMap {
public:
    // Tables for an outWidth x outHeight output (even sizes) of a srcWidth x srcHeight source, from
    // `raster` set up for the view. blend: the two-lens cross-fade (the raster carries the second
    // lens and model x). Returns an empty string on success; after a failure the map must be built
    // again before it is used.
    [[nodiscard]] std::string Build(const MeshRaster& raster, int outWidth, int outHeight, int srcWidth,
                                    int srcHeight, bool blend, orbi::base::RowSplitter& splitter);
    // How the source's samples are coded; black and the colour passes follow it.
    void SetSourceColour(YuvColour colour);
    // Instead: the output keeps the source's own coding (no colour pass), black in its range, for a
    // consumer that converts the samples itself.
    void KeepSourceColour(YuvColour colour);
    // Output luma rows [rowBegin, rowEnd) and the chroma rows under them (rowBegin even). `src` must
    // be at least the source size Build was given; it is read as that size.
    void MapRows(const orbi::ConstPlanarView& src, const orbi::PlanarView& dst, int rowBegin,
                 int rowEnd) const;
    // Every output row through MapRows, in bands that `splitter`'s two threads take in turn.
    void Map(const orbi::ConstPlanarView& src, const orbi::PlanarView& dst,
             orbi::base::RowSplitter& splitter) const;
    void MapRowsScalar(const orbi::ConstPlanarView& src, const orbi::PlanarView& dst, int rowBegin,
                       int rowEnd) const;
    static bool Vectorised();
    // After Build, for a consumer that masks the uncovered pixels itself and interpolates the chroma
    // up: chroma samples outside the mesh next to covered ones take their neighbour's position, so
    // that the interpolation does not pale the mesh's edge towards grey.
    void ExtendChromaEdges();
    // 255 for each pixel of output row `row` the mesh covers, 0 elsewhere (OutWidth() bytes).
    void CoverageRow(int row, uint8_t* out) const;
    int OutWidth() const { return outWidth_; }
    int OutHeight() const { return outHeight_; }
    // Pixels (luma and chroma) fixed up after the main pass, e.g. to see that they stay few.
    size_t ListedPixels() const { return luma_.listed.size() + chroma_.listed.size(); }

private:
    static constexpr int32_t kOutside = -1;
    // A pixel needing the wrap or both lenses: column, the first sample and the second one with its
    // weight (0: none); positions 24.8 in texels, wrapped when read.
    struct Listed {
        uint32_t column;
        int32_t xa, ya, xb, yb;
        uint32_t weightB; // 0..256
    };
    struct Plane {
        int width = 0, height = 0;       // output samples
        int srcWidth = 0, srcHeight = 0; // texels
        std::vector<int32_t> x, y;       // per sample; x kOutside: black
        std::vector<uint32_t> rowStart;  // first `listed` entry of each row, one more than the rows
        std::vector<Listed> listed;
        // While building: the entries of each half of the rows, and each row's count.
        std::vector<Listed> half[2];
        std::vector<uint32_t> rowCount;
    };
    void BuildRows(Plane& plane, const RasterGrid& grid, const MeshRaster::Bins& bins, int half, int rowBegin,
                   int rowEnd);
    static void JoinHalves(Plane& plane);
    // Columns [column, width) of the main pass of one row.
    static void MainRowScalar(const Plane& plane, const uint8_t* src, int stride, int row, uint8_t black,
                              int column, uint8_t* out);
    static void ListedRow(const Plane& plane, const uint8_t* src, int stride, int row, uint8_t* out);
    // In place: a mapped luma row (and the chroma row under it, for even rows) into BT.709 limited range.
    void ConvertRow(const orbi::ConstPlanarView& src, const orbi::PlanarView& dst, int row) const;
    void MapRowsWith(bool vector, const orbi::ConstPlanarView& src, const orbi::PlanarView& dst, int rowBegin,
                     int rowEnd) const;

    int outWidth_ = 0, outHeight_ = 0;
    bool blend_ = false;
    const MeshRaster* raster_ = nullptr; // during Build only
    Plane luma_, chroma_;
    MeshRaster::Bins lumaBins_, chromaBins_;
    MeshRaster::Band bands_[2];
    // Colour: source black, and the 2.14 fixed-point map to BT.709 limited range.
    bool identity_ = true;
    uint8_t blackY_ = 16;
    int yOffset_ = 16;
    int32_t yy_ = 1 << 14, ycb_ = 0, ycr_ = 0;
    int32_t cbcb_ = 1 << 14, cbcr_ = 0, crcb_ = 0, crcr_ = 1 << 14;
};
