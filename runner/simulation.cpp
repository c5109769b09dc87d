// SPDX-License-Identifier: GPL-3.0-or-later
// The headless simulation: one record of the setup's system and the stepper.
#include "runner/simulation.h"

#include "files/records.h"
#include "numeric/fp_error.h"
#include "numeric/integrator.h"
#include "simulation/run.h"

namespace runner {

// Ties one record to the stepper that advances it; the other methods read from or pass on to these
// two. The stepper is built on the record, so record_ has to stay declared before stepper_. The
// setup is applied to the record before any step, and run turns the stepper's exceptions into
// RunFault.
Simulation::Simulation(const files::Setup& setup) : record_(*setup.system), stepper_(record_) {
    files::apply(setup, record_);
    stepper_.set_integrator({files::integrator_kind(setup.settings.integrator), setup.settings.tolerance});
}

Simulation::~Simulation() = default;

const sim::System& Simulation::system() const { return record_.system(); }
files::Form Simulation::form() const { return record_.form(); }
int Simulation::number() const { return record_.pendulums(); }
int Simulation::dimension() const { return record_.dimension(); }
const double* Simulation::state() const { return record_.parts().state; }
double Simulation::time() const { return record_.time(); }
int Simulation::count() const { return *record_.parts().count; }
double Simulation::energy() const { return stepper_.energy(); }

void Simulation::step() { stepper_.step(); }

// A fault names the time of the step that failed.
void Simulation::run(long long steps, long long every,
                     const std::function<void(double, const double*, double)>& row) {
    try {
        stepper_.run(steps, every, row);
    } catch (const FloatingPointError& e) {
        // The stepper remembers where the failed step began; the record's own count has already
        // been raised by then.
        const double t = stepper_.last_step_start();
        clear_fp_errors();
        throw RunFault(
            sim::failed_step_message(t, e.message(), stepper_.integrator().kind == IntegratorKind::RungeKutta4), t);
    } catch (const IntegrationError& e) {
        const double t = stepper_.last_step_start();
        clear_fp_errors();
        // Passes false whatever the integrator, whereas the handler above passes true for
        // RungeKutta4.
        throw RunFault(sim::failed_step_message(t, e.message(), false), t);
    }
}

void Simulation::show_twin(const sim::TwinSettings& settings) {
    // The settings go in first, so that the twin is shown with them.
    stepper_.set_twin_settings(settings);
    stepper_.show_twin();
}

files::Setup Simulation::capture(const files::PageSettings& settings) const {
    return files::capture(record_, settings);
}

}  // namespace runner
