// SPDX-License-Identifier: GPL-3.0-or-later
// Benchmarks of the models beyond the two-body ones: one Runge-Kutta step of
// the parallel and chain records at their pages' defaults, and the step of
// the parallel-multiple pendulum and of both chains against their number of
// pendulums.
//
// Names: rk4_<page>_<form> steps the page's record at its defaults (SQRP as
// built, SMRP with 10 pendulums, CMP and CMRP with 6) in Lagrange's or
// Hamilton's form; smrp_step/N, cmp_step/N and cmrp_step/N step the record
// with N pendulums in Lagrange's form, the pages' default, and the same names
// with _hamilton in Hamilton's. The families report their growth with N
// (smrp_step against N). The chains' families take the automatic solution,
// which above their dense limit is the recursion, from just above the limit
// to the pages' bound 10,000, and report O(N); cmp_step_dense and
// cmrp_step_dense (and _hamilton) force the dense LU solution (O(N^3)), and
// cmp_step_recursive and cmrp_step_recursive (and _hamilton) force the
// recursion at the small numbers where the two meet, which is where the
// dense limits were read off.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

#include "numeric/arrays.h"
#include "numeric/fp_error.h"
#include "numeric/rk4.h"
#include "models/cmp_model.h"
#include "models/cmrp_model.h"
#include "models/parallel_model.h"

namespace {

// What the derivative functions are handed: the leading model block on the
// parallel records, the record itself on the chains.
void* model_of(SQRPSystem& s) { return static_cast<ParallelModel*>(&s); }
void* model_of(SMRPSystem& s) { return static_cast<ParallelModel*>(&s); }
void* model_of(CMPSystem& s) { return &s; }
void* model_of(CMRPSystem& s) { return &s; }

int dimension_of(const SQRPSystem&) { return 8; }
template <class System>
int dimension_of(const System& s) {
    return 2 * s.number;
}

void set_number(SMRPSystem& s, int n) { smrp_set_number(&s, n); }
void set_number(CMPSystem& s, int n) { cmp_set_number(&s, n); }
void set_number(CMRPSystem& s, int n) { cmrp_set_number(&s, n); }
void set_solver(CMPSystem& s, ChainSolver solver) { cmp_set_solver(&s, solver); }
void set_solver(CMRPSystem& s, ChainSolver solver) { cmrp_set_solver(&s, solver); }
void set_solver(SMRPSystem&, ChainSolver) {}

// Each iteration is one tick's step as the page takes it: rk4_step at
// t0 + count x step from state into next, then next copied into state. The
// record starts from its initial state and goes back to it every 1000 steps
// (10 s at the default step), so that a long run keeps timing a swinging
// system and not one that friction has nearly stopped. A fault ends the case
// with an error rather than the program.
template <class System>
void step_ticks(benchmark::State& state, System& s, DvdtFunction dvdt) {
    const int n = dimension_of(s);
    s.dvdt = dvdt;
    vector_copy(n, s.initial, s.state);
    s.count = 0;
    s.t0 = 0.0;
    clear_fp_errors();
    try {
        for (auto _ : state) {
            rk4_step(model_of(s), s.step, n, s.dvdt, s.t0 + s.count * s.step, s.state, s.next);
            vector_copy(n, s.next, s.state);
            if (++s.count == 1000) {
                vector_copy(n, s.initial, s.state);
                s.count = 0;
            }
            benchmark::ClobberMemory();
        }
    } catch (const FloatingPointError& e) {
        state.SkipWithError(e.what());
    }
}

// --- the pages' defaults ----------------------------------------------------

template <class System, int Number>
void rk4_default(benchmark::State& state, DvdtFunction dvdt) {
    System s;
    if constexpr (Number > 0) set_number(s, Number);
    step_ticks(state, s, dvdt);
}

void rk4_sqrp_lagrange(benchmark::State& state) { rk4_default<SQRPSystem, 0>(state, parallel_dvdt_lagrange); }
void rk4_sqrp_hamilton(benchmark::State& state) { rk4_default<SQRPSystem, 0>(state, parallel_dvdt_hamilton); }
void rk4_smrp_lagrange(benchmark::State& state) { rk4_default<SMRPSystem, 10>(state, parallel_dvdt_lagrange); }
void rk4_smrp_hamilton(benchmark::State& state) { rk4_default<SMRPSystem, 10>(state, parallel_dvdt_hamilton); }
void rk4_cmp_lagrange(benchmark::State& state) { rk4_default<CMPSystem, 6>(state, cmp_dvdt_lagrange); }
void rk4_cmp_hamilton(benchmark::State& state) { rk4_default<CMPSystem, 6>(state, cmp_dvdt_hamilton); }
void rk4_cmrp_lagrange(benchmark::State& state) { rk4_default<CMRPSystem, 6>(state, cmrp_dvdt_lagrange); }
void rk4_cmrp_hamilton(benchmark::State& state) { rk4_default<CMRPSystem, 6>(state, cmrp_dvdt_hamilton); }

BENCHMARK(rk4_sqrp_lagrange);
BENCHMARK(rk4_sqrp_hamilton);
BENCHMARK(rk4_smrp_lagrange);
BENCHMARK(rk4_smrp_hamilton);
BENCHMARK(rk4_cmp_lagrange);
BENCHMARK(rk4_cmp_hamilton);
BENCHMARK(rk4_cmrp_lagrange);
BENCHMARK(rk4_cmrp_hamilton);

// --- against the number of pendulums ----------------------------------------

// A chain of many pendulums released from its default shape swings its far
// end faster than a fixed step can follow and overflows; the chains' cases
// therefore start hanging (the rigid chain with its hinges on the bodies'
// axes, so that hanging straight is rest) with random angles of up to 0.01
// rad, and above N0 pendulums, where the fastest mode of a hanging chain,
// near 2 sqrt(N g / l), comes close to Runge-Kutta's stability at the step
// 0.01, take the step 0.01 sqrt(N0 / N): N0 = 1000 for the chain of bobs on
// unit rods, 250 for the rigid chain (its bodies' short lever, 0.5, and
// small inertia make its fastest mode faster). What a step costs does not depend on
// its size or on the state.
void hang(SMRPSystem&) {}
template <class Chain>
void hang(Chain& s) {
    const int n = s.number;
    std::mt19937 rng(17);
    std::uniform_real_distribution<double> small(-0.01, 0.01);
    int stable = 1000;
    if constexpr (requires { s.angle; }) {
        for (int i = 0; i < n; ++i) s.angle[i] = 0.0;
        stable = 250;
    }
    for (int i = 0; i < n; ++i) {
        s.initial[i] = small(rng);
        s.initial[n + i] = 0.0;
    }
    if (n > stable) s.step = 0.01 * std::sqrt(static_cast<double>(stable) / n);
}

template <class System>
void step_against_number(benchmark::State& state, DvdtFunction dvdt,
                         ChainSolver solver = ChainSolver::Automatic) {
    const int n = static_cast<int>(state.range(0));
    System s;
    set_solver(s, solver);
    set_number(s, n);
    hang(s);
    step_ticks(state, s, dvdt);
    state.SetComplexityN(n);
}

void smrp_step(benchmark::State& state) { step_against_number<SMRPSystem>(state, parallel_dvdt_lagrange); }
void smrp_step_hamilton(benchmark::State& state) { step_against_number<SMRPSystem>(state, parallel_dvdt_hamilton); }
void cmp_step(benchmark::State& state) { step_against_number<CMPSystem>(state, cmp_dvdt_lagrange); }
void cmp_step_hamilton(benchmark::State& state) { step_against_number<CMPSystem>(state, cmp_dvdt_hamilton); }
void cmrp_step(benchmark::State& state) { step_against_number<CMRPSystem>(state, cmrp_dvdt_lagrange); }
void cmrp_step_hamilton(benchmark::State& state) { step_against_number<CMRPSystem>(state, cmrp_dvdt_hamilton); }

constexpr ChainSolver kDense = ChainSolver::Dense;
constexpr ChainSolver kRecursive = ChainSolver::Recursive;
void cmp_step_dense(benchmark::State& state) { step_against_number<CMPSystem>(state, cmp_dvdt_lagrange, kDense); }
void cmp_step_dense_hamilton(benchmark::State& state) {
    step_against_number<CMPSystem>(state, cmp_dvdt_hamilton, kDense);
}
void cmrp_step_dense(benchmark::State& state) { step_against_number<CMRPSystem>(state, cmrp_dvdt_lagrange, kDense); }
void cmrp_step_dense_hamilton(benchmark::State& state) {
    step_against_number<CMRPSystem>(state, cmrp_dvdt_hamilton, kDense);
}
void cmp_step_recursive(benchmark::State& state) {
    step_against_number<CMPSystem>(state, cmp_dvdt_lagrange, kRecursive);
}
void cmp_step_recursive_hamilton(benchmark::State& state) {
    step_against_number<CMPSystem>(state, cmp_dvdt_hamilton, kRecursive);
}
void cmrp_step_recursive(benchmark::State& state) {
    step_against_number<CMRPSystem>(state, cmrp_dvdt_lagrange, kRecursive);
}
void cmrp_step_recursive_hamilton(benchmark::State& state) {
    step_against_number<CMRPSystem>(state, cmrp_dvdt_hamilton, kRecursive);
}

// 10 (the page's default) and every power of two from 16 to 4096.
void parallel_numbers(benchmark::internal::Benchmark* b) {
    b->Arg(10);
    for (int n = 16; n <= 4096; n *= 2) b->Arg(n);
}

// Just above the dense limit to the pages' bound: 8, 16 to 8192 by
// doubling, 1000 and 10000.
void chain_numbers(benchmark::internal::Benchmark* b) {
    b->Arg(8);
    for (int n = 16; n <= 8192; n *= 2) b->Arg(n);
    b->Arg(1000);
    b->Arg(10000);
}

// The dense solution: 2 to 256 by doubling, then 192, 320 and 384.
void dense_numbers(benchmark::internal::Benchmark* b) {
    for (int n = 2; n <= 256; n *= 2) b->Arg(n);
    for (int n : {192, 320, 384}) b->Arg(n);
}

// Where the two solutions meet: 1 to 8, 12 and 16.
void small_numbers(benchmark::internal::Benchmark* b) {
    for (int n = 1; n <= 8; ++n) b->Arg(n);
    b->Arg(12);
    b->Arg(16);
}

BENCHMARK(smrp_step)->Apply(parallel_numbers)->Complexity(benchmark::oN);
BENCHMARK(smrp_step_hamilton)->Apply(parallel_numbers)->Complexity(benchmark::oN);
BENCHMARK(cmp_step)->Apply(chain_numbers)->Complexity(benchmark::oN);
BENCHMARK(cmp_step_hamilton)->Apply(chain_numbers)->Complexity(benchmark::oN);
BENCHMARK(cmrp_step)->Apply(chain_numbers)->Complexity(benchmark::oN);
BENCHMARK(cmrp_step_hamilton)->Apply(chain_numbers)->Complexity(benchmark::oN);
BENCHMARK(cmp_step_dense)->Apply(dense_numbers)->Complexity(benchmark::oNCubed);
BENCHMARK(cmp_step_dense_hamilton)->Apply(dense_numbers)->Complexity(benchmark::oNCubed);
BENCHMARK(cmrp_step_dense)->Apply(dense_numbers)->Complexity(benchmark::oNCubed);
BENCHMARK(cmrp_step_dense_hamilton)->Apply(dense_numbers)->Complexity(benchmark::oNCubed);
BENCHMARK(cmp_step_recursive)->Apply(small_numbers);
BENCHMARK(cmp_step_recursive_hamilton)->Apply(small_numbers);
BENCHMARK(cmrp_step_recursive)->Apply(small_numbers);
BENCHMARK(cmrp_step_recursive_hamilton)->Apply(small_numbers);

}  // namespace
