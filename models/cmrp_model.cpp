// SPDX-License-Identifier: GPL-3.0-or-later
// Equations of motion of the multiple rigid pendulum, in Lagrange's and in
// Hamilton's form, its caches, its number change and its energy.
//
// Relative to the pivot the kinetic energy is 1/2 w^T M w with the symmetric
// mass matrix
//   M_ii = J_i = m_i l_i^2 + I_i + S_{i+1} d_i^2,
//   M_ij = m_j d_i l_j cos(th_i + a_i - th_j)
//          + S_{j+1} d_i d_j cos(th_i + a_i - th_j - a_j)          (i < j),
// S_i being the mass pendulum i carries together with its own. The pivot's
// motion u = (u_x, u_y) couples to pendulum i through
//   B_i(u) = m_i l_i (u_x cos th_i + u_y sin th_i)
//            + S_{i+1} d_i (u_x cos(th_i + a_i) + u_y sin(th_i + a_i)),
// and gravity through the moment
//   G_i = g (m_i l_i sin th_i + S_{i+1} d_i sin(th_i + a_i)).
// Drive and viscous friction act on each pendulum's own absolute angle as the
// generalised force tau_i - c_i w_i.
//
// The derivative functions solve into dydt itself, so a fault (a singular
// mass matrix divides by zero in the solver) throws FloatingPointError with
// dydt partly written; the parameters and the state are never changed.
//
// Above kCMRPDenseLimit (or when the record's solver forces it) the public
// functions hand the same equations to the chain recursion of
// models/chain_recursion.h: one `if` at the top of each chooses.
#include "models/cmrp_model.h"

#include <climits>
#include <cmath>
#include <new>

#include "numeric/fp_error.h"
#include "numeric/lu.h"
#include "models/excitation.h"

namespace {

constexpr double kPi = 3.141592653589793;

// Row i of the mass matrix at the angles th: M_ii = J_i from the cache, and
// for every j > i the entry M_ij, stored at (i, j) and at (j, i). Building the
// rows i = 0 .. n-1 in turn fills the whole matrix.
void store_mass_matrix_row(const CMRPSystem& s, const double* th, int i) {
    const int n = s.number;
    const double* m = s.mass;
    const double* l = s.length;
    const double* d = s.distance;
    const double* a = s.angle;
    const double* S = s.tail_mass;
    Matrix M = s.mass_matrix;
    M[i][i] = s.mass_diagonal[i];
    const double hinge = th[i] + a[i];  // direction of pendulum i's hinge -> next hinge
    for (int j = i + 1; j < n; ++j) {
        const double v = m[j] * d[i] * l[j] * std::cos(hinge - th[j])
                         + S[j + 1] * d[i] * d[j] * std::cos(hinge - th[j] - a[j]);
        M[i][j] = v;
        M[j][i] = v;
    }
}

// B_i(u): the pivot's velocity or acceleration u projected on the levers of
// pendulum i's centre of mass and of everything hanging on its far hinge.
double pivot_coupling(const CMRPSystem& s, const double* th, int i, PivotMotion u) {
    const double hinge = th[i] + s.angle[i];
    return s.mass[i] * s.length[i] * (u.x * std::cos(th[i]) + u.y * std::sin(th[i]))
           + s.tail_mass[i + 1] * s.distance[i] * (u.x * std::cos(hinge) + u.y * std::sin(hinge));
}

// The forces on pendulum i that do not depend on the other pendulums' motion:
// `start`, the pivot's term (-B_i(acc) in Lagrange's form, w_i dB_i(v)/dth_i
// in Hamilton's), then gravity, drive and friction:
//   start - m_i g l_i sin th_i - S_{i+1} g d_i sin(th_i + a_i) + tau_i - c_i w_i.
double own_forces(const CMRPSystem& s, double t, const double* th, double w, int i,
                  double start) {
    const double g = s.gravity;
    const double tau = drive_torque(s.torque_bias[i], s.torque_amplitude[i],
                                    s.torque_frequency[i], t);
    return start - s.mass[i] * g * s.length[i] * std::sin(th[i])
           - s.tail_mass[i + 1] * g * s.distance[i] * std::sin(th[i] + s.angle[i]) + tau
           - s.friction[i] * w;
}

// The pull of the other pendulums' swing on every pendulum r through the
// hinges, added to f[r] (which holds r's own forces): the sum over k != r of
// dM_rk/dth_r times ww(r, k), where
//   dM_rk/dth_r = m_r d_k l_r sin(th_k + a_k - th_r)
//                 - S_{r+1} d_r d_k sin(th_r + a_r - th_k - a_k)      (k < r),
//   dM_rk/dth_r = -m_k d_r l_k sin(th_r + a_r - th_k)
//                 - S_{k+1} d_r d_k sin(th_r + a_r - th_k - a_k)      (k > r),
// and ww(r, k) = w_k^2 in Lagrange's form (centripetal), w_r w_k in
// Hamilton's; each f[r] takes its terms k < r and then k > r in increasing k.
//
// Each pair i < j is visited once, with A = th_i + a_i - th_j and B = A - a_j:
//   row i:  - m_j d_i l_j ww sin A - S_{j+1} d_i d_j ww sin B,
//   row j:  + m_j d_i l_j ww sin A - S_{j+1} d_j d_i ww sin(th_j + a_j - th_i - a_i);
// the last angle is -B only up to rounding and keeps a sine of its own. Row j
// takes its terms with i < j while the earlier rows are visited, so every sum
// keeps the order above. With Fill, the cosines of A and B (each from the
// sincos that also gives the sine) fill the mass matrix with
// store_mass_matrix_row's values.
template <bool Fill, class Weight>
void add_hinge_pulls(const CMRPSystem& s, const double* th, Weight ww, double* f) {
    const int n = s.number;
    const double* m = s.mass;
    const double* l = s.length;
    const double* d = s.distance;
    const double* a = s.angle;
    const double* S = s.tail_mass;
    Matrix M = s.mass_matrix;
    for (int i = 0; i < n; ++i) {
        if constexpr (Fill) M[i][i] = s.mass_diagonal[i];
        const double hinge = th[i] + a[i];
        for (int j = i + 1; j < n; ++j) {
            const double A = hinge - th[j];
            const double B = A - a[j];
            const double sin_a = std::sin(A);
            const double sin_b = std::sin(B);
            if constexpr (Fill) {
                const double v = m[j] * d[i] * l[j] * std::cos(A) + S[j + 1] * d[i] * d[j] * std::cos(B);
                M[i][j] = v;
                M[j][i] = v;
            }
            const double ww_i = ww(i, j);
            f[i] = f[i] - m[j] * d[i] * l[j] * ww_i * sin_a - S[j + 1] * d[i] * d[j] * ww_i * sin_b;
            const double ww_j = ww(j, i);
            f[j] = f[j] + m[j] * d[i] * l[j] * ww_j * sin_a
                   - S[j + 1] * d[j] * d[i] * ww_j * std::sin(th[j] + a[j] - th[i] - a[i]);
        }
    }
}

// Energy at the angles th and rates w, by walking down the chain: the hinge of
// pendulum i moves at vh and stands at height yh; its centre of mass moves at
// vh + l_i w_i (cos th_i, sin th_i) and stands at yh - l_i cos th_i, and the
// next hinge follows along d_i at th_i + a_i. The pivot starts at its
// velocity and displacement at t.
double chain_energy(const CMRPSystem& s, double t, const double* th, const double* w) {
    const int n = s.number;
    PivotMotion vh = pivot_velocity(s, t);
    double yh = pivot_displacement(s, t).y;
    double kinetic = 0.0;
    double potential = 0.0;
    for (int i = 0; i < n; ++i) {
        const double vx = vh.x + s.length[i] * w[i] * std::cos(th[i]);
        const double vy = vh.y + s.length[i] * w[i] * std::sin(th[i]);
        const double yc = yh - s.length[i] * std::cos(th[i]);
        kinetic += 0.5 * s.mass[i] * (vx * vx + vy * vy) + 0.5 * s.inertia[i] * (w[i] * w[i]);
        potential += s.mass[i] * s.gravity * yc;
        if (i + 1 < n) {
            const double hinge = th[i] + s.angle[i];
            vh.x += s.distance[i] * w[i] * std::cos(hinge);
            vh.y += s.distance[i] * w[i] * std::sin(hinge);
            yh -= s.distance[i] * std::cos(hinge);
        }
    }
    return kinetic + potential;
}

// The rates w = M^-1 (p - B(v)) of the Hamilton state y = (th, p) at time t,
// solved into `out` (n entries) with the record's matrix and pivot record.
void rates_from_momenta(const CMRPSystem& s, double t, const double* y, double* out) {
    const int n = s.number;
    const PivotMotion v = pivot_velocity(s, t);
    for (int i = 0; i < n; ++i) {
        store_mass_matrix_row(s, y, i);
        out[i] = y[n + i] - pivot_coupling(s, y, i, v);
    }
    double parity;  // not needed
    lu_decompose(s.mass_matrix, n, s.lu_index, &parity);
    lu_solve(s.mass_matrix, n, s.lu_index, out);
}

chain_recursion::Bodies bodies(const CMRPSystem& s) {
    return {s.number,      s.mass,         s.length,           s.distance,         s.angle,
            s.inertia,     s.torque_bias,  s.torque_amplitude, s.torque_frequency, s.friction,
            s.gravity,     s.chain_work};
}

bool dense(const CMRPSystem& s) { return cmrp_dense_at(s.solver, s.number); }

}  // namespace

bool cmrp_dense_at(ChainSolver solver, int n) {
    return solver == ChainSolver::Dense || (solver == ChainSolver::Automatic && n <= kCMRPDenseLimit);
}

// The matrix and its pivot record are staged (and cleared, as a number
// change leaves them) before anything changes.
void cmrp_set_solver(CMRPSystem* s, ChainSolver solver) {
    const int n = s->number;
    OwnedMatrix mass_matrix;
    OwnedIntVector lu_index;
    const bool needed = n > 0 && cmrp_dense_at(solver, n);
    if (needed && s->mass_matrix == nullptr) {
        mass_matrix.reset(matrix_new(n, n));
        lu_index.reset(int_vector_new(n));
        for (int i = 0; i < n; ++i) {
            lu_index[i] = i;
            for (int j = 0; j < n; ++j) mass_matrix[i][j] = 0.0;
        }
    }
    s->solver = solver;
    if (!needed || mass_matrix) {  // release, or install the staged pair
        take_over(s->mass_matrix, mass_matrix);
        take_over(s->lu_index, lu_index);
    }
}

CMRPSystem::~CMRPSystem() {
    vector_free(mass);
    vector_free(length);
    vector_free(distance);
    vector_free(angle);
    vector_free(inertia);
    vector_free(torque_bias);
    vector_free(torque_amplitude);
    vector_free(torque_frequency);
    vector_free(friction);
    vector_free(tail_mass);
    vector_free(mass_diagonal);
    matrix_free(mass_matrix);
    int_vector_free(lu_index);
    vector_free(chain_work);
    vector_free(initial);
    vector_free(state);
    vector_free(next);
    point_vector_free(hinge_points);
    point_vector_free(center_points);
    vector_free(rates);
}

// S_i = m_i + ... + m_{n-1} from a zero start, in increasing order; S_n = 0.
// Above the dense limit inward, S_i = m_i + S_{i+1}, in O(n).
void cmrp_update_tail_mass(CMRPSystem* s) {
    const int n = s->number;
    if (n > kCMRPDenseLimit) {
        s->tail_mass[n] = 0.0;
        for (int i = n - 1; i >= 0; --i) s->tail_mass[i] = s->mass[i] + s->tail_mass[i + 1];
        return;
    }
    for (int i = 0; i < n; ++i) {
        double sum = 0.0;
        for (int k = i; k < n; ++k) {
            sum = sum + s->mass[k];
        }
        s->tail_mass[i] = sum;
    }
    s->tail_mass[n] = 0.0;
}

// J_i = m_i l_i l_i + I_i + S_{i+1} d_i d_i.
void cmrp_update_mass_diagonal(CMRPSystem* s) {
    const int n = s->number;
    for (int i = 0; i < n; ++i) {
        const double l = s->length[i];
        const double d = s->distance[i];
        s->mass_diagonal[i] = s->mass[i] * l * l + s->inertia[i] + s->tail_mass[i + 1] * d * d;
    }
}

// Lagrange form, y = (th, w).
//
// Lagrange's equations M w' = f with, for each pendulum i,
//   f_i = -B_i(acc) - G_i + tau_i - c_i w_i + sum_{j != i} dM_ij/dth_i w_j^2,
// the pivot's acceleration
//   acc = (-(2 pi fx)^2 Ax sin(2 pi fx t), -(2 pi fy)^2 Ay cos(2 pi fy t))
// acting as an inertial force, and the last sum the centripetal pull of the
// other pendulums' swing through the hinges. The forces are written into the
// second half of dydt and solved there in place.
void cmrp_dvdt_lagrange(void* system, double t, const double* y, double* dydt) {
    const auto* s = static_cast<const CMRPSystem*>(system);
    const int n = s->number;
    const double* th = y;
    const double* w = y + n;
    if (!dense(*s)) {
        for (int i = 0; i < n; ++i) dydt[i] = w[i];
        chain_recursion::lagrange(bodies(*s), t, th, w, pivot_acceleration(*s, t), dydt + n);
        check_fp_errors();
        return;
    }
    const PivotMotion acc = pivot_acceleration(*s, t);

    for (int i = 0; i < n; ++i) {
        dydt[i] = w[i];
        dydt[n + i] = own_forces(*s, t, th, w[i], i, -pivot_coupling(*s, th, i, acc));
    }
    add_hinge_pulls<true>(*s, th, [w](int, int k) { return w[k] * w[k]; }, dydt + n);

    double parity;  // not needed
    lu_decompose(s->mass_matrix, n, s->lu_index, &parity);
    lu_solve(s->mass_matrix, n, s->lu_index, dydt + n);
    check_fp_errors();
}

// Hamilton form, y = (th, p).
//
// The canonical momenta are p = M w + B(v), with the pivot's velocity
//   v = (2 pi fx Ax cos(2 pi fx t), -2 pi fy Ay sin(2 pi fy t)),
// so th' = w = M^-1 (p - B(v)), solved into the first half of dydt. The
// momenta change at the rate dL/dth plus the generalised forces, at those
// rates:
//   p_i' = w_i dB_i(v)/dth_i - G_i + tau_i - c_i w_i + sum_{j != i} dM_ij/dth_i w_i w_j,
//   dB_i(v)/dth_i = m_i l_i (v_y cos th_i - v_x sin th_i)
//                   + S_{i+1} d_i (v_y cos(th_i + a_i) - v_x sin(th_i + a_i)).
// Zero momenta are rest only while the pivot stands still.
void cmrp_dvdt_hamilton(void* system, double t, const double* y, double* dydt) {
    const auto* s = static_cast<const CMRPSystem*>(system);
    const int n = s->number;
    const double* th = y;
    const PivotMotion v = pivot_velocity(*s, t);
    if (!dense(*s)) {
        chain_recursion::hamilton(bodies(*s), t, y, v, dydt);
        check_fp_errors();
        return;
    }

    rates_from_momenta(*s, t, y, dydt);
    const double* w = dydt;

    for (int i = 0; i < n; ++i) {
        const double hinge = th[i] + s->angle[i];
        const double slope =
            s->mass[i] * s->length[i] * (v.y * std::cos(th[i]) - v.x * std::sin(th[i]))
            + s->tail_mass[i + 1] * s->distance[i] * (v.y * std::cos(hinge) - v.x * std::sin(hinge));
        dydt[n + i] = own_forces(*s, t, th, w[i], i, w[i] * slope);
    }
    add_hinge_pulls<false>(*s, th, [w](int r, int k) { return w[r] * w[k]; }, dydt + n);
    check_fp_errors();
}

// Stages every array of the new size in an owner; only when all have been
// had are they installed and filled. 21 allocations with the dense solution
// (the matrix takes two), the n x n matrix first, so that a number too large
// for the heap is refused before anything else is mapped; 18 without it.
void cmrp_set_number(CMRPSystem* s, int n) {
    if (n > INT_MAX / kChainWorkPerBody) {
        throw std::bad_alloc();  // 8n of recursion work, 2n state entries, n + 1 tail masses
    }
    const bool with_matrix = cmrp_dense_at(s->solver, n);
    // first: the one that outgrows a heap
    OwnedMatrix mass_matrix(with_matrix ? matrix_new(n, n) : nullptr);
    OwnedVector mass(vector_new(n));
    OwnedVector length(vector_new(n));
    OwnedVector distance(vector_new(n));
    OwnedVector angle(vector_new(n));
    OwnedVector inertia(vector_new(n));
    OwnedVector torque_bias(vector_new(n));
    OwnedVector torque_amplitude(vector_new(n));
    OwnedVector torque_frequency(vector_new(n));
    OwnedVector friction(vector_new(n));
    OwnedVector tail_mass(vector_new(n + 1));
    OwnedVector mass_diagonal(vector_new(n));
    OwnedIntVector lu_index(with_matrix ? int_vector_new(n) : nullptr);
    OwnedVector chain_work(vector_new(kChainWorkPerBody * n));
    OwnedVector initial(vector_new(2 * n));
    OwnedVector state(vector_new(2 * n));
    OwnedVector next(vector_new(2 * n));
    OwnedPointVector hinge_points(point_vector_new(n));
    OwnedPointVector center_points(point_vector_new(n));
    OwnedVector rates(vector_new(n));

    take_over(s->mass, mass);
    take_over(s->length, length);
    take_over(s->distance, distance);
    take_over(s->angle, angle);
    take_over(s->inertia, inertia);
    take_over(s->torque_bias, torque_bias);
    take_over(s->torque_amplitude, torque_amplitude);
    take_over(s->torque_frequency, torque_frequency);
    take_over(s->friction, friction);
    take_over(s->tail_mass, tail_mass);
    take_over(s->mass_diagonal, mass_diagonal);
    take_over(s->mass_matrix, mass_matrix);
    take_over(s->lu_index, lu_index);
    take_over(s->chain_work, chain_work);
    take_over(s->initial, initial);
    take_over(s->state, state);
    take_over(s->next, next);
    take_over(s->hinge_points, hinge_points);
    take_over(s->center_points, center_points);
    take_over(s->rates, rates);

    s->number = n;
    for (int i = 0; i < n; ++i) {
        s->mass[i] = 1.0;
        s->length[i] = 0.5;
        s->distance[i] = 1.0;
        s->angle[i] = (i + 1) * kPi / n;
        s->inertia[i] = 0.1;
        s->torque_bias[i] = 0.0;
        s->torque_amplitude[i] = 0.0;
        s->torque_frequency[i] = 0.5;
        s->friction[i] = 0.01;
        s->rates[i] = 0.0;
    }
    for (int i = 0; with_matrix && i < n; ++i) {
        s->lu_index[i] = i;
        for (int j = 0; j < n; ++j) {
            s->mass_matrix[i][j] = 0.0;
        }
    }
    for (int i = 0; i < 2 * n; ++i) {
        s->initial[i] = 0.0;
        s->state[i] = 0.0;
        s->next[i] = 0.0;
    }
    s->x_offset = 0.0;
    s->y_offset = 0.0;
    cmrp_update_tail_mass(s);
    cmrp_update_mass_diagonal(s);
}

double cmrp_energy_lagrange(const CMRPSystem* s, double t, const double* y) {
    const double e = chain_energy(*s, t, y, y + s->number);
    check_fp_errors();
    return e;
}

// The rates go into the record's scratch `rates`, the matrix and its factors
// into `mass_matrix` and `lu_index` (dense) or the recursion's into
// `chain_work`.
double cmrp_energy_hamilton(const CMRPSystem* s, double t, const double* y) {
    if (!dense(*s)) {
        chain_recursion::rates(bodies(*s), y, y + s->number, pivot_velocity(*s, t), s->rates, false);
    } else {
        rates_from_momenta(*s, t, y, s->rates);
    }
    const double e = chain_energy(*s, t, y, s->rates);
    check_fp_errors();
    return e;
}
