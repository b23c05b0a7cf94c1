#!/usr/bin/env bash
# process_config_timing.sh [BUILD_DIR] [FILES] [RUNS] [EXE...]: what loading
# the configuration costs a command-line process under Wine with FILES (1,000
# unless told) store-like rule files (seat rules of other PCs, as
# tests/wine/rule_overview_timing.sh writes them), interleaved with the same
# start over none. Each of the RUNS (11) rounds runs `EXE --startup` (start,
# records, shortcut, configuration, no audio) for every EXE (the build tree's
# Tonvari.exe unless given) with the rules and without. Prints the medians,
# in milliseconds:
#   config    from the line before "process.config" (the shortcut step's) to
#             "process.config", by the times the log lines carry
#   records   "process.start" to "process.exit"
#   wall      the host's clock around the wine command
# On the build tree's Wine sandbox (and its display). A measurement, not a test.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(realpath "${1:-$root/build/windows}")
files=${2:-1000}
runs=${3:-11}
shift $(($# < 3 ? $# : 3))
exes=()
for e in "${@:-$build/Tonvari.exe}"; do exes+=("$(realpath "$e")"); done
[[ -f ${exes[0]} && -f $build/tests/wine/driver/wdrive.exe ]] || { echo "build Tonvari and wdrive first" >&2; exit 2; }
. "$root/tests/wine/lib.sh"
wine_window_setup "$build/wine" "$build/tests/wine/driver/wdrive.exe"
export WINEDEBUG=-all
unset TONVARI_SIM_MACHINE

for set in none rules; do
  mkdir -p "$WORK/$set/MachineOverrides"
  printf '%s\n' '{"apply_on_start": false}' >"$WORK/$set/Tonvari.config.json"
done
for i in $(seq 1 "$files"); do
  printf '{"version": 1, "enabled": true, "target_mode": "seat", "target_values": ["PC-%04d"], "settings": {"startup_mode": "headset", "startup_mode_guard_seconds": 10}, "profiles": {"headset": {"output": {"flow": 0, "name_hint": "Headset %d"}}}}\n' "$i" "$i" \
    >"$WORK/rules/MachineOverrides/GROUP-SEAT-$(printf '%012x' "$i").json"
done
for n in "${!exes[@]}"; do
  mkdir -p "$WORK/exe$n"
  cp "${exes[$n]}" "$WORK/exe$n/Tonvari.exe"
done
# A first start of each, untimed: Wine's own first-use costs.
for n in "${!exes[@]}"; do "$WINE" "$WORK/exe$n/Tonvari.exe" --startup </dev/null >/dev/null 2>&1 || true; done

results=$WORK/results.txt
: >"$results"
for round in $(seq 1 "$runs"); do
  for n in "${!exes[@]}"; do
    for set in none rules; do
      export TONVARI_SETTINGS_DIR="$(winpath "$WORK/$set")"
      log=$WORK/exe$n/Tonvari.diagnostic.log
      rm -f "$log" "$WORK/exe$n/Tonvari.log"
      t0=$(date +%s%N)
      "$WINE" "$WORK/exe$n/Tonvari.exe" --startup </dev/null >/dev/null 2>&1 || fail "Tonvari.exe --startup failed"
      t1=$(date +%s%N)
      echo "$n $set $(((t1 - t0) / 1000)) $log" >>"$results"
      python3 - "$log" <<'PY' >>"$results"
import sys
from datetime import datetime
def t(line):
    stamp = line.split(" ", 1)[0].rstrip("Z")
    head, frac = stamp.split(".")
    return datetime.strptime(head, "%Y-%m-%dT%H:%M:%S").timestamp() + float("0." + frac)
lines = open(sys.argv[1], encoding="utf-8").read().splitlines()
at = {}
for i, line in enumerate(lines):
    for event in ("process.start", "process.config", "process.exit"):
        if f'"event":"{event}"' in line and event not in at:
            at[event] = i
c = at["process.config"]
print(f"{(t(lines[c]) - t(lines[c - 1])) * 1000:.1f} {(t(lines[at['process.exit']]) - t(lines[at['process.start']])) * 1000:.1f}")
PY
    done
  done
done
echo "medians of $runs rounds (exe 0..$((${#exes[@]} - 1)): ${exes[*]}; rules: $files files), ms:"
python3 - "$results" <<'PY'
import statistics, sys
lines = open(sys.argv[1]).read().splitlines()
cases = {}
for head, tail in zip(lines[0::2], lines[1::2]):
    exe, case, wall, _ = head.split(" ", 3)
    config, records = map(float, tail.split())
    cases.setdefault((exe, case), []).append((config, records, float(wall) / 1000))
for (exe, case), rows in sorted(cases.items()):
    med = [statistics.median(r[k] for r in rows) for k in range(3)]
    print(f"exe {exe} {case:5}: config {med[0]:.1f}, records {med[1]:.1f}, wall {med[2]:.0f}")
PY
