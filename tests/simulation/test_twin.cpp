// SPDX-License-Identifier: GPL-3.0-or-later
// The twin and its largest Lyapunov exponent, tested by the physics: a
// damped gentle swing has no positive exponent; the chaotic double
// pendulum's exponent does not depend on delta and tau and agrees with the
// exponent of its tangent flow, computed here by finite differences of the
// page step and Gram-Schmidt; the twin of a small stable oscillation stays
// near delta. And by the contract: the twin is an exact copy through the
// registry, all or nothing; its fault stops it and leaves the step alone;
// every restart starts it anew.
#include "models/cmp_model.h"
#include "models/dp_model.h"
#include "numeric/arrays.h"
#include "numeric/fp_error.h"
#include "numeric/integrator.h"
#include "numeric/rk4.h"
#include "simulation/registry.h"
#include "simulation/stepper.h"
#include "simulation/twin.h"

#include <gtest/gtest.h>

#include <array>
#include <cfenv>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

std::vector<std::uint64_t> bits(const double* v, int n) {
    std::vector<std::uint64_t> b(static_cast<std::size_t>(n));
    std::memcpy(b.data(), v, sizeof(double) * static_cast<std::size_t>(n));
    return b;
}

// Every field of two records of one system, entry by entry, as bits.
std::vector<std::uint64_t> fields_of(sim::RecordView r) {
    std::vector<std::uint64_t> out;
    for (const sim::Field& f : r.system().fields) {
        const int entries = f.per_pendulum ? r.pendulums() : 1;
        for (int k = 0; k < entries; ++k) {
            const double v = f.get(r.record(), k);
            out.push_back(bits(&v, 1)[0]);
        }
    }
    return out;
}

// A record's parameters moved off their defaults through its fields (each
// entry by its own amount), its form Hamilton, its state and clock moved.
void disturb(sim::RecordView r) {
    int i = 0;
    for (const sim::Field& f : r.system().fields) {
        const int entries = f.per_pendulum ? r.pendulums() : 1;
        for (int k = 0; k < entries; ++k, ++i)
            if (f.name != "step" && f.name != "gravity") f.set(r.record(), k, f.get(r.record(), k) * 1.01 + 1e-3 * i);
    }
    r.system().refresh(r.record());
    r.set_form(sim::Form::Hamilton);
    const sim::Parts p = r.parts();
    for (int k = 0; k < r.dimension(); ++k) p.state[k] = 0.01 * (k + 1);
    *p.count = 7;
    *p.t0 = 0.25;
}

class EverySystem : public ::testing::TestWithParam<std::size_t> {};

// The copy has the same number, fields, form, states and clock, and takes
// the same step to the bit (so its caches were refreshed too); under a heap
// that refuses after k allocations it is either whole or not made at all.
TEST_P(EverySystem, TheCopyIsExactAndAllOrNothing) {
    const sim::System& system = sim::systems()[GetParam()];
    sim::Record original(system);
    if (system.chosen_number) system.set_number(original.record(), 5);  // the chains solve 5 densely, from their caches
    disturb(original);

    bool made = false;
    for (int successes = 0; !made; ++successes) {
        ASSERT_LT(successes, 200);
        fail_allocations_after(successes);
        try {
            sim::Record copy = sim::copy_of(original);
            fail_allocations_after(-1);
            made = true;
            ASSERT_EQ(copy.pendulums(), original.pendulums());
            EXPECT_EQ(fields_of(copy), fields_of(original));
            EXPECT_EQ(copy.form(), sim::Form::Hamilton);
            const int n = original.dimension();
            const sim::Parts a = original.parts(), b = copy.parts();
            EXPECT_EQ(bits(b.initial, n), bits(a.initial, n));
            EXPECT_EQ(bits(b.state, n), bits(a.state, n));
            EXPECT_EQ(*b.count, *a.count);
            EXPECT_EQ(*b.t0, *a.t0);
            sim::Stepper one(original), two(copy);
            one.step();
            two.step();
            EXPECT_EQ(bits(b.state, n), bits(a.state, n));
        } catch (const std::bad_alloc&) {
            fail_allocations_after(-1);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Twin, EverySystem, ::testing::Range<std::size_t>(0, sim::systems().size()),
                         [](const auto& info) { return std::string(sim::systems()[info.param].key); });

// A double pendulum record, its form and start given.
struct Start {
    std::array<double, 4> state;
    double friction;
};

sim::Record double_pendulum(const Start& start) {
    sim::Record r(sim::system_of<DPSystem>());
    auto* s = static_cast<DPSystem*>(r.record());
    s->friction1 = s->friction2 = start.friction;
    for (int i = 0; i < 4; ++i) s->initial[i] = s->state[i] = start.state[static_cast<std::size_t>(i)];
    return r;
}

// The running exponent after `duration` of page steps.
double lyapunov_after(sim::RecordView record, const sim::TwinSettings& settings, double duration,
                      IntegratorKind integrator = IntegratorKind::RungeKutta4) {
    sim::Stepper stepper(record);
    stepper.set_integrator({integrator, 1e-10});
    stepper.set_twin_settings(settings);
    stepper.show_twin();
    const long long steps = std::llround(duration / *record.parts().step);
    for (long long k = 0; k < steps; ++k) stepper.step();
    EXPECT_TRUE(stepper.twin()->running());
    return stepper.twin()->lyapunov();
}

// The largest exponent of the tangent flow of the page step: each column of
// Q (orthonormal, 4 x 4, rows here) is carried by the step's Jacobian, estimated by
// central differences of rk4 steps, then Q is orthonormalised again by
// Gram-Schmidt and the logarithms of the first column's growth are summed.
// Also the sum of all four exponents (the growth of the volume).
struct TangentExponents {
    double largest;
    double sum;
};

TangentExponents tangent_exponents(const Start& start, double duration) {
    sim::Record r = double_pendulum(start);
    auto* s = static_cast<DPSystem*>(r.record());
    const double h = s->step;
    const long long steps = std::llround(duration / h);
    // The first column along theta_2, the angle the twin moves.
    double q[4][4] = {{0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    double sums[4] = {};
    double y[4], next[4], plus[4], minus[4], probe[4];
    std::memcpy(y, s->state, sizeof y);
    constexpr double eps = 1e-7;
    for (long long k = 0; k < steps; ++k) {
        const double t = static_cast<double>(k) * h;
        double moved[4][4];
        for (int j = 0; j < 4; ++j) {
            for (int i = 0; i < 4; ++i) probe[i] = y[i] + eps * q[j][i];
            rk4_step(s, h, 4, dp_dvdt_lagrange, t, probe, plus);
            for (int i = 0; i < 4; ++i) probe[i] = y[i] - eps * q[j][i];
            rk4_step(s, h, 4, dp_dvdt_lagrange, t, probe, minus);
            for (int i = 0; i < 4; ++i) moved[j][i] = (plus[i] - minus[i]) / (2.0 * eps);
        }
        for (int j = 0; j < 4; ++j) {  // Gram-Schmidt, modified
            for (int l = 0; l < j; ++l) {
                double dot = 0.0;
                for (int i = 0; i < 4; ++i) dot += moved[j][i] * q[l][i];
                for (int i = 0; i < 4; ++i) moved[j][i] -= dot * q[l][i];
            }
            double norm = 0.0;
            for (int i = 0; i < 4; ++i) norm += moved[j][i] * moved[j][i];
            norm = std::sqrt(norm);
            sums[j] += std::log(norm);
            for (int i = 0; i < 4; ++i) q[j][i] = moved[j][i] / norm;
        }
        rk4_step(s, h, 4, dp_dvdt_lagrange, t, y, next);
        std::memcpy(y, next, sizeof y);
    }
    const double time = static_cast<double>(steps) * h;
    return {sums[0] / time, (sums[0] + sums[1] + sums[2] + sums[3]) / time};
}

const Start kDefaultStart{{3.141592653589793, 4.71238898038469, 0.0, 0.0}, 0.01};

// The chaotic default start: over 200 time units the exponent is the same
// to 1 % for delta from 1e-10 to 1e-6 and tau from 0.5 to 2, and the same
// to 1 % as the tangent flow's largest exponent started along the same
// angle (0.4297; they agree to 1e-5 for delta 1e-8 and 1e-6, to 0.2 % at
// 1e-10, where the rounding of the states begins to tell); and it is
// clearly positive. Without friction the four exponents sum to nearly zero (the
// flow keeps phase volume; RK4 nearly does), which shows the tangent
// estimate itself is sound.
TEST(Twin, TheChaoticExponentIsOneForEveryDeltaAndTauAndTheTangentFlows) {
    const TangentExponents tangent = tangent_exponents(kDefaultStart, 200.0);
    ASSERT_GT(tangent.largest, 0.2);
    for (double delta : {1e-10, 1e-8, 1e-6}) {
        for (double tau : {0.5, 1.0, 2.0}) {
            sim::Record r = double_pendulum(kDefaultStart);
            const double lambda = lyapunov_after(r, {delta, tau, -1}, 200.0);
            EXPECT_NEAR(lambda, tangent.largest, 0.01 * tangent.largest) << "delta " << delta << ", tau " << tau;
        }
    }
    const TangentExponents kept = tangent_exponents({kDefaultStart.state, 0.0}, 100.0);
    EXPECT_LT(std::fabs(kept.sum), 0.01 * kept.largest);
}

// A gentle swing with friction: every separation decays, lambda <= 0 over
// a long run, with each integrator.
TEST(Twin, AGentleDampedSwingHasNoPositiveExponent) {
    for (IntegratorKind kind :
         {IntegratorKind::RungeKutta4, IntegratorKind::DormandPrince54, IntegratorKind::Fehlberg78}) {
        sim::Record r = double_pendulum({{0.3, -0.2, 0.0, 0.0}, 0.05});
        const double lambda = lyapunov_after(r, {}, 300.0, kind);
        EXPECT_LE(lambda, 0.0) << integrator_key(kind);
        EXPECT_TRUE(std::isfinite(lambda));
    }
}

// The twin of a small stable oscillation, never renormalised, stays within
// a constant factor of delta over 200 time units, where the chaotic twin
// parts from it by many orders: the double pendulum in its slow normal mode
// (theta2 = sqrt(2) theta1 for equal masses and lengths), and a chain of
// six hanging with small angles.
TEST(Twin, TheTwinOfASmallStableOscillationStaysNearDelta) {
    struct Case {
        const char* name;
        const sim::System* system;
        std::vector<double> state;
    };
    const double a = 1e-3;
    const std::vector<Case> cases{
        {"dp slow mode", &sim::system_of<DPSystem>(), {a, std::sqrt(2.0) * a, 0.0, 0.0}},
        {"cmp hanging", &sim::system_of<CMPSystem>(),
         {a, -a, 0.5 * a, 0.0, -0.7 * a, a, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0}},
        {"dp chaotic", &sim::system_of<DPSystem>(), {kDefaultStart.state.begin(), kDefaultStart.state.end()}},
    };
    for (const Case& c : cases) {
        sim::Record r(*c.system);
        ASSERT_EQ(static_cast<std::size_t>(r.dimension()), c.state.size()) << c.name;
        for (const sim::Field& f : r.system().fields)
            if (f.name == "friction")
                for (int k = 0; k < r.pendulums(); ++k) f.set(r.record(), k, 0.0);
        std::memcpy(r.parts().state, c.state.data(), sizeof(double) * c.state.size());
        sim::Stepper stepper(r);
        const double delta = 1e-8;
        stepper.set_twin_settings({delta, sim::kMostRenormalisation, -1});
        stepper.show_twin();
        double most = 0.0;
        for (int k = 0; k < 20000; ++k) {
            stepper.step();
            most = std::max(most, stepper.twin()->distance());
        }
        ASSERT_TRUE(stepper.twin()->running()) << c.name;
        EXPECT_EQ(stepper.twin()->renormalisations(), 0) << c.name;
        if (std::string(c.name) == "dp chaotic")
            EXPECT_GT(most, 1e4 * delta) << c.name;
        else
            EXPECT_LT(most, 20.0 * delta) << c.name;
    }
}

// A fault in the twin's step (a rate so large that its square overflows)
// stops the twin with the cause and the start of the step, keeps the
// twin's state before it, and leaves the record's steps bit for bit those
// of a stepper without a twin, whichever the integrator; the flags are clear.
TEST(Twin, AFaultInTheTwinStopsItAndNotTheStep) {
    for (IntegratorKind kind :
         {IntegratorKind::RungeKutta4, IntegratorKind::DormandPrince54, IntegratorKind::Fehlberg78}) {
        sim::Record with = double_pendulum(kDefaultStart);
        sim::Record without = double_pendulum(kDefaultStart);
        sim::Stepper a(with), b(without);
        a.set_integrator({kind, 1e-9});
        b.set_integrator({kind, 1e-9});
        a.show_twin();
        for (int k = 0; k < 5; ++k) {
            a.step();
            b.step();
        }
        const sim::Parts twin = a.twin()->record().parts();
        twin.state[2] = 1e200;
        const std::vector<std::uint64_t> kept = bits(twin.state, 4);
        const double lambda = a.twin()->lyapunov();
        ASSERT_NO_THROW(a.step()) << integrator_key(kind);
        b.step();
        EXPECT_EQ(std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW), 0);
        EXPECT_FALSE(a.twin()->running());
        EXPECT_EQ(a.twin()->stop().cause, sim::TwinStop::Cause::FloatingPoint);
        EXPECT_EQ(a.twin()->stop().floating_point, FloatingPointError::Kind::Overflow);
        EXPECT_EQ(a.twin()->stop().time, 0.05);
        EXPECT_EQ(bits(twin.state, 4), kept);
        EXPECT_EQ(a.twin()->lyapunov(), lambda);
        for (int k = 0; k < 5; ++k) {
            a.step();
            b.step();
        }
        EXPECT_EQ(bits(with.parts().state, 4), bits(without.parts().state, 4)) << integrator_key(kind);
        const sim::Sample s = a.sample(sim::Sample::Kind::Step);
        EXPECT_FALSE(s.twin_running);
        EXPECT_EQ(s.lyapunov, lambda);
        // A Reset starts it again.
        a.reset();
        EXPECT_TRUE(a.twin()->running());
    }
}

// Every reset, restart and change starts the twin again from the record as
// it stands, with the chosen angle moved by delta (the last by default),
// numbered anew; a change of settings does too; the renormalisation comes
// every round(tau / step) page steps, at least every step.
TEST(Twin, EveryRestartStartsItFromTheStateAsItStands) {
    sim::Record r = double_pendulum(kDefaultStart);
    sim::Stepper stepper(r);
    stepper.set_twin_settings({1e-3, 0.25, -1});
    stepper.show_twin();
    const sim::Twin& twin = *stepper.twin();
    for (int k = 0; k < 60; ++k) stepper.step();
    EXPECT_EQ(twin.steps_per_renormalisation(), 25);
    EXPECT_EQ(twin.renormalisations(), 2);
    EXPECT_EQ(twin.steps(), 60);

    struct Case {
        const char* name;
        void (*act)(sim::Stepper&);
        int pendulum;  // chosen before, 0-based; -1 the last
    };
    const Case cases[] = {
        {"reset", [](sim::Stepper& s) { s.reset(); }, -1},
        {"changed", [](sim::Stepper& s) { s.changed(); }, 0},
        {"restarted", [](sim::Stepper& s) { s.restarted(); }, 1},
        {"settings", [](sim::Stepper& s) { s.set_twin_settings({1e-5, 1e-9, s.twin_settings().pendulum}); }, 0},
    };
    for (const Case& c : cases) {
        for (int k = 0; k < 10; ++k) stepper.step();
        const std::uint64_t run = twin.run();
        stepper.choose_twin_pendulum(c.pendulum);
        c.act(stepper);
        EXPECT_EQ(twin.run(), run + 1) << c.name;
        EXPECT_EQ(twin.steps(), 0) << c.name;
        EXPECT_EQ(twin.log_growth(), 0.0) << c.name;
        EXPECT_TRUE(std::isnan(twin.lyapunov())) << c.name;
        const int moved = c.pendulum < 0 ? 1 : c.pendulum;
        const double* y = r.parts().state;
        const double* z = twin.record().parts().state;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(z[i], i == moved ? y[i] + twin.settings().delta : y[i]) << c.name << " " << i;
        EXPECT_EQ(*twin.record().parts().count, *r.parts().count) << c.name;
        const sim::Sample s = stepper.sample(sim::Sample::Kind::Restart);
        EXPECT_EQ(s.twin_run, twin.run());
        EXPECT_EQ(s.twin_distance, twin.distance());
    }
    // tau below the step: a renormalisation after every step.
    stepper.step();
    EXPECT_EQ(twin.steps_per_renormalisation(), 1);
    EXPECT_EQ(twin.renormalisations(), 1);
    EXPECT_NEAR(twin.distance(), 1e-5, 1e-5 * 1e-8);
    // Bad settings are refused and change nothing.
    for (sim::TwinSettings bad : {sim::TwinSettings{1e-16, 1.0, -1}, sim::TwinSettings{0.2, 1.0, -1},
                                  sim::TwinSettings{1e-8, 0.0, -1}, sim::TwinSettings{1e-8, 2e6, -1},
                                  sim::TwinSettings{std::nan(""), 1.0, -1}}) {
        EXPECT_THROW(stepper.set_twin_settings(bad), std::invalid_argument);
        EXPECT_EQ(stepper.twin_settings().delta, 1e-5);
    }
    // Hidden, it costs nothing and the samples say so.
    stepper.hide_twin();
    EXPECT_EQ(stepper.twin(), nullptr);
    EXPECT_EQ(stepper.sample(sim::Sample::Kind::Step).twin_run, 0u);
}

// A delta lost in the rounding of a large angle cannot start a twin: it
// stops at once (Vanished), and the record steps on.
TEST(Twin, ADeltaLostInTheRoundingStopsTheTwin) {
    sim::Record r = double_pendulum({{0.0, 1e3, 0.0, 0.0}, 0.0});
    sim::Stepper stepper(r);
    stepper.set_twin_settings({1e-15, 1.0, -1});
    stepper.show_twin();
    EXPECT_EQ(stepper.twin()->stop().cause, sim::TwinStop::Cause::Vanished);
    EXPECT_NO_THROW(stepper.step());
    EXPECT_EQ(*r.parts().count, 1);
}

// The twin of 10,000 pendulums is refused cleanly when its memory cannot be
// had: nothing is shown and the record steps on as before.
TEST(Twin, ATwinWhoseMemoryCannotBeHadIsNotShown) {
    sim::Record r(sim::system_of<CMPSystem>());
    r.system().set_number(r.record(), 10000);
    sim::Stepper stepper(r);
    fail_allocations_after(3);
    EXPECT_THROW(stepper.show_twin(), std::bad_alloc);
    fail_allocations_after(-1);
    EXPECT_EQ(stepper.twin(), nullptr);
    EXPECT_NO_THROW(stepper.step());
    stepper.show_twin();
    ASSERT_NE(stepper.twin(), nullptr);
    EXPECT_EQ(stepper.twin()->record().pendulums(), 10000);
}

}  // namespace
