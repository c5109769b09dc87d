// SPDX-License-Identifier: GPL-3.0-or-later
// Benchmarks of the adaptive integrators: one page step of the double
// pendulum and of the multiple pendulum chain, as a page's tick takes it,
// with Dormand-Prince 5(4) and Fehlberg 7(8) at the default tolerance.
//
// Names: adaptive_step_dp_<key> steps the double pendulum at its defaults;
// adaptive_step_cmp_<key>/N the chain of N pendulums at its defaults (100 and
// 1000), <key> being dopri5 or rkf78. Each reports, per page step, the
// substeps taken (substeps) and the derivative evaluations they cost
// (evaluations); a page step's time is about evaluations x the time of one
// evaluation, which the rk4 families measure (four per step).
#include <benchmark/benchmark.h>

#include <exception>

#include "numeric/arrays.h"
#include "numeric/fp_error.h"
#include "numeric/integrator.h"
#include "models/dp_model.h"
#include "models/cmp_model.h"

namespace {

// The model's derivative, counting its calls.
DvdtFunction counted_dvdt = nullptr;
long evaluations = 0;
void counting(void* system, double t, const double* y, double* dydt) {
    ++evaluations;
    counted_dvdt(system, t, y, dydt);
}

void* model_of(DPSystem& s) { return &s; }
void* model_of(CMPSystem& s) { return &s; }
int dimension_of(const DPSystem&) { return 4; }
int dimension_of(const CMPSystem& s) { return 2 * s.number; }
double* initial_of(DPSystem& s) { return s.initial; }
double* initial_of(CMPSystem& s) { return s.initial; }
double* state_of(DPSystem& s) { return s.state; }
double* state_of(CMPSystem& s) { return s.state; }
double* next_of(DPSystem& s) { return s.next; }
double* next_of(CMPSystem& s) { return s.next; }

// Each iteration is one tick's page step: integrator_step at t0 + count x
// step from state into next with the memory of the previous tick, then next
// copied into state. Like the rk4 families, the record goes back to its
// initial state (and the memory is forgotten, as after Reset) every 1000
// steps, 10 s at the default step. A fault or a page step that cannot be
// covered ends the case with an error.
template <class System>
void adaptive_ticks(benchmark::State& state, System& s, IntegratorKind kind) {
    const int n = dimension_of(s);
    const IntegratorChoice choice{kind, kDefaultTolerance};
    AdaptiveMemory memory;
    counted_dvdt = s.dvdt;
    vector_copy(n, initial_of(s), state_of(s));
    s.count = 0;
    s.t0 = 0.0;
    long substeps = 0;
    evaluations = 0;
    clear_fp_errors();
    try {
        for (auto _ : state) {
            integrator_step(choice, memory, model_of(s), s.step, n, counting, s.t0 + s.count * s.step, state_of(s),
                            next_of(s));
            substeps += memory.substeps;
            vector_copy(n, next_of(s), state_of(s));
            if (++s.count == 1000) {
                vector_copy(n, initial_of(s), state_of(s));
                s.count = 0;
                memory = AdaptiveMemory{};
            }
            benchmark::ClobberMemory();
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    state.counters["substeps"] = benchmark::Counter(static_cast<double>(substeps), benchmark::Counter::kAvgIterations);
    state.counters["evaluations"] =
        benchmark::Counter(static_cast<double>(evaluations), benchmark::Counter::kAvgIterations);
}

void adaptive_step_dp(benchmark::State& state, IntegratorKind kind) {
    DPSystem s;
    adaptive_ticks(state, s, kind);
}

void adaptive_step_cmp(benchmark::State& state, IntegratorKind kind) {
    CMPSystem s;
    cmp_set_number(&s, static_cast<int>(state.range(0)));
    adaptive_ticks(state, s, kind);
}

void adaptive_step_dp_dopri5(benchmark::State& state) { adaptive_step_dp(state, IntegratorKind::DormandPrince54); }
void adaptive_step_dp_rkf78(benchmark::State& state) { adaptive_step_dp(state, IntegratorKind::Fehlberg78); }
void adaptive_step_cmp_dopri5(benchmark::State& state) { adaptive_step_cmp(state, IntegratorKind::DormandPrince54); }
void adaptive_step_cmp_rkf78(benchmark::State& state) { adaptive_step_cmp(state, IntegratorKind::Fehlberg78); }

BENCHMARK(adaptive_step_dp_dopri5);
BENCHMARK(adaptive_step_dp_rkf78);
BENCHMARK(adaptive_step_cmp_dopri5)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(adaptive_step_cmp_rkf78)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
