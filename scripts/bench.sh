#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds into build/ (RelWithDebInfo, as run.sh
# does), runs the benchmarks and writes their results as JSON to
# build/bench.json; then prints the LU solver's time beside Eigen's for each
# order n, each page's drawing and tick against its 10 ms wait, the six
# pages' real-time ratios, the chains' largest number of pendulums whose step
# fits the wait, and the parallel-multiple step per pendulum. Arguments go to
# the benchmark program, e.g.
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
PY
