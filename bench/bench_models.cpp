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
// (smrp_step against N, the chains against N^3).
#include <benchmark/benchmark.h>

#include "numeric/arrays.h"
#include "numeric/fp_error.h"
#include "numeric/rk4.h"
#include "systems/multiple_pendulum/cmp_model.h"
#include "systems/multiple_rigid_pendulum/cmrp_model.h"
#include "systems/parallel_rigid_pendulum/parallel_model.h"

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

template <class System>
void step_against_number(benchmark::State& state, DvdtFunction dvdt) {
    const int n = static_cast<int>(state.range(0));
    System s;
    set_number(s, n);
    step_ticks(state, s, dvdt);
    state.SetComplexityN(n);
}

void smrp_step(benchmark::State& state) { step_against_number<SMRPSystem>(state, parallel_dvdt_lagrange); }
void smrp_step_hamilton(benchmark::State& state) { step_against_number<SMRPSystem>(state, parallel_dvdt_hamilton); }
void cmp_step(benchmark::State& state) { step_against_number<CMPSystem>(state, cmp_dvdt_lagrange); }
void cmp_step_hamilton(benchmark::State& state) { step_against_number<CMPSystem>(state, cmp_dvdt_hamilton); }
void cmrp_step(benchmark::State& state) { step_against_number<CMRPSystem>(state, cmrp_dvdt_lagrange); }
void cmrp_step_hamilton(benchmark::State& state) { step_against_number<CMRPSystem>(state, cmrp_dvdt_hamilton); }

// 10 (the page's default) and every power of two from 16 to 4096.
void parallel_numbers(benchmark::internal::Benchmark* b) {
    b->Arg(10);
    for (int n = 16; n <= 4096; n *= 2) b->Arg(n);
}

// 2 to 256 by doubling, then 192, 320 and 384 around the largest number
// whose step still fits a 10 ms wait (scripts/bench.sh reads it off these).
void chain_numbers(benchmark::internal::Benchmark* b) {
    for (int n = 2; n <= 256; n *= 2) b->Arg(n);
    for (int n : {192, 320, 384}) b->Arg(n);
}

BENCHMARK(smrp_step)->Apply(parallel_numbers)->Complexity(benchmark::oN);
BENCHMARK(smrp_step_hamilton)->Apply(parallel_numbers)->Complexity(benchmark::oN);
BENCHMARK(cmp_step)->Apply(chain_numbers)->Complexity(benchmark::oNCubed);
BENCHMARK(cmp_step_hamilton)->Apply(chain_numbers)->Complexity(benchmark::oNCubed);
BENCHMARK(cmrp_step)->Apply(chain_numbers)->Complexity(benchmark::oNCubed);
BENCHMARK(cmrp_step_hamilton)->Apply(chain_numbers)->Complexity(benchmark::oNCubed);

}  // namespace
