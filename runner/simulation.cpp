// SPDX-License-Identifier: GPL-3.0-or-later
// The headless simulation: one page record and its page step.
#include "runner/simulation.h"

#include "files/records.h"
#include "numeric/fp_error.h"
#include "numeric/integrator.h"
#include "numeric/rk4.h"

#include <climits>
#include <cmath>
#include <limits>
#include <type_traits>
#include <variant>

namespace runner {

namespace {

// The record the equations read: the ParallelModel block on the parallel
// pages, the record itself elsewhere.
template <class S>
void* model_of(S& s) {
    if constexpr (std::is_base_of_v<ParallelModel, S>)
        return static_cast<ParallelModel*>(&s);
    else
        return &s;
}

using files::pendulums_of;

template <class S>
double page_time(const S& s) {
    return s.t0 + static_cast<double>(s.count) * s.step;
}

// One page step, as the page's tick takes it: with taken = count, count
// becomes taken + 1, the record's dvdt is integrated over one step from the
// time t0 + taken × step, and the result is copied from next into state. A
// fault propagates from the step before state is written.
//
// The floating-point flags must be clear on entry, as the tick clears them
// before its step. The callers clear them once; a step that returns leaves
// them clear (rk4_step tests them last), and so does energy_or_nan, so a run
// does not pay for clearing them at every step.
//
// This is the one place where the integrator is called: integrator_step with
// the setup's (or the option's) choice, "rk4", "dopri5" or "rkf78", and the
// run's substep memory, exactly as the page's tick calls it.
template <class S>
void page_step(S& s, int n, const IntegratorChoice& choice, AdaptiveMemory& memory) {
    const int taken = s.count;
    s.count = taken + 1;
    integrator_step(choice, memory, model_of(s), s.step, n, s.dvdt, s.t0 + static_cast<double>(taken) * s.step,
                    s.state, s.next);
    vector_copy(n, s.next, s.state);
}

// The energy of y at t in the record's form.
double energy_in_form(const DPSystem& s, double t, const double* y) {
    return s.dvdt == dp_dvdt_lagrange ? dp_energy_lagrange(&s, t, y) : dp_energy_hamilton(&s, t, y);
}
double energy_in_form(const DRPSystem& s, double t, const double* y) {
    return s.dvdt == drp_dvdt_lagrange ? drp_energy_lagrange(&s, t, y) : drp_energy_hamilton(&s, t, y);
}
double energy_in_form(const ParallelModel& model, DvdtFunction dvdt, double t, const double* y) {
    return dvdt == parallel_dvdt_lagrange ? parallel_energy_lagrange(&model, t, y)
                                          : parallel_energy_hamilton(&model, t, y);
}
double energy_in_form(const SQRPSystem& s, double t, const double* y) {
    return energy_in_form(static_cast<const ParallelModel&>(s), s.dvdt, t, y);
}
double energy_in_form(const SMRPSystem& s, double t, const double* y) {
    return energy_in_form(static_cast<const ParallelModel&>(s), s.dvdt, t, y);
}
double energy_in_form(const CMPSystem& s, double t, const double* y) {
    return s.dvdt == cmp_dvdt_lagrange ? cmp_energy_lagrange(&s, t, y) : cmp_energy_hamilton(&s, t, y);
}
double energy_in_form(const CMRPSystem& s, double t, const double* y) {
    return s.dvdt == cmrp_dvdt_lagrange ? cmrp_energy_lagrange(&s, t, y) : cmrp_energy_hamilton(&s, t, y);
}

bool lagrange(const DPSystem& s) { return s.dvdt == dp_dvdt_lagrange; }
bool lagrange(const DRPSystem& s) { return s.dvdt == drp_dvdt_lagrange; }
bool lagrange(const SQRPSystem& s) { return s.dvdt == parallel_dvdt_lagrange; }
bool lagrange(const SMRPSystem& s) { return s.dvdt == parallel_dvdt_lagrange; }
bool lagrange(const CMPSystem& s) { return s.dvdt == cmp_dvdt_lagrange; }
bool lagrange(const CMRPSystem& s) { return s.dvdt == cmrp_dvdt_lagrange; }

template <class S>
double energy_or_nan(const S& s) {
    try {
        clear_fp_errors();
        const double e = energy_in_form(s, page_time(s), s.state);
        check_fp_errors();
        return e;
    } catch (const FloatingPointError&) {
        clear_fp_errors();
        return std::numeric_limits<double>::quiet_NaN();
    }
}

std::string time_text(double t) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.17g", t);
    return buffer;
}

// The run of `steps` page steps with its rows (Simulation::run). The loop
// over the steps is the page's step and a countdown to the next row.
template <class S>
void run_record(S& s, const IntegratorChoice& choice, AdaptiveMemory& memory, long long steps, long long every,
                const std::function<void(double, const double*, double)>& row) {
    const int n = 2 * pendulums_of(s);
    row(page_time(s), s.state, energy_or_nan(s));
    clear_fp_errors();
    long long until_row = every;
    for (long long done = 0; done < steps; ++done) {
        try {
            page_step(s, n, choice, memory);
        } catch (const FloatingPointError& e) {
            const double t = s.t0 + static_cast<double>(s.count - 1) * s.step;
            clear_fp_errors();
            throw RunFault("時刻 " + time_text(t) + " からの刻みで止まりました: " + e.what(), t);
        } catch (const IntegrationError& e) {
            const double t = s.t0 + static_cast<double>(s.count - 1) * s.step;
            clear_fp_errors();
            throw RunFault("時刻 " + time_text(t) + " からの刻みで止まりました: " + e.what(), t);
        }
        if (--until_row == 0 || done + 1 == steps) {
            row(page_time(s), s.state, energy_or_nan(s));
            clear_fp_errors();  // whatever the row's writer left
            until_row = every;
        }
    }
}

}  // namespace

struct Simulation::Record {
    std::variant<std::unique_ptr<DPSystem>, std::unique_ptr<DRPSystem>, std::unique_ptr<SQRPSystem>,
                 std::unique_ptr<SMRPSystem>, std::unique_ptr<CMPSystem>, std::unique_ptr<CMRPSystem>>
        system;
    files::PageKind page;
    IntegratorChoice choice;  // the setup's integrator and tolerance
    AdaptiveMemory memory;
};

namespace {

template <class S>
std::unique_ptr<S> made(const files::Setup& setup) {
    auto s = std::make_unique<S>();
    files::apply(setup, *s);
    return s;
}

}  // namespace

Simulation::Simulation(const files::Setup& setup) : record_(std::make_unique<Record>()) {
    record_->page = setup.page;
    record_->choice = {files::integrator_kind(setup.settings.integrator), setup.settings.tolerance};
    switch (setup.page) {
    case files::PageKind::DoublePendulum: record_->system = made<DPSystem>(setup); break;
    case files::PageKind::DoubleRigidPendulum: record_->system = made<DRPSystem>(setup); break;
    case files::PageKind::ParallelQuadruple: record_->system = made<SQRPSystem>(setup); break;
    case files::PageKind::ParallelMultiple: record_->system = made<SMRPSystem>(setup); break;
    case files::PageKind::Chain: record_->system = made<CMPSystem>(setup); break;
    case files::PageKind::RigidChain: record_->system = made<CMRPSystem>(setup); break;
    }
}

Simulation::~Simulation() = default;

files::PageKind Simulation::page() const { return record_->page; }

files::Form Simulation::form() const {
    return std::visit([](const auto& s) { return lagrange(*s) ? files::Form::Lagrange : files::Form::Hamilton; },
                      record_->system);
}

int Simulation::number() const {
    return std::visit([](const auto& s) { return pendulums_of(*s); }, record_->system);
}

int Simulation::dimension() const { return 2 * number(); }

const double* Simulation::state() const {
    return std::visit([](const auto& s) -> const double* { return s->state; }, record_->system);
}

double Simulation::time() const {
    return std::visit([](const auto& s) { return page_time(*s); }, record_->system);
}

int Simulation::count() const {
    return std::visit([](const auto& s) { return s->count; }, record_->system);
}

double Simulation::energy() const {
    return std::visit([](const auto& s) { return energy_or_nan(*s); }, record_->system);
}

void Simulation::step() {
    clear_fp_errors();
    std::visit([this](auto& s) { page_step(*s, 2 * pendulums_of(*s), record_->choice, record_->memory); },
               record_->system);
}

void Simulation::run(long long steps, long long every,
                     const std::function<void(double, const double*, double)>& row) {
    std::visit([&](auto& s) { run_record(*s, record_->choice, record_->memory, steps, every, row); },
               record_->system);
}

files::Setup Simulation::capture(const files::PageSettings& settings) const {
    return std::visit([&](const auto& s) { return files::capture(*s, settings); }, record_->system);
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
