#!/usr/bin/env bash
# settings_close_test.sh SANDBOX WDRIVE_EXE TONVARI_SIM_EXE STANDIN_EXE: the
# settings window can always be left and answers at once.
# - Closed during a slow device search, it lets its instance lock go: a new
#   --settings started while the old process still waits for its search opens
#   a window.
# - Closed while a mode is being applied, the box says so (no store text).
# - In a managed layout with the stand-in engine: a confirmed save, a reload
#   and a failed save whose messages are up to 64 MiB leave the window
#   answering within 100 ms all along, show the messages bounded with the
#   newest status line in view, and write no long line to the diagnostic log.
# - An engine that never sends "ready": after 30 s a close offers to stop
#   waiting; yes ends the process with every local file as it was.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/lib.sh"
wine_window_setup "$1" "$2"
CLASS=TonvariWindowV2
text() { wdrive text "$CLASS" "$1" | tr -d '\r'; }
status() { text 1001; }
status_has() { [[ $(status) == *"$1"* ]]; }

# ---- closed during a slow search: the next start opens a window -----------------------------------
mkdir -p "$WORK/plain/Settings"
cp "$3" "$WORK/plain/Tonvari.exe"
printf '%s\n' '{"apply_on_start": false, "switcher_theme": "glass-dock"}' >"$WORK/plain/Settings/Tonvari.config.json"
SEAT="$WORK/seat.json"
cp "$here/../seats/pc-room.json" "$SEAT"
python3 - "$SEAT" <<'PY'
import json, sys
seat = json.load(open(sys.argv[1]))
# Each search lasts longer than the process waits for it at the end (5 s).
seat["slow_ms"] = {"EnumAudioEndpoints": 6000, "SetDefaultEndpoint": 1000}
json.dump(seat, open(sys.argv[1], "w"), ensure_ascii=False)
PY
export TONVARI_SETTINGS_DIR="$(winpath "$WORK/plain/Settings")" TONVARI_SIM_MACHINE="$(winpath "$SEAT")"
wine_start first "$WORK/plain/Tonvari.exe" --settings
wdrive wait-visible "$CLASS" 20000 >/dev/null || fail "no settings window"
first_pid=$(wdrive pid "$CLASS" | tr -d '\r')
[[ $(status) == "검색 중..."* ]] || fail "no search running: '$(status)'"
wdrive close "$CLASS"
wdrive wait-gone "$CLASS" 10000 >/dev/null || fail "the window did not close during the search"
wine_start second "$WORK/plain/Tonvari.exe" --settings
wdrive wait-visible "$CLASS" 20000 >/dev/null || fail "a start right after closing opened no window"
second_pid=$(wdrive pid "$CLASS" | tr -d '\r')
[[ $second_pid != "$first_pid" ]] || fail "the old window is still there"
grep -q 'existing_window_not_found' "$WORK/plain/Tonvari.diagnostic.log" && fail "the new start found the old lock"
wine_wait_exit first 30 || fail "the first process did not end"

# ---- closed while a mode is applied ----------------------------------------------------------------
wait_device_search "$CLASS"
wdrive command "$CLASS" 202 0
wait_for -t 10 status_has "적용하고 확인하는 중" || fail "no apply running: '$(status)'"
wdrive close "$CLASS"
[[ $(wdrive box-wait "$CLASS" | tr -d '\r') == "장치 적용이 끝난 뒤 닫으세요." ]] || fail "close during an apply: wrong box"
wdrive box-answer "$CLASS" IDOK
wdrive visible "$CLASS" 1001 >/dev/null || fail "the window closed during an apply"
wait_for -t 30 eval '! status_has "적용하고 확인하는 중"' || fail "the apply did not end"
wdrive close "$CLASS"
wdrive wait-gone "$CLASS" 10000 >/dev/null || fail "the window did not close after the apply"
wine_wait_exit second 30 || fail "the second process did not end"
unset TONVARI_SIM_MACHINE

# ---- long engine messages --------------------------------------------------------------------------
managed_layout "$3" "$4" "$WORK/shots"
printf '%s\n' '{"version": 3, "apply_on_start": false, "switcher_theme": "glass-dock", "profiles": {}}' \
  >"$SETTINGS/Tonvari.config.json"
script() { printf '%s\n' "$@" >"$ROOT/standin-script.jsonl"; }
folder_hash() { (cd "$SETTINGS" && find . -type f -print0 | sort -z | xargs -0 sha256sum | sha256sum); }
# The largest message a reply line of at most 64 MiB holds.
BIG=$((64 * 1024 * 1024 - 1024))

start_window() {
  wine_start "$1" "$EXE" --settings
  wdrive wait-visible "$CLASS" 20000 >/dev/null || fail "no settings window ($1)"
  wait_device_search "$CLASS"
  wdrive command "$CLASS" 323 0
}
# answers_until TEXT SECONDS: the window answers WM_GETTEXTLENGTH within
# 100 ms at every try until the status holds TEXT.
answers_until() {
  local want=$1 limit=$(($(date +%s) + $2)) tries=0
  until status_has "$want"; do
    (($(date +%s) < limit)) || fail "the status did not show '$want': '$(status | head -c 300)'"
    wdrive send-timeout "$CLASS" 0x000E 0 0 100 >/dev/null || fail "the window did not answer within 100 ms"
    tries=$((tries + 1))
  done
  echo "answered $tries times within 100 ms until '$want'"
}
# The status is short, ends with its newest line, and that line is in view.
status_bounded() {
  local length rect h pos y
  length=$(wdrive send-item "$CLASS" 1001 0x000E 0 0 | tr -dc '0-9')
  ((length < 8192)) || fail "a status of $length characters"
  status_has "…" || fail "the long message is not cut"
  read -r _ _ _ h < <(wdrive item-rect "$CLASS" 1001 | tr -d '\r' | awk '{print $1, $2, $3, $4 - $2}')
  pos=$(wdrive send-item "$CLASS" 1001 0x00D6 $((length - 1)) 0 | tr -dc '0-9')
  y=$(((pos >> 16) & 0xFFFF))
  ((y < h)) || fail "the newest status line is out of view (y $y in a box $h high)"
}
log_lines_short() {
  local longest
  longest=$(awk '{ if (length($0) > m) m = length($0) } END { print m + 0 }' "$ROOT/Tonvari.diagnostic.log")
  ((longest < 16384)) || fail "a diagnostic line of $longest bytes"
}

start_window save
script "{\"for\":\"apply\",\"status\":\"saved\",\"servers\":\"ok\",\"messageBytes\":$BIG}"
wdrive command "$CLASS" 206 0
answers_until "이 자리 파일 저장 완료" 120
status_bounded

script "{\"for\":\"reload\",\"messageBytes\":$BIG}"
wdrive command "$CLASS" 207 0
answers_until "이 자리 파일 다시 불러오기 완료" 120
status_bounded

script "{\"for\":\"apply\",\"status\":\"failed\",\"messageBytes\":$BIG}"
wdrive command "$CLASS" 206 0
answers_until "자동 확인 보류" 120
status_bounded
log_lines_short
wdrive close "$CLASS"
wdrive box-wait "$CLASS" >/dev/null || fail "no question while the save is pending"
wdrive box-answer "$CLASS" IDYES
wdrive box-wait "$CLASS" 3000 >/dev/null && wdrive box-answer "$CLASS" IDYES
wdrive wait-gone "$CLASS" 10000 >/dev/null || fail "the window did not close"
wine_wait_exit save 30 || fail "the process did not end"

# ---- an engine that never sends "ready" -----------------------------------------------------------
start_window silent
script '{"for":"start","silent":true}'
before=$(folder_hash)
wdrive command "$CLASS" 206 0
started=$(date +%s)
wdrive close "$CLASS"
[[ $(wdrive box-wait "$CLASS" | tr -d '\r') == "공통 관리 창에서 저장 결과를 확인하거나 취소한 뒤 닫으세요." ]] ||
  fail "close during a store wait: wrong box"
wdrive box-answer "$CLASS" IDOK
wait_for -t 40 eval '(($(date +%s) - started >= 31))'
wdrive close "$CLASS"
question=$(wdrive box-wait "$CLASS" | tr -d '\r')
[[ $question == "매장 서버의 응답을 30초 넘게 기다리고 있습니다."* ]] || fail "no offer to stop waiting: '$question'"
wdrive box-answer "$CLASS" IDYES
wdrive wait-gone "$CLASS" 10000 >/dev/null || fail "the window stayed after stopping the wait"
wine_wait_exit silent 20 || fail "the process did not end after stopping the wait"
[[ $(folder_hash) == "$before" ]] || fail "a local file changed"
grep -q 'settings.close stop_waiting' "$ROOT/Tonvari.diagnostic.log" || fail "no settings.close stop_waiting record"
echo "settings window closing and long messages: ok"
