// SPDX-License-Identifier: GPL-3.0-or-later
// Equations of motion of the parallel rigid pendulum, in Lagrange's and in
// Hamilton's form, its energy, and the records' storage.
//
// The mass matrix is zero outside its first row, first column and diagonal,
// so the carried pendulums are eliminated in closed form: every evaluation is
// one or two passes over the pendulums, with the sums that pendulum 1 and the
// carried pendulums share kept in the record's `work`. Nothing is allocated
// but the scratch of the calling thread, which grows to the largest number
// of pendulums it has evaluated.
//
// Every divisor (each Mkk, and pendulum 1's reduced inertia D) is inverted
// once and multiplied in, so a divisor made 0 by the entered values (a carried
// pendulum with neither mass nor inertia, say) always shows as a division by
// zero, whatever the state. Since N is not fixed, the derivative functions
// write dydt as they go and test the floating-point flags at the end (and
// after pendulum 1's and each carried pendulum's acceleration): on a fault
// FloatingPointError is thrown and dydt may be partly written.
#include "models/parallel_model.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <vector>
#include <new>

#include "numeric/fp_error.h"
#include "numeric/parallel.h"
#include "models/excitation.h"

namespace {

// Defaults of the four-pendulum record, pendulums 1 to 4.
constexpr double kSQRPMass[4] = {5.0, 1.0, 1.0, 2.0};
constexpr double kSQRPLength[4] = {0.2, 0.5, 0.5, 0.3535533905932738};  // last sqrt(2)/4
constexpr double kSQRPDistance[4] = {0.0, 1.0, 1.0, 1.0};
constexpr double kSQRPAngle[4] = {0.0, 1.5707963267948966, -1.5707963267948966, 0.0};
constexpr double kSQRPInertia[4] = {0.9666666666666667, 0.08333333333333333,
                                    0.08333333333333333, 0.4166666666666667};  // 29/30, 1/12, 1/12, 5/12
constexpr double kSQRPTorqueBias[4] = {0.0, 0.0, 0.0, 0.0};
constexpr double kSQRPTorqueAmplitude[4] = {0.0, 0.0, 0.0, 0.0};
constexpr double kSQRPTorqueFrequency[4] = {0.5, 0.5, 0.5, 0.5};
constexpr double kSQRPFriction[4] = {0.01, 0.01, 0.01, 0.01};

constexpr double kHalfPi = 1.5707963267948966;

// Slot n of the scratch, numbered 1..14 as in the header's table.
double& slot(ParallelModel* s, int n) { return s->work[n - 1]; }

// The coupling of carried pendulum k (array entry i = k - 1) to pendulum 1:
//   beta = th1 + a_k (direction pivot -> hinge k), phi = beta - th_k,
//   M1k = m_k d_k l_k cos phi, Mkk = m_k l_k^2 + I_k,
//   ratio = M1k / Mkk, lever = m_k d_k l_k sin phi.
struct Carried {
    double beta, m1k, mkk, inverse_mkk, ratio, lever;
};

Carried carried(const ParallelModel& s, int i, const double* y) {
    const double m = s.mass[i];
    const double l = s.length[i];
    const double d = s.distance[i];
    Carried c;
    c.beta = y[0] + s.angle[i];
    const double phi = c.beta - y[i];
    c.m1k = m * d * l * std::cos(phi);
    c.mkk = m * (l * l) + s.inertia[i];
    c.inverse_mkk = 1.0 / c.mkk;
    c.ratio = c.m1k * c.inverse_mkk;
    c.lever = m * d * l * std::sin(phi);
    return c;
}

double torque(const ParallelModel& s, int i, double t) {
    return drive_torque(s.torque_bias[i], s.torque_amplitude[i], s.torque_frequency[i], t);
}

// The drives of many pendulums at one time t, most of them at the same
// frequency: the sine of the phase is taken again only when the frequency
// changes from one pendulum to the next, the same sine drive_torque takes.
class DriveAt {
public:
    explicit DriveAt(double t) : t_(t) {}
    double operator()(const ParallelModel& s, int i) {
        const double f = s.torque_frequency[i];
        if (!known_ || !(f == frequency_) || std::signbit(f) != std::signbit(frequency_)) {
            frequency_ = f;
            sine_ = std::sin(kTwoPi * f * t_);
            known_ = true;
        }
        return s.torque_bias[i] + s.torque_amplitude[i] * sine_;
    }

private:
    double t_;
    double frequency_ = 0.0;
    double sine_ = 0.0;
    bool known_ = false;
};

// The sine and cosine of one angle, which the compiler takes in one sincos.
// An evaluation takes them once per angle and pass and hands them on.
struct Trig {
    double sin, cos;
};

Trig trig(double angle) { return {std::sin(angle), std::cos(angle)}; }

// Gk = g m_k l_k sin th_k.
double gravity_torque(const ParallelModel& s, int i, Trig th) {
    return s.gravity * s.mass[i] * s.length[i] * th.sin;
}

// m l (u_x cos th + u_y sin th): a pivot velocity or acceleration u projected
// on the lever of length l at angle th, weighted by m.
double projected(double m, double l, PivotMotion u, Trig th) { return m * l * (u.x * th.cos + u.y * th.sin); }

double projected(double m, double l, PivotMotion u, double th) { return projected(m, l, u, trig(th)); }

// Its derivative with respect to th: m l (-u_x sin th + u_y cos th).
double projected_derivative(double m, double l, PivotMotion u, Trig th) {
    return m * l * (-u.x * th.sin + u.y * th.cos);
}

// Pendulum 1's acceleration from the slots that parallel_accel_first filled:
//   w1' = (F1 - sum (M1k/Mkk) Fk) / D
//       = (tau1 - c1 w1 + s5 w1^2 + s2 - s3 + s6 - s13 + s14 - s7 + s8)
//         / (s1 - s4).
// Deterministic, so each carried pendulum recomputes the same value.
double first_acceleration(const ParallelModel& s, double t, const double* y) {
    const double* w = s.work;
    const double w1 = y[s.number];
    const double numerator = torque(s, 0, t) - s.friction[0] * w1 + w[4] * (w1 * w1) + w[1]
                             - w[2] + w[5] - w[12] + w[13] - w[6] + w[7];
    return numerator * (1.0 / (w[0] - w[3]));
}

// The carried pendulums, entries 1..n-1, go through an evaluation's passes
// in blocks of this many, the blocks at once on the machine's cores. A pass
// that sums over them sums each block in the order of its pendulums and
// adds the blocks' sums in the order of the blocks, so that its result does
// not depend on how many cores there are; up to this many carried
// pendulums that is one sum in the order of the pendulums.
constexpr int kBlock = 512;

int blocks_of(int n) { return n > 1 ? (n - 1 + kBlock - 1) / kBlock : 0; }

// block(from, to) for the blocks of entries 1..n-1, at once.
template <class Block>
void over_blocks(int n, Block&& block) {
    parallel_blocks(1, n, kBlock, block);
}

// K sums over entries 1..n-1: block(from, to, sums) adds its pendulums'
// terms to sums, which start at `initial` in the first block and at 0 in
// the others; the blocks' sums are then added in order.
template <std::size_t K, class Block>
std::array<double, K> carried_sums(int n, const std::array<double, K>& initial, Block&& block) {
    const int blocks = blocks_of(n);
    if (blocks <= 1) {
        std::array<double, K> sums = initial;
        if (blocks == 1) block(1, n, sums);
        return sums;
    }
    thread_local std::vector<std::array<double, K>> partial;
    partial.assign(static_cast<std::size_t>(blocks), std::array<double, K>{});
    partial[0] = initial;
    std::array<double, K>* each = partial.data();
    over_blocks(n, [&](int from, int to) {
        // Summed in registers: the blocks' sums lie side by side.
        std::array<double, K> sums = each[(from - 1) / kBlock];
        block(from, to, sums);
        each[(from - 1) / kBlock] = sums;
    });
    std::array<double, K> sums = partial[0];
    for (int b = 1; b < blocks; ++b)
        for (std::size_t j = 0; j < K; ++j) sums[j] += partial[static_cast<std::size_t>(b)][j];
    return sums;
}

// What the Hamilton form needs before pendulum 1's rate, with Qk = p_k - Kk:
//   K1 = m1 l1 (vx cos th1 + vy sin th1) + sum m_k d_k (vx cos beta_k + vy sin beta_k),
//   M11, sum M1k^2/Mkk and sum (M1k/Mkk) Qk.
struct HamiltonSums {
    double k1, m11, reduced, coupled_momentum;
};

HamiltonSums hamilton_sums(const ParallelModel& s, PivotMotion v, const double* y) {
    const int n = s.number;
    const std::array<double, 4> sum = carried_sums<4>(n, {}, [&](int from, int to, std::array<double, 4>& sums) {
        auto [k1, md2, reduced, coupled] = sums;
        for (int i = from; i < to; ++i) {
            const Carried c = carried(s, i, y);
            const double d = s.distance[i];
            const double q = y[n + i] - projected(s.mass[i], s.length[i], v, y[i]);
            k1 += projected(s.mass[i], d, v, c.beta);
            md2 += s.mass[i] * (d * d);
            reduced += c.m1k * c.ratio;
            coupled += c.ratio * q;
        }
        sums = {k1, md2, reduced, coupled};
    });
    HamiltonSums h;
    h.k1 = projected(s.mass[0], s.length[0], v, y[0]) + sum[0];
    h.m11 = s.mass[0] * (s.length[0] * s.length[0]) + s.inertia[0] + sum[1];
    h.reduced = sum[2];
    h.coupled_momentum = sum[3];
    return h;
}

// th1' = (Q1 - sum (M1k/Mkk) Qk) / D, Q1 = p1 - K1, D = M11 - sum M1k^2/Mkk.
double hamilton_first_rate(double p1, double k1, double coupled, double m11, double reduced) {
    return (p1 - k1 - coupled) * (1.0 / (m11 - reduced));
}

// th_k' = (Qk - M1k th1') / Mkk.
double hamilton_carried_rate(double q, double m1k, double mkk, double first_rate) {
    return (q - m1k * first_rate) * (1.0 / mkk);
}

// Lab-frame energy of pendulum 1 at angle th1 and rate w1, the pivot moving
// with velocity v and standing at height py:
//   v1 = v + l1 w1 (cos th1, sin th1), y1 = py - l1 cos th1,
//   1/2 m1 |v1|^2 + 1/2 I1 w1^2 + m1 g y1.
double first_energy(const ParallelModel& s, PivotMotion v, double py, double th1, double w1) {
    const double m = s.mass[0];
    const double l = s.length[0];
    const double vx = v.x + l * w1 * std::cos(th1);
    const double vy = v.y + l * w1 * std::sin(th1);
    return 0.5 * m * (vx * vx + vy * vy) + 0.5 * s.inertia[0] * (w1 * w1)
           + m * s.gravity * (py - l * std::cos(th1));
}

// The same for carried pendulum k (entry i), whose hinge moves with
// v + d_k w1 (cos beta_k, sin beta_k):
//   v_k = hinge velocity + l_k w_k (cos th_k, sin th_k),
//   y_k = py - d_k cos beta_k - l_k cos th_k.
double carried_energy(const ParallelModel& s, int i, PivotMotion v, double py, double th1,
                      double w1, double th, double w) {
    const double m = s.mass[i];
    const double l = s.length[i];
    const double d = s.distance[i];
    const double beta = th1 + s.angle[i];
    const double vx = v.x + d * w1 * std::cos(beta) + l * w * std::cos(th);
    const double vy = v.y + d * w1 * std::sin(beta) + l * w * std::sin(th);
    return 0.5 * m * (vx * vx + vy * vy) + 0.5 * s.inertia[i] * (w * w)
           + m * s.gravity * (py - d * std::cos(beta) - l * std::cos(th));
}

}  // namespace

ParallelModel::~ParallelModel() {
    vector_free(mass);
    vector_free(length);
    vector_free(distance);
    vector_free(angle);
    vector_free(inertia);
    vector_free(torque_bias);
    vector_free(torque_amplitude);
    vector_free(torque_frequency);
    vector_free(friction);
}

// If a vector_dup throws, the base's destructor frees those already made.
SQRPSystem::SQRPSystem() {
    number = 4;
    mass = vector_dup(4, kSQRPMass);
    length = vector_dup(4, kSQRPLength);
    distance = vector_dup(4, kSQRPDistance);
    angle = vector_dup(4, kSQRPAngle);
    inertia = vector_dup(4, kSQRPInertia);
    torque_bias = vector_dup(4, kSQRPTorqueBias);
    torque_amplitude = vector_dup(4, kSQRPTorqueAmplitude);
    torque_frequency = vector_dup(4, kSQRPTorqueFrequency);
    friction = vector_dup(4, kSQRPFriction);
}

SMRPSystem::~SMRPSystem() {
    vector_free(initial);
    vector_free(state);
    vector_free(next);
    point_vector_free(hinge_points);
    point_vector_free(center_points);
}

// Fourteen allocations into owners (nine Vectors of n, three of 2n, two point
// arrays of n); a throw on any of them frees the staged ones and leaves s
// alone. Only then are they installed, never throwing, and the defaults
// written over every entry.
void smrp_set_number(SMRPSystem* s, int n) {
    if (n > INT_MAX / 2) {
        throw std::bad_alloc();
    }
    const int n2 = 2 * n;
    OwnedVector mass(vector_new(n));
    OwnedVector length(vector_new(n));
    OwnedVector distance(vector_new(n));
    OwnedVector angle(vector_new(n));
    OwnedVector inertia(vector_new(n));
    OwnedVector torque_bias(vector_new(n));
    OwnedVector torque_amplitude(vector_new(n));
    OwnedVector torque_frequency(vector_new(n));
    OwnedVector friction(vector_new(n));
    OwnedVector initial(vector_new(n2));
    OwnedVector state(vector_new(n2));
    OwnedVector next(vector_new(n2));
    OwnedPointVector hinge_points(point_vector_new(n));
    OwnedPointVector center_points(point_vector_new(n));

    s->number = n;
    take_over(s->mass, mass);
    take_over(s->length, length);
    take_over(s->distance, distance);
    take_over(s->angle, angle);
    take_over(s->inertia, inertia);
    take_over(s->torque_bias, torque_bias);
    take_over(s->torque_amplitude, torque_amplitude);
    take_over(s->torque_frequency, torque_frequency);
    take_over(s->friction, friction);
    take_over(s->initial, initial);
    take_over(s->state, state);
    take_over(s->next, next);
    take_over(s->hinge_points, hinge_points);
    take_over(s->center_points, center_points);

    for (int i = 0; i < n; ++i) {
        const bool first = i == 0;
        s->mass[i] = first ? 5.0 : 1.0;
        s->length[i] = 0.5;
        s->distance[i] = first ? 0.0 : 1.0;
        s->angle[i] = first ? 0.0 : kTwoPi * i / (n - 1);
        s->inertia[i] = 0.1;
        s->torque_bias[i] = 0.0;
        s->torque_amplitude[i] = 0.0;
        s->torque_frequency[i] = 0.5;
        s->friction[i] = 0.01;
        s->initial[i] = kHalfPi + kTwoPi * i / n;
        s->initial[n + i] = 0.0;
    }
    for (int i = 0; i < n2; ++i) {
        s->state[i] = 0.0;
        s->next[i] = 0.0;
    }
    s->x_offset = 0.0;
    s->y_offset = 0.0;
}

// Lagrange's equations M w' = F for pendulum 1, with the carried pendulums
// eliminated. With the pivot accelerating by (ax, ay),
//   E1 = m1 l1 (ax cos th1 + ay sin th1) + sum m_k d_k (ax cos beta_k + ay sin beta_k),
//   Ek = m_k l_k (ax cos th_k + ay sin th_k),
// the right-hand sides are
//   F1 = tau1 - c1 w1 - sum m_k d_k l_k sin phi_k w_k^2 - G1 - E1,
//   Fk = tau_k - c_k w_k + m_k d_k l_k sin phi_k w1^2 - Gk - Ek,
// and the first row minus sum (M1k/Mkk) times row k leaves
//   (M11 - sum M1k^2/Mkk) w1' = F1 - sum (M1k/Mkk) Fk.
// One pass gathers the sums; they go to slots 1-8, 13, 14 in that order, and
// w1' is evaluated from the slots.
//
// accel_first and accel_other take the pivot's acceleration from their caller
// (the derivative function computes it once per evaluation); each angle's
// sine and cosine are taken once per pass.
namespace {

// What a Lagrange evaluation keeps of each carried pendulum from its first
// pass for its second: the coupling, the sine and cosine of the angle and
// the drive, each the value the second pass would compute again.
struct CarriedTerms {
    Carried c;
    Trig th;
    double tau;
};

// One per thread, grown to the largest number of pendulums it has served
// (a few megabytes at the page's bound).
CarriedTerms* kept_terms(int n) {
    thread_local std::vector<CarriedTerms> terms;
    if (terms.size() < static_cast<std::size_t>(n)) terms.resize(static_cast<std::size_t>(n));
    return terms.data();
}

// With pendulum 1's slots in hand, the rest of a carried pendulum's row:
// slots 9 to 12 for entry i.
struct InHand {
    double mkk, m1k, minus_lever, gravity;
};

InHand in_hand(const ParallelModel& s, int i, const CarriedTerms& k) {
    return {k.c.mkk, k.c.m1k, -k.c.lever, gravity_torque(s, i, k.th)};
}

void put_in_hand(ParallelModel* s, InHand h) {
    slot(s, 9) = h.mkk;
    slot(s, 10) = h.m1k;
    slot(s, 11) = h.minus_lever;
    slot(s, 12) = h.gravity;
}

// Entry i = k - 1; first is pendulum 1's acceleration of this evaluation,
// k the pendulum's terms of it, h its slots 9 to 12. The flags are left to
// the caller.
double accel_other_of(const ParallelModel& s, int i, const double* y, PivotMotion a, double first,
                      const CarriedTerms& k, InHand h) {
    const int n = s.number;
    const double w1 = y[n];
    const double w = y[n + i];
    const double excitation = projected(s.mass[i], s.length[i], a, k.th);
    const double force = k.tau - s.friction[i] * w - h.minus_lever * (w1 * w1) - h.gravity - excitation;
    return (force - h.m1k * first) * (1.0 / h.mkk);
}

// Entry i of terms receives pendulum i's terms.
double accel_first(ParallelModel* s, double t, const double* y, PivotMotion a, CarriedTerms* terms) {
    const int n = s->number;
    const double th1 = y[0];

    enum : std::size_t {
        kMd2, kCentripetal, kGravity1, kReduced, kCoupledLever, kCoupledGravity, kCoupledTorque,
        kCoupledFriction, kExcitation1, kCoupledExcitation, kSums
    };
    const std::array<double, kSums> sum = carried_sums<kSums>(n, {}, [&](int from, int to, auto& sums) {
        std::array<double, kSums> acc = sums;  // apart from terms, which the loop writes
        DriveAt drive(t);
        for (int i = from; i < to; ++i) {
            const Carried c = carried(*s, i, y);
            const Trig beta = trig(c.beta);
            const Trig th = trig(y[i]);
            const double tau = drive(*s, i);
            terms[i] = {c, th, tau};
            const double m = s->mass[i];
            const double d = s->distance[i];
            const double w = y[n + i];
            acc[kMd2] += m * (d * d);
            acc[kCentripetal] += c.lever * (w * w);
            acc[kGravity1] += m * d * beta.sin;
            acc[kReduced] += c.m1k * c.ratio;
            acc[kCoupledLever] += c.ratio * c.lever;
            acc[kCoupledGravity] += c.ratio * gravity_torque(*s, i, th);
            acc[kCoupledTorque] += c.ratio * tau;
            acc[kCoupledFriction] += c.ratio * (s->friction[i] * w);
            acc[kExcitation1] += projected(m, d, a, beta);
            acc[kCoupledExcitation] += c.ratio * projected(m, s->length[i], a, th);
        }
        sums = acc;
    });

    const Trig first = trig(th1);
    slot(s, 1) = s->mass[0] * (s->length[0] * s->length[0]) + s->inertia[0] + sum[kMd2];
    slot(s, 2) = -sum[kCentripetal];
    slot(s, 3) = s->gravity * (s->mass[0] * s->length[0] * first.sin + sum[kGravity1]);
    slot(s, 4) = sum[kReduced];
    slot(s, 5) = -sum[kCoupledLever];
    slot(s, 6) = sum[kCoupledGravity];
    slot(s, 7) = sum[kCoupledTorque];
    slot(s, 8) = sum[kCoupledFriction];
    slot(s, 13) = projected(s->mass[0], s->length[0], a, first) + sum[kExcitation1];
    slot(s, 14) = sum[kCoupledExcitation];

    const double acceleration = first_acceleration(*s, t, y);
    check_fp_errors();
    return acceleration;
}

double accel_other(ParallelModel* s, int i, double t, const double* y, PivotMotion a, double first) {
    const CarriedTerms k{carried(*s, i, y), trig(y[i]), torque(*s, i, t)};
    const InHand h = in_hand(*s, i, k);
    put_in_hand(s, h);
    const double acceleration = accel_other_of(*s, i, y, a, first, k, h);
    check_fp_errors();
    return acceleration;
}

}  // namespace

double parallel_accel_first(ParallelModel* s, double t, const double* y) {
    return accel_first(s, t, y, pivot_acceleration(*s, t), kept_terms(s->number));
}

// Row k of Lagrange's equations, M1k w1' + Mkk wk' = Fk, solved for wk' with
// w1' recomputed from the slots of parallel_accel_first:
//   wk' = (Fk - M1k w1') / Mkk.
// Slots 9 to 12 receive Mkk, M1k, -m_k d_k l_k sin phi_k and Gk.
double parallel_accel_other(ParallelModel* s, int k, double t, const double* y) {
    return accel_other(s, k - 1, t, y, pivot_acceleration(*s, t), first_acceleration(*s, t, y));
}

// Lagrange form, y = (th_1..th_N, w_1..w_N): dydt = (w, w').
void parallel_dvdt_lagrange(void* system, double t, const double* y, double* dydt) {
    auto* s = static_cast<ParallelModel*>(system);
    const int n = s->number;
    for (int i = 0; i < n; ++i) {
        dydt[i] = y[n + i];
    }
    // What parallel_accel_first and then parallel_accel_other for k = 2..N
    // give, with the pivot's acceleration, w1' and each carried pendulum's
    // terms taken once; the flags are tested once, at the end.
    const PivotMotion a = pivot_acceleration(*s, t);
    CarriedTerms* terms = kept_terms(n);
    const double first = accel_first(s, t, y, a, terms);
    dydt[n] = first;
    over_blocks(n, [&](int from, int to) {
        for (int i = from; i < to; ++i)
            dydt[n + i] = accel_other_of(*s, i, y, a, first, terms[i], in_hand(*s, i, terms[i]));
    });
    if (n > 1) put_in_hand(s, in_hand(*s, n - 1, terms[n - 1]));
    check_fp_errors();
}

// Hamilton form, y = (th_1..th_N, p_1..p_N).
//
// The pivot's velocity (vx, vy) enters the Lagrangian through w1 K1 + sum w_k Kk,
//   Kk = m_k l_k (vx cos th_k + vy sin th_k),
// so the momenta are p1 = M11 w1 + sum M1k w_k + K1, pk = M1k w1 + Mkk w_k + Kk.
// With Qk = p_k - Kk the rates follow by the same elimination as in the
// Lagrange form:
//   th1' = (Q1 - sum (M1k/Mkk) Qk) / D,   th_k' = (Qk - M1k th1') / Mkk.
// The momenta change by dL/dth plus the generalised forces, at those rates:
//   p1' = tau1 - c1 th1' - sum m_k d_k l_k sin phi_k th1' th_k' - G1 + th1' D1,
//   pk' = tau_k - c_k th_k' + m_k d_k l_k sin phi_k th1' th_k' - Gk + th_k' Dk,
// D1 and Dk being the angle derivatives of K1 and Kk. Zero momenta are rest
// only while the pivot stands still.
//
// Slots in the order 13, 1, 4, 5, th1'; for each k 9, 10, th_k', 11, 12,
// pk'; then 2, 3, 14, p1'. Every slot still holds what the order 13, 1, 4, 5,
// th1'; for each k 9, 10, th_k'; 2, 3, 14, p1'; for each k 11, 12, pk' would
// leave: pk' reads nothing that p1' or the later sums write.
void parallel_dvdt_hamilton(void* system, double t, const double* y, double* dydt) {
    auto* s = static_cast<ParallelModel*>(system);
    const int n = s->number;
    const double th1 = y[0];
    const PivotMotion v = pivot_velocity(*s, t);

    const HamiltonSums h = hamilton_sums(*s, v, y);
    slot(s, 13) = h.k1;
    slot(s, 1) = h.m11;
    slot(s, 4) = h.reduced;
    slot(s, 5) = h.coupled_momentum;
    const double rate1 = hamilton_first_rate(y[n], slot(s, 13), slot(s, 5), slot(s, 1), slot(s, 4));
    dydt[0] = rate1;

    // The carried pendulums' rates, the sums that p1' needs, and each pk'
    // (slots 11 and 12 with it) in one pass, since pk' needs nothing of p1'.
    const std::array<double, 3> sum = carried_sums<3>(n, {}, [&](int from, int to, std::array<double, 3>& sums) {
        auto [centripetal, gravity1, d1] = sums;
        DriveAt drive(t);
        for (int i = from; i < to; ++i) {
            const Carried c = carried(*s, i, y);
            const Trig th = trig(y[i]);
            const Trig beta = trig(c.beta);
            const double q = y[n + i] - projected(s->mass[i], s->length[i], v, th);
            const double rate = hamilton_carried_rate(q, c.m1k, c.mkk, rate1);
            dydt[i] = rate;
            centripetal += c.lever * rate1 * rate;
            gravity1 += s->mass[i] * s->distance[i] * beta.sin;
            d1 += projected_derivative(s->mass[i], s->distance[i], v, beta);
            const double minus_lever = -c.lever;
            dydt[n + i] = drive(*s, i) - s->friction[i] * rate - minus_lever * rate1 * rate
                          - gravity_torque(*s, i, th) + rate * projected_derivative(s->mass[i], s->length[i], v, th);
        }
        sums = {centripetal, gravity1, d1};
    });
    const double centripetal = sum[0];
    const double gravity1 = sum[1];
    const double d1 = sum[2];
    if (n > 1) {
        const Carried c = carried(*s, n - 1, y);
        slot(s, 9) = c.mkk;
        slot(s, 10) = c.m1k;
        slot(s, 11) = -c.lever;
        slot(s, 12) = gravity_torque(*s, n - 1, trig(y[n - 1]));
    }
    const Trig first = trig(th1);
    slot(s, 2) = -centripetal;
    slot(s, 3) = s->gravity * (s->mass[0] * s->length[0] * first.sin + gravity1);
    slot(s, 14) = -rate1 * (projected_derivative(s->mass[0], s->length[0], v, first) + d1);
    dydt[n] = torque(*s, 0, t) - s->friction[0] * rate1 + slot(s, 2) - slot(s, 3) - slot(s, 14);
    check_fp_errors();
}

// Sum of first_energy and carried_energy at the rates y[n..2n-1].
double parallel_energy_lagrange(const ParallelModel* s, double t, const double* y) {
    const int n = s->number;
    const PivotMotion v = pivot_velocity(*s, t);
    const double py = pivot_displacement(*s, t).y;
    const double th1 = y[0];
    const double w1 = y[n];
    const double energy = carried_sums<1>(n, {first_energy(*s, v, py, th1, w1)},
                                          [&](int from, int to, std::array<double, 1>& sums) {
                                              double e = sums[0];
                                              for (int i = from; i < to; ++i)
                                                  e += carried_energy(*s, i, v, py, th1, w1, y[i], y[n + i]);
                                              sums[0] = e;
                                          })[0];
    check_fp_errors();
    return energy;
}

// The rates th' of the Hamilton form (two passes: the sums, then each carried
// pendulum), and the energy at (th, th').
double parallel_energy_hamilton(const ParallelModel* s, double t, const double* y) {
    const int n = s->number;
    const PivotMotion v = pivot_velocity(*s, t);
    const double py = pivot_displacement(*s, t).y;
    const double th1 = y[0];
    const HamiltonSums h = hamilton_sums(*s, v, y);
    const double w1 = hamilton_first_rate(y[n], h.k1, h.coupled_momentum, h.m11, h.reduced);
    const double energy = carried_sums<1>(n, {first_energy(*s, v, py, th1, w1)},
                                          [&](int from, int to, std::array<double, 1>& sums) {
                                              double e = sums[0];
                                              for (int i = from; i < to; ++i) {
                                                  const Carried c = carried(*s, i, y);
                                                  const double q =
                                                      y[n + i] - projected(s->mass[i], s->length[i], v, y[i]);
                                                  const double w = hamilton_carried_rate(q, c.m1k, c.mkk, w1);
                                                  e += carried_energy(*s, i, v, py, th1, w1, y[i], w);
                                              }
                                              sums[0] = e;
                                          })[0];
    check_fp_errors();
    return energy;
}
