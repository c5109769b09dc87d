// SPDX-License-Identifier: GPL-3.0-or-later
// A page's record stepped without the window, by the stepper the page's
// tick steps with (simulation/stepper.h): the same record, the same step,
// the same derivative functions and integrators, the same numbers.
#pragma once

#include "files/setup.h"
#include "messages/messages.h"
#include "simulation/registry.h"
#include "simulation/stepper.h"
#include "simulation/twin.h"

#include <functional>
#include <stdexcept>
#include <string>

namespace runner {

// A floating-point fault during a run: `time` is the time of the step that
// failed (where it started), the message says so and names the fault
// (sim::failed_step_message).
class RunFault : public msg::Error {
public:
    RunFault(msg::Message what, double time) : msg::Error(std::move(what)), time(time) {}
    double time;
};

// One record of any page, built from a setup.
class Simulation {
public:
    // Builds the setup's page record and applies the setup (SetupError,
    // std::bad_alloc).
    explicit Simulation(const files::Setup& setup);
    ~Simulation();
    Simulation(const Simulation&) = delete;
    Simulation& operator=(const Simulation&) = delete;

    const sim::System& system() const;
    files::Form form() const;
    int number() const;
    int dimension() const;
    const double* state() const;
    double time() const;  // t0 + count × step, the page's clock
    int count() const;

    // The energy of the current state in the record's form (the models'
    // *_energy_lagrange or *_energy_hamilton), or NaN when it faults.
    double energy() const;

    // One page step (sim::Stepper::step).
    void step();

    // `steps` page steps, handing row(t, state, energy) the starting state,
    // the state after every `every` steps and always the final one (once).
    // A fault stops the run with RunFault; the rows before it were handed
    // on, and the record keeps the state before the failed step with its
    // count already raised, as the page does.
    void run(long long steps, long long every, const std::function<void(double, const double*, double)>& row);

    // The twin (sim::Stepper::show_twin) with the given settings, which
    // must be valid; std::bad_alloc when its memory cannot be had. Shown,
    // it is stepped with the record and null until then.
    void show_twin(const sim::TwinSettings& settings);
    const sim::Twin* twin() const { return stepper_.twin(); }

    // The record as a setup, with the given settings.
    files::Setup capture(const files::PageSettings& settings) const;

    // The record, through its registry entry.
    sim::RecordView record() const { return record_; }

private:
    sim::Record record_;
    sim::Stepper stepper_;
};

}  // namespace runner
