// SPDX-License-Identifier: GPL-3.0-or-later
// The shaking of the pivot and the drive of the pendulums, which every model
// shares.
//
// The pivot is displaced by (Ax sin(2 pi fx t), Ay cos(2 pi fy t)) in the
// frame of the equations (x to the right, y upward); the equations see only
// its velocity and acceleration. Each pendulum is driven by the torque
// bias + amplitude sin(2 pi f t) on its own angle. Frequencies are in cycles
// per unit time.
#pragma once

#include <cmath>

inline constexpr double kTwoPi = 6.283185307179586;

struct PivotMotion {
    double x, y;
};

// (Ax sin(2 pi fx t), Ay cos(2 pi fy t)).
template <class System>
PivotMotion pivot_displacement(const System& s, double t) {
    return {s.x_amplitude * std::sin(kTwoPi * s.x_frequency * t),
            s.y_amplitude * std::cos(kTwoPi * s.y_frequency * t)};
}

// (2 pi fx Ax cos(2 pi fx t), -2 pi fy Ay sin(2 pi fy t)).
template <class System>
PivotMotion pivot_velocity(const System& s, double t) {
    const double wx = kTwoPi * s.x_frequency;
    const double wy = kTwoPi * s.y_frequency;
    return {wx * s.x_amplitude * std::cos(wx * t), -wy * s.y_amplitude * std::sin(wy * t)};
}

// (-(2 pi fx)^2 Ax sin(2 pi fx t), -(2 pi fy)^2 Ay cos(2 pi fy t)).
template <class System>
PivotMotion pivot_acceleration(const System& s, double t) {
    const double wx = kTwoPi * s.x_frequency;
    const double wy = kTwoPi * s.y_frequency;
    return {-(wx * wx) * s.x_amplitude * std::sin(wx * t), -(wy * wy) * s.y_amplitude * std::cos(wy * t)};
}

// bias + amplitude sin(2 pi f t).
inline double drive_torque(double bias, double amplitude, double frequency, double t) {
    return bias + amplitude * std::sin(kTwoPi * frequency * t);
}
