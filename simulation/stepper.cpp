// SPDX-License-Identifier: GPL-3.0-or-later
#include "simulation/stepper.h"

#include "numeric/fp_error.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace sim {

// Advances a record one page step at a time and tells its watchers about it. A step integrates
// from state into next, serves the strobes while state is still the old one, then copies next
// over, steps the twin and sends the sample. Restarts, drags and parameter changes share one
// order: forget the adaptive substep, refresh what the samples carry, restart the twin, and send
// last.
void Stepper::set_integrator(const IntegratorChoice& choice) {
    integrator_ = choice;
    memory_ = {};
    if (twin_) twin_->forget_substep();
}

void Stepper::add_sink(SampleSink* sink) {
    // Adding a watcher twice is a no-op: it gets no second Restart sample and is not called twice
    // per step.
    if (std::find(sinks_.begin(), sinks_.end(), sink) != sinks_.end()) return;
    sinks_.push_back(sink);
    if (record_.empty() || record_.pendulums() < 1) return;
    // restarted() and changed() skip learn_rest while nobody watches, so the first watcher must
    // bring the rest values up to date; later ones find them current.
    if (sinks_.size() == 1) learn_rest();
    sink->take(sample(Sample::Kind::Restart));
}

void Stepper::learn_rest() {
    const System& system = record_.system();
    const auto known = [&](double (*of)(const void*)) {
        if (!of) return std::numeric_limits<double>::quiet_NaN();
        try {
            return value_or_nan([&] {
                const double v = of(record_.model());
                // Tested inside the callable, so that a fault raised by the computation is
                // value_or_nan's to turn into NaN.
                check_fp_errors();
                return v;
            });
        } catch (const ModesError&) {  // no stable rest, or too many pendulums for the modes
            return std::numeric_limits<double>::quiet_NaN();
        }
    };
    rest_energy_ = known(system.rest_energy);
    highest_frequency_ = record_.pendulums() <= system.quick_frequency_most ? known(system.highest_frequency)
                                                                          : std::numeric_limits<double>::quiet_NaN();
}

void Stepper::remove_sink(SampleSink* sink) { std::erase(sinks_, sink); }

void Stepper::show_twin() {
    if (twin_ || record_.empty()) return;
    twin_ = std::make_unique<Twin>(record_, twin_settings_);
    restart_twin();
}

void Stepper::hide_twin() noexcept { twin_.reset(); }

void Stepper::set_twin_settings(const TwinSettings& settings) {
    // Checked before the assignment, so refused settings leave the old ones and a running twin as
    // they were.
    if (!valid_twin_settings(settings)) throw std::invalid_argument("twin settings out of their bounds");
    twin_settings_ = settings;
    restart_twin();
}

void Stepper::restart_twin() noexcept {
    // Raised before use, so the first start is run 1. The count goes on through hiding and
    // showing, which keeps two starts distinguishable in the samples.
    if (twin_) twin_->restart(record_, twin_settings_, ++twin_runs_);
}

void Stepper::reset() {
    const Parts p = record_.parts();
    vector_copy(record_.dimension(), p.initial, p.state);
    *p.count = 0;
    *p.t0 = 0.0;
    // Called after the state and clock are written, because the twin and the watchers read them
    // from the record.
    restarted();
}

void Stepper::restarted() {
    memory_ = {};
    ++parameter_changes_;
    if (!sinks_.empty() && record_.pendulums() >= 1) learn_rest();
    restart_twin();
    send(Sample::Kind::Restart);
}

void Stepper::moved() {
    // The rest values and parameter_changes_ are left alone, since they depend on the parameters
    // and not on the state.
    memory_ = {};
    restart_twin();
    send(Sample::Kind::Break);
}

void Stepper::changed() {
    memory_ = {};
    ++parameter_changes_;
    if (!sinks_.empty() && record_.pendulums() >= 1) learn_rest();
    restart_twin();
    send(Sample::Kind::Break);
}

void Stepper::step() {
    const Parts p = record_.parts();
    const int n = record_.dimension();
    const int taken = *p.count;
    *p.count = taken + 1;
    clear_fp_errors();
    // Computed from the count rather than by adding up steps, so rounding does not pile up: t0 =
    // 0, step = 0.01 and taken = 250 give 2.5.
    const double start = *p.t0 + static_cast<double>(taken) * *p.step;
    // The strobes need the substep as it was when this step began, and the call below updates
    // memory_.
    const AdaptiveMemory before = memory_;
    integrator_step(integrator_, memory_, record_.model(), *p.step, n, *p.dvdt, start, p.state, p.next);
    // Must come before the copy below, as strobe integrates from p.state. The count is already
    // raised, so record_.time() is the end of this step.
    if (!sinks_.empty()) strobe(before, start, record_.time());
    vector_copy(n, p.next, p.state);
    // After the copy, because the twin measures its distance to the record's new state, and before
    // send, whose sample carries that distance.
    if (twin_) twin_->step(integrator_, record_, start);
    send(Sample::Kind::Step);
}

void Stepper::run(long long steps, long long every, const Row& row) {
    row(record_.time(), record_.parts().state, energy());
    long long until_row = every;
    for (long long done = 0; done < steps; ++done) {
        step();
        // With steps = 7 and every = 3 rows follow steps 3, 6 and 7; with steps = 6 the last row
        // meets both conditions and is still handed on once. With steps = 0 only the starting row
        // appears.
        if (--until_row == 0 || done + 1 == steps) {
            row(record_.time(), record_.parts().state, energy());
            until_row = every;
        }
    }
}

double Stepper::last_step_start() const {
    const Parts p = record_.parts();
    return *p.t0 + static_cast<double>(*p.count - 1) * *p.step;
}

double Stepper::energy() const { return energy_or_nan(record_.time(), record_.parts().state); }

double Stepper::energy_or_nan(double t, const double* y) const {
    return value_or_nan([&] {
        const double e = record_.energy(t, y);
        check_fp_errors();
        return e;
    });
}

Sample Stepper::sample(Sample::Kind kind) const {
    return sample_of(kind, record_.time(), record_.parts().state);
}

Sample Stepper::sample_of(Sample::Kind kind, double t, const double* y) const {
    Sample sample;
    sample.kind = kind;
    sample.t = t;
    // A view, not a copy: the next step or strobe overwrites the numbers, so a watcher that keeps
    // them must copy them.
    sample.state = std::span<const double>(y, static_cast<std::size_t>(record_.dimension()));
    sample.hamilton = record_.form() == Form::Hamilton;
    sample.energy = energy_or_nan(t, y);
    sample.rest_energy = rest_energy_;
    sample.highest_frequency = highest_frequency_;
    sample.step = *record_.parts().step;
    sample.integrator = integrator_name(integrator_.kind);
    sample.adaptive = integrator_.kind != IntegratorKind::RungeKutta4;
    sample.substeps = sample.adaptive ? memory_.substeps : 1;
    // During a strobe the twin still stands at the start of the step, so its distance would not
    // belong to the strobe's time.
    if (twin_ && kind != Sample::Kind::Strobe) {
        sample.twin_run = twin_->run();
        sample.twin_running = twin_->running();
        sample.twin_distance = twin_->distance();
        sample.lyapunov = twin_->lyapunov();
    }
    return sample;
}

void Stepper::send(Sample::Kind kind) {
    // Returning early also saves computing the energy when nobody watches.
    if (sinks_.empty() || record_.pendulums() < 1) return;
    const Sample s = sample(kind);
    // The loop walks sinks_ itself, so a watcher must not add or remove watchers from within take.
    for (SampleSink* sink : sinks_) sink->take(s);
}

// The watchers that strobe at a frequency f get the state at every
// t_k = k / f of the step from start to end just taken, reached by a step of
// the integrator from the step's start (the state is still the one before
// the step), its substeps starting where the step's did. A strobe that cannot
// be computed (a fault, an adaptive step that cannot be completed, no memory)
// is passed over; the record's state and clock stay those of the step.
void Stepper::strobe(const AdaptiveMemory& before, double start, double end) {
    const Parts p = record_.parts();
    const int n = record_.dimension();
    for (SampleSink* sink : sinks_) {
        const double frequency = sink->strobe_frequency();
        if (!(frequency > 0.0) || !std::isfinite(frequency) || !(end > start)) continue;
        // The first multiple strictly after start. With f = 2 and a step from 0.9 to 1.6, k starts
        // at 2 and gives 1.0, then 1.5, and 2.0 ends the loop. A strobe exactly on a step boundary
        // belongs to the step that ends there.
        double k = std::floor(start * frequency) + 1.0;
        // The cap holds per watcher and step; strobes beyond it are dropped.
        for (int taken = 0; taken < kMostStrobesPerStep; ++taken, k += 1.0) {
            const double at = k / frequency;
            if (!(at <= end)) break;
            // Rounding in the product or the quotient can put the time at or before start, which
            // would ask for a step of zero or negative length.
            if (!(at > start)) continue;
            bool done = false;
            try {
                strobed_.resize(static_cast<std::size_t>(n));
                AdaptiveMemory memory = before;
                clear_fp_errors();
                // Each strobe integrates afresh from the step's start, so errors do not carry from
                // one to the next. The result goes to strobed_ because p.next already holds the
                // finished step.
                integrator_step(integrator_, memory, record_.model(), at - start, n, *p.dvdt, start, p.state,
                                strobed_.data());
                check_fp_errors();
                done = true;
            } catch (const FloatingPointError&) {
            } catch (const IntegrationError&) {
            } catch (const std::bad_alloc&) {
            }
            clear_fp_errors();
            // Outside the try, so that an exception thrown by the watcher is not swallowed as a
            // failed strobe.
            if (done) sink->take(sample_of(Sample::Kind::Strobe, at, strobed_.data()));
        }
    }
    clear_fp_errors();
}

}  // namespace sim
