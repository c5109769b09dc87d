// SPDX-License-Identifier: GPL-3.0-or-later
// A page's record stepped without the window, by the stepper the page's
// tick steps with (simulation/stepper.h): the same record, the same step,
// the same derivative functions and integrators, the same numbers.
#pragma once

#include "files/setup.h"
#include "simulation/registry.h"
#include "simulation/stepper.h"
#include "simulation/twin.h"

#include <functional>
#include <stdexcept>
#include <string>

namespace runner {

// The number of page steps a run of `duration` takes: round(duration /
// step), halves away from zero, computed in doubles; 0 for a duration of 0.
// The run then ends at the page time t0 + (count + steps) × step, the one
// nearest to start + duration. Throws std::invalid_argument (a Japanese
// message) for a duration that is negative or not finite, a step that is not
// positive while the duration is, or more steps than the record's count can
// take (count + steps above INT_MAX).
long long page_steps(double duration, double step, int count);

// A floating-point fault during a run: `time` is the time of the step that
// failed (where it started), what() says so and names the fault.
class RunFault : public std::runtime_error {
public:
    RunFault(const std::string& what, double time) : std::runtime_error(what), time(time) {}
    double time;
};

// Why a twin stopped, as the messages say it: "双子は時刻 T からの刻みで止ま
// りました: <the fault>", T as the run's other messages write a time.
std::string twin_stop_text(const sim::TwinStop& stop);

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

private:
    sim::Record record_;
    sim::Stepper stepper_;
};

}  // namespace runner
