#pragma once
// Lens tables: for a grid of viewing directions, the source-frame pixel that shows it.
//
// A LensTable is 9,412 (x, y) pairs of floats in source-frame pixels (x right, y down, origin at
// the top-left pixel), stored row after row with 181 pairs per row (columns 0..180). Single
// fisheye fills rows 0..48 of one table (row j = ring at 2j degrees from the lens axis, column c
// = azimuth starting straight above the centre and turning by -2 degrees per column; column 180
// equals column 0). Double fisheye fills rows 0..51 of both: table A row r is mesh row r (polar
// angle 2r degrees), table B row r is mesh row r + 39. Every coordinate is clamped into the
// frame (double fisheye: into its lens half). Tables are caller-owned; builders write only the
// rows named here and never allocate; they are safe to call from several threads at once on
// different tables.

#include <array>
#include <cstddef>
#include <cstdint>

namespace orbi {

constexpr int kLensTableColumns = 181;
constexpr int kLensTableRows = 52;
constexpr std::size_t kLensTableFloats = 18824; // 181 * 52 * 2
constexpr std::size_t kLensTableBytes = kLensTableFloats * sizeof(float);
using LensTable = std::array<float, kLensTableFloats>;

constexpr int kSingleFisheyeRows = 49;
constexpr int kDoubleFisheyeRows = 52;

// Index of the x value of (row, column); y follows it.
constexpr std::size_t LensTableIndex(int row, int column) {
    return (static_cast<std::size_t>(row) * kLensTableColumns + static_cast<std::size_t>(column)) * 2;
}

struct FisheyeCircle {
    float x = 0; // centre x
    float y = 0; // centre y
    float radius = 0;
};

struct FeatureLine {
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0; // pixels of a 1920 x 960 panorama
};

constexpr std::size_t kDoubleFisheyeParaSize = 1652;
constexpr std::size_t kDoubleFisheyeParaSizeLong = 1656;
constexpr std::size_t kSingleFisheyeLensBlockSize = 28;
constexpr int kMaxFeaturePairs = 50;

// Parsed form of the 1652-byte double-fisheye lens record (little-endian on disk).
struct DoubleFisheyeCameraPara {
    std::array<std::uint8_t, 12> reserved{}; // offset 0, not interpreted
    float fFov = 0;                          // 12: field of view in degrees
    std::int32_t lLensType = 0;              // 16: lens curve 0, 1 or 2
    FisheyeCircle stPoint1;                  // 20: lens A circle, pixels of a frame 1920 wide
    FisheyeCircle stPoint2;                  // 32: lens B circle, x from the left edge of the right half
    float fRatio = 0;                        // 44: base factor of the radius correction
    std::int32_t lPointNum = 0;              // 48: matched feature pairs, 0..50
    std::array<FeatureLine, kMaxFeaturePairs> mstPf1{}; // 52: features seen in lens A
    std::array<FeatureLine, kMaxFeaturePairs> mstPf2{}; // 852: the same features seen in lens B
};

// Reads the first 1652 bytes of `data`; false when size < 1652.
[[nodiscard]] bool ParseDoubleFisheyeCameraPara(const std::uint8_t* data, std::size_t size,
                                                DoubleFisheyeCameraPara& out);
// Writes the 1652-byte on-disk form.
void SerializeDoubleFisheyeCameraPara(const DoubleFisheyeCameraPara& para,
                                      std::array<std::uint8_t, kDoubleFisheyeParaSize>& out);

// 0 when the record can be turned into tables; 1009 when lLensType is outside 0..2, lPointNum
// above 50, a value is not finite or too large for the frame arithmetic, the lens scale is zero,
// or (with lPointNum > 0) a feature line is degenerate (both ends at the same height, a zero
// height at the divisor of the alignment, neighbouring lines that coincide).
[[nodiscard]] int ValidateDoubleFisheyeCameraPara(const DoubleFisheyeCameraPara& para);

// Single fisheye: fills rows 0..48 of `table` for a circle (cx, cy, radius) in frame pixels.
void BuildSingleFisheyeTable(int frameWidth, int frameHeight, int cx, int cy, float radius, LensTable& table);

// Double fisheye: fills rows 0..51 of both tables. Returns 0, or 1009 (tables untouched) when
// ValidateDoubleFisheyeCameraPara refuses the record or the alignment meets a zero divisor.
// frameWidth should be 2 * frameHeight (the readers check that).
[[nodiscard]] int BuildDoubleFisheyeTables(const DoubleFisheyeCameraPara& para, int frameWidth,
                                           int frameHeight, LensTable& tableA, LensTable& tableB);

// The radius correction profile over the 181 azimuth columns (exposed for tests).
void BuildRadiusProfile(float fRatio, std::array<double, kLensTableColumns>& profile);

} // namespace orbi
