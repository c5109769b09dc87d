// SPDX-License-Identifier: GPL-3.0-or-later
// Double rigid pendulum: body 1 turns about the pivot; body 2 turns about a
// hinge fixed on body 1 at `distance` from the pivot and at `angle` from the
// line pivot -> body 1's centre of mass. Each body has a mass, the distance
// `length` from its hinge to its centre of mass and a moment of inertia about
// its centre of mass; each is driven by a biased sinusoidal torque and damped
// by viscous friction on its own angle. The pivot is shaken in x and y.
//
// Frame of the equations: x to the right, y upward, gravity along -y. Angles
// are those of the lines hinge -> centre of mass, measured from the downward
// vertical toward +x, never wrapped.
#pragma once

#include "numeric/arrays.h"

void drp_dvdt_lagrange(void* system, double t, const double* y, double* dydt);
void drp_dvdt_hamilton(void* system, double t, const double* y, double* dydt);

// Body 1: two uniform unit rods of mass 1 joined at right angles at the pivot;
// body 2: a uniform unit rod of mass 1 hinged at one end, on the far end of
// one of body 1's rods.
struct DRPSystem {
    double mass1 = 2.0;
    double mass2 = 1.0;
    double length1 = 0.3535533905932738;  // sqrt(2)/4
    double length2 = 0.5;
    double distance = 1.0;
    double angle = 0.7853981633974483;  // pi/4, radians
    double inertia1 = 0.4166666666666667;  // 5/12
    double inertia2 = 0.08333333333333333;  // 1/12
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
    DvdtFunction dvdt = drp_dvdt_lagrange;
    int count = 0;
    double t0 = 0.0;
    Point pivot_pos;
    Point hinge_pos;
    Point center1_pos;
    Point center2_pos;
    int drag = -1;  // -1 none, 0 the pivot, 1 body 1, 2 body 2
};

// Total mechanical energy of the state y at time t in the frame of the
// equations: 1/2 m |v_cm|^2 + 1/2 I w^2 of each body, the pivot's velocity at
// t included, plus m g y_cm of each body, y upward from the pivot's rest
// position (the pivot's displacement at t included). The Lagrange version
// reads y = (th1, th2, w1, w2); the Hamilton version y = (th1, th2, p1, p2),
// recovering the rates as drp_dvdt_hamilton does. Both only read the record,
// allocate nothing and throw FloatingPointError on a fault (the Hamilton
// version divides by det, so a singular mass matrix fails there).
double drp_energy_lagrange(const DRPSystem* s, double t, const double* y);
double drp_energy_hamilton(const DRPSystem* s, double t, const double* y);
