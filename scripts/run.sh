#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds the two programs, ondivar and ondivar-run
# (only they: scripts/test.sh builds the tests, scripts/bench.sh the
# benchmarks), and starts Ondivar with the arguments given (ondivar --help
# lists them). The About page reads About.html from the working directory,
# so the program starts in the repository's root.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

ondivar_install_packages
build="$ondivar_root/build"
# A tree configured for this build type is configured again by the build
# itself when a CMake file changed; a configure costs half a second.
if ! grep -qx 'CMAKE_BUILD_TYPE:STRING=RelWithDebInfo' "$build/CMakeCache.txt" 2>/dev/null; then
  cmake -S "$ondivar_root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --target ondivar_programs -j"$(nproc)"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "Built $build/ondivar and $build/ondivar-run, but there is no display to show it on (DISPLAY is unset)." >&2
  exit 1
fi
cd "$ondivar_root"
exec "$build/ondivar" "$@"
