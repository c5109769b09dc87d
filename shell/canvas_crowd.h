// SPDX-License-Identifier: GPL-3.0-or-later
// A canvas's crowd: the drawing calls kept between Canvas::begin_crowd and
// end_crowd, and how they are drawn at once, in horizontal bands on the
// machine's cores when there are enough pixels to pay for them, with the
// same pixels as one call after another. Only the canvas (platform.cpp and
// canvas_crowd.cpp) reads this.
#pragma once

#include "shell/platform.h"

#include <QBrush>
#include <QColor>
#include <QLine>
#include <QPainter>
#include <QPen>
#include <QPoint>
#include <QRect>

#include <algorithm>
#include <climits>
#include <cmath>
#include <span>
#include <utility>
#include <vector>

namespace crowd_detail {

// The last pixel before an exclusive edge (the least int is its own).
inline int before(int edge) { return edge == INT_MIN ? edge : edge - 1; }

// |b - a| of two coordinates, which an int need not hold.
inline double span(int a, int b) { return std::abs(static_cast<double>(b) - static_cast<double>(a)); }

// What a crowd's call costs to draw beside the pixels it sets, in pixels: a
// figure of many small bodies costs by its calls, one of large ones by its
// pixels, and the bands are cut by both, so that each has about the same
// work (with the calls left out, a chain's bands drew half as fast).
constexpr double kShapeWeight = 300.0;

}  // namespace crowd_detail

// What a canvas keeps between begin_crowd and end_crowd: the calls in their
// order, each with the device rows it may set (a line or an ellipse sets
// pixels at most a pixel beyond its coordinates; two are allowed) and
// roughly how many pixels it sets, by which the bands are cut.
struct Canvas::Crowd {
    enum class Kind : unsigned char { Pen, Brush, Fill, Lines, Polyline, Ellipse };
    struct Call {
        Kind kind;
        int first;  // into the list of its kind
        int count;
        int top, bottom;  // device rows, both included
    };

    QPen start_pen;
    QBrush start_brush;
    qreal ratio = 1.0;
    std::vector<Call> calls;
    std::vector<QPen> pens;
    std::vector<QBrush> brushes;
    std::vector<std::pair<QRect, QColor>> fills;
    std::vector<QLine> lines;
    std::vector<std::pair<int, int>> line_rows;  // each line's device rows, as a Call's
    std::vector<QPoint> points;
    std::vector<QRect> ellipses;
    std::vector<double> row_weight;  // pixels set and kShapeWeight a call, by the row at their middle
    double pixels = 0.0;             // pixels set, all told

    // Rows in doubles, kept within a few rows of the picture, so that no
    // coordinate an int can hold overflows.
    int row(double device_y) const {
        const double rows = row_weight.empty() ? 1e9 : static_cast<double>(row_weight.size());
        return static_cast<int>(std::clamp(device_y, -4.0, rows + 4.0));
    }
    int row_above(int y) const { return row(std::floor(y * ratio) - 2.0); }
    int row_below(int y) const { return row(std::ceil((y + 1.0) * ratio) + 2.0); }

    void weigh(int y_from, int y_to, double pixels) {
        weigh_rows(row_above(std::min(y_from, y_to)), row_below(std::max(y_from, y_to)), pixels);
    }

    // The same for device rows top..bottom.
    void weigh_rows(int top, int bottom, double set) {
        if (row_weight.empty()) return;
        pixels += set;
        const int middle = (top + bottom) / 2;
        row_weight[static_cast<std::size_t>(std::clamp(middle, 0, static_cast<int>(row_weight.size()) - 1))] +=
            set + crowd_detail::kShapeWeight;
    }

    void add(Kind kind, int first, int count, int y_top, int y_bottom) {
        calls.push_back({kind, first, count, row_above(y_top), row_below(y_bottom)});
    }

    void add_lines(std::span<const QLine> segments) {
        if (!calls.empty() && calls.back().kind == Kind::Lines) {
            calls.back().count += static_cast<int>(segments.size());
        } else {
            calls.push_back({Kind::Lines, static_cast<int>(lines.size()), static_cast<int>(segments.size()), 0, 0});
        }
        for (const QLine& g : segments) {
            lines.push_back(g);
            const int top = row_above(std::min(g.y1(), g.y2()));
            const int bottom = row_below(std::max(g.y1(), g.y2()));
            line_rows.push_back({top, bottom});
            weigh_rows(top, bottom, (std::max(crowd_detail::span(g.x1(), g.x2()), crowd_detail::span(g.y1(), g.y2())) + 1.0) * ratio);
        }
    }

    // Whether any call kept sets pixels (not only the pen or the brush).
    bool draws() const {
        return std::any_of(calls.begin(), calls.end(),
                           [](const Call& c) { return c.kind != Kind::Pen && c.kind != Kind::Brush; });
    }

    // The calls that may set pixels of rows top..bottom, on p; state changes
    // all of them.
    void draw(QPainter& p, int top, int bottom, bool whole) const {
        std::vector<QLine> meeting;
        for (const Call& c : calls) {
            switch (c.kind) {
            case Kind::Pen:
                p.setPen(pens[static_cast<std::size_t>(c.first)]);
                continue;
            case Kind::Brush:
                p.setBrush(brushes[static_cast<std::size_t>(c.first)]);
                continue;
            case Kind::Lines: {
                const QLine* first = lines.data() + c.first;
                if (whole) {
                    p.drawLines(first, c.count);
                    continue;
                }
                const std::pair<int, int>* rows = line_rows.data() + c.first;
                meeting.clear();
                for (int i = 0; i < c.count; ++i)
                    if (rows[i].second >= top && rows[i].first <= bottom) meeting.push_back(first[i]);
                if (!meeting.empty()) p.drawLines(meeting.data(), static_cast<int>(meeting.size()));
                continue;
            }
            default:
                break;
            }
            if (!whole && (c.bottom < top || c.top > bottom)) continue;
            if (c.kind == Kind::Fill) {
                const auto& [rect, color] = fills[static_cast<std::size_t>(c.first)];
                p.fillRect(rect, color);
            } else if (c.kind == Kind::Polyline) {
                p.drawPolyline(points.data() + c.first, c.count);
            } else {
                p.drawEllipse(ellipses[static_cast<std::size_t>(c.first)]);
            }
        }
    }

    // Rows top..bottom-1 of a device, from the state the crowd starts in,
    // clipped to those rows or not.
    void draw_band(QPaintDevice& device, int top, int bottom, bool clipped) const {
        QPainter p(&device);
        p.setRenderHint(QPainter::Antialiasing, false);
        if (clipped) p.setClipRect(QRect(0, top, device.width(), bottom - top));
        p.setPen(start_pen);
        p.setBrush(start_brush);
        draw(p, top, bottom - 1, false);
    }

    // Nothing kept; what comes next starts in this pen and brush.
    void start_over(const QPen& pen, const QBrush& brush) {
        start_pen = pen;
        start_brush = brush;
        calls.clear();
        pens.clear();
        brushes.clear();
        fills.clear();
        lines.clear();
        line_rows.clear();
        points.clear();
        ellipses.clear();
        std::fill(row_weight.begin(), row_weight.end(), 0.0);
        pixels = 0.0;
    }

    // Rows where the bands meet: bands of about equal weight, at least a few
    // rows high.
    std::vector<int> cuts(int rows, int bands) const {
        double total = 0.0;
        for (double w : row_weight) total += w;
        std::vector<int> at{0};
        double so_far = 0.0;
        for (int y = 0; y < rows && static_cast<int>(at.size()) < bands; ++y) {
            so_far += row_weight[static_cast<std::size_t>(y)];
            if (so_far >= total * static_cast<double>(at.size()) / bands && y + 1 - at.back() >= 4) at.push_back(y + 1);
        }
        at.push_back(rows);
        return at;
    }
};

