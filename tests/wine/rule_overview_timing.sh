#!/usr/bin/env bash
# rule_overview_timing.sh SANDBOX WDRIVE_EXE TONVARI_SIM_EXE [FILES] [RUNS]: how
# long the rule overview takes to open over FILES rule files (1,000 unless
# told): from the posted 319 until the overview is visible (its rows are
# filled before it shows), per run, next to the cost of two driver calls
# that do nothing, which every run includes. A measurement, not a test.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/lib.sh"
wine_window_setup "$1" "$2"
FILES=${4:-1000}
RUNS=${5:-5}
cp "$3" "$WORK/Tonvari.exe"
SET="$WORK/Settings"
mkdir -p "$SET/MachineOverrides"
export TONVARI_SETTINGS_DIR="$(winpath "$SET")"
printf '%s\n' '{"apply_on_start": false}' >"$SET/Tonvari.config.json"
for i in $(seq 1 "$FILES"); do
  printf '{"version": 1, "enabled": true, "target_mode": "seat", "target_values": ["PC-%04d"], "settings": {"startup_mode": "headset", "startup_mode_guard_seconds": 10}, "profiles": {"headset": {"output": {"flow": 0, "name_hint": "Headset %d"}}}}\n' "$i" "$i" \
    >"$SET/MachineOverrides/GROUP-SEAT-$(printf '%012x' "$i").json"
done
CLASS=TonvariWindowV2
OVERVIEW=TonvariRuleOverviewV1
wine_start settings "$WORK/Tonvari.exe" --settings
wdrive wait-visible "$CLASS" 20000 >/dev/null || fail "no settings window"
t0=$(date +%s%N)
wdrive title "$CLASS" >/dev/null
wdrive wait-visible "$CLASS" 1000 >/dev/null
t1=$(date +%s%N)
echo "two driver calls: $(((t1 - t0) / 1000000)) ms"
for run in $(seq 1 "$RUNS"); do
  t0=$(date +%s%N)
  wdrive command "$CLASS" 319 0
  wdrive wait-visible "$OVERVIEW" 60000 >/dev/null || fail "no overview"
  t1=$(date +%s%N)
  n=$(wdrive list-items "$OVERVIEW" 610 | wc -l)
  ((n == FILES + 1)) || fail "the overview lists $n rows"
  echo "run $run: $(((t1 - t0) / 1000000)) ms to a visible overview of $n rows"
  wdrive command "$OVERVIEW" 613 0
  wdrive wait-gone "$OVERVIEW" 10000 >/dev/null || fail "the overview stayed"
done
wdrive close "$CLASS"
wdrive wait-gone "$CLASS" 10000 >/dev/null || true
wine_wait_exit settings 30 || true
