#!/usr/bin/env bash
# tools/contact_sheet/run.sh OUT.png [BUILD_DIR]: draws the contact sheet with
# the Windows build's contact_sheet.exe under Wine, so that the overlay's text
# and lock glyph come from GDI with the Korean font mapped. It runs in the
# Wine sandbox of the build tree (BUILD_DIR/wine, see cmake/wine-env.sh;
# BUILD_DIR defaults to build/windows). A virtual display and wine server that
# this script had to start are stopped again at the end.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
if [[ $# -lt 1 || $# -gt 2 ]]; then
  echo "usage: tools/contact_sheet/run.sh OUT.png [BUILD_DIR]" >&2
  exit 2
fi
out=$(realpath -m -- "$1")
build=$(realpath -m -- "${2:-$root/build/windows}")
exe="$build/tools/contact_sheet/contact_sheet.exe"
if [[ ! -f $exe ]]; then
  echo "run.sh: $exe is missing; build it with: cmake --build --preset windows --target contact_sheet" >&2
  exit 1
fi
mkdir -p "$(dirname "$out")"

. "$root/cmake/wine-env.sh"
sandbox="$build/wine"
mkdir -p "$sandbox"
tonvari_wine_env "$sandbox"
# Whether a test run of this tree already keeps a display up: then it is left
# alone at the end.
display="" pid=""
if [[ -f $sandbox/x11 ]]; then read -r display pid <"$sandbox/x11" || true; fi
ours=1
if [[ -n $pid ]] && kill -0 "$pid" 2>/dev/null; then ours=0; fi
tonvari_wine_prepare
status=0
# Drive Z: is the root of the Linux file system in every Wine prefix.
"$WINE" "$exe" "Z:${out//\//\\}" </dev/null || status=$?
if [[ $ours == 1 ]]; then tonvari_wine_stop; fi
exit "$status"
