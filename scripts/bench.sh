#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds into build/ (RelWithDebInfo, as run.sh
# does), runs the benchmarks and writes their results as JSON to
# build/bench.json; then prints the LU solver's time beside Eigen's for each
# order n, each page's drawing and tick against its 10 ms wait, the double
# pendulum's tick with its twin against its plain tick, the six
# pages' real-time ratios, the chains' largest number of pendulums whose step
# fits the wait, the parallel-multiple step per pendulum, the chains' step at
# 1000 and 10000 pendulums against 0.3 ms and 3 ms, the long pages' ticks
# (mean and longest) against 8 ms, the selectors' popups, the adaptive page
# steps with their substeps, the graph window's repaints, the runner beside a
# bare loop, the real-time ratios of the single-page cases, each page's
# processor time per simulated second at 696 x 480 and 1920 x 1080 with
# their ratio, each redraw plainly and in bands, and the normal modes of
# every page at 1000 pendulums (dp, drp and sqrp at their size) and of the
# multiple pendulum at 10000 against 1 s. Then, when the Python module is
# built, bench/bench_python.py measures it against ondivar-run into
# build/bench_python.json and prints its ratios. Arguments go to the
# benchmark program, e.g.
#   scripts/bench.sh --benchmark_filter='lu_' --benchmark_repetitions=5
# ONDIVAR_BENCH_BUILD names another build directory than build/. The window
# runs on Qt's offscreen platform; QT_QPA_PLATFORM=xcb measures it on the X
# server of $DISPLAY instead.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

ondivar_install_packages libbenchmark-dev libeigen3-dev python3
build="${ONDIVAR_BENCH_BUILD:-$ondivar_root/build}"
ondivar_build "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo

bench="$build/bench/ondivar_bench"
out="$build/bench.json"
[ -x "$bench" ] || { echo "$bench was not built (see the CMake output above)" >&2; exit 1; }

echo "running $bench on $(nproc) cores (a few minutes)"
"$bench" --benchmark_format=json --benchmark_out="$out" --benchmark_out_format=json "$@" >/dev/null
echo "wrote $out"

python3 - "$out" <<'PY'
import json
import math
import sys

# The time of each case in ns; with repetitions the median stands for them.
with open(sys.argv[1]) as f:
    report = json.load(f)
runs = report["benchmarks"]
scale = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}
times = {}
counters = {}
for run in runs:
    if run.get("error_occurred"):
        print(f"{run['name']}: {run.get('error_message', 'failed')}", file=sys.stderr)
        continue
    name = run.get("run_name", run["name"])
    if run.get("run_type") == "aggregate" and run.get("aggregate_name") != "median":
        continue
    if run.get("aggregate_name") in ("BigO", "RMS"):
        continue
    if run.get("run_type") == "aggregate" or name not in times:
        times[name] = run["real_time"] * scale[run["time_unit"]]
        counters[name] = run

print(f"{report['context'].get('num_cpus', '?')} cores, {report['context'].get('date', '')}")

def sizes(family):
    return sorted({int(n.split("/")[1]) for n in times if n.startswith(family + "/")})

lu = sizes("lu_ours")
if lu:
    print(f"\n{'n':>5} {'lu_ours ns':>14} {'lu_eigen ns':>14} {'ours/Eigen':>11}")
for n in lu:
    ours = times.get(f"lu_ours/{n}")
    eigen = times.get(f"lu_eigen/{n}")
    if ours is None or eigen is None:
        continue
    print(f"{n:>5} {ours:>14.0f} {eigen:>14.0f} {ours / eigen:>11.2f}")

# One tick against the page's 10 ms wait.
wait_ns = 10e6
pages = ["dp", "drp", "sqrp", "smrp", "cmp", "cmrp"]
if any(f"tick_{p}" in times for p in pages):
    print(f"\n{'page':>5} {'draw us':>9} {'tick us':>9} {'% wait':>7} {'views us':>9} {'repaint us':>11}")
    for p in pages:
        cells = [times.get(f"{case}_{p}" if case != "tick_views" else f"tick_{p}_views")
                 for case in ("draw", "tick", "tick_views", "repaint")]
        text = ["-" if c is None else f"{c / 1e3:.1f}" for c in cells]
        share = "-" if cells[1] is None else f"{100 * cells[1] / wait_ns:.2f}"
        print(f"{p:>5} {text[0]:>9} {text[1]:>9} {share:>7} {text[2]:>9} {text[3]:>11}")

# The double pendulum's tick with its twin shown, against the plain tick.
if "tick_dp_twin" in times and "tick_dp" in times:
    twin_ratio = times["tick_dp_twin"] / times["tick_dp"]
    print(f"\ntick_dp_twin {times['tick_dp_twin'] / 1e3:.1f} us, tick_dp {times['tick_dp'] / 1e3:.1f} us, "
          f"twin / plain {twin_ratio:.2f} (<= 2.2: {'yes' if twin_ratio <= 2.2 else 'NO'})")

realtime = next((run for name, run in counters.items() if name.startswith("realtime_six_pages")), None)
if realtime:
    print("\nsix pages at once, simulated time / wall time (1 is real time):")
    print("  " + "  ".join(f"{p} {realtime.get('ratio_' + p, 0):.3f}" for p in pages))
    print("  mean time between ticks, ms: " +
          "  ".join(f"{p} {realtime.get('period_' + p, 0):.3f}" for p in pages))

# The largest N whose step stays under the wait, between the two measured
# numbers around it, where the time goes as a power of N.
def largest_under(family, limit):
    ns = sizes(family)
    below = [n for n in ns if times[f"{family}/{n}"] < limit]
    above = [n for n in ns if times[f"{family}/{n}"] >= limit]
    if not below:
        return None, ns
    low = max(below)
    higher = [n for n in above if n > low]
    if not higher:
        return (f">= {low}", ns)
    high = min(higher)
    t_low, t_high = times[f"{family}/{low}"], times[f"{family}/{high}"]
    power = math.log(t_high / t_low) / math.log(high / low)
    return (f"{int(low * (limit / t_low) ** (1.0 / power))} (measured {low}: {t_low / 1e6:.2f} ms, "
            f"{high}: {t_high / 1e6:.2f} ms)", ns)

chains = [f for f in ("cmp_step", "cmp_step_hamilton", "cmrp_step", "cmrp_step_hamilton") if sizes(f)]
if chains:
    print("\nlargest number of pendulums whose step takes under 10 ms:")
    for family in chains:
        figure, _ = largest_under(family, wait_ns)
        print(f"  {family:<20} {figure}")

parallel = [f for f in ("smrp_step", "smrp_step_hamilton") if sizes(f)]
for family in parallel:
    ns = sizes(family)
    per = [times[f"{family}/{n}"] / n for n in ns]
    print(f"\n{family}: ns per pendulum from N = {ns[0]} to {ns[-1]}: " +
          " ".join(f"{p:.0f}" for p in per))

def run_of(prefix):
    """The run whose name is prefix or prefix followed by /options."""
    return next((run for name, run in counters.items() if name == prefix or name.startswith(prefix + "/")), None)

def ms(name):
    t = times.get(name)
    return "-" if t is None else f"{t / 1e6:.3f}"

# One step of a chain against 0.3 ms at 1000 pendulums and 3 ms at 10000.
step_targets = {1000: 0.3e6, 10000: 3e6}
if chains:
    print(f"\n{'one step':<20} {'N = 1000 ms':>12} {'<= 0.3':>7} {'N = 10000 ms':>13} {'<= 3':>5}")
    for family in chains:
        cells = []
        for n, limit in step_targets.items():
            t = times.get(f"{family}/{n}")
            cells += ["-", "-"] if t is None else [f"{t / 1e6:.3f}", "yes" if t <= limit else "NO"]
        print(f"{family:<20} {cells[0]:>12} {cells[1]:>7} {cells[2]:>13} {cells[3]:>5}")

# The rest and all the frequencies of every page against 1 s: at 1000
# pendulums (dp, drp, sqrp at their size) and the multiple pendulum at
# 10000; the other numbers, one shape and the rest energy alone as figures.
mode_targets = ["modes_dp/2", "modes_drp/2", "modes_sqrp/4", "modes_smrp/1000", "modes_smrp_distinct/1000",
                "modes_cmp/1000", "modes_cmrp/1000", "modes_cmp/10000"]
mode_times = {n.replace("/real_time", ""): t for n, t in times.items()
              if n.split("/")[0].startswith(("modes_", "mode_shape_", "rest_energy_", "highest_frequency_"))}
if any(n in mode_times for n in mode_targets):
    print(f"\n{'normal modes':<38} {'ms':>10} {'<= 1000 ms':>11}")
    for name in mode_targets:
        t = mode_times.get(name)
        if t is not None:
            print(f"{name:<38} {t / 1e6:>10.4f} {'yes' if t <= 1e9 else 'NO':>11}")
    for name in sorted(n for n in mode_times if n not in mode_targets):
        print(f"{name:<38} {mode_times[name] / 1e6:>10.4f}")

# The long pages' ticks against 8 ms, the mean and the longest.
long_ticks = [n for n in ("tick_cmp_1000", "tick_cmp_10000", "tick_cmrp_1000", "tick_cmrp_10000",
                          "tick_smrp_10000", "tick_smrp_10000_views") if n in times]
if long_ticks:
    print(f"\n{'tick':<22} {'mean ms':>8} {'longest ms':>11} {'<= 8 ms':>8}")
    for name in long_ticks:
        worst = counters[name].get("worst_ms")
        longest = "-" if worst is None else f"{worst:.3f}"
        met = "yes" if max(times[name] / 1e6, worst or 0.0) <= 8.0 else "NO"
        print(f"{name:<22} {ms(name):>8} {longest:>11} {met:>8}")

popups = [n for n in ("popup_smrp_10000", "popup_cmp_10000", "popup_cmrp_10000") if n in times]
if popups:
    print("\nselector popped up at 10000 pendulums, ms (<= 100): " +
          "  ".join(f"{n.split('_')[1]} {ms(n)}" for n in popups))

adaptive = sorted(n for n in times if n.startswith("adaptive_step_"))
if adaptive:
    print(f"\n{'adaptive page step':<32} {'us':>9} {'substeps':>9} {'evaluations':>12}")
    for name in adaptive:
        run = counters[name]
        print(f"{name:<32} {times[name] / 1e3:>9.1f} {run.get('substeps', 0):>9.1f} "
              f"{run.get('evaluations', 0):>12.1f}")

graphs = sorted((n for n in times if n.startswith("graph_repaint_") or n.startswith("graph_refresh_")),
                key=lambda n: (n.split("/")[0], int(n.split("/")[1]) if "/" in n else 0))
if graphs:
    print(f"\n{'graph window':<32} {'ms':>9}   (at 10^6 at most 2x, at 10^7 3x the time at 10^4)")
    for name in graphs:
        family, _, points = name.partition("/")
        base = times.get(f"{family}/10000")
        ratio = f"{times[name] / base:6.2f}x 10^4" if base and points != "10000" else ""
        print(f"{name:<32} {ms(name):>9}   {ratio}")

runner, loop = run_of("runner_dp"), run_of("rk4_loop_dp")
if runner and loop:
    r, l = runner.get("steps_per_second", 0.0), loop.get("steps_per_second", 0.0)
    print(f"\nrunner_dp {r / 1e6:.2f} M steps/s, rk4_loop_dp {l / 1e6:.2f} M steps/s, "
          f"runner / loop {r / l if l else float('nan'):.3f}")

# Each page alone on its timer: the process's CPU time per simulated second
# with the window at 696 x 480 and at 1920 x 1080 (medians of rounds that
# alternate the two sizes), and the median of the rounds' ratios (target 1.5
# at most); beside them one frame's CPU time at each size, frames back to
# back.
cpu_pages = [p for p in pages if run_of(f"cpu_{p}")]
if cpu_pages:
    print(f"\n{'page alone':<10} {'CPU s per simulated s, 696 x 480':>33} {'1920 x 1080':>12} {'ratio':>6} {'<= 1.5':>7}"
          f" {'frame us, 696 x 480':>20} {'1920 x 1080':>12}")
    for p in cpu_pages:
        run = run_of(f"cpu_{p}")
        small = run.get("cpu_per_s_696x480", float("nan"))
        large = run.get("cpu_per_s_1920x1080", float("nan"))
        ratio = run.get("large_over_small", float("nan"))
        frames = [(run_of(f"frame_{p}_{at}") or {}).get("cpu_us", float("nan")) for at in ("696x480", "1920x1080")]
        print(f"{p:<10} {small:>33.4f} {large:>12.4f} {ratio:>6.2f} {'yes' if ratio <= 1.5 else 'NO':>7}"
              f" {frames[0]:>20.1f} {frames[1]:>12.1f}")

# One redraw drawn plainly and in bands, and the way the canvas chose.
bands = [n for n in counters if n.startswith("bands_") and "plain_us" in counters[n]]
if bands:
    print(f"\n{'redraw':<28} {'plain us':>9} {'bands us':>9} {'chosen us':>10} {'plain CPU us':>13} {'bands CPU us':>13}")
    for name in bands:
        run = counters[name]
        print(f"{name:<28} {run['plain_us']:>9.1f} {run['bands_us']:>9.1f} {run['chosen_us']:>10.1f} "
              f"{run['plain_cpu_us']:>13.1f} {run['bands_cpu_us']:>13.1f}")

print("\nreal time on the page's own timer (ratio >= 0.95):")
smrp = run_of("realtime_smrp_10000")
if smrp:
    print(f"  realtime_smrp_10000      frames_per_s {smrp.get('frames_per_s', 0):.1f}  "
          f"CPU s per simulated s {smrp.get('cpu_per_s', 0):.3f}")
for name, extra in (("realtime_cmp_100_dopri5", "substeps"), ("realtime_dp_graphs", "replots_per_s")):
    run = run_of(name)
    if run:
        print(f"  {name:<24} ratio {run.get('ratio', 0):.3f}  period {run.get('period', 0):.3f} ms  "
              f"{extra} {run.get(extra, 0):.1f}" +
              (f"  plots_visited {run.get('plots_visited', 0):.0f}" if "plots_visited" in run else ""))
if realtime:
    low = min(realtime.get("ratio_" + p, 0) for p in pages)
    print(f"  realtime_six_pages       lowest ratio {low:.3f}")
PY

# The Python module against ondivar-run, with the python3 it was built for.
python=$(sed -n 's/^Python3_EXECUTABLE:[A-Z]*=//p' "$build/CMakeCache.txt")
if [ -n "$python" ] && compgen -G "$build/python/ondivar.*.so" >/dev/null; then
  echo
  "$python" "$ondivar_root/bench/bench_python.py" --run "$build/ondivar-run" --module "$build/python" \
    --out "$build/bench_python.json"
else
  echo "the Python module is not built: no figures of it"
fi
