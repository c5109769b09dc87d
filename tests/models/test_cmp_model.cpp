// SPDX-License-Identifier: GPL-3.0-or-later
// The multiple pendulum's equations of motion and energy, checked against the
// mechanics of point masses: the bobs' velocities are built here from the
// geometry, and momenta follow from them, not from the model's mass matrix.
// Two pendulums must move as the double pendulum does.
#include "models/cmp_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "numeric/fp_error.h"
#include "numeric/fp_test_support.h"
#include "models/chain_test_support.h"
#include "models/dp_model.h"

namespace {

constexpr Form kForms[] = {{"Lagrange", cmp_dvdt_lagrange}, {"Hamilton", cmp_dvdt_hamilton}};
constexpr double (*kEnergies[])(const CMPSystem*, double, const double*) = {cmp_energy_lagrange,
                                                                            cmp_energy_hamilton};

// Lab-frame velocities of the bobs at the state (th, w), the pivot moving by
// (Ax sin(2 pi fx t), Ay cos(2 pi fy t)).
std::vector<Vec2> bob_velocities(const CMPSystem& s, double t, const Vec& lagrange) {
    const int n = s.number;
    std::vector<Vec2> v(n);
    Vec2 at = pivot_speed(s, t);
    for (int k = 0; k < n; ++k) {
        at = at + (s.length[k] * lagrange[n + k]) * lever(lagrange[k]);
        v[k] = at;
    }
    return v;
}

// Canonical momenta dT/dw_i: the momenta of the bobs below joint i projected
// on dB/dth_i.
Vec with_momenta(const CMPSystem& s, double t, const Vec& lagrange) {
    const int n = s.number;
    const std::vector<Vec2> v = bob_velocities(s, t, lagrange);
    Vec hamilton = lagrange;
    for (int i = 0; i < n; ++i) {
        Vec2 momentum{0.0, 0.0};
        for (int k = i; k < n; ++k) momentum = momentum + s.mass[k] * v[k];
        hamilton[n + i] = dot(momentum, s.length[i] * lever(lagrange[i]));
    }
    return hamilton;
}

// Every term of the equations at work, with no symmetry between pendulums.
void drive(CMPSystem& s, int n) {
    cmp_set_number(&s, n);
    for (int i = 0; i < n; ++i) {
        s.mass[i] = 0.7 + 0.35 * i;
        s.length[i] = 1.2 - 0.15 * i;
        s.torque_bias[i] = 0.3 - 0.2 * i;
        s.torque_amplitude[i] = 0.5 + 0.3 * i;
        s.torque_frequency[i] = 0.7 + 0.4 * i;
        s.friction[i] = 0.04 + 0.02 * i;
    }
    cmp_update_tail_mass(&s);
    s.x_amplitude = 0.05;
    s.y_amplitude = 0.02;
    s.x_frequency = 1.5;
    s.y_frequency = 3.0;
}

// Everything cmp_set_number may change, by value and by address.
Snapshot snapshot(const CMPSystem& s) {
    const int n = s.number;
    Snapshot shot;
    for (const double* v : {s.mass, s.length, s.torque_bias, s.torque_amplitude, s.torque_frequency, s.friction,
                            s.tail_mass}) {
        shot.add(v, n);
    }
    for (const double* v : {s.initial, s.state, s.next}) shot.add(v, 2 * n);
    shot.add(s.positions, n + 1);
    shot.pointers.insert(shot.pointers.end(), {s.mass_matrix, s.lu_index, s.work});
    shot.add({static_cast<double>(n), s.x_offset, s.y_offset});
    return shot;
}

// Restores the allocation hook whatever a test does.
class CmpAllocation : public ::testing::Test {
protected:
    void TearDown() override { fail_allocations_after(-1); }
};

TEST(CmpModel, SetNumberGivesEveryPendulumItsDefaultsAndKeepsTheRest) {
    CMPSystem s;
    EXPECT_EQ(s.number, 0);
    EXPECT_EQ(s.mass, nullptr);
    EXPECT_EQ(s.mass_matrix, nullptr);
    EXPECT_EQ(s.positions, nullptr);
    EXPECT_EQ(s.dvdt, cmp_dvdt_lagrange);
    EXPECT_EQ(s.drag, -1);

    cmp_set_number(&s, 6);
    s.mass[1] = 5.0;
    s.length[2] = 0.3;
    s.friction[0] = 0.0;
    cmp_update_tail_mass(&s);
    EXPECT_EQ(s.tail_mass[0], 10.0);
    EXPECT_EQ(s.tail_mass[1], 9.0);
    EXPECT_EQ(s.tail_mass[2], 4.0);
    s.x_offset = 0.4;
    s.y_offset = -0.2;
    s.positions[3] = {12.0, 34.0};
    s.x_amplitude = 0.1;
    s.y_amplitude = 0.2;
    s.x_frequency = 3.0;
    s.y_frequency = 4.0;
    s.gravity = 1.5;
    s.step = 0.002;
    s.dvdt = cmp_dvdt_hamilton;
    s.count = 17;
    s.t0 = 2.5;
    s.drag = 2;

    cmp_set_number(&s, 3);
    ASSERT_EQ(s.number, 3);
    const double initial[] = {0.0, kPi / 3, 2 * kPi / 3, 0.0, 0.0, 0.0};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(s.mass[i], 1.0);
        EXPECT_EQ(s.length[i], 1.0);
        EXPECT_EQ(s.torque_bias[i], 0.0);
        EXPECT_EQ(s.torque_amplitude[i], 0.0);
        EXPECT_EQ(s.torque_frequency[i], 0.5);
        EXPECT_EQ(s.friction[i], 0.01);
        EXPECT_EQ(s.tail_mass[i], 3.0 - i);
        EXPECT_DOUBLE_EQ(s.initial[i], initial[i]);
        EXPECT_EQ(s.initial[3 + i], 0.0);
    }
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(s.positions[k].x, 0.0);
        EXPECT_EQ(s.positions[k].y, 0.0);
    }
    EXPECT_EQ(s.x_offset, 0.0);
    EXPECT_EQ(s.y_offset, 0.0);
    EXPECT_EQ(s.x_amplitude, 0.1);
    EXPECT_EQ(s.y_amplitude, 0.2);
    EXPECT_EQ(s.x_frequency, 3.0);
    EXPECT_EQ(s.y_frequency, 4.0);
    EXPECT_EQ(s.gravity, 1.5);
    EXPECT_EQ(s.step, 0.002);
    EXPECT_EQ(s.dvdt, cmp_dvdt_hamilton);
    EXPECT_EQ(s.count, 17);
    EXPECT_EQ(s.t0, 2.5);
    EXPECT_EQ(s.drag, 2);

    // Six pendulums start at 0, 30, ..., 150 degrees.
    cmp_set_number(&s, 6);
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(s.initial[i], i * kPi / 6, 1e-15) << i;
}

// Refused at any of its allocations, or for a size that cannot be had at
// all, cmp_set_number leaves number, every array's address and every value as
// they were (the sanitizer build also sees that nothing staged leaks).
TEST_F(CmpAllocation, RefusedAllocationLeavesTheRecordAsItWas) {
    CMPSystem s;
    drive(s, 3);
    for (int i = 0; i < 6; ++i) s.state[i] = 0.1 * i;
    s.positions[2] = {5.0, 7.0};
    s.x_offset = 0.25;
    EXPECT_GE(refusals_before_taken(s, cmp_set_number, 5, snapshot), 14);  // every array is allocated anew
    EXPECT_EQ(s.number, 5);

    CMPSystem t;
    drive(t, 3);
    cmp_set_solver(&t, ChainSolver::Dense);  // without the matrix 600000 fits
    // 8n beyond an int; n x n beyond any heap
    expect_impossible_numbers_refused(t, cmp_set_number, {INT_MAX, INT_MAX / 2 + 1, 600000}, snapshot);
}

// The mass matrix and its LU live in the record: an evaluation allocates only
// lu_decompose's scale vector, and rewrites every entry, so what one
// evaluation left behind never changes the next one's result.
TEST_F(CmpAllocation, EvaluationsReuseTheRecordsWorkAreas) {
    CMPSystem s;
    drive(s, 5);
    std::mt19937 rng(7);
    const Vec a = random_state(rng, 5, 2.0);
    const Vec b = random_state(rng, 5, 2.0);
    for (const Form& form : kForms) {
        SCOPED_TRACE(form.name);
        const Vec first = rates(form.dvdt, s, 0.3, a);
        fail_allocations_after(1);
        rates(form.dvdt, s, 0.8, b);
        fail_allocations_after(1);
        EXPECT_EQ(rates(form.dvdt, s, 0.3, a), first);
        fail_allocations_after(1);
        EXPECT_NO_THROW(cmp_energy_hamilton(&s, 0.3, a.data()));
        fail_allocations_after(0);
        EXPECT_NO_THROW(cmp_energy_lagrange(&s, 0.3, a.data()));
        fail_allocations_after(-1);
    }
}

// A single pendulum: m l^2 w' = -m l (ax cos th + ay sin th) - m g l sin th
// + tau - c w, with the pivot's acceleration and the drive written out here.
TEST(CmpModel, OnePendulumFollowsItsEquation) {
    CMPSystem s;
    drive(s, 1);
    s.mass[0] = 1.7;
    s.length[0] = 0.8;
    cmp_update_tail_mass(&s);
    const double m = 1.7;
    const double l = 0.8;
    const double g = s.gravity;
    struct Row {
        double t, th, w;
    };
    const Row rows[] = {{0.0, 0.0, 0.0}, {0.13, 0.7, -1.4}, {0.61, 2.9, 3.0}, {1.9, -2.2, 0.4}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.t);
        const double wx = kTwoPi * s.x_frequency;
        const double wy = kTwoPi * s.y_frequency;
        const double ax = -wx * wx * s.x_amplitude * std::sin(wx * row.t);
        const double ay = -wy * wy * s.y_amplitude * std::cos(wy * row.t);
        const double tau =
            s.torque_bias[0] + s.torque_amplitude[0] * std::sin(kTwoPi * s.torque_frequency[0] * row.t);
        const double expected = (-m * l * (ax * std::cos(row.th) + ay * std::sin(row.th))
                                 - m * g * l * std::sin(row.th) + tau - s.friction[0] * row.w)
                                / (m * l * l);
        const Vec dydt = rates(cmp_dvdt_lagrange, s, row.t, {row.th, row.w});
        EXPECT_EQ(dydt[0], row.w);
        EXPECT_NEAR(dydt[1], expected, 1e-13 * (1.0 + std::abs(expected)));
    }
}

// Two pendulums are the double pendulum: the same derivatives in both forms,
// with every torque, friction and the shaking on, at several states and
// times. A wrong sign or index in any term of either model shows here.
TEST(CmpModel, TwoPendulumsMatchTheDoublePendulum) {
    CMPSystem s;
    drive(s, 2);
    DPSystem dp;
    dp.mass1 = s.mass[0];
    dp.mass2 = s.mass[1];
    dp.length1 = s.length[0];
    dp.length2 = s.length[1];
    dp.torque_bias1 = s.torque_bias[0];
    dp.torque_bias2 = s.torque_bias[1];
    dp.torque_amplitude1 = s.torque_amplitude[0];
    dp.torque_amplitude2 = s.torque_amplitude[1];
    dp.torque_frequency1 = s.torque_frequency[0];
    dp.torque_frequency2 = s.torque_frequency[1];
    dp.friction1 = s.friction[0];
    dp.friction2 = s.friction[1];
    dp.x_amplitude = s.x_amplitude;
    dp.y_amplitude = s.y_amplitude;
    dp.x_frequency = s.x_frequency;
    dp.y_frequency = s.y_frequency;

    const DvdtFunction dp_forms[] = {dp_dvdt_lagrange, dp_dvdt_hamilton};
    const double times[] = {0.0, 0.17, 0.5, 2.3};
    const std::vector<Vec> states = {
        {0.0, 0.0, 0.0, 0.0}, {0.3, -0.5, 1.2, -2.0}, {2.5, 1.0, -0.4, 0.9}, {-1.9, 3.6, 4.0, 2.5}};
    expect_rates_of_two_bodies(s, kForms, dp, dp_forms, times, states);
}

// Free of friction, drive and shaking, six pendulums from the default start
// keep their energy in either form up to RK4's truncation error, and the two
// forms follow one trajectory, Hamilton's started from the momenta of the
// Lagrange state. The chain is chaotic and its two forms' truncation errors
// differ, so the trajectories are compared over the first second only.
TEST(CmpModel, FreeMotionKeepsEnergyAndBothFormsAgree) {
    CMPSystem s;
    cmp_set_number(&s, 6);
    make_free(s);
    const Vec y0(s.initial, s.initial + 12);
    double scale = 0.0;  // g times the sum of the bobs' depths at full stretch
    for (int k = 0; k < 6; ++k) scale += s.gravity * s.mass[k] * (k + 1);

    EXPECT_NEAR(cmp_energy_hamilton(&s, 0.0, y0.data()), cmp_energy_lagrange(&s, 0.0, y0.data()), 1e-12 * scale);
    for (int f = 0; f < 2; ++f) {
        SCOPED_TRACE(kForms[f].name);
        // about 3.5e-5 over these 10 s
        EXPECT_LT(energy_drift(kEnergies[f], s, kForms[f].dvdt, y0, 1000) / scale, 1e-4);
    }

    const Disagreement d = run_both_forms(s, y0, 100, cmp_dvdt_lagrange, cmp_dvdt_hamilton, with_momenta);
    EXPECT_LT(d.angle, 1e-5);     // about 4e-6 at the default step
    EXPECT_LT(d.momentum, 1e-4);
}

// With every torque, friction and the shaking on, and started in motion, the
// two forms still describe one motion: over one second their difference is
// RK4's truncation error, shrinking by about 15 at half the step.
TEST(CmpModel, DrivenMotionIsTheSameInBothForms) {
    CMPSystem s;
    drive(s, 4);
    expect_both_forms_converge(s, {0.4, -1.1, 2.0, 0.3, 1.5, -0.8, 0.2, -1.0}, cmp_dvdt_lagrange,
                               cmp_dvdt_hamilton, with_momenta, 1e-3, 1e-2);
}

// Zero canonical momenta are rest only while the pivot stands still. Shaken
// along x, at t = 0 the pivot moves at vx = 2 pi fx Ax and vy = 0; started
// from `initial`, Hamilton's rates w solve M w = (-S_i l_i vx cos th_i), so
// that the bobs' momenta, built from the geometry, are zero, while Lagrange's
// chain is at rest.
TEST(CmpModel, ShakenPivotStartsHamiltonWithTheBobsLagging) {
    CMPSystem s;
    cmp_set_number(&s, 5);
    s.mass[3] = 2.5;
    s.length[1] = 0.6;
    cmp_update_tail_mass(&s);
    s.x_amplitude = 0.1;
    s.x_frequency = 1.3;
    const int n = 5;
    const double vx = kTwoPi * 1.3 * 0.1;
    const Vec initial(s.initial, s.initial + 2 * n);

    const Vec hamilton = rates(cmp_dvdt_hamilton, s, 0.0, initial);
    for (int i = 0; i < n; ++i) {
        double mw = 0.0;
        for (int j = 0; j < n; ++j) {
            mw += s.tail_mass[std::max(i, j)] * s.length[i] * s.length[j]
                  * std::cos(initial[i] - initial[j]) * hamilton[j];
        }
        EXPECT_NEAR(mw, -s.tail_mass[i] * s.length[i] * vx * std::cos(initial[i]), 1e-13) << i;
    }
    Vec moving = initial;
    for (int i = 0; i < n; ++i) moving[n + i] = hamilton[i];
    const Vec p = with_momenta(s, 0.0, moving);
    for (int i = 0; i < n; ++i) EXPECT_NEAR(p[n + i], 0.0, 1e-13) << i;
    EXPECT_GT(std::abs(hamilton[0]), 0.1);

    const Vec lagrange = rates(cmp_dvdt_lagrange, s, 0.0, initial);
    for (int i = 0; i < n; ++i) EXPECT_EQ(lagrange[i], 0.0) << i;
}

// A joint that carries no mass or has no lever makes a row of the mass
// matrix zero: every evaluation, and the Hamilton energy, which solves with
// it, fail with the division-by-zero error, at rest or moving.
TEST(CmpModel, SingularChainFailsWithDivisionByZero) {
    struct Row {
        const char* name;
        Vector CMPSystem::*field;
        int index;
    };
    const Row rows[] = {{"last mass 0", &CMPSystem::mass, 3},
                        {"first length 0", &CMPSystem::length, 0},
                        {"middle length 0", &CMPSystem::length, 2}};
    for (const Row& row : rows) {
        CMPSystem s;
        cmp_set_number(&s, 4);
        (s.*row.field)[row.index] = 0.0;
        cmp_update_tail_mass(&s);
        const Vec states[] = {Vec(s.initial, s.initial + 8), {0.3, 1.0, -0.5, 2.0, 1.0, -1.0, 0.5, 2.0}};
        for (const Vec& y : states) {
            for (const Form& form : kForms) {
                SCOPED_TRACE(std::string(row.name) + ", " + form.name);
                clear_fp_errors();
                Vec dydt(8);
                EXPECT_EQ(fp_error_kind([&] { form.dvdt(&s, 0.0, y.data(), dydt.data()); }),
                          FloatingPointError::Kind::DivisionByZero);
            }
            EXPECT_EQ(fp_error_kind([&] { cmp_energy_hamilton(&s, 0.0, y.data()); }),
                      FloatingPointError::Kind::DivisionByZero);
        }
    }
}

// Bobs at rest below a still pivot have only the energy sum -m g depth. A
// pivot raised by Ay lifts every bob; a pivot passing through its rest
// position at vx carries every bob along at vx. Both forms, Hamilton's from
// the momenta of the same motion.
TEST(CmpModel, EnergyOfAHangingChain) {
    struct Row {
        const char* name;
        double x_amplitude, y_amplitude;
        double lift, speed;  // the pivot's height and velocity at t = 0
    };
    const Row rows[] = {{"pivot still", 0.0, 0.0, 0.0, 0.0},
                        {"pivot raised", 0.0, 0.3, 0.3, 0.0},
                        {"pivot moving sideways", 0.2, 0.0, 0.0, kTwoPi * 1.0 * 0.2}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CMPSystem s;
        drive(s, 4);
        s.x_amplitude = row.x_amplitude;
        s.y_amplitude = row.y_amplitude;
        s.x_frequency = 1.0;
        const Vec y(8, 0.0);
        double depth = 0.0;
        double expected = 0.0;
        double total = 0.0;
        for (int k = 0; k < 4; ++k) {
            depth += s.length[k];
            expected += s.mass[k] * s.gravity * (row.lift - depth);
            total += s.mass[k];
        }
        expected += 0.5 * total * row.speed * row.speed;
        EXPECT_NEAR(cmp_energy_lagrange(&s, 0.0, y.data()), expected, 1e-12 * std::abs(expected));
        const Vec p = with_momenta(s, 0.0, y);
        EXPECT_NEAR(cmp_energy_hamilton(&s, 0.0, p.data()), expected, 1e-12 * std::abs(expected));
    }
}

// Along the flow the energy changes only by the power of the drive and the
// friction, sum (tau_k - c_k w_k) w_k, while the pivot stands still. The rate
// is a central difference of the energy along dydt at random states, in each
// form with its own energy. With the shaking on, the two energies still agree
// for the same motion at any time.
TEST(CmpModel, EnergyChangesByThePowerOfDriveAndFriction) {
    CMPSystem s;
    drive(s, 5);
    s.x_amplitude = 0.0;
    s.y_amplitude = 0.0;
    const int n = 5;
    std::mt19937 rng(11);
    for (int trial = 0; trial < 5; ++trial) {
        SCOPED_TRACE(trial);
        const double t = 0.37 * trial;
        const Vec lagrange = random_state(rng, n, 2.0);
        const double power = drive_and_friction_power(s, t, lagrange.data() + n);
        const Vec hamilton = with_momenta(s, t, lagrange);
        for (int f = 0; f < 2; ++f) {
            SCOPED_TRACE(kForms[f].name);
            const Vec& y = f == 0 ? lagrange : hamilton;
            const double rate = energy_rate_along_flow(kEnergies[f], s, t, y, rates(kForms[f].dvdt, s, t, y), 1e-6);
            EXPECT_NEAR(rate, power, 1e-5 * (1.0 + std::abs(power)));
        }
    }

    drive(s, 5);
    for (int trial = 0; trial < 5; ++trial) {
        const double t = 0.29 * trial;
        const Vec lagrange = random_state(rng, n, 3.0);
        const Vec hamilton = with_momenta(s, t, lagrange);
        const double e = cmp_energy_lagrange(&s, t, lagrange.data());
        EXPECT_NEAR(cmp_energy_hamilton(&s, t, hamilton.data()), e, 1e-12 * (1.0 + std::abs(e)))
            << "t = " << t;
    }
}

}  // namespace
