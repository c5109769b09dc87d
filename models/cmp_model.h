// SPDX-License-Identifier: GPL-3.0-or-later
// Multiple pendulum: a chain of N point masses on massless rods. Pendulum 0
// hangs on the pivot, pendulum i + 1 on the bob of pendulum i. The pivot is
// shaken sinusoidally in x and y; each pendulum is driven by a biased
// sinusoidal torque and damped by viscous friction on its own absolute angle.
//
// Frame of the equations: x to the right, y upward, gravity along -y. Angles
// are measured from the downward vertical, growing toward +x, never wrapped.
// With e(th) = (sin th, -cos th) the bob of pendulum i sits at
// B_i = B_{i-1} + l_i e(th_i), B_{-1} being the pivot.
//
// The state has 2N entries: th_0..th_{N-1}, then w_0..w_{N-1} (Lagrange form)
// or the canonical momenta p_0..p_{N-1} (Hamilton form). Entry i of every
// per-pendulum Vector belongs to pendulum i.
//
// Both forms solve with the N x N mass matrix of the chain,
//   M_ij = S_max(i,j) l_i l_j cos(th_i - th_j),
// where S_i = m_i + ... + m_{N-1} is the mass that joint i carries. Up to
// kCMPDenseLimit pendulums it is rebuilt in the record's `mass_matrix` and
// factorised there at every evaluation (O(N^3)); above it the same equations
// are solved by the chain's recursion (models/chain_recursion.h, O(N)),
// which needs no matrix. The record's `solver` can force either.
#pragma once

#include "numeric/arrays.h"
#include "models/chain_recursion.h"

// The page refuses larger numbers of pendulums.
inline constexpr int kCMPMaxNumber = 10000;

// The most pendulums solved densely under ChainSolver::Automatic. Measured
// (bench/bench_models.cpp, cmp_step_dense against cmp_step_recursive): the
// dense solution is the faster one up to here, and at the page's default 6
// it stays exactly what it was.
inline constexpr int kCMPDenseLimit = 6;

// Memory of a record of N pendulums above kCMPDenseLimit (no matrix): 24
// doubles, 192 bytes, per pendulum (the six parameters, tail_mass, work,
// initial, state, next, a position, kChainWorkPerBody of recursion work).
// The dense path adds its N x N matrix and pivot record, 8 N + 4 bytes per
// pendulum; while a step runs, rk4_step's five scratch states add 80.
inline constexpr int kCMPBytesPerPendulum = 192;

void cmp_dvdt_lagrange(void* system, double t, const double* y, double* dydt);
void cmp_dvdt_hamilton(void* system, double t, const double* y, double* dydt);

// The chain and its simulation. Constructed empty (number 0, every array
// null); cmp_set_number gives it its pendulums before anything reads them.
// Once number = N >= 1: the six per-pendulum Vectors, tail_mass, lu_index
// and work hold N entries, initial, state and next 2N, mass_matrix is N x N
// and positions holds N + 1 points. The record owns all of them and frees
// them when it is destroyed; it cannot be copied. mass_matrix and lu_index
// exist only while the dense solution is the one taken (solver Dense, or
// Automatic with N <= kCMPDenseLimit); otherwise they are null.
struct CMPSystem {
    int number = 0;  // N, the number of pendulums
    Vector mass = nullptr;
    Vector length = nullptr;  // hinge -> bob
    Vector torque_bias = nullptr;
    Vector torque_amplitude = nullptr;
    Vector torque_frequency = nullptr;
    Vector friction = nullptr;  // viscous, on the pendulum's angular velocity
    double x_offset = 0.0;      // pivot rest position, drawing only
    double y_offset = 0.0;
    double x_amplitude = 0.0;
    double y_amplitude = 0.0;
    double x_frequency = 1.0;
    double y_frequency = 20.0;
    double gravity = 9.80665;
    double step = 0.01;
    // S_i = m_i + m_{i+1} + ... + m_{N-1}; refresh with cmp_update_tail_mass
    // after every change of a mass.
    Vector tail_mass = nullptr;
    // Which solution the derivative and energy functions take; change it with
    // cmp_set_solver, which gives or takes the matrix.
    ChainSolver solver = ChainSolver::Automatic;
    // Work areas of every evaluation: the mass matrix, then its LU factors,
    // and the pivot record of lu_decompose (dense solution only), and the
    // recursion's kChainWorkPerBody x N doubles. Nothing carries over between
    // calls.
    Matrix mass_matrix = nullptr;
    int* lu_index = nullptr;
    Vector chain_work = nullptr;
    // (th, w) in the Lagrange form, (th, p) in the Hamilton form.
    Vector initial = nullptr;  // what Reset restores
    Vector state = nullptr;
    Vector next = nullptr;  // rk4_step's output, copied into state
    DvdtFunction dvdt = cmp_dvdt_lagrange;
    int count = 0;  // steps since t0; the time is t0 + count * step
    double t0 = 0.0;
    // Pixel positions at the last drawing: entry 0 the pivot, entry i + 1 the
    // bob of pendulum i.
    Point* positions = nullptr;
    int drag = -1;  // -1 none, 0 the pivot, k the bob of pendulum k - 1
    // Work area of cmp_energy_hamilton: the angular velocities it recovers
    // from the momenta. N doubles.
    Vector work = nullptr;

    CMPSystem() = default;
    CMPSystem(const CMPSystem&) = delete;
    CMPSystem& operator=(const CMPSystem&) = delete;
    ~CMPSystem();
};

// Gives s n >= 1 pendulums with their defaults, overwriting every earlier
// per-pendulum value: mass 1, length 1, torque bias 0, torque amplitude 0,
// torque frequency 0.5, friction 0.01; initial angle th_i = (i pi)/n (so
// pendulum 0 hangs straight down and each further one is turned pi/n toward
// +x), initial rates or momenta 0. Sets number = n, x_offset = y_offset = 0
// and tail_mass, replaces state and next (2n zeros until the caller's
// Reset), the work areas and positions (n + 1 points at (0, 0)); the mass
// matrix and lu_index only when `solver` takes the dense solution at n (they
// are released otherwise). Excitation, gravity, step, dvdt, count, t0, drag
// and solver keep their values.
// All or nothing: every new array is allocated before any is installed, so
// when the heap refuses, or 8n does not fit an int (std::bad_alloc), the
// record is exactly as it was. n is not bounded here beyond what the sizes
// allow (kCMPMaxNumber is the page's limit).
void cmp_set_number(CMPSystem* s, int n);

// tail_mass[i] = mass[i] + mass[i + 1] + ... + mass[N - 1], summed in
// increasing index up to kCMPDenseLimit pendulums; above it, in O(N), as
// mass[i] + tail_mass[i + 1] from the last pendulum up.
void cmp_update_tail_mass(CMPSystem* s);

// True when the derivative and energy functions take the dense solution for
// `solver` at n pendulums.
bool cmp_dense_at(ChainSolver solver, int n);

// Sets s->solver, allocating the N x N mass matrix and lu_index when the new
// choice takes the dense solution and they are not there, releasing them when
// it does not. All or nothing: when the heap refuses the matrix
// (std::bad_alloc), the record is exactly as it was.
void cmp_set_solver(CMPSystem* s, ChainSolver solver);

// The derivative functions above (DvdtFunction), y and dydt of 2N doubles.
// They read the parameters, tail_mass included, overwrite mass_matrix and
// lu_index (dense) or chain_work (recursion), and write dydt; they allocate
// nothing but lu_decompose's scale vector. The right-hand side is built in dydt and solved there, so when a
// fault throws FloatingPointError dydt holds partial results. A singular mass
// matrix (a zero length, a zero last mass, in general S_i l_i = 0 for some i)
// throws the division-by-zero error. Two evaluations on one record must not
// overlap.

// Total mechanical energy of the state y at time t in the frame of the
// equations: for every bob 1/2 m |v|^2 with the pivot's velocity at t
// included, plus m g y with y upward from the pivot's rest position (the
// pivot's displacement at t included). The Lagrange version reads
// y = (th, w); the Hamilton version y = (th, p), recovering the rates as
// cmp_dvdt_hamilton does, by solving with the mass matrix in mass_matrix,
// lu_index and work, or by the recursion in chain_work and work, which it
// overwrites (the parameters are only read).
// Neither allocates beyond lu_decompose's scale vector; both throw
// FloatingPointError on a fault.
double cmp_energy_lagrange(const CMPSystem* s, double t, const double* y);
double cmp_energy_hamilton(const CMPSystem* s, double t, const double* y);
