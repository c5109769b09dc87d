// SPDX-License-Identifier: GPL-3.0-or-later
// The stable rest of the five models, its energy, and the normal modes about
// it (the physics is in the header). Only this file knows Eigen, whose
// Householder reduction serves the dense path of the multiple rigid
// pendulum.
//
// Every function reads the record's parameters only, computes into locals
// or into the result it builds, tests the floating-point flags and only
// then hands the result over.
#include "models/modes.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <string>
#include <utility>

#include <Eigen/Core>
#include <Eigen/Eigenvalues>

#include "numeric/fp_error.h"
#include "numeric/parallel.h"
#include "numeric/tridiagonal.h"

// What a system's shapes are computed from: shape(k) writes the shape of
// mode k (ascending frequency), not yet normalised, into v (N entries);
// shapes writes every shape, row k mode k, into an N x N matrix.
struct NormalModes::Solution {
    virtual ~Solution() = default;
    virtual void shape(int k, double* v) const = 0;
    virtual void shapes(Matrix rows, int n) const {
        for (int k = 0; k < n; ++k) shape(k, rows[k]);
    }
};

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kEps = std::numeric_limits<double>::epsilon();

// ---------------------------------------------------------------- the rest

// What angle i lifts: C = sum m lever cos(offset), S = sum m lever
// sin(offset) and gross = sum |m lever| over the levers of the header's
// table. Its term of the potential is -g (C cos th - S sin th).
struct Lever {
    double c, s, gross;
};

// One lever on its body's axis.
Lever on_axis(double m_lever) { return {m_lever, 0.0, std::fabs(m_lever)}; }

// each(i, lever of angle i) for every angle of the system, in an order of
// its own (from the end of the chains, which sum the masses below as they
// go).
template <class Each>
void for_each_lever(const DPSystem& s, Each each) {
    each(0, on_axis((s.mass1 + s.mass2) * s.length1));
    each(1, on_axis(s.mass2 * s.length2));
}

template <class Each>
void for_each_lever(const DRPSystem& s, Each each) {
    const double ml = s.mass1 * s.length1;
    const double md = s.mass2 * s.distance;
    each(0, Lever{ml + md * std::cos(s.angle), md * std::sin(s.angle), std::fabs(ml) + std::fabs(md)});
    each(1, on_axis(s.mass2 * s.length2));
}

template <class Each>
void for_each_lever(const ParallelModel& s, Each each) {
    const int n = s.number;
    if (n < 1) return;
    Lever first = on_axis(s.mass[0] * s.length[0]);
    for (int k = 1; k < n; ++k) {
        const double md = s.mass[k] * s.distance[k];
        first.c += md * std::cos(s.angle[k]);
        first.s += md * std::sin(s.angle[k]);
        first.gross += std::fabs(md);
    }
    each(0, first);
    for (int k = 1; k < n; ++k) each(k, on_axis(s.mass[k] * s.length[k]));
}

template <class Each>
void for_each_lever(const CMPSystem& s, Each each) {
    double carried = 0.0;  // S_i
    for (int i = s.number - 1; i >= 0; --i) {
        carried += s.mass[i];
        each(i, on_axis(carried * s.length[i]));
    }
}

template <class Each>
void for_each_lever(const CMRPSystem& s, Each each) {
    double below = 0.0;  // S_{i+1}
    for (int i = s.number - 1; i >= 0; --i) {
        const double ml = s.mass[i] * s.length[i];
        const double sd = below * s.distance[i];
        each(i, Lever{ml + sd * std::cos(s.angle[i]), sd * std::sin(s.angle[i]), std::fabs(ml) + std::fabs(sd)});
        below += s.mass[i];
    }
}

// R = sqrt(A^2 + B^2), A = g C and B = -g S, the term's stiffness at its
// least value -R.
double stiffness_of(double gravity, const Lever& l) { return std::hypot(gravity * l.c, gravity * l.s); }

// Angle i's rest: the term -(A cos th + B sin th) = -R cos(th - psi) is
// least at psi = atan2(B, A).
struct AngleRest {
    double angle;      // psi in (-pi, pi]; 0 when R = 0, where any angle is a rest
    double stiffness;  // R = d2V/dth2 at psi
    bool flat;         // R at or below kModesRelativeTolerance of |g| gross
};

AngleRest angle_rest(double gravity, const Lever& l) {
    const double stiffness = stiffness_of(gravity, l);
    const bool flat = !(stiffness > kModesRelativeTolerance * std::fabs(gravity) * l.gross);
    if (!(stiffness > 0.0)) return {0.0, 0.0, true};
    double angle = std::atan2(-(gravity * l.s), gravity * l.c) + 0.0;  // + 0.0: no -0
    if (angle <= -kPi) angle = kPi;
    return {angle, stiffness, flat};
}

int number_of(const DPSystem&) { return 2; }
int number_of(const DRPSystem&) { return 2; }
template <class System>
int number_of(const System& s) {
    return std::max(s.number, 0);
}

// A pivot of M counts when it is above kModesRelativeTolerance of the
// magnitude of its terms.
bool positive_pivot(double pivot, double gross) { return pivot > kModesRelativeTolerance * gross; }

// The pivots of each mass matrix at the rest angles th, from the last
// pendulum up; the pendulum (from 1) of the first that fails, 0 if none.
//
// Two bodies: M22 for pendulum 2, then det M / M22 for pendulum 1, with
// det M without cancellation (the models' formulas).
int mass_fault(const DPSystem& s, const std::vector<double>& th) {
    const double l1 = s.length1;
    const double l2 = s.length2;
    const double m22 = s.mass2 * (l2 * l2);
    if (!positive_pivot(m22, std::fabs(s.mass2) * (l2 * l2))) return 2;
    const double sine = std::sin(th[0] - th[1]);
    const double det = s.mass2 * (l1 * l1) * (l2 * l2) * (s.mass1 + s.mass2 * (sine * sine));
    if (!positive_pivot(det / m22, (std::fabs(s.mass1) + std::fabs(s.mass2)) * (l1 * l1))) return 1;
    return 0;
}

//   det M = (m1 l1^2 + I1) M22 + m2 d^2 I2 + (m2 d l2 sin phi)^2.
int mass_fault(const DRPSystem& s, const std::vector<double>& th) {
    const double l1 = s.length1;
    const double l2 = s.length2;
    const double d = s.distance;
    const double m22 = s.mass2 * (l2 * l2) + s.inertia2;
    if (!positive_pivot(m22, std::fabs(s.mass2) * (l2 * l2) + std::fabs(s.inertia2))) return 2;
    const double lever = s.mass2 * d * l2 * std::sin(th[0] + s.angle - th[1]);
    const double det = (s.mass1 * (l1 * l1) + s.inertia1) * m22 + s.mass2 * (d * d) * s.inertia2 + lever * lever;
    const double gross = std::fabs(s.mass1) * (l1 * l1) + std::fabs(s.inertia1) + std::fabs(s.mass2) * (d * d);
    if (!positive_pivot(det / m22, gross)) return 1;
    return 0;
}

// Each carried pendulum's Mkk = m_k l_k^2 + I_k, then pendulum 1's reduced
// inertia D = M11 - sum M1k^2 / Mkk, written without cancellation as
//   D = m1 l1^2 + I1 + sum m_k d_k^2 (I_k + m_k l_k^2 sin^2 phi_k) / Mkk,
// phi_k = th1 + a_k - th_k.
double reduced_inertia(const ParallelModel& s, const std::vector<double>& th) {
    double d = s.mass[0] * (s.length[0] * s.length[0]) + s.inertia[0];
    for (int k = 1; k < s.number; ++k) {
        const double ml2 = s.mass[k] * (s.length[k] * s.length[k]);
        const double sine = std::sin(th[0] + s.angle[k] - th[k]);
        d += s.mass[k] * (s.distance[k] * s.distance[k]) * (s.inertia[k] + ml2 * (sine * sine)) / (ml2 + s.inertia[k]);
    }
    return d;
}

int mass_fault(const ParallelModel& s, const std::vector<double>& th) {
    double gross = std::fabs(s.mass[0]) * (s.length[0] * s.length[0]) + std::fabs(s.inertia[0]);
    for (int k = s.number - 1; k >= 1; --k) {
        const double l2 = s.length[k] * s.length[k];
        if (!positive_pivot(s.mass[k] * l2 + s.inertia[k], std::fabs(s.mass[k]) * l2 + std::fabs(s.inertia[k]))) {
            return k + 1;
        }
        gross += std::fabs(s.mass[k]) * (s.distance[k] * s.distance[k]);
    }
    if (!positive_pivot(reduced_inertia(s, th), gross)) return 1;
    return 0;
}

// In the bobs' horizontal displacements the kinetic energy is
// 1/2 sum m_i x_i'^2: the pivots are the masses.
int mass_fault(const CMPSystem& s, const std::vector<double>&) {
    for (int i = s.number - 1; i >= 0; --i) {
        if (!(s.mass[i] > 0.0)) return i + 1;
    }
    return 0;
}

// The chain recursion's pivots (models/chain_recursion.h) at the rest:
// inward from the last body, with P the articulated inertia of the bodies
// below hinge i + 1, n_i = (cos th_i, sin th_i), nu_i = (cos(th_i + a_i),
// sin(th_i + a_i)),
//   D_i = m_i l_i^2 + I_i + d_i^2 nu_i . P nu_i,
//   k_i = m_i l_i n_i + d_i P nu_i,   P <- P + m_i 1 - k_i k_i^T / D_i,
// which are the pivots of M eliminated from the last pendulum up.
int mass_fault(const CMRPSystem& s, const std::vector<double>& th) {
    double pxx = 0.0, pxy = 0.0, pyy = 0.0;
    for (int i = s.number - 1; i >= 0; --i) {
        const double m = s.mass[i];
        const double l = s.length[i];
        const double d = s.distance[i];
        const double nx = std::cos(th[i]), ny = std::sin(th[i]);
        const double ux = std::cos(th[i] + s.angle[i]), uy = std::sin(th[i] + s.angle[i]);
        const double pux = pxx * ux + pxy * uy;
        const double puy = pxy * ux + pyy * uy;
        const double pivot = m * (l * l) + s.inertia[i] + (d * d) * (ux * pux + uy * puy);
        const double gross = std::fabs(m) * (l * l) + std::fabs(s.inertia[i]) +
                             (d * d) * (std::fabs(pxx) + 2.0 * std::fabs(pxy) + std::fabs(pyy));
        if (!positive_pivot(pivot, gross)) return i + 1;
        const double kx = m * l * nx + d * pux;
        const double ky = m * l * ny + d * puy;
        pxx += m - kx * kx / pivot;
        pxy -= kx * ky / pivot;
        pyy += m - ky * ky / pivot;
    }
    return 0;
}

// The rest and the stiffness of every angle, K = diag(R).
struct Statics {
    Rest rest;
    std::vector<double> stiffness;
};

template <class System>
Statics statics_of(const System& s) {
    const int n = number_of(s);
    Statics st;
    st.rest.angles.assign(static_cast<std::size_t>(n), 0.0);
    st.stiffness.assign(static_cast<std::size_t>(n), 0.0);
    std::vector<char> flat(static_cast<std::size_t>(n), 0);
    double sum = 0.0;
    for_each_lever(s, [&](int i, const Lever& l) {
        const AngleRest r = angle_rest(s.gravity, l);
        st.rest.angles[static_cast<std::size_t>(i)] = r.angle;
        st.stiffness[static_cast<std::size_t>(i)] = r.stiffness;
        flat[static_cast<std::size_t>(i)] = r.flat;
        sum += r.stiffness;
    });
    st.rest.energy = 0.0 - sum;  // +0 with no stiffness at all
    if (n > 0 && s.gravity == 0.0) {
        st.rest.fault = RestFault::NoGravity;
    } else {
        for (int i = 0; i < n; ++i) {
            if (flat[static_cast<std::size_t>(i)]) {
                st.rest.fault = RestFault::FlatPotential;
                st.rest.pendulum = i + 1;
                break;
            }
        }
        if (st.rest.fault == RestFault::None) {
            const int fault = mass_fault(s, st.rest.angles);
            if (fault != 0) {
                st.rest.fault = RestFault::MassNotPositive;
                st.rest.pendulum = fault;
            }
        }
    }
    check_fp_errors();
    return st;
}

// -sum R_i, summed in the order stable_rest sums it.
template <class System>
double rest_energy_of(const System& s) {
    double sum = 0.0;
    for_each_lever(s, [&](int, const Lever& l) { sum += stiffness_of(s.gravity, l); });
    check_fp_errors();
    return 0.0 - sum;
}

// ------------------------------------------------------------ two bodies

// K v = l M v for 2 x 2 M and K = diag(k1, k2): with
//   b = k1 M22 + k2 M11,   b^2 - 4 det M k1 k2 = (k1 M22 - k2 M11)^2 + 4 k1 k2 M12^2,
// the roots of det M l^2 - b l + k1 k2 are l = (b + s) / (2 det M) and
// 2 k1 k2 / (b + s), s the root of the (cancellation-free) discriminant.
// Each shape is (l M12, k1 - l M11) or (k2 - l M22, l M12), whichever is
// larger; with M12 = 0 the two bodies are apart and the shapes are the unit
// vectors.
struct TwoBodyModes final : NormalModes::Solution {
    double m11, m12, m22, k1, k2;
    double lambda[2];  // ascending
    bool apart;
    int first;  // with M12 = 0: the body of the lower mode

    void shape(int k, double* v) const override {
        if (apart) {
            const int body = k == 0 ? first : 1 - first;
            v[0] = body == 0 ? 1.0 : 0.0;
            v[1] = body == 1 ? 1.0 : 0.0;
            return;
        }
        const double l = lambda[k];
        const double a0 = l * m12, a1 = k1 - l * m11;
        const double b0 = k2 - l * m22, b1 = l * m12;
        const bool take_a = std::max(std::fabs(a0), std::fabs(a1)) >= std::max(std::fabs(b0), std::fabs(b1));
        v[0] = take_a ? a0 : b0;
        v[1] = take_a ? a1 : b1;
    }
};

std::shared_ptr<const NormalModes::Solution> two_body_modes(double m11, double m12, double m22, double det,
                                                            double k1, double k2) {
    auto m = std::make_shared<TwoBodyModes>();
    m->m11 = m11;
    m->m12 = m12;
    m->m22 = m22;
    m->k1 = k1;
    m->k2 = k2;
    m->apart = m12 == 0.0;
    if (m->apart) {
        const double l1 = k1 / m11, l2 = k2 / m22;
        m->first = l2 < l1 ? 1 : 0;
        m->lambda[0] = std::min(l1, l2);
        m->lambda[1] = std::max(l1, l2);
    } else {
        const double b = k1 * m22 + k2 * m11;
        const double split = k1 * m22 - k2 * m11;
        const double s = std::sqrt(split * split + 4.0 * k1 * k2 * (m12 * m12));
        m->lambda[0] = 2.0 * k1 * k2 / (b + s);
        m->lambda[1] = (b + s) / (2.0 * det);
        m->first = 0;
    }
    return m;
}

// ------------------------------------------------------------ parallel

// The carried pendulums k couple to pendulum 1 alone, so with v1 = 1 row k
// gives v_k = l (M1k / Mkk) / (p_k - l), p_k = K_kk / Mkk the carried
// pendulum's own w^2, and row 1 becomes, divided by l, the secular equation
//   h(l) = K11 / l - D - sum_j w_j / (P_j - l) = 0,
// over the distinct p_k = P_j (ascending), w_j = P_j sum_{p_k = P_j} M1k^2 / Mkk
// and D = M11 - sum M1k^2 / Mkk > 0. h falls from +inf to -inf between 0
// and P_1, between P_j and P_{j+1}, and above the last P_G, so there is one
// root in each of these G + 1 intervals. The g carried pendulums of one P_j
// add g - 1 modes at l = P_j with v1 = 0 and sum M1k v_k = 0 (in
// u_k = sqrt(Mkk) v_k: an orthogonal basis of the plane normal to
// z_k = M1k / sqrt(Mkk), u_t = (z_t z_1, .., z_t z_{t-1}, -sum_{s<t} z_s^2,
// 0, ..)); a carried pendulum whose |M1k| is below 4 eps sqrt(M11 Mkk)
// does not couple and has the mode l = p_k, v = e_k alone.
//
// Each root is sought in the coordinate tau = l - o from the end o of its
// interval it lies nearer to (h at the interval's middle tells which), so
// that its distance to that end, and every P_j - l = (P_j - o) - tau, keep
// their relative accuracy however close the root lies to it. The iteration
// fits the two sides of h separately, at the iterate l0,
//   left(l)  = K11 / l - sum_{P_j <= L} w_j / (P_j - l) ~ a1 + b1 / (l - L),
//   right(l) = D + sum_{P_j >= R} w_j / (P_j - l)     ~ a2 + b2 / (R - l),
// each to its value and slope at l0 (L, R the interval's ends; the pole of
// K11 / l is at L = 0), and takes the root of the fit in (L, R), a
// quadratic; a step outside the interval that h's sign keeps bisects it.
// On the last interval right = D exactly, and the root of the fit is
// L + b1 / (D - a1); its upper end is max(L + 2 W / D, 2 K11 / D),
// W = sum w_j, where h < 0.
struct Secular {
    double k1;  // K11
    double d;   // D
    std::vector<double> pole;    // P_j, ascending
    std::vector<double> weight;  // w_j
};

struct Sides {
    double left, left_slope, right, right_slope;
};

// left, right and their slopes at l = o + tau for root j, whose interval
// lies above the poles 0..j-1 and below the poles j..G-1.
Sides sides_at(const Secular& s, int j, double o, double tau) {
    const double lambda = o + tau;
    Sides v{s.k1 / lambda, -s.k1 / (lambda * lambda), s.d, 0.0};
    const int groups = static_cast<int>(s.pole.size());
    for (int i = 0; i < groups; ++i) {
        const double gap = (s.pole[static_cast<std::size_t>(i)] - o) - tau;
        const double term = s.weight[static_cast<std::size_t>(i)] / gap;
        if (i < j) {
            v.left -= term;
            v.left_slope -= term / gap;
        } else {
            v.right += term;
            v.right_slope += term / gap;
        }
    }
    return v;
}

// The root in (0, width) of c x (width - x) + p (width - x) - q x (p, q >= 0),
// i.e. of c x^2 - beta x - gamma with beta = c width - p - q and
// gamma = p width, by the formula that does not cancel; false when the
// rounding has left none.
bool fit_root(double c, double p, double q, double width, double* x) {
    const double beta = c * width - p - q;
    const double gamma = p * width;
    double spread = beta * beta + 4.0 * c * gamma;
    if (!(spread > 0.0)) spread = 0.0;
    const double s = std::sqrt(spread);
    if (beta <= 0.0) {
        if (!(s - beta > 0.0)) return false;
        *x = 2.0 * gamma / (s - beta);
    } else {
        if (!(c > 0.0)) return false;
        *x = (beta + s) / (2.0 * c);
    }
    return true;
}

constexpr int kMostSecularIterations = 200;

// Root j of the secular equation as (origin, offset): l = origin + offset.
std::pair<double, double> secular_root(const Secular& s, int j) {
    const int groups = static_cast<int>(s.pole.size());
    if (groups == 0) return {0.0, s.k1 / s.d};
    const bool last = j == groups;
    const double low = j == 0 ? 0.0 : s.pole[static_cast<std::size_t>(j - 1)];
    double high;
    if (last) {
        double total = 0.0;
        for (const double w : s.weight) total += w;
        high = std::max(low + 2.0 * total / s.d, 2.0 * s.k1 / s.d);
    } else {
        high = s.pole[static_cast<std::size_t>(j)];
    }
    const double width = high - low;
    // The middle decides the origin; it is also the first iterate.
    Sides v = sides_at(s, j, low, 0.5 * width);
    const bool from_high = !last && v.left - v.right > 0.0;
    const double o = from_high ? high : low;
    double tau = from_high ? -0.5 * width : 0.5 * width;
    double tau_low = from_high ? -width : 0.0;
    double tau_high = from_high ? 0.0 : width;
    for (int iteration = 0; iteration < kMostSecularIterations; ++iteration) {
        const double h = v.left - v.right;
        if (h > 0.0) {
            tau_low = tau;
        } else if (h < 0.0) {
            tau_high = tau;
        } else {
            break;
        }
        // Distances of the iterate to the interval's ends, and the fits.
        const double to_low = from_high ? width + tau : tau;
        const double b1 = -v.left_slope * to_low * to_low;
        const double a1 = v.left - b1 / to_low;
        double next = 0.0;
        bool fitted;
        if (last) {
            fitted = s.d - a1 > 0.0;
            if (fitted) next = b1 / (s.d - a1);
        } else {
            const double to_high = from_high ? -tau : width - tau;
            const double b2 = v.right_slope * to_high * to_high;
            const double a2 = v.right - b2 / to_high;
            double x = 0.0;
            fitted = from_high ? fit_root(a2 - a1, b2, b1, width, &x) : fit_root(a1 - a2, b1, b2, width, &x);
            next = from_high ? -x : x;
        }
        if (!fitted || !(next > tau_low && next < tau_high)) next = 0.5 * (tau_low + tau_high);
        const bool close = std::fabs(next - tau) <= 2.0 * kEps * std::fabs(next) ||
                           tau_high - tau_low <= 2.0 * kEps * std::max(std::fabs(tau_low), std::fabs(tau_high));
        tau = next;
        if (close) break;
        v = sides_at(s, j, o, tau);
    }
    return {o, tau};
}

struct ParallelModes final : NormalModes::Solution {
    enum class Kind { Root, InGroup, Apart };
    struct Mode {
        double lambda;
        Kind kind;
        int index;   // the root j, the group, or the pendulum (array entry)
        int member;  // InGroup: the member t >= 1 of the group
    };

    int n = 0;
    std::vector<double> mkk, m1k;   // per array entry (entry 0 unused)
    std::vector<int> group_of;      // per array entry: its group, -1 when apart (and for entry 0)
    std::vector<double> pole;       // per group
    std::vector<int> members;       // the groups' entries, group by group, each in ascending order
    std::vector<int> first_member;  // group g's members are members[first_member[g] .. first_member[g + 1])
    std::vector<double> origin, offset;  // per root
    std::vector<Mode> modes;             // ascending in lambda

    void shape(int k, double* v) const override {
        const Mode& mode = modes[static_cast<std::size_t>(k)];
        for (int i = 0; i < n; ++i) v[i] = 0.0;
        switch (mode.kind) {
            case Kind::Root: {
                const double o = origin[static_cast<std::size_t>(mode.index)];
                const double tau = offset[static_cast<std::size_t>(mode.index)];
                const double lambda = o + tau;
                v[0] = 1.0;
                for (int i = 1; i < n; ++i) {
                    const int g = group_of[static_cast<std::size_t>(i)];
                    if (g < 0) continue;
                    const double gap = (pole[static_cast<std::size_t>(g)] - o) - tau;
                    v[i] = lambda * (m1k[static_cast<std::size_t>(i)] / mkk[static_cast<std::size_t>(i)]) / gap;
                }
                break;
            }
            case Kind::InGroup: {
                const int* member = members.data() + first_member[static_cast<std::size_t>(mode.index)];
                const int t = mode.member;
                auto z = [&](int s) {
                    const std::size_t e = static_cast<std::size_t>(member[s]);
                    return m1k[e] / std::sqrt(mkk[e]);
                };
                const double zt = z(t);
                double sum = 0.0;
                for (int s = 0; s < t; ++s) {
                    const double zs = z(s);
                    v[member[s]] = zt * zs / std::sqrt(mkk[static_cast<std::size_t>(member[s])]);
                    sum += zs * zs;
                }
                v[member[t]] = -sum / std::sqrt(mkk[static_cast<std::size_t>(member[t])]);
                break;
            }
            case Kind::Apart:
                v[mode.index] = 1.0;
                break;
        }
    }
};

// ------------------------------------------------------------ the chains

// The multiple pendulum in the bobs' horizontal displacements
// x_i = sum_{j<=i} sigma_j q_j, sigma_j = l_j cos th*_j (+-l_j): the
// springs kappa_i = R_i / sigma_i^2 between x_{i-1} and x_i (x_{-1} the
// pivot), the masses m_i, and the symmetric tridiagonal
//   T_ii = (kappa_i + kappa_{i+1}) / m_i,   T_i,i+1 = -kappa_{i+1} / sqrt(m_i m_{i+1})
// (kappa_N = 0), whose eigenvalues are w^2 and whose eigenvectors y give
// x_i = y_i / sqrt(m_i) and q_i = (x_i - x_{i-1}) / sigma_i.
struct ChainModes final : NormalModes::Solution {
    SymmetricTridiagonal matrix;
    std::vector<double> root_mass;  // sqrt(m_i)
    std::vector<double> lever;      // sigma_i

    ChainModes(int n, const double* a, const double* b) : matrix(n, a, b) {}

    void shape(int k, double* v) const override {
        const int n = matrix.size();
        matrix.eigenvector(k, v);
        double previous = 0.0;
        for (int i = 0; i < n; ++i) {
            const double x = v[i] / root_mass[static_cast<std::size_t>(i)];
            v[i] = (x - previous) / lever[static_cast<std::size_t>(i)];
            previous = x;
        }
    }
};

// The multiple rigid pendulum: A = K^-1/2 M K^-1/2 = Q T Q^T (Householder,
// Eigen), the eigenvalues mu = 1 / w^2 of the tridiagonal T, and the shapes
// v = K^-1/2 Q y from T's eigenvectors y; mode k (ascending w) is T's
// eigenvalue n - 1 - k.
struct DenseModes final : NormalModes::Solution {
    using Reduction = Eigen::Tridiagonalization<Eigen::MatrixXd>;

    Reduction reduction;
    SymmetricTridiagonal matrix;
    std::vector<double> inverse_root_stiffness;  // 1 / sqrt(R_i)

    DenseModes(const Eigen::MatrixXd& a, std::vector<double> inverse_root)
        : reduction(a), matrix(tridiagonal_of(reduction)), inverse_root_stiffness(std::move(inverse_root)) {}

    static SymmetricTridiagonal tridiagonal_of(const Reduction& r) {
        const Eigen::VectorXd diagonal = r.diagonal();
        const Eigen::Index n = diagonal.size();
        Eigen::VectorXd sub(std::max<Eigen::Index>(n - 1, 1));
        if (n > 1) sub.head(n - 1) = r.subDiagonal();
        return SymmetricTridiagonal(static_cast<int>(n), diagonal.data(), sub.data());
    }

    void shape(int k, double* v) const override {
        const int n = matrix.size();
        Eigen::VectorXd y(n);
        matrix.eigenvector(n - 1 - k, y.data());
        const Eigen::VectorXd u = reduction.matrixQ() * y;
        for (int i = 0; i < n; ++i) v[i] = u[i] * inverse_root_stiffness[static_cast<std::size_t>(i)];
    }

    // Q applied to all of T's eigenvectors at once (blocked reflections),
    // in place.
    void shapes(Matrix rows, int n) const override {
        Eigen::MatrixXd y(n, n);
        for (int k = 0; k < n; ++k) matrix.eigenvector(n - 1 - k, y.col(k).data());
        y.applyOnTheLeft(reduction.matrixQ());
        for (int k = 0; k < n; ++k) {
            for (int i = 0; i < n; ++i) rows[k][i] = y(i, k) * inverse_root_stiffness[static_cast<std::size_t>(i)];
        }
    }
};

// ------------------------------------------------------------ common

msg::Message message_of(RestFault fault, int pendulum) {
    const std::string which = std::to_string(pendulum);
    switch (fault) {
        case RestFault::NoGravity:
            return msg::Message(msg::Id::NoRestNoGravity);
        case RestFault::FlatPotential:
            return msg::Message(msg::Id::NoRestFlatPotential, {which});
        case RestFault::MassNotPositive:
            return msg::Message(msg::Id::NoRestMassNotPositive, {which});
        case RestFault::None:
            break;
    }
    return msg::Message(msg::Id::NoStableRest);
}

msg::Message message_of(ModesError::Kind kind, int number, int most) {
    return msg::Message(kind == ModesError::Kind::TooManyForAllShapes ? msg::Id::TooManyForAllShapes
                                                                      : msg::Id::TooManyForModes,
                        {std::to_string(number), std::to_string(most)});
}

void refuse_above(int number, int most, ModesError::Kind kind = ModesError::Kind::TooManyPendulums) {
    if (number > most) throw ModesError(kind, number, most);
}

// The rest of s, refused when it is no stable one.
template <class System>
Statics stable_statics(const System& s) {
    Statics st = statics_of(s);
    if (!st.rest.stable()) throw ModesError(st.rest.fault, st.rest.pendulum);
    return st;
}

std::vector<double> square_roots(const std::vector<double>& lambda) {
    std::vector<double> w(lambda.size());
    for (std::size_t k = 0; k < lambda.size(); ++k) w[k] = std::sqrt(std::max(lambda[k], 0.0));
    return w;
}

// The shape v scaled so that the first of its entries within 1e-12 of the
// largest magnitude is exactly +1.
void normalise(double* v, int n) {
    double largest = 0.0;
    for (int i = 0; i < n; ++i) largest = std::max(largest, std::fabs(v[i]));
    if (!(largest > 0.0)) return;
    int chosen = 0;
    while (std::fabs(v[chosen]) < (1.0 - 1e-12) * largest) ++chosen;
    const double by = v[chosen];
    for (int i = 0; i < n; ++i) v[i] /= by;
}

}  // namespace

// ---------------------------------------------------------------- public

ModesError::ModesError(RestFault fault, int pendulum)
    : msg::Error(message_of(fault, pendulum)), kind_(Kind::NoStableRest), fault_(fault), pendulum_(pendulum) {}

ModesError::ModesError(Kind kind, int number, int most)
    : msg::Error(message_of(kind, number, most)), kind_(kind), number_(number), most_(most) {}

NormalModes::NormalModes(Rest rest, std::vector<double> frequencies, std::shared_ptr<const Solution> solution)
    : rest_(std::move(rest)), frequencies_(std::move(frequencies)), solution_(std::move(solution)) {}

std::vector<double> NormalModes::shape(int k) const {
    if (k < 0 || k >= size()) throw std::out_of_range("NormalModes::shape: no mode " + std::to_string(k));
    const int n = size();
    std::vector<double> v(static_cast<std::size_t>(n));
    solution_->shape(k, v.data());
    normalise(v.data(), n);
    check_fp_errors();
    return v;
}

OwnedMatrix NormalModes::shapes() const {
    const int n = size();
    refuse_above(n, kModesAllShapesMaxNumber, ModesError::Kind::TooManyForAllShapes);
    OwnedMatrix rows(matrix_new(n, n));
    if (n > 0) {
        solution_->shapes(rows.get(), n);
        for (int k = 0; k < n; ++k) normalise(rows[k], n);
    }
    check_fp_errors();
    return rows;
}

Rest stable_rest(const DPSystem& s) { return statics_of(s).rest; }
Rest stable_rest(const DRPSystem& s) { return statics_of(s).rest; }
Rest stable_rest(const ParallelModel& s) { return statics_of(s).rest; }
Rest stable_rest(const CMPSystem& s) { return statics_of(s).rest; }
Rest stable_rest(const CMRPSystem& s) { return statics_of(s).rest; }

double rest_energy(const DPSystem& s) { return rest_energy_of(s); }
double rest_energy(const DRPSystem& s) { return rest_energy_of(s); }
double rest_energy(const ParallelModel& s) { return rest_energy_of(s); }
double rest_energy(const CMPSystem& s) { return rest_energy_of(s); }
double rest_energy(const CMRPSystem& s) { return rest_energy_of(s); }

// M at the rest: M11 = (m1 + m2) l1^2, M12 = m2 l1 l2 cos(th1 - th2),
// M22 = m2 l2^2 (dp_model.cpp).
NormalModes normal_modes(const DPSystem& s) {
    Statics st = stable_statics(s);
    const double l1 = s.length1, l2 = s.length2;
    const std::vector<double>& th = st.rest.angles;
    const double m11 = (s.mass1 + s.mass2) * (l1 * l1);
    const double m12 = s.mass2 * l1 * l2 * std::cos(th[0] - th[1]);
    const double m22 = s.mass2 * (l2 * l2);
    const double sine = std::sin(th[0] - th[1]);
    const double det = s.mass2 * (l1 * l1) * (l2 * l2) * (s.mass1 + s.mass2 * (sine * sine));
    auto solution = two_body_modes(m11, m12, m22, det, st.stiffness[0], st.stiffness[1]);
    const auto& two = static_cast<const TwoBodyModes&>(*solution);
    std::vector<double> w = square_roots({two.lambda[0], two.lambda[1]});
    check_fp_errors();
    return NormalModes(std::move(st.rest), std::move(w), std::move(solution));
}

// M11 = m1 l1^2 + I1 + m2 d^2, M12 = m2 d l2 cos(th1 + a - th2),
// M22 = m2 l2^2 + I2 (drp_model.cpp).
NormalModes normal_modes(const DRPSystem& s) {
    Statics st = stable_statics(s);
    const double l1 = s.length1, l2 = s.length2, d = s.distance;
    const std::vector<double>& th = st.rest.angles;
    const double phi = th[0] + s.angle - th[1];
    const double m11 = s.mass1 * (l1 * l1) + s.inertia1 + s.mass2 * (d * d);
    const double m12 = s.mass2 * d * l2 * std::cos(phi);
    const double m22 = s.mass2 * (l2 * l2) + s.inertia2;
    const double lever = s.mass2 * d * l2 * std::sin(phi);
    const double det = (s.mass1 * (l1 * l1) + s.inertia1) * m22 + s.mass2 * (d * d) * s.inertia2 + lever * lever;
    auto solution = two_body_modes(m11, m12, m22, det, st.stiffness[0], st.stiffness[1]);
    const auto& two = static_cast<const TwoBodyModes&>(*solution);
    std::vector<double> w = square_roots({two.lambda[0], two.lambda[1]});
    check_fp_errors();
    return NormalModes(std::move(st.rest), std::move(w), std::move(solution));
}

// The parallel pendulums' problem at the rest: M11 = m1 l1^2 + I1 +
// sum m_k d_k^2, M1k = m_k d_k l_k cos phi_k, Mkk = m_k l_k^2 + I_k
// (parallel_model.h), the carried pendulums' own p_k = K_kk / Mkk, the
// coupled ones grouped by equal p_k in ascending order, and the secular
// equation over the groups.
struct ParallelProblem {
    std::vector<double> own;  // p_k per array entry (entry 0 unused)
    Secular secular;
};

ParallelProblem parallel_problem(const ParallelModel& s, const Statics& st, ParallelModes& p) {
    const int n = p.n;
    const std::vector<double>& th = st.rest.angles;
    const std::vector<double>& stiffness = st.stiffness;
    p.mkk.assign(static_cast<std::size_t>(n), 0.0);
    p.m1k.assign(static_cast<std::size_t>(n), 0.0);
    p.group_of.assign(static_cast<std::size_t>(n), -1);
    double m11 = s.mass[0] * (s.length[0] * s.length[0]) + s.inertia[0];
    for (int k = 1; k < n; ++k) m11 += s.mass[k] * (s.distance[k] * s.distance[k]);

    ParallelProblem problem{std::vector<double>(static_cast<std::size_t>(n), 0.0),
                            Secular{stiffness[0], reduced_inertia(s, th), {}, {}}};
    std::vector<double>& own = problem.own;
    Secular& secular = problem.secular;
    std::vector<int> coupled;
    for (int k = 1; k < n; ++k) {
        const std::size_t e = static_cast<std::size_t>(k);
        p.mkk[e] = s.mass[k] * (s.length[k] * s.length[k]) + s.inertia[k];
        p.m1k[e] = s.mass[k] * s.distance[k] * s.length[k] * std::cos(th[0] + s.angle[k] - th[k]);
        own[e] = stiffness[e] / p.mkk[e];
        if (std::fabs(p.m1k[e]) > 4.0 * kEps * std::sqrt(m11) * std::sqrt(p.mkk[e])) coupled.push_back(k);
    }
    std::stable_sort(coupled.begin(), coupled.end(), [&](int a, int b) {
        return own[static_cast<std::size_t>(a)] < own[static_cast<std::size_t>(b)];
    });
    for (std::size_t c = 0; c < coupled.size(); ++c) {
        const std::size_t e = static_cast<std::size_t>(coupled[c]);
        if (c == 0 || own[e] != p.pole.back()) {
            p.pole.push_back(own[e]);
            p.first_member.push_back(static_cast<int>(p.members.size()));
            secular.weight.push_back(0.0);
        }
        p.group_of[e] = static_cast<int>(p.pole.size()) - 1;
        p.members.push_back(coupled[c]);
        secular.weight.back() += p.m1k[e] * p.m1k[e] / p.mkk[e];
    }
    p.first_member.push_back(static_cast<int>(p.members.size()));
    for (std::size_t g = 0; g < p.pole.size(); ++g) secular.weight[g] *= p.pole[g];
    secular.pole = p.pole;
    return problem;
}

NormalModes normal_modes(const ParallelModel& s) {
    const int n = number_of(s);
    refuse_above(n, kModesMaxNumber);
    if (n == 0) return NormalModes();
    Statics st = stable_statics(s);
    auto modes = std::make_shared<ParallelModes>();
    ParallelModes& p = *modes;
    p.n = n;
    const ParallelProblem problem = parallel_problem(s, st, p);

    // The G + 1 roots, in blocks of 64 on the machine's cores.
    const int roots = static_cast<int>(p.pole.size()) + 1;
    p.origin.assign(static_cast<std::size_t>(roots), 0.0);
    p.offset.assign(static_cast<std::size_t>(roots), 0.0);
    parallel_blocks(0, roots, 64, [&](int from, int to) {
        for (int j = from; j < to; ++j) {
            const auto [o, tau] = secular_root(problem.secular, j);
            p.origin[static_cast<std::size_t>(j)] = o;
            p.offset[static_cast<std::size_t>(j)] = tau;
        }
    });

    using Kind = ParallelModes::Kind;
    p.modes.reserve(static_cast<std::size_t>(n));
    for (int j = 0; j < roots; ++j) {
        p.modes.push_back({p.origin[static_cast<std::size_t>(j)] + p.offset[static_cast<std::size_t>(j)],
                           Kind::Root, j, 0});
    }
    for (std::size_t g = 0; g < p.pole.size(); ++g) {
        const int size = p.first_member[g + 1] - p.first_member[g];
        for (int t = 1; t < size; ++t) p.modes.push_back({p.pole[g], Kind::InGroup, static_cast<int>(g), t});
    }
    for (int k = 1; k < n; ++k) {
        if (p.group_of[static_cast<std::size_t>(k)] < 0) {
            p.modes.push_back({problem.own[static_cast<std::size_t>(k)], Kind::Apart, k, 0});
        }
    }
    std::stable_sort(p.modes.begin(), p.modes.end(),
                     [](const ParallelModes::Mode& a, const ParallelModes::Mode& b) { return a.lambda < b.lambda; });
    std::vector<double> lambda(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) lambda[static_cast<std::size_t>(k)] = p.modes[static_cast<std::size_t>(k)].lambda;
    std::vector<double> w = square_roots(lambda);
    check_fp_errors();
    return NormalModes(std::move(st.rest), std::move(w), std::move(modes));
}

// The last root lies above every group's p_k; only the carried pendulums
// apart can be faster.
double highest_frequency(const ParallelModel& s) {
    const int n = number_of(s);
    refuse_above(n, kModesMaxNumber);
    if (n == 0) return 0.0;
    const Statics st = stable_statics(s);
    ParallelModes p;
    p.n = n;
    const ParallelProblem problem = parallel_problem(s, st, p);
    const auto [o, tau] = secular_root(problem.secular, static_cast<int>(p.pole.size()));
    double highest = o + tau;
    for (int k = 1; k < n; ++k) {
        if (p.group_of[static_cast<std::size_t>(k)] < 0) highest = std::max(highest, problem.own[static_cast<std::size_t>(k)]);
    }
    const double w = std::sqrt(highest);
    check_fp_errors();
    return w;
}

// The multiple pendulum's tridiagonal T at the rest (ChainModes), with
// sqrt(m_i) and sigma_i for the shapes.
struct ChainProblem {
    std::vector<double> a, b, root_mass, lever;
};

ChainProblem chain_problem(const CMPSystem& s, const Statics& st) {
    const int n = number_of(s);
    const std::size_t size = static_cast<std::size_t>(n);
    ChainProblem c{std::vector<double>(size), std::vector<double>(size), std::vector<double>(size),
                   std::vector<double>(size)};
    std::vector<double> kappa(size + 1, 0.0);
    for (std::size_t e = 0; e < size; ++e) {
        c.lever[e] = s.length[e] * std::cos(st.rest.angles[e]);
        kappa[e] = st.stiffness[e] / (c.lever[e] * c.lever[e]);
        c.root_mass[e] = std::sqrt(s.mass[e]);
    }
    for (std::size_t e = 0; e < size; ++e) {
        c.a[e] = (kappa[e] + kappa[e + 1]) / s.mass[e];
        if (e + 1 < size) c.b[e] = -kappa[e + 1] / (c.root_mass[e] * c.root_mass[e + 1]);
    }
    return c;
}

NormalModes normal_modes(const CMPSystem& s) {
    const int n = number_of(s);
    refuse_above(n, kModesMaxNumber);
    if (n == 0) return NormalModes();
    Statics st = stable_statics(s);
    ChainProblem c = chain_problem(s, st);
    auto modes = std::make_shared<ChainModes>(n, c.a.data(), c.b.data());
    modes->root_mass = std::move(c.root_mass);
    modes->lever = std::move(c.lever);
    std::vector<double> w = square_roots(modes->matrix.eigenvalues());
    check_fp_errors();
    return NormalModes(std::move(st.rest), std::move(w), std::move(modes));
}

double highest_frequency(const CMPSystem& s) {
    const int n = number_of(s);
    refuse_above(n, kModesMaxNumber);
    if (n == 0) return 0.0;
    const Statics st = stable_statics(s);
    const ChainProblem c = chain_problem(s, st);
    const double w = std::sqrt(std::max(SymmetricTridiagonal::largest_eigenvalue(n, c.a.data(), c.b.data()), 0.0));
    check_fp_errors();
    return w;
}

// M at the rest, with S_{i+1} the mass below hinge i + 1,
// n_j = (cos th_j, sin th_j), nu_i = (cos(th_i + a_i), sin(th_i + a_i)):
//   M_ii = m_i l_i^2 + I_i + S_{i+1} d_i^2,
//   M_ij = d_i nu_i . (m_j l_j n_j + S_{j+1} d_j nu_j)   (i < j),
// the models' cosines written as dot products.
NormalModes normal_modes(const CMRPSystem& s) {
    const int n = number_of(s);
    refuse_above(n, kModesDenseMaxNumber);
    if (n == 0) return NormalModes();
    Statics st = stable_statics(s);
    const std::vector<double>& th = st.rest.angles;
    std::vector<double> below(static_cast<std::size_t>(n) + 1, 0.0);
    for (int i = n - 1; i >= 0; --i) below[static_cast<std::size_t>(i)] = below[static_cast<std::size_t>(i) + 1] + s.mass[i];
    Eigen::VectorXd ux(n), uy(n), wx(n), wy(n), r(n);
    for (int i = 0; i < n; ++i) {
        const std::size_t e = static_cast<std::size_t>(i);
        const double hinge = th[e] + s.angle[i];
        const double sd = below[e + 1] * s.distance[i];
        ux[i] = s.distance[i] * std::cos(hinge);
        uy[i] = s.distance[i] * std::sin(hinge);
        wx[i] = s.mass[i] * s.length[i] * std::cos(th[e]) + sd * std::cos(hinge);
        wy[i] = s.mass[i] * s.length[i] * std::sin(th[e]) + sd * std::sin(hinge);
        r[i] = 1.0 / std::sqrt(st.stiffness[e]);
    }
    Eigen::MatrixXd a(n, n);
    for (int j = 0; j < n; ++j) {
        const double l = s.length[j];
        const double d = s.distance[j];
        a(j, j) = (s.mass[j] * (l * l) + s.inertia[j] + below[static_cast<std::size_t>(j) + 1] * (d * d)) * (r[j] * r[j]);
        for (int i = 0; i < j; ++i) {
            const double v = (ux[i] * wx[j] + uy[i] * wy[j]) * (r[i] * r[j]);
            a(i, j) = v;
            a(j, i) = v;
        }
    }
    auto modes = std::make_shared<DenseModes>(a, std::vector<double>(r.data(), r.data() + n));
    const std::vector<double>& mu = modes->matrix.eigenvalues();
    std::vector<double> w(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) w[static_cast<std::size_t>(k)] = 1.0 / std::sqrt(mu[static_cast<std::size_t>(n - 1 - k)]);
    check_fp_errors();
    return NormalModes(std::move(st.rest), std::move(w), std::move(modes));
}

double highest_frequency(const DPSystem& s) { return normal_modes(s).highest_frequency(); }
double highest_frequency(const DRPSystem& s) { return normal_modes(s).highest_frequency(); }
double highest_frequency(const CMRPSystem& s) { return normal_modes(s).highest_frequency(); }

bool rk4_unstable_near_rest(double step, double highest_frequency) noexcept {
    return std::fabs(step) * highest_frequency > kRK4StabilityLimit;
}

double rk4_largest_stable_step(double highest_frequency) noexcept {
    return highest_frequency > 0.0 ? kRK4StabilityLimit / highest_frequency : std::numeric_limits<double>::infinity();
}
