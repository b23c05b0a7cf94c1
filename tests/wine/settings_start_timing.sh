#!/usr/bin/env bash
# settings_start_timing.sh [BUILD_DIR] [RUNS]: the settings window's start,
# a page switch and the device lists filled, under Wine
# (tests/wine/settings_start_probe.cpp says what each number spans). Runs the
# test variant (Tonvari-sim.exe, the built-in PC-room seat) RUNS (8) times on
# the build tree's Wine sandbox and display, and prints the probe's lines.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(realpath "${1:-$root/build/windows}")
runs=${2:-8}
probe=$build/settings_window/settings_start_probe.exe
[[ -f $build/Tonvari-sim.exe && -f $probe && -f $build/tests/wine/driver/wdrive.exe ]] ||
  { echo "build Tonvari-sim, settings_start_probe and wdrive first" >&2; exit 2; }
. "$root/tests/wine/lib.sh"
wine_window_setup "$build/wine" "$build/tests/wine/driver/wdrive.exe"
export WINEDEBUG=-all
unset TONVARI_SIM_MACHINE
cp "$build/Tonvari-sim.exe" "$WORK/Tonvari.exe"
mkdir -p "$WORK/Settings"
export TONVARI_SETTINGS_DIR="$(winpath "$WORK/Settings")"
"$WINE" "$probe" "$(winpath "$WORK/Tonvari.exe")" "$runs" </dev/null 2> >(grep -v "FS volume label" >&2) | tr -d "\r"
