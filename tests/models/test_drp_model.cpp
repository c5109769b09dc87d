// SPDX-License-Identifier: GPL-3.0-or-later
// The double rigid pendulum's equations of motion, checked against the
// mechanics of two rigid bodies: the centres of mass and the hinge are placed
// here from the geometry, and energy and momenta follow from their velocities,
// not from the model's own mass matrix. With point-like bodies the system is
// the double pendulum, whose model is tested on its own.
#include "models/drp_model.h"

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
#include "models/dp_model.h"

namespace {

constexpr Form kForms[] = {{"Lagrange", drp_dvdt_lagrange}, {"Hamilton", drp_dvdt_hamilton}};

// Lab-frame velocities of body 1's centre of mass and of body 2's, at angles
// th and rates w, the pivot moving by (Ax sin(2 pi fx t), Ay cos(2 pi fy t)).
struct Velocities {
    Vec2 v1, v2;
};
Velocities velocities(const DRPSystem& s, double t, double th1, double th2, double w1,
                      double w2) {
    const Vec2 pivot = pivot_speed(s, t);
    const Vec2 v1 = pivot + (s.length1 * w1) * lever(th1);
    const Vec2 hinge = pivot + (s.distance * w1) * lever(th1 + s.angle);
    const Vec2 v2 = hinge + (s.length2 * w2) * lever(th2);
    return {v1, v2};
}

// Canonical momenta dT/dw: the bodies' linear momenta projected on d(c)/dth,
// plus the spin I w of each body about its centre of mass.
State with_momenta(const DRPSystem& s, double t, const State& lagrange) {
    const auto [th1, th2, w1, w2] = lagrange;
    const Velocities v = velocities(s, t, th1, th2, w1, w2);
    const double p1 = dot(s.mass1 * v.v1, s.length1 * lever(th1)) + s.inertia1 * w1
                      + dot(s.mass2 * v.v2, s.distance * lever(th1 + s.angle));
    const double p2 = dot(s.mass2 * v.v2, s.length2 * lever(th2)) + s.inertia2 * w2;
    return {th1, th2, p1, p2};
}

// Kinetic plus potential energy with the pivot at rest at the origin.
double energy(const DRPSystem& s, const State& lagrange) {
    const auto [th1, th2, w1, w2] = lagrange;
    const Velocities v = velocities(s, 0.0, th1, th2, w1, w2);
    const double y1 = -s.length1 * std::cos(th1);
    const double y2 = -s.distance * std::cos(th1 + s.angle) - s.length2 * std::cos(th2);
    return 0.5 * s.mass1 * dot(v.v1, v.v1) + 0.5 * s.inertia1 * w1 * w1
           + 0.5 * s.mass2 * dot(v.v2, v.v2) + 0.5 * s.inertia2 * w2 * w2
           + s.gravity * (s.mass1 * y1 + s.mass2 * y2);
}

// Kinetic plus potential energy in the frame of the equations, the pivot
// displaced by (Ax sin(2 pi fx t), Ay cos(2 pi fy t)) and moving with it.
double lab_energy(const DRPSystem& s, double t, const State& lagrange) {
    const auto [th1, th2, w1, w2] = lagrange;
    const Velocities v = velocities(s, t, th1, th2, w1, w2);
    const double lift = s.y_amplitude * std::cos(kTwoPi * s.y_frequency * t);
    const double y1 = lift - s.length1 * std::cos(th1);
    const double y2 = lift - s.distance * std::cos(th1 + s.angle) - s.length2 * std::cos(th2);
    return 0.5 * s.mass1 * dot(v.v1, v.v1) + 0.5 * s.inertia1 * w1 * w1
           + 0.5 * s.mass2 * dot(v.v2, v.v2) + 0.5 * s.inertia2 * w2 * w2
           + s.gravity * (s.mass1 * y1 + s.mass2 * y2);
}

DRPSystem conservative() {
    DRPSystem s;
    s.friction1 = 0.0;
    s.friction2 = 0.0;
    return s;
}

// Every term of the equations at work, with no symmetry of the defaults.
DRPSystem driven() {
    DRPSystem s;
    s.mass1 = 1.7;
    s.mass2 = 0.8;
    s.length1 = 0.4;
    s.length2 = 0.6;
    s.distance = 0.9;
    s.angle = 0.6;
    s.inertia1 = 0.3;
    s.inertia2 = 0.05;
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

const State kStates[] = {{0.3, -0.5, 1.2, -2.0}, {2.5, 1.0, -0.4, 0.9}, {-1.9, 4.0, 3.0, 0.2}};
const double kTimes[] = {0.0, 0.37, 1.21};

// Free of friction, drive and shaking, the swing from the default start keeps
// its energy in either form up to RK4's truncation error: over 10 s at the
// default step the largest deviation is about 1.2e-4 of
// g (m1 l1 + m2 d + m2 l2), and it falls as h^4. The two forms' truncation
// errors differ and the chaos amplifies the difference, so their trajectories
// are compared over the first second, where they agree to about 4e-6 rad (and
// to 16 times better at half the step).
TEST(DoubleRigidPendulumModel, FreeMotionKeepsEnergyAndBothFormsAgree) {
    DRPSystem s = conservative();
    const State y0{s.initial[0], s.initial[1], s.initial[2], s.initial[3]};
    const double scale = s.gravity * (s.mass1 * s.length1 + s.mass2 * s.distance + s.mass2 * s.length2);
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
                                          drp_dvdt_lagrange, drp_dvdt_hamilton, with_momenta);
    EXPECT_LT(d.angle, 2e-5);
    EXPECT_LT(d.momentum, 1e-4);
}

// With every torque, friction and the shaking on, the two forms still describe
// one motion; started in motion, Hamilton's from the momenta of that state.
TEST(DoubleRigidPendulumModel, DrivenMotionIsTheSameInBothForms) {
    const Disagreement d = run_both_forms(driven(), {0.4, -1.1, 1.5, -0.8}, 100,
                                          drp_dvdt_lagrange, drp_dvdt_hamilton, with_momenta);
    EXPECT_LT(d.angle, 2e-5);
    EXPECT_LT(d.momentum, 1e-4);
}

// Zero canonical momenta mean rest only while the pivot stands still: shaken
// along x, at t = 0 the bodies start with the rates whose momenta vanish,
// w = M^-1 (-K1, -K2). Along y the pivot is at a turning point at t = 0.
TEST(DoubleRigidPendulumModel, ZeroMomentaAreRestOnlyWhileThePivotStandsStill) {
    struct Row {
        const char* name;
        double x_amplitude, y_amplitude;
        bool moving;
    };
    const Row rows[] = {{"x shaking", 0.1, 0.0, true}, {"y shaking", 0.0, 0.1, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DRPSystem s;
        s.x_amplitude = row.x_amplitude;
        s.y_amplitude = row.y_amplitude;
        const State initial{s.initial[0], s.initial[1], 0.0, 0.0};

        const State hamilton = derivative(drp_dvdt_hamilton, s, 0.0, initial);
        EXPECT_EQ(std::abs(hamilton[0]) > 0.1, row.moving);
        EXPECT_EQ(std::abs(hamilton[1]) > 0.1, row.moving);
        const State p = with_momenta(s, 0.0, {initial[0], initial[1], hamilton[0], hamilton[1]});
        EXPECT_NEAR(p[2], 0.0, 1e-14);
        EXPECT_NEAR(p[3], 0.0, 1e-14);

        const State lagrange = derivative(drp_dvdt_lagrange, s, 0.0, initial);
        EXPECT_EQ(lagrange[0], 0.0);
        EXPECT_EQ(lagrange[1], 0.0);
    }
}

// In the pivot's frame its acceleration a adds the inertial field -a to
// gravity: the shaken pendulum moves at each instant like a still one under
// the gravity g_eff = (-ax, -g - ay), its angles measured from the direction
// of g_eff. A pivot falling freely leaves no gravity at all.
TEST(DoubleRigidPendulumModel, PivotAccelerationActsAsGravity) {
    struct Row {
        const char* name;
        double t, x_amplitude, x_frequency, y_amplitude, y_frequency;
    };
    const double g = DRPSystem{}.gravity;
    const Row rows[] = {
        {"free fall", 0.0, 0.0, 1.0, g / ((kTwoPi * 20.0) * (kTwoPi * 20.0)), 20.0},
        {"sideways", 0.25, 0.1, 1.0, 0.0, 20.0},
        {"both", 0.37, 0.05, 2.0, 0.01, 7.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DRPSystem shaken = driven();
        shaken.x_amplitude = row.x_amplitude;
        shaken.x_frequency = row.x_frequency;
        shaken.y_amplitude = row.y_amplitude;
        shaken.y_frequency = row.y_frequency;
        const double wx = kTwoPi * row.x_frequency;
        const double wy = kTwoPi * row.y_frequency;
        const double ax = -wx * wx * row.x_amplitude * std::sin(wx * row.t);
        const double ay = -wy * wy * row.y_amplitude * std::cos(wy * row.t);

        DRPSystem still = shaken;
        still.x_amplitude = 0.0;
        still.y_amplitude = 0.0;
        still.gravity = std::hypot(ax, g + ay);
        const double tilt = std::atan2(-ax, g + ay);

        for (const State& y : kStates) {
            const State moving = derivative(drp_dvdt_lagrange, shaken, row.t, y);
            const State at_rest = derivative(drp_dvdt_lagrange, still, row.t,
                                             {y[0] - tilt, y[1] - tilt, y[2], y[3]});
            for (int k = 0; k < 4; ++k) EXPECT_NEAR(moving[k], at_rest[k], 1e-12) << k;
        }
    }
}

// Body 2 hinged on the pivot itself: where the hinge would sit on body 1 no
// longer matters.
TEST(DoubleRigidPendulumModel, HingeAtThePivotMakesTheAngleIrrelevant) {
    DRPSystem s = driven();
    s.distance = 0.0;
    DRPSystem turned = s;
    turned.angle = -2.0;
    for (const Form& form : kForms) {
        SCOPED_TRACE(form.name);
        for (const double t : kTimes) {
            for (const State& y : kStates) {
                EXPECT_EQ(derivative(form.dvdt, s, t, y), derivative(form.dvdt, turned, t, y));
            }
        }
    }
}

// The double pendulum with the masses, lengths, drive, friction, shaking and
// gravity of base.
DPSystem double_pendulum_of(const DRPSystem& base) {
    DPSystem point;
    point.mass1 = base.mass1;
    point.mass2 = base.mass2;
    point.length1 = base.length1;
    point.length2 = base.length2;
    point.torque_bias1 = base.torque_bias1;
    point.torque_bias2 = base.torque_bias2;
    point.torque_amplitude1 = base.torque_amplitude1;
    point.torque_amplitude2 = base.torque_amplitude2;
    point.torque_frequency1 = base.torque_frequency1;
    point.torque_frequency2 = base.torque_frequency2;
    point.friction1 = base.friction1;
    point.friction2 = base.friction2;
    point.x_amplitude = base.x_amplitude;
    point.y_amplitude = base.y_amplitude;
    point.x_frequency = base.x_frequency;
    point.y_frequency = base.y_frequency;
    point.gravity = base.gravity;
    return point;
}

// Point-like bodies with body 2 hinged on body 1's centre are the double
// pendulum with the same masses and lengths, driven, damped and shaken alike;
// in both forms, Hamilton's at the same (th, p).
TEST(DoubleRigidPendulumModel, PointBodiesAreTheDoublePendulum) {
    const DRPSystem base = driven();
    DRPSystem rigid = base;
    rigid.inertia1 = 0.0;
    rigid.inertia2 = 0.0;
    rigid.distance = rigid.length1;
    rigid.angle = 0.0;

    const DPSystem point = double_pendulum_of(base);

    const DvdtFunction dp_forms[] = {dp_dvdt_lagrange, dp_dvdt_hamilton};
    for (int f = 0; f < 2; ++f) {
        SCOPED_TRACE(kForms[f].name);
        for (const double t : kTimes) {
            for (const State& y : kStates) {
                const State expected = derivative(dp_forms[f], point, t, y);
                const State actual = derivative(kForms[f].dvdt, rigid, t, y);
                for (int k = 0; k < 4; ++k) {
                    EXPECT_NEAR(actual[k], expected[k], 1e-12 * (1.0 + std::abs(expected[k])))
                        << "t " << t << ", k " << k;
                }
            }
        }
    }
}

// A body 2 with neither mass nor inertia makes the mass matrix singular.
// Moving, its evaluation divides a non-zero number by zero; at rest and
// undriven it meets 0/0. Either way the fault throws before anything is stored.
TEST(DoubleRigidPendulumModel, BodyTwoWithoutInertiaFailsAndStoresNothing) {
    struct Row {
        const char* name;
        State y;
        FloatingPointError::Kind kind;
    };
    const Row rows[] = {
        {"moving", {kPi, 1.5 * kPi, 0.0, 1.0}, FloatingPointError::Kind::DivisionByZero},
        {"at rest", {kPi, 1.5 * kPi, 0.0, 0.0}, FloatingPointError::Kind::InvalidOperation},
    };
    DRPSystem s;
    s.mass2 = 0.0;
    s.inertia2 = 0.0;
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

constexpr double (*kEnergies[])(const DRPSystem*, double, const double*) = {drp_energy_lagrange,
                                                                            drp_energy_hamilton};

// Free of friction, drive and shaking, the model's own energy stays what it
// was at the start, in either form, up to RK4's truncation error. From the
// default start (body 1 on top, chaotic soon) it drifts by about 2.5e-3 of
// itself over 100 s at the default step; a gentle swing keeps it to about
// 2e-7.
TEST(DoubleRigidPendulumModel, EnergyIsKeptWithoutFrictionDriveOrShaking) {
    struct Row {
        const char* name;
        State start;
        double tolerance;  // relative to the energy at the start
    };
    const Row rows[] = {{"default start", {kPi, 1.5 * kPi, 0.0, 0.0}, 5e-3},
                        {"gentle swing", {0.3, 0.3, 0.0, 0.0}, 5e-7}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        expect_energy_kept(conservative(), kForms, kEnergies, with_momenta, row.start, 10000, row.tolerance);
    }
}

// Along the flow the energy changes only by the power of the drive and the
// friction, sum (tau_k - c_k w_k) w_k, while the pivot stands still. The rate
// is a central difference of the energy along dydt at random states and
// times, in each form with its own energy and its own state.
TEST(DoubleRigidPendulumModel, EnergyChangesByThePowerOfDriveAndFriction) {
    expect_energy_changes_by_the_power(driven(), kForms, kEnergies, with_momenta);
}

// One motion has one energy: Lagrange's from the rates, Hamilton's from the
// momenta of the same motion, and both the energy of the bodies' lab-frame
// velocities, spins and heights built here, with the pivot shaken in x and y.
TEST(DoubleRigidPendulumModel, BothFormsGiveTheEnergyOfTheSameMotion) {
    expect_one_energy_for_one_motion(driven(), kEnergies, with_momenta, lab_energy);
}

// Bodies at rest hanging straight down below a still pivot have only the
// energy -g (m1 l1 + m2 (d cos a + l2)): body 2's hinge sits d cos a below the
// pivot. A pivot raised by Ay lifts both bodies; a pivot passing through its
// rest position at vx carries both along at vx, without spinning them.
TEST(DoubleRigidPendulumModel, EnergyOfHangingBodies) {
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
        DRPSystem s = driven();
        s.x_amplitude = row.x_amplitude;
        s.y_amplitude = row.y_amplitude;
        const State hanging{0.0, 0.0, 0.0, 0.0};
        const double depth1 = s.length1;
        const double depth2 = s.distance * std::cos(s.angle) + s.length2;
        const double expected = s.gravity * (s.mass1 * (row.lift - depth1) + s.mass2 * (row.lift - depth2))
                                + 0.5 * (s.mass1 + s.mass2) * row.speed * row.speed;
        EXPECT_NEAR(drp_energy_lagrange(&s, 0.0, hanging.data()), expected, 1e-13 * std::abs(expected));
        const State p = with_momenta(s, 0.0, hanging);
        EXPECT_NEAR(drp_energy_hamilton(&s, 0.0, p.data()), expected, 1e-13 * std::abs(expected));
    }
}

// Point-like bodies with body 2 hinged on body 1's centre have the double
// pendulum's energy, the pivot shaken alike; in both forms, Hamilton's at the
// same (th, p).
TEST(DoubleRigidPendulumModel, PointBodiesHaveTheDoublePendulumsEnergy) {
    DRPSystem rigid = driven();
    rigid.inertia1 = 0.0;
    rigid.inertia2 = 0.0;
    rigid.distance = rigid.length1;
    rigid.angle = 0.0;
    const DPSystem point = double_pendulum_of(rigid);
    for (const double t : kTimes) {
        for (const State& y : kStates) {
            const double lagrange = dp_energy_lagrange(&point, t, y.data());
            const double hamilton = dp_energy_hamilton(&point, t, y.data());
            EXPECT_NEAR(drp_energy_lagrange(&rigid, t, y.data()), lagrange,
                        1e-12 * (1.0 + std::abs(lagrange)));
            EXPECT_NEAR(drp_energy_hamilton(&rigid, t, y.data()), hamilton,
                        1e-12 * (1.0 + std::abs(hamilton)));
        }
    }
}

// A body 2 with neither mass nor inertia leaves the Hamilton energy unable to
// recover the rates from the momenta: it fails on the division, as the
// equations do. The Lagrange energy is just that of body 1.
TEST(DoubleRigidPendulumModel, BodyTwoWithoutInertiaFailsOnlyTheHamiltonEnergy) {
    DRPSystem s;
    s.mass2 = 0.0;
    s.inertia2 = 0.0;
    const State y{0.4, 1.0, 0.0, 1.0};
    clear_fp_errors();
    EXPECT_EQ(fp_error_kind([&] { drp_energy_hamilton(&s, 0.0, y.data()); }),
              FloatingPointError::Kind::DivisionByZero);
    EXPECT_DOUBLE_EQ(drp_energy_lagrange(&s, 0.0, y.data()),
                     -s.mass1 * s.gravity * s.length1 * std::cos(0.4));
}

}  // namespace
