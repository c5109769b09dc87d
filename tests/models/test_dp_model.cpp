// SPDX-License-Identifier: GPL-3.0-or-later
// The double pendulum's equations of motion, checked against the mechanics of
// two point masses: the bobs' positions and velocities are built here from the
// geometry, and energy, momenta and generalised forces follow from them, not
// from the model's own mass matrix.
#include "models/dp_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <string>

#include "numeric/fp_error.h"
#include "numeric/fp_test_support.h"
#include "numeric/rk4.h"
#include "models/excitation.h"
#include "models/two_body_test_support.h"

namespace {

constexpr Form kForms[] = {{"Lagrange", dp_dvdt_lagrange}, {"Hamilton", dp_dvdt_hamilton}};

// Lab-frame velocities of the bobs at angles th and rates w, the pivot moving
// by (Ax sin(2 pi fx t), Ay cos(2 pi fy t)).
struct Velocities {
    Vec2 v1, v2;
};
Velocities velocities(const DPSystem& s, double t, double th1, double th2, double w1,
                      double w2) {
    const Vec2 pivot = pivot_speed(s, t);
    const Vec2 v1 = pivot + (s.length1 * w1) * lever(th1);
    const Vec2 v2 = v1 + (s.length2 * w2) * lever(th2);
    return {v1, v2};
}

// Canonical momenta dT/dw: the bobs' momenta projected on dr/dth.
State with_momenta(const DPSystem& s, double t, const State& lagrange) {
    const auto [th1, th2, w1, w2] = lagrange;
    const Velocities v = velocities(s, t, th1, th2, w1, w2);
    const Vec2 momentum = s.mass1 * v.v1 + s.mass2 * v.v2;
    return {th1, th2, dot(momentum, s.length1 * lever(th1)),
            dot(s.mass2 * v.v2, s.length2 * lever(th2))};
}

// Kinetic plus potential energy with the pivot at rest at the origin.
double energy(const DPSystem& s, const State& lagrange) {
    const auto [th1, th2, w1, w2] = lagrange;
    const Velocities v = velocities(s, 0.0, th1, th2, w1, w2);
    const double y1 = -s.length1 * std::cos(th1);
    const double y2 = y1 - s.length2 * std::cos(th2);
    return 0.5 * s.mass1 * dot(v.v1, v.v1) + 0.5 * s.mass2 * dot(v.v2, v.v2)
           + s.gravity * (s.mass1 * y1 + s.mass2 * y2);
}

// Kinetic plus potential energy in the frame of the equations, the pivot
// displaced by (Ax sin(2 pi fx t), Ay cos(2 pi fy t)) and moving with it.
double lab_energy(const DPSystem& s, double t, const State& lagrange) {
    const auto [th1, th2, w1, w2] = lagrange;
    const Velocities v = velocities(s, t, th1, th2, w1, w2);
    const double lift = s.y_amplitude * std::cos(kTwoPi * s.y_frequency * t);
    const double y1 = lift - s.length1 * std::cos(th1);
    const double y2 = y1 - s.length2 * std::cos(th2);
    return 0.5 * s.mass1 * dot(v.v1, v.v1) + 0.5 * s.mass2 * dot(v.v2, v.v2)
           + s.gravity * (s.mass1 * y1 + s.mass2 * y2);
}

DPSystem conservative() {
    DPSystem s;
    s.friction1 = 0.0;
    s.friction2 = 0.0;
    return s;
}

// Every term of the equations at work, with no symmetry of the defaults.
DPSystem driven() {
    DPSystem s;
    s.mass1 = 1.3;
    s.mass2 = 0.7;
    s.length1 = 0.9;
    s.length2 = 1.2;
    s.torque_bias1 = 0.4;
    s.torque_bias2 = -0.3;
    s.torque_amplitude1 = 1.1;
    s.torque_amplitude2 = 0.6;
    s.torque_frequency1 = 0.7;
    s.torque_frequency2 = 1.3;
    s.friction1 = 0.05;
    s.friction2 = 0.08;
    s.x_amplitude = 0.05;
    s.y_amplitude = 0.02;
    s.x_frequency = 1.5;
    s.y_frequency = 3.0;
    return s;
}

TEST(DoublePendulumModel, DefaultsStartWithRodTwoFallingAtG) {
    const DPSystem s;
    const State initial{s.initial[0], s.initial[1], s.initial[2], s.initial[3]};
    for (const Form& form : kForms) {
        SCOPED_TRACE(form.name);
        const State dydt = derivative(form.dvdt, s, 0.0, initial);
        EXPECT_EQ(dydt[0], 0.0);
        EXPECT_EQ(dydt[1], 0.0);
        EXPECT_LT(std::abs(dydt[2]), 1e-14);
        EXPECT_NEAR(dydt[3], 9.80665, 1e-14);
    }
}

// Zero canonical momenta mean rest only while the pivot stands still: shaken
// along x at t = 0 the pivot moves at 2 pi fx Ax, and with zero momenta the
// bobs lag behind it. Along y the pivot is at a turning point at t = 0.
TEST(DoublePendulumModel, ZeroMomentaAreRestOnlyWhileThePivotStandsStill) {
    struct Row {
        const char* name;
        double x_amplitude, y_amplitude, hamilton_rate1;
    };
    const Row rows[] = {{"x shaking", 0.1, 0.0, 0.2 * kPi}, {"y shaking", 0.0, 0.1, 0.0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DPSystem s;
        s.x_amplitude = row.x_amplitude;
        s.y_amplitude = row.y_amplitude;
        const State initial{kPi, 1.5 * kPi, 0.0, 0.0};

        const State hamilton = derivative(dp_dvdt_hamilton, s, 0.0, initial);
        EXPECT_NEAR(hamilton[0], row.hamilton_rate1, 1e-14);
        EXPECT_NEAR(hamilton[1], 0.0, 1e-14);
        const State p = with_momenta(s, 0.0, {kPi, 1.5 * kPi, hamilton[0], hamilton[1]});
        EXPECT_NEAR(p[2], 0.0, 1e-14);
        EXPECT_NEAR(p[3], 0.0, 1e-14);

        const State lagrange = derivative(dp_dvdt_lagrange, s, 0.0, initial);
        EXPECT_EQ(lagrange[0], 0.0);
        EXPECT_EQ(lagrange[1], 0.0);
    }
}

// Free of friction, drive and shaking, the swing from the default start (bob 1
// balanced on top, rod 2 falling from the horizontal, soon chaotic) keeps its
// energy in either form up to RK4's truncation error: over 10 s at the default
// step the largest deviation is about 1.2e-4 of g ((m1 + m2) l1 + m2 l2), and
// it falls as h^4. The two forms' truncation errors differ and the chaos
// amplifies the difference (0.14 rad after 10 s), so their trajectories are
// compared over the first second, where they agree to about 1e-7 rad.
TEST(DoublePendulumModel, FreeMotionKeepsEnergyAndBothFormsAgree) {
    DPSystem s = conservative();
    const State y0{s.initial[0], s.initial[1], s.initial[2], s.initial[3]};
    const double scale = s.gravity * ((s.mass1 + s.mass2) * s.length1 + s.mass2 * s.length2);
    const double e0 = energy(s, y0);
    for (const Form& form : kForms) {
        SCOPED_TRACE(form.name);
        State y = y0;
        double drift = 0.0;
        for (int i = 0; i < 1000; ++i) {
            const double t = (i + 1) * s.step;
            y = step(s, form.dvdt, i * s.step, y);
            const State rates = derivative(form.dvdt, s, t, y);
            drift = std::max(drift, std::abs(energy(s, {y[0], y[1], rates[0], rates[1]}) - e0));
        }
        EXPECT_LT(drift / scale, 1e-3);
    }

    const Disagreement d = run_both_forms(s, y0, 100,
                                          dp_dvdt_lagrange, dp_dvdt_hamilton, with_momenta);
    EXPECT_LT(d.angle, 2e-6);
    EXPECT_LT(d.momentum, 1e-4);  // momenta reach about 10 here
}

// With every torque, friction and the shaking on, the two forms still describe
// one motion; started in motion, Hamilton's from the momenta of that state.
TEST(DoublePendulumModel, DrivenMotionIsTheSameInBothForms) {
    const Disagreement d = run_both_forms(driven(), {0.4, -1.1, 1.5, -0.8}, 100,
                                          dp_dvdt_lagrange, dp_dvdt_hamilton, with_momenta);
    EXPECT_LT(d.angle, 2e-6);
    EXPECT_LT(d.momentum, 1e-4);
}

// In the pivot's frame its acceleration a adds the inertial field -a to
// gravity: the shaken pendulum moves at each instant like a still one under
// the gravity g_eff = (-ax, -g - ay), its angles measured from the direction
// of g_eff. A pivot falling freely leaves no gravity at all.
TEST(DoublePendulumModel, PivotAccelerationActsAsGravity) {
    struct Row {
        const char* name;
        double t, x_amplitude, x_frequency, y_amplitude, y_frequency;
    };
    const double g = DPSystem{}.gravity;
    const Row rows[] = {
        {"free fall", 0.0, 0.0, 1.0, g / ((kTwoPi * 20.0) * (kTwoPi * 20.0)), 20.0},
        {"sideways", 0.25, 0.1, 1.0, 0.0, 20.0},
        {"both", 0.37, 0.05, 2.0, 0.01, 7.0},
    };
    const State states[] = {{0.3, -0.5, 1.2, -2.0}, {2.5, 1.0, -0.4, 0.9}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DPSystem shaken = driven();
        shaken.x_amplitude = row.x_amplitude;
        shaken.x_frequency = row.x_frequency;
        shaken.y_amplitude = row.y_amplitude;
        shaken.y_frequency = row.y_frequency;
        const double wx = kTwoPi * row.x_frequency;
        const double wy = kTwoPi * row.y_frequency;
        const double ax = -wx * wx * row.x_amplitude * std::sin(wx * row.t);
        const double ay = -wy * wy * row.y_amplitude * std::cos(wy * row.t);

        DPSystem still = shaken;
        still.x_amplitude = 0.0;
        still.y_amplitude = 0.0;
        still.gravity = std::hypot(ax, g + ay);
        const double tilt = std::atan2(-ax, g + ay);

        for (const State& y : states) {
            const State moving = derivative(dp_dvdt_lagrange, shaken, row.t, y);
            const State at_rest =
                derivative(dp_dvdt_lagrange, still, row.t, {y[0] - tilt, y[1] - tilt, y[2], y[3]});
            for (int k = 0; k < 4; ++k) EXPECT_NEAR(moving[k], at_rest[k], 1e-12) << k;
        }
    }
}

// A drive is a generalised force on its own rod's angle alone, with no
// reaction on the other rod: the extra accelerations it causes need exactly
// that extra force, found by projecting the bobs' extra rates of momentum on
// dr/dth. The drive is bias + amplitude sin(2 pi f t): an amplitude acts like
// a bias a quarter period in and not at all at t = 0.
TEST(DoublePendulumModel, DriveIsAForceOnItsOwnAngleOnly) {
    struct Row {
        const char* name;
        double DPSystem::*field;
        double t;
        double force1, force2;
    };
    const DPSystem s = driven();
    const double f1 = s.torque_frequency1;
    const double f2 = s.torque_frequency2;
    const Row rows[] = {
        {"bias 2", &DPSystem::torque_bias2, 0.6, 0.0, 0.75},
        {"bias 1", &DPSystem::torque_bias1, 0.6, 0.75, 0.0},
        {"amplitude 2, quarter period", &DPSystem::torque_amplitude2, 0.25 / f2, 0.0, 0.75},
        {"amplitude 1, quarter period", &DPSystem::torque_amplitude1, 0.25 / f1, 0.75, 0.0},
        {"amplitude 2, t = 0", &DPSystem::torque_amplitude2, 0.0, 0.0, 0.0},
    };
    const State states[] = {{0.0, 0.0, 0.0, 0.0}, {0.3, -0.5, 1.2, -2.0}, {2.5, 1.0, -0.4, 0.9}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DPSystem pushed = s;
        pushed.*row.field += 0.75;
        for (const State& y : states) {
            const State base = derivative(dp_dvdt_lagrange, s, row.t, y);
            const State more = derivative(dp_dvdt_lagrange, pushed, row.t, y);
            const Vec2 a1 = (s.length1 * (more[2] - base[2])) * lever(y[0]);
            const Vec2 a2 = a1 + (s.length2 * (more[3] - base[3])) * lever(y[1]);
            const Vec2 force = s.mass1 * a1 + s.mass2 * a2;
            EXPECT_NEAR(dot(force, s.length1 * lever(y[0])), row.force1, 1e-12);
            EXPECT_NEAR(dot(s.mass2 * a2, s.length2 * lever(y[1])), row.force2, 1e-12);

            // Hamilton's momenta take the force directly; the rates stay.
            const State h_base = derivative(dp_dvdt_hamilton, s, row.t, y);
            const State h_more = derivative(dp_dvdt_hamilton, pushed, row.t, y);
            EXPECT_EQ(h_more[0], h_base[0]);
            EXPECT_EQ(h_more[1], h_base[1]);
            EXPECT_NEAR(h_more[2] - h_base[2], row.force1, 1e-12);
            EXPECT_NEAR(h_more[3] - h_base[3], row.force2, 1e-12);
        }
    }
}

// Without bob 2 the mass matrix is singular. Moving, its evaluation divides a
// non-zero number by zero; at rest and undriven it meets 0/0. Either way the
// fault throws before anything is stored.
TEST(DoublePendulumModel, MasslessBobTwoFailsAndStoresNothing) {
    struct Row {
        const char* name;
        State y;
        FloatingPointError::Kind kind;
    };
    const Row rows[] = {
        {"moving", {kPi, 1.5 * kPi, 0.0, 1.0}, FloatingPointError::Kind::DivisionByZero},
        {"at rest", {kPi, 1.5 * kPi, 0.0, 0.0}, FloatingPointError::Kind::InvalidOperation},
    };
    DPSystem s;
    s.mass2 = 0.0;
    for (const Row& row : rows) {
        for (const Form& form : kForms) {
            SCOPED_TRACE(std::string(row.name) + ", " + form.name);
            clear_fp_errors();
            State dydt;
            dydt.fill(-123.0);
            EXPECT_EQ(fp_error_kind([&] { form.dvdt(&s, 0.0, row.y.data(), dydt.data()); }), row.kind);
            for (double v : dydt) EXPECT_EQ(v, -123.0);
        }
    }
}

constexpr double (*kEnergies[])(const DPSystem*, double, const double*) = {dp_energy_lagrange,
                                                                           dp_energy_hamilton};

// Free of friction, drive and shaking, the model's own energy stays what it
// was at the start, in either form, up to RK4's truncation error. From the
// default start (bob 1 on top, chaotic soon) it drifts by about 2e-3 of itself
// over 100 s at the default step; a gentle swing, far from chaos and with
// slow rates, keeps it to better than 1e-8.
TEST(DoublePendulumModel, EnergyIsKeptWithoutFrictionDriveOrShaking) {
    struct Row {
        const char* name;
        State start;
        double tolerance;  // relative to the energy at the start
    };
    const Row rows[] = {{"default start", {kPi, 1.5 * kPi, 0.0, 0.0}, 5e-3},
                        {"gentle swing", {0.3, 0.3, 0.0, 0.0}, 1e-8}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        expect_energy_kept(conservative(), kForms, kEnergies, with_momenta, row.start, 10000, row.tolerance);
    }
}

// Along the flow the energy changes only by the power of the drive and the
// friction, sum (tau_k - c_k w_k) w_k, while the pivot stands still. The rate
// is a central difference of the energy along dydt at random states and
// times, in each form with its own energy and its own state.
TEST(DoublePendulumModel, EnergyChangesByThePowerOfDriveAndFriction) {
    expect_energy_changes_by_the_power(driven(), kForms, kEnergies, with_momenta);
}

// One motion has one energy: Lagrange's from the rates, Hamilton's from the
// momenta of the same motion, and both the energy of the bobs' lab-frame
// velocities and heights built here, with the pivot shaken in x and y.
TEST(DoublePendulumModel, BothFormsGiveTheEnergyOfTheSameMotion) {
    expect_one_energy_for_one_motion(driven(), kEnergies, with_momenta, lab_energy);
}

// Bobs at rest hanging straight down below a still pivot have only the energy
// -g (m1 l1 + m2 (l1 + l2)). A pivot raised by Ay lifts both bobs; a pivot
// passing through its rest position at vx carries both along at vx.
TEST(DoublePendulumModel, EnergyOfHangingBobs) {
    struct Row {
        const char* name;
        double x_amplitude, y_amplitude;
        double lift, speed;  // the pivot's height and velocity at t = 0
    };
    const Row rows[] = {{"pivot still", 0.0, 0.0, 0.0, 0.0},
                        {"pivot raised", 0.0, 0.3, 0.3, 0.0},
                        {"pivot moving sideways", 0.2, 0.0, 0.0, kTwoPi * 1.5 * 0.2}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DPSystem s = driven();
        s.x_amplitude = row.x_amplitude;
        s.y_amplitude = row.y_amplitude;
        const State hanging{0.0, 0.0, 0.0, 0.0};
        const double depth1 = s.length1;
        const double depth2 = s.length1 + s.length2;
        const double expected = s.gravity * (s.mass1 * (row.lift - depth1) + s.mass2 * (row.lift - depth2))
                                + 0.5 * (s.mass1 + s.mass2) * row.speed * row.speed;
        EXPECT_NEAR(dp_energy_lagrange(&s, 0.0, hanging.data()), expected, 1e-13 * std::abs(expected));
        const State p = with_momenta(s, 0.0, hanging);
        EXPECT_NEAR(dp_energy_hamilton(&s, 0.0, p.data()), expected, 1e-13 * std::abs(expected));
    }
}

// Without bob 2 the Hamilton energy cannot recover the rates from the momenta
// and fails on the division, as the equations do; the Lagrange energy is just
// that of bob 1.
TEST(DoublePendulumModel, MasslessBobTwoFailsOnlyTheHamiltonEnergy) {
    DPSystem s;
    s.mass2 = 0.0;
    const State y{0.4, 1.0, 0.0, 1.0};
    clear_fp_errors();
    EXPECT_EQ(fp_error_kind([&] { dp_energy_hamilton(&s, 0.0, y.data()); }),
              FloatingPointError::Kind::DivisionByZero);
    EXPECT_DOUBLE_EQ(dp_energy_lagrange(&s, 0.0, y.data()),
                     -s.mass1 * s.gravity * s.length1 * std::cos(0.4));
}

}  // namespace
