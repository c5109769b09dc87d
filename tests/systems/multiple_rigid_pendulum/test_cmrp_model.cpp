// The multiple rigid pendulum's equations of motion, checked against the
// mechanics of a chain of rigid bodies: centres of mass and hinges are placed
// here from the geometry, and momenta follow from their velocities, not from
// the model's own mass matrix. Energy is kept when nothing drives or damps the
// chain and changes at the power of the torques otherwise; two links are the
// double rigid pendulum, and point bodies on their own centres are the
// multiple pendulum.
#include "systems/multiple_rigid_pendulum/cmrp_model.h"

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
#include "numeric/rk4.h"
#include "systems/double_rigid_pendulum/drp_model.h"
#include "systems/excitation.h"
#include "systems/multiple_pendulum/cmp_model.h"
#include "systems/two_body_test_support.h"

namespace {

using Vec = std::vector<double>;

constexpr Form kForms[] = {{"Lagrange", cmrp_dvdt_lagrange}, {"Hamilton", cmrp_dvdt_hamilton}};

Vec derivative(DvdtFunction dvdt, CMRPSystem& s, double t, const Vec& y) {
    Vec dydt(y.size(), 0.0);
    dvdt(&s, t, y.data(), dydt.data());
    return dydt;
}

Vec step(CMRPSystem& s, DvdtFunction dvdt, double t, const Vec& y) {
    Vec next(y.size(), 0.0);
    rk4_step(&s, s.step, static_cast<int>(y.size()), dvdt, t, y.data(), next.data());
    return next;
}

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

// The driven chain's geometry with nothing that feeds or drains energy.
void make_conservative(CMRPSystem& s, int n) {
    make_driven(s, n);
    for (int i = 0; i < n; ++i) {
        s.torque_bias[i] = 0.0;
        s.torque_amplitude[i] = 0.0;
        s.friction[i] = 0.0;
    }
    s.x_amplitude = 0.0;
    s.y_amplitude = 0.0;
}

// Angles anywhere on the circle, rates up to 2 rad per unit time.
std::vector<Vec> random_states(int n, int count, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> angle(-kPi, kPi);
    std::uniform_real_distribution<double> rate(-2.0, 2.0);
    std::vector<Vec> states;
    for (int c = 0; c < count; ++c) {
        Vec y(2 * n);
        for (int i = 0; i < n; ++i) y[i] = angle(gen);
        for (int i = 0; i < n; ++i) y[n + i] = rate(gen);
        states.push_back(y);
    }
    return states;
}

const double kTimes[] = {0.0, 0.37, 1.21};

void expect_near(const Vec& actual, const Vec& expected, double tolerance) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t k = 0; k < actual.size(); ++k) {
        EXPECT_NEAR(actual[k], expected[k], tolerance * (1.0 + std::abs(expected[k]))) << "k " << k;
    }
}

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
        for (const Vec& y : random_states(1, 4, 1)) {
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

            expect_near(derivative(cmrp_dvdt_lagrange, s, t, y),
                        {w, (-m * l * (acc.x * std::cos(th) + acc.y * std::sin(th)) + own) / J},
                        1e-13);
            expect_near(derivative(cmrp_dvdt_hamilton, s, t, {th, p}),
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
        const Vec dydt = derivative(cmrp_dvdt_lagrange, s, 0.0, {kPi / 2, 0.0});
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
        const Vec dydt = derivative(form.dvdt, s, 0.37, {0.0, 0.0});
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

    const Vec hamilton = derivative(cmrp_dvdt_hamilton, s, 0.0, rest);
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(hamilton[i], 0.0);
        const double carried = n - i - 1;
        EXPECT_NEAR(hamilton[n + i], -carried * s.gravity * std::sin((i + 1) * kPi / n), 1e-12);
    }
    EXPECT_LT(hamilton[n], -1.0);

    const Vec lagrange = derivative(cmrp_dvdt_lagrange, s, 0.0, rest);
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
        for (const Vec& y : random_states(n, 5, 2)) {
            SCOPED_TRACE("t " + std::to_string(t));
            const Vec p = with_momenta(s, t, y);
            const Vec dydt = derivative(cmrp_dvdt_hamilton, s, t, p);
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
            for (const Vec& y : random_states(n, 3, 3)) {
                EXPECT_EQ(derivative(form.dvdt, s, t, y), derivative(form.dvdt, other, t, y));
                EXPECT_EQ(energy(form.dvdt, s, t, y), energy(form.dvdt, other, t, y));
            }
        }
    }
}

// Integrates both forms side by side from the Lagrange state y0 at t = 0,
// Hamilton's from the momenta of that state, and returns the largest
// difference of the angles, and of the momenta, over `steps` steps.
Disagreement run_both_forms(CMRPSystem& s, const Vec& y0, int steps) {
    const int n = s.number;
    Vec lagrange = y0;
    Vec hamilton = with_momenta(s, 0.0, y0);
    Disagreement worst;
    for (int i = 0; i < steps; ++i) {
        const double t = i * s.step;
        lagrange = step(s, cmrp_dvdt_lagrange, t, lagrange);
        hamilton = step(s, cmrp_dvdt_hamilton, t, hamilton);
        const Vec p = with_momenta(s, t + s.step, lagrange);
        for (int k = 0; k < n; ++k) {
            worst.angle = std::max(worst.angle, std::abs(lagrange[k] - hamilton[k]));
            worst.momentum = std::max(worst.momentum, std::abs(p[n + k] - hamilton[n + k]));
        }
    }
    return worst;
}

// The largest disagreement of the two forms over the first second at the
// record's step and at half of it. Truncation error falls as h^4; a term that
// differs between the forms would not.
struct Convergence {
    Disagreement full, half;
};
Convergence both_forms_at_two_steps(CMRPSystem& s, const Vec& y0) {
    const double h = s.step;
    const Disagreement full = run_both_forms(s, y0, static_cast<int>(std::lround(1.0 / h)));
    s.step = h / 2;
    const Disagreement half = run_both_forms(s, y0, static_cast<int>(std::lround(2.0 / h)));
    s.step = h;
    return {full, half};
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

    for (const Form& form : kForms) {
        SCOPED_TRACE(form.name);
        Vec y = y0;
        const double e0 = energy(form.dvdt, s, 0.0, y);
        double drift = 0.0;
        for (int i = 0; i < 1000; ++i) {
            y = step(s, form.dvdt, i * s.step, y);
            drift = std::max(drift, std::abs(energy(form.dvdt, s, (i + 1) * s.step, y) - e0));
        }
        EXPECT_LT(drift / scale, 1e-3);
    }

    const Convergence c = both_forms_at_two_steps(s, y0);
    EXPECT_LT(c.full.angle, 2e-6);
    EXPECT_LT(c.full.momentum, 1e-5);
    EXPECT_LT(c.half.angle, c.full.angle / 10);
    EXPECT_LT(c.half.momentum, c.full.momentum / 10);
}

// With every torque, friction and the shaking on, and no two pendulums alike,
// the two forms still describe one motion: started in motion, they part by
// about 2.4e-4 rad in the first second at the default step, and by 15 times
// less at half the step, as truncation error does.
TEST(CmrpModel, DrivenMotionIsTheSameInBothForms) {
    CMRPSystem s;
    make_driven(s, 6);
    const Convergence c =
        both_forms_at_two_steps(s, {0.4, -1.1, 0.7, 0.2, -0.5, 0.9, 1.5, -0.8, 0.3, -0.6, 1.0, -0.4});
    EXPECT_LT(c.full.angle, 1e-3);
    EXPECT_LT(c.full.momentum, 1e-2);
    EXPECT_LT(c.half.angle, c.full.angle / 10);
    EXPECT_LT(c.half.momentum, c.full.momentum / 10);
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
    const double h = 1e-6;
    for (const Form& form : kForms) {
        SCOPED_TRACE(form.name);
        for (const double t : kTimes) {
            for (const Vec& lagrange : random_states(n, 4, 5)) {
                const Vec y = form.dvdt == cmrp_dvdt_lagrange ? lagrange : with_momenta(s, t, lagrange);
                const Vec dydt = derivative(form.dvdt, s, t, y);
                Vec ahead = y;
                Vec behind = y;
                for (std::size_t k = 0; k < y.size(); ++k) {
                    ahead[k] += h * dydt[k];
                    behind[k] -= h * dydt[k];
                }
                const double rate = (energy(form.dvdt, s, t, ahead) - energy(form.dvdt, s, t, behind)) / (2 * h);
                double power = 0.0;
                for (int k = 0; k < n; ++k) {
                    const double w = lagrange[n + k];
                    const double tau = drive_torque(s.torque_bias[k], s.torque_amplitude[k],
                                                    s.torque_frequency[k], t);
                    power += (tau - s.friction[k] * w) * w;
                }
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
        make_conservative(s, n);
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

        for (const Vec& y : random_states(n, 3, 6)) {
            Vec turned = y;
            for (int i = 0; i < n; ++i) turned[i] -= tilt;
            expect_near(derivative(cmrp_dvdt_lagrange, shaken, row.t, y),
                        derivative(cmrp_dvdt_lagrange, still, row.t, turned), 1e-12);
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
    for (int f = 0; f < 2; ++f) {
        SCOPED_TRACE(kForms[f].name);
        for (const double t : kTimes) {
            for (const Vec& y : random_states(2, 4, 7)) {
                SCOPED_TRACE("t " + std::to_string(t));
                const State expected = ::derivative(drp_forms[f], rigid, t, State{y[0], y[1], y[2], y[3]});
                expect_near(derivative(kForms[f].dvdt, chain, t, y),
                            Vec(expected.begin(), expected.end()), 1e-12);
            }
        }
    }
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
            for (const Vec& y : random_states(n, 4, 9)) {
                SCOPED_TRACE("t " + std::to_string(t));
                Vec expected(2 * n, 0.0);
                point_forms[f].dvdt(&point, t, y.data(), expected.data());
                expect_near(derivative(kForms[f].dvdt, rigid, t, y), expected, 1e-12);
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
    const Vec states[] = {Vec(2 * n, 0.0), random_states(n, 1, 8)[0]};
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
struct Snapshot {
    int number;
    std::vector<const void*> pointers;
    Vec values;
    bool operator==(const Snapshot&) const = default;
};

Snapshot snapshot(const CMRPSystem& s) {
    const int n = s.number;
    Snapshot shot{n, {}, {}};
    const auto add = [&](const double* v, int count) {
        shot.pointers.push_back(v);
        shot.values.insert(shot.values.end(), v, v + count);
    };
    for (const double* v : {s.mass, s.length, s.distance, s.angle, s.inertia, s.torque_bias,
                            s.torque_amplitude, s.torque_frequency, s.friction, s.mass_diagonal}) {
        add(v, n);
    }
    add(s.tail_mass, n + 1);
    add(s.initial, 2 * n);
    add(s.state, 2 * n);
    add(s.next, 2 * n);
    shot.pointers.push_back(s.mass_matrix);
    shot.pointers.push_back(s.mass_matrix[0]);
    shot.pointers.push_back(s.lu_index);
    shot.pointers.push_back(s.rates);
    shot.pointers.push_back(s.hinge_points);
    shot.pointers.push_back(s.center_points);
    for (int i = 0; i < n; ++i) {
        shot.values.insert(shot.values.end(), {s.hinge_points[i].x, s.hinge_points[i].y,
                                               s.center_points[i].x, s.center_points[i].y});
    }
    shot.values.insert(shot.values.end(), {s.x_offset, s.y_offset, s.x_amplitude, s.y_amplitude,
                                           s.x_frequency, s.y_frequency, s.gravity, s.step, s.t0,
                                           static_cast<double>(s.count), static_cast<double>(s.drag)});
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
    const Snapshot before = snapshot(s);
    int refusals = 0;
    for (int successes = 0;; ++successes) {
        fail_allocations_after(successes);
        try {
            cmrp_set_number(&s, 5);
        } catch (const std::bad_alloc&) {
            fail_allocations_after(-1);
            ++refusals;
            ASSERT_TRUE(snapshot(s) == before) << "after " << successes << " allocations";
            continue;
        }
        fail_allocations_after(-1);
        break;
    }
    EXPECT_GE(refusals, 19);  // every array of the record, the matrix twice
    EXPECT_EQ(s.number, 5);

    CMRPSystem big;
    make_edited(big);
    const Snapshot small = snapshot(big);
    for (const int n : {INT_MAX, INT_MAX / 2 + 1, 1 << 22}) {  // 2n beyond an int; n x n beyond any heap
        SCOPED_TRACE(n);
        EXPECT_THROW(cmrp_set_number(&big, n), std::bad_alloc);
        EXPECT_TRUE(snapshot(big) == small);
    }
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
