// SPDX-License-Identifier: GPL-3.0-or-later
// What the tests of the models share: plane vectors for building velocities
// from the geometry, random states, one Runge-Kutta step, a run of both forms
// side by side, the energy's drift over a run and its rate along the flow.
// The state is a std::array of four entries for the two-body models (State)
// and a std::vector for the chains; the templates take either. Last, the
// energy tests the two models of two bodies share.
#pragma once

#include "numeric/arrays.h"
#include "numeric/rk4.h"
#include "models/excitation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <random>
#include <string>

inline constexpr double kPi = 3.141592653589793;

using State = std::array<double, 4>;

struct Vec2 {
    double x, y;
};
inline Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
inline Vec2 operator*(double k, Vec2 a) { return {k * a.x, k * a.y}; }
inline double dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }

// d/dth of the unit direction (sin th, -cos th).
inline Vec2 lever(double th) { return {std::cos(th), std::sin(th)}; }

// The pivot's velocity, written out here rather than taken from the models'
// own helper, when it moves by (Ax sin(2 pi fx t), Ay cos(2 pi fy t)).
template <class System>
Vec2 pivot_speed(const System& s, double t) {
    const double two_pi = 6.283185307179586;
    return {two_pi * s.x_frequency * s.x_amplitude * std::cos(two_pi * s.x_frequency * t),
            -two_pi * s.y_frequency * s.y_amplitude * std::sin(two_pi * s.y_frequency * t)};
}

struct Form {
    const char* name;
    DvdtFunction dvdt;
};

// Fills the state y: its first half, the angles, anywhere over two turns, so
// that nothing counts on an angle folded into one; then the rates (or
// momenta) up to +-rate.
template <class Y>
void draw_state(std::mt19937& rng, Y& y, double rate) {
    std::uniform_real_distribution<double> angle(-kPi, 3 * kPi);
    std::uniform_real_distribution<double> speed(-rate, rate);
    const std::size_t n = y.size() / 2;
    for (std::size_t i = 0; i < n; ++i) y[i] = angle(rng);
    for (std::size_t i = n; i < 2 * n; ++i) y[i] = speed(rng);
}

inline State random_state(std::mt19937& rng, double rate) {
    State y{};
    draw_state(rng, y, rate);
    return y;
}

template <class System>
State derivative(DvdtFunction dvdt, System s, double t, const State& y) {
    State dydt{};
    dvdt(&s, t, y.data(), dydt.data());
    return dydt;
}

// One Runge-Kutta step of s.step from (t, y).
template <class System, class Y>
Y step(System& s, DvdtFunction dvdt, double t, const Y& y) {
    Y next = y;
    rk4_step(&s, s.step, static_cast<int>(y.size()), dvdt, t, y.data(), next.data());
    return next;
}

// Integrates both forms side by side for `steps` steps from the Lagrange state
// y0 at t = 0, Hamilton's from the momenta of that state, and returns the
// largest difference of the angles, and of the momenta, over the run.
struct Disagreement {
    double angle = 0.0;
    double momentum = 0.0;
};
template <class System, class Y = State, class Momenta>
Disagreement run_both_forms(System&& s, const Y& y0, int steps, DvdtFunction lagrange_form,
                            DvdtFunction hamilton_form, Momenta with_momenta) {
    const std::size_t n = y0.size() / 2;
    Y lagrange = y0;
    Y hamilton = with_momenta(s, 0.0, y0);
    Disagreement worst;
    for (int i = 0; i < steps; ++i) {
        const double t = i * s.step;
        lagrange = step(s, lagrange_form, t, lagrange);
        hamilton = step(s, hamilton_form, t, hamilton);
        const Y p = with_momenta(s, t + s.step, lagrange);
        for (std::size_t k = 0; k < n; ++k) {
            worst.angle = std::max(worst.angle, std::abs(lagrange[k] - hamilton[k]));
            worst.momentum = std::max(worst.momentum, std::abs(p[n + k] - hamilton[n + k]));
        }
    }
    return worst;
}

// The largest change of energy(&s, t, y) from its value at the start over
// `steps` steps of one form from (0, y).
template <class Energy, class System, class Y>
double energy_drift(Energy energy, System& s, DvdtFunction dvdt, Y y, int steps) {
    const double e0 = energy(&s, 0.0, y.data());
    double drift = 0.0;
    for (int i = 0; i < steps; ++i) {
        y = step(s, dvdt, i * s.step, y);
        drift = std::max(drift, std::abs(energy(&s, (i + 1) * s.step, y.data()) - e0));
    }
    return drift;
}

// The power of the drive and the friction on the two bodies at time t and
// the rates (w1, w2), sum (tau_k - c_k w_k) w_k: with the pivot at rest the
// energy changes at exactly this rate.
template <class System>
double drive_and_friction_power(const System& s, double t, double w1, double w2) {
    const double tau1 = drive_torque(s.torque_bias1, s.torque_amplitude1, s.torque_frequency1, t);
    const double tau2 = drive_torque(s.torque_bias2, s.torque_amplitude2, s.torque_frequency2, t);
    return (tau1 - s.friction1 * w1) * w1 + (tau2 - s.friction2 * w2) * w2;
}

// The rate of energy(&s, t, y) along the flow dydt at a held t: the five-point
// central difference of the energy at y + x dydt, x = +-h and +-2h, exact to
// O(h^4).
template <class Energy, class System, class Y>
double energy_rate_along_flow(Energy energy, const System& s, double t, const Y& y, const Y& dydt, double h) {
    const auto along = [&](double x) {
        Y moved = y;
        for (std::size_t k = 0; k < y.size(); ++k) moved[k] += x * dydt[k];
        return energy(&s, t, moved.data());
    };
    return (8.0 * (along(h) - along(-h)) - (along(2 * h) - along(-2 * h))) / (12.0 * h);
}

// --- the energy of a model of two bodies -----------------------------------
// Each takes the model's two forms and their energies, Lagrange's first, and
// its momenta of a Lagrange state.

// Free of friction, drive and shaking, the model's own energy stays within
// tolerance x |E0| of its value E0 at the start over `steps` steps, in either
// form; Hamilton's starts from the momenta of the start, with the same energy.
template <class System, class Energy, class Momenta>
void expect_energy_kept(const System& s, const Form (&forms)[2], const Energy (&energies)[2], Momenta with_momenta,
                        const State& start, int steps, double tolerance) {
    const double e0 = energies[0](&s, 0.0, start.data());
    for (int f = 0; f < 2; ++f) {
        SCOPED_TRACE(forms[f].name);
        System run = s;
        const State y = f == 0 ? start : with_momenta(s, 0.0, start);
        EXPECT_NEAR(energies[f](&run, 0.0, y.data()), e0, 1e-13 * std::abs(e0));
        EXPECT_LT(energy_drift(energies[f], run, forms[f].dvdt, y, steps), tolerance * std::abs(e0));
    }
}

// With the pivot at rest, the energy changes along the flow only by the power
// of the drive and the friction: at random states and times, in each form with
// its own energy and its own state.
template <class System, class Energy, class Momenta>
void expect_energy_changes_by_the_power(System s, const Form (&forms)[2], const Energy (&energies)[2],
                                        Momenta with_momenta) {
    s.x_amplitude = 0.0;
    s.y_amplitude = 0.0;
    std::mt19937 rng(7);
    for (int trial = 0; trial < 8; ++trial) {
        SCOPED_TRACE(trial);
        const double t = 0.37 * trial;
        const State lagrange = random_state(rng, 3.0);
        const double power = drive_and_friction_power(s, t, lagrange[2], lagrange[3]);
        for (int f = 0; f < 2; ++f) {
            SCOPED_TRACE(forms[f].name);
            const State y = f == 0 ? lagrange : with_momenta(s, t, lagrange);
            const State dydt = derivative(forms[f].dvdt, s, t, y);
            EXPECT_NEAR(energy_rate_along_flow(energies[f], s, t, y, dydt, 1e-6), power,
                        1e-7 * (1.0 + std::abs(power)));
        }
    }
}

// One motion has one energy: at random states and times, Lagrange's from the
// rates and Hamilton's from the momenta of the same motion are both
// lab_energy(s, t, y), the energy the test builds from the geometry.
template <class System, class Energy, class Momenta, class LabEnergy>
void expect_one_energy_for_one_motion(const System& s, const Energy (&energies)[2], Momenta with_momenta,
                                      LabEnergy lab_energy) {
    std::mt19937 rng(19);
    for (int trial = 0; trial < 8; ++trial) {
        const double t = 0.29 * trial;
        SCOPED_TRACE("t = " + std::to_string(t));
        const State lagrange = random_state(rng, 3.0);
        const State hamilton = with_momenta(s, t, lagrange);
        const double expected = lab_energy(s, t, lagrange);
        const double tolerance = 1e-12 * (1.0 + std::abs(expected));
        EXPECT_NEAR(energies[0](&s, t, lagrange.data()), expected, tolerance);
        EXPECT_NEAR(energies[1](&s, t, hamilton.data()), expected, tolerance);
    }
}
