// SPDX-License-Identifier: GPL-3.0-or-later
// The one stepper: how a record of any system advances in page steps. The
// window's page ticks through it, ondivar-run and the Python module run
// through it, so they give the same numbers by construction.
//
// It works on the record's own clock (t0, count, step: the time is
// t0 + count x step) and its state vectors, and owns what the record does
// not: the integrator choice with its adaptive memory, the strobe of a
// Poincare section at t = k / f, and the samples its watchers (SampleSinks)
// take. The page decides when to step (its tick draws the state at t, then
// steps); the stepper decides how.
//
// The twin (simulation/twin.h), when shown, is stepped after every page
// step of the record that succeeded, over the same step with the same
// integrator choice (its own adaptive memory), and starts again from the
// record at every reset, restart and change. Its fault stops the twin, never
// the step. Every sample carries its distance and running exponent.
//
// Floating-point faults: step() clears the fault flags first, and every
// integrator tests them (see numeric/integrator.h); a step that returns leaves
// them clear.
#pragma once

#include "numeric/integrator.h"
#include "simulation/registry.h"
#include "simulation/sample.h"
#include "simulation/twin.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace sim {

class Stepper {
public:
    Stepper() = default;
    explicit Stepper(RecordView record) : record_(record) {}

    // The record stepped; the caller keeps it alive.
    void attach(RecordView record) { record_ = record; }
    RecordView record() const { return record_; }

    // The integrator, fixed-step RK4 at start. A change, like every restart
    // and every change of the motion below, forgets the substep the adaptive
    // integrators carry from one page step to the next (the twin's too).
    // The tolerance must lie in (0, 1]; the caller checks it.
    const IntegratorChoice& integrator() const { return integrator_; }
    const AdaptiveMemory& memory() const { return memory_; }
    void set_integrator(const IntegratorChoice& choice);

    // A watcher takes a sample after every step and after every restart and
    // change; when it is added it is first given the state as it stands, as a
    // Restart. Watchers are not owned.
    void add_sink(SampleSink* sink);
    void remove_sink(SampleSink* sink);

    // The twin, hidden at start. show_twin makes it (a record of the
    // system like the stepped one; std::bad_alloc when its memory cannot be
    // had, nothing shown) and starts it from the state as it stands;
    // hide_twin releases it. The settings stay through hiding; a change of
    // them (which must be valid: std::invalid_argument) starts a shown twin
    // anew, while choose_twin_pendulum only takes effect at its next start.
    void show_twin();
    void hide_twin() noexcept;
    const Twin* twin() const { return twin_.get(); }
    const TwinSettings& twin_settings() const { return twin_settings_; }
    void set_twin_settings(const TwinSettings& settings);
    void choose_twin_pendulum(int pendulum) noexcept { twin_settings_.pendulum = pendulum; }

    // Reset: the initial state becomes the current one at time 0.
    void reset();
    // The motion starts anew from the state as it stands (a setup opened, a
    // change of form).
    void restarted();
    // A commit changed the physics (or the state): a new segment.
    void changed();
    // A drag changed the state alone, not the parameters: a new segment.
    void moved();
    // Moves at every restart and change (not at a move): what is found from
    // the parameters alone (the rest, the modes) may have changed.
    std::uint64_t parameter_changes() const { return parameter_changes_; }

    // One page step: with taken = count, count becomes taken + 1, the
    // record's dvdt is integrated from t0 + taken x step over one step into
    // next, the watchers that strobe get the states at every k / f inside the
    // step, next is copied into state and the watchers get the new state.
    // A fault propagates (FloatingPointError, IntegrationError,
    // std::bad_alloc) before state is written: the record keeps the state
    // before the failed step with its count already raised.
    void step();

    // `steps` page steps, handing row(t, state, energy) the starting state,
    // the state after every `every` steps and always the final one (once). A
    // fault propagates as from step(); the rows before it were handed on.
    using Row = std::function<void(double t, const double* state, double energy)>;
    void run(long long steps, long long every, const Row& row);

    // The time at which the last step started: t0 + (count - 1) x step, the
    // time a failed step is reported at.
    double last_step_start() const;

    // The energy of the current state in the record's form, NaN when it
    // cannot be computed; the fault flags are clear afterwards.
    double energy() const;

    // The current state as a sample of the given kind.
    Sample sample(Sample::Kind kind) const;

private:
    Sample sample_of(Sample::Kind kind, double t, const double* y) const;
    double energy_or_nan(double t, const double* y) const;
    void send(Sample::Kind kind);
    void strobe(const AdaptiveMemory& before, double start, double end);
    void restart_twin() noexcept;

    static constexpr int kMostStrobesPerStep = 1000;

    // The energy of the system at rest and the highest frequency of its
    // small oscillations there, with the parameters of the last restart or
    // change (NaN when not known: no stable rest, too many pendulums for the
    // modes), which the samples carry.
    void learn_rest();

    RecordView record_;
    double rest_energy_ = std::numeric_limits<double>::quiet_NaN();
    double highest_frequency_ = std::numeric_limits<double>::quiet_NaN();
    std::uint64_t parameter_changes_ = 0;
    IntegratorChoice integrator_;
    AdaptiveMemory memory_;
    std::vector<SampleSink*> sinks_;
    std::vector<double> strobed_;  // a strobed state
    std::unique_ptr<Twin> twin_;
    TwinSettings twin_settings_;
    std::uint64_t twin_runs_ = 0;  // the twin's starts, numbered from 1
};

}  // namespace sim
