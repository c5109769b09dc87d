// SPDX-License-Identifier: GPL-3.0-or-later
// The parallel rigid pendulum's equations of motion, checked against the
// mechanics of rigid bodies: momenta are built here from the bodies'
// velocities, not from the model's mass matrix; energy is checked along the
// flow and against bodies at rest; two pendulums are the double rigid
// pendulum, one pendulum a compound pendulum.
#include "models/parallel_model.h"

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
#include "models/drp_model.h"

// The records are handed to the equations, and to the helpers that call
// them, as the ParallelModel block the equations read.
namespace {

constexpr Form kForms[] = {{"Lagrange", parallel_dvdt_lagrange},
                           {"Hamilton", parallel_dvdt_hamilton}};
using Energy = double (*)(const ParallelModel*, double, const double*);
constexpr Energy kEnergies[] = {parallel_energy_lagrange, parallel_energy_hamilton};

// Lab-frame velocity of carried pendulum i's centre of mass: the pivot's, plus
// the hinge turning with pendulum 1, plus the body turning about its hinge.
Vec2 carried_velocity(const ParallelModel& s, double t, int i, double th1, double w1,
                      double th, double w) {
    return pivot_speed(s, t) + (s.distance[i] * w1) * lever(th1 + s.angle[i])
           + (s.length[i] * w) * lever(th);
}

// Canonical momenta dT/dw of the Lagrange state (th, w): each body's linear
// momentum projected on d(centre of mass)/d(angle), plus its spin I w.
Vec momenta(const ParallelModel& s, double t, const Vec& y) {
    const int n = s.number;
    Vec p = y;
    const double th1 = y[0];
    const double w1 = y[n];
    const Vec2 v1 = pivot_speed(s, t) + (s.length[0] * w1) * lever(th1);
    p[n] = dot(s.mass[0] * v1, s.length[0] * lever(th1)) + s.inertia[0] * w1;
    for (int i = 1; i < n; ++i) {
        const Vec2 v = carried_velocity(s, t, i, th1, w1, y[i], y[n + i]);
        p[n] += dot(s.mass[i] * v, s.distance[i] * lever(th1 + s.angle[i]));
        p[n + i] = dot(s.mass[i] * v, s.length[i] * lever(y[i])) + s.inertia[i] * y[n + i];
    }
    return p;
}

Vec initial_state(const SMRPSystem& s) { return Vec(s.initial, s.initial + 2 * s.number); }

void set_all(Vector v, int n, double value) { std::fill(v, v + n, value); }

// Every term of the equations at work, no two pendulums alike.
ParallelModel& make_driven(SMRPSystem& s, int n) {
    smrp_set_number(&s, n);
    for (int i = 0; i < n; ++i) {
        s.mass[i] = i == 0 ? 2.3 : 0.5 + 0.13 * i;
        s.length[i] = 0.3 + 0.05 * i;
        s.distance[i] = i == 0 ? 0.0 : 0.6 + 0.07 * i;
        s.angle[i] = i == 0 ? 0.0 : 0.9 * i - 0.4;
        s.inertia[i] = 0.04 + 0.01 * i;
        s.torque_bias[i] = 0.3 * std::sin(1.0 + i);
        s.torque_amplitude[i] = 0.2 + 0.1 * i;
        s.torque_frequency[i] = 0.4 + 0.15 * i;
        s.friction[i] = 0.02 + 0.01 * i;
    }
    s.x_amplitude = 0.05;
    s.y_amplitude = 0.02;
    s.x_frequency = 1.5;
    s.y_frequency = 3.0;
    return s;
}

// A state of 2n entries drawn from seed, rates of a few radians per second.
Vec some_state(int n, unsigned seed) { return random_states(n, 1, seed, 3.0).front(); }

const double kTimes[] = {0.0, 0.37, 1.21};

Disagreement both_forms(ParallelModel& s, const Vec& y0, int steps) {
    return run_both_forms(s, y0, steps, parallel_dvdt_lagrange, parallel_dvdt_hamilton, momenta);
}

// g times the sum of m (l + d) over the bodies, the scale of the energy.
double energy_scale(const ParallelModel& s) {
    double sum = 0.0;
    for (int i = 0; i < s.number; ++i) sum += s.mass[i] * (s.length[i] + s.distance[i]);
    return s.gravity * sum;
}

// Free of friction, drive and shaking, the energy of a run from y0 keeps to
// within RK4's truncation error in either form (in Hamilton's, from the
// momenta of y0, with the same energy). Returns the largest drift of the two
// relative to energy_scale.
double free_energy_drift(ParallelModel& s, const Vec& y0, int steps) {
    const Vec p0 = momenta(s, 0.0, y0);
    EXPECT_NEAR(parallel_energy_hamilton(&s, 0.0, p0.data()), parallel_energy_lagrange(&s, 0.0, y0.data()),
                1e-12 * energy_scale(s));
    const double drift = std::max(energy_drift(parallel_energy_lagrange, s, parallel_dvdt_lagrange, y0, steps),
                                  energy_drift(parallel_energy_hamilton, s, parallel_dvdt_hamilton, p0, steps));
    return drift / energy_scale(s);
}

// Over 10 s at the default step the largest deviation is about 5e-6 of the
// energy scale for the four pendulums tumbling from their start and 1e-7 for
// the ten, which start evenly spread and nearly balanced; it falls as h^4.
// The forms' truncation errors differ and the motion is chaotic, so their
// trajectories are compared over the first second, where they agree to a few
// 1e-7.
TEST(ParallelRigidPendulumModel, FreeMotionKeepsEnergyAndBothFormsAgree) {
    {
        SCOPED_TRACE("four pendulums, quadruple defaults");
        SQRPSystem quad;
        ParallelModel& s = quad;
        make_free(s);
        const Vec y0(quad.initial, quad.initial + 8);
        EXPECT_LT(free_energy_drift(s, y0, 1000), 5e-5);
        const Disagreement d = both_forms(s, y0, 100);
        EXPECT_LT(d.angle, 2e-6);
        EXPECT_LT(d.momentum, 1e-5);
    }
    {
        SCOPED_TRACE("ten pendulums, multiple defaults");
        SMRPSystem multiple;
        smrp_set_number(&multiple, 10);
        ParallelModel& s = multiple;
        make_free(s);
        EXPECT_LT(free_energy_drift(s, initial_state(multiple), 1000), 1e-6);
        const Disagreement d = both_forms(s, initial_state(multiple), 100);
        EXPECT_LT(d.angle, 2e-6);
        EXPECT_LT(d.momentum, 1e-5);
    }
}

// With torques, frictions and masses that differ from pendulum to pendulum
// and the pivot shaken, the two forms still describe one motion: started in
// motion, over one second they agree to about 1e-5.
TEST(ParallelRigidPendulumModel, DrivenMotionIsTheSameInBothForms) {
    for (const int n : {1, 2, 4, 10}) {
        SCOPED_TRACE("N = " + std::to_string(n));
        SMRPSystem record;
        const Disagreement d = both_forms(make_driven(record, n), some_state(n, 7), 100);
        EXPECT_LT(d.angle, 3e-5);
        EXPECT_LT(d.momentum, 5e-5);
    }
}

// A single pendulum is a compound pendulum about the pivot:
//   w1' = (tau1 - c1 w1 - g m1 l1 sin th1 - E1) / (m1 l1^2 + I1),
// E1 = m1 l1 (ax cos th1 + ay sin th1) from the pivot's acceleration.
TEST(ParallelRigidPendulumModel, OnePendulumIsACompoundPendulum) {
    SMRPSystem record;
    ParallelModel& s = make_driven(record, 1);
    const double m = s.mass[0];
    const double l = s.length[0];
    for (const double t : kTimes) {
        const double wx = kTwoPi * s.x_frequency;
        const double wy = kTwoPi * s.y_frequency;
        const double ax = -wx * wx * s.x_amplitude * std::sin(wx * t);
        const double ay = -wy * wy * s.y_amplitude * std::cos(wy * t);
        const double tau = s.torque_bias[0]
                           + s.torque_amplitude[0] * std::sin(kTwoPi * s.torque_frequency[0] * t);
        for (const Vec& y : random_states(1, 3, 1, 3.0)) {
            const double expected = (tau - s.friction[0] * y[1] - s.gravity * m * l * std::sin(y[0])
                                     - m * l * (ax * std::cos(y[0]) + ay * std::sin(y[0])))
                                    / (m * l * l + s.inertia[0]);
            const Vec dydt = rates(parallel_dvdt_lagrange, s, t, y);
            EXPECT_EQ(dydt[0], y[1]);
            EXPECT_NEAR(dydt[1], expected, 1e-13 * (1.0 + std::abs(expected))) << "t " << t;
        }
    }
}

// Two pendulums are the double rigid pendulum with pendulum 2's hinge at the
// same distance and angle, in both forms, at the same (th, w) or (th, p),
// driven, damped and shaken alike.
TEST(ParallelRigidPendulumModel, TwoPendulumsAreTheDoubleRigidPendulum) {
    DRPSystem drp;
    drp.mass1 = 1.7;
    drp.mass2 = 0.8;
    drp.length1 = 0.4;
    drp.length2 = 0.6;
    drp.distance = 0.9;
    drp.angle = 0.6;
    drp.inertia1 = 0.3;
    drp.inertia2 = 0.05;
    drp.torque_bias1 = 0.4;
    drp.torque_bias2 = -0.3;
    drp.torque_amplitude1 = 1.1;
    drp.torque_amplitude2 = 0.6;
    drp.torque_frequency1 = 0.7;
    drp.torque_frequency2 = 1.3;
    drp.friction1 = 0.05;
    drp.friction2 = 0.08;
    drp.x_amplitude = 0.05;
    drp.y_amplitude = 0.02;
    drp.x_frequency = 1.5;
    drp.y_frequency = 3.0;

    SMRPSystem record;
    smrp_set_number(&record, 2);
    ParallelModel& s = record;
    const double per_pendulum[9][2] = {
        {drp.mass1, drp.mass2},
        {drp.length1, drp.length2},
        {0.7, drp.distance},  // pendulum 1's entries enter nothing
        {-2.0, drp.angle},
        {drp.inertia1, drp.inertia2},
        {drp.torque_bias1, drp.torque_bias2},
        {drp.torque_amplitude1, drp.torque_amplitude2},
        {drp.torque_frequency1, drp.torque_frequency2},
        {drp.friction1, drp.friction2},
    };
    const Vector fields[9] = {s.mass,        s.length,           s.distance,
                              s.angle,       s.inertia,          s.torque_bias,
                              s.torque_amplitude, s.torque_frequency, s.friction};
    for (int f = 0; f < 9; ++f) {
        fields[f][0] = per_pendulum[f][0];
        fields[f][1] = per_pendulum[f][1];
    }
    s.x_amplitude = drp.x_amplitude;
    s.y_amplitude = drp.y_amplitude;
    s.x_frequency = drp.x_frequency;
    s.y_frequency = drp.y_frequency;

    const DvdtFunction drp_forms[] = {drp_dvdt_lagrange, drp_dvdt_hamilton};
    expect_rates_of_two_bodies(s, kForms, drp, drp_forms, kTimes, random_states(2, 4, 1, 3.0));
}

// A carried pendulum without mass exerts nothing on pendulum 1 (M1k = 0) and
// turns under its own torque and friction alone, w' = (tau - c w) / I. The
// rest of the system moves as if it were not there.
TEST(ParallelRigidPendulumModel, MasslessCarriedPendulumTurnsOnItsOwn) {
    SMRPSystem record;
    ParallelModel& s = make_driven(record, 4);
    const int ghost = 2;  // pendulum 3
    s.mass[ghost] = 0.0;

    SMRPSystem pendulums_1_2_and_4;
    ParallelModel& without = make_driven(pendulums_1_2_and_4, 3);
    const int kept[3] = {0, 1, 3};
    for (int j = 0; j < 3; ++j) {
        const int i = kept[j];
        without.mass[j] = s.mass[i];
        without.length[j] = s.length[i];
        without.distance[j] = s.distance[i];
        without.angle[j] = s.angle[i];
        without.inertia[j] = s.inertia[i];
        without.torque_bias[j] = s.torque_bias[i];
        without.torque_amplitude[j] = s.torque_amplitude[i];
        without.torque_frequency[j] = s.torque_frequency[i];
        without.friction[j] = s.friction[i];
    }

    for (const double t : kTimes) {
        const double tau = s.torque_bias[ghost]
                           + s.torque_amplitude[ghost]
                                 * std::sin(kTwoPi * s.torque_frequency[ghost] * t);
        SCOPED_TRACE("t " + std::to_string(t));
        for (const Vec& y : random_states(4, 3, 1, 3.0)) {
            const Vec y3 = {y[0], y[1], y[3], y[4], y[5], y[7]};
            for (const Form& form : kForms) {
                SCOPED_TRACE(form.name);
                const Vec dydt = rates(form.dvdt, s, t, y);
                const Vec reduced = rates(form.dvdt, without, t, y3);
                for (int j = 0; j < 3; ++j) {
                    EXPECT_NEAR(dydt[kept[j]], reduced[j], 1e-13 * (1.0 + std::abs(reduced[j])));
                    EXPECT_NEAR(dydt[4 + kept[j]], reduced[3 + j],
                                1e-13 * (1.0 + std::abs(reduced[3 + j])));
                }
            }
            // Lagrange: w' = (tau - c w) / I. Hamilton: with no mass the
            // momentum is the spin alone, th' = p / I, and p' = tau - c th'.
            const double c = s.friction[ghost];
            const double inertia = s.inertia[ghost];
            const double w = y[4 + ghost];
            EXPECT_NEAR(rates(parallel_dvdt_lagrange, s, t, y)[4 + ghost], (tau - c * w) / inertia,
                        1e-13);
            const Vec hamilton = rates(parallel_dvdt_hamilton, s, t, y);
            EXPECT_NEAR(hamilton[ghost], w / inertia, 1e-13);
            EXPECT_NEAR(hamilton[4 + ghost], tau - c * (w / inertia), 1e-13);
        }
    }
}

// Pendulum 1 turns about the pivot: its own hinge distance and angle entries
// are kept for the pages and enter neither the equations nor the energy.
TEST(ParallelRigidPendulumModel, FirstPendulumsDistanceAndAngleChangeNothing) {
    SMRPSystem record;
    ParallelModel& s = make_driven(record, 4);
    SMRPSystem changed_record;
    ParallelModel& changed = make_driven(changed_record, 4);
    changed.distance[0] = 3.5;
    changed.angle[0] = -1.2;
    for (const double t : kTimes) {
        const Vec y = some_state(4, 11);
        for (const Form& form : kForms) {
            SCOPED_TRACE(form.name);
            EXPECT_EQ(rates(form.dvdt, s, t, y), rates(form.dvdt, changed, t, y));
        }
        EXPECT_EQ(parallel_energy_lagrange(&s, t, y.data()),
                  parallel_energy_lagrange(&changed, t, y.data()));
        EXPECT_EQ(parallel_energy_hamilton(&s, t, y.data()),
                  parallel_energy_hamilton(&changed, t, y.data()));
    }
}

// The scratch is written before it is read: what an earlier evaluation (or
// anything else) left in `work` does not change the next one.
TEST(ParallelRigidPendulumModel, EvaluationsDoNotDependOnWhatWorkHolds) {
    SMRPSystem clean_record;
    ParallelModel& clean = make_driven(clean_record, 6);
    SMRPSystem used_record;
    ParallelModel& used = make_driven(used_record, 6);
    const Vec y = some_state(6, 5);
    for (const Form& form : kForms) {
        SCOPED_TRACE(form.name);
        std::fill(std::begin(clean.work), std::end(clean.work), 0.0);
        rates(form.dvdt, used, 0.2, some_state(6, 6));
        for (int i = 0; i < 14; ++i) used.work[i] += 1e3 * (i + 1);
        EXPECT_EQ(rates(form.dvdt, used, 0.37, y), rates(form.dvdt, clean, 0.37, y));
    }
}

// The Lagrange derivative is the two public halves, bit for bit: pendulum
// 1's acceleration, then each carried pendulum's, at every number of
// pendulums and with every term switched on.
TEST(ParallelRigidPendulumModel, LagrangeFormIsItsTwoHalvesBitForBit) {
    for (const int n : {1, 2, 7, 300}) {
        SMRPSystem record;
        ParallelModel& s = make_driven(record, n);
        const Vec y = some_state(n, 3 + n);
        for (const double t : {0.0, 0.37, 2.5}) {
            const Vec whole = rates(parallel_dvdt_lagrange, s, t, y);
            clear_fp_errors();
            EXPECT_EQ(whole[static_cast<std::size_t>(n)], parallel_accel_first(&s, t, y.data()));
            for (int k = 2; k <= n; ++k)
                ASSERT_EQ(whole[static_cast<std::size_t>(n + k - 1)], parallel_accel_other(&s, k, t, y.data()))
                    << "pendulum " << k << " of " << n;
        }
    }
}

// Zero canonical momenta mean rest only while the pivot stands still: shaken
// along x, at t = 0 the bodies start with the rates whose momenta vanish.
// Along y the pivot is at a turning point at t = 0.
TEST(ParallelRigidPendulumModel, ZeroMomentaAreRestOnlyWhileThePivotStandsStill) {
    struct Row {
        const char* name;
        double x_amplitude, y_amplitude;
        bool moving;
    };
    const Row rows[] = {{"x shaking", 0.1, 0.0, true}, {"y shaking", 0.0, 0.1, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SQRPSystem quad;
        ParallelModel& s = quad;
        s.x_amplitude = row.x_amplitude;
        s.y_amplitude = row.y_amplitude;
        const Vec initial(quad.initial, quad.initial + 8);

        const Vec hamilton = rates(parallel_dvdt_hamilton, s, 0.0, initial);
        Vec motion = initial;
        double fastest = 0.0;
        for (int k = 0; k < 4; ++k) {
            fastest = std::max(fastest, std::abs(hamilton[k]));
            motion[4 + k] = hamilton[k];
        }
        // Pendulum 4 points along the x shaking, which does not turn it; the
        // others start to turn.
        EXPECT_EQ(fastest > 0.1, row.moving) << fastest;
        if (!row.moving) {
            EXPECT_EQ(fastest, 0.0);
        }
        const Vec p = momenta(s, 0.0, motion);
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(p[4 + k], 0.0, 1e-13) << k;

        const Vec lagrange = rates(parallel_dvdt_lagrange, s, 0.0, initial);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(lagrange[k], 0.0) << k;
    }
}

// A divisor made 0 is a division by zero in either form and at any state: a
// carried pendulum with neither mass nor inertia (Mkk = 0), or pendulum 1 with
// no inertia about the pivot while every hinge is on it (D = 0).
TEST(ParallelRigidPendulumModel, ZeroDivisorIsADivisionByZero) {
    struct Row {
        const char* name;
        void (*spoil)(SMRPSystem&);
    };
    const Row rows[] = {
        {"carried pendulum without mass or inertia",
         [](SMRPSystem& s) {
             s.mass[2] = 0.0;
             s.inertia[2] = 0.0;
         }},
        {"pendulum 1 without inertia about the pivot",
         [](SMRPSystem& s) {
             s.length[0] = 0.0;
             s.inertia[0] = 0.0;
             set_all(s.distance, s.number, 0.0);
         }},
    };
    for (const Row& row : rows) {
        SMRPSystem record;
        ParallelModel& s = make_driven(record, 4);
        row.spoil(record);
        const Vec states[] = {some_state(4, 3), initial_state(record)};
        for (const Vec& y : states) {
            for (const Form& form : kForms) {
                SCOPED_TRACE(std::string(row.name) + ", " + form.name);
                clear_fp_errors();
                Vec dydt(8, 0.0);
                EXPECT_EQ(fp_error_kind([&] { form.dvdt(&s, 0.3, y.data(), dydt.data()); }),
                          FloatingPointError::Kind::DivisionByZero);
            }
            clear_fp_errors();
            EXPECT_EQ(fp_error_kind([&] { parallel_energy_hamilton(&s, 0.3, y.data()); }),
                      FloatingPointError::Kind::DivisionByZero);
        }
    }
}

// With the pivot at rest the energy changes only by the power of the drive and
// the friction, sum (tau_k - c_k w_k) w_k, gravity and the hinges doing no
// work. The rate is taken by a finite difference along the flow.
TEST(ParallelRigidPendulumModel, EnergyChangesByThePowerOfDriveAndFriction) {
    for (const int n : {1, 4, 10}) {
        SMRPSystem record;
        ParallelModel& s = make_driven(record, n);
        s.x_amplitude = 0.0;
        s.y_amplitude = 0.0;
        const std::vector<Vec> states = random_states(n, 3, 1, 3.0);
        for (int f = 0; f < 2; ++f) {
            for (int trial = 0; trial < 3; ++trial) {
                SCOPED_TRACE("N = " + std::to_string(n) + ", " + kForms[f].name + ", trial " + std::to_string(trial));
                const double t = 0.3 * (trial + 1);
                const Vec& y = states[static_cast<std::size_t>(trial)];
                const Vec dydt = rates(kForms[f].dvdt, s, t, y);
                // The angle's rate in either form.
                const double power = drive_and_friction_power(s, t, dydt.data());
                EXPECT_NEAR(energy_rate_along_flow(kEnergies[f], s, t, y, dydt, 3e-5), power,
                            1e-9 * (std::abs(power) + energy_scale(s)));
            }
        }
    }
}

// The same motion has the same energy in both forms, the pivot moving or not:
// Hamilton's recovers the rates from the momenta of that motion.
TEST(ParallelRigidPendulumModel, BothFormsGiveTheSameEnergy) {
    for (const int n : {1, 4, 10}) {
        SCOPED_TRACE("N = " + std::to_string(n));
        SMRPSystem record;
        ParallelModel& s = make_driven(record, n);
        for (const double t : kTimes) {
            const Vec y = some_state(n, 9);
            const Vec p = momenta(s, t, y);
            const double e = parallel_energy_lagrange(&s, t, y.data());
            EXPECT_NEAR(parallel_energy_hamilton(&s, t, p.data()), e,
                        1e-12 * (std::abs(e) + energy_scale(s)));
        }
    }
}

// Every body at rest with all angles 0, so that each hangs straight down from
// its hinge: the energy is -g sum m (depth of the centre of mass), shifted by
// the pivot's height and by its kinetic energy when it moves.
TEST(ParallelRigidPendulumModel, BodiesAtRestHangingDownHaveTheEnergyOfTheirDepth) {
    const double g = 9.80665;
    struct Row {
        const char* name;
        int n;  // 0: the quadruple record
        double x_amplitude, y_amplitude, t;
        double expected;
    };
    // Quadruple: centre of mass 1 at depth 0.2 (mass 5), hinges 2 and 3
    // level with the pivot and their centres 0.5 below (mass 1 each), hinge 4
    // at depth 1 under the pivot and its centre sqrt(2)/4 lower (mass 2).
    const double quadruple = -g * (5 * 0.2 + 0.5 + 0.5 + 2 * (1 + 0.3535533905932738));
    // Two pendulums: 5 at depth 0.5, and 1 hinged at depth 1, centre at 1.5.
    const double two = -g * (5 * 0.5 + 1.5);
    // At t = 0 the y shaking lifts the pivot by its amplitude with no speed,
    // and a quarter period later passes the rest position at 2 pi fy Ay; the
    // x shaking starts from the rest position at 2 pi fx Ax.
    const double vx = kTwoPi * 1.0 * 0.1;
    const double vy = kTwoPi * 20.0 * 0.1;
    const double quarter = 0.25 / 20.0;
    const Row rows[] = {
        {"one pendulum", 1, 0.0, 0.0, 0.0, -g * 5 * 0.5},
        {"two pendulums", 2, 0.0, 0.0, 0.0, two},
        {"two pendulums, pivot lifted", 2, 0.0, 0.1, 0.0, two + g * 6 * 0.1},
        {"two pendulums, pivot moving sideways", 2, 0.1, 0.0, 0.0, two + 0.5 * 6 * vx * vx},
        {"two pendulums, pivot moving down", 2, 0.0, 0.1, quarter, two + 0.5 * 6 * vy * vy},
        {"quadruple", 0, 0.0, 0.0, 0.0, quadruple},
        {"quadruple, pivot lifted", 0, 0.0, 0.1, 0.0, quadruple + g * 9 * 0.1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SQRPSystem quad;
        SMRPSystem multiple;
        ParallelModel* s = &quad;
        if (row.n > 0) {
            smrp_set_number(&multiple, row.n);
            s = &multiple;
        }
        s->x_amplitude = row.x_amplitude;
        s->y_amplitude = row.y_amplitude;
        const int n = s->number;
        const Vec rest(2 * n, 0.0);
        const double e = parallel_energy_lagrange(s, row.t, rest.data());
        EXPECT_NEAR(e, row.expected, 1e-12 * std::abs(row.expected));
        const Vec p = momenta(*s, row.t, rest);
        EXPECT_NEAR(parallel_energy_hamilton(s, row.t, p.data()), row.expected,
                    1e-12 * std::abs(row.expected));
    }
}

// ----- the number of pendulums -----

double degrees(double radians) { return radians * 180.0 / kPi; }

// The defaults for n pendulums: hinges of 2..n evenly round the unit circle
// (divisor n - 1), the last at 360 degrees; initial angles evenly by 2 pi / n
// from pi/2 (divisor n).
TEST(ParallelRigidPendulumModel, SetNumberWritesTheDefaults) {
    struct Row {
        int n;
        std::vector<double> hinge_degrees;  // pendulums 2..n
        std::vector<double> initial_angles;
    };
    const Row rows[] = {
        {1, {}, {kPi / 2}},
        {2, {360}, {kPi / 2, 1.5 * kPi}},
        {4, {120, 240, 360}, {kPi / 2, kPi, 1.5 * kPi, 2 * kPi}},
        {10,
         {40, 80, 120, 160, 200, 240, 280, 320, 360},
         {0.5 * kPi, 0.7 * kPi, 0.9 * kPi, 1.1 * kPi, 1.3 * kPi, 1.5 * kPi, 1.7 * kPi, 1.9 * kPi,
          2.1 * kPi, 2.3 * kPi}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("N = " + std::to_string(row.n));
        SMRPSystem s;
        s.x_offset = 0.3;
        s.y_offset = -0.2;
        smrp_set_number(&s, row.n);
        const int n = row.n;
        ASSERT_EQ(s.number, n);
        EXPECT_EQ(s.mass[0], 5.0);
        EXPECT_EQ(s.distance[0], 0.0);
        EXPECT_EQ(s.angle[0], 0.0);
        for (int i = 0; i < n; ++i) {
            SCOPED_TRACE("pendulum " + std::to_string(i + 1));
            if (i > 0) {
                EXPECT_EQ(s.mass[i], 1.0);
                EXPECT_EQ(s.distance[i], 1.0);
                EXPECT_NEAR(degrees(s.angle[i]), row.hinge_degrees[i - 1], 1e-12);
            }
            EXPECT_EQ(s.length[i], 0.5);
            EXPECT_EQ(s.inertia[i], 0.1);
            EXPECT_EQ(s.torque_bias[i], 0.0);
            EXPECT_EQ(s.torque_amplitude[i], 0.0);
            EXPECT_EQ(s.torque_frequency[i], 0.5);
            EXPECT_EQ(s.friction[i], 0.01);
            EXPECT_NEAR(s.initial[i], row.initial_angles[i], 1e-14);
            EXPECT_EQ(s.initial[n + i], 0.0);
            EXPECT_EQ(s.hinge_points[i].x, 0.0);
            EXPECT_EQ(s.hinge_points[i].y, 0.0);
            EXPECT_EQ(s.center_points[i].x, 0.0);
            EXPECT_EQ(s.center_points[i].y, 0.0);
        }
        for (int i = 0; i < 2 * n; ++i) {
            EXPECT_EQ(s.state[i], 0.0);
            EXPECT_EQ(s.next[i], 0.0);
        }
        EXPECT_EQ(s.x_offset, 0.0);
        EXPECT_EQ(s.y_offset, 0.0);
    }
}

// What a record holds, arrays by pointer and by content, for comparing it
// before and after.
Snapshot snapshot(const SMRPSystem& s) {
    const int n = s.number;
    Snapshot shot;
    for (const double* v : {s.mass, s.length, s.distance, s.angle, s.inertia, s.torque_bias, s.torque_amplitude,
                            s.torque_frequency, s.friction}) {
        shot.add(v, n);
    }
    for (const double* v : {s.initial, s.state, s.next}) shot.add(v, 2 * n);
    shot.add(s.hinge_points, n);
    shot.add(s.center_points, n);
    shot.add({static_cast<double>(n), s.x_offset, s.y_offset, s.x_amplitude, s.y_amplitude, s.x_frequency,
              s.y_frequency, s.gravity, s.step, s.t0, static_cast<double>(s.count), static_cast<double>(s.drag),
              s.dvdt == parallel_dvdt_hamilton ? 1.0 : 0.0});
    return shot;
}

// Every value a page can edit, changed from its default.
void edit_everything(SMRPSystem& s) {
    const int n = s.number;
    const Vector fields[] = {s.mass,    s.length,      s.distance,         s.angle,
                             s.inertia, s.torque_bias, s.torque_amplitude, s.torque_frequency,
                             s.friction};
    for (const Vector v : fields) {
        for (int i = 0; i < n; ++i) v[i] += 0.25 * (i + 1);
    }
    for (int i = 0; i < 2 * n; ++i) {
        s.initial[i] += 0.5;
        s.state[i] = 1.0 + i;
        s.next[i] = 2.0 + i;
    }
    for (int i = 0; i < n; ++i) {
        s.hinge_points[i] = {10.0 + i, 20.0};
        s.center_points[i] = {30.0, 40.0 + i};
    }
    s.x_offset = 0.7;
    s.y_offset = -0.4;
}

// Committing a number again, larger, smaller or the same, leaves nothing of
// the earlier per-pendulum values or the pivot's rest offset; the excitation,
// gravity, step, form, time bookkeeping and drag target keep theirs.
TEST(ParallelRigidPendulumModel, SetNumberAgainRestoresEveryDefault) {
    for (const int before : {4, 10, 13}) {
        SCOPED_TRACE("from " + std::to_string(before));
        SMRPSystem s;
        smrp_set_number(&s, before);
        edit_everything(s);
        s.x_amplitude = 0.1;
        s.y_amplitude = 0.2;
        s.x_frequency = 3.0;
        s.y_frequency = 4.0;
        s.gravity = 1.6;
        s.step = 0.005;
        s.dvdt = parallel_dvdt_hamilton;
        s.count = 17;
        s.t0 = 2.5;
        s.drag = 3;
        smrp_set_number(&s, 10);

        SMRPSystem fresh;
        fresh.x_amplitude = 0.1;
        fresh.y_amplitude = 0.2;
        fresh.x_frequency = 3.0;
        fresh.y_frequency = 4.0;
        fresh.gravity = 1.6;
        fresh.step = 0.005;
        fresh.dvdt = parallel_dvdt_hamilton;
        fresh.count = 17;
        fresh.t0 = 2.5;
        fresh.drag = 3;
        smrp_set_number(&fresh, 10);

        EXPECT_EQ(snapshot(s).values, snapshot(fresh).values);
    }
}

// Lets every allocation through again at the end of a test, however it ends.
struct AllocationsAllowed {
    ~AllocationsAllowed() { fail_allocations_after(-1); }
};

// The number commit takes fourteen arrays from the heap. Whichever of them is
// refused, the record keeps every array, every value and its number; an
// impossible number is refused before anything is allocated.
TEST(ParallelRigidPendulumModel, RefusedAllocationLeavesTheRecordAsItWas) {
    AllocationsAllowed allowed;
    for (const int before : {0, 4}) {
        SMRPSystem s;
        if (before > 0) {
            smrp_set_number(&s, before);
            edit_everything(s);
        }
        SCOPED_TRACE("from " + std::to_string(before));
        s.count = 5;
        s.t0 = 1.5;
        expect_impossible_numbers_refused(s, smrp_set_number, {INT_MAX}, snapshot);
        EXPECT_EQ(refusals_before_taken(s, smrp_set_number, 10, snapshot), 14);
        EXPECT_EQ(s.number, 10);
    }
}

}  // namespace
