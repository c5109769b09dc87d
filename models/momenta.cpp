// SPDX-License-Identifier: GPL-3.0-or-later
// The momenta of every system (momenta.h).
//
// With e(phi) = (sin phi, -cos phi) and n(phi) = de/dphi = (cos phi, sin phi)
// a point at distance l from its hinge along e(th) moves with its hinge plus
// l w n(th), and dT/dw_i is the sum over the bodies of m V . dV/dw_i, plus
// I_i w_i for the body whose angle th_i is.
//
// A chain (the double pendulums, the multiple pendulums): body i turns about
// its hinge H_i (H_0 the pivot), has its centre C_i = H_i + l_i e(th_i) and
// carries the next hinge H_{i+1} = H_i + d_i e(th_i + a_i). Outward from the
// pivot's velocity v,
//   V(C_i) = V(H_i) + l_i w_i n_i,   V(H_{i+1}) = V(H_i) + d_i w_i nu_i,
// (n_i = n(th_i), nu_i = n(th_i + a_i)), and w_i moves C_i and everything
// below H_{i+1}, so inward, with Pi the momentum of the bodies below H_{i+1},
//   p_i = m_i l_i n_i . V(C_i) + I_i w_i + d_i nu_i . Pi,   Pi += m_i V(C_i).
// A bob on a massless rod is l_i = d_i, a_i = 0, I_i = 0. The double rigid
// pendulum is the rigid chain of two, its body 2 hinged at (distance,
// angle) on body 1.
//
// The parallel pendulums: pendulum 1 turns about the pivot, pendulum k about
// its hinge H_k = P + d_k e(th_1 + a_k) on pendulum 1, so
//   V(C_1) = v + l_1 w_1 n_1,   V(H_k) = v + d_k w_1 n(th_1 + a_k),
//   V(C_k) = V(H_k) + l_k w_k n_k,
//   p_1 = m_1 l_1 n_1 . V(C_1) + I_1 w_1 + sum_k m_k d_k n(th_1 + a_k) . V(C_k),
//   p_k = m_k l_k n_k . V(C_k) + I_k w_k.
#include "models/momenta.h"

#include "models/cmp_model.h"
#include "models/cmrp_model.h"
#include "models/dp_model.h"
#include "models/drp_model.h"
#include "models/excitation.h"
#include "models/parallel_model.h"
#include "numeric/fp_error.h"

#include <cmath>
#include <vector>

namespace {

struct Vec {
    double x, y;
};

// The chain's parameters: distance null for l_i = d_i, angle and inertia
// null for zeros.
struct Chain {
    int n;
    const double* mass;
    const double* length;
    const double* distance;
    const double* angle;
    const double* inertia;
};

void chain_momenta(const Chain& c, PivotMotion v, const double* th, const double* w, double* p) {
    const auto count = static_cast<std::size_t>(c.n);
    std::vector<Vec> centre(count);  // V(C_i)
    std::vector<double> out(count);
    Vec hinge{v.x, v.y};
    for (int i = 0; i < c.n; ++i) {
        const double l = c.length[i];
        const double d = c.distance ? c.distance[i] : l;
        const double phi = th[i] + (c.angle ? c.angle[i] : 0.0);
        centre[static_cast<std::size_t>(i)] = {hinge.x + l * w[i] * std::cos(th[i]),
                                               hinge.y + l * w[i] * std::sin(th[i])};
        hinge = {hinge.x + d * w[i] * std::cos(phi), hinge.y + d * w[i] * std::sin(phi)};
    }
    Vec below{0.0, 0.0};  // Pi, the momentum of the bodies below H_{i+1}
    for (int i = c.n - 1; i >= 0; --i) {
        const double l = c.length[i];
        const double d = c.distance ? c.distance[i] : l;
        const double phi = th[i] + (c.angle ? c.angle[i] : 0.0);
        const Vec vc = centre[static_cast<std::size_t>(i)];
        const double m = c.mass[i];
        out[static_cast<std::size_t>(i)] = m * l * (std::cos(th[i]) * vc.x + std::sin(th[i]) * vc.y)
                                           + (c.inertia ? c.inertia[i] * w[i] : 0.0)
                                           + d * (std::cos(phi) * below.x + std::sin(phi) * below.y);
        below = {below.x + m * vc.x, below.y + m * vc.y};
    }
    check_fp_errors();
    for (int i = 0; i < c.n; ++i) p[i] = out[static_cast<std::size_t>(i)];
}

}  // namespace

void dp_momenta(const DPSystem* s, double t, const double* th, const double* w, double* p) {
    const double mass[2] = {s->mass1, s->mass2};
    const double length[2] = {s->length1, s->length2};
    chain_momenta({2, mass, length, nullptr, nullptr, nullptr}, pivot_velocity(*s, t), th, w, p);
}

void drp_momenta(const DRPSystem* s, double t, const double* th, const double* w, double* p) {
    const double mass[2] = {s->mass1, s->mass2};
    const double length[2] = {s->length1, s->length2};
    const double distance[2] = {s->distance, 0.0};
    const double angle[2] = {s->angle, 0.0};
    const double inertia[2] = {s->inertia1, s->inertia2};
    chain_momenta({2, mass, length, distance, angle, inertia}, pivot_velocity(*s, t), th, w, p);
}

void cmp_momenta(const CMPSystem* s, double t, const double* th, const double* w, double* p) {
    chain_momenta({s->number, s->mass, s->length, nullptr, nullptr, nullptr}, pivot_velocity(*s, t), th, w, p);
}

void cmrp_momenta(const CMRPSystem* s, double t, const double* th, const double* w, double* p) {
    chain_momenta({s->number, s->mass, s->length, s->distance, s->angle, s->inertia}, pivot_velocity(*s, t), th, w,
                  p);
}

void parallel_momenta(const ParallelModel* s, double t, const double* th, const double* w, double* p) {
    const int n = s->number;
    const PivotMotion v = pivot_velocity(*s, t);
    std::vector<double> out(static_cast<std::size_t>(n));
    const double* m = s->mass;
    const double* l = s->length;
    const double c1 = std::cos(th[0]);
    const double s1 = std::sin(th[0]);
    const Vec v1{v.x + l[0] * w[0] * c1, v.y + l[0] * w[0] * s1};
    double first = m[0] * l[0] * (c1 * v1.x + s1 * v1.y) + s->inertia[0] * w[0];
    for (int k = 1; k < n; ++k) {
        const double ck = std::cos(th[k]);
        const double sk = std::sin(th[k]);
        const double ch = std::cos(th[0] + s->angle[k]);
        const double sh = std::sin(th[0] + s->angle[k]);
        const double d = s->distance[k];
        const Vec vk{v.x + d * w[0] * ch + l[k] * w[k] * ck, v.y + d * w[0] * sh + l[k] * w[k] * sk};
        out[static_cast<std::size_t>(k)] = m[k] * l[k] * (ck * vk.x + sk * vk.y) + s->inertia[k] * w[k];
        first += m[k] * d * (ch * vk.x + sh * vk.y);
    }
    out[0] = first;
    check_fp_errors();
    for (int k = 0; k < n; ++k) p[k] = out[static_cast<std::size_t>(k)];
}
