#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: once in a normal
# build, once under AddressSanitizer and UndefinedBehaviorSanitizer; then
# runs each fuzz target for ONDIVAR_FUZZ_SECONDS (20 unless told). The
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

# The install into a temporary prefix (with a blank in its name, which the
# desktop entry must quote): every file in its place, the desktop entry and
# the metainfo valid, and the entry's Exec line starting the installed
# program in its Path, the directory that holds About.html.
install_prefix=
trap 'if [ -n "$install_prefix" ]; then rm -rf -- "$install_prefix"; fi' EXIT
check_install() {
  local id=io.github.ondivar.Ondivar
  local prefix entry metainfo file exec_line path status
  install_prefix=$(mktemp -d "${TMPDIR:-/tmp}/ondivar install.XXXXXX")
  prefix=$install_prefix
  cmake --install "$ondivar_root/build" --prefix "$prefix" >/dev/null
  entry="$prefix/share/applications/$id.desktop"
  metainfo="$prefix/share/metainfo/$id.metainfo.xml"
  for file in bin/ondivar share/ondivar/About.html "share/icons/hicolor/scalable/apps/$id.svg" \
              "share/metainfo/$id.metainfo.xml" "share/applications/$id.desktop"; do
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
