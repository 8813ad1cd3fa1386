/*
 * Procedurally colours an equirectangular panorama of an outdoor scene seen from 1.6 m above flat
 * ground. Sample turns a direction in longitude and latitude into a colour by testing, in order,
 * the cylindrical towers, the hill silhouette and sky above the horizon, and the ground plane
 * below it. Render supersamples Sample over a width by height grid into 8-bit RGB. Every helper is
 * a pure function of its arguments and constant tables, so the same size always renders the same
 * image.
 */
#include "SampleScene.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kEye = 1.6; // metres above the ground

using Rgb = SampleScene::Rgb;

// Linear blend with t clamped to [0, 1], so mix(a, b, 1.5) returns b.
Rgb mix(Rgb a, Rgb b, double t) {
    const float f = static_cast<float>(std::clamp(t, 0.0, 1.0));
    return {a.r + (b.r - a.r) * f, a.g + (b.g - a.g) * f, a.b + (b.b - a.b) * f};
}

// Integer hash of a lattice point, scaled to [0, 1] from its low 24 bits.
double hash(int x, int y) {
    unsigned h = static_cast<unsigned>(x) * 374761393u + static_cast<unsigned>(y) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return ((h ^ (h >> 16)) & 0xFFFFFF) / double(0xFFFFFF);
}

// Bilinear blend of the four corner hashes with smoothstep weights 3f² − 2f³, so the noise is
// continuous and flat at lattice points; at f = 0.5 the weight is 0.5.
double valueNoise(double x, double y) {
    const int xi = static_cast<int>(std::floor(x));
    const int yi = static_cast<int>(std::floor(y));
    const double fx = x - xi;
    const double fy = y - yi;
    const double sx = fx * fx * (3 - 2 * fx);
    const double sy = fy * fy * (3 - 2 * fy);
    const double a = hash(xi, yi), b = hash(xi + 1, yi), c = hash(xi, yi + 1), d = hash(xi + 1, yi + 1);
    return a + (b - a) * sx + (c - a) * sy + (a - b - c + d) * sx * sy;
}

// Five octaves with the frequency multiplied by 2.03 and the amplitude halved each time from 0.5,
// so the sum stays within [0, 0.96875].
double fbm(double x, double y) {
    double sum = 0, amp = 0.5;
    for (int i = 0; i < 5; ++i) {
        sum += amp * valueNoise(x, y);
        x *= 2.03;
        y *= 2.03;
        amp *= 0.5;
    }
    return sum;
}

// Angle between two directions given as (lon, lat).
double angleBetween(double lon1, double lat1, double lon2, double lat2) {
    const double c =
        std::sin(lat1) * std::sin(lat2) + std::cos(lat1) * std::cos(lat2) * std::cos(lon1 - lon2);
    return std::acos(std::clamp(c, -1.0, 1.0));
}

// Brings an angle into [−π, π] by whole turns, so a tower at longitude π is found from directions
// on either side of the seam.
double wrap(double a) {
    while (a > kPi) {
        a -= 2 * kPi;
    }
    while (a < -kPi) {
        a += 2 * kPi;
    }
    return a;
}

// Sun direction in radians, used for the sky glow and for tower shading.
const double kSunLon = 0.55, kSunLat = 0.42;

Rgb sky(double lon, double lat) {
    // Blends from a pale horizon at lat 0 to deep blue at the zenith; the 0.45 power makes the
    // blue rise quickly just above the horizon.
    const double t = std::pow(std::max(0.0, std::sin(lat)), 0.45);
    Rgb c = mix({0.86f, 0.91f, 0.97f}, {0.16f, 0.38f, 0.76f}, t);
    // Soft clouds in a band above the horizon, stretched along the horizon.
    const double band = std::exp(-std::pow((lat - 0.35) / 0.22, 2));
    const double n = fbm(lon * 3.0 + 10.0, lat * 9.0);
    const double cloud = std::clamp((n - 0.52) * 3.2, 0.0, 1.0) * band;
    c = mix(c, {0.97f, 0.97f, 0.99f}, cloud * 0.85);
    const double a = angleBetween(lon, lat, kSunLon, kSunLat);
    // Two Gaussian falloffs of the angle to the sun give a tight bright halo and a wide faint one.
    // Channels may exceed 1 here; Render clamps them.
    const double glow = std::exp(-a * a / 0.02) * 0.55 + std::exp(-a * a / 0.25) * 0.18;
    c = {c.r + float(glow), c.g + float(glow * 0.92), c.b + float(glow * 0.7)};
    if (a < 0.045) {
        c = {1.0f, 0.98f, 0.88f};
    }
    return c;
}

// Hill crest latitude in radians as a sum of sines with whole-number frequencies, so it joins up
// across ±π. It lies within 0.045 ± 0.064, and where it dips below 0 no hill is drawn.
double ridge(double lon) {
    return 0.045 + 0.030 * std::sin(3 * lon + 1.0) + 0.018 * std::sin(7 * lon + 2.3) +
           0.010 * std::sin(13 * lon + 0.7) + 0.006 * std::sin(29 * lon);
}

// A vertical cylinder at longitude lon, with distance, radius and height in metres above the
// ground.
struct Tower {
    double lon, dist, radius, height;
    Rgb colour;
    bool striped;
};

const Tower kTowers[] = {
    {0.0, 30.0, 1.6, 16.0, {0.85f, 0.18f, 0.15f}, false},      // north: red tower
    {kPi / 2, 40.0, 3.0, 10.0, {0.95f, 0.78f, 0.20f}, false},  // east: yellow silo
    {kPi, 28.0, 1.4, 20.0, {0.95f, 0.95f, 0.95f}, true},       // south: lighthouse
    {-kPi / 2, 35.0, 2.2, 13.0, {0.20f, 0.45f, 0.85f}, false}, // west: blue tower
    {2.35, 60.0, 5.0, 7.0, {0.55f, 0.35f, 0.25f}, false},      // barn
    {-2.3, 18.0, 0.7, 8.0, {0.30f, 0.65f, 0.35f}, true},       // striped pole
    {0.8, 70.0, 3.5, 5.0, {0.70f, 0.40f, 0.75f}, false},       // purple hut
    {-0.9, 50.0, 0.9, 11.0, {0.95f, 0.50f, 0.15f}, true},      // orange mast
};

// 5 x 7 glyphs, rows top first, bit 4 = left column.
const unsigned char kGlyphN[7] = {0x11, 0x19, 0x15, 0x13, 0x11, 0x11, 0x11};
const unsigned char kGlyphE[7] = {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F};
const unsigned char kGlyphS[7] = {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E};
const unsigned char kGlyphW[7] = {0x11, 0x11, 0x11, 0x15, 0x15, 0x1B, 0x11};

// Bit 4 is the leftmost column, so a row of 0x11 lights columns 0 and 4.
bool glyphAt(const unsigned char* g, double u, double v) {
    // u in [0, 5), v in [0, 7), v = 0 at the top (far side).
    if (u < 0 || u >= 5 || v < 0 || v >= 7) {
        return false;
    }
    const int col = static_cast<int>(u);
    const int row = static_cast<int>(v);
    return (g[row] >> (4 - col)) & 1;
}

// Each letter lies on the ground in a frame turned to its longitude, centred 4.6 m from the viewer
// and spanning about 2.7 to 6.5 m outward and 0.75 m to each side. v grows toward the viewer, so
// glyph row 0 is on the far side.
bool compassLetter(double x, double z) {
    const struct {
        double lon;
        const unsigned char* glyph;
    } letters[] = {{0.0, kGlyphN}, {kPi / 2, kGlyphE}, {kPi, kGlyphS}, {-kPi / 2, kGlyphW}};
    for (const auto& l : letters) {
        // Radial axis points away from the viewer; the letter reads upright looking that way.
        const double rx = std::cos(l.lon), rz = std::sin(l.lon);
        const double radial = x * rx + z * rz;
        const double tangent = -x * rz + z * rx;
        // Cells are stretched along the view direction so that the letters look upright in perspective.
        const double cellAcross = 0.3, cellAlong = 0.55;
        const double u = tangent / cellAcross + 2.5;
        const double v = (4.6 - radial) / cellAlong + 3.5;
        if (glyphAt(l.glyph, u, v)) {
            return true;
        }
    }
    return false;
}

Rgb ground(double lon, double lat) {
    // Intersects the view ray with the ground plane; only valid for lat < 0. At lat −0.1 rad, d =
    // 1.6 / tan(0.1) ≈ 15.9 m.
    const double d = kEye / std::tan(-lat);
    const double x = d * std::cos(lon);
    const double z = d * std::sin(lon);
    // Grass with large soft patches.
    const double patch = fbm(x * 0.05 + 3.0, z * 0.05 + 7.0);
    Rgb c = mix({0.25f, 0.48f, 0.20f}, {0.42f, 0.60f, 0.26f}, patch);
    // A 5-metre grid, lines 8 cm wide, fading with distance.
    const double gx = std::abs(x / 5.0 - std::round(x / 5.0)) * 5.0;
    const double gz = std::abs(z / 5.0 - std::round(z / 5.0)) * 5.0;
    if ((gx < 0.04 || gz < 0.04) && d < 120) {
        c = mix(c, {0.92f, 0.94f, 0.88f}, 0.75 * (1.0 - d / 120.0));
    }
    // A paved disc under the viewer with a ring, so that looking straight down shows where you stand.
    const double r = std::sqrt(x * x + z * z);
    if (r < 0.55) {
        c = r > 0.47 ? Rgb{0.95f, 0.55f, 0.10f} : Rgb{0.22f, 0.24f, 0.27f};
    }
    if (compassLetter(x, z)) {
        c = {0.97f, 0.97f, 0.95f};
    }
    // Exponential fog blends toward the horizon haze colour; at 180 m it reaches about 63%.
    const double fog = 1.0 - std::exp(-d / 180.0);
    return mix(c, {0.80f, 0.86f, 0.92f}, fog);
}

// Returns the nearest tower whose angular footprint contains the direction. Farther towers are
// skipped once a nearer hit is found, and a nearer tower later in the table overrides an earlier
// one.
bool tower(double lon, double lat, Rgb& out) {
    bool hit = false;
    double nearest = 1e9;
    for (const Tower& t : kTowers) {
        const double dl = wrap(lon - t.lon);
        // Half the angular width of the cylinder as seen from the viewer.
        const double half = std::atan(t.radius / t.dist);
        if (std::abs(dl) >= half || t.dist >= nearest) {
            continue;
        }
        const double top = std::atan((t.height - kEye) / t.dist);
        const double bottom = std::atan(-kEye / t.dist);
        const double roofTop = std::atan((t.height - kEye + t.radius * 0.8) / t.dist);
        const double across = dl / half; // -1..1 across the cylinder
        // The roof peaks on the centre line and tapers linearly to the wall top at the edges.
        const double roofLimit = top + (roofTop - top) * (1.0 - std::abs(across));
        if (lat < bottom || lat > roofLimit) {
            continue;
        }
        const double shade = 0.55 + 0.45 * std::sqrt(std::max(0.0, 1.0 - across * across)) *
                                        (0.75 + 0.25 * std::cos(t.lon - kSunLon - across));
        Rgb c = t.colour;
        if (lat > top) {
            c = {0.25f, 0.22f, 0.22f}; // roof
        } else if (t.striped) {
            // Height above ground where the ray meets the cylinder; stripes alternate every 2 m.
            const double hgt = kEye + std::tan(lat) * t.dist;
            if (static_cast<int>(std::floor(hgt / 2.0)) % 2 == 1) {
                c = {0.85f, 0.15f, 0.12f};
            }
        }
        const double fog = 1.0 - std::exp(-t.dist / 180.0);
        out = mix({c.r * float(shade), c.g * float(shade), c.b * float(shade)}, {0.80f, 0.86f, 0.92f}, fog);
        nearest = t.dist;
        hit = true;
    }
    return hit;
}

} // namespace

// Towers are tested first, so they hide the hills, sky and ground behind them.
SampleScene::Rgb SampleScene::Sample(double lon, double lat) {
    Rgb c;
    if (tower(lon, lat, c)) {
        return c;
    }
    if (lat >= 0) {
        const double m = ridge(lon);
        if (lat < m) {
            // Hills: darker near their crest line, hazy blue-green.
            const double t = lat / m;
            const double n = fbm(lon * 20.0, lat * 60.0);
            return mix({0.42f, 0.55f, 0.50f}, {0.50f, 0.60f, 0.66f}, 0.4 + 0.4 * t - 0.2 * n);
        }
        return sky(lon, lat);
    }
    return ground(lon, lat);
}

std::vector<uint8_t> SampleScene::Render(int width, int height) {
    std::vector<uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            float r = 0, g = 0, b = 0;
            for (int sy = 0; sy < 2; ++sy) {
                for (int sx = 0; sx < 2; ++sx) {
                    // Four samples per pixel at quarter offsets. u from 0 to 1 maps to lon −π to
                    // π, and v from 0 to 1 maps to lat π/2 down to −π/2, so the top row looks
                    // straight up.
                    const double u = (x + 0.25 + 0.5 * sx) / width;
                    const double v = (y + 0.25 + 0.5 * sy) / height;
                    const Rgb c = Sample(u * 2 * kPi - kPi, kPi / 2 - v * kPi);
                    r += c.r;
                    g += c.g;
                    b += c.b;
                }
            }
            uint8_t* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
            // Averages the four samples, clamps to [0, 1] and rounds to the nearest of 0 to 255.
            p[0] = static_cast<uint8_t>(std::clamp(r / 4.0f, 0.0f, 1.0f) * 255.0f + 0.5f);
            p[1] = static_cast<uint8_t>(std::clamp(g / 4.0f, 0.0f, 1.0f) * 255.0f + 0.5f);
            p[2] = static_cast<uint8_t>(std::clamp(b / 4.0f, 0.0f, 1.0f) * 255.0f + 0.5f);
        }
    }
    return rgb;
}
