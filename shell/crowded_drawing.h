// SPDX-License-Identifier: GPL-3.0-or-later
// Drawing the figures of thousands of pendulums, whose lines and circles
// crowd onto the same pixels of a picture a few hundred pixels wide, without
// drawing the same pixels again and again. Both helpers give exactly the
// picture the plain calls give, and convert coordinates as page::move_to,
// page::line_to and page::circle do (a coordinate that is not finite or
// beyond an int throws FloatingPointError).
#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

#include "numeric/arrays.h"
#include "numeric/fp_error.h"
#include "shell/platform.h"

// Line segments collected in pixels and drawn in one call, a run of equal
// ones once, in the pen in use: an aliased line in one opaque pen sets the same pixels
// however often and in whatever order it is drawn.
class DistinctSegments {
public:
    explicit DistinctSegments(std::size_t expected) { segments_.reserve(expected); }

    // A segment equal to the one added just before is passed over: callers
    // add neighbours in turn, and neighbours are where the same pixels come
    // again (hinges a fraction of a pixel apart round a circle), so passing
    // over only those keeps the cost linear.
    void add(Point from, Point to) {
        const Segment g{truncate_to_int(from.x), truncate_to_int(from.y), truncate_to_int(to.x),
                        truncate_to_int(to.y)};
        if (!segments_.empty() && segments_.back() == g) return;
        segments_.push_back(g);
    }

    void draw(Canvas& canvas) {
        lines_.clear();
        lines_.reserve(segments_.size());
        for (const Segment& g : segments_) lines_.emplace_back(g.x0, g.y0, g.x1, g.y1);
        canvas.lines(lines_);
    }

private:
    struct Segment {
        int x0, y0, x1, y1;
        bool operator==(const Segment&) const = default;
    };
    std::vector<Segment> segments_;
    std::vector<QLine> lines_;
};

// Circles drawn in their order, in the pen and brush in use; one whose box is
// the box of the circle drawn just before is passed over, since drawn again
// on top of itself it sets the same pixels.
class CircleRun {
public:
    explicit CircleRun(Canvas& canvas) : canvas_(canvas) {}

    void draw(Point centre, double radius) {
        if (std::isinf(radius)) throw FloatingPointError(FloatingPointError::Kind::Overflow);
        const Box box{truncate_to_int(centre.x - radius), truncate_to_int(centre.y - radius),
                      truncate_to_int(centre.x + radius), truncate_to_int(centre.y + radius)};
        if (drawn_ && box == last_) return;
        canvas_.ellipse(box.left, box.top, box.right, box.bottom);
        last_ = box;
        drawn_ = true;
    }

private:
    struct Box {
        int left, top, right, bottom;
        bool operator==(const Box&) const = default;
    };
    Canvas& canvas_;
    Box last_{};
    bool drawn_ = false;
};
