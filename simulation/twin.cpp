// SPDX-License-Identifier: GPL-3.0-or-later
// The twin and Benettin's renormalisation (twin.h).
#include "simulation/twin.h"

#include <climits>
#include <cmath>
#include <new>

namespace sim {

bool valid_twin_settings(const TwinSettings& s) noexcept {
    return s.delta >= kLeastTwinDelta && s.delta <= kMostTwinDelta && s.renormalisation > 0.0 &&
           s.renormalisation <= kMostRenormalisation;
}

void copy_record(RecordView from, RecordView to) {
    const System& system = from.system();
    const int n = from.pendulums();
    if (system.chosen_number && to.pendulums() != n) system.set_number(to.record(), n);
    // From here on nothing fails.
    const void* source = from.record();
    void* target = to.record();
    for (const Field& field : system.fields) {
        const int entries = field.per_pendulum ? n : 1;
        for (int k = 0; k < entries; ++k) field.set(target, k, field.get(source, k));
    }
    const Parts a = from.parts();
    const Parts b = to.parts();
    vector_copy(2 * n, a.initial, b.initial);
    vector_copy(2 * n, a.state, b.state);
    *b.dvdt = *a.dvdt;
    *b.count = *a.count;
    *b.t0 = *a.t0;
    *b.step = *a.step;
    system.refresh(target);
}

Record copy_of(RecordView from) {
    Record record(from.system());
    copy_record(from, record);
    return record;
}

Twin::Twin(RecordView main, const TwinSettings& settings) : record_(main.system()), settings_(settings) {}

void Twin::halt(TwinStop::Cause cause, double time) noexcept {
    stop_.cause = cause;
    stop_.time = time;
}

// The Euclidean distance, summed in the order of the entries (the same bits
// wherever it is computed). Of finite states only a sum that overflows can
// raise a fault flag, and is then infinite: the flags are cleared on that
// path alone (the page step's own test of them costs more than the sum).
bool Twin::measure(RecordView main, double time) noexcept {
    const int n = main.dimension();
    const double* y = main.parts().state;
    const double* z = record_.parts().state;
    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
        const double e = z[i] - y[i];
        sum += e * e;
    }
    const double d = std::sqrt(sum);
    if (!std::isfinite(d)) {
        clear_fp_errors();
        halt(TwinStop::Cause::Overflow, time);
        return false;
    }
    if (d == 0.0) {
        halt(TwinStop::Cause::Vanished, time);
        return false;
    }
    distance_ = d;
    return true;
}

void Twin::restart(RecordView main, const TwinSettings& settings, std::uint64_t run) noexcept {
    settings_ = settings;
    run_ = run;
    stop_ = {};
    memory_ = {};
    sum_ = 0.0;
    renormalisations_ = 0;
    steps_ = 0;
    since_ = 0;
    distance_ = std::numeric_limits<double>::quiet_NaN();
    const double now = main.time();
    try {
        copy_record(main, record_);
    } catch (const std::bad_alloc&) {
        halt(TwinStop::Cause::NoMemory, now);
        return;
    }
    const int n = main.pendulums();
    if (n < 1) {
        halt(TwinStop::Cause::NoMemory, now);
        return;
    }
    const int k = settings_.pendulum >= 0 && settings_.pendulum < n ? settings_.pendulum : n - 1;
    record_.parts().state[k] += settings_.delta;

    // m = round(tau / |step|), at least 1; a step too small for tau (or 0)
    // never renormalises.
    const double h = std::fabs(*main.parts().step);
    step_size_ = h;
    if (!(h > settings_.renormalisation / 9e18)) {
        every_ = LLONG_MAX;
    } else {
        const double m = std::round(settings_.renormalisation / h);
        every_ = m < 1.0 ? 1 : static_cast<long long>(m);
    }
    clear_fp_errors();
    if (measure(main, now)) reference_ = distance_;
}

void Twin::step(const IntegratorChoice& integrator, RecordView main, double start) noexcept {
    if (!running()) return;
    const Parts p = record_.parts();
    const int n = record_.dimension();
    // The flags are clear here: the stepper's step that just returned left
    // them so, and so does an integrator step that returns.
    try {
        integrator_step(integrator, memory_, record_.model(), *p.step, n, *p.dvdt, start, p.state, p.next);
    } catch (const FloatingPointError& e) {
        stop_.floating_point = e.kind();
        halt(TwinStop::Cause::FloatingPoint, start);
    } catch (const IntegrationError& e) {
        stop_.integration = e.kind();
        halt(TwinStop::Cause::Integration, start);
    } catch (const std::bad_alloc&) {
        halt(TwinStop::Cause::NoMemory, start);
    } catch (const std::invalid_argument&) {  // a tolerance the caller should have refused
        halt(TwinStop::Cause::Integration, start);
    }
    if (!running()) {
        clear_fp_errors();
        return;
    }
    vector_copy(n, p.next, p.state);
    *p.count = *main.parts().count;
    *p.t0 = *main.parts().t0;
    ++steps_;
    ++since_;
    if (!measure(main, start)) return;
    if (since_ < every_) return;

    // Benettin: the growth since the last renormalisation is summed, and the
    // twin is brought back to delta along the separation.
    sum_ += std::log(distance_ / reference_);
    const double* y = main.parts().state;
    const double scale = settings_.delta / distance_;
    for (int i = 0; i < n; ++i) p.state[i] = y[i] + (p.state[i] - y[i]) * scale;
    ++renormalisations_;
    since_ = 0;
    if (measure(main, start)) reference_ = distance_;
}

double Twin::lyapunov() const {
    const double elapsed = static_cast<double>(steps_) * step_size_;
    if (!(elapsed > 0.0) || !(reference_ > 0.0) || !(distance_ > 0.0) || !std::isfinite(distance_))
        return std::numeric_limits<double>::quiet_NaN();
    return (sum_ + std::log(distance_ / reference_)) / elapsed;
}

}  // namespace sim
