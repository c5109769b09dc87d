// SPDX-License-Identifier: GPL-3.0-or-later
// The time plot's curves cut down to the pixels they light: for every pixel
// column of the plot, the samples that fall in it are replaced by the first
// and last of each stroke there and the stroke's smallest and largest value,
// found from the history's min/max pyramid. Drawn as a polyline, the points
// light in each column the same extent (topmost to bottommost pixel) as the
// polyline of every sample, lose no spike, and keep every break a break:
// the strokes are cut where the plain drawing is cut (a segment start, a
// value that is not finite, the wrap of a wrapped angle), and the join
// between two columns is the very line between two samples.
//
// A repaint then costs O(columns · log(samples)) whatever the zoom: each
// column takes O(log n) blocks of the pyramid and at most 2 · 15 single
// samples at its ends, and its first and last sample are found by a search
// on time. A column with several strokes (breaks, or wraps of a fast
// rotation) keeps the first and the last whole, which join its neighbours,
// and draws the ones between as the union of their extents; a lone sample
// between two cuts lights nothing, as in the plain drawing. A stroke of at
// most 4 samples is kept as it is.
#pragma once

#include "views/history.h"

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace views {

// Where a wrapped angle lies: (-180, 180] degrees or [0, 360).
enum class WrapCentre { Zero, Half };

// The turn k of an angle a in degrees, and a - 360 k in the range of the
// centre. Within one turn the wrapped angle is a monotone shift of a.
std::int64_t wrap_turn(double degrees, WrapCentre centre) noexcept;
double wrap_degrees(double degrees, WrapCentre centre) noexcept;

struct CurveQuantity {
    enum class Kind { Angle, Rate, Energy, Drift };
    Kind kind = Kind::Angle;
    bool wrapped = false;  // the angle wrapped, cut at each turn
    WrapCentre centre = WrapCentre::Zero;
    bool hamilton = false;  // the rate is a momentum, shown as it stands
};

// A point of the curve; v NaN: a gap.
struct CurvePoint {
    double t;
    double v;
};

// The plot's pixel columns along time: the column of time t is
// floor(to_pixel(t) · ratio) - first, the columns 0 to count - 1 shown.
// to_pixel is the plot's own mapping (in logical pixels), so that a sample
// falls in the column the drawing lights.
struct Columns {
    std::function<double(double)> to_pixel;
    double ratio = 1.0;
    double first = 0.0;
    int count = 0;
};

// The samples over the columns: the first of each column (count + 1 of
// them, the last the first beyond), and the span with one sample before the
// first column and one after the last. Found by a search on time from the
// column before, O(log) a column; the curves of one time axis share them.
struct ColumnBounds {
    std::vector<std::uint64_t> starts;
    std::uint64_t begin = 0, end = 0;
};
void column_bounds(const History& history, const Columns& columns, ColumnBounds& out);

// The value shown for sample n of the history's watched pendulum (NaN when
// it is not finite; an angle wrapped when quantity says so).
double shown_value(const History& history, const CurveQuantity& quantity, std::uint64_t n) noexcept;

// The decimated curve over the columns, with the sample before the first
// and after the last (their lines leave the plot as the plain ones do).
void decimate_curve(const History& history, const CurveQuantity& quantity, const ColumnBounds& bounds,
                    std::vector<CurvePoint>& out);
// Several curves of one series with the same cuts (the energy and its
// drift) in one walk.
void decimate_curves(const History& history,
                     const std::vector<std::pair<const CurveQuantity*, std::vector<CurvePoint>*>>& curves,
                     const ColumnBounds& bounds);

// Every sample over the columns and the two beyond, a gap before each cut:
// the plain drawing the decimated one stands for.
void plain_curve(const History& history, const CurveQuantity& quantity, const ColumnBounds& bounds,
                 std::vector<CurvePoint>& out);

}  // namespace views
