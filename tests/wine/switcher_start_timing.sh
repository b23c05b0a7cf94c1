#!/usr/bin/env bash
# switcher_start_timing.sh [BUILD_DIR] [RUNS]: the switcher's start under Wine,
# from process creation to its face, beside the same process ending right
# after its instance lock (tests/wine/switcher_start_probe.cpp says what each
# number spans). Runs the test variant (Tonvari-sim.exe, the built-in
# PC-room seat) RUNS (10) times on the build tree's Wine sandbox and display
# with the compositor, and prints the probe's lines.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(realpath "${1:-$root/build/windows}")
runs=${2:-10}
probe=$build/switcher/switcher_start_probe.exe
[[ -f $build/Tonvari-sim.exe && -f $probe && -f $build/tests/wine/driver/wdrive.exe ]] ||
  { echo "build Tonvari-sim, switcher_start_probe and wdrive first" >&2; exit 2; }
. "$root/tests/wine/lib.sh"
wine_window_setup "$build/wine" "$build/tests/wine/driver/wdrive.exe"
export WINEDEBUG=-all
unset TONVARI_SIM_MACHINE
cp "$build/Tonvari-sim.exe" "$WORK/Tonvari.exe"
mkdir -p "$WORK/Settings"
export TONVARI_SETTINGS_DIR="$(winpath "$WORK/Settings")"
"$WINE" "$probe" "$(winpath "$WORK/Tonvari.exe")" "$runs" </dev/null 2> >(grep -v "FS volume label" >&2) | tr -d "\r"
