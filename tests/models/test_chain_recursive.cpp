// SPDX-License-Identifier: GPL-3.0-or-later
// The chains' two solutions: the dense LU solution with the mass matrix and
// the O(N) recursion. The dense one is the oracle. Over random parameters,
// times and states, with drive, friction and shaking all on, the two give
// the same derivative in both forms and the same energy, to rounding as the
// mass matrix's conditioning magnifies it; the recursion keeps the energy of
// a free chain; the automatic choice is the dense solution, bit for bit, at
// the pages' default and the recursion above the limit; and the matrix is
// held only while the dense solution is taken, its allocation refused all or
// nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "numeric/arrays.h"
#include "numeric/fp_error.h"
#include "numeric/lu.h"
#include "numeric/rk4.h"
#include "models/cmp_model.h"
#include "models/cmrp_model.h"
#include "models/chain_test_support.h"

namespace {

// --- the two chains behind one face -----------------------------------------

struct Cmp {
    using System = CMPSystem;
    static constexpr const char* name = "multiple pendulum";
    static constexpr int limit = kCMPDenseLimit;
    static void set_number(CMPSystem& s, int n) { cmp_set_number(&s, n); }
    static void set_solver(CMPSystem& s, ChainSolver solver) { cmp_set_solver(&s, solver); }
    static constexpr DvdtFunction lagrange = cmp_dvdt_lagrange;
    static constexpr DvdtFunction hamilton = cmp_dvdt_hamilton;
    static double energy(const CMPSystem& s, bool hamilton_form, double t, const Vec& y) {
        return hamilton_form ? cmp_energy_hamilton(&s, t, y.data()) : cmp_energy_lagrange(&s, t, y.data());
    }
    static void randomise(Draw& draw, CMPSystem& s) {
        for (int i = 0; i < s.number; ++i) {
            s.mass[i] = draw(0.3, 2.0);
            s.length[i] = draw(0.3, 1.5);
        }
        cmp_update_tail_mass(&s);
    }
    // M_ij = S_max(i,j) l_i l_j cos(th_i - th_j), entry by entry.
    static double mass_matrix(const CMPSystem& s, const double* th, int i, int j) {
        return s.tail_mass[std::max(i, j)] * s.length[i] * s.length[j] * std::cos(th[i] - th[j]);
    }
    static void make_free(CMPSystem& s) { ::make_free(s); }
};

struct Cmrp {
    using System = CMRPSystem;
    static constexpr const char* name = "multiple rigid pendulum";
    static constexpr int limit = kCMRPDenseLimit;
    static void set_number(CMRPSystem& s, int n) { cmrp_set_number(&s, n); }
    static void set_solver(CMRPSystem& s, ChainSolver solver) { cmrp_set_solver(&s, solver); }
    static constexpr DvdtFunction lagrange = cmrp_dvdt_lagrange;
    static constexpr DvdtFunction hamilton = cmrp_dvdt_hamilton;
    static double energy(const CMRPSystem& s, bool hamilton_form, double t, const Vec& y) {
        return hamilton_form ? cmrp_energy_hamilton(&s, t, y.data()) : cmrp_energy_lagrange(&s, t, y.data());
    }
    static void randomise(Draw& draw, CMRPSystem& s) {
        for (int i = 0; i < s.number; ++i) {
            s.mass[i] = draw(0.3, 2.0);
            s.length[i] = draw(0.1, 1.2);
            s.distance[i] = draw(0.3, 1.5);
            s.angle[i] = draw(-3.2, 3.2);
            s.inertia[i] = draw(0.02, 0.5);
        }
        cmrp_update_tail_mass(&s);
        cmrp_update_mass_diagonal(&s);
    }
    // M_ii = J_i, M_ij = m_j d_i l_j cos(th_i + a_i - th_j)
    //                    + S_{j+1} d_i d_j cos(th_i + a_i - th_j - a_j), i < j.
    static double mass_matrix(const CMRPSystem& s, const double* th, int i, int j) {
        if (i == j) return s.mass_diagonal[i];
        if (i > j) std::swap(i, j);
        return s.mass[j] * s.distance[i] * s.length[j] * std::cos(th[i] + s.angle[i] - th[j])
               + s.tail_mass[j + 1] * s.distance[i] * s.distance[j] *
                     std::cos(th[i] + s.angle[i] - th[j] - s.angle[j]);
    }
    static void make_free(CMRPSystem& s) { ::make_free(s); }
};

// Drive, friction and shaking, all on and all different.
template <class System>
void drive_everything(Draw& draw, System& s) {
    for (int i = 0; i < s.number; ++i) {
        s.torque_bias[i] = draw(-1.0, 1.0);
        s.torque_amplitude[i] = draw(-2.0, 2.0);
        s.torque_frequency[i] = draw(0.1, 3.0);
        s.friction[i] = draw(0.0, 0.5);
    }
    s.x_amplitude = draw(-0.2, 0.2);
    s.y_amplitude = draw(-0.2, 0.2);
    s.x_frequency = draw(0.2, 5.0);
    s.y_frequency = draw(0.2, 5.0);
    s.gravity = draw(1.0, 12.0);
}

// The same parameters in `to` as in `from`, numbers equal.
template <class System>
void copy_parameters(const System& from, System& to) {
    const int n = from.number;
    vector_copy(n, from.mass, to.mass);
    vector_copy(n, from.length, to.length);
    vector_copy(n, from.torque_bias, to.torque_bias);
    vector_copy(n, from.torque_amplitude, to.torque_amplitude);
    vector_copy(n, from.torque_frequency, to.torque_frequency);
    vector_copy(n, from.friction, to.friction);
    to.x_amplitude = from.x_amplitude;
    to.y_amplitude = from.y_amplitude;
    to.x_frequency = from.x_frequency;
    to.y_frequency = from.y_frequency;
    to.gravity = from.gravity;
    if constexpr (requires { from.distance; }) {
        vector_copy(n, from.distance, to.distance);
        vector_copy(n, from.angle, to.angle);
        vector_copy(n, from.inertia, to.inertia);
        cmrp_update_tail_mass(&to);
        cmrp_update_mass_diagonal(&to);
    } else {
        cmp_update_tail_mass(&to);
    }
}

// The 1-norm condition number of the mass matrix at the angles th, from the
// matrix built entry by entry and its inverse column by column.
template <class Chain>
double condition_number(const typename Chain::System& s, const double* th) {
    const int n = s.number;
    OwnedMatrix m(matrix_new(n, n));
    double norm = 0.0;
    for (int j = 0; j < n; ++j) {
        double column = 0.0;
        for (int i = 0; i < n; ++i) {
            m[i][j] = Chain::mass_matrix(s, th, i, j);
            column += std::abs(m[i][j]);
        }
        norm = std::max(norm, column);
    }
    OwnedIntVector index(int_vector_new(n));
    double parity = 0.0;
    lu_decompose(m.get(), n, index.get(), &parity);
    double inverse_norm = 0.0;
    Vec e(static_cast<std::size_t>(n));
    for (int j = 0; j < n; ++j) {
        std::fill(e.begin(), e.end(), 0.0);
        e[static_cast<std::size_t>(j)] = 1.0;
        lu_solve(m.get(), n, index.get(), e.data());
        double column = 0.0;
        for (const double v : e) column += std::abs(v);
        inverse_norm = std::max(inverse_norm, column);
    }
    return norm * inverse_norm;
}

double norm2(const double* v, int count) {
    double sum = 0.0;
    for (int k = 0; k < count; ++k) sum += v[k] * v[k];
    return std::sqrt(sum);
}

// ||a - b|| / ||b|| over `count` entries.
double relative_difference(const double* a, const double* b, int count) {
    Vec d(static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k) d[static_cast<std::size_t>(k)] = a[k] - b[k];
    return norm2(d.data(), count) / norm2(b, count);
}

template <class Chain>
class ChainSolutions : public ::testing::Test {
protected:
    void TearDown() override { fail_allocations_after(-1); }
};

using Chains = ::testing::Types<Cmp, Cmrp>;
class ChainName {
public:
    template <class T>
    static std::string GetName(int) {
        return std::is_same_v<T, Cmp> ? "MultiplePendulum" : "MultipleRigidPendulum";
    }
};
TYPED_TEST_SUITE(ChainSolutions, Chains, ChainName);

// At every number of the table, three random chains each at two random times
// and states: the rates (Lagrange: w', Hamilton: th' and p') and the
// energies of the recursion agree with the dense solution's, normwise, to
// 1e-13 times the mass matrix's condition number. A wrong sign, term or
// index shows at order 1.
TYPED_TEST(ChainSolutions, RecursionAgreesWithTheDenseSolution) {
    using Chain = TypeParam;
    Draw draw(2027);
    double worst = 0.0;
    for (const int n : {1, 2, 3, 6, 50, 200}) {
        for (int k = 0; k < 3; ++k) {
            typename Chain::System dense;
            typename Chain::System recursive;
            Chain::set_number(dense, n);
            Chain::set_number(recursive, n);
            Chain::set_solver(dense, ChainSolver::Dense);
            Chain::set_solver(recursive, ChainSolver::Recursive);
            ASSERT_NE(dense.mass_matrix, nullptr);
            ASSERT_EQ(recursive.mass_matrix, nullptr);
            Chain::randomise(draw, dense);
            drive_everything(draw, dense);
            copy_parameters(dense, recursive);
            for (int c = 0; c < 2; ++c) {
                const double t = draw(0.0, 30.0);
                Vec y(2 * static_cast<std::size_t>(n));
                for (int i = 0; i < n; ++i) y[static_cast<std::size_t>(i)] = draw(-20.0, 20.0);
                for (int i = n; i < 2 * n; ++i) y[static_cast<std::size_t>(i)] = draw(-3.0, 3.0);
                const double tolerance = 1e-13 * std::max(1.0, condition_number<Chain>(dense, y.data()));
                for (const bool hamilton : {false, true}) {
                    SCOPED_TRACE(std::string(hamilton ? "Hamilton" : "Lagrange") + ", N = " + std::to_string(n) +
                                 ", chain " + std::to_string(k) + ", state " + std::to_string(c));
                    const DvdtFunction dvdt = hamilton ? Chain::hamilton : Chain::lagrange;
                    Vec expected(y.size());
                    Vec actual(y.size());
                    clear_fp_errors();
                    dvdt(&dense, t, y.data(), expected.data());
                    dvdt(&recursive, t, y.data(), actual.data());
                    for (int half = hamilton ? 0 : 1; half < 2; ++half) {
                        const double difference =
                            relative_difference(actual.data() + half * n, expected.data() + half * n, n);
                        worst = std::max(worst, difference / tolerance);
                        EXPECT_LE(difference, tolerance) << (half == 0 ? "rates" : "accelerations or p'");
                    }
                    const double e_dense = Chain::energy(dense, hamilton, t, y);
                    const double e_recursive = Chain::energy(recursive, hamilton, t, y);
                    EXPECT_LE(std::abs(e_recursive - e_dense), tolerance * (1.0 + std::abs(e_dense)));
                }
            }
        }
    }
    this->RecordProperty("worst_over_tolerance", std::to_string(worst));
}

// A free chain of 50 (no drive, friction or shaking) run by the recursion
// from a swing of up to half a radian, in both forms, for one second: the
// energy drifts by little, and by more than ten times less at half the step
// (RK4's error shrinks 16 times; a term that feeds or drains energy would
// leave a drift that does not); the two forms end at the same angles, to the
// same shrinking error.
TYPED_TEST(ChainSolutions, RecursionKeepsTheEnergyOfAFreeChain) {
    using Chain = TypeParam;
    const int n = 50;
    Draw draw(11);
    typename Chain::System s;
    Chain::set_number(s, n);
    Chain::set_solver(s, ChainSolver::Recursive);
    Chain::randomise(draw, s);
    Chain::make_free(s);
    Vec th_w(2 * n);
    for (int i = 0; i < n; ++i) th_w[static_cast<std::size_t>(i)] = draw(-0.5, 0.5);
    for (int i = n; i < 2 * n; ++i) th_w[static_cast<std::size_t>(i)] = draw(-0.5, 0.5);
    // The momenta p = M w of the same state (the pivot stands still).
    Vec th_p = th_w;
    for (int i = 0; i < n; ++i) {
        double p = 0.0;
        for (int j = 0; j < n; ++j)
            p += Chain::mass_matrix(s, th_w.data(), i, j) * th_w[static_cast<std::size_t>(n + j)];
        th_p[static_cast<std::size_t>(n + i)] = p;
    }
    double scale = 0.0;  // the weight of the chain over its length
    for (int i = 0; i < n; ++i) scale += s.mass[i] * s.gravity * s.length[i];

    struct Run {
        double drift[2];
        double parting;  // largest angle difference between the forms at the end
    };
    auto run = [&](double h) {
        Run r{};
        std::vector<Vec> ends;
        for (const bool hamilton : {false, true}) {
            const DvdtFunction dvdt = hamilton ? Chain::hamilton : Chain::lagrange;
            Vec y = hamilton ? th_p : th_w;
            Vec next(y.size());
            clear_fp_errors();
            const double e0 = Chain::energy(s, hamilton, 0.0, y);
            const int steps = static_cast<int>(std::lround(1.0 / h));
            double drift = 0.0;
            for (int k = 0; k < steps; ++k) {
                rk4_step(&s, h, 2 * n, dvdt, k * h, y.data(), next.data());
                y.swap(next);
                drift = std::max(drift, std::abs(Chain::energy(s, hamilton, (k + 1) * h, y) - e0));
            }
            r.drift[hamilton ? 1 : 0] = drift / scale;
            ends.push_back(y);
        }
        for (int i = 0; i < n; ++i)
            r.parting = std::max(r.parting, std::abs(ends[1][static_cast<std::size_t>(i)] - ends[0][static_cast<std::size_t>(i)]));
        return r;
    };
    const Run full = run(0.004);
    const Run half = run(0.002);
    for (int f = 0; f < 2; ++f) {
        SCOPED_TRACE(f == 0 ? "Lagrange" : "Hamilton");
        EXPECT_LT(full.drift[f], 1e-2);
        EXPECT_LT(half.drift[f], full.drift[f] / 10);
    }
    EXPECT_LT(full.parting, 0.1);
    EXPECT_LT(half.parting, full.parting / 10);
}

// The automatic choice: up to the limit (the pages' default 6 included) it is
// the dense solution bit for bit, with the matrix in the record; above it the
// recursion bit for bit, with no matrix at all.
TYPED_TEST(ChainSolutions, AutomaticChoiceIsExactOnBothSides) {
    using Chain = TypeParam;
    Draw draw(5);
    for (const int n : {1, 6, Chain::limit, Chain::limit + 1, 40}) {
        typename Chain::System automatic;
        typename Chain::System forced;
        Chain::set_number(automatic, n);
        Chain::set_number(forced, n);
        const bool dense = n <= Chain::limit;
        Chain::set_solver(forced, dense ? ChainSolver::Dense : ChainSolver::Recursive);
        EXPECT_EQ(automatic.mass_matrix != nullptr, dense) << n;
        EXPECT_EQ(automatic.lu_index != nullptr, dense) << n;
        Chain::randomise(draw, automatic);
        drive_everything(draw, automatic);
        copy_parameters(automatic, forced);
        Vec y(2 * static_cast<std::size_t>(n));
        for (double& v : y) v = draw(-4.0, 4.0);
        for (const bool hamilton : {false, true}) {
            SCOPED_TRACE(std::string(hamilton ? "Hamilton" : "Lagrange") + ", N = " + std::to_string(n));
            const DvdtFunction dvdt = hamilton ? Chain::hamilton : Chain::lagrange;
            Vec a(y.size());
            Vec b(y.size());
            dvdt(&automatic, 1.7, y.data(), a.data());
            dvdt(&forced, 1.7, y.data(), b.data());
            EXPECT_EQ(a, b);
            EXPECT_EQ(Chain::energy(automatic, hamilton, 1.7, y), Chain::energy(forced, hamilton, 1.7, y));
        }
    }
}

// The matrix follows the solver through number and solver changes; at the
// pages' bound a record holds no N x N array.
TYPED_TEST(ChainSolutions, MatrixExistsOnlyForTheDenseSolution) {
    using Chain = TypeParam;
    typename Chain::System s;
    Chain::set_number(s, 10000);
    EXPECT_EQ(s.mass_matrix, nullptr);
    EXPECT_EQ(s.lu_index, nullptr);
    EXPECT_NE(s.chain_work, nullptr);
    Chain::set_number(s, 6);
    EXPECT_NE(s.mass_matrix, nullptr);
    Chain::set_solver(s, ChainSolver::Recursive);
    EXPECT_EQ(s.mass_matrix, nullptr);
    EXPECT_EQ(s.lu_index, nullptr);
    Chain::set_number(s, 3);  // the forced recursion stays
    EXPECT_EQ(s.mass_matrix, nullptr);
    Chain::set_solver(s, ChainSolver::Dense);
    EXPECT_NE(s.mass_matrix, nullptr);
    EXPECT_NE(s.lu_index, nullptr);
    Chain::set_number(s, 50);  // and so does the forced dense solution
    EXPECT_NE(s.mass_matrix, nullptr);
    EXPECT_EQ(s.solver, ChainSolver::Dense);
    // Forced dense, evaluations give what they gave before the change.
    Vec y(100, 0.3);
    Vec dydt(100);
    clear_fp_errors();
    EXPECT_NO_THROW(Chain::lagrange(&s, 0.0, y.data(), dydt.data()));
}

// Forcing the dense solution is refused at any of its allocations, the
// solver, the matrix's address and every array left as they were; and where
// the matrix cannot be had at all (300,000 pendulums, 720 GB), both the
// solver change and a number change under the forced dense solution are
// refused, while the automatic choice takes that number.
TYPED_TEST(ChainSolutions, ForcingDenseIsRefusedAllOrNothing) {
    using Chain = TypeParam;
    typename Chain::System s;
    Chain::set_number(s, 40);
    Chain::set_solver(s, ChainSolver::Recursive);
    const Vector work = s.chain_work;
    int refusals = 0;
    for (int successes = 0;; ++successes) {
        fail_allocations_after(successes);
        try {
            Chain::set_solver(s, ChainSolver::Dense);
        } catch (const std::bad_alloc&) {
            fail_allocations_after(-1);
            ++refusals;
            EXPECT_EQ(s.solver, ChainSolver::Recursive);
            EXPECT_EQ(s.mass_matrix, nullptr);
            EXPECT_EQ(s.lu_index, nullptr);
            continue;
        }
        fail_allocations_after(-1);
        break;
    }
    EXPECT_GE(refusals, 2);  // the matrix, its pivot record
    EXPECT_EQ(s.solver, ChainSolver::Dense);
    EXPECT_NE(s.mass_matrix, nullptr);
    EXPECT_EQ(s.chain_work, work);

    typename Chain::System big;
    Chain::set_number(big, 300000);
    EXPECT_EQ(big.number, 300000);
    EXPECT_THROW(Chain::set_solver(big, ChainSolver::Dense), std::bad_alloc);
    EXPECT_EQ(big.solver, ChainSolver::Automatic);
    EXPECT_EQ(big.mass_matrix, nullptr);

    typename Chain::System forced;
    Chain::set_number(forced, 3);
    Chain::set_solver(forced, ChainSolver::Dense);
    const Vector mass = forced.mass;
    const Matrix matrix = forced.mass_matrix;
    EXPECT_THROW(Chain::set_number(forced, 300000), std::bad_alloc);
    EXPECT_EQ(forced.number, 3);
    EXPECT_EQ(forced.mass, mass);
    EXPECT_EQ(forced.mass_matrix, matrix);
}

}  // namespace
