// SPDX-License-Identifier: GPL-3.0-or-later
// The stable rest of every pendulum system, its energy, and the normal modes
// of the small oscillations about it, without friction, drive and shaking.
//
// The rest. With the pivot still, every system's potential energy is a sum
// of m g y over its bodies, and every height is a sum of terms
// -lever cos(th_i + offset), one angle each: a body's centre of mass lies
// below its hinge by l cos th, and every hinge lower down adds its lever d
// at the angle of the body that carries it (plus that hinge's angle a on
// the rigid bodies). Gathering the terms of each angle, the potential
// separates into one term per angle,
//   V = sum_i V_i(th_i),   V_i(th) = -g (C_i cos th - S_i sin th)
//                                  = -R_i cos(th - psi_i),
//   C_i = sum m lever cos(offset),   S_i = sum m lever sin(offset),
//   R_i = |g| sqrt(C_i^2 + S_i^2),   psi_i = atan2(-g S_i, g C_i),
// the sums over every mass that angle i lifts, at the lever and offset it
// lifts it with:
//   double pendulum   1: (m1 + m2) at l1;  2: m2 at l2
//   double rigid      1: m1 at l1, m2 at d (offset a);  2: m2 at l2
//   parallel          1: m_1 at l_1 and every m_k at d_k (offset a_k);
//                     k >= 2: m_k at l_k
//   multiple          i: S_i = m_i + ... + m_{N-1} at l_i
//   multiple rigid    i: m_i at l_i, S_{i+1} at d_i (offset a_i)
// So the static equations dV/dth_i = R_i sin(th_i - psi_i) = 0 decouple: the
// rest where the potential is least is th_i = psi_i for every angle (taken
// in (-pi, pi], and 0 where R_i = 0), its energy
//   E_rest = -sum_i R_i,
// and the potential's Hessian there is K = diag(R_1, ..., R_N). No Newton
// iteration is needed, and the rest and its energy cost O(N). The rest is a
// strict minimum when every R_i is positive (beyond kModesRelativeTolerance:
// not with zero gravity, nor where a body and its levers lift nothing, a
// zero mass or length at the end of a chain, or a body balanced on its
// pivot). The torques' bias is a drive and is left out: this is the
// system's own rest, the pivot still and nothing driven.
//
// The modes. About the rest th = th* + q, to second order
//   L = 1/2 q'^T M q' - 1/2 q^T K q,
// M the mass matrix at th*; each mode q = v cos(w t + phi) solves the
// generalised symmetric eigenproblem K v = w^2 M v. M must be positive
// definite, which is tested on its pivots, eliminated from the last
// pendulum up (the carried pendulums before the first on the parallel
// pages), in O(N); a pivot not above kModesRelativeTolerance of the
// magnitude of its terms (a zero or negative mass or inertia, a massless
// body whose lever lines up with the point mass it carries) counts as zero.
// Each structure is solved its own way:
//   - two bodies: the 2 x 2 problem in closed form;
//   - parallel: M is zero outside its first row, column and diagonal, so
//     eliminating the carried pendulums leaves one secular equation in
//     w^2, with one root between each two of the carried pendulums' own
//     frequencies and one below and one above them all, each found in a
//     few evaluations of O(N) (O(N^2) in all, on the machine's cores);
//     equal carried frequencies, and carried pendulums that do not couple
//     to the first, give modes of their own in closed form; each shape
//     O(N);
//   - multiple pendulum: in the bobs' horizontal displacements x the kinetic
//     energy is 1/2 sum m_i x_i'^2 and the potential 1/2 sum
//     (R_i / l_i^2)(x_i - x_{i-1})^2, so the problem is one symmetric
//     tridiagonal matrix (M's inverse is tridiagonal): all frequencies in
//     O(N^2), each shape in O(N) (numeric/tridiagonal.h);
//   - multiple rigid pendulum: dense, K^-1/2 M K^-1/2 reduced to a
//     tridiagonal matrix by Householder reflections (Eigen) and solved as
//     above; O(N^3), so at most kModesDenseMaxNumber pendulums.
//
// Pendulums are numbered from 1 in the errors and the faults here: pendulum
// k is entry k - 1 of the records' arrays (bob k on the double pendulum).
#pragma once

#include <memory>
#include <stdexcept>
#include <vector>

#include "messages/messages.h"
#include "numeric/arrays.h"
#include "models/cmp_model.h"
#include "models/cmrp_model.h"
#include "models/dp_model.h"
#include "models/drp_model.h"
#include "models/parallel_model.h"

// The most pendulums whose modes are computed: the pages' bound.
inline constexpr int kModesMaxNumber = 10000;

// The most pendulums of the multiple rigid pendulum, whose modes are found
// from its dense N x N matrix in O(N^3): 0.1 s at 1000 and 0.9 s at 2000 on
// a 15-core EPYC, with two N x N matrices (64 MB at 2000) while they are
// found and one (32 MB) kept for the shapes.
inline constexpr int kModesDenseMaxNumber = 2000;

// The most pendulums for which all the shapes are given at once: an N x N
// matrix, 32 MB at 2000, and on the multiple rigid pendulum as much again
// while it is filled. Above it, shapes are given one at a time.
inline constexpr int kModesAllShapesMaxNumber = 2000;

// A pivot of the mass matrix, or an angle's stiffness R_i, at or below this
// fraction of the magnitude of its terms counts as zero: a body balanced on
// its pivot by a hinge at 180 degrees keeps a stiffness of the rounding's
// size (sin pi is 1.2e-16), which is none.
inline constexpr double kModesRelativeTolerance = 1e-12;

// Why a system has no strict minimum of its potential with a positive
// definite mass matrix.
enum class RestFault {
    None,
    NoGravity,        // gravity is 0: the potential is flat
    FlatPotential,    // the potential does not depend on this pendulum's angle (R_k counts as 0)
    MassNotPositive,  // the mass matrix is not positive definite at this pendulum's pivot
};

// The least potential of a system and where it lies.
struct Rest {
    RestFault fault = RestFault::None;
    int pendulum = 0;            // the pendulum the fault is found at (from 1), 0 for None and NoGravity
    double energy = 0.0;         // E_rest = -sum R_i, the energy at rest there
    std::vector<double> angles;  // th*, N entries

    bool stable() const noexcept { return fault == RestFault::None; }
};

// The rest of each system, O(N). The faults are looked for in the order
// NoGravity, FlatPotential (from pendulum 1 on), MassNotPositive (pivots
// from the last pendulum up; the first that fails is the one named); the
// angles and the energy are given whatever the fault. Only the parameters
// are read (not the caches tail_mass and mass_diagonal, nor the state, the
// drive, the friction or the shaking). Throws std::bad_alloc, and
// FloatingPointError on a fault of the arithmetic (parameters so large that
// their products overflow).
Rest stable_rest(const DPSystem& s);
Rest stable_rest(const DRPSystem& s);
Rest stable_rest(const ParallelModel& s);  // the parallel-quadruple and parallel-multiple records
Rest stable_rest(const CMPSystem& s);
Rest stable_rest(const CMRPSystem& s);

// E_rest alone, the energy of the system at rest at its least potential,
// the pivot still: the model's energy function at (th*, 0) with the
// shaking's amplitudes 0. Defined with or without a strict minimum; O(N),
// allocates nothing; FloatingPointError as above.
double rest_energy(const DPSystem& s);
double rest_energy(const DRPSystem& s);
double rest_energy(const ParallelModel& s);
double rest_energy(const CMPSystem& s);
double rest_energy(const CMRPSystem& s);

// The modes cannot be found: the system has no stable rest (the fault and
// its pendulum as in Rest), or more pendulums than the modes are computed
// for, or than all the shapes are given at once for (the number and the
// most). what() is the message the error box shows.
class ModesError : public msg::Error {
public:
    enum class Kind { NoStableRest, TooManyPendulums, TooManyForAllShapes };

    ModesError(RestFault fault, int pendulum);      // NoStableRest
    ModesError(Kind kind, int number, int most);  // TooManyPendulums, TooManyForAllShapes

    Kind kind() const noexcept { return kind_; }
    RestFault fault() const noexcept { return fault_; }
    int pendulum() const noexcept { return pendulum_; }
    int number() const noexcept { return number_; }
    int most() const noexcept { return most_; }

private:
    Kind kind_;
    RestFault fault_ = RestFault::None;
    int pendulum_ = 0;
    int number_ = 0;
    int most_ = 0;
};

// The normal modes of a system about its stable rest: N frequencies w_k
// (rad/s) in ascending order, and the shape of each over the N angles on
// demand. Holds what the shapes are computed from, so it stays valid when
// the record changes or goes; copies share it. Reading is safe from several
// threads at once.
class NormalModes {
public:
    struct Solution;  // defined where the modes are found

    NormalModes() = default;  // no pendulums, no modes
    NormalModes(Rest rest, std::vector<double> frequencies, std::shared_ptr<const Solution> solution);

    int size() const noexcept { return static_cast<int>(frequencies_.size()); }
    const Rest& rest() const noexcept { return rest_; }
    const std::vector<double>& frequencies() const noexcept { return frequencies_; }
    double highest_frequency() const noexcept { return frequencies_.empty() ? 0.0 : frequencies_.back(); }

    // The shape of mode k (0 <= k < size(), otherwise std::out_of_range):
    // the angles' amplitudes v, scaled so that the first of its entries
    // whose magnitude is within 1e-12 of the largest is exactly +1 (every
    // entry then lies within 1 + 1e-12 of 0).
    // O(N) (O(N^2) on the multiple rigid pendulum). Throws std::bad_alloc.
    std::vector<double> shape(int k) const;

    // All shapes at once, row k the shape of mode k: an N x N Matrix. Throws
    // ModesError (TooManyForAllShapes) above kModesAllShapesMaxNumber, before
    // allocating, and std::bad_alloc.
    OwnedMatrix shapes() const;

private:
    Rest rest_;
    std::vector<double> frequencies_;
    std::shared_ptr<const Solution> solution_;
};

// The normal modes of each system about its stable rest, computed from its
// parameters only (as stable_rest). Throws ModesError: TooManyPendulums above
// kModesMaxNumber (kModesDenseMaxNumber on the multiple rigid pendulum)
// before allocating anything, NoStableRest when stable_rest finds a fault;
// std::bad_alloc, with nothing kept; FloatingPointError on a fault of the
// arithmetic. The multiple pendulum's and the parallel pendulums' frequencies
// are found on the machine's cores (parallel_for), the same values on any
// number of them.
NormalModes normal_modes(const DPSystem& s);
NormalModes normal_modes(const DRPSystem& s);
NormalModes normal_modes(const ParallelModel& s);
NormalModes normal_modes(const CMPSystem& s);
NormalModes normal_modes(const CMRPSystem& s);

// The highest frequency w_N alone, for the fixed step's stability, with the
// errors of normal_modes: on the parallel pendulums the same value as
// normal_modes(s).highest_frequency() (the last root of the secular equation,
// O(N) evaluations of O(N) on the calling thread), on the multiple pendulum
// the largest eigenvalue of its tridiagonal matrix found alone (a few O(N)
// evaluations, 2 ms at 10000; within 1e-13 of the value among all the
// others), on the two-body systems and the multiple rigid pendulum
// normal_modes' own.
double highest_frequency(const DPSystem& s);
double highest_frequency(const DRPSystem& s);
double highest_frequency(const ParallelModel& s);
double highest_frequency(const CMPSystem& s);
double highest_frequency(const CMRPSystem& s);

// RK4's stability on the imaginary axis: applied to q'' = -w^2 q with the
// step h, the fixed-step Runge-Kutta method multiplies each oscillation by
// R(i w h), R(z) = 1 + z + z^2/2 + z^3/6 + z^4/24, and
// |R(iy)|^2 = 1 - y^6/72 + y^8/576 exceeds 1 exactly when |y| > 2 sqrt(2).
inline constexpr double kRK4StabilityLimit = 2.8284271247461903;  // 2 sqrt(2)

// True when |step| x highest_frequency is past 2 sqrt(2): the fixed step
// makes the fastest mode grow near rest.
bool rk4_unstable_near_rest(double step, double highest_frequency) noexcept;

// The largest step at which RK4 keeps every mode near rest from growing,
// 2 sqrt(2) / highest_frequency (infinity for a highest frequency of 0).
double rk4_largest_stable_step(double highest_frequency) noexcept;
