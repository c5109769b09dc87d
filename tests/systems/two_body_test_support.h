// What the tests of the two-body models share: plane vectors for building
// velocities from the geometry, one Runge-Kutta step on a std::array state,
// and a run of both forms side by side.
#pragma once

#include "numeric/arrays.h"
#include "numeric/rk4.h"

#include <algorithm>
#include <array>
#include <cmath>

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

template <class System>
State derivative(DvdtFunction dvdt, System s, double t, const State& y) {
    State dydt{};
    dvdt(&s, t, y.data(), dydt.data());
    return dydt;
}

template <class System>
State step(System& s, DvdtFunction dvdt, double t, const State& y) {
    State next{};
    rk4_step(&s, s.step, 4, dvdt, t, y.data(), next.data());
    return next;
}

// Integrates both forms side by side for `steps` steps from the Lagrange state
// y0 at t = 0, Hamilton's from the momenta of that state, and returns the
// largest difference of the angles, and of the momenta, over the run.
struct Disagreement {
    double angle = 0.0;
    double momentum = 0.0;
};
template <class System, class Momenta>
Disagreement run_both_forms(System s, const State& y0, int steps, DvdtFunction lagrange_form,
                            DvdtFunction hamilton_form, Momenta with_momenta) {
    State lagrange = y0;
    State hamilton = with_momenta(s, 0.0, y0);
    Disagreement worst;
    for (int i = 0; i < steps; ++i) {
        const double t = i * s.step;
        lagrange = step(s, lagrange_form, t, lagrange);
        hamilton = step(s, hamilton_form, t, hamilton);
        const State p = with_momenta(s, t + s.step, lagrange);
        for (int k = 0; k < 2; ++k) {
            worst.angle = std::max(worst.angle, std::abs(lagrange[k] - hamilton[k]));
            worst.momentum = std::max(worst.momentum, std::abs(p[k + 2] - hamilton[k + 2]));
        }
    }
    return worst;
}
