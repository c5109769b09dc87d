// SPDX-License-Identifier: GPL-3.0-or-later
// The multiple rigid pendulum's equations of motion, checked against the
// mechanics of a chain of rigid bodies: centres of mass and hinges are placed
// here from the geometry, and momenta follow from their velocities, not from
// the model's own mass matrix. Energy is kept when nothing drives or damps the
// chain and changes at the power of the torques otherwise; two links are the
// double rigid pendulum, and point bodies on their own centres are the
// multiple pendulum.
#include "models/cmrp_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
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
#include "models/cmp_model.h"

namespace {

constexpr Form kForms[] = {{"Lagrange", cmrp_dvdt_lagrange}, {"Hamilton", cmrp_dvdt_hamilton}};
constexpr double (*kEnergies[])(const CMRPSystem*, double, const double*) = {cmrp_energy_lagrange,
                                                                             cmrp_energy_hamilton};

double energy(DvdtFunction dvdt, const CMRPSystem& s, double t, const Vec& y) {
    return dvdt == cmrp_dvdt_lagrange ? cmrp_energy_lagrange(&s, t, y.data())
                                      : cmrp_energy_hamilton(&s, t, y.data());
}

// Lab-frame velocities of the centres of mass at angles th and rates w, the
// pivot moving by (Ax sin(2 pi fx t), Ay cos(2 pi fy t)): each hinge moves
// with the one above it plus d w along the lever of th + a.
std::vector<Vec2> velocities(const CMRPSystem& s, double t, const Vec& y) {
    const int n = s.number;
    std::vector<Vec2> v(n);
    Vec2 hinge = pivot_speed(s, t);
    for (int i = 0; i < n; ++i) {
        v[i] = hinge + (s.length[i] * y[n + i]) * lever(y[i]);
        hinge = hinge + (s.distance[i] * y[n + i]) * lever(y[i] + s.angle[i]);
    }
    return v;
}

// Canonical momenta dT/dw: the momentum of pendulum i's centre of mass on its
// lever, its spin I w, and the momenta of everything hanging below on the
// lever of its far hinge.
Vec with_momenta(const CMRPSystem& s, double t, const Vec& lagrange) {
    const int n = s.number;
    const std::vector<Vec2> v = velocities(s, t, lagrange);
    Vec y = lagrange;
    for (int i = 0; i < n; ++i) {
        const double th = lagrange[i];
        double p = dot(s.mass[i] * v[i], s.length[i] * lever(th)) + s.inertia[i] * lagrange[n + i];
        for (int k = i + 1; k < n; ++k) {
            p += dot(s.mass[k] * v[k], s.distance[i] * lever(th + s.angle[i]));
        }
        y[n + i] = p;
    }
    return y;
}

// Every term at work and no two pendulums alike.
void make_driven(CMRPSystem& s, int n) {
    cmrp_set_number(&s, n);
    for (int i = 0; i < n; ++i) {
        s.mass[i] = 1.7 - 0.15 * i;
        s.length[i] = 0.4 + 0.07 * i;
        s.distance[i] = 0.9 - 0.05 * i;
        s.angle[i] = 0.6 - 0.45 * i;
        s.inertia[i] = 0.3 - 0.03 * i;
        s.torque_bias[i] = 0.4 - 0.15 * i;
        s.torque_amplitude[i] = 1.1 - 0.1 * i;
        s.torque_frequency[i] = 0.7 + 0.3 * i;
        s.friction[i] = 0.05 + 0.01 * i;
    }
    s.x_amplitude = 0.05;
    s.y_amplitude = 0.02;
    s.x_frequency = 1.5;
    s.y_frequency = 3.0;
    cmrp_update_tail_mass(&s);
    cmrp_update_mass_diagonal(&s);
}

const double kTimes[] = {0.0, 0.37, 1.21};

// One pendulum: M = (m l^2 + I), and with the pivot moving at v and
// accelerating at acc
//   w' = (-m l (acc_x cos th + acc_y sin th) - m g l sin th + tau - c w) / (m l^2 + I),
//   p = (m l^2 + I) w + m l (v_x cos th + v_y sin th),
//   p' = w m l (v_y cos th - v_x sin th) - m g l sin th + tau - c w,
//   E = 1/2 (m l^2 + I) w^2 + m l w (v_x cos th + v_y sin th) + 1/2 m |v|^2
//       + m g (y_pivot - l cos th).
// Its distance and angle lead nowhere, so wild values change nothing.
TEST(CmrpModel, SinglePendulumFollowsItsFormula) {
    CMRPSystem s;
    make_driven(s, 1);
    s.distance[0] = 1e6;
    s.angle[0] = -7.0;
    cmrp_update_mass_diagonal(&s);
    const double m = s.mass[0];
    const double l = s.length[0];
    const double J = m * l * l + s.inertia[0];
    const double g = s.gravity;
    for (const double t : kTimes) {
        for (const Vec& y : random_states(1, 4, 1, 2.0)) {
            const double th = y[0];
            const double w = y[1];
            SCOPED_TRACE("t " + std::to_string(t) + ", th " + std::to_string(th));
            const PivotMotion acc = pivot_acceleration(s, t);
            const Vec2 v = pivot_speed(s, t);
            const double tau = drive_torque(s.torque_bias[0], s.torque_amplitude[0],
                                            s.torque_frequency[0], t);
            const double own = -m * g * l * std::sin(th) + tau - s.friction[0] * w;
            const double along_v = v.x * std::cos(th) + v.y * std::sin(th);
            const double p = J * w + m * l * along_v;

            expect_near(rates(cmrp_dvdt_lagrange, s, t, y),
                        {w, (-m * l * (acc.x * std::cos(th) + acc.y * std::sin(th)) + own) / J},
                        1e-13);
            expect_near(rates(cmrp_dvdt_hamilton, s, t, {th, p}),
                        {w, w * m * l * (v.y * std::cos(th) - v.x * std::sin(th)) + own}, 1e-13);

            const double height = s.y_amplitude * std::cos(kTwoPi * s.y_frequency * t) - l * std::cos(th);
            const double e = 0.5 * J * w * w + m * l * w * along_v + 0.5 * m * dot(v, v) + m * g * height;
            EXPECT_NEAR(cmrp_energy_lagrange(&s, t, y.data()), e, 1e-13 * (1.0 + std::abs(e)));
            const Vec hamilton{th, p};
            EXPECT_NEAR(cmrp_energy_hamilton(&s, t, hamilton.data()), e, 1e-13 * (1.0 + std::abs(e)));
        }
    }
}

// The sense of the vertical shaking: the pivot starts at the top of its swing
// (displacement +A upward), accelerating downward at A (2 pi f)^2, so a
// horizontal pendulum feels gravity reduced by that much; shaken hard enough
// it is thrown upward.
TEST(CmrpModel, VerticalShakingActsAgainstGravityAtTheTop) {
    struct Row {
        const char* name;
        double amplitude, frequency;
    };
    const Row rows[] = {{"gentle", 0.001, 5.0}, {"hard", 0.02, 20.0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CMRPSystem s;
        cmrp_set_number(&s, 1);
        s.mass[0] = 1.3;
        s.length[0] = 0.7;
        s.inertia[0] = 0.2;
        s.friction[0] = 0.0;
        s.y_amplitude = row.amplitude;
        s.y_frequency = row.frequency;
        cmrp_update_tail_mass(&s);
        cmrp_update_mass_diagonal(&s);
        const double m = 1.3;
        const double l = 0.7;
        const double w2 = (kTwoPi * row.frequency) * (kTwoPi * row.frequency);
        const double expected = m * l * (row.amplitude * w2 - s.gravity) / (m * l * l + 0.2);
        const Vec dydt = rates(cmrp_dvdt_lagrange, s, 0.0, {kPi / 2, 0.0});
        EXPECT_NEAR(dydt[1], expected, 1e-13 * std::abs(expected));
        EXPECT_EQ(dydt[1] > 0.0, row.amplitude * w2 > s.gravity);
    }
}

// A single pendulum hanging straight down, at rest, undriven and unshaken.
TEST(CmrpModel, HangingSinglePendulumStaysAtRest) {
    CMRPSystem s;
    cmrp_set_number(&s, 1);
    for (const Form& form : kForms) {
        SCOPED_TRACE(form.name);
        const Vec dydt = rates(form.dvdt, s, 0.37, {0.0, 0.0});
        EXPECT_EQ(dydt[0], 0.0);
        EXPECT_EQ(dydt[1], 0.0);
    }
}

// With every centre of mass straight below its hinge the default chain still
// moves: each pendulum but the last carries the rest of the chain on a hinge
// turned by (i + 1) pi / n off its axis, so gravity pulls it by
// G_i = S_{i+1} g d_i sin(angle_i). At rest the momenta change at exactly -G_i,
// while the rates are still zero.
TEST(CmrpModel, DefaultChainIsNotInEquilibriumHangingStraight) {
    const int n = 6;
    CMRPSystem s;
    cmrp_set_number(&s, n);
    const Vec rest(2 * n, 0.0);

    const Vec hamilton = rates(cmrp_dvdt_hamilton, s, 0.0, rest);
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(hamilton[i], 0.0);
        const double carried = n - i - 1;
        EXPECT_NEAR(hamilton[n + i], -carried * s.gravity * std::sin((i + 1) * kPi / n), 1e-12);
    }
    EXPECT_LT(hamilton[n], -1.0);

    const Vec lagrange = rates(cmrp_dvdt_lagrange, s, 0.0, rest);
    double fastest = 0.0;
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(lagrange[i], 0.0);
        fastest = std::max(fastest, std::abs(lagrange[n + i]));
    }
    EXPECT_GT(fastest, 1.0);
}

// Fed the momenta of the geometry, p = M w + B(v), Hamilton's form returns the
// rates w, and both energies are the same, with everything shaken and driven.
TEST(CmrpModel, HamiltonFormRecoversTheRatesAndTheEnergy) {
    const int n = 6;
    CMRPSystem s;
    make_driven(s, n);
    for (const double t : kTimes) {
        for (const Vec& y : random_states(n, 5, 2, 2.0)) {
            SCOPED_TRACE("t " + std::to_string(t));
            const Vec p = with_momenta(s, t, y);
            const Vec dydt = rates(cmrp_dvdt_hamilton, s, t, p);
            for (int i = 0; i < n; ++i) EXPECT_NEAR(dydt[i], y[n + i], 1e-12) << i;
            const double e = cmrp_energy_lagrange(&s, t, y.data());
            EXPECT_NEAR(cmrp_energy_hamilton(&s, t, p.data()), e, 1e-12 * (1.0 + std::abs(e)));
        }
    }
}

// The last pendulum's far hinge carries nothing: its distance and angle can
// take any value without changing either derivative or energy, to the bit.
TEST(CmrpModel, LastDistanceAndAngleChangeNothing) {
    const int n = 6;
    CMRPSystem s;
    make_driven(s, n);
    CMRPSystem other;
    make_driven(other, n);
    other.distance[n - 1] = -123.0;
    other.angle[n - 1] = 4.5;
    cmrp_update_mass_diagonal(&other);
    for (const Form& form : kForms) {
        SCOPED_TRACE(form.name);
        for (const double t : kTimes) {
            for (const Vec& y : random_states(n, 3, 3, 2.0)) {
                EXPECT_EQ(rates(form.dvdt, s, t, y), rates(form.dvdt, other, t, y));
                EXPECT_EQ(energy(form.dvdt, s, t, y), energy(form.dvdt, other, t, y));
            }
        }
    }
}

// The default chain of six, free of friction, let go from the reset pose: its
// off-axis hinges set it swinging, soon chaotic, with rates past 20 rad per
// unit time. Over 10 s at the default step either form keeps its energy to
// RK4's truncation error, about 4.5e-4 of g sum m (l + d), falling as h^4.
// The two forms' truncation errors differ and the chaos amplifies the
// difference, so their trajectories are compared over the first second, where
// they agree to about 5e-7 rad, 16 times better at half the step.
TEST(CmrpModel, FreeMotionKeepsEnergyAndBothFormsAgree) {
    const int n = 6;
    CMRPSystem s;
    cmrp_set_number(&s, n);
    for (int i = 0; i < n; ++i) s.friction[i] = 0.0;
    const Vec y0(2 * n, 0.0);
    double scale = 0.0;
    for (int i = 0; i < n; ++i) scale += s.gravity * s.mass[i] * (s.length[i] + s.distance[i]);

    for (int f = 0; f < 2; ++f) {
        SCOPED_TRACE(kForms[f].name);
        EXPECT_LT(energy_drift(kEnergies[f], s, kForms[f].dvdt, y0, 1000) / scale, 1e-3);
    }
    expect_both_forms_converge(s, y0, cmrp_dvdt_lagrange, cmrp_dvdt_hamilton, with_momenta, 2e-6, 1e-5);
}

// With every torque, friction and the shaking on, and no two pendulums alike,
// the two forms still describe one motion: started in motion, they part by
// about 2.4e-4 rad in the first second at the default step, and by 15 times
// less at half the step, as truncation error does.
TEST(CmrpModel, DrivenMotionIsTheSameInBothForms) {
    CMRPSystem s;
    make_driven(s, 6);
    expect_both_forms_converge(s, {0.4, -1.1, 0.7, 0.2, -0.5, 0.9, 1.5, -0.8, 0.3, -0.6, 1.0, -0.4},
                               cmrp_dvdt_lagrange, cmrp_dvdt_hamilton, with_momenta, 1e-3, 1e-2);
}

// With the pivot at rest the energy changes only by the work of drive and
// friction on each pendulum's own angle: dE/dt = sum (tau_k - c_k w_k) w_k.
// The rate is taken by a central difference of the energy along the
// derivative, at a fixed t.
TEST(CmrpModel, EnergyChangesAtThePowerOfDriveAndFriction) {
    const int n = 6;
    CMRPSystem s;
    make_driven(s, n);
    s.x_amplitude = 0.0;
    s.y_amplitude = 0.0;
    for (int f = 0; f < 2; ++f) {
        SCOPED_TRACE(kForms[f].name);
        for (const double t : kTimes) {
            for (const Vec& lagrange : random_states(n, 4, 5, 2.0)) {
                const Vec y = f == 0 ? lagrange : with_momenta(s, t, lagrange);
                const double rate =
                    energy_rate_along_flow(kEnergies[f], s, t, y, rates(kForms[f].dvdt, s, t, y), 1e-6);
                const double power = drive_and_friction_power(s, t, lagrange.data() + n);
                EXPECT_NEAR(rate, power, 1e-6 * (1.0 + std::abs(power)));
            }
        }
    }
}

// Hanging straight down at rest every body has only its potential energy,
// -m g times its depth below the pivot's rest position, shifted by the
// pivot's displacement; at t = 0 the vertical shaking is at its top and
// momentarily still, so the momenta are zero too.
TEST(CmrpModel, ChainHangingAtRestHasOnlyItsDepth) {
    struct Row {
        const char* name;
        double y_amplitude;
    };
    const Row rows[] = {{"pivot still", 0.0}, {"pivot at the top of its shaking", 0.03}};
    const int n = 4;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CMRPSystem s;
        make_driven(s, n);
        make_free(s);
        s.y_amplitude = row.y_amplitude;
        s.y_frequency = 7.0;
        for (int i = 0; i < n; ++i) s.angle[i] = 0.0;
        double expected = 0.0;
        double hinge_depth = 0.0;
        for (int i = 0; i < n; ++i) {
            expected += s.mass[i] * s.gravity * (row.y_amplitude - (hinge_depth + s.length[i]));
            hinge_depth += s.distance[i];
        }
        const Vec rest(2 * n, 0.0);
        for (const Form& form : kForms) {
            SCOPED_TRACE(form.name);
            EXPECT_NEAR(energy(form.dvdt, s, 0.0, rest), expected, 1e-13 * std::abs(expected));
        }
    }
}

// In the pivot's frame its acceleration acc adds the inertial field -acc to
// gravity: the shaken chain moves at each instant like a still one under the
// gravity g_eff = (-acc_x, -g - acc_y), its angles measured from the
// direction of g_eff. A pivot falling freely leaves no gravity at all.
TEST(CmrpModel, PivotAccelerationActsAsGravity) {
    struct Row {
        const char* name;
        double t, x_amplitude, x_frequency, y_amplitude, y_frequency;
    };
    const double g = 9.80665;
    const Row rows[] = {
        {"free fall", 0.0, 0.0, 1.0, g / ((kTwoPi * 20.0) * (kTwoPi * 20.0)), 20.0},
        {"sideways", 0.25, 0.1, 1.0, 0.0, 20.0},
        {"both", 0.37, 0.05, 2.0, 0.01, 7.0},
    };
    const int n = 5;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CMRPSystem shaken;
        make_driven(shaken, n);
        shaken.x_amplitude = row.x_amplitude;
        shaken.x_frequency = row.x_frequency;
        shaken.y_amplitude = row.y_amplitude;
        shaken.y_frequency = row.y_frequency;
        const PivotMotion acc = pivot_acceleration(shaken, row.t);

        CMRPSystem still;
        make_driven(still, n);
        still.x_amplitude = 0.0;
        still.y_amplitude = 0.0;
        still.gravity = std::hypot(acc.x, g + acc.y);
        const double tilt = std::atan2(-acc.x, g + acc.y);

        for (const Vec& y : random_states(n, 3, 6, 2.0)) {
            Vec turned = y;
            for (int i = 0; i < n; ++i) turned[i] -= tilt;
            expect_near(rates(cmrp_dvdt_lagrange, shaken, row.t, y),
                        rates(cmrp_dvdt_lagrange, still, row.t, turned), 1e-12);
        }
    }
}

// Two links are the double rigid pendulum, pendulum 0's hinge distance and
// angle being its `distance` and `angle`: the same derivatives in both forms,
// Hamilton's at the same (th, p), with the shaking, torques and friction on.
TEST(CmrpModel, TwoLinksAreTheDoubleRigidPendulum) {
    CMRPSystem chain;
    make_driven(chain, 2);
    chain.distance[1] = 5.0;  // leads nowhere
    chain.angle[1] = -1.0;
    cmrp_update_mass_diagonal(&chain);

    DRPSystem rigid;
    rigid.mass1 = chain.mass[0];
    rigid.mass2 = chain.mass[1];
    rigid.length1 = chain.length[0];
    rigid.length2 = chain.length[1];
    rigid.distance = chain.distance[0];
    rigid.angle = chain.angle[0];
    rigid.inertia1 = chain.inertia[0];
    rigid.inertia2 = chain.inertia[1];
    rigid.torque_bias1 = chain.torque_bias[0];
    rigid.torque_bias2 = chain.torque_bias[1];
    rigid.torque_amplitude1 = chain.torque_amplitude[0];
    rigid.torque_amplitude2 = chain.torque_amplitude[1];
    rigid.torque_frequency1 = chain.torque_frequency[0];
    rigid.torque_frequency2 = chain.torque_frequency[1];
    rigid.friction1 = chain.friction[0];
    rigid.friction2 = chain.friction[1];
    rigid.x_amplitude = chain.x_amplitude;
    rigid.y_amplitude = chain.y_amplitude;
    rigid.x_frequency = chain.x_frequency;
    rigid.y_frequency = chain.y_frequency;
    rigid.gravity = chain.gravity;

    const DvdtFunction drp_forms[] = {drp_dvdt_lagrange, drp_dvdt_hamilton};
    expect_rates_of_two_bodies(chain, kForms, rigid, drp_forms, kTimes, random_states(2, 4, 7, 2.0));
}

// Point bodies, each hinged on the centre of the one above (inertia 0,
// angle 0, length = distance), are the multiple pendulum with the same masses
// and lengths, driven, damped and shaken alike: the same derivatives in both
// forms, Hamilton's at the same (th, p), and the same energies.
TEST(CmrpModel, PointBodiesOnTheirCentresAreTheMultiplePendulum) {
    const int n = 6;
    CMRPSystem rigid;
    make_driven(rigid, n);
    CMPSystem point;
    cmp_set_number(&point, n);
    for (int i = 0; i < n; ++i) {
        rigid.inertia[i] = 0.0;
        rigid.angle[i] = 0.0;
        rigid.distance[i] = rigid.length[i];
        point.mass[i] = rigid.mass[i];
        point.length[i] = rigid.length[i];
        point.torque_bias[i] = rigid.torque_bias[i];
        point.torque_amplitude[i] = rigid.torque_amplitude[i];
        point.torque_frequency[i] = rigid.torque_frequency[i];
        point.friction[i] = rigid.friction[i];
    }
    cmrp_update_mass_diagonal(&rigid);
    cmp_update_tail_mass(&point);
    point.x_amplitude = rigid.x_amplitude;
    point.y_amplitude = rigid.y_amplitude;
    point.x_frequency = rigid.x_frequency;
    point.y_frequency = rigid.y_frequency;
    point.gravity = rigid.gravity;

    struct PointForm {
        DvdtFunction dvdt;
        double (*energy)(const CMPSystem*, double, const double*);
    };
    const PointForm point_forms[] = {{cmp_dvdt_lagrange, cmp_energy_lagrange},
                                     {cmp_dvdt_hamilton, cmp_energy_hamilton}};
    for (int f = 0; f < 2; ++f) {
        SCOPED_TRACE(kForms[f].name);
        for (const double t : kTimes) {
            for (const Vec& y : random_states(n, 4, 9, 2.0)) {
                SCOPED_TRACE("t " + std::to_string(t));
                Vec expected(2 * n, 0.0);
                point_forms[f].dvdt(&point, t, y.data(), expected.data());
                expect_near(rates(kForms[f].dvdt, rigid, t, y), expected, 1e-12);
                const double e = point_forms[f].energy(&point, t, y.data());
                EXPECT_NEAR(energy(kForms[f].dvdt, rigid, t, y), e, 1e-12 * (1.0 + std::abs(e)));
            }
        }
    }
}

// A last pendulum with neither mass nor inertia turns without moving anything:
// its row of the mass matrix is zero and the solver divides by zero, in
// motion or at rest, in both forms and in Hamilton's energy.
TEST(CmrpModel, MasslessLastPendulumWithoutInertiaDividesByZero) {
    const int n = 6;
    CMRPSystem s;
    cmrp_set_number(&s, n);
    s.mass[n - 1] = 0.0;
    s.inertia[n - 1] = 0.0;
    cmrp_update_tail_mass(&s);
    cmrp_update_mass_diagonal(&s);
    const Vec states[] = {Vec(2 * n, 0.0), random_states(n, 1, 8, 2.0)[0]};
    for (const Vec& y : states) {
        for (const Form& form : kForms) {
            SCOPED_TRACE(form.name);
            clear_fp_errors();
            Vec dydt(2 * n);
            EXPECT_EQ(fp_error_kind([&] { form.dvdt(&s, 0.0, y.data(), dydt.data()); }),
                      FloatingPointError::Kind::DivisionByZero);
        }
        EXPECT_EQ(fp_error_kind([&] { cmrp_energy_hamilton(&s, 0.0, y.data()); }),
                  FloatingPointError::Kind::DivisionByZero);
    }
}

// Everything the record holds, pointers and contents, for a comparison.
Snapshot snapshot(const CMRPSystem& s) {
    const int n = s.number;
    Snapshot shot;
    for (const double* v : {s.mass, s.length, s.distance, s.angle, s.inertia, s.torque_bias,
                            s.torque_amplitude, s.torque_frequency, s.friction, s.mass_diagonal}) {
        shot.add(v, n);
    }
    shot.add(s.tail_mass, n + 1);
    for (const double* v : {s.initial, s.state, s.next}) shot.add(v, 2 * n);
    shot.add(s.hinge_points, n);
    shot.add(s.center_points, n);
    shot.pointers.insert(shot.pointers.end(), {s.mass_matrix, s.mass_matrix[0], s.lu_index, s.rates});
    shot.add({static_cast<double>(n), s.x_offset, s.y_offset, s.x_amplitude, s.y_amplitude, s.x_frequency,
              s.y_frequency, s.gravity, s.step, s.t0, static_cast<double>(s.count), static_cast<double>(s.drag)});
    return shot;
}

// An edited chain of three in motion, to be resized to five.
void make_edited(CMRPSystem& s) {
    make_driven(s, 3);
    for (int i = 0; i < 6; ++i) {
        s.initial[i] = 0.1 * (i + 1);
        s.state[i] = -0.2 * (i + 1);
        s.next[i] = 0.3 * i;
    }
    s.hinge_points[1] = {12.0, 34.0};
    s.center_points[2] = {-5.0, 6.5};
    s.x_offset = 0.25;
    s.y_offset = -0.5;
    s.count = 17;
    s.t0 = 2.5;
    s.drag = 2;
}

// A refused allocation at any point of a number change leaves the record as it
// was, to the pointer; and an impossible number is refused before anything is
// allocated, or when the heap gives out.
TEST(CmrpModel, RefusedAllocationLeavesTheRecordAsItWas) {
    CMRPSystem s;
    make_edited(s);
    EXPECT_GE(refusals_before_taken(s, cmrp_set_number, 5, snapshot), 19);  // every array, the matrix twice
    EXPECT_EQ(s.number, 5);

    CMRPSystem big;
    make_edited(big);
    cmrp_set_solver(&big, ChainSolver::Dense);  // without the matrix 1 << 22 fits
    // 8n beyond an int; n x n beyond any heap
    expect_impossible_numbers_refused(big, cmrp_set_number, {INT_MAX, INT_MAX / 2 + 1, 1 << 22}, snapshot);
}

// A number change, even to the same number, puts back every default and
// brings the caches up to date; the excitation, gravity, step, the form in use,
// the clock and the drag target are left alone, and the state is zero until
// the page's Reset.
TEST(CmrpModel, NumberChangeRestoresEveryDefault) {
    const int n = 4;
    CMRPSystem s;
    cmrp_set_number(&s, n);
    const double masses[] = {2.0, 0.5, 3.0, 1.5};
    for (int i = 0; i < n; ++i) {
        s.mass[i] = masses[i];
        s.length[i] = 0.3 * (i + 1);
        s.distance[i] = 2.0 - 0.25 * i;
        s.inertia[i] = 0.05 * (i + 2);
    }
    cmrp_update_tail_mass(&s);
    cmrp_update_mass_diagonal(&s);
    const double tails[] = {7.0, 5.0, 4.5, 1.5, 0.0};
    for (int i = 0; i <= n; ++i) EXPECT_EQ(s.tail_mass[i], tails[i]) << i;
    for (int i = 0; i < n; ++i) {
        const double l = 0.3 * (i + 1);
        const double d = 2.0 - 0.25 * i;
        EXPECT_DOUBLE_EQ(s.mass_diagonal[i], masses[i] * l * l + 0.05 * (i + 2) + tails[i + 1] * d * d) << i;
    }

    make_edited(s);
    cmrp_set_number(&s, n);
    EXPECT_EQ(s.number, n);
    EXPECT_EQ(s.x_amplitude, 0.05);
    EXPECT_EQ(s.y_amplitude, 0.02);
    EXPECT_EQ(s.x_frequency, 1.5);
    EXPECT_EQ(s.y_frequency, 3.0);
    EXPECT_EQ(s.gravity, 9.80665);
    EXPECT_EQ(s.step, 0.01);
    EXPECT_EQ(s.dvdt, cmrp_dvdt_lagrange);
    EXPECT_EQ(s.count, 17);
    EXPECT_EQ(s.t0, 2.5);
    EXPECT_EQ(s.drag, 2);
    EXPECT_EQ(s.x_offset, 0.0);
    EXPECT_EQ(s.y_offset, 0.0);
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(s.mass[i], 1.0);
        EXPECT_EQ(s.length[i], 0.5);
        EXPECT_EQ(s.distance[i], 1.0);
        EXPECT_DOUBLE_EQ(s.angle[i], (i + 1) * kPi / n);
        EXPECT_EQ(s.inertia[i], 0.1);
        EXPECT_EQ(s.torque_bias[i], 0.0);
        EXPECT_EQ(s.torque_amplitude[i], 0.0);
        EXPECT_EQ(s.torque_frequency[i], 0.5);
        EXPECT_EQ(s.friction[i], 0.01);
        EXPECT_EQ(s.tail_mass[i], n - i);
        EXPECT_DOUBLE_EQ(s.mass_diagonal[i], 0.25 + 0.1 + (n - i - 1));
        EXPECT_EQ(s.hinge_points[i].x, 0.0);
        EXPECT_EQ(s.hinge_points[i].y, 0.0);
        EXPECT_EQ(s.center_points[i].x, 0.0);
        EXPECT_EQ(s.center_points[i].y, 0.0);
    }
    EXPECT_EQ(s.tail_mass[n], 0.0);
    for (int i = 0; i < 2 * n; ++i) {
        EXPECT_EQ(s.initial[i], 0.0);
        EXPECT_EQ(s.state[i], 0.0);
    }
}

}  // namespace
