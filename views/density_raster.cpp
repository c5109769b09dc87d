// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/density_raster.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace views {

namespace {

// Clips the segment to [0, w) x [0, h) (Liang and Barsky); false when
// nothing of it is inside.
bool clip(double& x0, double& y0, double& x1, double& y1, double w, double h) noexcept {
    // Just inside the far edges, so that their floor is the last pixel.
    const double right = std::nextafter(w, 0.0), bottom = std::nextafter(h, 0.0);
    // The part of the segment still inside is t0 <= t <= t1, with t running from 0 at the start to
    // 1 at the end. Each edge can only narrow it.
    double t0 = 0.0, t1 = 1.0;
    const double dx = x1 - x0, dy = y1 - y0;
    // A point at t is inside edge i when t * p[i] <= q[i]. Negative p means the segment enters
    // across that edge and so bounds t from below; positive p means it leaves and bounds t from
    // above.
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x0, right - x0, y0, bottom - y0};
    for (int i = 0; i < 4; ++i) {
        // Parallel to this edge: dividing would be by zero, and the segment is either wholly
        // beyond the edge or not cut by it.
        if (p[i] == 0.0) {
            if (q[i] < 0.0) return false;
            continue;
        }
        // From x = -10 to 10, the left edge has p = -20 and q = -10, so r = 0.5 and the first half
        // is cut.
        const double r = q[i] / p[i];
        if (p[i] < 0.0)
            t0 = std::max(t0, r);
        else
            t1 = std::min(t1, r);
        if (t0 > t1) return false;
    }
    const double ax = x0 + t0 * dx, ay = y0 + t0 * dy;
    const double bx = x0 + t1 * dx, by = y0 + t1 * dy;
    // Rounding in t * dx can land a hair outside, and the caller turns these values into array
    // indices, so they are clamped as well.
    x0 = std::clamp(ax, 0.0, right);
    y0 = std::clamp(ay, 0.0, bottom);
    x1 = std::clamp(bx, 0.0, right);
    y1 = std::clamp(by, 0.0, bottom);
    return true;
}

}  // namespace

void DensityRaster::reset(int width, int height, std::uint64_t base) {
    counts_.clear();
    newest_.clear();
    width_ = height_ = 0;
    most_ = 0;
    base_ = base;
    const std::size_t pixels = static_cast<std::size_t>(std::max(width, 0)) * static_cast<std::size_t>(std::max(height, 0));
    // Both arrays exist before the size is set: if either allocation throws, the raster stays 0 x
    // 0 and point() and line() light nothing.
    std::vector<std::uint32_t> counts(pixels, 0), newest(pixels, 0);
    counts_.swap(counts);
    newest_.swap(newest);
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
}

void DensityRaster::point(double x, double y, std::uint64_t n) noexcept {
    // Written as a negated test so that NaN, which fails every comparison, is turned away too.
    if (!(x >= 0.0 && x < width_ && y >= 0.0 && y < height_)) return;
    // Only 32 bits are stored, so newest() gives n back for n from base_ to base_ + 2^32 - 1.
    light(static_cast<int>(x), static_cast<int>(y), static_cast<std::uint32_t>(n - base_));
}

void DensityRaster::line(double x0, double y0, double x1, double y1, std::uint64_t n) noexcept {
    // No line can be drawn from or to a non-finite point, but a good end point still lights its
    // pixel.
    if (!(std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) && std::isfinite(y1))) {
        point(x1, y1, n);
        return;
    }
    const bool start_inside = x0 >= 0.0 && x0 < width_ && y0 >= 0.0 && y0 < height_;
    const bool end_inside = x1 >= 0.0 && x1 < width_ && y1 >= 0.0 && y1 < height_;
    // Clipping has to come before the casts below, since converting a double beyond int's range is
    // undefined. start_inside keeps the answer for the original start, which clip() may move.
    if (!(start_inside && end_inside) && !clip(x0, y0, x1, y1, width_, height_)) return;
    int ax = static_cast<int>(x0), ay = static_cast<int>(y0);
    const int bx = static_cast<int>(x1), by = static_cast<int>(y1);
    const std::uint32_t number = static_cast<std::uint32_t>(n - base_);
    // Bresenham's line from a to b; a itself only when the start was cut
    // off (the stroke before lit it otherwise).
    const int dx = std::abs(bx - ax), sx = ax < bx ? 1 : -1;
    // dy is kept negative, so err = dx + dy balances both axes. From (0, 0) to (3, 1), dx = 3, dy
    // = -1 and err starts at 2; the loop lights (1, 0), (2, 1) and (3, 1).
    const int dy = -std::abs(by - ay), sy = ay < by ? 1 : -1;
    int err = dx + dy;
    // The end is lit even when it is the start's pixel: every point lights
    // its own.
    if (!start_inside || (ax == bx && ay == by)) light(ax, ay, number);
    while (ax != bx || ay != by) {
        // Taken once, so both tests judge the same error; when both pass, the step is diagonal.
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            ax += sx;
        }
        if (e2 <= dx) {
            err += dx;
            ay += sy;
        }
        light(ax, ay, number);
    }
}

QColor DensityRaster::shade(int s) noexcept {
    // Multiplied before dividing, to keep the integer steps even: s = 0 gives 200, 3 gives 115, 7
    // gives 0.
    const int grey = 200 - 200 * std::clamp(s, 0, kShades - 1) / (kShades - 1);
    return QColor(grey, grey, grey);
}

int DensityRaster::density_shade(std::uint32_t c, std::uint32_t most) noexcept {
    // With most = 1 the logarithm below is 0 and would divide by zero. c must be at least 1;
    // render() skips unlit pixels first.
    if (most <= 1) return kShades - 1;
    // With most = 1000, c = 1 gives shade 0, c = 10 gives 7 / 3 rounded to 2, and c = 1000 gives
    // 7.
    const double f = std::log(static_cast<double>(c)) / std::log(static_cast<double>(most));
    return std::clamp(static_cast<int>(f * (kShades - 1) + 0.5), 0, kShades - 1);
}

const std::vector<std::pair<int, int>>& DensityRaster::disc() {
    // The pixels a disc 4 pixels across covers at least to 40%, centred on
    // the point's pixel.
    static const std::vector<std::pair<int, int>> offsets = {
        {0, -2}, {-1, -1}, {0, -1}, {1, -1}, {-2, 0}, {-1, 0}, {0, 0},
        {1, 0},  {2, 0},   {-1, 1}, {0, 1},  {1, 1},  {0, 2}};
    return offsets;
}

QImage DensityRaster::render(Shading shading, bool discs, std::uint64_t first, std::uint64_t held,
                             QColor colour) const {
    QImage image(width_, height_, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return image;
    image.fill(Qt::transparent);
    // Each lit pixel's shade, 0 (light) to kShades - 1 (dark): -1 unlit.
    const std::size_t w = static_cast<std::size_t>(width_);
    std::vector<std::int8_t> level(w * static_cast<std::size_t>(height_), -1);
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            const std::uint32_t c = count(x, y);
            if (c == 0) continue;
            int s = kShades - 1;
            if (shading == Shading::Age) {
                const std::uint64_t n = newest(x, y);
                // The test also keeps n - first from wrapping around, and held == 0 from dividing
                // by zero.
                if (n < first || held == 0) continue;  // fell off the history
                // With first = 100 and held = 16, point 100 gets shade 0, 107 gets 3 and 115 gets
                // 7. The cap at held - 1 keeps later numbers within the palette.
                s = static_cast<int>(std::min(n - first, held - 1) * kShades / held);
            } else if (shading == Shading::Density) {
                // Counts cover everything since reset(), so this shading ignores first and held.
                s = density_shade(c, most_);
            }
            if (!discs) {
                level[static_cast<std::size_t>(y) * w + static_cast<std::size_t>(x)] = static_cast<std::int8_t>(s);
                continue;
            }
            // Where discs overlap the darker wins, so the order of the
            // points does not matter.
            for (const auto& [ox, oy] : disc()) {
                const int px = x + ox, py = y + oy;
                if (px < 0 || px >= width_ || py < 0 || py >= height_) continue;
                std::int8_t& l = level[static_cast<std::size_t>(py) * w + static_cast<std::size_t>(px)];
                l = std::max<std::int8_t>(l, static_cast<std::int8_t>(s));
            }
        }
    }
    QRgb palette[kShades];
    // These colours are opaque, so their premultiplied form is the same and can be written
    // straight into the image.
    for (int s = 0; s < kShades; ++s) palette[s] = discs ? tint(colour, s).rgb() : shade(s).rgb();
    for (int y = 0; y < height_; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width_; ++x) {
            const std::int8_t l = level[static_cast<std::size_t>(y) * w + static_cast<std::size_t>(x)];
            if (l >= 0) row[x] = palette[l];
        }
    }
    return image;
}

QColor DensityRaster::tint(QColor colour, int s) noexcept {
    // s + 1 keeps the lightest shade off pure white: a channel of 55 becomes 155 at s = 3 (half
    // the colour) and 55 at s = 7.
    const double f = static_cast<double>(std::clamp(s, 0, kShades - 1) + 1) / kShades;
    const auto mix = [f](int c) { return static_cast<int>(std::lround(255 + (c - 255) * f)); };
    return QColor(mix(colour.red()), mix(colour.green()), mix(colour.blue()));
}

}  // namespace views
