// SPDX-License-Identifier: GPL-3.0-or-later
// What a stepper hands to those who watch it: one sample after every step,
// and one after every change of the motion that did not come from a step.
// The watchers only observe; nothing they do reaches back into the motion.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <string_view>

namespace sim {

struct Sample {
    enum class Kind {
        Step,     // the state after a step of the page's integrator
        Restart,  // Reset, a change of form or of the number of pendulums:
                  // the run starts anew here, earlier samples are history
        Break,    // a commit or a drag changed the state or the physics: a
                  // new segment starts here, not to be joined to the last
        Strobe,   // the state at t = k / f exactly, f the strobe frequency
                  // the views asked for (a Poincare section's point)
    };
    Kind kind = Kind::Step;
    double t = 0.0;
    // 2N entries: the N angles in radians, then the N angular velocities
    // (Lagrange form) or canonical momenta (Hamilton form).
    std::span<const double> state;
    bool hamilton = false;
    // The energy of the state at t; NaN when it cannot be computed (a
    // singular mass matrix, an overflow).
    double energy = 0.0;
    // The energy of the same system hanging at rest in its stable pose
    // with the same parameters (the pivot still), which the drift of the
    // energy is measured against; NaN when it is not known.
    double rest_energy = std::numeric_limits<double>::quiet_NaN();
    // The highest angular frequency of the system's small oscillations about
    // that rest (NaN when not known), and the page step: a fixed step whose
    // product with it is past 2 sqrt 2 is unstable near rest.
    double highest_frequency = std::numeric_limits<double>::quiet_NaN();
    double step = 0.0;
    // The integrator in use ("Runge-Kutta 4, fixed step" ...), whether it is
    // adaptive, and the substeps the last step took (1 for a fixed step).
    std::string_view integrator;
    bool adaptive = false;
    int substeps = 1;
    // The twin (simulation/twin.h), on every sample but a Strobe: the number
    // of its current start (0: no twin shown; it moves at every start),
    // whether it still runs, its distance to this state and the running
    // estimate of the largest Lyapunov exponent (NaN when not known). A
    // stopped twin keeps the last values it had.
    std::uint64_t twin_run = 0;
    bool twin_running = false;
    double twin_distance = std::numeric_limits<double>::quiet_NaN();
    double lyapunov = std::numeric_limits<double>::quiet_NaN();
};

// How far an energy E has drifted from the energy E0 a run started with,
// measured against the energy the motion has above the hanging rest:
// (E - E0) / (E0 - E_rest). That denominator is zero only when the run
// started at rest, and unknown when E_rest is; then the drift is the plain
// change E - E0 (relative false). (E - E0) / |E0| would mean nothing for a
// start whose energy happens to be near zero.
struct EnergyDrift {
    double value;
    bool relative;
};

inline EnergyDrift energy_drift(double e, double e0, double rest) {
    const double above = e0 - rest;
    const double size = std::max(std::fabs(e0), std::fabs(rest));
    if (!std::isfinite(above) || !(std::fabs(above) > 1e-12 * size)) return {e - e0, false};
    return {(e - e0) / above, true};
}

// A view that takes the page's samples.
class SampleSink {
public:
    virtual ~SampleSink() = default;
    virtual void take(const Sample& sample) = 0;
    // The frequency at which this view wants Strobe samples, 0 for none.
    virtual double strobe_frequency() const { return 0.0; }
};

}  // namespace sim
