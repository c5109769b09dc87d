// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/trail.h"

#include "numeric/fp_error.h"
#include "shell/platform.h"

#include <cmath>

void Trail::take(const page::Sample& sample) {
    if (sample.kind == page::Sample::Kind::Restart || sample.kind == page::Sample::Kind::Break) poses_.clear();
}

// Each drawing, shown or passed over, adds its pose (a redraw of the same
// moment replaces the last).
void Trail::keep(const page::Drawing& drawing) {
    const double t = drawing.t;
    if (!poses_.empty() && poses_.back().t == t) poses_.pop_back();
    Pose pose{t, {}};
    pose.points.reserve(drawing.traced.size());
    for (const Point& q : drawing.traced) {
        const bool away = !std::isfinite(q.x) || !std::isfinite(q.y) || std::fabs(q.x) > 1e9 || std::fabs(q.y) > 1e9;
        pose.points.push_back(away ? kAway : QPoint(truncate_to_int(q.x), truncate_to_int(q.y)));
    }
    poses_.push_back(std::move(pose));
    while (!poses_.empty() && (poses_.front().t < t - kSpan || poses_.size() > kMostPoses)) poses_.pop_front();
}

// Each path is one polyline through its drawable points, oldest first (a
// point that is not finite or lies far off the picture is passed over).
void Trail::draw_under(Canvas& canvas, const page::Drawing& drawing) {
    keep(drawing);

    canvas.setPenColor(QColor(160, 190, 235));
    const std::size_t paths = drawing.traced.size();
    path_.reserve(poses_.size());
    for (std::size_t j = 0; j < paths; ++j) {
        path_.clear();
        for (const Pose& p : poses_) {
            if (j >= p.points.size() || p.points[j] == kAway) continue;
            path_.push_back(p.points[j]);
        }
        canvas.polyline(path_);
    }
}
