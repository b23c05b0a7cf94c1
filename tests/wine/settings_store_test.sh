#!/usr/bin/env bash
# settings_store_test.sh SANDBOX WDRIVE_EXE TONVARI_SIM_EXE STANDIN_EXE SHOTS_DIR:
# the settings window's store buttons in a managed layout with the stand-in
# engine as VarnoLauncher.exe: a save (the store holds the file, the local
# file is committed, the switcher reloads), a pending save polled every 3 s
# until confirmed, a rejected save that resends nothing, a reload that
# installs the store's set and one refused with nothing written, a pending
# save whose polls stop at the gate's limit (a device search then leaves the
# reload off), and closing the window while it is pending (its own question,
# then the engine ends). Screenshots of the header's store states go to
# SHOTS_DIR.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/lib.sh"
wine_window_setup "$1" "$2"
managed_layout "$3" "$4" "$5"
printf '%s\n' '{"version": 3, "apply_on_start": false, "switcher_theme": "glass-dock", "switcher_always_on_top": false, "profiles": {}}' \
  >"$SETTINGS/Tonvari.config.json"
CLASS=TonvariWindowV2
SWITCHER=TonvariDockV1

status() { wdrive text "$CLASS" 1001 | tr -d '\r'; }
status_has() { [[ $(status) == *"$1"* ]]; }
script() { printf '%s\n' "$@" >"$ROOT/standin-script.jsonl"; }
count() { grep -c -- "$1" "$ENGINE_LOG" 2>/dev/null || true; }
folder_hash() { (cd "$SETTINGS" && find . -type f -print0 | sort -z | xargs -0 sha256sum | sha256sum); }
# The header band (60 logical units at 96 DPI) of the window's client area.
header_shot() {
  local out=$1 l t r b
  read -r l t r b < <(wdrive client "$CLASS")
  screenshot "$WORK/screen.png"
  convert "$WORK/screen.png" -crop "$((r - l))x60+$l+$t" +repage "$out"
}

# The switcher of the same layout, to see that a save tells it to reload.
wine_start switcher "$EXE" --switcher
wdrive wait-visible "$SWITCHER" 20000 >/dev/null || fail "no switcher window"
(($(wdrive exstyle "$SWITCHER") & 0x8)) && fail "the switcher starts topmost"

wine_start settings "$EXE" --settings
wdrive wait-visible "$CLASS" 20000 >/dev/null || fail "no settings window"
wait_device_search "$CLASS"
wdrive command "$CLASS" 323 0
for id in 206 207; do
  wdrive children "$CLASS" | tr -d '\r' | awk -v id=$id '$1 == id && $3 == "visible" {f = 1} END {exit !f}' ||
    fail "button $id is not on page 2 of a managed layout"
done
header_shot "$SHOTS/header-unverified.png"

# ---- 206: saved ---------------------------------------------------------------------------------
wdrive set-check "$CLASS" 307 1
wdrive command "$CLASS" 206 0
wait_for -t 30 status_has "이 PC 파일 저장 완료" || fail "save: status '$(status)'"
grep -q '"switcher_always_on_top": true' "$STORE/Tonvari.config.json" || fail "the store does not hold the save"
cmp -s "$STORE/Tonvari.config.json" "$SETTINGS/Tonvari.config.json" || fail "the local file is not the saved one"
wait_for -t 10 eval '(($(wdrive exstyle "$SWITCHER") & 0x8))' || fail "the switcher did not reload the saved configuration"
[[ $(wdrive enabled "$CLASS" 207) == 1 ]] || fail "207 disabled after a confirmed save"
# The switcher is topmost now and would cover the header.
wine_stop switcher
wdrive wait-gone "$SWITCHER" 10000 >/dev/null || fail "the switcher stayed"
header_shot "$SHOTS/header-verified.png"

# ---- a pending save, polled every 3 s until confirmed ---------------------------------------------
# The edits from here on are the guard seconds: a check box of the switcher
# page would show the draft in a switcher started for the preview, and its
# answer would take the status line.
script '{"for":"apply","status":"pending","commit":"later"}'
wdrive set-text "$CLASS" 327 5 >/dev/null
start=$(date +%s%N)
wdrive command "$CLASS" 206 0
wait_for -t 20 status_has "결과 자동 확인 중" || fail "pending: status '$(status)'"
status_has "서버 저장 대기/부분 완료 · 편집 내용 유지" || fail "pending label: '$(status)'"
[[ $(wdrive enabled "$CLASS" 207) == 0 ]] || fail "207 enabled while a save is pending"
grep -q '"startup_mode_guard_seconds": 5' "$SETTINGS/Tonvari.config.json" && fail "the local file changed before the confirmation"
wait_for -t 20 status_has "처음 요청 결과 확인 완료 · 추가 편집 내용 유지 · 실제 장치 적용은 별도" || fail "confirm: '$(status)'"
confirmed_ms=$((($(date +%s%N) - start) / 1000000))
((confirmed_ms >= 2500)) || fail "confirmed after ${confirmed_ms} ms, before the first 3 s tick"
grep -q '"startup_mode_guard_seconds": 5' "$SETTINGS/Tonvari.config.json" || fail "confirmed, but the local file was not committed"
echo "pending save confirmed by the first poll after ${confirmed_ms} ms"

# ---- a rejected save: its text, nothing resent --------------------------------------------------
script '{"for":"apply","status":"failed","acceptance":"not-accepted","message":"매장 규칙 위반으로 거절"}'
wdrive set-text "$CLASS" 327 6 >/dev/null
applies=$(count '"action":"apply"')
wdrive command "$CLASS" 206 0
wait_for -t 20 status_has "매장 규칙 위반으로 거절" || fail "rejected: '$(status)'"
resent=$(count '"action":"apply-status"')
# Two ticks of the poll timer would have gone by: nothing more reaches the engine.
wait_for -t 7 eval '(($(count "\"action\"") > applies + 1 + resent))' && fail "a rejected save was sent again"
(($(count '"action":"apply"') == applies + 1)) || fail "the rejected save went out $(($(count '"action":"apply"') - applies)) times"

# ---- 207: the store's set installed; a bad set refused with nothing written --------------------------
mkdir -p "$STORE/MachineOverrides"
printf '{\n  "version": 1,\n  "enabled": false,\n  "profiles": {}\n}' >"$STORE/MachineOverrides/OTHER-PC.json"
wdrive command "$CLASS" 207 0
# The rejected draft is still unsaved: the reload asks before it replaces it.
[[ $(wdrive box-wait "$CLASS" | tr -d '\r') == "서버에서 다시 불러오면 저장하지 않은 편집 내용이 바뀝니다. 계속할까요?" ]] || fail "no reload question"
wdrive box-answer "$CLASS" IDYES
wait_for -t 30 cmp -s "$STORE/MachineOverrides/OTHER-PC.json" "$SETTINGS/MachineOverrides/OTHER-PC.json" ||
  fail "reload did not install: '$(status)'"
wait_for -t 10 eval '[[ $(wdrive text "$CLASS" 207) == "서버에서 다시 불러오기" && $(wdrive enabled "$CLASS" 207) == 1 ]]' ||
  fail "reload did not end"
status_has "미완료" && fail "reload: '$(status)'"
printf '{}' >"$STORE/MachineOverrides/bad name.json"
before=$(folder_hash)
wdrive command "$CLASS" 207 0
wait_for -t 30 status_has "서버 설정 불러오기 미완료 · 편집 내용 유지 · 이 PC에 저장 가능: " || fail "bad set: '$(status)'"
status_has "bad name.json" || fail "the refusal does not name the file: '$(status)'"
[[ $(folder_hash) == "$before" ]] || fail "a refused set changed the local files"
rm -f "$STORE/MachineOverrides/bad name.json"

# ---- a save that stays pending: the polls stop at the gate's limit -------------------------------------
script '{"for":"apply","status":"pending","commit":"never"}'
polls0=$(count '"action":"apply-status"')
wdrive set-text "$CLASS" 327 7 >/dev/null
wdrive command "$CLASS" 206 0
wait_for -t 20 status_has "결과 자동 확인 중" || fail "pending (2): '$(status)'"
header_shot "$SHOTS/header-pending.png"
# The polls are timed by the engine's log alone: a look at the window takes a
# Wine process, which on a loaded machine would blur the gaps by its own time.
times=()
seen=$polls0
end=$((SECONDS + 60))
while ((seen - polls0 < 8 && SECONDS < end)); do
  n=$(count '"action":"apply-status"')
  if ((n > seen)); then
    times+=("$(date +%s%N)")
    seen=$n
  fi
  sleep 0.05
done
wait_for -t 20 status_has "자동 확인 시간 종료 · 처음 요청과 편집 내용 유지" || fail "the polls did not stop: '$(status)'"
polls=$(($(count '"action":"apply-status"') - polls0))
((polls == 8)) || fail "$polls polls, not 8"
for ((i = 1; i < ${#times[@]}; i++)); do
  gap=$(((times[i] - times[i - 1]) / 1000000))
  ((gap >= 2500 && gap <= 4500)) || fail "poll $i came ${gap} ms after the one before"
done
echo "gate: $polls polls, ${#times[@]} seen, last gap ${gap:-?} ms"
[[ $(wdrive enabled "$CLASS" 207) == 0 ]] || fail "207 enabled with the save still pending"
# A device search that ends while the save is pending shows the pending text
# again and leaves 207 off (206 on: no poll runs).
wdrive command "$CLASS" 204 0
searched() { ! status_has "자동 확인 시간 종료" && status_has "서버 저장 대기/부분 완료 · 편집 내용 유지" && [[ $(wdrive enabled "$CLASS" 110) == 1 ]]; }
wait_for -t 20 searched || fail "search during a pending save: '$(status)'"
[[ $(wdrive enabled "$CLASS" 207) == 0 ]] || fail "a search enabled 207 with the save still pending"
[[ $(wdrive enabled "$CLASS" 206) == 1 ]] || fail "206 off after a search with no poll running"

# ---- closing while the save is pending: its own question, then the engine ends -------------------------
wdrive close "$CLASS"
question=$(wdrive box-wait "$CLASS" | tr -d '\r')
[[ $question == "매장 서버 저장 결과를 아직 확인하지 못했습니다."* ]] || fail "close question '$question'"
wdrive box-answer "$CLASS" IDNO
wdrive wait-visible "$CLASS" 2000 >/dev/null || fail "no kept the window"
wdrive close "$CLASS"
wdrive box-wait "$CLASS" >/dev/null || fail "no second close question"
wdrive box-answer "$CLASS" IDYES
# The draft (313 edited after the last confirmed save) asks next.
if wdrive box-wait "$CLASS" 3000 >/dev/null 2>&1; then wdrive box-answer "$CLASS" IDYES; fi
wdrive wait-gone "$CLASS" 10000 >/dev/null || fail "the window did not close"
wine_wait_exit settings 30 || fail "the settings process did not end"
wait_file_contains "$ENGINE_LOG" "^end of input" 10 || fail "the engine did not see the end of its input"
echo "screenshots in $SHOTS"
