// SPDX-License-Identifier: GPL-3.0-or-later
// Benchmarks of the stable rest and the normal modes.
//
// Names: modes_<page>/N finds the rest and all N frequencies of the page's
// record at its defaults with N pendulums (dp and drp 2, sqrp 4, the others
// as set by their number commit); the target is 1 s for every page at 1000
// pendulums (dp, drp and sqrp at their size) and for the multiple pendulum
// at 10000. The parallel-multiple defaults give every carried pendulum the
// same frequency, which leaves a secular equation of two roots;
// modes_smrp_distinct/N gives each carried pendulum a length of its own,
// every one a pole of the equation, its costliest case. modes_cmrp/2000 is
// the dense path at its bound. highest_frequency_<page>/N is the highest
// frequency alone (for the fixed step's stability), mode_shape_<page>/N one
// shape on demand (the slowest mode's), rest_energy_<page>/N the energy at
// rest that a restart or a commit asks for.
#include <benchmark/benchmark.h>

#include <type_traits>

#include "models/modes.h"

namespace {

void set_number(SMRPSystem& s, int n) { smrp_set_number(&s, n); }
void set_number(CMPSystem& s, int n) { cmp_set_number(&s, n); }
void set_number(CMRPSystem& s, int n) { cmrp_set_number(&s, n); }

// Lengths from 0.3 to 0.7, one for each carried pendulum.
void distinct_lengths(SMRPSystem& s) {
    for (int k = 1; k < s.number; ++k) s.length[k] = 0.3 + 0.4 * k / s.number;
}

template <class System>
void modes_of(benchmark::State& state, System& s) {
    for (auto _ : state) {
        const NormalModes modes = normal_modes(s);
        benchmark::DoNotOptimize(modes.highest_frequency());
    }
}

template <class System>
void modes_at_number(benchmark::State& state) {
    System s;
    set_number(s, static_cast<int>(state.range(0)));
    modes_of(state, s);
}

void modes_dp(benchmark::State& state) {
    DPSystem s;
    modes_of(state, s);
}
void modes_drp(benchmark::State& state) {
    DRPSystem s;
    modes_of(state, s);
}
void modes_sqrp(benchmark::State& state) {
    SQRPSystem s;
    modes_of(state, s);
}
void modes_smrp(benchmark::State& state) { modes_at_number<SMRPSystem>(state); }
void modes_smrp_distinct(benchmark::State& state) {
    SMRPSystem s;
    smrp_set_number(&s, static_cast<int>(state.range(0)));
    distinct_lengths(s);
    modes_of(state, s);
}
void modes_cmp(benchmark::State& state) { modes_at_number<CMPSystem>(state); }
void modes_cmrp(benchmark::State& state) { modes_at_number<CMRPSystem>(state); }

template <class System>
void mode_shape(benchmark::State& state) {
    System s;
    set_number(s, static_cast<int>(state.range(0)));
    const NormalModes modes = normal_modes(s);
    for (auto _ : state) benchmark::DoNotOptimize(modes.shape(0).data());
}

template <class System>
void highest_at_number(benchmark::State& state) {
    System s;
    set_number(s, static_cast<int>(state.range(0)));
    if constexpr (std::is_same_v<System, SMRPSystem>) distinct_lengths(s);
    for (auto _ : state) benchmark::DoNotOptimize(highest_frequency(s));
}

template <class System>
void rest_energy_at(benchmark::State& state) {
    System s;
    set_number(s, static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(rest_energy(s));
}

void highest_frequency_smrp_distinct(benchmark::State& state) { highest_at_number<SMRPSystem>(state); }
void highest_frequency_cmp(benchmark::State& state) { highest_at_number<CMPSystem>(state); }
void mode_shape_smrp(benchmark::State& state) { mode_shape<SMRPSystem>(state); }
void mode_shape_cmp(benchmark::State& state) { mode_shape<CMPSystem>(state); }
void mode_shape_cmrp(benchmark::State& state) { mode_shape<CMRPSystem>(state); }
void rest_energy_smrp(benchmark::State& state) { rest_energy_at<SMRPSystem>(state); }
void rest_energy_cmp(benchmark::State& state) { rest_energy_at<CMPSystem>(state); }
void rest_energy_cmrp(benchmark::State& state) { rest_energy_at<CMRPSystem>(state); }

// The frequencies of the parallel pendulums and of the multiple pendulum
// are found on several threads: wall time.
BENCHMARK(modes_dp)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(modes_drp)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(modes_sqrp)->Arg(4)->Unit(benchmark::kMicrosecond);
BENCHMARK(modes_smrp)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(modes_smrp_distinct)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(modes_cmp)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(modes_cmrp)->Arg(1000)->Arg(kModesDenseMaxNumber)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(highest_frequency_smrp_distinct)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(highest_frequency_cmp)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(mode_shape_smrp)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(mode_shape_cmp)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(mode_shape_cmrp)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(rest_energy_smrp)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(rest_energy_cmp)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(rest_energy_cmrp)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
