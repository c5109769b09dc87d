#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what the build needs (Debian 12 packages) and configures and builds
# into the directory given as $1 with the CMake options that follow.
# Sourced by run.sh and test.sh; safe to run again.
set -euo pipefail

ondivar_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

ondivar_install_packages() {
  # The window's font is Liberation Sans (Arial's metrics, which the form is
  # laid out for); its Japanese messages fall back to Noto Sans CJK. Qt's SVG
  # plugins draw the window's icon. The install check validates the desktop
  # entry and the metainfo; the package is built by CPack (dpkg-shlibdeps),
  # checked by lintian, and its installed program watched with strace. The
  # Python module is built with pybind11 for Debian's python3 and tested with
  # pytest; its examples need dask.distributed, GNU parallel (the sweep they
  # are checked against), nbconvert with an IPython kernel, and matplotlib.
  # Qt's translations give its own words inside Japanese messages (a file
  # error, a bad option) in Japanese.
  local packages=(cmake make g++ pkg-config libgtest-dev qt6-base-dev qt6-base-dev-tools
                  qt6-qpa-plugins libqt6svg6 libgl-dev fonts-dejavu-core fonts-liberation2 fonts-noto-cjk
                  desktop-file-utils appstream libbenchmark-dev libeigen3-dev libboost-dev libtbb-dev python3
                  qt6-svg-dev libqcustomplot-dev dpkg-dev lintian gzip strace
                  python3-dev pybind11-dev python3-numpy python3-pytest python3-distributed python3-nbconvert
                  python3-ipykernel python3-matplotlib parallel qt6-translations-l10n "$@")
  local missing=()
  local p installed
  # One query for all (one for each would cost a third of a second).
  installed=$'\n'$(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null |
                     sed -n 's/ install ok installed$//p')$'\n' || true
  for p in "${packages[@]}"; do
    [[ $installed == *$'\n'"$p"$'\n'* ]] || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "need root or sudo to install: ${missing[*]}" >&2; return 1; }
    sudo=(sudo)
  fi
  echo "installing: ${missing[*]}"
  "${sudo[@]}" apt-get update -q
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}

ondivar_build() {
  local dir=$1
  shift
  cmake -S "$ondivar_root" -B "$dir" "$@"
  cmake --build "$dir" -j"$(nproc)"
}

# Builds the Debian packages in the build directory $1 (configured and built
# as ondivar_build does), ondivar and, when the Python module is built,
# python3-ondivar, and runs lintian on each: an error or a warning fails.
# Sets ondivar_deb and ondivar_python_deb (empty without the module) to the
# packages' paths.
ondivar_package() {
  local dir=$1
  local report deb status
  ondivar_build "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo
  rm -f "$dir"/ondivar_*.deb "$dir"/python3-ondivar_*.deb
  cmake --build "$dir" --target package -j"$(nproc)"
  ondivar_deb=$(ls "$dir"/ondivar_*.deb)
  ondivar_python_deb=$(ls "$dir"/python3-ondivar_*.deb 2>/dev/null || true)
  for deb in "$ondivar_deb" $ondivar_python_deb; do
    # As root lintian says that it runs as root; that is no finding.
    status=0
    report=$(lintian --fail-on error,warning "$deb" 2>&1) || status=$?
    report=$(printf '%s\n' "$report" | grep -v '^running with root privileges is not recommended!$' || true)
    [ -z "$report" ] || printf '%s\n' "$report"
    if [ "$status" -ne 0 ]; then
      echo "lintian found errors or warnings in $deb (status $status)" >&2
      return 1
    fi
    echo "lintian: no error and no warning in $deb"
  done
}
