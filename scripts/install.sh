#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what the build needs, builds Ondivar and installs it under a
# prefix: the program, the About document, the desktop entry, the icon and
# the AppStream metainfo.
#
#   scripts/install.sh [PREFIX [BUILD_DIR]]
#
# PREFIX defaults to /usr/local, BUILD_DIR to build/ in the repository.
# A prefix the user cannot write to is installed into with sudo. DESTDIR,
# when set, is honoured (for staging a package).
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

if [ $# -gt 2 ] || [ "${1:-}" = "-h" ] || [ "${1:-}" = "--help" ]; then
  echo "usage: $0 [PREFIX [BUILD_DIR]]" >&2
  exit 2
fi
prefix=${1:-/usr/local}
build=${2:-$ondivar_root/build}
# The desktop entry names the installed files by absolute path.
case $prefix in
  /*) ;;
  *) prefix="$(pwd)/$prefix" ;;
esac

ondivar_install_packages
ondivar_build "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo

# The nearest directory that exists tells whether the install needs root.
target="${DESTDIR:-}$prefix"
while [ ! -e "$target" ]; do target=$(dirname "$target"); done
sudo=()
if [ ! -w "$target" ] && [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "cannot write to $target and there is no sudo" >&2; exit 1; }
  sudo=(sudo --preserve-env=DESTDIR)
fi
"${sudo[@]}" cmake --install "$build" --prefix "$prefix"
echo "Installed Ondivar under $prefix. Desktop menus list it under Education and Science"
echo "when they search $prefix/share (/usr/local/share, /usr/share and ~/.local/share by default)."
