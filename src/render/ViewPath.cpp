/*
 * Builds a camera path from keyframes of time, yaw, pitch and field of view, and samples it at any
 * time. The constructor unwraps yaw so that neighbouring keys differ by at most 180 degrees, then
 * computes monotone cubic tangents once per channel. At finds the segment holding the time and
 * evaluates one Hermite cubic per channel, holding the end keys outside the keyed range. Parse
 * reads comma-separated text into keys whose times strictly rise, which the slope divisions and
 * At's segment search rely on.
 */
#include "render/ViewPath.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace {

// Fritsch-Carlson tangents of a monotone cubic through (t[i], v[i]); zero at both ends and wherever
// the neighbouring secants change direction or one of them is flat.
std::vector<double> MonotoneSlopes(const std::vector<double>& t, const std::vector<double>& v) {
    const size_t n = t.size();
    std::vector<double> m(n, 0.0);
    for (size_t i = 1; i + 1 < n; ++i) {
        // Keys from Parse have strictly rising times, so h0 and h1 are positive.
        const double h0 = t[i] - t[i - 1], h1 = t[i + 1] - t[i];
        const double d0 = (v[i] - v[i - 1]) / h0, d1 = (v[i + 1] - v[i]) / h1;
        // At a local extreme or a flat secant the tangent stays 0, so the curve cannot overshoot
        // the keyframe values.
        if (d0 * d1 <= 0.0)
            continue;
        // Weighted harmonic mean: keeps the curve monotone between keyframes of uneven spacing.
        const double w0 = 2.0 * h1 + h0, w1 = h1 + 2.0 * h0;
        // Example: h0 = h1 = 1, d0 = 1, d1 = 3 gives w0 = w1 = 3 and m = 6 / (3 + 3/3) = 1.5.
        m[i] = (w0 + w1) / (w0 / d0 + w1 / d1);
    }
    return m;
}

// Cubic Hermite on a segment of length h at fraction s in [0,1]. The tangents are per unit time,
// hence scaled by h. s = 0 gives v0 and s = 1 gives v1.
double Hermite(double v0, double v1, double m0, double m1, double h, double s) {
    const double s2 = s * s, s3 = s2 * s;
    return (2 * s3 - 3 * s2 + 1) * v0 + (s3 - 2 * s2 + s) * h * m0 + (-2 * s3 + 3 * s2) * v1 +
           (s3 - s2) * h * m1;
}

bool ParseNumber(const std::string& text, double& out) {
    const char* begin = text.c_str();
    while (*begin == ' ' || *begin == '\t')
        ++begin;
    char* end = nullptr;
    errno = 0;
    out = std::strtod(begin, &end);
    // Rejects an empty field, an out-of-range value (ERANGE), infinity or NaN.
    if (end == begin || errno != 0 || !std::isfinite(out))
        return false;
    while (*end == ' ' || *end == '\t' || *end == '\r')
        ++end;
    // Trailing text such as "12x" fails; trailing spaces, tabs and a carriage return are allowed.
    return *end == '\0';
}

double WrapDegrees(double a) {
    // fmod keeps the sign of a. The result lies in (-180, 180]: for example 270 becomes -90 and
    // -180 becomes 180.
    a = std::fmod(a, 360.0);
    if (a > 180.0)
        a -= 360.0;
    else if (a <= -180.0)
        a += 360.0;
    return a;
}

} // namespace

ViewPath::ViewPath(std::vector<ViewKey> keys) : keys_(std::move(keys)) {
    if (keys_.empty())
        keys_.push_back(ViewKey{0, 0, 0, 90});
    std::vector<double> t, yaw, pitch, fov;
    for (size_t i = 0; i < keys_.size(); ++i) {
        ViewKey& k = keys_[i];
        if (i > 0)
            k.yaw = keys_[i - 1].yaw + WrapDegrees(k.yaw - keys_[i - 1].yaw);
        t.push_back(k.time);
        yaw.push_back(k.yaw);
        pitch.push_back(k.pitch);
        fov.push_back(k.fov);
    }
    slopeYaw_ = MonotoneSlopes(t, yaw);
    slopePitch_ = MonotoneSlopes(t, pitch);
    slopeFov_ = MonotoneSlopes(t, fov);
}

ViewKey ViewPath::At(double time) const {
    ViewKey v;
    if (time <= keys_.front().time || keys_.size() == 1) {
        v = keys_.front();
    } else if (time >= keys_.back().time) {
        v = keys_.back();
    } else {
        size_t i = 1;
        // This always stops before the end, because time is below the last key's time here. It
        // finds the first key at or after time.
        while (keys_[i].time < time)
            ++i;
        const ViewKey& a = keys_[i - 1];
        const ViewKey& b = keys_[i];
        const double h = b.time - a.time;
        const double s = (time - a.time) / h;
        v.yaw = Hermite(a.yaw, b.yaw, slopeYaw_[i - 1], slopeYaw_[i], h, s);
        v.pitch = Hermite(a.pitch, b.pitch, slopePitch_[i - 1], slopePitch_[i], h, s);
        v.fov = Hermite(a.fov, b.fov, slopeFov_[i - 1], slopeFov_[i], h, s);
    }
    v.time = time;
    // Interpolated yaw may be unwrapped beyond ±180; wrapping brings it back into (-180, 180].
    v.yaw = WrapDegrees(v.yaw);
    return v;
}

bool ViewPath::Parse(const std::string& text, double defaultFov, std::vector<ViewKey>& keys,
                     std::string& error) {
    keys.clear();
    std::istringstream in(text);
    std::string line;
    int number = 0;
    bool seenRow = false;
    auto fail = [&](const std::string& reason) {
        error = "line " + std::to_string(number) + ": " + reason;
        keys.clear();
        return false;
    };
    while (std::getline(in, line)) {
        ++number;
        const size_t first = line.find_first_not_of(" \t\r");
        // Blank and '#' lines are skipped but still counted, so error line numbers match the text.
        if (first == std::string::npos || line[first] == '#')
            continue;
        std::vector<std::string> fields;
        std::stringstream row(line);
        std::string field;
        while (std::getline(row, field, ','))
            fields.push_back(field);
        if (fields.size() < 3 || fields.size() > 4)
            return fail("expected time,yaw,pitch[,fov]");
        // With three fields, values[3] keeps defaultFov.
        double values[4] = {0, 0, 0, defaultFov};
        bool numeric = true;
        for (size_t f = 0; f < fields.size(); ++f)
            numeric = numeric && ParseNumber(fields[f], values[f]);
        if (!numeric) {
            // Only a first row containing no digit counts as a heading; any later non-numeric row
            // is an error.
            if (!seenRow && line.find_first_of("0123456789") == std::string::npos) {
                seenRow = true;
                continue; // a heading such as "time,yaw,pitch,fov"
            }
            return fail("not a number in '" + line + "'");
        }
        seenRow = true;
        if (values[0] < 0)
            return fail("the time must not be negative");
        if (!keys.empty() && values[0] <= keys.back().time)
            return fail("times must increase from line to line");
        if (values[3] <= 0 || values[3] >= 180)
            return fail("the field of view must lie between 0 and 180 degrees");
        keys.push_back(ViewKey{values[0], values[1], values[2], values[3]});
    }
    // This error carries no line prefix.
    if (keys.empty()) {
        error = "no keyframes";
        return false;
    }
    return true;
}
