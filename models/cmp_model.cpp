// SPDX-License-Identifier: GPL-3.0-or-later
// Equations of motion of the multiple pendulum, in Lagrange's and in
// Hamilton's form, its energy, and the sizing of its record.
//
// With the bobs at B_k = P(t) + sum_{i<=k} l_i (sin th_i, -cos th_i), the
// kinetic energy is 1/2 sum_k m_k |B_k'|^2, and summing the masses below each
// joint gives, up to terms free of the angles and their rates,
//   L = 1/2 w^T M w + sum_i w_i S_i l_i (vx cos th_i + vy sin th_i)
//       + g sum_i S_i l_i cos th_i,
//   M_ij = S_max(i,j) l_i l_j cos(th_i - th_j),
// with (vx, vy) the pivot's velocity and S_i the mass carried by joint i.
// The drive tau_i - c_i w_i is the generalised force on th_i alone.
//
// Above kCMPDenseLimit (or when the record's solver forces it) the public
// functions hand the same equations to the chain recursion of
// models/chain_recursion.h, as the chain of bodies with l_i = d_i, no hinge
// angle and no inertia: one `if` at the top of each chooses.
#include "models/cmp_model.h"

#include <climits>
#include <cmath>
#include <new>

#include "numeric/fp_error.h"
#include "numeric/lu.h"
#include "models/excitation.h"

namespace {

// Row i of the mass matrix and, by symmetry, column i below the diagonal:
//   M_ii = S_i l_i^2,   M_ij = M_ji = S_j l_i l_j cos(th_i - th_j), j > i.
// Filled for i = 0, 1, ... in turn, every entry is written once per pass,
// which matters because the previous evaluation left LU factors there.
void fill_mass_row(const CMPSystem& s, int i, const double* theta) {
    const int n = s.number;
    const double li = s.length[i];
    Matrix m = s.mass_matrix;
    m[i][i] = s.tail_mass[i] * (li * li);
    for (int j = i + 1; j < n; ++j) {
        const double v = s.tail_mass[j] * li * s.length[j] * std::cos(theta[i] - theta[j]);
        m[i][j] = v;
        m[j][i] = v;
    }
}

// The centripetal couplings of every pendulum, into sum[0..N-1]:
//   sum_i = sum_{j != i} S_max(i,j) l_i l_j sin(th_i - th_j) u_ij,
// taken for each i over j < i and then j > i in increasing j, from 0, with
// u_ij = w_j^2 in the Lagrange form and th_i' th_j' in the Hamilton form.
// Each pair i < j is visited once: sin(th_j - th_i) is -sin(th_i - th_j)
// exactly (the difference and the sine are both odd), so one sine serves
// both rows, and row j still receives its terms in the order above, those
// with i < j from the earlier rows. With Fill the pair's cosine, from the
// same sincos, fills the mass matrix too (fill_mass_row's values).
template <bool Fill, class Weight>
void couplings(const CMPSystem& s, const double* theta, Weight u, double* sum) {
    const int n = s.number;
    const double* l = s.length;
    const double* S = s.tail_mass;
    Matrix m = s.mass_matrix;
    for (int i = 0; i < n; ++i) sum[i] = 0.0;
    for (int i = 0; i < n; ++i) {
        const double li = l[i];
        if constexpr (Fill) m[i][i] = S[i] * (li * li);
        for (int j = i + 1; j < n; ++j) {
            const double difference = theta[i] - theta[j];
            const double sine = std::sin(difference);
            const double carried = S[j];
            const double lj = l[j];
            if constexpr (Fill) {
                const double v = carried * li * lj * std::cos(difference);
                m[i][j] = v;
                m[j][i] = v;
            }
            sum[i] = sum[i] + carried * li * lj * sine * u(i, j);
            sum[j] = sum[j] + carried * lj * li * -sine * u(j, i);
        }
    }
}

double torque(const CMPSystem& s, int i, double t) {
    return drive_torque(s.torque_bias[i], s.torque_amplitude[i], s.torque_frequency[i], t);
}

// Energy of the chain at angles theta and rates w, walking down from the
// pivot: the bob velocities v_k = P' + sum_{i<=k} l_i w_i (cos th_i, sin th_i)
// and heights y_k = P_y + sum_{i<=k} -l_i cos th_i accumulate along the
// chain, and E = sum_k (1/2 m_k |v_k|^2 + m_k g y_k).
double chain_energy(const CMPSystem& s, double t, const double* theta, const double* w) {
    const auto [vx0, vy0] = pivot_velocity(s, t);
    double vx = vx0;
    double vy = vy0;
    double height = pivot_displacement(s, t).y;
    double kinetic = 0.0;
    double potential = 0.0;
    for (int k = 0; k < s.number; ++k) {
        const double lw = s.length[k] * w[k];
        vx = vx + lw * std::cos(theta[k]);
        vy = vy + lw * std::sin(theta[k]);
        height = height - s.length[k] * std::cos(theta[k]);
        kinetic = kinetic + 0.5 * s.mass[k] * (vx * vx + vy * vy);
        potential = potential + s.mass[k] * s.gravity * height;
    }
    return kinetic + potential;
}

// q_i = p_i - S_i l_i (vx cos th_i + vy sin th_i) into q, then M th' = q
// solved in place: q ends as the angular velocities. Overwrites mass_matrix
// and lu_index.
void rates_from_momenta(const CMPSystem& s, double t, const double* y, double* q) {
    const int n = s.number;
    const auto [vx, vy] = pivot_velocity(s, t);
    for (int i = 0; i < n; ++i) {
        fill_mass_row(s, i, y);
        const double th = y[i];
        q[i] = y[n + i] - s.tail_mass[i] * s.length[i] * (vx * std::cos(th) + vy * std::sin(th));
    }
    double parity = 0.0;
    lu_decompose(s.mass_matrix, n, s.lu_index, &parity);
    lu_solve(s.mass_matrix, n, s.lu_index, q);
}

// The chain as the recursion reads it: bobs at the far hinges.
chain_recursion::Bodies bodies(const CMPSystem& s) {
    return {s.number,           s.mass,           s.length,           s.length, nullptr, nullptr, s.torque_bias,
            s.torque_amplitude, s.torque_frequency, s.friction, s.gravity, s.chain_work};
}

bool dense(const CMPSystem& s) { return cmp_dense_at(s.solver, s.number); }

}  // namespace

bool cmp_dense_at(ChainSolver solver, int n) {
    return solver == ChainSolver::Dense || (solver == ChainSolver::Automatic && n <= kCMPDenseLimit);
}

// The matrix and its pivot record are staged before anything changes.
void cmp_set_solver(CMPSystem* s, ChainSolver solver) {
    const int n = s->number;
    OwnedMatrix mass_matrix;
    OwnedIntVector lu_index;
    const bool needed = n > 0 && cmp_dense_at(solver, n);
    if (needed && s->mass_matrix == nullptr) {
        mass_matrix.reset(matrix_new(n, n));
        lu_index.reset(int_vector_new(n));
    }
    s->solver = solver;
    if (!needed || mass_matrix) {  // release, or install the staged pair
        take_over(s->mass_matrix, mass_matrix);
        take_over(s->lu_index, lu_index);
    }
}

CMPSystem::~CMPSystem() {
    vector_free(mass);
    vector_free(length);
    vector_free(torque_bias);
    vector_free(torque_amplitude);
    vector_free(torque_frequency);
    vector_free(friction);
    vector_free(tail_mass);
    matrix_free(mass_matrix);
    int_vector_free(lu_index);
    vector_free(chain_work);
    vector_free(initial);
    vector_free(state);
    vector_free(next);
    point_vector_free(positions);
    vector_free(work);
}

// S_i = sum_{j=i}^{N-1} m_j, each sum from 0 in increasing j; above the
// dense limit inward, S_i = m_i + S_{i+1}, in O(N).
void cmp_update_tail_mass(CMPSystem* s) {
    if (s->number > kCMPDenseLimit) {
        double sum = 0.0;
        for (int i = s->number - 1; i >= 0; --i) {
            sum = s->mass[i] + sum;
            s->tail_mass[i] = sum;
        }
        return;
    }
    for (int i = 0; i < s->number; ++i) {
        double sum = 0.0;
        for (int j = i; j < s->number; ++j) {
            sum = sum + s->mass[j];
        }
        s->tail_mass[i] = sum;
    }
}

// Stages every new array in an owner, the matrix (when the solver takes the
// dense solution at n) first so that an impossible n x n fails before
// anything large has been had, and installs them only when all exist; 2n
// (and the recursion's 8n) beyond an int is refused up front. Only then are the
// defaults written, so a std::bad_alloc leaves the record untouched.
void cmp_set_number(CMPSystem* s, int n) {
    if (n > INT_MAX / kChainWorkPerBody) {
        throw std::bad_alloc();
    }
    const int n2 = 2 * n;
    const bool with_matrix = cmp_dense_at(s->solver, n);
    OwnedMatrix mass_matrix(with_matrix ? matrix_new(n, n) : nullptr);
    OwnedVector mass(vector_new(n));
    OwnedVector length(vector_new(n));
    OwnedVector torque_bias(vector_new(n));
    OwnedVector torque_amplitude(vector_new(n));
    OwnedVector torque_frequency(vector_new(n));
    OwnedVector friction(vector_new(n));
    OwnedVector tail_mass(vector_new(n));
    OwnedIntVector lu_index(with_matrix ? int_vector_new(n) : nullptr);
    OwnedVector chain_work(vector_new(kChainWorkPerBody * n));
    OwnedVector initial(vector_new(n2));
    OwnedVector state(vector_new(n2));
    OwnedVector next(vector_new(n2));
    OwnedPointVector positions(point_vector_new(n + 1));
    OwnedVector work(vector_new(n));

    s->number = n;
    take_over(s->mass_matrix, mass_matrix);
    take_over(s->mass, mass);
    take_over(s->length, length);
    take_over(s->torque_bias, torque_bias);
    take_over(s->torque_amplitude, torque_amplitude);
    take_over(s->torque_frequency, torque_frequency);
    take_over(s->friction, friction);
    take_over(s->tail_mass, tail_mass);
    take_over(s->lu_index, lu_index);
    take_over(s->chain_work, chain_work);
    take_over(s->initial, initial);
    take_over(s->state, state);
    take_over(s->next, next);
    take_over(s->positions, positions);
    take_over(s->work, work);

    const double pi = 3.141592653589793;
    for (int i = 0; i < n; ++i) {
        s->mass[i] = 1.0;
        s->length[i] = 1.0;
        s->torque_bias[i] = 0.0;
        s->torque_amplitude[i] = 0.0;
        s->torque_frequency[i] = 0.5;
        s->friction[i] = 0.01;
        s->initial[i] = (i * pi) / n;
        s->initial[n + i] = 0.0;
    }
    for (int i = 0; i < n2; ++i) {
        s->state[i] = 0.0;
        s->next[i] = 0.0;
    }
    s->x_offset = 0.0;
    s->y_offset = 0.0;
    cmp_update_tail_mass(s);
}

// Lagrange form, y = (th, w). Lagrange's equations M w' = b with
//   b_i = -S_i l_i (ax cos th_i + ay sin th_i) - S_i g l_i sin th_i
//         + tau_i - c_i w_i - sum_{j != i} S_max(i,j) l_i l_j sin(th_i - th_j) w_j^2:
// the inertial force of the pivot's acceleration
//   ax = -(2 pi fx)^2 Ax sin(2 pi fx t),   ay = -(2 pi fy)^2 Ay cos(2 pi fy t),
// gravity, the drive tau_i = bias_i + amplitude_i sin(2 pi f_i t), friction
// and the centripetal coupling. b is built in dydt[N..2N-1] and solved there
// by LU.
void cmp_dvdt_lagrange(void* system, double t, const double* y, double* dydt) {
    const auto* s = static_cast<const CMPSystem*>(system);
    const int n = s->number;
    const double* w = y + n;
    if (!dense(*s)) {
        for (int i = 0; i < n; ++i) dydt[i] = w[i];
        chain_recursion::lagrange(bodies(*s), t, y, w, pivot_acceleration(*s, t), dydt + n);
        check_fp_errors();
        return;
    }
    const auto [ax, ay] = pivot_acceleration(*s, t);

    // The couplings first, into the place of b; the matrix with them.
    double* b = dydt + n;
    couplings<true>(*s, y, [w](int, int j) { return w[j] * w[j]; }, b);
    for (int i = 0; i < n; ++i) {
        dydt[i] = w[i];
        const double th = y[i];
        const double sl = s->tail_mass[i] * s->length[i];
        b[i] = -sl * (ax * std::cos(th) + ay * std::sin(th))
               - s->tail_mass[i] * s->gravity * s->length[i] * std::sin(th)
               + torque(*s, i, t) - s->friction[i] * w[i] - b[i];
    }

    double parity = 0.0;
    lu_decompose(s->mass_matrix, n, s->lu_index, &parity);
    lu_solve(s->mass_matrix, n, s->lu_index, b);
    check_fp_errors();
}

// Hamilton form, y = (th, p). The momenta are p = M w + K with
//   K_i = S_i l_i (vx cos th_i + vy sin th_i),
//   vx = 2 pi fx Ax cos(2 pi fx t),   vy = -2 pi fy Ay sin(2 pi fy t),
// so th' = M^-1 (p - K), solved by LU in dydt[0..N-1]. Their rates are
// dL/dth_i plus the generalised force, at those rates:
//   p_i' = tau_i - S_i g l_i sin th_i + S_i l_i th_i' (-vx sin th_i + vy cos th_i)
//          - c_i th_i' - sum_{j != i} S_max(i,j) l_i l_j sin(th_i - th_j) th_i' th_j'.
// Zero momenta are rest only while the pivot stands still.
void cmp_dvdt_hamilton(void* system, double t, const double* y, double* dydt) {
    const auto* s = static_cast<const CMPSystem*>(system);
    const int n = s->number;
    if (!dense(*s)) {
        chain_recursion::hamilton(bodies(*s), t, y, pivot_velocity(*s, t), dydt);
        check_fp_errors();
        return;
    }
    rates_from_momenta(*s, t, y, dydt);

    // The factors now fill the matrix: the couplings alone, into the place
    // of p'.
    const double* rate = dydt;
    double* dp = dydt + n;
    couplings<false>(*s, y, [rate](int i, int j) { return rate[i] * rate[j]; }, dp);
    const auto [vx, vy] = pivot_velocity(*s, t);
    for (int i = 0; i < n; ++i) {
        const double th = y[i];
        const double sl = s->tail_mass[i] * s->length[i];
        dp[i] = torque(*s, i, t) - s->tail_mass[i] * s->gravity * s->length[i] * std::sin(th)
                + sl * rate[i] * (-vx * std::sin(th) + vy * std::cos(th)) - s->friction[i] * rate[i] - dp[i];
    }
    check_fp_errors();
}

// chain_energy at the rates y[N..2N-1].
double cmp_energy_lagrange(const CMPSystem* s, double t, const double* y) {
    const double e = chain_energy(*s, t, y, y + s->number);
    check_fp_errors();
    return e;
}

// chain_energy at the rates M^-1 (p - K), recovered in s->work by the dense
// solution or by the recursion.
double cmp_energy_hamilton(const CMPSystem* s, double t, const double* y) {
    if (!dense(*s)) {
        chain_recursion::rates(bodies(*s), y, y + s->number, pivot_velocity(*s, t), s->work, false);
    } else {
        rates_from_momenta(*s, t, y, s->work);
    }
    const double e = chain_energy(*s, t, y, s->work);
    check_fp_errors();
    return e;
}
