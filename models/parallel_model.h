// SPDX-License-Identifier: GPL-3.0-or-later
// Parallel rigid pendulum: N rigid bodies in one vertical plane. Pendulum 1
// turns about the pivot; every other pendulum k = 2..N turns about a hinge of
// its own fixed on pendulum 1, at `distance` d_k from the pivot and at `angle`
// a_k from the line pivot -> pendulum 1's centre of mass. The carried
// pendulums act on each other only through pendulum 1. Each pendulum has a
// mass, the distance `length` from its hinge to its centre of mass, a moment
// of inertia about its centre of mass, viscous joint friction and a biased
// sinusoidal driving torque, both on its own angle. The pivot is shaken in x
// and y.
//
// Frame of the equations: x to the right, y upward, gravity along -y. Angles
// are those of the lines hinge -> centre of mass, measured from the downward
// vertical toward +x, never wrapped. Hinge k sits at
// pivot + d_k (sin(th1 + a_k), -cos(th1 + a_k)); the centre of mass of
// pendulum k at its hinge + l_k (sin th_k, -cos th_k).
//
// Two records share the model: SQRPSystem with four pendulums in fixed
// arrays, and SMRPSystem whose number of pendulums is set at run time. Both
// start with the block ParallelModel, which is all the equations read.
//
// The state has 2N entries: th_1..th_N, then w_1..w_N (Lagrange form) or the
// canonical momenta p_1..p_N (Hamilton form). Entry k - 1 of every
// per-pendulum Vector belongs to pendulum k; pendulum 1's `distance` and
// `angle` entries are kept for the pages but enter nothing.
#pragma once

#include "numeric/arrays.h"

// The page refuses larger numbers of pendulums.
inline constexpr int kSMRPMaxNumber = 10000;

void parallel_dvdt_lagrange(void* system, double t, const double* y, double* dydt);
void parallel_dvdt_hamilton(void* system, double t, const double* y, double* dydt);

// The fields that the equations read. The nine per-pendulum Vectors hold
// `number` doubles each and are owned (and freed) by the record.
//
// `work` is scratch for one evaluation, numbered 1..14 below (work[n - 1] is
// slot n). Sums run over the carried pendulums k = 2..N; "in hand" is the
// carried pendulum whose acceleration or rate is being computed. With
// phi_k = th1 + a_k - th_k, beta_k = th1 + a_k:
//   M11 = m1 l1^2 + I1 + sum m_k d_k^2,  M1k = m_k d_k l_k cos phi_k,
//   Mkk = m_k l_k^2 + I_k,
//   G1 = g (m1 l1 sin th1 + sum m_k d_k sin beta_k),  Gk = g m_k l_k sin th_k,
//   E1, Ek: the pivot's acceleration projected on the levers (Lagrange),
//   K1, Kk and D1: the pivot's velocity projected on the levers and their
//   angle derivatives (Hamilton), Qk = p_k - Kk.
//
//   slot  Lagrange form                       Hamilton form
//    1    M11                                 M11
//    2    -sum m_k d_k l_k sin phi_k w_k^2    -sum m_k d_k l_k sin phi_k th1' th_k'
//    3    G1                                  G1
//    4    sum M1k^2 / Mkk                     sum M1k^2 / Mkk
//    5    -sum (M1k/Mkk) m_k d_k l_k sin phi_k   sum (M1k/Mkk) Qk
//    6    sum (M1k/Mkk) Gk                    (unused)
//    7    sum (M1k/Mkk) tau_k                 (unused)
//    8    sum (M1k/Mkk) c_k w_k               (unused)
//    9    Mkk in hand                         Mkk in hand
//   10    M1k in hand                         M1k in hand
//   11    -m_k d_k l_k sin phi_k in hand      the same
//   12    Gk in hand                          the same
//   13    E1                                  K1
//   14    sum (M1k/Mkk) Ek                    -th1' D1
// Every evaluation writes a slot before it reads it; nothing carries over
// between calls, but two evaluations on one record must not overlap.
// Besides `work`, the Lagrange form keeps each carried pendulum's terms of
// one evaluation in a scratch of its thread (72 bytes a pendulum, grown to
// the largest number the thread has evaluated; it may throw std::bad_alloc
// the first time a number is reached, before anything is written).
//
// Above 512 carried pendulums the passes run in blocks of 512 at once on the
// machine's cores (parallel_for); every sum over the carried pendulums is
// then summed block by block and the blocks' sums added in order. Its value
// is therefore the same on any number of cores (and, up to 512 carried
// pendulums, the plain sum in the order of the pendulums); the fault flags
// the blocks raise on other threads are raised again on the calling thread,
// which tests them as it tests its own.
struct ParallelModel {
    int number = 0;  // N, the number of pendulums
    Vector mass = nullptr;
    Vector length = nullptr;    // hinge -> centre of mass
    Vector distance = nullptr;  // pivot -> hinge k on pendulum 1 (k >= 2)
    Vector angle = nullptr;     // radians, from pivot -> centre of mass 1 to pivot -> hinge k
    Vector inertia = nullptr;   // about the centre of mass
    Vector torque_bias = nullptr;
    Vector torque_amplitude = nullptr;
    Vector torque_frequency = nullptr;
    Vector friction = nullptr;
    double x_offset = 0.0;  // pivot rest position, drawing only
    double y_offset = 0.0;
    double x_amplitude = 0.0;
    double y_amplitude = 0.0;
    double x_frequency = 1.0;
    double y_frequency = 20.0;
    double gravity = 9.80665;
    double step = 0.01;
    double work[14] = {};

    ParallelModel() = default;
    ParallelModel(const ParallelModel&) = delete;
    ParallelModel& operator=(const ParallelModel&) = delete;
    ~ParallelModel();
};

// Four pendulums. The per-pendulum Vectors are copies of compiled-in default
// tables, which themselves never change: pendulums 2 and 3 are uniform unit
// rods hinged at distance 1 on either side of pendulum 1 (angles +-pi/2), and
// pendulum 4 hangs at distance 1 on pendulum 1's centre-of-mass line.
struct SQRPSystem : ParallelModel {
    // (th_1..th_4, w_1..w_4) in the Lagrange form, (th, p) in the Hamilton form.
    double initial[8] = {3.141592653589793, 4.71238898038469, 3.141592653589793,
                         4.71238898038469, 0.0, 0.0, 0.0, 0.0};
    double state[8] = {};
    double next[8] = {};
    DvdtFunction dvdt = parallel_dvdt_lagrange;
    int count = 0;
    double t0 = 0.0;
    // Pixel positions at the last drawing: hinge_points[0] is the pivot,
    // hinge_points[k - 1] pendulum k's hinge; center_points[k - 1] its centre
    // of mass.
    Point hinge_points[4];
    Point center_points[4];
    int drag = -1;  // -1 none, 0 the pivot, k pendulum k

    // Fills number = 4 and the nine Vectors; throws std::bad_alloc (freeing
    // what it had) when the heap refuses.
    SQRPSystem();
};

// A chosen number of pendulums. Constructed empty (number 0, every array
// null); smrp_set_number gives it its pendulums before anything reads them.
// initial, state and next hold 2N doubles, the point arrays N points.
struct SMRPSystem : ParallelModel {
    Vector initial = nullptr;
    Vector state = nullptr;
    Vector next = nullptr;
    DvdtFunction dvdt = parallel_dvdt_lagrange;
    int count = 0;
    double t0 = 0.0;
    Point* hinge_points = nullptr;  // as in SQRPSystem
    Point* center_points = nullptr;
    int drag = -1;

    SMRPSystem() = default;
    ~SMRPSystem();
};

// Gives s n >= 1 pendulums with their defaults, overwriting every earlier
// per-pendulum value:
//   pendulum 1: mass 5, length 0.5, distance 0, angle 0, inertia 0.1;
//   k = 2..n:   mass 1, length 0.5, distance 1, angle 2 pi (k - 1)/(n - 1),
//               inertia 0.1 (hinges evenly round a unit circle, the last on
//               the line pivot -> centre of mass 1);
//   all:        torque bias and amplitude 0, torque frequency 0.5,
//               friction 0.01; initial angle pi/2 + 2 pi (k - 1)/n, rate 0.
// Sets number = n and x_offset = y_offset = 0, and replaces initial, state,
// next (2n doubles; state and next zero until the caller's Reset) and the two
// point arrays (n points at (0, 0)). Excitation, gravity, step, dvdt, count,
// t0 and drag keep their values.
// All or nothing: every new array is allocated before any is installed, so
// when the heap refuses (std::bad_alloc) the record is exactly as it was.
// n is not bounded here beyond what the sizes allow (kSMRPMaxNumber is the
// page's limit).
void smrp_set_number(SMRPSystem* s, int n);

// The two halves of the Lagrange form, y = (th, w), for s->number >= 1.
// parallel_accel_first fills slots 1 to 8, 13 and 14 and returns w1';
// parallel_accel_other, for one carried pendulum k = 2..N (array entry
// k - 1), fills slots 9 to 12 and returns wk', reading the slots that
// parallel_accel_first left for the same (t, y). Both test the floating-point
// flags before returning and throw FloatingPointError on a fault.
double parallel_accel_first(ParallelModel* s, double t, const double* y);
double parallel_accel_other(ParallelModel* s, int k, double t, const double* y);

// Total mechanical energy of the state y at time t, in the lab frame: for
// every body 1/2 m |v_cm|^2 + 1/2 I w^2 with the pivot's velocity at t
// included, plus m g y_cm with y upward from the pivot's rest position (the
// pivot's displacement at t included). The Lagrange version reads
// y = (th, w); the Hamilton version y = (th, p), recovering the rates exactly
// as parallel_dvdt_hamilton does. Neither writes the record; both throw
// FloatingPointError on a fault.
double parallel_energy_lagrange(const ParallelModel* s, double t, const double* y);
double parallel_energy_hamilton(const ParallelModel* s, double t, const double* y);
