#!/usr/bin/env bash
# Installs what is missing, builds the program (only it: scripts/test.sh
# builds the tests, scripts/bench.sh the benchmarks) and starts Ondivar with
# the arguments given (ondivar --help lists them). The About page reads
# About.html from the working directory, so the program starts in the
# repository's root.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

ondivar_install_packages
cmake -S "$ondivar_root" -B "$ondivar_root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$ondivar_root/build" --target ondivar -j"$(nproc)"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "Built $ondivar_root/build/ondivar, but there is no display to show it on (DISPLAY is unset)." >&2
  exit 1
fi
cd "$ondivar_root"
exec "$ondivar_root/build/ondivar" "$@"
