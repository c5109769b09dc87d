// SPDX-License-Identifier: GPL-3.0-or-later
// The stepper over a system of the test's own, registered as any system is:
// the page step is the integrator's step from the record's clock, and a
// Poincare strobe that cannot be taken is passed over while the step itself
// completes.
#include "numeric/fp_error.h"
#include "numeric/integrator.h"
#include "simulation/registry.h"
#include "simulation/stepper.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

// One harmonic oscillator, x'' = -x, whose equations fail at one instant:
// with a NaN (a floating-point fault) or by throwing the integrator's own
// error, as an adaptive step that cannot be completed does.
enum class Failure { None, Fault, Integration };

struct Oscillator {
    double initial[2] = {1.0, 0.0};
    double state[2] = {1.0, 0.0};
    double next[2] = {};
    DvdtFunction dvdt = nullptr;
    int count = 0;
    double t0 = 0.0;
    double step = 0.1;
    double failing_at = -1.0;
    Failure failure = Failure::None;
};

void oscillator_dvdt(void* system, double t, const double* y, double* dydt) {
    const auto* s = static_cast<const Oscillator*>(system);
    if (t == s->failing_at) {
        if (s->failure == Failure::Integration) throw IntegrationError(IntegrationError::Kind::TooManySubsteps, t);
        if (s->failure == Failure::Fault) {
            volatile double zero = 0.0;
            dydt[0] = zero / zero;
            check_fp_errors();
        }
    }
    dydt[0] = y[1];
    dydt[1] = -y[0];
}

double oscillator_energy(const void*, double, const double* y) { return 0.5 * (y[0] * y[0] + y[1] * y[1]); }

const sim::System& oscillator_system() {
    static const sim::System entry = [] {
        sim::System e{};
        e.key = "osc";
        e.title = "Oscillator";
        e.most_pendulums = e.default_pendulums = 1;
        e.lagrange = e.hamilton = oscillator_dvdt;
        e.create = [] {
            auto* s = new Oscillator;
            s->dvdt = oscillator_dvdt;
            return static_cast<void*>(s);
        };
        e.destroy = [](void* r) noexcept { delete static_cast<Oscillator*>(r); };
        e.refresh = [](void*) {};
        e.pendulums = [](const void*) { return 1; };
        e.parts = [](void* r) {
            auto* s = static_cast<Oscillator*>(r);
            return sim::Parts{s->initial, s->state, s->next, &s->dvdt, &s->count, &s->t0, &s->step};
        };
        e.model = [](void* r) { return r; };
        e.energy_lagrange = e.energy_hamilton = oscillator_energy;
        return e;
    }();
    return entry;
}

// Takes every sample, and asks for strobes at a frequency.
struct Watcher : sim::SampleSink {
    double frequency = 0.0;
    std::vector<sim::Sample::Kind> kinds;
    std::vector<double> times;
    void take(const sim::Sample& s) override {
        kinds.push_back(s.kind);
        times.push_back(s.t);
    }
    double strobe_frequency() const override { return frequency; }
};

std::vector<std::uint64_t> bits(const double* v, int n) {
    std::vector<std::uint64_t> b(static_cast<std::size_t>(n));
    std::memcpy(b.data(), v, sizeof(double) * static_cast<std::size_t>(n));
    return b;
}

struct StrobeCase {
    const char* name;
    IntegratorKind integrator;
    Failure failure;
};

class StrobeFailure : public ::testing::TestWithParam<StrobeCase> {};

// The step covers [0, 0.1]; the one strobe inside it, at 1 / f = 0.07, is
// reached by a step of its own from 0 whose last evaluation is at 0.07, an
// instant the page step never evaluates at (RK4: 0, 0.05, 0.1; the pairs'
// stages at fixed fractions of their substeps). There the equations fail: the strobe is left
// out, the step is the plain integrator step, the clock and state agree.
TEST_P(StrobeFailure, IsPassedOverAndTheStepCompletes) {
    const StrobeCase c = GetParam();
    sim::Record record(oscillator_system());
    auto* s = static_cast<Oscillator*>(record.record());
    sim::Stepper stepper(record);
    stepper.set_integrator({c.integrator, 1e-9});
    Watcher watcher;
    watcher.frequency = 1.0 / 0.07;
    stepper.add_sink(&watcher);

    // The plain step, for the reference.
    double expected[2];
    AdaptiveMemory memory;
    integrator_step({c.integrator, 1e-9}, memory, s, 0.1, 2, oscillator_dvdt, 0.0, s->state, expected);

    s->failing_at = 1.0 / watcher.frequency;
    s->failure = c.failure;
    ASSERT_NO_THROW(stepper.step());
    EXPECT_EQ(s->count, 1);
    EXPECT_EQ(bits(s->state, 2), bits(expected, 2));
    const std::vector<sim::Sample::Kind> taken{sim::Sample::Kind::Restart, sim::Sample::Kind::Step};
    EXPECT_EQ(watcher.kinds, taken);
    EXPECT_EQ(std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW), 0);

    // Without the failure the strobe is there, at its instant.
    s->failure = Failure::None;
    stepper.reset();
    watcher.kinds.clear();
    watcher.times.clear();
    stepper.step();
    const std::vector<sim::Sample::Kind> strobed{sim::Sample::Kind::Strobe, sim::Sample::Kind::Step};
    EXPECT_EQ(watcher.kinds, strobed);
    EXPECT_EQ(watcher.times[0], 1.0 / watcher.frequency);
}

INSTANTIATE_TEST_SUITE_P(
    Stepper, StrobeFailure,
    ::testing::Values(StrobeCase{"rk4_fault", IntegratorKind::RungeKutta4, Failure::Fault},
                      StrobeCase{"rk4_integration", IntegratorKind::RungeKutta4, Failure::Integration},
                      StrobeCase{"dopri5_fault", IntegratorKind::DormandPrince54, Failure::Fault},
                      StrobeCase{"dopri5_integration", IntegratorKind::DormandPrince54, Failure::Integration},
                      StrobeCase{"rkf78_integration", IntegratorKind::Fehlberg78, Failure::Integration}),
    [](const auto& info) { return std::string(info.param.name); });

// A failed page step leaves the state before it with the count raised, and
// names its start.
TEST(Stepper, AFailedStepKeepsTheStateBeforeIt) {
    sim::Record record(oscillator_system());
    auto* s = static_cast<Oscillator*>(record.record());
    sim::Stepper stepper(record);
    stepper.step();
    const std::vector<std::uint64_t> before = bits(s->state, 2);
    s->failing_at = 0.1 + 0.5 * 0.1;  // the midpoint of the second step
    s->failure = Failure::Fault;
    EXPECT_THROW(stepper.step(), FloatingPointError);
    clear_fp_errors();
    EXPECT_EQ(s->count, 2);
    EXPECT_EQ(bits(s->state, 2), before);
    EXPECT_EQ(stepper.last_step_start(), 0.1);
}

}  // namespace
