// SPDX-License-Identifier: GPL-3.0-or-later
// The energy readout: a box in the picture's top left corner with the
// simulated time, the energy, its relative change since the motion last
// restarted or a commit changed it, the real-time ratio, and the integrator
// with the substeps its last step took.
#pragma once

#include "shell/sample.h"

#include <QElapsedTimer>
#include <QString>

#include <deque>
#include <utility>

class EnergyReadout : public page::SampleSink, public page::PictureView {
public:
    EnergyReadout();

    void take(const page::Sample& sample) override;
    void draw_over(Canvas& canvas, const page::Drawing& drawing) override;

    // The readout's lines as last drawn (for tests and the window's title).
    QString text() const { return text_; }
    // The energy of the last sample (NaN when it could not be computed) and
    // the one the change is measured from.
    double energy() const { return energy_; }
    double origin() const { return origin_; }
    // Simulated time advanced over wall time in the last second; 0 before two
    // steps have been seen.
    double real_time_ratio() const;

private:
    void note_clock(double t);

    double energy_;
    double origin_;
    QElapsedTimer wall_;
    std::deque<std::pair<qint64, double>> clock_;
    QString text_;
};
