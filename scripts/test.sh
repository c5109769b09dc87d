#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: once in a normal
# build, once under AddressSanitizer and UndefinedBehaviorSanitizer. The
# window's tests run headless on Qt's offscreen platform.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

ondivar_install_packages
werror=OFF
[ -n "${CI:-}" ] && werror=ON
jobs=$(nproc)

export QT_QPA_PLATFORM=offscreen

ondivar_build "$ondivar_root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DONDIVAR_WERROR=$werror
ctest --test-dir "$ondivar_root/build" --output-on-failure -j"$jobs"

ondivar_build "$ondivar_root/build-sanitize" -DCMAKE_BUILD_TYPE=Debug -DONDIVAR_SANITIZE=ON \
  -DONDIVAR_WERROR=$werror
# An impossible allocation must come back as std::bad_alloc, not abort the run.
ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=1 \
LSAN_OPTIONS=suppressions="$ondivar_root/scripts/lsan.supp":print_suppressions=0 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$ondivar_root/build-sanitize" --output-on-failure -j"$jobs"
