// SPDX-License-Identifier: GPL-3.0-or-later
// Multiple rigid pendulum: a chain of n rigid bodies in one vertical plane.
// Pendulum 0 turns about the pivot; pendulum i + 1 turns about a hinge fixed
// on pendulum i at `distance` d_i from pendulum i's own hinge and at `angle`
// a_i from pendulum i's axis (the line hinge -> centre of mass), so every
// pendulum can carry its successor off its axis. Each pendulum has a mass, the
// distance `length` from its hinge to its centre of mass, a moment of inertia
// about its centre of mass, viscous friction and a biased sinusoidal driving
// torque, both on its own absolute angle. The pivot is shaken in x and y.
//
// Frame of the equations: x to the right, y upward, gravity along -y. With
// e(phi) = (sin phi, -cos phi) and H_0 the pivot,
//   C_i = H_i + l_i e(th_i),   H_{i+1} = H_i + d_i e(th_i + a_i).
// Angles are measured from the downward vertical toward +x, never wrapped.
// The distance and angle of the last pendulum are kept for the page but enter
// nothing.
//
// The state has 2n entries: th_0..th_{n-1}, then w_0..w_{n-1} (Lagrange form)
// or the canonical momenta p_0..p_{n-1} (Hamilton form). Both forms solve
// with the n x n mass matrix of the chain: up to kCMRPDenseLimit pendulums it
// is rebuilt at every evaluation in the record's `mass_matrix` and factorised
// there by the LU solver (O(n^3)); above it the same equations are solved by
// the chain's recursion (models/chain_recursion.h, O(n)), which needs no
// matrix. The record's `solver` can force either.
#pragma once

#include "numeric/arrays.h"
#include "models/chain_recursion.h"

// The page refuses larger numbers of pendulums.
inline constexpr int kCMRPMaxNumber = 10000;

// The most pendulums solved densely under ChainSolver::Automatic. Measured
// (bench/bench_models.cpp, cmrp_step_dense against cmrp_step_recursive): the
// dense solution is the faster one up to here, and at the page's default 6
// it stays exactly what it was.
inline constexpr int kCMRPDenseLimit = 6;

// Memory of a record of n pendulums above kCMRPDenseLimit (no matrix): 30
// doubles, 240 bytes, per pendulum (the nine parameters, tail_mass,
// mass_diagonal, rates, initial, state, next, two points, kChainWorkPerBody
// of recursion work). The dense path adds its n x n matrix and pivot record,
// 8 n + 4 bytes per pendulum; while a step runs, rk4_step's five scratch
// states add 80.
inline constexpr int kCMRPBytesPerPendulum = 240;

void cmrp_dvdt_lagrange(void* system, double t, const double* y, double* dydt);
void cmrp_dvdt_hamilton(void* system, double t, const double* y, double* dydt);

// Constructed empty: number 0 and every array null. cmrp_set_number gives it
// its pendulums before anything reads them. Entry i of every per-pendulum
// Vector belongs to pendulum i. The record owns every array and frees them
// when destroyed; it cannot be copied.
//
// Caches, current whenever a derivative or energy function runs:
//   tail_mass[i]     S_i = m_i + m_{i+1} + ... + m_{n-1}, S_n = 0
//                    (the mass of pendulum i and of all it carries);
//   mass_diagonal[i] J_i = m_i l_i^2 + I_i + S_{i+1} d_i^2.
// A change of `mass` needs cmrp_update_tail_mass and then
// cmrp_update_mass_diagonal; a change of `length`, `inertia` or `distance`
// needs cmrp_update_mass_diagonal only.
//
// Work areas, rewritten by every evaluation (two evaluations on one record
// must not overlap): `mass_matrix` and `lu_index` (derivative and energy
// functions, dense solution), `chain_work` (the same, recursion), `rates`
// (cmrp_energy_hamilton only). mass_matrix and lu_index exist only while the
// dense solution is the one taken (solver Dense, or Automatic with
// n <= kCMRPDenseLimit); otherwise they are null.
struct CMRPSystem {
    int number = 0;  // n, the number of pendulums
    Vector mass = nullptr;
    Vector length = nullptr;    // hinge -> centre of mass
    Vector distance = nullptr;  // hinge -> the next pendulum's hinge
    Vector angle = nullptr;     // radians, from the axis to the line hinge -> next hinge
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
    Vector tail_mass = nullptr;      // n + 1 entries
    Vector mass_diagonal = nullptr;  // n entries
    // Which solution the derivative and energy functions take; change it with
    // cmrp_set_solver, which gives or takes the matrix.
    ChainSolver solver = ChainSolver::Automatic;
    Matrix mass_matrix = nullptr;    // n x n, the mass matrix, then its LU factors
    int* lu_index = nullptr;         // n entries, the solver's pivot record
    Vector chain_work = nullptr;     // kChainWorkPerBody x n, the recursion's
    // (th, w) in the Lagrange form, (th, p) in the Hamilton form; 2n each.
    Vector initial = nullptr;
    Vector state = nullptr;
    Vector next = nullptr;
    DvdtFunction dvdt = cmrp_dvdt_lagrange;
    int count = 0;
    double t0 = 0.0;
    // Pixel positions at the last drawing, n each: hinge_points[0] is the
    // pivot, hinge_points[i] pendulum i's hinge, center_points[i] its centre
    // of mass.
    Point* hinge_points = nullptr;
    Point* center_points = nullptr;
    int drag = -1;  // -1 none, 0 the pivot, k pendulum k - 1
    // Scratch of cmrp_energy_hamilton, n entries: the rates recovered from
    // the momenta.
    Vector rates = nullptr;

    CMRPSystem() = default;
    CMRPSystem(const CMRPSystem&) = delete;
    CMRPSystem& operator=(const CMRPSystem&) = delete;
    ~CMRPSystem();
};

// S_i = m_i + m_{i+1} + ... + m_{n-1}, summed in that order, and S_n = 0;
// above kCMRPDenseLimit pendulums, in O(n), as m_i + S_{i+1} from the last
// pendulum up.
// Reads `mass`, writes `tail_mass`.
void cmrp_update_tail_mass(CMRPSystem* s);

// J_i = m_i l_i l_i + I_i + S_{i+1} d_i d_i. Reads `mass`, `length`,
// `inertia`, `distance` and `tail_mass` (which must be current), writes
// `mass_diagonal`.
void cmrp_update_mass_diagonal(CMRPSystem* s);

// True when the derivative and energy functions take the dense solution for
// `solver` at n pendulums.
bool cmrp_dense_at(ChainSolver solver, int n);

// Sets s->solver, allocating the n x n mass matrix and lu_index when the new
// choice takes the dense solution and they are not there, releasing them when
// it does not. All or nothing: when the heap refuses the matrix
// (std::bad_alloc), the record is exactly as it was.
void cmrp_set_solver(CMRPSystem* s, ChainSolver solver);

// Gives s n >= 1 pendulums with their defaults, overwriting every earlier
// per-pendulum value: mass 1, length 0.5, distance 1, angle (i + 1) pi / n,
// inertia 0.1, torque bias and amplitude 0, torque frequency 0.5, friction
// 0.01, initial angle and rate 0. Sets number = n and x_offset = y_offset = 0,
// brings both caches up to date, and replaces every array: initial, state and
// next (2n doubles, all 0; the caller's Reset copies initial into state and
// restarts the clock) and the two point arrays (n points at (0, 0)); the mass
// matrix and lu_index only when `solver` takes the dense solution at n (they
// are released otherwise). The excitation, gravity, step, dvdt, count, t0,
// drag and solver keep their values.
// All or nothing: every new array is allocated before any is installed, so
// when the heap refuses (std::bad_alloc) the record is exactly as it was. n
// is not bounded here beyond what the sizes allow (kCMRPMaxNumber is the
// page's limit); a number whose 8n does not fit an int throws std::bad_alloc.
void cmrp_set_number(CMRPSystem* s, int n);

// Total mechanical energy of the state y at time t in the frame of the
// equations: for every body 1/2 m |v_cm|^2 + 1/2 I w^2, the pivot's velocity
// at t included, plus m g y_cm with y upward from the pivot's rest position
// (the pivot's displacement at t included). The Lagrange version reads
// y = (th, w); the Hamilton version y = (th, p) and recovers the rates as
// cmrp_dvdt_hamilton does, solving with the mass matrix in `mass_matrix`,
// `lu_index` and `rates`, or by the recursion in `chain_work` and `rates`. The parameters are only read. A fault, such as the
// singular matrix of a last pendulum with neither mass nor inertia, throws
// FloatingPointError.
double cmrp_energy_lagrange(const CMRPSystem* s, double t, const double* y);
double cmrp_energy_hamilton(const CMRPSystem* s, double t, const double* y);
