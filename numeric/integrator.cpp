// SPDX-License-Identifier: GPL-3.0-or-later
// The integrators: the fixed-step Runge-Kutta step, and the Dormand-Prince
// 5(4) and Fehlberg 7(8) pairs of Boost.Odeint under its step-size
// controller, wrapped so that the rest of the program sees DvdtFunction and
// plain arrays only.
#include "numeric/integrator.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <boost/numeric/odeint/algebra/default_operations.hpp>
#include <boost/numeric/odeint/algebra/range_algebra.hpp>
#include <boost/numeric/odeint/stepper/controlled_runge_kutta.hpp>
#include <boost/numeric/odeint/stepper/controlled_step_result.hpp>
#include <boost/numeric/odeint/stepper/runge_kutta_dopri5.hpp>
#include <boost/numeric/odeint/stepper/runge_kutta_fehlberg78.hpp>
#include <boost/numeric/odeint/util/resizer.hpp>

#include "numeric/fp_error.h"
#include "numeric/rk4.h"

namespace odeint = boost::numeric::odeint;

namespace {

msg::Message message_of(IntegrationError::Kind kind, double t) {
    char time[32];
    std::snprintf(time, sizeof time, "%.10g", t);
    return msg::Message(kind == IntegrationError::Kind::StepTooSmall ? msg::Id::SubstepTooSmall
                                                                     : msg::Id::TooManySubsteps,
                        {std::string(time)});
}

using State = std::vector<double>;

// The system as Odeint calls it: dxdt = f(x, t).
struct Rhs {
    void* system;
    DvdtFunction dvdt;

    void operator()(const State& x, State& dxdt, double t) const { dvdt(system, t, x.data(), dxdt.data()); }
};

// The error of a trial substep from x by dt, with the stages' error estimate
// xerr and the derivative dxdt at x:
//
//   err = max_i |xerr_i| / (tol + tol (|x_i| + |dt| |dxdt_i|)),
//
// Odeint's default measure with one tolerance tol for the absolute and the
// relative part; the substep is accepted when err <= 1. This is the first
// point after the trial's arithmetic (stages, solution, error estimate) where
// our code runs, so the floating-point flags are tested here, before the
// controller decides anything, and a term of err that is not finite is a
// fault too (NaN: invalid operation, infinity: overflow), as it would
// otherwise read as a small error or reject forever. tolerance points to the
// cache's current tolerance.
class CheckedError {
public:
    explicit CheckedError(const double* tolerance = nullptr) : tolerance_(tolerance) {}

    template <class Algebra>
    double error(Algebra&, const State& x, const State& dxdt, const State& xerr, double dt) const {
        const double tol = *tolerance_;
        const double span = std::abs(dt);
        double largest = 0.0;
        bool nan = false;
        bool infinite = false;
        for (std::size_t i = 0; i < x.size(); ++i) {
            const double e = std::abs(xerr[i]) / (tol + tol * (std::abs(x[i]) + span * std::abs(dxdt[i])));
            if (std::isnan(e)) {
                nan = true;
            } else if (std::isinf(e)) {
                infinite = true;
            } else if (e > largest) {
                largest = e;
            }
        }
        check_fp_errors();
        if (nan) throw FloatingPointError(FloatingPointError::Kind::InvalidOperation);
        if (infinite) throw FloatingPointError(FloatingPointError::Kind::Overflow);
        return largest;
    }

private:
    const double* tolerance_;
};

// always_resizer: every call compares the sizes of the stage vectors with the
// state's and resizes only on a change, so a record whose dimension changes
// is served, and a resize that failed is tried again on the next call.
using Dopri5 = odeint::runge_kutta_dopri5<State, double, State, double, odeint::range_algebra,
                                          odeint::default_operations, odeint::always_resizer>;
using Fehlberg78 = odeint::runge_kutta_fehlberg78<State, double, State, double, odeint::range_algebra,
                                                  odeint::default_operations, odeint::always_resizer>;
template <class Stepper>
using Controlled = odeint::controlled_runge_kutta<Stepper, CheckedError, odeint::default_step_adjuster<double, double>,
                                                  odeint::always_resizer>;

// The steppers and the vectors of one thread. x is the state being advanced,
// dxdt the derivative at x. The controllers read the tolerance through a
// pointer to the member, so the cache stays where it was made.
struct Cache {
    double tolerance = kDefaultTolerance;
    State x;
    State dxdt;
    Controlled<Dopri5> dopri5{CheckedError(&tolerance)};
    Controlled<Fehlberg78> fehlberg78{CheckedError(&tolerance)};

    Cache() = default;
    Cache(const Cache&) = delete;
    Cache& operator=(const Cache&) = delete;
};

Cache& thread_cache() {
    thread_local Cache cache;
    return cache;
}

// One page step from (t, y) to t + h with the controlled stepper of the
// cache. Fsal: the stepper hands back the derivative at the end of an
// accepted substep (Dormand-Prince); otherwise it is evaluated here when the
// next substep needs it. A rejected substep keeps x and dxdt, so it costs no
// further derivative at x.
//
// The loop takes the proposal dt, or the rest of the page step when dt
// reaches it (landing exactly on t + h, whatever the rounding of the
// substeps' times), and after every trial tests the flags once more for the
// controller's own arithmetic. The limits are tested where they bite: a
// rejection whose new proposal is below the floor, and a page step not yet
// covered when kMaxSubsteps substeps have been accepted.
template <class Stepper, bool Fsal>
void adaptive_step(Stepper& stepper, Cache& c, AdaptiveMemory& memory, void* system, double h, int n,
                   DvdtFunction dvdt, double t, const double* y, double* out) {
    const Rhs rhs{system, dvdt};
    c.x.assign(y, y + n);
    c.dxdt.resize(static_cast<std::size_t>(n));

    const double t_end = t + h;
    const double floor = kMinSubstepFraction * std::abs(h);
    double dt = memory.substep;
    if (!std::isfinite(dt) || dt == 0.0 || (dt > 0.0) != (h > 0.0)) dt = h;

    double now = t;
    int substeps = 0;
    bool have_derivative = false;
    for (;;) {
        const double remaining = t_end - now;
        if (remaining == 0.0) break;
        if (substeps == kMaxSubsteps) throw IntegrationError(IntegrationError::Kind::TooManySubsteps, t);
        if (!have_derivative) {
            rhs(c.x, c.dxdt, now);
            have_derivative = true;
        }
        const bool landing = std::abs(dt) >= std::abs(remaining);
        double trial = landing ? remaining : dt;
        double at = now;
        const odeint::controlled_step_result result = stepper.try_step(rhs, c.x, c.dxdt, at, trial);
        check_fp_errors();
        if (result == odeint::success) {
            ++substeps;
            now = landing ? t_end : at;
            dt = landing && std::abs(dt) > std::abs(trial) ? dt : trial;
            have_derivative = Fsal;
        } else {
            if (std::abs(trial) < floor) throw IntegrationError(IntegrationError::Kind::StepTooSmall, t);
            dt = trial;
        }
    }

    vector_copy(n, c.x.data(), out);
    memory.substep = dt;
    memory.substeps = substeps;
}

}  // namespace

IntegrationError::IntegrationError(Kind kind, double t)
    : msg::Error(message_of(kind, t)), kind_(kind), time_(t) {}

const char* integrator_key(IntegratorKind kind) {
    switch (kind) {
        case IntegratorKind::RungeKutta4:
            return "rk4";
        case IntegratorKind::DormandPrince54:
            return "dopri5";
        case IntegratorKind::Fehlberg78:
            return "rkf78";
    }
    return "";
}

const char* integrator_name(IntegratorKind kind) {
    switch (kind) {
        case IntegratorKind::RungeKutta4:
            return "Runge-Kutta 4, fixed step";
        case IntegratorKind::DormandPrince54:
            return "Dormand-Prince 5(4), adaptive";
        case IntegratorKind::Fehlberg78:
            return "Fehlberg 7(8), adaptive";
    }
    return "";
}

std::optional<IntegratorKind> integrator_from_key(std::string_view key) {
    for (IntegratorKind kind :
         {IntegratorKind::RungeKutta4, IntegratorKind::DormandPrince54, IntegratorKind::Fehlberg78}) {
        if (key == integrator_key(kind)) return kind;
    }
    return std::nullopt;
}

// Dispatch on the kind. The fixed step is rk4_step itself; the adaptive
// pairs run in the thread's cache, Dormand-Prince handing its last stage's
// derivative on to the next substep (first same as last), Fehlberg not.
void integrator_step(const IntegratorChoice& choice, AdaptiveMemory& memory, void* system, double h,
                     int n, DvdtFunction dvdt, double t, const double* y, double* out) {
    if (choice.kind == IntegratorKind::RungeKutta4) {
        rk4_step(system, h, n, dvdt, t, y, out);
        memory.substep = 0.0;
        memory.substeps = 1;
        return;
    }
    if (!(choice.tolerance > 0.0) || !std::isfinite(choice.tolerance)) {
        throw msg::BasicError<std::invalid_argument>(msg::Message(msg::Id::ToleranceNotPositive));
    }
    Cache& c = thread_cache();
    c.tolerance = choice.tolerance;
    if (choice.kind == IntegratorKind::DormandPrince54) {
        adaptive_step<Controlled<Dopri5>, true>(c.dopri5, c, memory, system, h, n, dvdt, t, y, out);
    } else {
        adaptive_step<Controlled<Fehlberg78>, false>(c.fehlberg78, c, memory, system, h, n, dvdt, t, y, out);
    }
}
