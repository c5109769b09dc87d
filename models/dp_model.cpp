// SPDX-License-Identifier: GPL-3.0-or-later
// Equations of motion of the double pendulum, in Lagrange's and in Hamilton's
// form. Both read the record and the state, compute the four derivatives into
// locals, test the floating-point flags and only then store them: a fault
// (det = 0 when mass2, length1 or length2 is 0, for instance) throws
// FloatingPointError and leaves dydt as it was.
#include "models/dp_model.h"

#include <cmath>

#include "numeric/fp_error.h"
#include "models/excitation.h"

namespace {

// What both forms share, from the record, the time and the two angles.
//
// With the bobs at r1 = P + l1 (sin th1, -cos th1) and
// r2 = r1 + l2 (sin th2, -cos th2), the kinetic energy relative to the pivot
// P(t) is 1/2 w^T M w with
//   M11 = (m1 + m2) l1^2,   M12 = m2 l1 l2 cos(th1 - th2),   M22 = m2 l2^2,
// det M = m2 l1^2 l2^2 (m1 + m2 sin^2(th1 - th2)). The potential's gradient
// gives the gravity torques G1 = (m1 + m2) g l1 sin th1, G2 = m2 g l2 sin th2;
// the drive is tau_k = bias_k + amplitude_k sin(2 pi f_k t).
struct Common {
    double delta;  // th1 - th2
    double m11, m12, m22, det;
    double tau1, tau2;
    double g1, g2;
};

Common common(const DPSystem& s, double t, const double* y) {
    Common c;
    const double m1 = s.mass1;
    const double m2 = s.mass2;
    const double l1 = s.length1;
    const double l2 = s.length2;
    c.delta = y[0] - y[1];
    c.m11 = (m1 + m2) * (l1 * l1);
    c.m12 = m2 * l1 * l2 * std::cos(c.delta);
    c.m22 = m2 * (l2 * l2);
    c.det = c.m11 * c.m22 - c.m12 * c.m12;
    c.tau1 = drive_torque(s.torque_bias1, s.torque_amplitude1, s.torque_frequency1, t);
    c.tau2 = drive_torque(s.torque_bias2, s.torque_amplitude2, s.torque_frequency2, t);
    c.g1 = (m1 + m2) * s.gravity * l1 * std::sin(y[0]);
    c.g2 = m2 * s.gravity * l2 * std::sin(y[1]);
    return c;
}

}  // namespace

// Lagrange form, y = (th1, th2, w1, w2).
//
// The pivot moves by (Ax sin(2 pi fx t), Ay cos(2 pi fy t)), x right, y up,
// so it accelerates by
//   ax = -(2 pi fx)^2 Ax sin(2 pi fx t),   ay = -(2 pi fy)^2 Ay cos(2 pi fy t).
// Lagrange's equations M (w1', w2') = (F1, F2) have the right-hand sides
//   F1 = -m2 l1 l2 sin(d) w2^2 - G1 - (m1 + m2) l1 (ax cos th1 + ay sin th1)
//        + tau1 - c1 w1
//   F2 = +m2 l1 l2 sin(d) w1^2 - G2 - m2 l2 (ax cos th2 + ay sin th2)
//        + tau2 - c2 w2
// with d = th1 - th2: centripetal coupling, gravity, the inertial force of the
// pivot's acceleration, and the drive and viscous friction, which act on each
// rod's own absolute angle with no reaction on the other rod. The 2 x 2
// system is solved by Cramer's rule.
void dp_dvdt_lagrange(void* system, double t, const double* y, double* dydt) {
    const auto* s = static_cast<const DPSystem*>(system);
    const Common c = common(*s, t, y);
    const double m1 = s->mass1;
    const double m2 = s->mass2;
    const double l1 = s->length1;
    const double l2 = s->length2;
    const double th1 = y[0];
    const double th2 = y[1];
    const double w1 = y[2];
    const double w2 = y[3];

    const auto [ax, ay] = pivot_acceleration(*s, t);

    const double sin_delta = std::sin(c.delta);
    const double f1 = -m2 * l1 * l2 * sin_delta * (w2 * w2) - c.g1
                      - (m1 + m2) * l1 * (ax * std::cos(th1) + ay * std::sin(th1)) + c.tau1
                      - s->friction1 * w1;
    const double f2 = m2 * l1 * l2 * sin_delta * (w1 * w1) - c.g2
                      - m2 * l2 * (ax * std::cos(th2) + ay * std::sin(th2)) + c.tau2
                      - s->friction2 * w2;

    const double dw1 = (c.m22 * f1 - c.m12 * f2) / c.det;
    const double dw2 = (c.m11 * f2 - c.m12 * f1) / c.det;

    check_fp_errors();
    dydt[0] = w1;
    dydt[1] = w2;
    dydt[2] = dw1;
    dydt[3] = dw2;
}

// Hamilton form, y = (th1, th2, p1, p2).
//
// The pivot's velocity vx = 2 pi fx Ax cos(2 pi fx t),
// vy = -2 pi fy Ay sin(2 pi fy t) couples to the rates through
//   K1 = (m1 + m2) l1 (vx cos th1 + vy sin th1),
//   K2 = m2 l2 (vx cos th2 + vy sin th2),
// so the canonical momenta are p = M w + K, and w = M^-1 (p - K):
//   th1' = (M22 q1 - M12 q2) / det,   th2' = (M11 q2 - M12 q1) / det,
//   q = p - K.
// Their rates are dL/dth plus the generalised forces, at those rates:
//   p1' = tau1 - m2 l1 l2 sin(d) th1' th2' - G1
//         + (m1 + m2) l1 th1' (-vx sin th1 + vy cos th1) - c1 th1'
//   p2' = tau2 + m2 l1 l2 sin(d) th1' th2' - G2
//         + m2 l2 th2' (-vx sin th2 + vy cos th2) - c2 th2'
// Zero momenta are rest only while the pivot stands still.
void dp_dvdt_hamilton(void* system, double t, const double* y, double* dydt) {
    const auto* s = static_cast<const DPSystem*>(system);
    const Common c = common(*s, t, y);
    const double m1 = s->mass1;
    const double m2 = s->mass2;
    const double l1 = s->length1;
    const double l2 = s->length2;
    const double th1 = y[0];
    const double th2 = y[1];
    const double p1 = y[2];
    const double p2 = y[3];

    const auto [vx, vy] = pivot_velocity(*s, t);

    const double k1 = (m1 + m2) * l1 * (vx * std::cos(th1) + vy * std::sin(th1));
    const double k2 = m2 * l2 * (vx * std::cos(th2) + vy * std::sin(th2));
    const double q1 = p1 - k1;
    const double q2 = p2 - k2;

    const double dth1 = (c.m22 * q1 - c.m12 * q2) / c.det;
    const double dth2 = (c.m11 * q2 - c.m12 * q1) / c.det;

    const double coupling = m2 * l1 * l2 * std::sin(c.delta) * dth1 * dth2;
    const double dp1 = c.tau1 - coupling - c.g1
                       + (m1 + m2) * l1 * dth1 * (-vx * std::sin(th1) + vy * std::cos(th1))
                       - s->friction1 * dth1;
    const double dp2 = c.tau2 + coupling - c.g2
                       + m2 * l2 * dth2 * (-vx * std::sin(th2) + vy * std::cos(th2))
                       - s->friction2 * dth2;

    check_fp_errors();
    dydt[0] = dth1;
    dydt[1] = dth2;
    dydt[2] = dp1;
    dydt[3] = dp2;
}

namespace {

// Energy of the bobs at angles th1, th2 and rates w1, w2. With the pivot at
// P(t), moving at P'(t),
//   v1 = P' + l1 w1 (cos th1, sin th1),   v2 = v1 + l2 w2 (cos th2, sin th2),
//   y1 = Py - l1 cos th1,                 y2 = y1 - l2 cos th2,
//   E = 1/2 m1 |v1|^2 + 1/2 m2 |v2|^2 + g (m1 y1 + m2 y2).
double bobs_energy(const DPSystem& s, double t, double th1, double th2, double w1, double w2) {
    const double py = pivot_displacement(s, t).y;
    const auto [vx, vy] = pivot_velocity(s, t);
    const double v1x = vx + s.length1 * w1 * std::cos(th1);
    const double v1y = vy + s.length1 * w1 * std::sin(th1);
    const double v2x = v1x + s.length2 * w2 * std::cos(th2);
    const double v2y = v1y + s.length2 * w2 * std::sin(th2);
    const double y1 = py - s.length1 * std::cos(th1);
    const double y2 = y1 - s.length2 * std::cos(th2);
    return 0.5 * s.mass1 * (v1x * v1x + v1y * v1y) + 0.5 * s.mass2 * (v2x * v2x + v2y * v2y)
           + s.gravity * (s.mass1 * y1 + s.mass2 * y2);
}

}  // namespace

// bobs_energy at the rates y[2], y[3].
double dp_energy_lagrange(const DPSystem* s, double t, const double* y) {
    const double e = bobs_energy(*s, t, y[0], y[1], y[2], y[3]);
    check_fp_errors();
    return e;
}

// bobs_energy at the rates w = M^-1 (p - K), with K the pivot couplings
//   K1 = (m1 + m2) l1 (vx cos th1 + vy sin th1),
//   K2 = m2 l2 (vx cos th2 + vy sin th2),
// computed term for term as dp_dvdt_hamilton computes th1' and th2'.
double dp_energy_hamilton(const DPSystem* s, double t, const double* y) {
    const Common c = common(*s, t, y);
    const double m1 = s->mass1;
    const double m2 = s->mass2;
    const double l1 = s->length1;
    const double l2 = s->length2;
    const double th1 = y[0];
    const double th2 = y[1];

    const auto [vx, vy] = pivot_velocity(*s, t);

    const double k1 = (m1 + m2) * l1 * (vx * std::cos(th1) + vy * std::sin(th1));
    const double k2 = m2 * l2 * (vx * std::cos(th2) + vy * std::sin(th2));
    const double q1 = y[2] - k1;
    const double q2 = y[3] - k2;

    const double w1 = (c.m22 * q1 - c.m12 * q2) / c.det;
    const double w2 = (c.m11 * q2 - c.m12 * q1) / c.det;

    const double e = bobs_energy(*s, t, th1, th2, w1, w2);
    check_fp_errors();
    return e;
}
