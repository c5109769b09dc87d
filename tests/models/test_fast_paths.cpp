// SPDX-License-Identifier: GPL-3.0-or-later
// The derivative functions of the two chains and of the parallel pendulums
// take short cuts: one sine per pair of pendulums serves both rows, the mass
// matrix comes from the same sincos, and what is the same for every pendulum
// of an evaluation is worked out once. Whatever they do, they must give what
// the equations give when every term is evaluated as it is written. The
// references below do just that: the full mass matrix built entry by entry
// (solved with the same LU solver), every sum over j != i spelt out, every
// sine and cosine taken of its own angle. Random parameters and states, the
// angles far beyond 2 pi as an unwrapped run leaves them, N = 1 to 40 and
// both forms; the results must agree to 1e-12 relative (a wrong sign, index
// or missing term shows at order 1). Above their dense limit the chains'
// functions take their recursion, which the references check as well.
// Thousands of parallel pendulums are evaluated in blocks on several
// threads: the same references hold there, in both forms and for the
// energy (summed body by body), and one thread and eight give the same bits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "numeric/arrays.h"
#include "numeric/fp_error.h"
#include "numeric/lu.h"
#include "numeric/parallel.h"
#include "models/cmp_model.h"
#include "models/cmrp_model.h"
#include "models/parallel_model.h"
#include "models/chain_test_support.h"

namespace {

constexpr double kRelative = 1e-12;
constexpr double kTwoPi = 6.283185307179586;
constexpr int kLargestNumber = 40;
constexpr int kDraws = 3;  // random systems and states per number and form

// The pivot's velocity and acceleration, and a drive torque, from their
// definitions.
struct Pivot {
    double vx, vy, ax, ay;
};

template <class System>
Pivot pivot(const System& s, double t) {
    const double wx = kTwoPi * s.x_frequency;
    const double wy = kTwoPi * s.y_frequency;
    return {s.x_amplitude * wx * std::cos(wx * t), -s.y_amplitude * wy * std::sin(wy * t),
            -s.x_amplitude * wx * wx * std::sin(wx * t), -s.y_amplitude * wy * wy * std::cos(wy * t)};
}

double drive(double bias, double amplitude, double frequency, double t) {
    return bias + amplitude * std::sin(kTwoPi * frequency * t);
}

// M x = b for a full matrix given row by row; b becomes x.
void solve(int n, const Vec& m, double* b) {
    OwnedMatrix a(matrix_new(n, n));
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) a[i][j] = m[static_cast<std::size_t>(i * n + j)];
    OwnedIntVector index(int_vector_new(n));
    double parity = 0.0;
    lu_decompose(a.get(), n, index.get(), &parity);
    lu_solve(a.get(), n, index.get(), b);
}

// The largest difference in each half of the state vector (rates, then
// accelerations or momentum rates) against the largest reference entry of
// that half.
void expect_agree(const Vec& fast, const Vec& reference) {
    const std::size_t n = reference.size() / 2;
    for (std::size_t half = 0; half < 2; ++half) {
        double difference = 0.0;
        double size = 0.0;
        for (std::size_t k = half * n; k < (half + 1) * n; ++k) {
            ASSERT_TRUE(std::isfinite(fast[k])) << "entry " << k;
            difference = std::max(difference, std::fabs(fast[k] - reference[k]));
            size = std::max(size, std::fabs(reference[k]));
        }
        EXPECT_LE(difference, kRelative * size) << (half == 0 ? "first" : "second") << " half";
    }
}

// A random state: angles of an unwrapped run, rates or momenta, a time.
struct State {
    Vec y;
    double t;
};

State random_state(Draw& draw, int n) {
    State st{Vec(2 * static_cast<std::size_t>(n)), draw(0.0, 50.0)};
    for (int i = 0; i < n; ++i) {
        st.y[static_cast<std::size_t>(i)] = draw(-40.0, 40.0);
        st.y[static_cast<std::size_t>(n + i)] = draw(-5.0, 5.0);
    }
    return st;
}

template <class System>
void randomise_common(Draw& draw, System& s) {
    s.x_amplitude = draw(-0.3, 0.3);
    s.y_amplitude = draw(-0.3, 0.3);
    s.x_frequency = draw(0.0, 5.0);
    s.y_frequency = draw(0.0, 5.0);
    s.gravity = draw(5.0, 15.0);
    for (int i = 0; i < s.number; ++i) {
        s.mass[i] = draw(0.5, 2.0);
        s.length[i] = draw(0.3, 1.5);
        s.torque_bias[i] = draw(-1.0, 1.0);
        s.torque_amplitude[i] = draw(-1.0, 1.0);
        s.torque_frequency[i] = draw(0.0, 3.0);
        s.friction[i] = draw(0.0, 0.3);
    }
}

// The rigid bodies' hinges and inertias.
template <class System>
void randomise_bodies(Draw& draw, System& s) {
    for (int i = 0; i < s.number; ++i) {
        s.distance[i] = draw(0.3, 1.5);
        s.angle[i] = draw(-3.2, 3.2);
        s.inertia[i] = draw(0.05, 1.0);
    }
}

// --- the multiple pendulum, term by term -----------------------------------

Vec cmp_reference(const CMPSystem& s, bool hamilton, double t, const Vec& y) {
    const int n = s.number;
    const double* th = y.data();
    Vec S(static_cast<std::size_t>(n), 0.0);
    for (int i = 0; i < n; ++i)
        for (int j = i; j < n; ++j) S[i] += s.mass[j];
    const auto carried = [&](int i, int j) { return S[static_cast<std::size_t>(std::max(i, j))]; };
    Vec m(static_cast<std::size_t>(n * n));
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            m[static_cast<std::size_t>(i * n + j)] = carried(i, j) * s.length[i] * s.length[j] * std::cos(th[i] - th[j]);
    const Pivot p = pivot(s, t);
    const auto tau = [&](int i) { return drive(s.torque_bias[i], s.torque_amplitude[i], s.torque_frequency[i], t); };
    const auto pull = [&](int i, const double* u, bool both) {
        double sum = 0.0;
        for (int j = 0; j < n; ++j) {
            if (j == i) continue;
            const double weight = both ? u[i] * u[j] : u[j] * u[j];
            sum += carried(i, j) * s.length[i] * s.length[j] * std::sin(th[i] - th[j]) * weight;
        }
        return sum;
    };

    Vec out(2 * static_cast<std::size_t>(n));
    if (!hamilton) {
        const double* w = y.data() + n;
        for (int i = 0; i < n; ++i) {
            const double sl = S[i] * s.length[i];
            out[i] = w[i];
            out[n + i] = -sl * (p.ax * std::cos(th[i]) + p.ay * std::sin(th[i])) - sl * s.gravity * std::sin(th[i]) +
                         tau(i) - s.friction[i] * w[i] - pull(i, w, false);
        }
        solve(n, m, out.data() + n);
        return out;
    }
    for (int i = 0; i < n; ++i)
        out[i] = y[n + i] - S[i] * s.length[i] * (p.vx * std::cos(th[i]) + p.vy * std::sin(th[i]));
    solve(n, m, out.data());
    const double* rate = out.data();
    for (int i = 0; i < n; ++i) {
        const double sl = S[i] * s.length[i];
        out[n + i] = tau(i) - sl * s.gravity * std::sin(th[i]) +
                     sl * rate[i] * (-p.vx * std::sin(th[i]) + p.vy * std::cos(th[i])) - s.friction[i] * rate[i] -
                     pull(i, rate, true);
    }
    return out;
}

// --- the multiple rigid pendulum, term by term -----------------------------

Vec cmrp_reference(const CMRPSystem& s, bool hamilton, double t, const Vec& y) {
    const int n = s.number;
    const double* th = y.data();
    const double* m = s.mass;
    const double* l = s.length;
    const double* d = s.distance;
    const double* a = s.angle;
    const double g = s.gravity;
    Vec S(static_cast<std::size_t>(n) + 1, 0.0);
    for (int i = n - 1; i >= 0; --i) S[i] = S[i + 1] + m[i];
    Vec M(static_cast<std::size_t>(n * n));
    for (int i = 0; i < n; ++i) {
        M[static_cast<std::size_t>(i * n + i)] = m[i] * l[i] * l[i] + s.inertia[i] + S[i + 1] * d[i] * d[i];
        for (int j = i + 1; j < n; ++j) {
            const double v = m[j] * d[i] * l[j] * std::cos(th[i] + a[i] - th[j]) +
                             S[j + 1] * d[i] * d[j] * std::cos(th[i] + a[i] - th[j] - a[j]);
            M[static_cast<std::size_t>(i * n + j)] = v;
            M[static_cast<std::size_t>(j * n + i)] = v;
        }
    }
    const Pivot p = pivot(s, t);
    const auto coupling = [&](int i, double ux, double uy) {
        return m[i] * l[i] * (ux * std::cos(th[i]) + uy * std::sin(th[i])) +
               S[i + 1] * d[i] * (ux * std::cos(th[i] + a[i]) + uy * std::sin(th[i] + a[i]));
    };
    // tau_i - c_i w_i - G_i and the hinges' pull, with weights w_j^2 or w_i w_j.
    const auto forces = [&](int i, const double* w, bool both) {
        double f = -m[i] * g * l[i] * std::sin(th[i]) - S[i + 1] * g * d[i] * std::sin(th[i] + a[i]) +
                   drive(s.torque_bias[i], s.torque_amplitude[i], s.torque_frequency[i], t) - s.friction[i] * w[i];
        for (int j = 0; j < n; ++j) {
            const double ww = both ? w[i] * w[j] : w[j] * w[j];
            if (j < i)
                f += m[i] * d[j] * l[i] * ww * std::sin(th[j] + a[j] - th[i]) -
                     S[i + 1] * d[i] * d[j] * ww * std::sin(th[i] + a[i] - th[j] - a[j]);
            else if (j > i)
                f += -m[j] * d[i] * l[j] * ww * std::sin(th[i] + a[i] - th[j]) -
                     S[j + 1] * d[i] * d[j] * ww * std::sin(th[i] + a[i] - th[j] - a[j]);
        }
        return f;
    };

    Vec out(2 * static_cast<std::size_t>(n));
    if (!hamilton) {
        const double* w = y.data() + n;
        for (int i = 0; i < n; ++i) {
            out[i] = w[i];
            out[n + i] = -coupling(i, p.ax, p.ay) + forces(i, w, false);
        }
        solve(n, M, out.data() + n);
        return out;
    }
    for (int i = 0; i < n; ++i) out[i] = y[n + i] - coupling(i, p.vx, p.vy);
    solve(n, M, out.data());
    const double* w = out.data();
    for (int i = 0; i < n; ++i) {
        const double slope = m[i] * l[i] * (p.vy * std::cos(th[i]) - p.vx * std::sin(th[i])) +
                             S[i + 1] * d[i] * (p.vy * std::cos(th[i] + a[i]) - p.vx * std::sin(th[i] + a[i]));
        out[n + i] = w[i] * slope + forces(i, w, true);
    }
    return out;
}

// --- the parallel pendulums, term by term ----------------------------------

Vec parallel_reference(const ParallelModel& s, bool hamilton, double t, const Vec& y) {
    const int n = s.number;
    const double* th = y.data();
    const double* m = s.mass;
    const double* l = s.length;
    const double* d = s.distance;
    const double g = s.gravity;
    const Pivot p = pivot(s, t);
    Vec beta(static_cast<std::size_t>(n)), phi(static_cast<std::size_t>(n)), m1k(static_cast<std::size_t>(n)),
        mkk(static_cast<std::size_t>(n)), lever(static_cast<std::size_t>(n)), tau(static_cast<std::size_t>(n));
    double m11 = m[0] * l[0] * l[0] + s.inertia[0];
    double g1 = m[0] * l[0] * std::sin(th[0]);
    double k1 = m[0] * l[0] * (p.vx * std::cos(th[0]) + p.vy * std::sin(th[0]));
    double d1 = m[0] * l[0] * (-p.vx * std::sin(th[0]) + p.vy * std::cos(th[0]));
    double e1 = m[0] * l[0] * (p.ax * std::cos(th[0]) + p.ay * std::sin(th[0]));
    for (int k = 0; k < n; ++k) tau[k] = drive(s.torque_bias[k], s.torque_amplitude[k], s.torque_frequency[k], t);
    for (int k = 1; k < n; ++k) {
        beta[k] = th[0] + s.angle[k];
        phi[k] = th[0] + s.angle[k] - th[k];
        m1k[k] = m[k] * d[k] * l[k] * std::cos(phi[k]);
        mkk[k] = m[k] * l[k] * l[k] + s.inertia[k];
        lever[k] = m[k] * d[k] * l[k] * std::sin(phi[k]);
        m11 += m[k] * d[k] * d[k];
        g1 += m[k] * d[k] * std::sin(beta[k]);
        k1 += m[k] * d[k] * (p.vx * std::cos(beta[k]) + p.vy * std::sin(beta[k]));
        d1 += m[k] * d[k] * (-p.vx * std::sin(beta[k]) + p.vy * std::cos(beta[k]));
        e1 += m[k] * d[k] * (p.ax * std::cos(beta[k]) + p.ay * std::sin(beta[k]));
    }
    g1 *= g;
    double reduced = m11;
    for (int k = 1; k < n; ++k) reduced -= m1k[k] * m1k[k] / mkk[k];
    const auto own = [&](int k, double ux, double uy, bool derivative) {
        return derivative ? m[k] * l[k] * (-ux * std::sin(th[k]) + uy * std::cos(th[k]))
                          : m[k] * l[k] * (ux * std::cos(th[k]) + uy * std::sin(th[k]));
    };
    const auto gk = [&](int k) { return g * m[k] * l[k] * std::sin(th[k]); };

    Vec out(2 * static_cast<std::size_t>(n));
    if (!hamilton) {
        const double* w = y.data() + n;
        Vec f(static_cast<std::size_t>(n));
        f[0] = tau[0] - s.friction[0] * w[0] - g1 - e1;
        for (int k = 1; k < n; ++k) {
            f[0] -= lever[k] * w[k] * w[k];
            f[k] = tau[k] - s.friction[k] * w[k] + lever[k] * w[0] * w[0] - gk(k) - own(k, p.ax, p.ay, false);
        }
        double numerator = f[0];
        for (int k = 1; k < n; ++k) numerator -= m1k[k] / mkk[k] * f[k];
        const double first = numerator / reduced;
        for (int k = 0; k < n; ++k) out[k] = w[k];
        out[n] = first;
        for (int k = 1; k < n; ++k) out[n + k] = (f[k] - m1k[k] * first) / mkk[k];
        return out;
    }
    Vec q(static_cast<std::size_t>(n));
    q[0] = y[n] - k1;
    double numerator = q[0];
    for (int k = 1; k < n; ++k) {
        q[k] = y[n + k] - own(k, p.vx, p.vy, false);
        numerator -= m1k[k] / mkk[k] * q[k];
    }
    const double rate1 = numerator / reduced;
    out[0] = rate1;
    out[n] = tau[0] - s.friction[0] * rate1 - g1 + rate1 * d1;
    for (int k = 1; k < n; ++k) {
        const double rate = (q[k] - m1k[k] * rate1) / mkk[k];
        out[k] = rate;
        out[n] -= lever[k] * rate1 * rate;
        out[n + k] =
            tau[k] - s.friction[k] * rate + lever[k] * rate1 * rate - gk(k) + rate * own(k, p.vx, p.vy, true);
    }
    return out;
}

// The energy body by body at the angles th and rates w, each body's lab-frame
// kinetic energy 1/2 m |v|^2 + 1/2 I w^2 and its height m g y added one after
// another: the pivot moves with v0 and stands at height y0, pendulum 1's
// centre of mass at pivot + l1 (sin th1, -cos th1), hinge k at
// pivot + d_k (sin beta_k, -cos beta_k) with beta_k = th1 + a_k, and carried
// pendulum k's centre at hinge k + l_k (sin th_k, -cos th_k). `size` receives
// the sum of the bodies' |energies|, the scale of the rounding.
double parallel_energy_reference(const ParallelModel& s, double t, const double* th, const double* w,
                                 double& size) {
    const Pivot p = pivot(s, t);
    const double y0 = s.y_amplitude * std::cos(kTwoPi * s.y_frequency * t);
    const auto body = [&](int k, double vx, double vy, double depth) {
        const double e = 0.5 * s.mass[k] * (vx * vx + vy * vy) + 0.5 * s.inertia[k] * w[k] * w[k] +
                         s.mass[k] * s.gravity * (y0 - depth);
        size += std::fabs(e);
        return e;
    };
    size = 0.0;
    double energy = body(0, p.vx + s.length[0] * w[0] * std::cos(th[0]), p.vy + s.length[0] * w[0] * std::sin(th[0]),
                         s.length[0] * std::cos(th[0]));
    for (int k = 1; k < s.number; ++k) {
        const double beta = th[0] + s.angle[k];
        const double vx = p.vx + s.distance[k] * w[0] * std::cos(beta) + s.length[k] * w[k] * std::cos(th[k]);
        const double vy = p.vy + s.distance[k] * w[0] * std::sin(beta) + s.length[k] * w[k] * std::sin(th[k]);
        energy += body(k, vx, vy, s.distance[k] * std::cos(beta) + s.length[k] * std::cos(th[k]));
    }
    return energy;
}

// --- the comparisons --------------------------------------------------------

void* model_of(CMPSystem& s) { return &s; }
void* model_of(CMRPSystem& s) { return &s; }
void* model_of(SMRPSystem& s) { return static_cast<ParallelModel*>(&s); }

struct Form {
    const char* name;
    DvdtFunction dvdt;
    bool hamilton;
};

template <class Model, class Setup, class Reference>
void compare_over_numbers(const Form (&forms)[2], Setup setup, Reference reference) {
    Draw draw(20240601u);
    for (int n = 1; n <= kLargestNumber; ++n) {
        for (const Form& form : forms) {
            for (int k = 0; k < kDraws; ++k) {
                SCOPED_TRACE(std::string(form.name) + ", N = " + std::to_string(n) + ", draw " + std::to_string(k));
                Model s;
                setup(draw, s, n);
                const State st = random_state(draw, n);
                Vec fast(st.y.size());
                clear_fp_errors();
                form.dvdt(model_of(s), st.t, st.y.data(), fast.data());
                expect_agree(fast, reference(s, form.hamilton, st.t, st.y));
            }
        }
    }
}

TEST(FastPaths, MultiplePendulumGivesEveryTermAsWritten) {
    const Form forms[2] = {{"Lagrange", cmp_dvdt_lagrange, false}, {"Hamilton", cmp_dvdt_hamilton, true}};
    compare_over_numbers<CMPSystem>(
        forms,
        [](Draw& draw, CMPSystem& s, int n) {
            cmp_set_number(&s, n);
            randomise_common(draw, s);
            cmp_update_tail_mass(&s);
        },
        cmp_reference);
}

TEST(FastPaths, MultipleRigidPendulumGivesEveryTermAsWritten) {
    const Form forms[2] = {{"Lagrange", cmrp_dvdt_lagrange, false}, {"Hamilton", cmrp_dvdt_hamilton, true}};
    compare_over_numbers<CMRPSystem>(
        forms,
        [](Draw& draw, CMRPSystem& s, int n) {
            cmrp_set_number(&s, n);
            randomise_common(draw, s);
            randomise_bodies(draw, s);
            cmrp_update_tail_mass(&s);
            cmrp_update_mass_diagonal(&s);
        },
        cmrp_reference);
}

TEST(FastPaths, ParallelPendulumsGiveEveryTermAsWritten) {
    const Form forms[2] = {{"Lagrange", parallel_dvdt_lagrange, false},
                           {"Hamilton", parallel_dvdt_hamilton, true}};
    compare_over_numbers<SMRPSystem>(
        forms,
        [](Draw& draw, SMRPSystem& s, int n) {
            smrp_set_number(&s, n);
            randomise_common(draw, s);
            randomise_bodies(draw, s);
        },
        [](const SMRPSystem& s, bool hamilton, double t, const Vec& y) {
            return parallel_reference(s, hamilton, t, y);
        });
}

TEST(FastPaths, ParallelPendulumsInBlocksGiveEveryTermAsWritten) {
    const Form forms[2] = {{"Lagrange", parallel_dvdt_lagrange, false},
                           {"Hamilton", parallel_dvdt_hamilton, true}};
    const int width = parallel_width();
    Draw draw(20261224u);
    for (const int n : {513, 514, 1300, 3001}) {
        SMRPSystem s;
        smrp_set_number(&s, n);
        randomise_common(draw, s);
        randomise_bodies(draw, s);
        const State st = random_state(draw, n);
        for (const Form& form : forms) {
            SCOPED_TRACE(std::string(form.name) + ", N = " + std::to_string(n));
            Vec one(st.y.size());
            Vec eight(st.y.size());
            clear_fp_errors();
            set_parallel_width(1);
            form.dvdt(model_of(s), st.t, st.y.data(), one.data());
            const double energy_one = form.hamilton ? parallel_energy_hamilton(&s, st.t, st.y.data())
                                                    : parallel_energy_lagrange(&s, st.t, st.y.data());
            set_parallel_width(8);
            form.dvdt(model_of(s), st.t, st.y.data(), eight.data());
            const double energy_eight = form.hamilton ? parallel_energy_hamilton(&s, st.t, st.y.data())
                                                      : parallel_energy_lagrange(&s, st.t, st.y.data());
            set_parallel_width(width);
            EXPECT_EQ(eight, one);
            EXPECT_EQ(energy_eight, energy_one);
            const Vec reference = parallel_reference(s, form.hamilton, st.t, st.y);
            expect_agree(eight, reference);
            // The energy of every body, pendulum 1's included, at the rates
            // of the state (Hamilton's: the reference's rates).
            const double* rates = form.hamilton ? reference.data() : st.y.data() + n;
            double size = 0.0;
            const double energy = parallel_energy_reference(s, st.t, st.y.data(), rates, size);
            EXPECT_NEAR(energy_one, energy, kRelative * size);
        }
    }
}

}  // namespace
