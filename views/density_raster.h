// SPDX-License-Identifier: GPL-3.0-or-later
// Points rasterised into a plot's pixels: the phase portrait and the
// Poincaré section drawn as an image whose cost is its pixels, not its
// points. Each pixel keeps how many points (or strokes of the portrait's
// curve) fell on it and the number of the newest; points arrive one by one,
// in the order of the run, so an image built as the samples come equals the
// one built from all of them at once.
//
// A point at device coordinates (x, y) lights pixel (floor x, floor y); a
// stroke from one point to the next lights the pixels of the line between
// theirs (Bresenham's, clipped to the image), all but the first, which the
// stroke before lit. render() turns the pixels into an image:
//
//   Age      the portrait's look: a lit pixel grey, darker the newer its
//            newest point (shades equal shares of the points held, the
//            newest black), as the portrait's curve always was;
//   Colour   the section's look: each lit pixel a disc of the section's
//            colour, 4 pixels across (as the discs drawn one by one);
//   Density  the same shape (a pixel, or a disc), shaded by how many points
//            fell there, light to dark on a logarithmic scale.
//
// Memory: 8 bytes a pixel, all-or-nothing at reset().
#pragma once

#include <QColor>
#include <QImage>

#include <cstdint>
#include <vector>

namespace views {

class DensityRaster {
public:
    enum class Shading { Age, Colour, Density };
    static constexpr int kShades = 8;

    // Empty, width x height pixels; numbers are counted from base. Throws
    // std::bad_alloc and is then empty at 0 x 0.
    void reset(int width, int height, std::uint64_t base);
    int width() const noexcept { return width_; }
    int height() const noexcept { return height_; }
    std::uint64_t base() const noexcept { return base_; }

    // Point number n at device coordinates (x, y); nothing outside the image
    // or when not finite.
    void point(double x, double y, std::uint64_t n) noexcept;
    // The stroke from (x0, y0) to (x1, y1), point n at its end.
    void line(double x0, double y0, double x1, double y1, std::uint64_t n) noexcept;

    // How many points fell on pixel (x, y), and the newest's number (valid
    // when the count is not 0).
    std::uint32_t count(int x, int y) const noexcept {
        return counts_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)];
    }
    std::uint64_t newest(int x, int y) const noexcept {
        return base_ + newest_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)];
    }
    std::uint32_t most() const noexcept { return most_; }

    // The image (ARGB32, premultiplied), unlit pixels transparent: each lit
    // pixel in the grey of its shade, or (discs) a disc of colour, tinted by
    // its shade. Age: the points numbered first to first + held - 1 share
    // the shades, older ones are not drawn.
    QImage render(Shading shading, bool discs, std::uint64_t first, std::uint64_t held, QColor colour) const;

    // The grey of shade s of kShades, light (0) to black (kShades - 1).
    static QColor shade(int s) noexcept;
    // Colour mixed with white, s of kShades (kShades - 1: the colour itself).
    static QColor tint(QColor colour, int s) noexcept;
    // The shade of a point of count c when the most is `most`.
    static int density_shade(std::uint32_t c, std::uint32_t most) noexcept;
    // The disc a section's point is drawn as: offsets from its pixel.
    static const std::vector<std::pair<int, int>>& disc();

private:
    void light(int x, int y, std::uint32_t n) noexcept {
        const std::size_t i = static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x);
        std::uint32_t& c = counts_[i];
        if (c < 0xffffffffu) ++c;
        if (c > most_) most_ = c;
        newest_[i] = n;
    }

    int width_ = 0;
    int height_ = 0;
    std::uint64_t base_ = 0;
    std::uint32_t most_ = 0;
    std::vector<std::uint32_t> counts_;
    std::vector<std::uint32_t> newest_;  // number - base
};

}  // namespace views
