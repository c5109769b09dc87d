// SPDX-License-Identifier: GPL-3.0-or-later
// The trail: the path of the page's traced points (its last body, or the
// carried pendulums of a parallel page) over the last 2 units of simulated
// time, drawn light under the figure. It starts anew at every restart,
// commit or drag, so it never joins a pose to one that did not follow from
// it.
#pragma once

#include "shell/sample.h"

#include <QPoint>

#include <cstddef>
#include <deque>
#include <vector>

class Trail : public page::SampleSink, public page::PictureView {
public:
    static constexpr double kSpan = 2.0;         // simulated time kept
    static constexpr std::size_t kMostPoses = 4000;  // when the step is tiny

    void take(const page::Sample& sample) override;
    void draw_under(Canvas& canvas, const page::Drawing& drawing) override;
    void pass(const page::Drawing& drawing) override { keep(drawing); }

    // The poses kept, oldest first.
    std::size_t poses() const { return poses_.size(); }

private:
    void keep(const page::Drawing& drawing);

    // The traced points in pixels as they are drawn, kAway for one passed
    // over.
    struct Pose {
        double t;
        std::vector<QPoint> points;
    };
    static constexpr QPoint kAway{-2147483647 - 1, -2147483647 - 1};
    std::deque<Pose> poses_;
    std::vector<QPoint> path_;
};
