#!/usr/bin/env bash
# rule_overview_timing.sh [BUILD_DIR] [FILES] [RUNS] [EXE]: how long the rule
# overview takes to open over FILES rule files (1,000 unless told) under
# Wine, RUNS (7) times in one settings window; tests/wine/rule_overview_probe.cpp
# says what each number spans. EXE is the program to time (the build tree's
# Tonvari-sim.exe unless told), on the build tree's Wine sandbox and display.
# A measurement, not a test.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(realpath "${1:-$root/build/windows}")
FILES=${2:-1000}
RUNS=${3:-7}
exe=$(realpath "${4:-$build/Tonvari-sim.exe}")
probe=$build/settings_window/rule_overview_probe.exe
[[ -f $exe && -f $probe && -f $build/tests/wine/driver/wdrive.exe ]] ||
  { echo "build Tonvari-sim, rule_overview_probe and wdrive first" >&2; exit 2; }
. "$root/tests/wine/lib.sh"
wine_window_setup "$build/wine" "$build/tests/wine/driver/wdrive.exe"
export WINEDEBUG=-all
unset TONVARI_SIM_MACHINE
cp "$exe" "$WORK/Tonvari.exe"
SET="$WORK/Settings"
mkdir -p "$SET/MachineOverrides"
export TONVARI_SETTINGS_DIR="$(winpath "$SET")"
printf '%s\n' '{"apply_on_start": false}' >"$SET/Tonvari.config.json"
for i in $(seq 1 "$FILES"); do
  printf '{"version": 1, "enabled": true, "target_mode": "seat", "target_values": ["PC-%04d"], "settings": {"startup_mode": "headset", "startup_mode_guard_seconds": 10}, "profiles": {"headset": {"output": {"flow": 0, "name_hint": "Headset %d"}}}}\n' "$i" "$i" \
    >"$SET/MachineOverrides/GROUP-SEAT-$(printf '%012x' "$i").json"
done
"$WINE" "$probe" "$(winpath "$WORK/Tonvari.exe")" "$RUNS" </dev/null 2> >(grep -v "FS volume label" >&2) | tr -d "\r"
