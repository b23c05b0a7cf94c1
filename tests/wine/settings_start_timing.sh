#!/usr/bin/env bash
# settings_start_timing.sh [BUILD_DIR] [RUNS] [FILES] [EXE...]: the settings
# window's start, a page switch and the device lists filled, under Wine
# (tests/wine/settings_start_probe.cpp says what each number spans). Runs the
# test variant (Tonvari-sim.exe, the built-in PC-room seat) RUNS (8) times on
# the build tree's Wine sandbox and display, and prints the probe's lines.
#
# With FILES (a number above 0) the runs are interleaved instead: each of the
# RUNS rounds starts every EXE (the build tree's Tonvari-sim.exe unless
# given) once over a rule folder of FILES store-like rule files (seat rules
# of other PCs, as tests/wine/rule_overview_timing.sh writes them) and once
# over none, and the medians of each case are printed at the end.
# A measurement, not a test.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(realpath "${1:-$root/build/windows}")
runs=${2:-8}
files=${3:-0}
shift $(($# < 3 ? $# : 3))
exes=()
for e in "${@:-$build/Tonvari-sim.exe}"; do exes+=("$(realpath "$e")"); done
probe=$build/settings_window/settings_start_probe.exe
[[ -f ${exes[0]} && -f $probe && -f $build/tests/wine/driver/wdrive.exe ]] ||
  { echo "build Tonvari-sim, settings_start_probe and wdrive first" >&2; exit 2; }
. "$root/tests/wine/lib.sh"
wine_window_setup "$build/wine" "$build/tests/wine/driver/wdrive.exe"
export WINEDEBUG=-all
unset TONVARI_SIM_MACHINE
run_probe() {  # EXE_COPY RUNS
  "$WINE" "$probe" "$(winpath "$1")" "$2" </dev/null 2> >(grep -v "FS volume label" >&2 || true) | tr -d "\r"
}

if [[ $files == 0 ]]; then
  cp "${exes[0]}" "$WORK/Tonvari.exe"
  mkdir -p "$WORK/Settings"
  export TONVARI_SETTINGS_DIR="$(winpath "$WORK/Settings")"
  run_probe "$WORK/Tonvari.exe" "$runs"
  exit 0
fi

# Two settings folders with the same shared file, one of them with the rules.
for set in none rules; do
  mkdir -p "$WORK/$set/MachineOverrides"
  printf '%s\n' '{"apply_on_start": false}' >"$WORK/$set/Tonvari.config.json"
done
for i in $(seq 1 "$files"); do
  printf '{"version": 1, "enabled": true, "target_mode": "seat", "target_values": ["PC-%04d"], "settings": {"startup_mode": "headset", "startup_mode_guard_seconds": 10}, "profiles": {"headset": {"output": {"flow": 0, "name_hint": "Headset %d"}}}}\n' "$i" "$i" \
    >"$WORK/rules/MachineOverrides/GROUP-SEAT-$(printf '%012x' "$i").json"
done
# Each program in a folder of its own, so that each has its own log.
for n in "${!exes[@]}"; do
  mkdir -p "$WORK/exe$n"
  cp "${exes[$n]}" "$WORK/exe$n/Tonvari.exe"
done
results=$WORK/results.txt
: >"$results"
for round in $(seq 1 "$runs"); do
  for n in "${!exes[@]}"; do
    for set in none rules; do
      export TONVARI_SETTINGS_DIR="$(winpath "$WORK/$set")"
      # The probe finds its lines by the process id, which Wine gives again.
      rm -f "$WORK/exe$n"/Tonvari.diagnostic.log* "$WORK/exe$n"/Tonvari.log*
      line=$(run_probe "$WORK/exe$n/Tonvari.exe" 1 | grep '^run 1:')
      echo "round $round, exe $n, $set: ${line#run 1: }"
      echo "$n $set ${line#run 1: }" >>"$results"
    done
  done
done
echo "medians of $runs rounds (exe 0..$((${#exes[@]} - 1)): ${exes[*]}; rules: $files files):"
python3 - "$results" <<'PY'
import re, statistics, sys
cases = {}
for line in open(sys.argv[1]):
    exe, case, rest = line.split(" ", 2)
    values = dict((k, float(v)) for k, v in re.findall(r"(\w+) ([-+]?[\d.]+) ms", rest))
    cases.setdefault((exe, case), []).append(values)
for (exe, case), rows in sorted(cases.items()):
    keys = ["created", "window", "painted", "page", "scan", "lists"]
    print(f"exe {exe} {case:5}: " + ", ".join(f"{k} {statistics.median(r[k] for r in rows):.0f} ms" for k in keys))
PY
