// SPDX-License-Identifier: GPL-3.0-or-later
// The integrators: the fixed step is rk4_step bit for bit; the adaptive pairs
// land where a fine fixed step lands, keep the energy of free pendulums over
// long runs, stop with an error when a page step cannot be covered, and let
// every fault through with nothing of the failed step kept.
#include "numeric/integrator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "numeric/fp_error.h"
#include "numeric/fp_test_support.h"
#include "numeric/rk4.h"
#include "models/chain_test_support.h"
#include "models/dp_model.h"
#include "models/cmp_model.h"

namespace {

constexpr IntegratorKind kAdaptive[] = {IntegratorKind::DormandPrince54, IntegratorKind::Fehlberg78};
constexpr IntegratorKind kAll[] = {IntegratorKind::RungeKutta4, IntegratorKind::DormandPrince54,
                                   IntegratorKind::Fehlberg78};

// count page steps of size h from (t0, y) as a page takes them, the time of
// each t0 + c h and the memory carried from one to the next; after each step
// `each(t, y)` sees the new state. Returns the state at the end.
template <class Each>
Vec run(const IntegratorChoice& choice, void* system, DvdtFunction dvdt, Vec y, double h, int count, Each each,
        AdaptiveMemory* memory_out = nullptr) {
    AdaptiveMemory memory;
    Vec next(y.size());
    const int n = static_cast<int>(y.size());
    for (int c = 0; c < count; ++c) {
        integrator_step(choice, memory, system, h, n, dvdt, c * h, y.data(), next.data());
        y.swap(next);
        each((c + 1) * h, y);
    }
    if (memory_out != nullptr) *memory_out = memory;
    return y;
}

Vec run(const IntegratorChoice& choice, void* system, DvdtFunction dvdt, Vec y, double h, int count) {
    return run(choice, system, dvdt, std::move(y), h, count, [](double, const Vec&) {});
}

// A double pendulum with everything at work: friction, both drives and the
// pivot shaken in x and y.
DPSystem driven_double_pendulum() {
    DPSystem s;
    s.friction1 = 0.3;
    s.friction2 = 0.2;
    s.torque_bias1 = 0.5;
    s.torque_amplitude1 = 2.0;
    s.torque_frequency1 = 0.7;
    s.torque_amplitude2 = 1.0;
    s.torque_frequency2 = 1.3;
    s.x_amplitude = 0.05;
    s.x_frequency = 1.5;
    s.y_amplitude = 0.004;
    s.y_frequency = 20.0;
    return s;
}

Vec dp_initial(const DPSystem& s) { return Vec(s.initial, s.initial + 4); }

TEST(IntegratorTest, KeysAndNamesGoBothWays) {
    struct Row {
        IntegratorKind kind;
        const char* key;
        const char* name;
    };
    const Row rows[] = {
        {IntegratorKind::RungeKutta4, "rk4", "Runge-Kutta 4, fixed step"},
        {IntegratorKind::DormandPrince54, "dopri5", "Dormand-Prince 5(4), adaptive"},
        {IntegratorKind::Fehlberg78, "rkf78", "Fehlberg 7(8), adaptive"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.key);
        EXPECT_STREQ(integrator_key(r.kind), r.key);
        EXPECT_STREQ(integrator_name(r.kind), r.name);
        EXPECT_EQ(integrator_from_key(r.key), r.kind);
    }
    for (const char* other : {"", "RK4", "rk4 ", "dopri", "rkf45", "Runge-Kutta 4, fixed step"}) {
        EXPECT_EQ(integrator_from_key(other), std::nullopt) << "'" << other << "'";
    }
    EXPECT_EQ(IntegratorChoice{}.kind, IntegratorKind::RungeKutta4);
    EXPECT_EQ(IntegratorChoice{}.tolerance, 1e-9);
}

// The default choice must leave every run as it was: the driven double
// pendulum in both forms and the default chain, 300 page steps each, stepped
// side by side with rk4_step, agree bit for bit at every step.
TEST(IntegratorTest, RungeKutta4IsRk4StepBitForBit) {
    const IntegratorChoice rk4;
    DPSystem dp = driven_double_pendulum();
    CMPSystem chain;
    cmp_set_number(&chain, 6);
    struct Case {
        const char* name;
        void* system;
        DvdtFunction dvdt;
        Vec y;
    };
    const Case cases[] = {
        {"dp Lagrange", &dp, dp_dvdt_lagrange, dp_initial(dp)},
        {"dp Hamilton", &dp, dp_dvdt_hamilton, dp_initial(dp)},
        {"chain Lagrange", &chain, cmp_dvdt_lagrange, Vec(chain.initial, chain.initial + 12)},
    };
    clear_fp_errors();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int n = static_cast<int>(c.y.size());
        Vec ours = c.y, theirs = c.y, next(c.y.size());
        AdaptiveMemory memory{0.25, 17};
        for (int k = 0; k < 300; ++k) {
            const double t = k * 0.01;
            integrator_step(rk4, memory, c.system, 0.01, n, c.dvdt, t, ours.data(), next.data());
            ours.swap(next);
            rk4_step(c.system, 0.01, n, c.dvdt, t, theirs.data(), next.data());
            theirs.swap(next);
            ASSERT_EQ(std::memcmp(ours.data(), theirs.data(), ours.size() * sizeof(double)), 0) << "step " << k;
            EXPECT_EQ(memory.substeps, 1);
            EXPECT_EQ(memory.substep, 0.0);
        }
    }
}

// Five seconds of the driven double pendulum, page step 0.01: both adaptive
// pairs at 1e-11 and RK4 at a 64th of the page step reach the same
// state. RK4 at the page step itself lands visibly elsewhere, so the bound
// tells the integrators apart, and halving the fine RK4 step moves it by far
// less than the bound (its own error is below it).
TEST(IntegratorTest, AdaptiveRunsLandWhereAFineFixedStepLands) {
    DPSystem s = driven_double_pendulum();
    s.initial[0] = 1.2;
    s.initial[1] = -0.6;
    s.initial[2] = 0.5;
    s.initial[3] = -1.0;
    clear_fp_errors();
    const Vec y0 = dp_initial(s);
    const IntegratorChoice rk4;
    const Vec fine = run(rk4, &s, dp_dvdt_lagrange, y0, 0.01 / 64, 32000);
    const Vec finer = run(rk4, &s, dp_dvdt_lagrange, y0, 0.01 / 128, 64000);
    const Vec coarse = run(rk4, &s, dp_dvdt_lagrange, y0, 0.01, 500);

    constexpr double kBound = 1e-8;
    auto distance = [](const Vec& a, const Vec& b) {
        double d = 0.0;
        for (std::size_t k = 0; k < a.size(); ++k) d = std::max(d, std::abs(a[k] - b[k]));
        return d;
    };
    EXPECT_LT(distance(fine, finer), kBound / 5);
    EXPECT_GT(distance(coarse, fine), kBound * 10);
    for (const IntegratorKind kind : kAdaptive) {
        SCOPED_TRACE(integrator_key(kind));
        AdaptiveMemory memory;
        const Vec adaptive =
            run({kind, 1e-11}, &s, dp_dvdt_lagrange, y0, 0.01, 500, [](double, const Vec&) {}, &memory);
        EXPECT_LT(distance(adaptive, fine), kBound);
        EXPECT_GT(memory.substep, 0.0);
        EXPECT_GE(memory.substeps, 1);
    }
}

// The double pendulum's default start (rod 1 straight up, rod 2 level), free
// of friction, drive and shaking, is chaotic; Fehlberg 7(8) at 1e-12 keeps
// its energy to 1e-8 of E0 = 2 m g l over 100 s, in both forms, at every page
// step. (RK4 at the page step drifts by about 1.8e-3.)
TEST(IntegratorTest, FehlbergKeepsTheDoublePendulumsEnergyOverAHundredSeconds) {
    DPSystem s;
    s.friction1 = 0.0;
    s.friction2 = 0.0;
    struct Form {
        const char* name;
        DvdtFunction dvdt;
        double (*energy)(const DPSystem*, double, const double*);
    };
    const Form forms[] = {{"Lagrange", dp_dvdt_lagrange, dp_energy_lagrange},
                          {"Hamilton", dp_dvdt_hamilton, dp_energy_hamilton}};
    clear_fp_errors();
    for (const Form& f : forms) {
        SCOPED_TRACE(f.name);
        const Vec y0 = dp_initial(s);
        const double e0 = f.energy(&s, 0.0, y0.data());
        EXPECT_NEAR(e0, 2.0 * s.gravity, 1e-12);
        double drift = 0.0;
        run({IntegratorKind::Fehlberg78, 1e-12}, &s, f.dvdt, y0, s.step, 10000, [&](double t, const Vec& y) {
            drift = std::max(drift, std::abs(f.energy(&s, t, y.data()) - e0) / std::abs(e0));
        });
        EXPECT_LT(drift, 1e-8);
    }
}

// The multiple pendulum at its default start with 100 pendulums (pendulum i
// turned i pi / 100 from the vertical, at rest), free of friction, drive and
// shaking.
struct HundredPendulums {
    CMPSystem s;
    Vec y0;
    double e0;

    HundredPendulums() {
        cmp_set_number(&s, 100);
        make_free(s);
        y0.assign(s.initial, s.initial + 200);
        clear_fp_errors();
        e0 = cmp_energy_lagrange(&s, 0.0, y0.data());
    }
};

// How long the chain runs with Dormand-Prince at 1e-10. It takes about 10^6
// evaluations of the 100-pendulum chain.
constexpr double kChainSeconds = 100.0;

// Dormand-Prince 5(4) at 1e-10 carries it through 100 s with no error and
// its energy within 1e-7 of E0 at every page step. RK4 at the page step 0.01
// does not: the energy has gained more than half of |E0| by about t = 21 s and
// the step fails with an invalid operation at t = 21.6 s (see the next test).
TEST(IntegratorTest, DormandPrinceCarriesAHundredPendulumsThroughAHundredSeconds) {
    HundredPendulums chain;
    double drift = 0.0;
    const int steps = static_cast<int>(std::lround(kChainSeconds / chain.s.step));
    EXPECT_NO_THROW(run({IntegratorKind::DormandPrince54, 1e-10}, &chain.s, cmp_dvdt_lagrange, chain.y0,
                        chain.s.step, steps, [&](double t, const Vec& y) {
                            const double e = cmp_energy_lagrange(&chain.s, t, y.data());
                            drift = std::max(drift, std::abs(e - chain.e0) / std::abs(chain.e0));
                        }));
    EXPECT_LT(drift, 1e-7);
}

// The same chain under RK4 at the page step 0.01: the energy stays within
// 1 % of E0 for 20 s, then runs away (+26 % at t = 21.52 s, +161 % at 21.59 s
// today) and the step that begins at t = 21.61 s fails with the invalid
// operation ("不正な浮動小数点数演算命令"). The motion has outrun the step; the
// exact moment of a chaotic chain's failure hangs on the last bits of every
// evaluation, so the test asks for it between 21 and 23 s.
TEST(IntegratorTest, FixedStepFailsOnAHundredPendulums) {
    HundredPendulums chain;
    const IntegratorChoice rk4;
    AdaptiveMemory memory;
    Vec y = chain.y0, next(y.size());
    int failed_at = -1;
    double early = 0.0;  // the largest |E - E0| / |E0| over the first 20 s
    double gain = 0.0;   // (E - E0) / |E0| after the last step that went through
    for (int c = 0; c < 3000; ++c) {
        const auto kind = fp_error_kind([&] {
            integrator_step(rk4, memory, &chain.s, 0.01, 200, cmp_dvdt_lagrange, c * 0.01, y.data(), next.data());
        });
        if (kind) {
            failed_at = c;
            break;
        }
        y.swap(next);
        // A state that has run away may overflow in the energy first.
        double energy = 0.0;
        if (fp_error_kind([&] { energy = cmp_energy_lagrange(&chain.s, (c + 1) * 0.01, y.data()); })) {
            failed_at = c;
            break;
        }
        gain = (energy - chain.e0) / std::abs(chain.e0);
        if (c < 2000) early = std::max(early, std::abs(gain));
    }
    EXPECT_GE(failed_at, 2100);
    EXPECT_LE(failed_at, 2300);
    EXPECT_LT(early, 0.01);
    EXPECT_GT(gain, 0.5);
    EXPECT_NO_THROW(check_fp_errors());
}

// A page step that needs too many substeps, or a substep too small, stops
// with its error: y' = -10^7 (y - cos t) keeps an explicit pair below a
// stable substep of some 3e-7, so a page step of 1 needs millions; y' = y^2
// from y = 1 runs to infinity at t = 1, and the substep shrinks with the
// distance to it until it falls below 1e-12 of the page step of 2. Nothing
// else is touched: y and the memory stay as they were.
void stiff(void*, double t, const double* y, double* dydt) {
    dydt[0] = -1e7 * (y[0] - std::cos(t));
    check_fp_errors();
}
void blowing_up(void*, double, const double* y, double* dydt) {
    dydt[0] = y[0] * y[0];
    check_fp_errors();
}

TEST(IntegratorTest, PageStepsThatCannotBeCoveredRaiseTheirError) {
    struct Case {
        const char* name;
        DvdtFunction dvdt;
        double y;
        double h;
        IntegrationError::Kind kind;
        const char* message;
    };
    const Case cases[] = {
        {"stiff", stiff, 1.0, 1.0, IntegrationError::Kind::TooManySubsteps,
         "t = 3 で 1 ステップの刻みの数が 100000 を超えました"},
        {"blowing up", blowing_up, 1.0, 2.0, IntegrationError::Kind::StepTooSmall,
         "t = 3 で刻み幅が小さくなりすぎました"},
    };
    clear_fp_errors();
    for (const IntegratorKind kind : kAdaptive) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(integrator_key(kind)) + " " + c.name);
            AdaptiveMemory memory{0.5, 3};
            // The blow-up is at t = 1 from the start; shift it to t = 4.
            const double t = 3.0;
            double out = -1.0;
            try {
                integrator_step({kind, 1e-9}, memory, nullptr, c.h, 1, c.dvdt, t, &c.y, &out);
                ADD_FAILURE() << "no error";
            } catch (const IntegrationError& e) {
                EXPECT_EQ(e.kind(), c.kind);
                EXPECT_EQ(e.time(), t);
                EXPECT_STREQ(e.what(), c.message);
            }
            EXPECT_EQ(memory.substep, 0.5);
            EXPECT_EQ(memory.substeps, 3);
            EXPECT_EQ(c.y, 1.0);
            EXPECT_NO_THROW(check_fp_errors());
        }
    }
}

// A derivative that divides by zero from t = 0.05 on, checking its flags as
// the models do.
void divides_by_zero_late(void*, double t, const double* y, double* dydt) {
    const double gap = t < 0.05 ? 1.0 : 0.0;
    dydt[0] = y[1];
    dydt[1] = -y[0] / gap;
    check_fp_errors();
}

// A derivative that hands back a huge value and never checks the flags.
void dbl_max(void*, double, const double*, double* dydt) {
    dydt[0] = DBL_MAX;
    dydt[1] = DBL_MAX;
}

// A derivative that hands back a NaN made without any operation, so no flag
// records it.
void quiet_nan(void*, double, const double* y, double* dydt) {
    dydt[0] = y[1];
    dydt[1] = std::numeric_limits<double>::quiet_NaN();
}

// A fault on any substep ends the page step with the fault's own error, with
// y and the memory as they were: one raised in the derivative (a page step
// from 0 to 0.1 whose substeps reach t = 0.05), one of the step's own
// arithmetic that no derivative sees (a first stage overflowing from
// DBL_MAX), and for the adaptive pairs a NaN error estimate that raised no
// flag at all. Afterwards the flags are clear.
TEST(IntegratorTest, AFaultOnAnySubstepPropagatesAndKeepsTheMemory) {
    struct Case {
        const char* name;
        DvdtFunction dvdt;
        double y[2];
        bool adaptive_only;
        FloatingPointError::Kind kind;
    };
    const Case cases[] = {
        {"in the derivative", divides_by_zero_late, {1.0, 0.0}, false, FloatingPointError::Kind::DivisionByZero},
        {"in the step", dbl_max, {DBL_MAX, DBL_MAX}, false, FloatingPointError::Kind::Overflow},
        {"unflagged NaN", quiet_nan, {1.0, 0.0}, true, FloatingPointError::Kind::InvalidOperation},
    };
    clear_fp_errors();
    for (const IntegratorKind kind : kAll) {
        for (const Case& c : cases) {
            if (c.adaptive_only && kind == IntegratorKind::RungeKutta4) continue;
            SCOPED_TRACE(std::string(integrator_key(kind)) + " " + c.name);
            AdaptiveMemory memory{0.02, 9};
            double y[2] = {c.y[0], c.y[1]};
            double out[2];
            EXPECT_EQ(fp_error_kind([&] { integrator_step({kind, 1e-9}, memory, nullptr, 0.1, 2, c.dvdt, 0.0, y, out); }),
                      c.kind);
            EXPECT_EQ(memory.substep, 0.02);
            EXPECT_EQ(memory.substeps, 9);
            EXPECT_EQ(y[0], c.y[0]);
            EXPECT_EQ(y[1], c.y[1]);
            EXPECT_NO_THROW(check_fp_errors());
        }
    }
}

// The times the derivative is asked for.
struct Times {
    std::vector<double> seen;
};
void recorded_cosine(void* system, double t, const double*, double* dydt) {
    static_cast<Times*>(system)->seen.push_back(t);
    dydt[0] = std::cos(t);
}

// A page step starts from the substep the memory carries, or from the page
// step itself when it carries none: Dormand-Prince's second stage sits a
// fifth of the substep after the start. It never evaluates beyond t + h,
// lands on t + h with the integral of the rate (here sin(t + h) - sin t),
// and leaves in the memory the substeps taken and the controller's next
// proposal, with which the following page step begins.
TEST(IntegratorTest, ASubstepCarriesOverAndThePageStepEndsOnItsTime) {
    clear_fp_errors();
    const double t = 2.0, h = 0.5, y = 0.25;
    for (const double carried : {0.0, 0.01}) {
        SCOPED_TRACE(carried);
        Times times;
        AdaptiveMemory memory{carried, 0};
        double out = 0.0;
        integrator_step({IntegratorKind::DormandPrince54, 1e-10}, memory, &times, h, 1, recorded_cosine, t, &y, &out);
        ASSERT_GE(times.seen.size(), 2u);
        EXPECT_EQ(times.seen[0], t);
        EXPECT_DOUBLE_EQ(times.seen[1], t + (carried == 0.0 ? h : carried) / 5);
        EXPECT_EQ(*std::max_element(times.seen.begin(), times.seen.end()), t + h);
        EXPECT_NEAR(out, y + std::sin(t + h) - std::sin(t), 1e-9);
        EXPECT_GE(memory.substeps, 2);
        EXPECT_GT(memory.substep, 0.0);

        const double proposal = memory.substep;
        Times again;
        double out2 = 0.0;
        integrator_step({IntegratorKind::DormandPrince54, 1e-10}, memory, &again, h, 1, recorded_cosine, t + h, &out,
                        &out2);
        EXPECT_DOUBLE_EQ(again.seen[1], t + h + std::min(proposal, h) / 5);
    }
}

void decaying(void*, double, const double* y, double* dydt) { dydt[0] = -y[0]; }

// The tolerance is relative as well as absolute: a page step of 1 of
// y' = -y from 1e6 and from 1e9 is the same motion scaled, and with the
// relative term of the error measure (tol |y| against tol) ruling at either
// size it takes the same substeps to land on y0 e^-1 to the tolerance. A
// measure of the absolute error alone would ask a thousand times more
// accuracy of the larger start, and more substeps.
TEST(IntegratorTest, TheToleranceIsRelativeToTheSizeOfTheState) {
    clear_fp_errors();
    for (const IntegratorKind kind : kAdaptive) {
        SCOPED_TRACE(integrator_key(kind));
        int substeps[2] = {};
        for (int k = 0; k < 2; ++k) {
            const double y0 = k == 0 ? 1e6 : 1e9;
            AdaptiveMemory memory;
            double out = 0.0;
            integrator_step({kind, 1e-9}, memory, nullptr, 1.0, 1, decaying, 0.0, &y0, &out);
            EXPECT_NEAR(out, y0 * std::exp(-1.0), 1e-8 * y0) << y0;
            substeps[k] = memory.substeps;
        }
        EXPECT_GE(substeps[0], 3);
        EXPECT_EQ(substeps[1], substeps[0]);
    }
}

TEST(IntegratorTest, AToleranceThatIsNotPositiveIsRefused) {
    Times times;
    const double y = 0.0;
    double out = 0.0;
    for (const double tolerance : {0.0, -1e-9, std::numeric_limits<double>::quiet_NaN(),
                                   std::numeric_limits<double>::infinity()}) {
        AdaptiveMemory memory{0.1, 4};
        EXPECT_THROW(integrator_step({IntegratorKind::Fehlberg78, tolerance}, memory, &times, 0.1, 1, recorded_cosine,
                                     0.0, &y, &out),
                     std::invalid_argument);
        EXPECT_EQ(memory.substep, 0.1);
    }
    EXPECT_TRUE(times.seen.empty());
}

}  // namespace
