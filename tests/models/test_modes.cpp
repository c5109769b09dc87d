// SPDX-License-Identifier: GPL-3.0-or-later
// The stable rest and the normal modes of every model, checked against the
// models' own equations and energies: the rest is where the derivative
// functions leave the system at rest and where the energy is least; the
// modes are those of the mass matrix and stiffness taken from the energy
// function by finite differences, the frequencies at which both forms'
// linearised equations oscillate, the double pendulum's textbook pair and
// the continuous hanging chain's Bessel zeros; a run started in a mode keeps
// its shape at its period; and RK4's stability bound is where the fastest
// mode starts to grow.
#include "models/modes.h"

#include <gtest/gtest.h>

#include <Eigen/Eigenvalues>

#include <algorithm>
#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "numeric/fp_error.h"
#include "numeric/rk4.h"
#include "models/chain_test_support.h"

namespace {

// The five kinds of record seen alike: pendulums, forms, energy, model block.
int count_of(const DPSystem&) { return 2; }
int count_of(const DRPSystem&) { return 2; }
int count_of(const ParallelModel& s) { return s.number; }
int count_of(const CMPSystem& s) { return s.number; }
int count_of(const CMRPSystem& s) { return s.number; }

DvdtFunction lagrange_of(const DPSystem&) { return dp_dvdt_lagrange; }
DvdtFunction lagrange_of(const DRPSystem&) { return drp_dvdt_lagrange; }
DvdtFunction lagrange_of(const ParallelModel&) { return parallel_dvdt_lagrange; }
DvdtFunction lagrange_of(const CMPSystem&) { return cmp_dvdt_lagrange; }
DvdtFunction lagrange_of(const CMRPSystem&) { return cmrp_dvdt_lagrange; }
DvdtFunction hamilton_of(const DPSystem&) { return dp_dvdt_hamilton; }
DvdtFunction hamilton_of(const DRPSystem&) { return drp_dvdt_hamilton; }
DvdtFunction hamilton_of(const ParallelModel&) { return parallel_dvdt_hamilton; }
DvdtFunction hamilton_of(const CMPSystem&) { return cmp_dvdt_hamilton; }
DvdtFunction hamilton_of(const CMRPSystem&) { return cmrp_dvdt_hamilton; }

double energy_of(const DPSystem& s, const Vec& y, bool hamilton) {
    return hamilton ? dp_energy_hamilton(&s, 0.0, y.data()) : dp_energy_lagrange(&s, 0.0, y.data());
}
double energy_of(const DRPSystem& s, const Vec& y, bool hamilton) {
    return hamilton ? drp_energy_hamilton(&s, 0.0, y.data()) : drp_energy_lagrange(&s, 0.0, y.data());
}
double energy_of(const ParallelModel& s, const Vec& y, bool hamilton) {
    return hamilton ? parallel_energy_hamilton(&s, 0.0, y.data()) : parallel_energy_lagrange(&s, 0.0, y.data());
}
double energy_of(const CMPSystem& s, const Vec& y, bool hamilton) {
    return hamilton ? cmp_energy_hamilton(&s, 0.0, y.data()) : cmp_energy_lagrange(&s, 0.0, y.data());
}
double energy_of(const CMRPSystem& s, const Vec& y, bool hamilton) {
    return hamilton ? cmrp_energy_hamilton(&s, 0.0, y.data()) : cmrp_energy_lagrange(&s, 0.0, y.data());
}

void* model_of(DPSystem& s) { return &s; }
void* model_of(DRPSystem& s) { return &s; }
void* model_of(ParallelModel& s) { return &s; }
void* model_of(CMPSystem& s) { return &s; }
void* model_of(CMRPSystem& s) { return &s; }

// Random parameters, nothing driven or damped, the pivot still.
void free_two_bodies(auto& s) {
    s.torque_bias1 = s.torque_bias2 = 0.0;
    s.torque_amplitude1 = s.torque_amplitude2 = 0.0;
    s.friction1 = s.friction2 = 0.0;
    s.x_amplitude = s.y_amplitude = 0.0;
}

void randomize(DPSystem& s, Draw& draw) {
    s.mass1 = draw(0.2, 3.0);
    s.mass2 = draw(0.2, 3.0);
    s.length1 = draw(0.2, 2.0);
    s.length2 = draw(0.2, 2.0);
    s.gravity = draw(1.0, 20.0);
    free_two_bodies(s);
}

void randomize(DRPSystem& s, Draw& draw) {
    s.mass1 = draw(0.2, 3.0);
    s.mass2 = draw(0.2, 3.0);
    s.length1 = draw(0.1, 1.0);
    s.length2 = draw(0.1, 1.0);
    s.distance = draw(0.2, 1.5);
    s.angle = draw(-kPi, kPi);
    s.inertia1 = draw(0.01, 0.5);
    s.inertia2 = draw(0.01, 0.5);
    s.gravity = draw(1.0, 20.0);
    free_two_bodies(s);
}

void randomize(ParallelModel& s, Draw& draw) {
    for (int k = 0; k < s.number; ++k) {
        s.mass[k] = draw(0.2, 3.0);
        s.length[k] = draw(0.1, 1.0);
        s.distance[k] = draw(0.2, 1.5);
        s.angle[k] = draw(-kPi, kPi);
        s.inertia[k] = draw(0.01, 0.5);
    }
    s.gravity = draw(1.0, 20.0);
    make_free(s);
}

void randomize(CMPSystem& s, Draw& draw) {
    for (int k = 0; k < s.number; ++k) {
        s.mass[k] = draw(0.2, 3.0);
        s.length[k] = draw(0.2, 2.0);
    }
    s.gravity = draw(1.0, 20.0);
    make_free(s);
    cmp_update_tail_mass(&s);
}

void randomize(CMRPSystem& s, Draw& draw) {
    for (int k = 0; k < s.number; ++k) {
        s.mass[k] = draw(0.2, 3.0);
        s.length[k] = draw(0.1, 1.0);
        s.distance[k] = draw(0.2, 1.5);
        s.angle[k] = draw(-kPi, kPi);
        s.inertia[k] = draw(0.01, 0.5);
    }
    s.gravity = draw(1.0, 20.0);
    make_free(s);
    cmrp_update_tail_mass(&s);
    cmrp_update_mass_diagonal(&s);
}

// The caches after a change of the parameters.
void refresh(CMRPSystem& s) {
    cmrp_update_tail_mass(&s);
    cmrp_update_mass_diagonal(&s);
}

// f(name, system) for a system of every kind with random parameters, the
// chains and the parallel pendulums at several numbers (the chains past
// their dense limit too, so that the recursion is the one checked there).
template <class F>
void for_random_systems(unsigned seed, F f) {
    Draw draw(seed);
    {
        DPSystem s;
        randomize(s, draw);
        f("dp", s);
    }
    {
        DRPSystem s;
        randomize(s, draw);
        f("drp", s);
    }
    {
        SQRPSystem s;
        randomize(s, draw);
        f("sqrp", s);
    }
    for (int n : {1, 2, 5, 9}) {
        SMRPSystem s;
        smrp_set_number(&s, n);
        randomize(s, draw);
        f("smrp " + std::to_string(n), s);
    }
    for (int n : {1, 3, 8}) {
        CMPSystem s;
        cmp_set_number(&s, n);
        randomize(s, draw);
        f("cmp " + std::to_string(n), s);
    }
    for (int n : {1, 2, 5, 8}) {
        CMRPSystem s;
        cmrp_set_number(&s, n);
        randomize(s, draw);
        f("cmrp " + std::to_string(n), s);
    }
}

// The state (th, rates) of a rest at zero rates.
Vec at_rest(const Vec& angles) {
    Vec y(angles);
    y.resize(2 * angles.size(), 0.0);
    return y;
}

// The mass matrix and the stiffness at the rest from the model's own energy
// function: M by polarisation of the kinetic energy, which is exactly
// quadratic in the rates, K by central second differences of the potential.
struct DenseProblem {
    Eigen::MatrixXd m, k;
};

template <class System>
DenseProblem dense_problem(const System& s, const Vec& rest) {
    const int n = count_of(s);
    const Vec y0 = at_rest(rest);
    const double e0 = energy_of(s, y0, false);
    auto kinetic = [&](int i, int j) {
        Vec y = y0;
        y[n + i] += 1.0;
        if (j >= 0) y[n + j] += 1.0;
        return energy_of(s, y, false) - e0;
    };
    const double h = 1e-4;
    auto potential = [&](int i, double di, int j, double dj) {
        Vec y = y0;
        y[i] += di;
        y[j] += dj;
        return energy_of(s, y, false);
    };
    DenseProblem p{Eigen::MatrixXd(n, n), Eigen::MatrixXd(n, n)};
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            p.m(i, j) = i == j ? 2.0 * kinetic(i, -1) : kinetic(i, j) - kinetic(i, -1) - kinetic(j, -1);
            p.k(i, j) = (potential(i, h, j, h) - potential(i, h, j, -h) - potential(i, -h, j, h) +
                         potential(i, -h, j, -h)) /
                        (4 * h * h);
        }
    }
    return p;
}

// Mode k's shape v against K v = w^2 M v and the normalisation rule.
void expect_mode_solves(const DenseProblem& p, double w, const Vec& v, double tolerance) {
    const Eigen::Map<const Eigen::VectorXd> x(v.data(), static_cast<Eigen::Index>(v.size()));
    const Eigen::VectorXd kv = p.k * x;
    const Eigen::VectorXd mv = (w * w) * (p.m * x);
    EXPECT_LT((kv - mv).lpNorm<Eigen::Infinity>(), tolerance * kv.lpNorm<Eigen::Infinity>());
    EXPECT_NE(std::find(v.begin(), v.end(), 1.0), v.end());
    EXPECT_LE(x.cwiseAbs().maxCoeff(), 1.0 + 1e-12);
}

}  // namespace

// Equal masses m and lengths l: w^2 = (2 -+ sqrt 2) g / l, the lower mode
// (1, sqrt 2) in phase, the upper (1, -sqrt 2) against it.
TEST(Modes, DoublePendulumOfEqualBodies) {
    const struct {
        double mass, length, gravity;
    } cases[] = {{1.0, 1.0, 9.80665}, {2.5, 0.4, 9.80665}, {0.3, 3.0, 1.62}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.mass) + " " + std::to_string(c.length));
        DPSystem s;
        s.mass1 = s.mass2 = c.mass;
        s.length1 = s.length2 = c.length;
        s.gravity = c.gravity;
        const NormalModes modes = normal_modes(s);
        ASSERT_EQ(modes.size(), 2);
        const double r2 = std::sqrt(2.0);
        EXPECT_NEAR(modes.frequencies()[0], std::sqrt((2 - r2) * c.gravity / c.length), 1e-14 * modes.frequencies()[0]);
        EXPECT_NEAR(modes.frequencies()[1], std::sqrt((2 + r2) * c.gravity / c.length), 1e-14 * modes.frequencies()[1]);
        const Vec low = modes.shape(0);
        const Vec high = modes.shape(1);
        EXPECT_NEAR(low[0], 1 / r2, 1e-14);
        EXPECT_EQ(low[1], 1.0);
        EXPECT_NEAR(high[0], -1 / r2, 1e-14);
        EXPECT_EQ(high[1], 1.0);
        EXPECT_EQ(modes.rest().angles, (Vec{0.0, 0.0}));
        EXPECT_EQ(modes.highest_frequency(), modes.frequencies()[1]);
    }
}

// Random double pendulums against their 2 x 2 problem written out here:
//   K = g diag((m1 + m2) l1, m2 l2),   M = [(m1 + m2) l1^2, m2 l1 l2; m2 l1 l2, m2 l2^2],
//   det(K - w^2 M) = 0, a quadratic in w^2 solved in long double.
TEST(Modes, RandomDoublePendulumsAgainstTheirTwoByTwoProblem) {
    Draw draw(17);
    for (int trial = 0; trial < 50; ++trial) {
        DPSystem s;
        randomize(s, draw);
        SCOPED_TRACE(trial);
        const long double m1 = s.mass1, m2 = s.mass2, l1 = s.length1, l2 = s.length2, g = s.gravity;
        const long double k1 = g * (m1 + m2) * l1, k2 = g * m2 * l2;
        const long double a = (m1 + m2) * l1 * l1, b = m2 * l1 * l2, c = m2 * l2 * l2;
        // (k1 - x a)(k2 - x c) - x^2 b^2 = 0
        const long double qa = a * c - b * b, qb = -(k1 * c + k2 * a), qc = k1 * k2;
        const long double root = std::sqrt(qb * qb - 4 * qa * qc);
        const long double low = (-qb - root) / (2 * qa), high = (-qb + root) / (2 * qa);
        const NormalModes modes = normal_modes(s);
        EXPECT_NEAR(modes.frequencies()[0], std::sqrt(static_cast<double>(low)), 1e-13 * modes.frequencies()[0]);
        EXPECT_NEAR(modes.frequencies()[1], std::sqrt(static_cast<double>(high)), 1e-13 * modes.frequencies()[1]);
        for (int k = 0; k < 2; ++k) {
            const Vec v = modes.shape(k);
            const long double x = k == 0 ? low : high;
            EXPECT_NEAR(static_cast<double>((k1 - x * a) * v[0] - x * b * v[1]), 0.0, 1e-12 * static_cast<double>(k1));
            EXPECT_NEAR(static_cast<double>(-x * b * v[0] + (k2 - x * c) * v[1]), 0.0, 1e-12 * static_cast<double>(k1));
        }
    }
}

// N equal links of a chain of length L hanging from its pivot tend to the
// continuous chain, w_k = (j0k / 2) sqrt(g / L), j0k the zeros of J0, with
// an error that falls as 1 / N.
TEST(Modes, HangingChainTendsToTheContinuousChain) {
    const double zeros[3] = {2.404825557695773, 5.520078110286311, 8.653727912911013};
    const double length = 2.0;
    double previous[3] = {1.0, 1.0, 1.0};
    for (int n : {20, 40, 80, 160, 320}) {
        SCOPED_TRACE(n);
        CMPSystem s;
        cmp_set_number(&s, n);
        for (int i = 0; i < n; ++i) s.length[i] = length / n;
        const NormalModes modes = normal_modes(s);
        for (int k = 0; k < 3; ++k) {
            const double continuous = zeros[k] / 2 * std::sqrt(s.gravity / length);
            const double error = std::fabs(modes.frequencies()[k] / continuous - 1.0);
            EXPECT_LT(error, 0.6 * previous[k]) << "mode " << k;
            if (n == 320) {
                EXPECT_LT(error, 2e-3) << "mode " << k;
            }
            previous[k] = error;
        }
    }
}

// Started in mode k at an amplitude of 0.1 degree and run by rk4_step with
// the model's own derivative function, a system swings at the mode's period
// 2 pi / w_k, measured between the first and the last upward zero crossing
// of its largest angle over five periods, and keeps the mode's shape: what
// moves off the mode's line comes from the equations' terms of second order
// (the swing's centripetal pull), so it shrinks a hundredfold when the
// amplitude shrinks tenfold, where a shape in error by any part would
// shrink only tenfold.
TEST(Modes, RunStartedInAModeKeepsItsShapeAndPeriod) {
    const double degree = kPi / 180;
    struct Run {
        int crossings = 0;
        double period = 0.0;  // measured
        double off_line = 0.0;  // the largest displacement off the mode's line
    };
    auto run = [](auto& s, const NormalModes& modes, int k, double amplitude) {
        const int n = count_of(s);
        const Vec v = modes.shape(k);
        const Vec& rest = modes.rest().angles;
        const int largest = static_cast<int>(std::find(v.begin(), v.end(), 1.0) - v.begin());
        const int steps_per_period = 500;
        const double h = 2 * kPi / modes.frequencies()[k] / steps_per_period;
        Vec y = at_rest(rest), next(y.size());
        for (int i = 0; i < n; ++i) y[i] += amplitude * v[i];
        double first = -1.0, last = -1.0;
        Run r;
        for (int step = 0; step < 5 * steps_per_period + steps_per_period / 2; ++step) {
            const double t = step * h;
            rk4_step(model_of(s), h, 2 * n, lagrange_of(s), t, y.data(), next.data());
            const double before = y[largest] - rest[largest], after = next[largest] - rest[largest];
            if (before < 0.0 && after >= 0.0) {
                const double crossing = t + h * (-before) / (after - before);
                if (first < 0.0) first = crossing;
                last = crossing;
                ++r.crossings;
            }
            y.swap(next);
            double along = 0.0, norm = 0.0;
            for (int i = 0; i < n; ++i) {
                along += (y[i] - rest[i]) * v[i];
                norm += v[i] * v[i];
            }
            for (int i = 0; i < n; ++i) r.off_line = std::max(r.off_line, std::fabs(y[i] - rest[i] - along / norm * v[i]));
        }
        r.period = (last - first) / 4;
        return r;
    };
    auto expect_mode_kept = [&](const std::string& name, auto& s, int k) {
        SCOPED_TRACE(name + " mode " + std::to_string(k));
        const NormalModes modes = normal_modes(s);
        const double period = 2 * kPi / modes.frequencies()[k];
        const Run wide = run(s, modes, k, 0.1 * degree);
        const Run narrow = run(s, modes, k, 0.01 * degree);
        ASSERT_EQ(wide.crossings, 5);
        EXPECT_NEAR(wide.period, period, 1e-4 * period);
        EXPECT_LT(wide.off_line, 0.05 * 0.1 * degree);
        EXPECT_LT(narrow.off_line, 0.02 * wide.off_line + 1e-15);
    };
    {
        DPSystem s;
        free_two_bodies(s);
        expect_mode_kept("dp", s, 0);
        expect_mode_kept("dp", s, 1);
    }
    {
        DRPSystem s;
        free_two_bodies(s);
        expect_mode_kept("drp", s, 0);
        expect_mode_kept("drp", s, 1);
    }
    {
        SQRPSystem s;  // pendulums 2 and 3 alike: one mode of theirs alone
        make_free(s);
        for (int k = 0; k < 4; ++k) expect_mode_kept("sqrp", s, k);
    }
    {
        SMRPSystem s;  // the page's default: every carried pendulum alike
        smrp_set_number(&s, 6);
        make_free(s);
        for (int k : {0, 2, 5}) expect_mode_kept("smrp", s, k);
    }
    {
        CMPSystem s;
        cmp_set_number(&s, 5);
        make_free(s);
        for (int k : {0, 2, 4}) expect_mode_kept("cmp", s, k);
    }
    {
        CMRPSystem s;
        cmrp_set_number(&s, 7);
        make_free(s);
        for (int k : {0, 3, 6}) expect_mode_kept("cmrp", s, k);
    }
}

// RK4 multiplies an oscillation of w by |R(i w h)| a step: just past
// h w = 2 sqrt 2 the fastest mode grows, just below it dies away. A chain
// started in its fastest mode at 1e-6 rad shows it in the energy above the
// rest, which grows a hundredfold in 100 steps at 1.01 times the largest
// stable step and falls at 0.99 of it.
TEST(Modes, StabilityBoundOfTheFixedStep) {
    const double w = 37.5;
    const double bound = rk4_largest_stable_step(w);
    EXPECT_DOUBLE_EQ(bound * w, 2 * std::sqrt(2.0));
    EXPECT_TRUE(rk4_unstable_near_rest(bound * (1 + 1e-9), w));
    EXPECT_TRUE(rk4_unstable_near_rest(-bound * (1 + 1e-9), w));
    EXPECT_FALSE(rk4_unstable_near_rest(bound * (1 - 1e-9), w));
    EXPECT_FALSE(rk4_unstable_near_rest(1e6, 0.0));
    EXPECT_EQ(rk4_largest_stable_step(0.0), std::numeric_limits<double>::infinity());

    CMPSystem s;
    cmp_set_number(&s, 4);
    make_free(s);
    const NormalModes modes = normal_modes(s);
    const Vec v = modes.shape(3);
    const double e_rest = modes.rest().energy;
    for (const double factor : {1.01, 0.99}) {
        SCOPED_TRACE(factor);
        const double h = factor * rk4_largest_stable_step(modes.highest_frequency());
        EXPECT_EQ(rk4_unstable_near_rest(h, modes.highest_frequency()), factor > 1);
        Vec y = at_rest(modes.rest().angles), next(y.size());
        for (int i = 0; i < 4; ++i) y[i] += 1e-6 * v[i];
        const double start = cmp_energy_lagrange(&s, 0.0, y.data()) - e_rest;
        for (int step = 0; step < 100; ++step) {
            rk4_step(&s, h, 8, cmp_dvdt_lagrange, step * h, y.data(), next.data());
            y.swap(next);
        }
        const double end = cmp_energy_lagrange(&s, 0.0, y.data()) - e_rest;
        if (factor > 1) {
            EXPECT_GT(end, 100 * start);
        } else {
            EXPECT_LT(end, start);
        }
    }
}

// The long chain at the page's step: a hanging chain of N unit links swings
// fastest near 2 sqrt(N g), so the step 0.01 is stable to about 2000 links.
// The fastest and the slowest shape solve the model's own equations near
// rest, M^-1 K v = w^2 v as the chain's recursion finds it, to 1e-8 of the
// chain's largest w^2 (the slowest mode's own w^2 is 1e7 times smaller, and
// M^-1 K magnifies the rounding of its shape by as much).
TEST(Modes, LongChainsAtTheFixedStep) {
    for (const int n : {1900, 2200}) {
        SCOPED_TRACE(n);
        CMPSystem s;
        cmp_set_number(&s, n);
        const NormalModes modes = normal_modes(s);
        const double fastest = modes.highest_frequency();
        EXPECT_NEAR(fastest, 2 * std::sqrt(n * s.gravity), 0.01 * fastest);
        EXPECT_EQ(rk4_unstable_near_rest(s.step, fastest), n > 2000);
        for (const int k : {0, n - 1}) {
            const Vec v = modes.shape(k);
            const double eps = 1e-7;
            Vec y = at_rest(modes.rest().angles);
            for (int i = 0; i < n; ++i) y[i] += eps * v[i];
            const Vec dydt = rates(cmp_dvdt_lagrange, s, 0.0, y);
            const double w2 = modes.frequencies()[k] * modes.frequencies()[k];
            double worst = 0.0;
            for (int i = 0; i < n; ++i) worst = std::max(worst, std::fabs(dydt[n + i] + w2 * eps * v[i]));
            EXPECT_LT(worst, 1e-8 * fastest * fastest * eps) << "mode " << k;
        }
    }
}

// Every system at rest: the derivative functions of both forms leave it at
// rest (no friction, drive or shaking), the energy of both forms there is
// E_rest, and every small displacement raises the energy by 1/2 q^T K q.
TEST(Modes, RestIsAnEquilibriumAndTheLeastEnergy) {
    for (const unsigned seed : {1u, 2u, 3u}) {
        for_random_systems(seed, [](const std::string& name, auto& s) {
            SCOPED_TRACE(name);
            const int n = count_of(s);
            const Rest rest = stable_rest(s);
            ASSERT_TRUE(rest.stable());
            EXPECT_EQ(rest.energy, rest_energy(s));
            const Vec y = at_rest(rest.angles);
            const double scale = std::fabs(rest.energy);
            for (const bool hamilton : {false, true}) {
                const Vec dydt = rates(hamilton ? hamilton_of(s) : lagrange_of(s), s, 0.0, y);
                for (int i = 0; i < 2 * n; ++i) EXPECT_NEAR(dydt[i], 0.0, 1e-12 * (1 + scale)) << "entry " << i;
                EXPECT_NEAR(energy_of(s, y, hamilton), rest.energy, 1e-13 * scale);
            }
            Draw draw(7);
            const DenseProblem p = dense_problem(s, rest.angles);
            for (int trial = 0; trial < 5; ++trial) {
                Vec q(n), moved = y;
                for (int i = 0; i < n; ++i) {
                    q[i] = draw(-1e-3, 1e-3);
                    moved[i] += q[i];
                }
                const Eigen::Map<const Eigen::VectorXd> x(q.data(), n);
                const double rise = 0.5 * x.dot(p.k * x);
                EXPECT_GT(energy_of(s, moved, false) - rest.energy, 0.0);
                EXPECT_NEAR(energy_of(s, moved, false) - rest.energy, rise, 2e-3 * rise);
            }
            for (int i = 0; i < n; ++i) {
                for (int j = 0; j < n; ++j) {
                    if (i != j) {
                        EXPECT_NEAR(p.k(i, j), 0.0, 1e-6 * p.k.norm()) << "the potential separates";
                    }
                }
            }
        });
    }
}

// The frequencies and shapes against the dense problem of the model's own
// energy function, solved by Eigen's generalised eigensolver.
TEST(Modes, ModesOfTheDenseProblem) {
    for (const unsigned seed : {4u, 5u}) {
        for_random_systems(seed, [](const std::string& name, auto& s) {
            SCOPED_TRACE(name);
            const NormalModes modes = normal_modes(s);
            const int n = count_of(s);
            ASSERT_EQ(modes.size(), n);
            const DenseProblem p = dense_problem(s, modes.rest().angles);
            const Eigen::GeneralizedSelfAdjointEigenSolver<Eigen::MatrixXd> reference(p.k, p.m);
            for (int k = 0; k < n; ++k) {
                EXPECT_NEAR(modes.frequencies()[k], std::sqrt(reference.eigenvalues()[k]), 1e-6 * modes.frequencies()[k])
                    << "mode " << k;
                expect_mode_solves(p, modes.frequencies()[k], modes.shape(k), 1e-6);
            }
        });
    }
}

// The parallel pendulums' own cases: carried pendulums alike (modes of their
// own at their common frequency, the first pendulum still), one hinged on
// the pivot (d = 0, apart from the rest), and one whose frequency equals a
// group's without being alike.
TEST(Modes, ParallelPendulumsWithEqualAndUncoupledCarriedOnes) {
    SMRPSystem s;
    smrp_set_number(&s, 8);
    Draw draw(3);
    randomize(s, draw);
    for (int k : {2, 3, 4}) {  // alike
        s.mass[k] = 1.5;
        s.length[k] = 0.4;
        s.inertia[k] = 0.05;
        s.distance[k] = 0.7 + 0.1 * k;
    }
    s.distance[5] = 0.0;  // on the pivot
    s.mass[6] = 3.0;      // the frequency of 2, 3 and 4, twice their mass
    s.length[6] = 0.4;
    s.inertia[6] = 0.1;
    const NormalModes modes = normal_modes(s);
    const DenseProblem p = dense_problem(s, modes.rest().angles);
    const Eigen::GeneralizedSelfAdjointEigenSolver<Eigen::MatrixXd> reference(p.k, p.m);
    std::vector<Vec> shapes;
    for (int k = 0; k < 8; ++k) {
        EXPECT_NEAR(modes.frequencies()[k], std::sqrt(reference.eigenvalues()[k]), 1e-6 * modes.frequencies()[k]);
        shapes.push_back(modes.shape(k));
        expect_mode_solves(p, modes.frequencies()[k], shapes.back(), 1e-6);
    }
    // M-orthogonal, the repeated frequency's modes too.
    for (int a = 0; a < 8; ++a) {
        for (int b = a + 1; b < 8; ++b) {
            const Eigen::Map<const Eigen::VectorXd> x(shapes[a].data(), 8), y(shapes[b].data(), 8);
            EXPECT_NEAR(x.dot(p.m * y), 0.0, 1e-6 * std::sqrt(x.dot(p.m * x) * y.dot(p.m * y))) << a << " " << b;
        }
    }
    const std::vector<double>& w = modes.frequencies();
    EXPECT_NE(std::adjacent_find(w.begin(), w.end()), w.end()) << "the alike pendulums' own frequency, twice";
}

// The linearised equations of both forms at the rest, by central
// differences of the derivative functions, oscillate at +-i w_k.
TEST(Modes, BothFormsOscillateAtTheModesFrequencies) {
    for_random_systems(6, [](const std::string& name, auto& s) {
        SCOPED_TRACE(name);
        const NormalModes modes = normal_modes(s);
        const int n = count_of(s);
        const Vec y0 = at_rest(modes.rest().angles);
        for (const bool hamilton : {false, true}) {
            SCOPED_TRACE(hamilton ? "Hamilton" : "Lagrange");
            const DvdtFunction dvdt = hamilton ? hamilton_of(s) : lagrange_of(s);
            Eigen::MatrixXd jacobian(2 * n, 2 * n);
            const double h = 1e-6;
            for (int j = 0; j < 2 * n; ++j) {
                Vec plus = y0, minus = y0;
                plus[j] += h;
                minus[j] -= h;
                const Vec up = rates(dvdt, s, 0.0, plus), down = rates(dvdt, s, 0.0, minus);
                for (int i = 0; i < 2 * n; ++i) jacobian(i, j) = (up[i] - down[i]) / (2 * h);
            }
            const Eigen::EigenSolver<Eigen::MatrixXd> solver(jacobian, false);
            std::vector<double> w;
            for (const std::complex<double> e : solver.eigenvalues()) {
                EXPECT_NEAR(e.real(), 0.0, 1e-5 * std::abs(e));
                if (e.imag() > 0) w.push_back(e.imag());
            }
            std::sort(w.begin(), w.end());
            ASSERT_EQ(static_cast<int>(w.size()), n);
            for (int k = 0; k < n; ++k) EXPECT_NEAR(w[k], modes.frequencies()[k], 1e-5 * w[k]) << "mode " << k;
        }
    });
}

// Systems with no stable rest: what stable_rest says, and what normal_modes
// refuses them with. The angles and the energy are there all the same.
TEST(Modes, NoStableRest) {
    auto expect_fault = [](const std::string& name, const auto& s, RestFault fault, int pendulum) {
        SCOPED_TRACE(name);
        const Rest rest = stable_rest(s);
        EXPECT_FALSE(rest.stable());
        EXPECT_EQ(rest.fault, fault);
        EXPECT_EQ(rest.pendulum, pendulum);
        EXPECT_EQ(static_cast<int>(rest.angles.size()), count_of(s));
        EXPECT_EQ(rest.energy, rest_energy(s));
        try {
            normal_modes(s);
            ADD_FAILURE() << "no error";
        } catch (const ModesError& e) {
            EXPECT_EQ(e.kind(), ModesError::Kind::NoStableRest);
            EXPECT_EQ(e.fault(), fault);
            EXPECT_EQ(e.pendulum(), pendulum);
            const std::string text = e.what();
            EXPECT_NE(text.find("安定な静止状態がありません"), std::string::npos) << text;
            if (pendulum > 0) {
                EXPECT_NE(text.find("振り子 " + std::to_string(pendulum) + " "), std::string::npos) << text;
            }
        }
    };
    {
        DPSystem s;
        s.gravity = 0.0;
        expect_fault("dp without gravity", s, RestFault::NoGravity, 0);
        EXPECT_EQ(stable_rest(s).energy, 0.0);
    }
    {
        DPSystem s;
        s.mass2 = 0.0;
        expect_fault("dp without bob 2", s, RestFault::FlatPotential, 2);
    }
    {
        DPSystem s;
        s.mass1 = 0.0;  // bob 2 alone on a bent rod: the mass matrix is singular
        expect_fault("dp without bob 1", s, RestFault::MassNotPositive, 1);
    }
    {
        DPSystem s;
        s.length1 = 0.0;
        expect_fault("dp with rod 1 of no length", s, RestFault::FlatPotential, 1);
    }
    {
        DRPSystem s;  // body 1 balanced on the pivot by body 2's hinge
        s.angle = kPi;
        s.distance = s.mass1 * s.length1 / s.mass2;
        expect_fault("drp balanced", s, RestFault::FlatPotential, 1);
    }
    {
        DRPSystem s;
        s.inertia2 = -0.5;
        expect_fault("drp with negative inertia", s, RestFault::MassNotPositive, 2);
    }
    {
        SMRPSystem s;
        smrp_set_number(&s, 5);
        s.mass[3] = 0.0;
        expect_fault("smrp with a massless carried pendulum", s, RestFault::FlatPotential, 4);
    }
    {
        SMRPSystem s;  // a massless pendulum 1 carrying point masses that hang in line with its levers
        smrp_set_number(&s, 3);
        for (int k = 0; k < 3; ++k) {
            s.inertia[k] = 0.0;
            s.angle[k] = 0.0;
        }
        s.mass[0] = 0.0;
        expect_fault("smrp with pendulum 1 of no inertia", s, RestFault::MassNotPositive, 1);
    }
    {
        CMPSystem s;
        cmp_set_number(&s, 6);
        s.mass[2] = 0.0;
        cmp_update_tail_mass(&s);
        expect_fault("cmp with a massless bob", s, RestFault::MassNotPositive, 3);
    }
    {
        CMPSystem s;
        cmp_set_number(&s, 6);
        s.mass[5] = 0.0;
        cmp_update_tail_mass(&s);
        expect_fault("cmp with a massless last bob", s, RestFault::FlatPotential, 6);
    }
    {
        CMPSystem s;
        cmp_set_number(&s, 6);
        s.length[1] = 0.0;
        expect_fault("cmp with a rod of no length", s, RestFault::FlatPotential, 2);
    }
    {
        CMRPSystem s;  // a massless lever, hanging in line with the point mass it carries
        cmrp_set_number(&s, 6);
        s.mass[4] = 0.0;
        s.inertia[4] = 0.0;
        s.inertia[5] = 0.0;
        refresh(s);
        expect_fault("cmrp with a massless lever", s, RestFault::MassNotPositive, 5);
    }
    {
        CMRPSystem s;
        cmrp_set_number(&s, 6);
        s.inertia[4] = -5.0;
        refresh(s);
        expect_fault("cmrp with negative inertia", s, RestFault::MassNotPositive, 5);
    }
    {
        CMRPSystem s;
        cmrp_set_number(&s, 6);
        s.gravity = 0.0;
        expect_fault("cmrp without gravity", s, RestFault::NoGravity, 0);
    }
}

// More pendulums than the modes are computed for are refused before any work,
// with the number and the bound; all the shapes at once likewise.
TEST(Modes, TooManyPendulums) {
    auto expect_refused = [](const std::string& name, auto f, int number, int most,
                             ModesError::Kind kind = ModesError::Kind::TooManyPendulums) {
        SCOPED_TRACE(name);
        try {
            f();
            ADD_FAILURE() << "no error";
        } catch (const ModesError& e) {
            EXPECT_EQ(e.kind(), kind);
            EXPECT_EQ(e.number(), number);
            EXPECT_EQ(e.most(), most);
            const std::string what = kind == ModesError::Kind::TooManyPendulums ? " が固有振動を求められる数 "
                                                                                : " が固有振動の形を一度に求められる数 ";
            EXPECT_EQ(std::string(e.what()),
                      "振り子の数 " + std::to_string(number) + what + std::to_string(most) + " を超えています");
        }
    };
    {
        CMRPSystem s;
        cmrp_set_number(&s, kModesDenseMaxNumber + 1);
        s.gravity = 0.0;  // refused for its number first
        expect_refused("cmrp", [&] { normal_modes(s); }, kModesDenseMaxNumber + 1, kModesDenseMaxNumber);
    }
    {
        CMPSystem s;
        cmp_set_number(&s, kModesMaxNumber + 1);
        expect_refused("cmp", [&] { normal_modes(s); }, kModesMaxNumber + 1, kModesMaxNumber);
    }
    {
        SMRPSystem s;
        smrp_set_number(&s, kModesMaxNumber + 1);
        expect_refused("smrp", [&] { normal_modes(s); }, kModesMaxNumber + 1, kModesMaxNumber);
    }
    {
        CMPSystem s;
        cmp_set_number(&s, kModesAllShapesMaxNumber + 1);
        const NormalModes modes = normal_modes(s);
        EXPECT_EQ(modes.shape(kModesAllShapesMaxNumber).size(), static_cast<std::size_t>(kModesAllShapesMaxNumber + 1));
        expect_refused("all shapes", [&] { modes.shapes(); }, kModesAllShapesMaxNumber + 1, kModesAllShapesMaxNumber,
                       ModesError::Kind::TooManyForAllShapes);
    }
}

// All the shapes at once are the shapes one at a time; each has its largest
// entry +1, and the modes outlive their record.
TEST(Modes, AllShapesAtOnce) {
    std::vector<NormalModes> kept;
    for_random_systems(8, [&](const std::string& name, auto& s) {
        SCOPED_TRACE(name);
        kept.push_back(normal_modes(s));
    });
    for (const NormalModes& modes : kept) {
        const int n = modes.size();
        const OwnedMatrix all = modes.shapes();
        for (int k = 0; k < n; ++k) {
            const Vec one = modes.shape(k);
            EXPECT_NE(std::find(one.begin(), one.end(), 1.0), one.end());
            for (int i = 0; i < n; ++i) EXPECT_NEAR(all[k][i], one[i], 1e-12) << "mode " << k << " entry " << i;
        }
    }
    EXPECT_THROW(kept[0].shape(2), std::out_of_range);
    EXPECT_EQ(NormalModes().size(), 0);
    EXPECT_EQ(NormalModes().highest_frequency(), 0.0);
}

// The highest frequency found alone is the one among all the others, and
// refused as they are.
TEST(Modes, HighestFrequencyAlone) {
    for (const unsigned seed : {9u, 10u}) {
        for_random_systems(seed, [](const std::string& name, auto& s) {
            SCOPED_TRACE(name);
            const double all = normal_modes(s).highest_frequency();
            EXPECT_NEAR(highest_frequency(s), all, 1e-13 * all);
        });
    }
    {
        CMPSystem s;
        cmp_set_number(&s, 3000);
        const double all = normal_modes(s).highest_frequency();
        EXPECT_NEAR(highest_frequency(s), all, 1e-13 * all);
        s.mass[1] = 0.0;
        cmp_update_tail_mass(&s);
        EXPECT_THROW(highest_frequency(s), ModesError);
    }
    {
        SMRPSystem s;  // one carried pendulum apart and faster than the rest
        smrp_set_number(&s, 40);
        s.distance[7] = 0.0;
        s.length[7] = 0.01;
        s.inertia[7] = 1e-4;
        const double all = normal_modes(s).highest_frequency();
        EXPECT_EQ(highest_frequency(s), all);
        EXPECT_DOUBLE_EQ(all, std::sqrt(s.gravity * s.mass[7] * s.length[7] /
                                        (s.mass[7] * s.length[7] * s.length[7] + s.inertia[7])));
    }
}

// The rests themselves: the hanging pose where every lever lies on its body's
// axis, and the off-axis hinges' tilt worked out by hand; with gravity
// upward every pendulum stands on its head.
TEST(Modes, RestAngles) {
    {
        DRPSystem s;  // the page's default: body 2 hinged at pi/4 off body 1's axis
        const Rest rest = stable_rest(s);
        // tan th1 = -m2 d sin a / (m1 l1 + m2 d cos a)
        const double expected = std::atan2(-s.mass2 * s.distance * std::sin(s.angle),
                                           s.mass1 * s.length1 + s.mass2 * s.distance * std::cos(s.angle));
        EXPECT_NEAR(rest.angles[0], expected, 1e-15);
        EXPECT_EQ(rest.angles[1], 0.0);
        EXPECT_NEAR(rest.energy, drp_energy_lagrange(&s, 0.0, at_rest(rest.angles).data()), 1e-14);
    }
    {
        CMPSystem s;
        cmp_set_number(&s, 4);
        s.gravity = -s.gravity;
        const Rest rest = stable_rest(s);
        EXPECT_TRUE(rest.stable());
        EXPECT_EQ(rest.angles, Vec(4, kPi));
        EXPECT_NEAR(rest.energy, -9.80665 * (4 + 3 + 2 + 1), 1e-12);
        EXPECT_NO_THROW(normal_modes(s));
    }
}
