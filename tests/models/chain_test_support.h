// SPDX-License-Identifier: GPL-3.0-or-later
// What the tests of the models of many pendulums share (the multiple
// pendulum, the multiple rigid pendulum and the parallel rigid pendulum, whose
// records keep one entry a pendulum in arrays of `number` entries): states as
// std::vector, the rates at a state, random states, a record freed of drive,
// friction and shaking, the power the drive and the friction feed in, the two
// forms run side by side at two steps, two pendulums against a model of two
// bodies, and a record's snapshot around a refused number.
#pragma once

#include "models/excitation.h"
#include "models/two_body_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <new>
#include <random>
#include <span>
#include <string>
#include <vector>

using Vec = std::vector<double>;

// Uniform random doubles from one seed.
class Draw {
public:
    explicit Draw(unsigned seed) : rng_(seed) {}
    double operator()(double low, double high) { return std::uniform_real_distribution<double>(low, high)(rng_); }

private:
    std::mt19937_64 rng_;
};

// The form's derivative at (t, y).
template <class System>
Vec rates(DvdtFunction dvdt, System& s, double t, const Vec& y) {
    Vec dydt(y.size(), 0.0);
    dvdt(&s, t, y.data(), dydt.data());
    return dydt;
}

// A state of n pendulums, drawn as draw_state does.
inline Vec random_state(std::mt19937& rng, int n, double rate) {
    Vec y(2 * static_cast<std::size_t>(n));
    draw_state(rng, y, rate);
    return y;
}

// count such states from one seed.
inline std::vector<Vec> random_states(int n, int count, unsigned seed, double rate) {
    std::mt19937 rng(seed);
    std::vector<Vec> states;
    for (int c = 0; c < count; ++c) states.push_back(random_state(rng, n, rate));
    return states;
}

inline void expect_near(const Vec& actual, const Vec& expected, double tolerance) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t k = 0; k < actual.size(); ++k) {
        EXPECT_NEAR(actual[k], expected[k], tolerance * (1.0 + std::abs(expected[k]))) << "k " << k;
    }
}

// Nothing drives or damps a pendulum, and the pivot stands still.
template <class System>
void make_free(System& s) {
    for (int i = 0; i < s.number; ++i) {
        s.torque_bias[i] = 0.0;
        s.torque_amplitude[i] = 0.0;
        s.friction[i] = 0.0;
    }
    s.x_amplitude = 0.0;
    s.y_amplitude = 0.0;
}

// The power of the drive and the friction at time t and the angle rates w,
// sum (tau_k - c_k w_k) w_k: with the pivot at rest the energy changes at
// exactly this rate, gravity and the hinges doing no work.
template <class System>
double drive_and_friction_power(const System& s, double t, const double* w) {
    double power = 0.0;
    for (int k = 0; k < s.number; ++k) {
        const double tau = drive_torque(s.torque_bias[k], s.torque_amplitude[k], s.torque_frequency[k], t);
        power += (tau - s.friction[k] * w[k]) * w[k];
    }
    return power;
}

// Both forms side by side over the first second from the Lagrange state y0,
// at the record's step and at half of it: at the full step they part by less
// than the bounds, and at half of it by ten times less, as RK4's truncation
// error does (h^4, 16 times); a term that differs between the forms would
// leave a gap that does not shrink.
template <class System, class Momenta>
void expect_both_forms_converge(System& s, const Vec& y0, DvdtFunction lagrange_form, DvdtFunction hamilton_form,
                                Momenta with_momenta, double angle_bound, double momentum_bound) {
    const double h = s.step;
    const Disagreement full =
        run_both_forms(s, y0, static_cast<int>(std::lround(1.0 / h)), lagrange_form, hamilton_form, with_momenta);
    s.step = h / 2;
    const Disagreement half =
        run_both_forms(s, y0, static_cast<int>(std::lround(2.0 / h)), lagrange_form, hamilton_form, with_momenta);
    s.step = h;
    EXPECT_LT(full.angle, angle_bound);
    EXPECT_LT(full.momentum, momentum_bound);
    EXPECT_LT(half.angle, full.angle / 10);
    EXPECT_LT(half.momentum, full.momentum / 10);
}

// At every time and state, a chain of two pendulums has in either form the
// derivative that `other`, a model of two bodies, has at the same (th, w) or
// (th, p).
template <class Chain, class TwoBody>
void expect_rates_of_two_bodies(Chain& chain, const Form (&forms)[2], const TwoBody& other,
                                const DvdtFunction (&other_forms)[2], std::span<const double> times,
                                const std::vector<Vec>& states) {
    for (int f = 0; f < 2; ++f) {
        SCOPED_TRACE(forms[f].name);
        for (const double t : times) {
            SCOPED_TRACE("t " + std::to_string(t));
            for (const Vec& y : states) {
                const State expected = derivative(other_forms[f], other, t, State{y[0], y[1], y[2], y[3]});
                expect_near(rates(forms[f].dvdt, chain, t, y), Vec(expected.begin(), expected.end()), 1e-12);
            }
        }
    }
}

// What a record holds, arrays by address and by content, for comparing it
// before and after; an array not yet there adds its (null) address alone.
struct Snapshot {
    std::vector<const void*> pointers;
    Vec values;

    void add(const double* v, int count) {
        pointers.push_back(v);
        if (v != nullptr) values.insert(values.end(), v, v + count);
    }
    void add(const Point* v, int count) {
        pointers.push_back(v);
        for (int i = 0; v != nullptr && i < count; ++i) values.insert(values.end(), {v[i].x, v[i].y});
    }
    void add(std::initializer_list<double> scalars) { values.insert(values.end(), scalars); }
    bool operator==(const Snapshot&) const = default;
};

// Refuses set_number(&s, n) at each of its allocations in turn, the record
// staying as `snapshot` tells it was, until the call goes through; returns
// the number of refusals.
template <class System, class Shot>
int refusals_before_taken(System& s, void (*set_number)(System*, int), int n, Shot snapshot) {
    const Snapshot before = snapshot(s);
    for (int successes = 0;; ++successes) {
        fail_allocations_after(successes);
        try {
            set_number(&s, n);
        } catch (const std::bad_alloc&) {
            fail_allocations_after(-1);
            EXPECT_TRUE(snapshot(s) == before) << "refused after " << successes << " allocations";
            continue;
        }
        fail_allocations_after(-1);
        return successes;
    }
}

// Numbers whose arrays cannot be had at all are refused, the record as it
// was.
template <class System, class Shot>
void expect_impossible_numbers_refused(System& s, void (*set_number)(System*, int), std::initializer_list<int> numbers,
                                       Shot snapshot) {
    const Snapshot before = snapshot(s);
    for (const int n : numbers) {
        SCOPED_TRACE(n);
        EXPECT_THROW(set_number(&s, n), std::bad_alloc);
        EXPECT_TRUE(snapshot(s) == before);
    }
}
