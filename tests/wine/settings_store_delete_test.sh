#!/usr/bin/env bash
# settings_store_delete_test.sh SANDBOX WDRIVE_EXE TONVARI_SIM_EXE STANDIN_EXE SHOTS_DIR:
# the rule overview's deletion in a managed layout with the stand-in engine
# as VarnoLauncher.exe. A rule the store holds is deleted in the store first
# and then here; a deletion the store leaves pending keeps the local file
# until a poll of the settings window confirms it, and the open overview
# follows; this seat's own rule with a switcher placement leaves the store
# and keeps only the placement here. Screenshots of the overview go to
# SHOTS_DIR.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/lib.sh"
wine_window_setup "$1" "$2"
managed_layout "$3" "$4" "$5"
mkdir -p "$STORE/MachineOverrides"
printf '%s\n' '{"version": 3, "apply_on_start": false, "switcher_theme": "glass-dock", "profiles": {}}' \
  >"$SETTINGS/Tonvari.config.json"
cp "$SETTINGS/Tonvari.config.json" "$STORE/Tonvari.config.json"
CLASS=TonvariWindowV2
OVERVIEW=TonvariRuleOverviewV1

status() { wdrive text "$CLASS" 1001 | tr -d '\r'; }
script() { printf '%s\n' "$@" >"$ROOT/standin-script.jsonl"; }
json() { python3 -c "import json,sys; d=json.load(open(sys.argv[1],encoding='utf-8-sig')); print($2)" "$1"; }
rows() { wdrive list-items "$OVERVIEW" 610 | tr -d '\r'; }
row_count() { rows | grep -c . || true; }
# The overview's row whose file column is NAME, by index.
row_of() { rows | awk -F '\t' -v f="$1" '$NF == f {print NR - 1; found = 1} END {exit !found}'; }
shot() {
  local out=$1 l t r b
  read -r l t r b < <(wdrive rect "$OVERVIEW")
  screenshot "$WORK/screen.png"
  convert "$WORK/screen.png" -crop "$((r - l))x$((b - t))+$l+$t" +repage "$out"
}
# Selects the row of NAME, presses 612 and answers yes to the question, which
# must say that the store deletes first.
delete_row() {
  local name=$1 index question
  index=$(row_of "$name") || fail "no row for $name in: $(rows)"
  wdrive list-select "$OVERVIEW" 610 "$index"
  wait_for -t 10 eval '[[ $(wdrive enabled "$OVERVIEW" 612 | tr -d "\r") == 1 ]]' || fail "$name cannot be deleted"
  wdrive command "$OVERVIEW" 612 0
  question=$(wdrive box-wait "$OVERVIEW" 5000 | tr -d '\r') || fail "no delete question for $name"
  # The box can be found a moment before its caption is set.
  wait_for -t 5 eval '[[ $(wdrive box-caption "$OVERVIEW" | tr -d "\r") == "설정 삭제 확인" ]]' ||
    fail "question caption '$(wdrive box-caption "$OVERVIEW")'"
  [[ $question == "다음 설정을 삭제하시겠습니까?"*"$name"$'\n\n서버 저장을 확인한 뒤 이 PC의 설정 폴더에서도 삭제합니다.' ]] ||
    fail "delete question '$question'"
  wdrive box-answer "$OVERVIEW" IDYES
}
# The number of save requests the engine received that delete NAME.
deletions_of() { grep -c -- "\"deletedPaths\":\[\"Tonvari/MachineOverrides/$1\"\]" "$ENGINE_LOG" 2>/dev/null || true; }
# Device searches ended so far (the diagnostic log's scan.complete lines).
scans() { tr -d '\r' <"$ROOT/Tonvari.diagnostic.log" 2>/dev/null | grep -c ' scan\.complete ' || true; }
# The settings window's status moved on from BEFORE to the deletion's text,
# or to the result of a device search (one follows a deletion) that ended
# after SCANS searches had: two searches' results can read alike to the
# millisecond, so a result is no sign of moving on by its text.
status_moved() {
  local now
  now=$(status)
  [[ $now != "$1" && $now == *"$2"* ]] || { [[ $now == "장치 "*"개 검색 완료 "* ]] && (($(scans) > $3)); }
}

wine_start settings "$EXE" --settings
wdrive wait-visible "$CLASS" 20000 >/dev/null || fail "no settings window"
wait_device_search "$CLASS"
wdrive command "$CLASS" 323 0
wait_for -t 10 eval '[[ $(wdrive visible "$CLASS" 206 | tr -d "\r") == 1 ]]' || fail "no store buttons on page 2"
# This seat's own rule file: saving for this seat names it.
wdrive set-check "$CLASS" 314 1
wdrive press "$CLASS" 205
wait_for -t 20 eval '[[ $(status) == "이 PC에 저장 완료 · "* ]]' || fail "seat save status: $(status)"
own_path=$(ls "$RULES"/*.json | head -1)
OWN=$(basename "$own_path")
PC=$(json "$own_path" 'd["machine_name"]')

# Three rules, each here and in the store: another PC's, a seat-number
# group, and this seat's own with a switcher placement.
other='{"version": 1, "enabled": true, "machine_name": "OTHER-PC", "settings": {"startup_mode": "headset"}}'
group="{\"version\": 1, \"enabled\": true, \"target_mode\": \"seat\", \"target_values\": [\"99\"], \"settings\": {\"startup_mode\": \"usb\"}}"
mine="{\"version\": 1, \"enabled\": true, \"machine_name\": \"$PC\", \"settings\": {\"startup_mode\": \"usb\"}, \"switcher_placement\": {\"position\": \"custom\", \"x\": 40, \"y\": 60, \"locked\": true}}"
GROUP=GROUP-SEAT-0123456789ab.json
for dir in "$RULES" "$STORE/MachineOverrides"; do
  printf '%s\n' "$other" >"$dir/OTHER-PC.json"
  printf '%s\n' "$group" >"$dir/$GROUP"
  printf '%s\n' "$mine" >"$dir/$OWN"
done

wdrive command "$CLASS" 319 0
wdrive wait-visible "$OVERVIEW" 10000 >/dev/null || fail "319 opened no overview"
((($(row_count)) == 4)) || fail "the overview lists: $(rows)"
shot "$SHOTS/overview-before-delete.png"

# ---- a rule the store holds: gone there, then here ------------------------------------------------
before=$(status)
scans_before=$(scans)
delete_row OTHER-PC.json
wait_for -t 30 eval '[[ ! -e "$RULES/OTHER-PC.json" ]]' || fail "the local file stayed: $(status)"
[[ -e $STORE/MachineOverrides/OTHER-PC.json ]] && fail "the store still holds OTHER-PC.json"
(($(deletions_of OTHER-PC.json) == 1)) || fail "the engine got $(deletions_of OTHER-PC.json) deletions of OTHER-PC.json: $(grep -o "\"deletedPaths\":[^]]*]" "$ENGINE_LOG")"
wait_for -t 10 eval '(($(row_count) == 3))' || fail "the overview did not refresh: $(rows)"
row_of OTHER-PC.json >/dev/null && fail "OTHER-PC.json is still listed"
wait_for -t 10 status_moved "$before" "[성공]" "$scans_before" || fail "settings status after the deletion: $(status)"
[[ $(wdrive text "$OVERVIEW" 615 | tr -d '\r') == "저장된 설정 3개   |"* ]] || fail "summary '$(wdrive text "$OVERVIEW" 615)'"

# ---- the store leaves the deletion pending: the local file stays until a poll confirms ---------------
# The polls answer "pending" until the test empties the script (seven of the
# gate's eight polls), so that a slow machine still sees the pending state.
held='{"for":"apply-status","commit":"later"}'
script '{"for":"apply","status":"pending","commit":"later"}' "$held" "$held" "$held" "$held" "$held" "$held" "$held"
polls0=$(grep -c '"action":"apply-status"' "$ENGINE_LOG" || true)
delete_row "$GROUP"
wait_for -t 30 eval '[[ $(wdrive text "$OVERVIEW" 614 | tr -d "\r") == *"처음 요청 "* ]]' ||
  fail "overview details while pending: '$(wdrive text "$OVERVIEW" 614)'"
[[ -e $RULES/$GROUP ]] || fail "a pending deletion removed the local file"
[[ -e $STORE/MachineOverrides/$GROUP ]] || fail "the stand-in committed a deletion it was told to leave pending"
wait_for -t 10 eval '[[ $(status) == *"결과 자동 확인 중"* ]]' || fail "settings status while pending: $(status)"
shot "$SHOTS/overview-delete-pending.png"
[[ -e $RULES/$GROUP ]] || fail "the local file went while the store still answered pending"
: >"$ROOT/standin-script.jsonl"
wait_for -t 30 eval '[[ ! -e "$RULES/$GROUP" ]]' || fail "the confirmed deletion left the local file: $(status)"
(($(grep -c '"action":"apply-status"' "$ENGINE_LOG") > polls0)) || fail "confirmed without a poll"
[[ -e $STORE/MachineOverrides/$GROUP ]] && fail "the store still holds $GROUP after the confirmation"
wait_for -t 10 eval '[[ $(status) == *"처음 요청 결과 확인 완료"* ]]' || fail "settings status after the confirmation: $(status)"
wait_for -t 10 eval '(($(row_count) == 2))' || fail "the open overview did not follow the confirmation: $(rows)"
row_of "$GROUP" >/dev/null && fail "$GROUP is still listed"

# ---- this seat's own rule with a placement: gone in the store, only the placement kept here ---------
before=$(status)
scans_before=$(scans)
delete_row "$OWN"
wait_for -t 30 eval '[[ ! -e "$STORE/MachineOverrides/$OWN" ]]' || fail "the store still holds $OWN: $(status)"
wait_for -t 10 eval '[[ $(json "$RULES/$OWN" "d[\"enabled\"]") == False ]]' || fail "the own rule was not rewritten: $(cat "$RULES/$OWN")"
[[ $(json "$RULES/$OWN" 'sorted(k for k in d if d[k] not in (None, [], {})), d["machine_name"], d["switcher_placement"]["x"], d["switcher_placement"]["y"]') == "['enabled', 'local_ips', 'machine_name', 'switcher_placement', 'version'] $PC 40 60" ]] ||
  fail "the kept file has $(cat "$RULES/$OWN")"
wait_for -t 10 eval '(($(row_count) == 1))' || fail "the overview did not refresh after the own rule: $(rows)"
[[ $(rows) == $'현재 적용\t매장 공용\t전체 자리\t'* ]] || fail "the remaining row '$(rows)'"
wait_for -t 10 status_moved "$before" "[성공]" "$scans_before" || fail "settings status after the own rule: $(status)"
shot "$SHOTS/overview-after-delete.png"

wdrive command "$OVERVIEW" 613 0
wdrive wait-gone "$OVERVIEW" 10000 >/dev/null || fail "613 did not close the overview"
wdrive close "$CLASS"
if wdrive box-wait "$CLASS" 3000 >/dev/null 2>&1; then wdrive box-answer "$CLASS" IDYES; fi
wdrive wait-gone "$CLASS" 10000 >/dev/null || fail "the window did not close"
wine_wait_exit settings 30 || fail "the settings process did not end"
wait_file_contains "$ENGINE_LOG" "^end of input" 10 || fail "the engine did not see the end of its input"
echo "screenshots in $SHOTS"
