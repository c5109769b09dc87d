// SPDX-License-Identifier: GPL-3.0-or-later
// Benchmarks of the numerical core: the LU solver against Eigen's partial
// pivoting LU on the same systems, and one Runge-Kutta step of each model as
// a page's tick takes it.
//
// Names are regular so that a script can pair and sort them: lu_ours/N and
// lu_eigen/N solve the same N x N system, rk4_<page>_<form> steps the page's
// record at its defaults in Lagrange's or Hamilton's form.
#include <benchmark/benchmark.h>

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "numeric/arrays.h"
#include "numeric/fp_error.h"
#include "numeric/lu.h"
#include "numeric/rk4.h"
#include "models/dp_model.h"
#include "models/drp_model.h"

namespace {

// ---------------------------------------------------------------------------
// LU: factorise and solve one right-hand side

// A random n x n system, the matrix row by row. Off the diagonal the entries
// are uniform in [-1, 1]; each diagonal entry has the sign it was drawn with
// and the magnitude of its row's off-diagonal sum plus 1, so the matrix is
// strictly diagonally dominant (well conditioned, and the pivot search still
// has to look at every row). The seed is fixed: every run and both solvers
// see the same numbers.
struct LuProblem {
    int n;
    std::vector<double> m;
    std::vector<double> b;
};

LuProblem lu_problem(int n) {
    std::mt19937 rng(0x0d1facu + static_cast<unsigned>(n));
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    LuProblem p{n, std::vector<double>(static_cast<size_t>(n) * n), std::vector<double>(n)};
    for (int i = 0; i < n; ++i) {
        double* row = p.m.data() + static_cast<size_t>(i) * n;
        double off = 0.0;
        for (int j = 0; j < n; ++j) {
            row[j] = uniform(rng);
            off += j == i ? 0.0 : std::fabs(row[j]);
        }
        row[i] = (row[i] < 0.0 ? -1.0 : 1.0) * (off + 1.0);
    }
    for (double& v : p.b) {
        v = uniform(rng);
    }
    return p;
}

// max_i |(M x - b)_i| relative to max_i sum_j |M_ij x_j| + |b_i|: about the
// unit roundoff times a modest factor for a backward-stable solve.
double relative_residual(const LuProblem& p, const double* x) {
    const int n = p.n;
    double residual = 0.0;
    double scale = 0.0;
    for (int i = 0; i < n; ++i) {
        const double* row = p.m.data() + static_cast<size_t>(i) * n;
        double r = -p.b[i];
        double r_scale = std::fabs(p.b[i]);
        for (int j = 0; j < n; ++j) {
            r += row[j] * x[j];
            r_scale += std::fabs(row[j] * x[j]);
        }
        residual = std::fmax(residual, std::fabs(r));
        scale = std::fmax(scale, r_scale);
    }
    return residual / scale;
}

constexpr double kResidualLimit = 1e-12;

// Each iteration is what a chain model does per evaluation: the matrix is
// written afresh into the record's Matrix (here copied from the problem, row
// by row as a model fills it; one copy of the whole block goes through the C
// library's large-copy path, whose speed here depends on how the two blocks
// happen to lie in memory), the right-hand side into the output, then
// lu_decompose and lu_solve in place.
void lu_ours(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const LuProblem p = lu_problem(n);
    OwnedMatrix a(matrix_new(n, n));
    OwnedIntVector index(int_vector_new(n));
    OwnedVector x(vector_new(n));
    double parity = 0.0;
    clear_fp_errors();

    for (auto _ : state) {
        for (int i = 0; i < n; ++i) {
            const double* row = p.m.data() + static_cast<size_t>(i) * n;
            std::copy(row, row + n, a[i]);
        }
        std::copy(p.b.begin(), p.b.end(), x.get());
        lu_decompose(a.get(), n, index.get(), &parity);
        lu_solve(a.get(), n, index.get(), x.get());
        benchmark::DoNotOptimize(x[0]);
        benchmark::ClobberMemory();
    }

    if (relative_residual(p, x.get()) > kResidualLimit) {
        state.SkipWithError("lu_decompose + lu_solve: residual too large");
    }
}

// The same work by Eigen: compute() copies the matrix into the factorisation's
// own storage and factorises it, solve() permutes the right-hand side into x
// and substitutes. Both objects are sized once, outside the loop, as our
// Matrix is.
void lu_eigen(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const LuProblem p = lu_problem(n);
    using RowMajor = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
    const Eigen::MatrixXd m = Eigen::Map<const RowMajor>(p.m.data(), n, n);
    const Eigen::VectorXd b = Eigen::Map<const Eigen::VectorXd>(p.b.data(), n);
    Eigen::PartialPivLU<Eigen::MatrixXd> lu(n);
    Eigen::VectorXd x(n);

    for (auto _ : state) {
        lu.compute(m);
        x.noalias() = lu.solve(b);
        benchmark::DoNotOptimize(x.data());
        benchmark::ClobberMemory();
    }

    if (relative_residual(p, x.data()) > kResidualLimit) {
        state.SkipWithError("Eigen::PartialPivLU: residual too large");
    }
}

void lu_sizes(benchmark::internal::Benchmark* b) {
    for (int n = 4; n <= 256; n *= 2) {
        b->Arg(n);
    }
}

BENCHMARK(lu_ours)->Apply(lu_sizes);
BENCHMARK(lu_eigen)->Apply(lu_sizes);

// ---------------------------------------------------------------------------
// One Runge-Kutta step of a page's record, as its timer tick does it

// The record at its defaults with the given form, started from its initial
// state; each iteration is one tick's step and copy-back at t0 + count x step.
// Every 1000 ticks (10 s of simulated time at the default step) the record is
// reset, so that a long run keeps timing the swinging pendulum and not one
// that friction has nearly brought to rest.
template <class System, int Dimension>
void rk4_ticks(benchmark::State& state, DvdtFunction dvdt) {
    System s;
    s.dvdt = dvdt;
    vector_copy(Dimension, s.initial, s.state);
    clear_fp_errors();

    for (auto _ : state) {
        rk4_step(&s, s.step, Dimension, s.dvdt, s.t0 + s.count * s.step, s.state, s.next);
        vector_copy(Dimension, s.next, s.state);
        if (++s.count == 1000) {
            vector_copy(Dimension, s.initial, s.state);
            s.count = 0;
        }
        benchmark::ClobberMemory();
    }
}

void rk4_dp_lagrange(benchmark::State& state) { rk4_ticks<DPSystem, 4>(state, dp_dvdt_lagrange); }
void rk4_dp_hamilton(benchmark::State& state) { rk4_ticks<DPSystem, 4>(state, dp_dvdt_hamilton); }
void rk4_drp_lagrange(benchmark::State& state) {
    rk4_ticks<DRPSystem, 4>(state, drp_dvdt_lagrange);
}
void rk4_drp_hamilton(benchmark::State& state) {
    rk4_ticks<DRPSystem, 4>(state, drp_dvdt_hamilton);
}

BENCHMARK(rk4_dp_lagrange);
BENCHMARK(rk4_dp_hamilton);
BENCHMARK(rk4_drp_lagrange);
BENCHMARK(rk4_drp_hamilton);

}  // namespace
