// SPDX-License-Identifier: GPL-3.0-or-later
// The twin: a second record of a system, started from the same state with
// one angle moved by delta, stepped beside the first by the same integrator
// over the same page steps. How far the two part is the system's sensitivity
// to its start; the finite-time largest Lyapunov exponent comes from it by
// Benettin's method.
//
// Distance. d = |y_twin - y|, Euclidean over all 2N state entries as the
// records hold them (the angles, then the rates or momenta).
//
// Benettin's method. The twin starts at y + delta e_k (e_k the angle of the
// chosen pendulum); its distance right after that is d_0 (delta, up to the
// rounding of y + delta). Every m page steps, m = round(tau / |step|) and at
// least 1, the growth is summed and the twin brought back along the
// separation:
//
//     S += ln(d / d_0),     y_twin = y + delta (y_twin - y) / d,
//
// d_0 then being the distance the rescaled twin has. After n page steps from
// the twin's start, the elapsed time is T = n |step| and the running
// estimate is
//
//     lambda(T) = (S + ln(d / d_0)) / T,
//
// which at every renormalisation is exactly S / T, and in between counts the
// growth since the last one. In the linear regime (d small against the
// motion) lambda tends to the largest Lyapunov exponent as T grows,
// whatever delta and tau.
//
// A twin never throws out of its step: a fault (a floating-point fault, an
// adaptive step that cannot be completed, no memory, a distance that
// vanished or overflowed) stops it, keeping the state it had before and the
// cause, and the record it follows goes on.
#pragma once

#include "numeric/fp_error.h"
#include "numeric/integrator.h"
#include "simulation/registry.h"

#include <cstdint>
#include <limits>

namespace sim {

// delta from 1e-15 to 1e-1 (1e-8 unless told), tau above 0 and at most
// 10^6 (1 unless told).
inline constexpr double kDefaultTwinDelta = 1e-8;
inline constexpr double kLeastTwinDelta = 1e-15;
inline constexpr double kMostTwinDelta = 1e-1;
inline constexpr double kDefaultRenormalisation = 1.0;
inline constexpr double kMostRenormalisation = 1e6;

struct TwinSettings {
    double delta = kDefaultTwinDelta;
    double renormalisation = kDefaultRenormalisation;  // tau, in time units
    // The pendulum whose angle is moved, 0-based; -1, or one past the last,
    // is the last.
    int pendulum = -1;
};

// delta and tau within their bounds (not NaN).
bool valid_twin_settings(const TwinSettings& settings) noexcept;

// to made the same as from: its number of pendulums, every field of the
// registry, the form, the initial and current states and the clock, all
// read and written through the entry. Both are records of one system. The
// number comes first (System::set_number, all or nothing): std::bad_alloc
// leaves to as it was. Nothing after that can fail. Drawn positions, the
// drag target and the work areas are not copied.
void copy_record(RecordView from, RecordView to);

// A new record of from's system made the same as from (copy_record): all or
// nothing, std::bad_alloc when its memory cannot be had.
Record copy_of(RecordView from);

// Why a twin stopped.
struct TwinStop {
    enum class Cause {
        None,           // it runs
        FloatingPoint,  // a floating-point fault in its step (floating_point)
        Integration,    // an adaptive step that could not be completed (integration)
        NoMemory,       // its record or a step's scratch could not be had
        Vanished,       // the distance is 0: delta was lost in the rounding of the state
        Overflow,       // the distance is not finite
    };
    Cause cause = Cause::None;
    FloatingPointError::Kind floating_point = FloatingPointError::Kind::InvalidOperation;
    IntegrationError::Kind integration = IntegrationError::Kind::StepTooSmall;
    // The start of the step that failed, or the time of a start that could
    // not be made.
    double time = 0.0;
};

class Twin {
public:
    // A twin of main's system, not yet started (std::bad_alloc when its
    // record cannot be had); the settings must be valid.
    Twin(RecordView main, const TwinSettings& settings);

    const TwinSettings& settings() const { return settings_; }
    // The twin's own record: its state, parameters and clock.
    RecordView record() const { return record_; }
    const AdaptiveMemory& memory() const { return memory_; }

    // Starts again from main as it stands: copy_record, then the chosen
    // angle moved by delta; S, T and the adaptive memory start at zero.
    // `run` numbers the start (Stepper: moves at every start). Never throws:
    // a record that cannot be given main's pendulums, or a delta lost in the
    // rounding, stops the twin.
    void restart(RecordView main, const TwinSettings& settings, std::uint64_t run) noexcept;

    // One page step of the twin from start over main's step, after main took
    // that step (main's state is the one after it, its count raised), then
    // the renormalisation when it is due. Nothing happens once stopped.
    void step(const IntegratorChoice& integrator, RecordView main, double start) noexcept;

    // Forgets the substep the adaptive integrators carry over (a new
    // integrator choice).
    void forget_substep() noexcept { memory_ = {}; }

    bool running() const { return stop_.cause == TwinStop::Cause::None; }
    const TwinStop& stop() const { return stop_; }
    // The number of this start (see restart), 0 before the first.
    std::uint64_t run() const { return run_; }

    // The distance to main's state as of the last step or start (a stop on
    // a distance that vanished or overflowed keeps the one before; NaN when
    // none was measured).
    double distance() const { return distance_; }
    // lambda(T) above; NaN while T = 0.
    double lyapunov() const;
    // S, the renormalisations made, the page steps since the start, and the
    // page steps between two renormalisations.
    double log_growth() const { return sum_; }
    long long renormalisations() const { return renormalisations_; }
    long long steps() const { return steps_; }
    long long steps_per_renormalisation() const { return every_; }

private:
    void halt(TwinStop::Cause cause, double time) noexcept;
    // d over the 2N entries; false (the twin stopped) when it is 0 or not
    // finite.
    bool measure(RecordView main, double time) noexcept;

    Record record_;
    TwinSettings settings_;
    AdaptiveMemory memory_;
    TwinStop stop_;
    std::uint64_t run_ = 0;
    double distance_ = std::numeric_limits<double>::quiet_NaN();
    double reference_ = 0.0;  // d_0
    double sum_ = 0.0;        // S
    double step_size_ = 0.0;  // |step| at the start
    long long renormalisations_ = 0;
    long long steps_ = 0;
    long long since_ = 0;  // page steps since the last renormalisation
    long long every_ = 1;
};

}  // namespace sim
