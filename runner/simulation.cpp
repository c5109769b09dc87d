// SPDX-License-Identifier: GPL-3.0-or-later
// The headless simulation: one record of the setup's system and the stepper.
#include "runner/simulation.h"

#include "files/records.h"
#include "numeric/fp_error.h"
#include "numeric/integrator.h"

#include <climits>
#include <cmath>
#include <cstdio>

namespace runner {

namespace {

std::string time_text(double t) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.17g", t);
    return buffer;
}

}  // namespace

std::string twin_stop_text(const sim::TwinStop& stop) {
    using Cause = sim::TwinStop::Cause;
    std::string why;
    switch (stop.cause) {
        case Cause::None:
            return "";
        case Cause::FloatingPoint:
            why = FloatingPointError(stop.floating_point).what();
            break;
        case Cause::Integration:
            why = IntegrationError(stop.integration, stop.time).what();
            break;
        case Cause::NoMemory:
            why = "メモリが足りません";
            break;
        case Cause::Vanished:
            why = "二つの状態の差が丸めで 0 になりました";
            break;
        case Cause::Overflow:
            why = "二つの状態の差が有限の数ではありません";
            break;
    }
    return "双子は時刻 " + time_text(stop.time) + " からの刻みで止まりました: " + why;
}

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
        const double t = stepper_.last_step_start();
        clear_fp_errors();
        throw RunFault("時刻 " + time_text(t) + " からの刻みで止まりました: " + e.what(), t);
    } catch (const IntegrationError& e) {
        const double t = stepper_.last_step_start();
        clear_fp_errors();
        throw RunFault("時刻 " + time_text(t) + " からの刻みで止まりました: " + e.what(), t);
    }
}

void Simulation::show_twin(const sim::TwinSettings& settings) {
    stepper_.set_twin_settings(settings);
    stepper_.show_twin();
}

files::Setup Simulation::capture(const files::PageSettings& settings) const {
    return files::capture(record_, settings);
}

long long page_steps(double duration, double step, int count) {
    if (!std::isfinite(duration) || duration < 0.0)
        throw std::invalid_argument("時間 --duration は 0 以上の有限の数です");
    if (duration == 0.0) return 0;
    if (!(step > 0.0)) throw std::invalid_argument("刻み幅 step が正ではないので時間を進められません");
    const double q = std::round(duration / step);
    const double room = static_cast<double>(INT_MAX) - static_cast<double>(count);
    if (!(q <= room))
        throw std::invalid_argument("時間 --duration が長すぎます: 刻みの数は " +
                                    std::to_string(static_cast<long long>(room)) + " までです");
    return static_cast<long long>(q);
}

}  // namespace runner
