#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds, and runs every test: once in a normal
# build, once under AddressSanitizer and UndefinedBehaviorSanitizer. The
# window's tests run headless on Qt's offscreen platform. Between the two it
# checks an install into a temporary prefix, builds the Debian packages and
# runs lintian on them, and as root installs each package, tries the
# installed program (and imports the installed Python module) and removes
# the package again. Last it runs each fuzz target for
# ONDIVAR_FUZZ_SECONDS (20 unless told).
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

ondivar_install_packages
werror=OFF
[ -n "${CI:-}" ] && werror=ON
jobs=$(nproc)

export QT_QPA_PLATFORM=offscreen

ondivar_build "$ondivar_root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DONDIVAR_WERROR=$werror
ctest --test-dir "$ondivar_root/build" --output-on-failure -j"$jobs"

# The install into a temporary prefix (with a blank in its name, which the
# desktop entry must quote): every file in its place, the desktop entry and
# the metainfo valid, and the entry's Exec line starting the installed
# program in its Path, the directory that holds About.html.
install_prefix=
package_installed=
python_package_installed=
cleanup() {
  if [ -n "$install_prefix" ]; then rm -rf -- "$install_prefix"; fi
  if [ -n "$package_installed" ]; then
    DEBIAN_FRONTEND=noninteractive apt-get remove -y -q ondivar >/dev/null || true
  fi
  if [ -n "$python_package_installed" ]; then
    DEBIAN_FRONTEND=noninteractive apt-get remove -y -q python3-ondivar >/dev/null || true
  fi
}
trap cleanup EXIT
check_install() {
  local id=io.github.ondivar.Ondivar
  local prefix entry metainfo file exec_line path status
  install_prefix=$(mktemp -d "${TMPDIR:-/tmp}/ondivar install.XXXXXX")
  prefix=$install_prefix
  cmake --install "$ondivar_root/build" --prefix "$prefix" >/dev/null
  entry="$prefix/share/applications/$id.desktop"
  metainfo="$prefix/share/metainfo/$id.metainfo.xml"
  for file in bin/ondivar share/ondivar/About.html "share/icons/hicolor/scalable/apps/$id.svg" \
              "share/metainfo/$id.metainfo.xml" "share/applications/$id.desktop" \
              share/man/man1/ondivar.1.gz share/doc/ondivar/copyright share/doc/ondivar/changelog.gz; do
    [ -f "$prefix/$file" ] || { echo "install: $file is missing" >&2; return 1; }
  done
  desktop-file-validate --no-hints "$entry"
  appstreamcli validate --no-net "$metainfo"
  exec_line=$(sed -n 's/^Exec=//p' "$entry")
  path=$(sed -n 's/^Path=//p' "$entry")
  [ "$exec_line" = "\"$prefix/bin/ondivar\"" ] || { echo "install: Exec=$exec_line" >&2; return 1; }
  [ -f "$path/About.html" ] || { echo "install: no About.html in Path=$path" >&2; return 1; }
  # Still running after a second: it started and is in its message loop.
  status=0
  (cd "$path" && timeout 1 "$prefix/bin/ondivar") || status=$?
  [ "$status" -eq 124 ] || { echo "install: the installed program ended with status $status" >&2; return 1; }
  echo "install check passed"
}
check_install

# The package: lintian clean (scripts/package.sh), then, as root, installed
# with apt-get as a user would: the version it prints, a bad option refused
# before any window, the manual page found, and the program started from
# another directory reading the installed About.html.
check_package() {
  local version out status dir
  ondivar_package "$ondivar_root/build"
  if [ "$(id -u)" -ne 0 ]; then
    echo "package check: not root, the package is built and checked but not installed"
    return 0
  fi
  if dpkg-query -W -f='${Status}' ondivar 2>/dev/null | grep -q 'install ok installed'; then
    echo "package check: an ondivar package is installed already; the new one is not tried"
    return 0
  fi
  package_installed=yes
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q "$ondivar_deb" >/dev/null
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$ondivar_root/build/CMakeCache.txt")
  out=$(/usr/bin/ondivar --version)
  [ "$out" = "ondivar $version" ] || { echo "package: ondivar --version printed '$out'" >&2; return 1; }
  status=0
  out=$(QT_QPA_PLATFORM=offscreen timeout 10 /usr/bin/ondivar --no-such-option 2>/dev/null) || status=$?
  [ "$status" -eq 1 ] && [ -z "$out" ] || { echo "package: a bad option gave status $status" >&2; return 1; }
  [ "$(man -w ondivar)" = /usr/share/man/man1/ondivar.1.gz ] || { echo "package: no manual page" >&2; return 1; }
  desktop-file-validate --no-hints /usr/share/applications/io.github.ondivar.Ondivar.desktop
  appstreamcli validate --no-net /usr/share/metainfo/io.github.ondivar.Ondivar.metainfo.xml >/dev/null
  # Still running after a few seconds: it started and is in its message loop.
  dir=$(mktemp -d)
  status=0
  (cd "$dir" && QT_QPA_PLATFORM=offscreen strace -f -qq -e trace=openat -o "$dir/trace" \
     timeout 5 /usr/bin/ondivar) || status=$?
  if [ "$status" -ne 124 ]; then
    echo "package: the installed program ended with status $status" >&2; rm -rf -- "$dir"; return 1
  fi
  if ! grep -v ENOENT "$dir/trace" | grep -q '"/usr/share/ondivar/About.html"'; then
    echo "package: started in $dir, the program did not open /usr/share/ondivar/About.html" >&2
    rm -rf -- "$dir"; return 1
  fi
  rm -rf -- "$dir"
  DEBIAN_FRONTEND=noninteractive apt-get remove -y -q ondivar >/dev/null
  package_installed=
  echo "package check passed: $ondivar_deb"
}
check_package

# The Python module's package (lintian clean, above), as root installed with
# apt-get and imported by Debian's python3 from another directory, where
# only the installed module can be found; then removed.
check_python_package() {
  local dir out
  if [ -z "$ondivar_python_deb" ]; then
    echo "python package check: the Python module is not built"
    return 0
  fi
  if [ "$(id -u)" -ne 0 ]; then
    echo "python package check: not root, the package is built and checked but not installed"
    return 0
  fi
  if dpkg-query -W -f='${Status}' python3-ondivar 2>/dev/null | grep -q 'install ok installed'; then
    echo "python package check: a python3-ondivar package is installed already; the new one is not tried"
    return 0
  fi
  python_package_installed=yes
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q "$ondivar_python_deb" >/dev/null
  dir=$(mktemp -d)
  out=$(cd "$dir" && env -u PYTHONPATH /usr/bin/python3 -c \
        'import ondivar; print(ondivar.__file__, ondivar.Simulation(ondivar.default("dp")).run(0.1).t[-1])')
  rm -rf -- "$dir"
  case $out in
    "/usr/lib/python3/dist-packages/ondivar."*" 0.1") ;;
    *) echo "python package: import ondivar from another directory gave '$out'" >&2; return 1 ;;
  esac
  DEBIAN_FRONTEND=noninteractive apt-get remove -y -q python3-ondivar >/dev/null
  python_package_installed=
  echo "python package check passed: $ondivar_python_deb"
}
check_python_package

ondivar_build "$ondivar_root/build-sanitize" -DCMAKE_BUILD_TYPE=Debug -DONDIVAR_SANITIZE=ON \
  -DONDIVAR_WERROR=$werror
# An impossible allocation must come back as std::bad_alloc, not abort the run.
# The storm and the soak run shorter here than in the normal build above.
ONDIVAR_STORM_EVENTS=10000 ONDIVAR_SOAK_TICKS=30000 \
ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=1 \
LSAN_OPTIONS=suppressions="$ondivar_root/scripts/lsan.supp":print_suppressions=0 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$ondivar_root/build-sanitize" --output-on-failure -j"$jobs"

# The fuzz targets, built with clang, each for a bounded time.
"$ondivar_root/scripts/fuzz.sh" "${ONDIVAR_FUZZ_SECONDS:-20}"
