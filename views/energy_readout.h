// SPDX-License-Identifier: GPL-3.0-or-later
// The energy readout: a box in the picture's top left corner with the
// simulated time, the energy and the real-time ratio; the drift of the
// energy since the motion last restarted or a commit or drag changed it,
// measured against the energy above the hanging rest (page::energy_drift);
// and the integrator with the substeps its last step took.
//
// The readout takes the page's samples whether it is shown or not, so that
// E0 is the energy at the last restart however late it is switched on; only
// its drawing comes and goes with the menu entry.
#pragma once

#include "shell/sample.h"

#include <QElapsedTimer>
#include <QString>

#include <deque>
#include <utility>

// The warning that the fixed step is unstable near rest when step x the
// highest frequency of the modes is past 2 sqrt 2, naming the largest stable
// step (rounded down to three digits); empty otherwise.
QString fixed_step_warning(double step, double highest_frequency);

class EnergyReadout : public page::SampleSink, public page::PictureView {
public:
    EnergyReadout();

    void take(const page::Sample& sample) override;
    void draw_over(Canvas& canvas, const page::Drawing& drawing) override;

    // The warning that the fixed step is unstable near rest, with the
    // largest stable step, when step x omega_max is past 2 sqrt 2; empty
    // otherwise (or with an adaptive integrator).
    QString stability_warning(bool adaptive) const;

    // The readout's lines as last drawn (for tests and the window's title).
    QString text() const { return text_; }
    // The energy of the last sample (NaN when it could not be computed) and
    // the one the change is measured from.
    double energy() const { return energy_; }
    double origin() const { return origin_; }
    // The drift of energy() from origin(), as the readout shows it.
    page::EnergyDrift drift() const;
    // Simulated time advanced over wall time in the last second; 0 before two
    // steps have been seen.
    double real_time_ratio() const;

private:
    void note_clock(double t);

    double energy_;
    double origin_;
    double rest_;  // the energy at rest of the last sample's system, NaN when not known
    // The page step and the highest frequency of the modes of the last
    // sample: a fixed step past RK4's stability bound is warned of.
    double step_ = 0.0;
    double highest_frequency_;
    QElapsedTimer wall_;
    std::deque<std::pair<qint64, double>> clock_;
    QString text_;
};
