// SPDX-License-Identifier: GPL-3.0-or-later
// What a page's views see: the samples of its stepper (simulation/sample.h),
// and its drawings, on which some of them draw.
#pragma once

#include "numeric/arrays.h"
#include "simulation/sample.h"

#include <span>
#include <string_view>

class Canvas;

namespace page {

using sim::EnergyDrift;
using sim::energy_drift;
using sim::Sample;
using sim::SampleSink;

// What a drawing of the page is made of, for the views that draw on the
// picture: the simulated time of the pose, the picture's size, and the
// points the page's trail follows (in pixels).
struct Drawing {
    double t = 0.0;
    int width = 0;
    int height = 0;
    std::span<const Point> traced;
    // The integrator in use, whether it is adaptive, and the substeps its
    // last step took.
    std::string_view integrator;
    bool adaptive = false;
    int substeps = 1;
};

// A view that draws on the page's picture: under the figure (before the
// rods and bodies) and over it. It must not throw.
class PictureView {
public:
    virtual ~PictureView() = default;
    virtual void draw_under(Canvas&, const Drawing&) {}
    virtual void draw_over(Canvas&, const Drawing&) {}
    // A drawing passed over, the screen not being due to show it (the
    // state was stepped all the same): a view that keeps something of
    // every drawing keeps it here.
    virtual void pass(const Drawing&) {}
};

}  // namespace page
