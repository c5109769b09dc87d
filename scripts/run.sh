#!/usr/bin/env bash
# Installs what is missing, builds, and starts Ondivar. The About page reads
# About.html from the working directory, so the program starts in the
# repository's root.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

ondivar_install_packages
ondivar_build "$ondivar_root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "Built $ondivar_root/build/ondivar, but there is no display to show it on (DISPLAY is unset)." >&2
  exit 1
fi
cd "$ondivar_root"
exec "$ondivar_root/build/ondivar" "$@"
