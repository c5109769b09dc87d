// SPDX-License-Identifier: GPL-3.0-or-later
// The integrators a page advances its record with: the classical Runge-Kutta
// step of fixed size, and two error-controlled Runge-Kutta pairs that split
// each page step into as many substeps as their tolerance asks for.
//
// Every integrator drives the same derivative function and record as
// rk4_step, and every one advances the simulated time by exactly one page
// step per call, so the page's clock t0 + count x step is the same whichever
// is in use. Only integrator.cpp knows the library the adaptive pairs come
// from; nothing of it shows here.
//
// Allocation: rk4_step allocates and frees its five scratch vectors on every
// call. The adaptive integrators keep their steppers, their stage
// vectors and a copy of the state in a cache of their own thread, sized to the
// dimension at hand: the first call with a given n (or a larger one than
// before) on a thread allocates, every later call and every substep allocates
// nothing. The cache is one per thread, so integrator_step must not be
// re-entered from inside a derivative function it is running.
#pragma once

#include <optional>
#include <stdexcept>
#include <string_view>

#include "messages/messages.h"
#include "numeric/arrays.h"

enum class IntegratorKind { RungeKutta4, DormandPrince54, Fehlberg78 };

inline constexpr double kDefaultTolerance = 1e-9;

// An adaptive page step fails when a substep would have to be smaller than
// this fraction of the page step, or when more substeps than this would be
// needed to cover it.
inline constexpr double kMinSubstepFraction = 1e-12;
inline constexpr int kMaxSubsteps = 100000;

struct IntegratorChoice {
    IntegratorKind kind = IntegratorKind::RungeKutta4;
    double tolerance = kDefaultTolerance;  // absolute and relative alike; adaptive only
};

// What an adaptive integrator carries from one page step to the next.
struct AdaptiveMemory {
    double substep = 0.0;  // 0: none yet (start from the page step)
    int substeps = 0;      // taken by the last page step
};

// An adaptive page step that cannot be completed: its substep fell below
// kMinSubstepFraction of the page step, or it would need more than
// kMaxSubsteps substeps. Its message (msg::Id::SubstepTooSmall,
// TooManySubsteps) names the time at which the page step began.
class IntegrationError : public msg::Error {
public:
    enum class Kind { StepTooSmall, TooManySubsteps };

    IntegrationError(Kind kind, double t);

    Kind kind() const noexcept { return kind_; }
    double time() const noexcept { return time_; }

private:
    Kind kind_;
    double time_;
};

// Keys for files and the command line: "rk4", "dopri5", "rkf78"; names for
// the window: "Runge-Kutta 4, fixed step", "Dormand-Prince 5(4), adaptive",
// "Fehlberg 7(8), adaptive". integrator_from_key takes a key exactly as
// written here and gives nothing for any other text.
const char* integrator_key(IntegratorKind kind);
const char* integrator_name(IntegratorKind kind);
std::optional<IntegratorKind> integrator_from_key(std::string_view key);

// One page step of dy/dt = dvdt(system, t, y) from t to t + h into out (n
// doubles, out must not alias y); y is not changed.
//
// RungeKutta4: exactly rk4_step(system, h, n, dvdt, t, y, out), bit for bit,
// with its faults; on success memory.substeps = 1 and memory.substep = 0 (a
// fixed step carries nothing over).
//
// DormandPrince54, Fehlberg78: error-controlled substeps, the error of each
// measured against choice.tolerance as absolute and as relative tolerance.
// The first substep tried is memory.substep (h when it is 0, not finite or of
// the other sign than h); a substep that would pass t + h is shortened to land
// on it exactly. On success out holds the state at t + h, memory.substeps the
// substeps taken, and memory.substep the size the controller proposes for the
// next one (after a shortened last substep, the larger of that proposal and
// the size it was shortened from).
//
// Faults, as on an RK4 step: every evaluation of dvdt checks its own
// floating-point flags (the models do), the flags are tested after the
// arithmetic of every substep, accepted or rejected, and a non-finite error
// estimate is a fault; each throws FloatingPointError. A substep below
// kMinSubstepFraction |h|, or a page step needing more than kMaxSubsteps
// substeps, throws IntegrationError. When anything throws, y and memory are
// unchanged and out is not to be used. A tolerance that is not positive and
// finite throws std::invalid_argument before anything is evaluated. n and the
// pointers are not checked.
void integrator_step(const IntegratorChoice& choice, AdaptiveMemory& memory, void* system, double h,
                     int n, DvdtFunction dvdt, double t, const double* y, double* out);
