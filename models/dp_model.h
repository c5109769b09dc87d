// SPDX-License-Identifier: GPL-3.0-or-later
// Double pendulum: two point masses on massless rods. Rod 1 joins the pivot to
// bob 1, rod 2 joins bob 1 to bob 2. The pivot is shaken sinusoidally in x and
// y; each rod is driven by a biased sinusoidal torque and damped by viscous
// friction on its own absolute angle.
//
// Frame of the equations: x to the right, y upward, gravity along -y. Angles
// are measured from the downward vertical, growing toward +x, never wrapped.
#pragma once

#include "numeric/arrays.h"

void dp_dvdt_lagrange(void* system, double t, const double* y, double* dydt);
void dp_dvdt_hamilton(void* system, double t, const double* y, double* dydt);

struct DPSystem {
    double mass1 = 1.0;
    double mass2 = 1.0;
    double length1 = 1.0;
    double length2 = 1.0;
    double torque_bias1 = 0.0;
    double torque_bias2 = 0.0;
    double torque_amplitude1 = 0.0;
    double torque_amplitude2 = 0.0;
    double torque_frequency1 = 0.5;
    double torque_frequency2 = 0.5;
    double friction1 = 0.01;
    double friction2 = 0.01;
    double x_offset = 0.0;  // pivot rest position, drawing only
    double y_offset = 0.0;
    double x_amplitude = 0.0;
    double y_amplitude = 0.0;
    double x_frequency = 1.0;
    double y_frequency = 20.0;
    double gravity = 9.80665;
    double step = 0.01;
    // (theta1, theta2, omega1, omega2) in the Lagrange form,
    // (theta1, theta2, p1, p2) in the Hamilton form.
    double initial[4] = {3.141592653589793, 4.71238898038469, 0.0, 0.0};
    double state[4] = {};
    double next[4] = {};
    DvdtFunction dvdt = dp_dvdt_lagrange;
    int count = 0;
    double t0 = 0.0;
    Point pivot_pos;
    Point bob1_pos;
    Point bob2_pos;
    int drag = -1;  // -1 none, 0 the pivot, 1 bob 1, 2 bob 2
};

// Total mechanical energy of the state y at time t in the frame of the
// equations: 1/2 m |v|^2 of each bob, the pivot's velocity at t included,
// plus m g y of each bob, y upward from the pivot's rest position (the
// pivot's displacement at t included). The Lagrange version reads
// y = (th1, th2, w1, w2); the Hamilton version y = (th1, th2, p1, p2),
// recovering the rates as dp_dvdt_hamilton does. Both only read the record,
// allocate nothing and throw FloatingPointError on a fault (the Hamilton
// version divides by det, so a singular mass matrix fails there).
double dp_energy_lagrange(const DPSystem* s, double t, const double* y);
double dp_energy_hamilton(const DPSystem* s, double t, const double* y);
