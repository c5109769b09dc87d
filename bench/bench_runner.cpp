// SPDX-License-Identifier: GPL-3.0-or-later
// The headless runner against a bare loop of Runge-Kutta steps: 10^6 page
// steps of the double pendulum at its defaults, rows at the start and the
// end only. runner_dp runs the runner's own path (a simulation built from
// the default setup, its run with a row callback); rk4_loop_dp steps the
// record with rk4_step and a copy, nothing else. steps_per_second is the
// figure to compare.
#include <benchmark/benchmark.h>

#include "files/records.h"
#include "numeric/arrays.h"
#include "numeric/rk4.h"
#include "runner/simulation.h"
#include "models/dp_model.h"

namespace {

// Under AddressSanitizer, where the figures mean nothing and CI only checks
// that the cases run, a hundredth of it.
#if defined(__SANITIZE_ADDRESS__)
constexpr long long kSteps = 10000;
#else
constexpr long long kSteps = 1000000;
#endif

void runner_dp(benchmark::State& state) {
    const files::Setup setup = files::default_setup(sim::system_of<DPSystem>());
    double sink = 0.0;
    for (auto _ : state) {
        runner::Simulation simulation(setup);
        simulation.run(kSteps, kSteps, [&](double t, const double* y, double e) { sink += t + y[0] + e; });
    }
    benchmark::DoNotOptimize(sink);
    state.counters["steps_per_second"] =
        benchmark::Counter(static_cast<double>(kSteps) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}

void rk4_loop_dp(benchmark::State& state) {
    double sink = 0.0;
    for (auto _ : state) {
        DPSystem s;
        vector_copy(4, s.initial, s.state);
        for (long long k = 0; k < kSteps; ++k) {
            rk4_step(&s, s.step, 4, s.dvdt, static_cast<double>(k) * s.step, s.state, s.next);
            vector_copy(4, s.next, s.state);
        }
        sink += s.state[0];
    }
    benchmark::DoNotOptimize(sink);
    state.counters["steps_per_second"] =
        benchmark::Counter(static_cast<double>(kSteps) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(runner_dp)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(rk4_loop_dp)->Unit(benchmark::kMillisecond)->UseRealTime();
