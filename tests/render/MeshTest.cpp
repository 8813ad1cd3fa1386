/*
 * Checks the mesh shapes derived from CShapeModel: vertex and index sizes, Build from an
 * equirectangular frame (null table) or from lens tables of 181 (x, y) pairs per row, and the
 * per-frame view rules. The tables are synthetic, with values that reveal which row and column a
 * vertex read. Build fills positions, uvA (and uvB for the double-fisheye sphere) and sets
 * indexCount; yaw, pitch, the speeds, fov and resetPending are public fields that NormalizeYaw,
 * NormalizePitch, Update, SetFov and Reset read and rewrite. The layer shape also keeps a ring
 * table in base that Rotate and Update turn column by column.
 */
#include "render/CBallModel.h"
#include "render/CHalfBallModel.h"
#include "render/CIndomeModel.h"
#include "render/CLayerModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int kTableFloats = CShapeModel::kLensTableFloats;
// One table row: 181 columns of (x, y), column 180 closing the ring.
constexpr int kRowFloats = 181 * 2;

// A table whose pair (row r, column c) is (1000 r + c, 10 r + c / 2): every entry identifiable.
std::vector<float> CodedTable() {
    std::vector<float> t(kTableFloats);
    for (int r = 0; r < 52; ++r)
        for (int c = 0; c < 181; ++c) {
            // Row 2, column 3 holds (2003, 21.5).
            t[r * kRowFloats + c * 2] = 1000.0f * r + c;
            t[r * kRowFloats + c * 2 + 1] = 10.0f * r + c * 0.5f;
        }
    return t;
}

// A single-fisheye style table: each ring closed (column 180 equals column 0).
std::vector<float> RingTable() {
    // Rows from 49 on stay zero.
    std::vector<float> t(kTableFloats, 0.0f);
    for (int r = 0; r < 49; ++r) {
        for (int c = 0; c < 180; ++c) {
            t[r * kRowFloats + c * 2] = 100.0f * r + c;
            t[r * kRowFloats + c * 2 + 1] = 0.5f * c + r;
        }
        // Column 180 copies column 0 (floats 0 and 1 into 360 and 361).
        t[r * kRowFloats + 360] = t[r * kRowFloats];
        t[r * kRowFloats + 361] = t[r * kRowFloats + 1];
    }
    return t;
}

// Expected sizes and starting view values for one shape.
struct ShapeCase {
    const char* name;
    std::function<std::unique_ptr<CShapeModel>()> make;
    int vertices;
    int indexCapacity;
    int builtIndexCount;
    float nearPlane;
    float eyeZ;
    float pitch;
};

TEST(Meshes, ConstructionTable) {
    // Sizes follow from the grids: ball 92 rows x 181 = 16652 vertices and 91 x 180 cells x 6 =
    // 98280 indices; half-ball and in-dome 49 x 181 = 8869 and 48 x 180 x 6 = 51840; layer 80 x 91
    // = 7280 and 79 x 90 x 6 = 42660.
    const ShapeCase cases[] = {
        {"ball", [] { return std::make_unique<CBallModel>(1000.0f); }, 16652, 98280, 98280, 0.5f, -1.3f,
         0.0f},
        {"half-ball", [] { return std::make_unique<CHalfBallModel>(1000.0f); }, 8869, 51840, 51840, 0.1f,
         -1.3f, 90.0f},
        {"in-dome", [] { return std::make_unique<CIndomeModel>(1000.0f); }, 8869, 51840, 51840, 0.1f, -1.3f,
         0.0f},
        {"layer", [] { return std::make_unique<CLayerModel>(1000.0f); }, 7280, 42660, 42660, 0.1f, -1.0f,
         180.0f},
    };
    const std::vector<float> table = RingTable();
    for (const ShapeCase& c : cases) {
        auto mesh = c.make();
        EXPECT_EQ(c.vertices, mesh->VertexCount()) << c.name;
        EXPECT_EQ(static_cast<size_t>(c.vertices) * 3, mesh->positions.size()) << c.name;
        EXPECT_EQ(static_cast<size_t>(c.vertices) * 2, mesh->uvA.size()) << c.name;
        EXPECT_EQ(static_cast<size_t>(c.indexCapacity), mesh->indices.size()) << c.name;
        // The index array is sized already, but indexCount stays 0 until Build.
        EXPECT_EQ(0, mesh->indexCount) << c.name << " draws nothing before it is built";
        EXPECT_FLOAT_EQ(c.nearPlane, mesh->nearPlane) << c.name;
        EXPECT_FLOAT_EQ(c.eyeZ, mesh->eyeZ) << c.name;
        EXPECT_FLOAT_EQ(c.pitch, mesh->GetPitch()) << c.name;
        EXPECT_FLOAT_EQ(90.0f, mesh->fov) << c.name;
        EXPECT_FLOAT_EQ(500.0f, mesh->halfDiag) << c.name;
        mesh->Build(table.data(), kTableFloats, 1920, 1080, nullptr);
        EXPECT_EQ(c.builtIndexCount, mesh->indexCount) << c.name;
        // Every index must address an existing vertex; 16652 still fits in uint16_t.
        uint16_t maxIndex = 0;
        for (int i = 0; i < mesh->indexCount; ++i)
            maxIndex = std::max(maxIndex, mesh->indices[i]);
        EXPECT_LT(maxIndex, c.vertices) << c.name;
        // The first cell: b, b+1, b+cols+1, b+cols+1, b+1, b+cols+2.
        const int stride = mesh->cols + 1;
        const std::vector<uint16_t> first(mesh->indices.begin(), mesh->indices.begin() + 6);
        EXPECT_EQ((std::vector<uint16_t>{0, 1, uint16_t(stride), uint16_t(stride), 1, uint16_t(stride + 1)}),
                  first)
            << c.name;
    }
    // Only the sphere allocates the second coordinate set uvB; the half-ball leaves it empty.
    EXPECT_TRUE(CBallModel(1.0f).uvB.size() == 16652u * 2);
    EXPECT_TRUE(CHalfBallModel(1.0f).uvB.empty());
}

TEST(Meshes, EquirectangularSphere) {
    // A null table means an equirectangular source; with 100 passed in, the vertices still lie 0.9
    // from the centre.
    CBallModel ball(100.0f);
    ball.Build(nullptr, 0, 1920, 960, nullptr);
    EXPECT_EQ(98280, ball.indexCount);
    for (int k : {0, 30, 45, 91})
        for (int l : {0, 45, 90, 180}) {
            // Vertex k * 181 + l is row k, column l; rows run from 0 to 91.
            const size_t v = static_cast<size_t>(k * 181 + l);
            const float* p = &ball.positions[v * 3];
            EXPECT_NEAR(0.9, std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]), 1e-5) << k << "," << l;
            // Row 0 is the top pole at y = 0.9 and row 91 the bottom at y = -0.9.
            EXPECT_NEAR(0.9 * std::cos(k / 91.0 * M_PI), p[1], 1e-5) << "polar axis y at row " << k;
            // Texture coordinates are l / 180 across and k / 91 down: row 45, column 90 gives
            // (0.5, 0.4945).
            EXPECT_FLOAT_EQ(l / 180.0f, ball.uvA[v * 2]) << k << "," << l;
            EXPECT_FLOAT_EQ(k / 91.0f, ball.uvA[v * 2 + 1]) << k << "," << l;
        }
    // Column 90 (the picture's middle) lies on +z at the equator: straight ahead of the camera.
    const float* mid = &ball.positions[(static_cast<size_t>(45) * 181 + 90) * 3];
    // Row 45 of 91 is near the equator, so nearly all of the 0.9 radius points along z.
    EXPECT_GT(mid[2], 0.89f);
}

// The thinned triangle lists cover exactly the surface of the full one: the same grid area, the
// same winding, only vertices of kept rows and columns (the last ones always), no degenerate cell.
TEST(Meshes, GridIndicesThinTheSameSurface) {
    struct Case {
        int rows, cols, step;
    };
    for (const Case& c :
         {Case{91, 180, 1}, Case{91, 180, 2}, Case{90, 180, 3}, Case{51, 180, 2}, Case{7, 5, 4}}) {
        std::vector<uint16_t> idx;
        CShapeModel::GridIndices(c.rows, c.cols, c.step, idx);
        // Ceiling division: 91 rows in steps of 2 give 46 cell rows and 180 columns give 90, so 46
        // x 90 x 6 = 24840 indices.
        const int cellRows = (c.rows + c.step - 1) / c.step;
        const int cellCols = (c.cols + c.step - 1) / c.step;
        ASSERT_EQ(static_cast<size_t>(cellRows * cellCols * 6), idx.size()) << c.rows << "/" << c.step;
        double area = 0;
        for (size_t t = 0; t < idx.size(); t += 3) {
            double r[3], k[3];
            for (int i = 0; i < 3; ++i) {
                // Vertex index to grid row and column, with cols + 1 vertices per row.
                r[i] = idx[t + i] / (c.cols + 1);
                k[i] = idx[t + i] % (c.cols + 1);
                // Kept vertices are multiples of step plus the last row and column: 91 rows at
                // step 2 keep rows 0, 2 ... 90 and 91, so the last cell row is one row tall.
                const bool rowKept = static_cast<int>(r[i]) % c.step == 0 || r[i] == c.rows;
                const bool colKept = static_cast<int>(k[i]) % c.step == 0 || k[i] == c.cols;
                EXPECT_TRUE(rowKept && colKept) << "vertex " << idx[t + i] << " step " << c.step;
            }
            // Signed area in (column, row) space: positive for the full list's winding.
            const double a = ((k[1] - k[0]) * (r[2] - r[0]) - (k[2] - k[0]) * (r[1] - r[0])) / 2;
            EXPECT_GT(a, 0.0) << "triangle " << t / 3 << " step " << c.step;
            area += a;
        }
        // With every triangle positive, a total of rows x cols means the cells cover the grid
        // without overlap or gap.
        EXPECT_DOUBLE_EQ(static_cast<double>(c.rows) * c.cols, area) << c.rows << "/" << c.step;
    }
    // Step 1 is the full list.
    CBallModel ball(100.0f);
    ball.Build(nullptr, 0, 1920, 960, nullptr);
    std::vector<uint16_t> full;
    // The built sphere's GridRows and cols reproduce its own index list at step 1.
    CShapeModel::GridIndices(ball.GridRows(), ball.cols, 1, full);
    EXPECT_EQ(std::vector<uint16_t>(ball.indices.begin(), ball.indices.begin() + ball.indexCount), full);
}

TEST(Meshes, DoubleFisheyeSphereTakesRowsFromBothTables) {
    const std::vector<float> a = CodedTable();
    // Lens B's table is A's plus 0.25, so a coordinate shows which table it came from.
    std::vector<float> b = CodedTable();
    for (float& v : b)
        v += 0.25f;
    CBallModel ball(100.0f);
    ball.Build(a.data(), kTableFloats, 2000, 1000, b.data());
    // 91 rows of vertices give 90 x 180 cells x 6 = 97200 indices.
    EXPECT_EQ(90 * 180 * 6, ball.indexCount);
    for (int k : {0, 39, 51, 52, 90})
        for (int c : {0, 1, 90, 180}) {
            const size_t v = static_cast<size_t>(k * 181 + c);
            const float* p = &ball.positions[v * 3];
            EXPECT_NEAR(1.0, std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]), 1e-5);
            // Here the sphere's axis is x: row 0 faces +x along lens A's axis and row 90 faces -x.
            EXPECT_NEAR(std::cos(k / 90.0 * M_PI), p[0], 1e-6) << "x is the cosine from lens A's axis";
            if (k <= 51) {
                // Rows 0 to 51 read lens A row k, divided by the 2000 x 1000 frame: row 1, column
                // 90 gives (1090 / 2000, 55 / 1000).
                EXPECT_FLOAT_EQ((1000.0f * k + c) / 2000.0f, ball.uvA[v * 2]) << k << "," << c;
                EXPECT_FLOAT_EQ((10.0f * k + c * 0.5f) / 1000.0f, ball.uvA[v * 2 + 1]) << k << "," << c;
            } else {
                EXPECT_TRUE(std::isfinite(ball.uvA[v * 2]));
            }
            // Rows 39 to 90 read lens B row k - 39, so rows 39 to 51 carry both lenses and row 90
            // reads B's last coded row, 51.
            if (k >= 39) {
                const int r = k - 39;
                EXPECT_FLOAT_EQ((1000.0f * r + c + 0.25f) / 2000.0f, ball.uvB[v * 2]) << k << "," << c;
            } else {
                EXPECT_TRUE(std::isfinite(ball.uvB[v * 2]));
            }
        }
    // Rebuilding from an equirectangular source reuses the same arrays.
    ball.Build(nullptr, 0, 1920, 960, nullptr);
    EXPECT_EQ(98280, ball.indexCount);
}

TEST(Meshes, CapReadsTheTableInVertexOrderWithinCount) {
    const std::vector<float> t = RingTable();
    CHalfBallModel cap(100.0f);
    cap.Build(t.data(), kTableFloats, 1920, 1080, nullptr);
    for (int k : {0, 24, 48})
        for (int l : {0, 179, 180}) {
            const size_t v = static_cast<size_t>(k * 181 + l);
            // The half-ball copies table pair v into vertex v, divided by the frame size.
            EXPECT_FLOAT_EQ(t[v * 2] / 1920.0f, cap.uvA[v * 2]);
            EXPECT_FLOAT_EQ(t[v * 2 + 1] / 1080.0f, cap.uvA[v * 2 + 1]);
            // Rows are 2 degrees apart from the +y pole, so row 48 lies at 96 degrees.
            EXPECT_NEAR(std::cos(k * 2.0 * M_PI / 180.0), cap.positions[v * 3 + 1], 1e-6) << "polar axis y";
        }
    // A short table fills only what it holds and reads nothing beyond it.
    CHalfBallModel shortCap(100.0f);
    // Ten floats are five pairs: vertex 4 gets 500 / 1000 = 0.5, and vertex 5 at uvA[10] stays 0.
    std::vector<float> small(10, 500.0f);
    shortCap.Build(small.data(), 10, 1000, 1000, nullptr);
    EXPECT_FLOAT_EQ(0.5f, shortCap.uvA[8]);
    EXPECT_FLOAT_EQ(0.0f, shortCap.uvA[10]);
}

// A shape, its upside-down flag, and yaw and pitch before and after normalising.
struct NormaliseCase {
    const char* name;
    std::function<std::unique_ptr<CShapeModel>()> make;
    bool upsideDown;
    float yawIn, yawOut, pitchIn, pitchOut;
};

std::unique_ptr<CShapeModel> Ball() {
    return std::make_unique<CBallModel>(1.0f);
}
// A sphere with pitchLimit set, so its pitch is clamped.
std::unique_ptr<CShapeModel> Tile() {
    auto b = std::make_unique<CBallModel>(1.0f);
    b->pitchLimit = true;
    return b;
}
std::unique_ptr<CShapeModel> Half() {
    return std::make_unique<CHalfBallModel>(1.0f);
}
std::unique_ptr<CShapeModel> Dome() {
    return std::make_unique<CIndomeModel>(1.0f);
}

// Sets the flag through whichever cast matches; a shape matching neither is left unchanged.
void SetUpsideDown(CShapeModel& m, bool on) {
    if (auto* b = dynamic_cast<CBallModel*>(&m))
        b->upsideDown = on;
    if (auto* h = dynamic_cast<CHalfBallModel*>(&m))
        h->upsideDown = on;
}

TEST(Meshes, NormalisationTable) {
    // The sphere's yaw jumps to 0 just past 360 and to 360 just below 0, while its pitch is
    // truncated and wrapped (725.9 to 5, -370.2 to -10). The tile clamps pitch to -90..90, or
    // 90..270 upside down. The half-ball truncates and wraps yaw, 725.7 to 5, keeping the sign of
    // -10.2. The in-dome truncates, then clamps pitch to 5..65, or 115..175 upside down.
    const NormaliseCase cases[] = {
        {"ball wraps only past the ends", Ball, false, 361.5f, 0.0f, 45.7f, 45.0f},
        {"ball negative yaw", Ball, false, -0.5f, 360.0f, -370.2f, -10.0f},
        {"ball free pitch", Ball, false, 10.0f, 10.0f, 725.9f, 5.0f},
        {"tile clamps up", Tile, false, 0.0f, 0.0f, 120.0f, 90.0f},
        {"tile clamps down", Tile, false, 0.0f, 0.0f, -95.0f, -90.0f},
        {"tile upside down low", Tile, true, 0.0f, 0.0f, 80.0f, 90.0f},
        {"tile upside down high", Tile, true, 0.0f, 0.0f, 300.0f, 270.0f},
        {"half-ball whole degrees", Half, false, 725.7f, 5.0f, -10.2f, -10.0f},
        {"half-ball negative yaw", Half, false, -10.2f, -10.0f, 450.0f, 90.0f},
        {"in-dome low", Dome, false, 0.0f, 0.0f, 1.0f, 5.0f},
        {"in-dome high", Dome, false, 0.0f, 0.0f, 80.0f, 65.0f},
        {"in-dome inside", Dome, false, 0.0f, 0.0f, 30.6f, 30.0f},
        {"in-dome upside down low", Dome, true, 0.0f, 0.0f, 115.0f, 115.0f},
        {"in-dome upside down 100", Dome, true, 0.0f, 0.0f, 100.0f, 115.0f},
        {"in-dome upside down high", Dome, true, 0.0f, 0.0f, 190.0f, 175.0f},
    };
    for (const NormaliseCase& c : cases) {
        auto m = c.make();
        SetUpsideDown(*m, c.upsideDown);
        m->yaw = c.yawIn;
        m->pitch = c.pitchIn;
        m->NormalizeYaw();
        m->NormalizePitch();
        EXPECT_FLOAT_EQ(c.yawOut, m->yaw) << c.name;
        EXPECT_FLOAT_EQ(c.pitchOut, m->pitch) << c.name;
    }
}

TEST(Meshes, InertiaDecaysAndStops) {
    CBallModel ball(1.0f);
    // Speeds decay by 0.98 per Update: 0.1 becomes 0.098, 0.0999 drops to 0, and the next step
    // takes 0.098 to 0.
    ball.velYaw = 0.1f;
    ball.velPitch = 0.0999f;
    ball.Update(false);
    EXPECT_FLOAT_EQ(0.098f, ball.velYaw);
    EXPECT_FLOAT_EQ(0.0f, ball.velPitch);
    ball.Update(false);
    EXPECT_FLOAT_EQ(0.0f, ball.velYaw);
    // Sub-degree steps do not accumulate on truncating pitch.
    ball.pitch = 10.0f;
    ball.velPitch = 0.5f;
    ball.Update(false);
    // Pitch 10 plus 0.5 x 0.98 is truncated back to 10.
    EXPECT_FLOAT_EQ(10.0f, ball.pitch);
    // Negative speeds turn the other way.
    ball.velYaw = -5.0f;
    ball.yaw = 100.0f;
    ball.Update(false);
    // The decayed speed is what moves yaw: 100 + (-5 x 0.98) = 95.1.
    EXPECT_FLOAT_EQ(100.0f - 4.9f, ball.yaw);
}

TEST(Meshes, SetFovClampsAndCancelsReset) {
    CHalfBallModel cap(1.0f);
    cap.minFov = 60.0f;
    cap.maxFov = 134.0f;
    // {requested, expected} pairs against the 60..134 range; both bounds are inclusive.
    const float cases[][2] = {{50, 60}, {200, 134}, {100, 100}, {60, 60}, {134, 134}};
    for (const auto& c : cases) {
        // Set before every call, so each SetFov, clamped or not, must clear it.
        cap.resetPending = true;
        cap.SetFov(c[0]);
        EXPECT_FLOAT_EQ(c[1], cap.fov) << "SetFov(" << c[0] << ")";
        EXPECT_FALSE(cap.resetPending);
    }
}

TEST(Meshes, ResetRules) {
    CBallModel planet(1.0f);
    planet.planet = true;
    planet.defaultFov = 160.0f;
    planet.fov = 120.0f;
    planet.yaw = 40.0f;
    planet.velYaw = 3.0f;
    planet.resetPending = true;
    // Update performs the pending reset: fov 160 and pitch -90. Yaw goes to 0 and then moves by
    // the kept speed, 3 x 0.98 = 2.94, rather than from 40.
    planet.Update(false);
    EXPECT_FLOAT_EQ(160.0f, planet.fov);
    EXPECT_FLOAT_EQ(-90.0f, planet.pitch);
    EXPECT_FALSE(planet.resetPending);
    EXPECT_NEAR(3.0f * 0.98f, planet.yaw, 1e-5) << "the reset leaves the ball's speeds alone";
    planet.upsideDown = true;
    // Reset can also be called directly; upside down it gives 180 - 90 = 90.
    planet.Reset();
    EXPECT_FLOAT_EQ(90.0f, planet.pitch) << "180 - 90 when upside down";

    CHalfBallModel cap(1.0f);
    cap.defaultFov = 122.0f;
    cap.pitch = 10.0f;
    cap.upsideDown = true;
    // The upside-down half-ball resets pitch to 270 and fov to its default.
    cap.Reset();
    EXPECT_FLOAT_EQ(270.0f, cap.pitch);
    EXPECT_FLOAT_EQ(122.0f, cap.fov);

    CIndomeModel dome(1.0f);
    dome.velYaw = 5.0f;
    dome.velPitch = 5.0f;
    dome.pitch = 40.0f;
    // The in-dome reset also stops both speeds; pitch goes to 0, or to 180 upside down.
    dome.Reset();
    EXPECT_FLOAT_EQ(0.0f, dome.velYaw);
    EXPECT_FLOAT_EQ(0.0f, dome.velPitch);
    EXPECT_FLOAT_EQ(0.0f, dome.pitch);
    dome.upsideDown = true;
    dome.Reset();
    EXPECT_FLOAT_EQ(180.0f, dome.pitch);
}

TEST(Layer, NullTableKeepsCoordinates) {
    const std::vector<float> t = RingTable();
    CLayerModel layer(1.0f);
    layer.Build(t.data(), kTableFloats, 1920, 1080, nullptr);
    const std::vector<float> uv = layer.uvA;
    const std::vector<float> pos = layer.positions;
    layer.fov = 70.0f;
    // A null table keeps the coordinates of the first build but takes the new frame size, and fov
    // goes to 80.
    layer.Build(nullptr, kTableFloats, 640, 480, nullptr);
    EXPECT_EQ(uv, layer.uvA);
    EXPECT_EQ(pos, layer.positions);
    EXPECT_FLOAT_EQ(80.0f, layer.fov);
    EXPECT_EQ(640, layer.frameWidth);
    EXPECT_EQ(480, layer.frameHeight);
}

TEST(Layer, StripsShowRingsNineToFortyEight) {
    const std::vector<float> t = RingTable();
    CLayerModel layer(1.0f);
    layer.Build(t.data(), kTableFloats, 1000, 1000, nullptr);
    // Upper strip row 0 = ring 9, columns 0..90; lower strip row 40 = ring 9, columns 90..180.
    EXPECT_FLOAT_EQ(t[9 * kRowFloats + 0] / 1000.0f, layer.uvA[0]);
    // Each strip row has 91 vertices: row 40 starts the lower strip at ring 9, column 90, and row
    // 79 is ring 48.
    EXPECT_FLOAT_EQ(t[9 * kRowFloats + 90 * 2] / 1000.0f, layer.uvA[(40 * 91) * 2]);
    EXPECT_FLOAT_EQ(t[48 * kRowFloats + 90 * 2] / 1000.0f, layer.uvA[(79 * 91) * 2]);
    // Rows 39 and 40 share y = 0.
    EXPECT_FLOAT_EQ(0.0f, layer.positions[(39 * 91) * 3 + 1]);
    EXPECT_FLOAT_EQ(0.0f, layer.positions[(40 * 91) * 3 + 1]);
    // Vertex 0's x is 0.93 x 45 / 90 = 0.465.
    EXPECT_FLOAT_EQ(0.93f * 45.0f / 90.0f, layer.positions[1 * 0 + 0]);
}

TEST(Layer, RotationByColumns) {
    const std::vector<float> t = RingTable();
    CLayerModel layer(1.0f);
    layer.Build(t.data(), kTableFloats, 1000, 1000, nullptr);
    const std::vector<float> base = layer.base;
    const std::vector<float> uv = layer.uvA;
    // Rotating by 180, 181, -180 or 0 leaves base and uvA unchanged.
    for (int n : {180, 181, -180, 0}) {
        layer.Rotate(n);
        EXPECT_EQ(base, layer.base) << "rotation by " << n;
        EXPECT_EQ(uv, layer.uvA) << "rotation by " << n;
    }
    layer.Rotate(1);
    // One column: every point moves one place; the closing point follows.
    EXPECT_FLOAT_EQ(t[20 * kRowFloats + 2], layer.base[20 * kRowFloats]);
    EXPECT_FLOAT_EQ(t[20 * kRowFloats], layer.base[20 * kRowFloats + 179 * 2]);
    EXPECT_FLOAT_EQ(layer.base[20 * kRowFloats], layer.base[20 * kRowFloats + 360]);
    layer.Rotate(-1);
    EXPECT_EQ(base, layer.base) << "-1 undoes 1";
    layer.Rotate(-1);
    // Rotating by -1 from the start moves the old column 179 into column 0.
    EXPECT_FLOAT_EQ(t[20 * kRowFloats + 179 * 2], layer.base[20 * kRowFloats]);
    // Rows beyond the 49 rings are left alone.
    EXPECT_EQ(std::vector<float>(base.begin() + 49 * kRowFloats, base.end()),
              std::vector<float>(layer.base.begin() + 49 * kRowFloats, layer.base.end()));
}

TEST(Layer, YawStepsTurnTheRingAndFlipMirrorsIt) {
    const std::vector<float> t = RingTable();
    CLayerModel layer(1.0f);
    layer.Build(t.data(), kTableFloats, 1000, 1000, nullptr);
    // Yaw 3.7 turns the ring three columns and resets yaw to 0; the layer then reports pitch 180
    // and yaw 0 and marks its coordinates dirty.
    layer.yaw = 3.7f;
    layer.Update(false);
    EXPECT_FLOAT_EQ(0.0f, layer.yaw);
    EXPECT_FLOAT_EQ(180.0f, layer.GetPitch());
    EXPECT_EQ(0.0f, layer.GetYaw());
    EXPECT_TRUE(layer.uvDirty);
    EXPECT_FLOAT_EQ(t[9 * kRowFloats + 3 * 2], layer.base[9 * kRowFloats]) << "three columns";

    layer.uvDirty = false;
    layer.Update(true); // direction on: the ring is mirrored; the last step (now 0) is applied again
    EXPECT_TRUE(layer.flip);
    EXPECT_TRUE(layer.uvDirty);
    EXPECT_FLOAT_EQ(t[9 * kRowFloats + 3 * 2], layer.base[9 * kRowFloats]) << "rotations are kept";
    // uvA comes from the mirror: row 0 of the strip = mirrored ring 9 = base ring 39 reversed.
    EXPECT_FLOAT_EQ(layer.base[39 * kRowFloats + 180 * 2] / 1000.0f, layer.uvA[0]);
}

TEST(Layer, ResetWalksTheFieldOfViewBack) {
    CLayerModel layer(1.0f);
    layer.defaultFov = 85.0f;
    layer.fov = 88.0f;
    layer.resetPending = true;
    // With a reset pending, each Update moves fov one degree toward the default: 88 to 87 to 86 to
    // 85, and resetPending clears on arrival.
    layer.Update(false);
    EXPECT_FLOAT_EQ(87.0f, layer.fov);
    EXPECT_TRUE(layer.resetPending);
    layer.Update(false);
    layer.Update(false);
    EXPECT_FLOAT_EQ(85.0f, layer.fov);
    EXPECT_FALSE(layer.resetPending);
    layer.fov = 84.5f;
    layer.resetPending = true;
    // From 84.5 one step gives 85.5, past 85, and the reset still ends.
    layer.Update(false);
    EXPECT_FLOAT_EQ(85.5f, layer.fov);
    EXPECT_FALSE(layer.resetPending);
}

} // namespace
