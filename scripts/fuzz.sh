#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) into build-fuzz and runs each for the given
# number of seconds (60 unless told), seeded from its corpus in the source
# tree; prints each one's number of executions. scripts/test.sh runs both
# for 20 s.
#   scripts/fuzz.sh [seconds] [target ...]     targets: conversions setup
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

ondivar_install_packages clang libclang-rt-14-dev
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(conversions setup)
build="$ondivar_root/build-fuzz"
jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8

CC=clang CXX=clang++ cmake -S "$ondivar_root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ \
  -DONDIVAR_BUILD_FUZZ=ON -DONDIVAR_BUILD_GUI=OFF -DONDIVAR_BUILD_TESTS=OFF -DONDIVAR_BUILD_BENCH=OFF \
  -DONDIVAR_BUILD_FILES=OFF
cmake --build "$build" --target "${targets[@]/#/fuzz_}" -j"$jobs"

# New inputs go to a working corpus in the build directory; the seeds in the
# source tree are only read. A fault leaves its input as crash-* there.
status=0
for target in "${targets[@]}"; do
  case "$target" in
    conversions) seeds="$ondivar_root/fuzz/corpus"; extra=(-max_len=512) ;;
    setup) seeds="$ondivar_root/fuzz/setup_corpus"; extra=(-max_len=8192 -dict="$ondivar_root/fuzz/setup.dict") ;;
    *) echo "no fuzz target '$target' (conversions, setup)" >&2; exit 1 ;;
  esac
  corpus="$build/corpus-$target"
  log="$build/fuzz-$target.log"
  mkdir -p "$corpus"
  one=0
  ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$build/fuzz/fuzz_$target" -max_total_time="$seconds" "${extra[@]}" -print_final_stats=1 \
      -artifact_prefix="$build/$target-" "$corpus" "$seeds" >"$log" 2>&1 || one=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  echo "fuzz_$target: ${runs:-unknown} executions in ${seconds} s"
  if [ "$one" -ne 0 ]; then
    tail -n 40 "$log" >&2
    echo "fuzz_$target found a fault (status $one); its input is in $build/" >&2
    status=$one
  fi
done
exit "$status"
