#!/usr/bin/env bash
# Installs what is missing, builds into build/ (RelWithDebInfo, as run.sh
# does), runs the benchmarks and writes their results as JSON to
# build/bench.json; then prints the LU solver's time beside Eigen's for each
# order n. Arguments go to the benchmark program, e.g.
#   scripts/bench.sh --benchmark_filter='lu_' --benchmark_repetitions=5
# ONDIVAR_BENCH_BUILD names another build directory than build/.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

ondivar_install_packages libbenchmark-dev libeigen3-dev python3
build="${ONDIVAR_BENCH_BUILD:-$ondivar_root/build}"
ondivar_build "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo

bench="$build/bench/ondivar_bench"
out="$build/bench.json"
[ -x "$bench" ] || { echo "$bench was not built (see the CMake output above)" >&2; exit 1; }

echo "running $bench (about a minute)"
"$bench" --benchmark_format=json --benchmark_out="$out" --benchmark_out_format=json "$@" >/dev/null
echo "wrote $out"

python3 - "$out" <<'PY'
import json
import sys

# The time of each case in ns; with repetitions the median stands for them.
with open(sys.argv[1]) as f:
    runs = json.load(f)["benchmarks"]
scale = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}
times = {}
for run in runs:
    if run.get("error_occurred"):
        print(f"{run['name']}: {run.get('error_message', 'failed')}", file=sys.stderr)
        continue
    name = run.get("run_name", run["name"])
    if run.get("run_type") == "aggregate" and run.get("aggregate_name") != "median":
        continue
    if run.get("run_type") == "aggregate" or name not in times:
        times[name] = run["real_time"] * scale[run["time_unit"]]

sizes = sorted({int(name.split("/")[1]) for name in times if name.startswith("lu_ours/")})
if sizes:
    print(f"{'n':>5} {'lu_ours ns':>14} {'lu_eigen ns':>14} {'ours/Eigen':>11}")
for n in sizes:
    ours = times.get(f"lu_ours/{n}")
    eigen = times.get(f"lu_eigen/{n}")
    if ours is None or eigen is None:
        continue
    print(f"{n:>5} {ours:>14.0f} {eigen:>14.0f} {ours / eigen:>11.2f}")
PY
