#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds Ondivar's Debian packages into
# build/ondivar_<version>_<arch>.deb and (the Python module)
# build/python3-ondivar_<version>_<arch>.deb (CPack, from the install rules)
# and checks them with lintian, which must report no error and no warning.
#   scripts/package.sh [BUILD_DIR]
# Install them with: apt-get install ./build/ondivar_*.deb ./build/python3-ondivar_*.deb
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

build=${1:-$ondivar_root/build}
ondivar_install_packages
ondivar_package "$build"
