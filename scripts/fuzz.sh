#!/usr/bin/env bash
# Builds the conversions' fuzz target with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) into build-fuzz and runs it for 60 s, seeded
# from fuzz/corpus; prints the number of executions. Not part of CI.
#   scripts/fuzz.sh [seconds]
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

ondivar_install_packages clang libclang-rt-14-dev
seconds=${1:-60}
build="$ondivar_root/build-fuzz"
jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8

CC=clang CXX=clang++ cmake -S "$ondivar_root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ \
  -DONDIVAR_BUILD_FUZZ=ON -DONDIVAR_BUILD_GUI=OFF -DONDIVAR_BUILD_TESTS=OFF -DONDIVAR_BUILD_BENCH=OFF
cmake --build "$build" --target fuzz_conversions -j"$jobs"

# New inputs go to the working corpus in the build directory; the seeds in
# the source tree are only read. A fault leaves its input as crash-* there.
mkdir -p "$build/corpus"
log="$build/fuzz.log"
status=0
ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  "$build/fuzz/fuzz_conversions" -max_total_time="$seconds" -max_len=512 -print_final_stats=1 \
    -artifact_prefix="$build/" "$build/corpus" "$ondivar_root/fuzz/corpus" 2>&1 | tee "$log" \
  || status=$?

runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
echo "executions: ${runs:-unknown}"
if [ "$status" -ne 0 ]; then
  echo "the fuzzer found a fault (status $status); its input is in $build/" >&2
fi
exit "$status"
