// SPDX-License-Identifier: GPL-3.0-or-later
// The recursive O(N) solution of a planar chain of hinged bodies, shared by
// the multiple pendulum (point masses on massless rods) and the multiple
// rigid pendulum (rigid bodies with off-axis hinges), in both forms.
//
// The chain. Body i turns about its hinge H_i (H_0 the pivot) with the
// absolute angle th_i and the rate w_i. With e(phi) = (sin phi, -cos phi) and
// n(phi) = de/dphi = (cos phi, sin phi),
//   C_i = H_i + l_i e_i,   H_{i+1} = H_i + d_i f_i,
//   e_i = e(th_i), n_i = n(th_i), f_i = e(th_i + a_i), nu_i = n(th_i + a_i),
// body i has mass m_i at C_i and moment of inertia I_i about C_i. The point-
// mass chain is the case l_i = d_i, a_i = 0, I_i = 0 (the bob is the next
// hinge). The torque Q_i = tau_i - c_i w_i acts on body i alone, which is the
// generalised force on th_i. In the plane u x v = u_x v_y - u_y v_x, and
// e x v = n . v, f x v = nu . v.
//
// Accelerations (Lagrange form). Differentiating the positions twice,
//   a(C_i) = a_i + l_i (w_i' n_i - w_i^2 e_i),
//   a_{i+1} = a_i + d_i (w_i' nu_i - w_i^2 f_i),
// a_i being the acceleration of H_i. Gravity is the same to every body as an
// upward acceleration g of the pivot, so a_0 = (ax, ay + g) and gravity is
// dropped from the forces. Let F_i be the force body i - 1 (or the pivot)
// exerts on body i at H_i. Newton for body i and its moments about H_i:
//   F_i = m_i a(C_i) + F_{i+1},
//   m_i l_i n_i . a(C_i) + I_i w_i' + d_i nu_i . F_{i+1} = Q_i.
// Inward, every F_i is affine in its hinge's acceleration,
//   F_i = P_i a_i + z_i,   P_n = 0, z_n = 0,
// P_i being the articulated inertia (2 x 2, symmetric, positive
// semidefinite) of bodies i..n-1 as the hinge H_i feels it and z_i the force
// they need when H_i does not accelerate. Putting F_{i+1} = P_{i+1} a_{i+1}
// + z_{i+1} into the moment equation and writing P for P_{i+1}:
//   D_i w_i' = u_i - k_i . a_i,
//   D_i = m_i l_i^2 + I_i + d_i^2 nu_i . P nu_i,
//   k_i = m_i l_i n_i + d_i P nu_i,
//   u_i = Q_i + d_i nu_i . (d_i w_i^2 P f_i - z_{i+1}),
// and into Newton's law, with w_i' eliminated,
//   P_i = P + m_i 1 - k_i k_i^T / D_i,
//   z_i = z_{i+1} - m_i l_i w_i^2 e_i - d_i w_i^2 P f_i + k_i u_i / D_i.
// Outward from a_0 the accelerations follow body by body,
//   w_i' = (u_i - k_i . a_i) / D_i,   a_{i+1} = a_i + d_i (w_i' nu_i - w_i^2 f_i).
// These are the dense equations M w' = b solved exactly (no term is dropped):
// the recursion is Gaussian elimination of the joint forces, in the order
// that keeps every step 2 x 2. D_i >= m_i l_i^2 + I_i, so the recursion fails
// (1 / 0, the division-by-zero error) where the mass matrix is singular: a
// last body with neither mass nor inertia, a point-mass rod of zero length.
//
// Rates from momenta (Hamilton form). The same recursion with the rates,
// gravity and the pivot's acceleration all zero leaves only the inertial
// terms, so with Q = r it gives M^-1 r: inward
//   u_i = r_i - d_i nu_i . z_{i+1},   z_i = z_{i+1} + k_i u_i / D_i,
// outward from a_0 = 0
//   w_i = (u_i - k_i . a_i) / D_i,   a_{i+1} = a_i + d_i w_i nu_i,
// with r = p - B(v), B_i(v) = m_i l_i v . n_i + S_{i+1} d_i v . nu_i the
// pivot velocity's share of the momentum (S_{i+1} the mass below hinge i+1).
//
// Momentum rates (Hamilton form). p_i' = dL/dth_i at fixed rates plus Q_i.
// With V_i the velocity of C_i in the frame of the equations (the pivot's
// velocity v included), dC_i'/dth_i = -l_i w_i e_i and every point below the
// hinge H_{i+1} moves with dH_{i+1}'/dth_i = -d_i w_i f_i, so
//   dL/dth_i = -w_i (m_i l_i e_i . V_i + d_i f_i . Pi_{i+1})
//              - g (m_i l_i sin th_i + S_{i+1} d_i sin(th_i + a_i)),
//   Pi_i = m_i V_i + Pi_{i+1},   Pi_n = 0,
// Pi_{i+1} being the momentum of the bodies below H_{i+1}: a tail sum, taken
// inward, in place of the double sum over the mass matrix's derivatives.
#pragma once

#include "models/excitation.h"

// How the chains' derivative and energy functions solve with the mass matrix:
// Automatic takes the dense LU solution up to the model's dense limit and the
// recursion above it; Dense and Recursive force one of them.
enum class ChainSolver { Automatic, Dense, Recursive };

// Doubles of work area the recursion needs per body.
inline constexpr int kChainWorkPerBody = 8;

namespace chain_recursion {

// The chain as the recursion reads it. For the point-mass chain `distance`
// is `length`, and `angle` and `inertia` are null.
struct Bodies {
    int n;
    const double* mass;
    const double* length;    // hinge -> centre of mass
    const double* distance;  // hinge -> next hinge
    const double* angle;     // null: every next hinge on its body's axis
    const double* inertia;   // null: no inertia about the centre of mass
    const double* torque_bias;
    const double* torque_amplitude;
    const double* torque_frequency;
    const double* friction;
    double gravity;
    double* work;  // kChainWorkPerBody * n doubles
};

// Work area of body i: n_i, nu_i, k_i (in the Hamilton form the velocity V_i
// once k_i is spent), u_i, 1 / D_i.
enum Slot { kNx, kNy, kNuX, kNuY, kKx, kKy, kU, kInvD };

inline double torque(const Bodies& b, int i, double t) {
    if (b.torque_amplitude[i] == 0.0) return b.torque_bias[i];
    return drive_torque(b.torque_bias[i], b.torque_amplitude[i], b.torque_frequency[i], t);
}

// Body i's directions n_i and nu_i from its angle (one sincos, two for an
// off-axis hinge), into its work area.
// The angles are read once, before anything is stored: x might be th as far
// as the compiler knows, and only a sine and a cosine of one value become
// one sincos.
inline void directions(const Bodies& b, const double* th, int i, double* x) {
    const double angle = th[i];
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    x[kNx] = c;
    x[kNy] = s;
    if (b.angle == nullptr) {
        x[kNuX] = c;
        x[kNuY] = s;
    } else {
        const double hinge = angle + b.angle[i];
        if (hinge == angle && std::signbit(hinge) == std::signbit(angle)) {
            // A hinge on the body's axis (the same double): the same sincos.
            x[kNuX] = c;
            x[kNuY] = s;
            return;
        }
        const double hc = std::cos(hinge);
        const double hs = std::sin(hinge);
        x[kNuX] = hc;
        x[kNuY] = hs;
    }
}

// Pass 1, inward: from the last body to the pivot, each body's directions,
// then the articulated inertia P_i and bias force z_i carried to its hinge,
// leaving n_i, nu_i, k_i, u_i and 1 / D_i of every body. source(i, x) gives,
// once body i's directions are in x, Q_i in the Lagrange form (rates w) and
// r_i in the Hamilton form (w null: no velocity terms); it is called for
// i = n-1 down to 0.
template <class Source>
inline void articulated_inward(const Bodies& b, const double* th, const double* w, Source source) {
    double pxx = 0.0, pxy = 0.0, pyy = 0.0;  // P_{i+1}
    double zx = 0.0, zy = 0.0;               // z_{i+1}
    for (int i = b.n - 1; i >= 0; --i) {
        double* x = b.work + kChainWorkPerBody * i;
        directions(b, th, i, x);
        const double q = source(i, x);
        const double m = b.mass[i];
        const double l = b.length[i];
        const double d = b.distance[i];
        const double nux = x[kNuX], nuy = x[kNuY];
        const double pnux = pxx * nux + pxy * nuy;  // P nu_i
        const double pnuy = pxy * nux + pyy * nuy;
        const double ml = m * l;
        double diagonal = ml * l + d * d * (nux * pnux + nuy * pnuy);
        if (b.inertia != nullptr) diagonal = diagonal + b.inertia[i];
        const double kx = ml * x[kNx] + d * pnux;
        const double ky = ml * x[kNy] + d * pnuy;
        const double inv = 1.0 / diagonal;
        double u;
        if (w != nullptr) {
            const double w2 = w[i] * w[i];
            const double pfx = pxx * nuy - pxy * nux;  // P f_i, f_i = (nu_y, -nu_x)
            const double pfy = pxy * nuy - pyy * nux;
            u = q + d * (nux * (d * w2 * pfx - zx) + nuy * (d * w2 * pfy - zy));
            // e_i = (n_y, -n_x)
            zx = zx - ml * w2 * x[kNy] - d * w2 * pfx + kx * u * inv;
            zy = zy + ml * w2 * x[kNx] - d * w2 * pfy + ky * u * inv;
        } else {
            u = q - d * (nux * zx + nuy * zy);
            zx = zx + kx * u * inv;
            zy = zy + ky * u * inv;
        }
        pxx = pxx + m - kx * kx * inv;
        pxy = pxy - kx * ky * inv;
        pyy = pyy + m - ky * ky * inv;
        x[kKx] = kx;
        x[kKy] = ky;
        x[kU] = u;
        x[kInvD] = inv;
    }
}

// Pass 2 of the Lagrange form, outward: w_i' from the hinge acceleration a_i,
// starting at the pivot's acceleration with gravity added, into out.
inline void accelerations_outward(const Bodies& b, const double* w, PivotMotion pivot, double* out) {
    double ax = pivot.x;
    double ay = pivot.y + b.gravity;
    for (int i = 0; i < b.n; ++i) {
        const double* x = b.work + kChainWorkPerBody * i;
        const double alpha = (x[kU] - x[kKx] * ax - x[kKy] * ay) * x[kInvD];
        out[i] = alpha;
        const double d = b.distance[i];
        const double w2 = w[i] * w[i];
        ax = ax + d * (alpha * x[kNuX] - w2 * x[kNuY]);
        ay = ay + d * (alpha * x[kNuY] + w2 * x[kNuX]);
    }
}

// Lagrange form: w' of the state (th, w) at time t, the pivot accelerating
// at `acc`, into out (n entries).
inline void lagrange(const Bodies& b, double t, const double* th, const double* w, PivotMotion acc,
                     double* out) {
    articulated_inward(b, th, w, [&](int i, const double*) { return torque(b, i, t) - b.friction[i] * w[i]; });
    accelerations_outward(b, w, acc, out);
}

// Passes 1 and 2 of the Hamilton form: the rates w = M^-1 (p - B(v)) of the
// state (th, p) with the pivot moving at v, into w (n entries); with
// `velocities` the outward pass also leaves V_i, the velocity of C_i, in the
// k_i slots.
inline void rates(const Bodies& b, const double* th, const double* p, PivotMotion v, double* w,
                  bool velocities) {
    // r_i = p_i - B_i(v), the carried mass S_{i+1} summed along the inward pass.
    double carried = 0.0;
    articulated_inward(b, th, nullptr, [&](int i, const double* x) {
        const double on_axis = b.mass[i] * b.length[i] * (v.x * x[kNx] + v.y * x[kNy]);
        const double r = p[i] - on_axis - carried * b.distance[i] * (v.x * x[kNuX] + v.y * x[kNuY]);
        carried = carried + b.mass[i];
        return r;
    });
    double ax = 0.0, ay = 0.0;    // a_i, inertial part only
    double vx = v.x, vy = v.y;    // velocity of H_i
    for (int i = 0; i < b.n; ++i) {
        double* x = b.work + kChainWorkPerBody * i;
        const double rate = (x[kU] - x[kKx] * ax - x[kKy] * ay) * x[kInvD];
        w[i] = rate;
        const double d = b.distance[i];
        ax = ax + d * rate * x[kNuX];
        ay = ay + d * rate * x[kNuY];
        if (velocities) {
            const double l = b.length[i];
            x[kKx] = vx + l * rate * x[kNx];
            x[kKy] = vy + l * rate * x[kNy];
            vx = vx + d * rate * x[kNuX];
            vy = vy + d * rate * x[kNuY];
        }
    }
}

// Hamilton form: dydt = (th', p') of the state y = (th, p), the pivot moving
// at v. Pass 3, inward: the momentum Pi_{i+1} of everything below each
// body's far hinge, and with it p_i'.
inline void hamilton(const Bodies& b, double t, const double* y, PivotMotion v, double* dydt) {
    const int n = b.n;
    const double* w = dydt;
    rates(b, y, y + n, v, dydt, true);
    double* dp = dydt + n;
    double momentum_x = 0.0, momentum_y = 0.0;  // Pi_{i+1}
    double carried = 0.0;                       // S_{i+1}
    for (int i = n - 1; i >= 0; --i) {
        const double* x = b.work + kChainWorkPerBody * i;
        const double m = b.mass[i];
        const double ml = m * b.length[i];
        const double d = b.distance[i];
        const double vcx = x[kKx], vcy = x[kKy];
        // e_i = (n_y, -n_x), f_i = (nu_y, -nu_x)
        const double swing = ml * (x[kNy] * vcx - x[kNx] * vcy) + d * (x[kNuY] * momentum_x - x[kNuX] * momentum_y);
        const double weight = b.gravity * (ml * x[kNy] + carried * d * x[kNuY]);
        dp[i] = -w[i] * swing - weight + torque(b, i, t) - b.friction[i] * w[i];
        momentum_x = momentum_x + m * vcx;
        momentum_y = momentum_y + m * vcy;
        carried = carried + m;
    }
}

}  // namespace chain_recursion
