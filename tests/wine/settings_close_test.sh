#!/usr/bin/env bash
# settings_close_test.sh SANDBOX WDRIVE_EXE TONVARI_SIM_EXE STANDIN_EXE: the
# settings window can always be left and answers at once.
# - Closed during a slow device search, it lets its instance lock go: a new
#   --settings started while the old process still waits for its search opens
#   a window.
# - Closed while a mode is being applied, the box says so (no store text).
# - In a managed layout with the stand-in engine: a confirmed save, a reload
#   and a failed save whose messages are up to 64 MiB leave the window
#   answering all along (within 100 ms; 1 s where a try meets the handling of
#   the result on a loaded machine), show the messages bounded with the
#   newest status line in view (also for a short pending save), and write no
#   long line to the diagnostic log.
# - An engine that never sends "ready", or never answers a reload: after 30 s
#   a close offers to stop waiting; yes ends the process with every local
#   file as it was.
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
# answers_until BUSY TEXT SECONDS: once the window shows BUSY (the click is
# handled and the operation waits on the engine), it answers
# WM_GETTEXTLENGTH at every try until the status holds TEXT: within 100 ms,
# or, at a try that meets the window's ordinary work on the result (the
# configuration read again, every control enabled again) on a loaded
# machine, within 1 s. A text laid out whole takes seconds to minutes (1 MiB:
# 140 s), 64 MiB for ever. The tries over 100 ms are counted and printed.
answers_until() {
  local busy=$1 want=$2 limit=$(($(date +%s) + $3)) tries=0 slow=0 begun
  wait_for -t 10 eval 'status_has "$busy" || status_has "$want"' || fail "the operation did not start: '$(status)'"
  begun=$(date +%s%N)
  until status_has "$want"; do
    (($(date +%s) < limit)) || fail "the status did not show '$want': '$(status | head -c 300)'"
    if ! wdrive send-timeout "$CLASS" 0x000E 0 0 100 >/dev/null 2>&1; then
      slow=$((slow + 1))
      wdrive send-timeout "$CLASS" 0x000E 0 0 1000 >/dev/null ||
        fail "the window did not answer within 1 s (try $((tries + 1)) after '$busy')"
    fi
    tries=$((tries + 1))
  done
  echo "answered $tries times, $slow of them after 100 ms (within 1 s), in $((($(date +%s%N) - begun) / 1000000)) ms until '$want'"
}
# The status log shows its newest line: the position of its last character
# lies inside the control.
last_line_in_view() {
  local length h pos y
  length=$(wdrive send-item "$CLASS" 1001 0x000E 0 0 | tr -dc '0-9')
  read -r h < <(wdrive item-rect "$CLASS" 1001 | tr -d '\r' | awk '{print $4 - $2}')
  pos=$(wdrive send-item "$CLASS" 1001 0x00D6 $((length - 1)) 0 | tr -dc '0-9')
  y=$(((pos >> 16) & 0xFFFF))
  ((y < h)) || fail "the newest status line is out of view (y $y in a box $h high): '$(status)'"
}
# The status is short, cut where the message was long, its newest line in view.
status_bounded() {
  local length
  length=$(wdrive send-item "$CLASS" 1001 0x000E 0 0 | tr -dc '0-9')
  ((length < 8192)) || fail "a status of $length characters"
  status_has "…" || fail "the long message is not cut"
  last_line_in_view
}
close_pending() {
  wdrive close "$CLASS"
  wdrive box-wait "$CLASS" >/dev/null || fail "no question while the save is pending"
  wdrive box-answer "$CLASS" IDYES
  wdrive box-wait "$CLASS" 3000 >/dev/null && wdrive box-answer "$CLASS" IDYES
  wdrive wait-gone "$CLASS" 10000 >/dev/null || fail "the window did not close"
  wine_wait_exit "$1" 30 || fail "the process did not end"
}
log_lines_short() {
  local longest
  longest=$(awk '{ if (length($0) > m) m = length($0) } END { print m + 0 }' "$ROOT/Tonvari.diagnostic.log")
  ((longest < 16384)) || fail "a diagnostic line of $longest bytes"
}

# A save left pending: the line that matters, the newest, is in view.
start_window pending
script '{"for":"apply","status":"failed","message":"대표 서버가 응답하지 않아 저장 결과를 확인하지 못했습니다"}'
wdrive command "$CLASS" 206 0
wait_for -t 30 status_has "자동 확인 보류" || fail "no end of the follow-up: '$(status)'"
last_line_in_view
close_pending pending

start_window save
script "{\"for\":\"apply\",\"status\":\"saved\",\"servers\":\"ok\",\"messageBytes\":$BIG}"
wdrive command "$CLASS" 206 0
answers_until "매장 서버 저장 확인 중" "이 PC 파일 저장 완료" 120
status_bounded

script "{\"for\":\"reload\",\"messageBytes\":$BIG}"
wdrive command "$CLASS" 207 0
answers_until "다시 불러오는 중" "이 PC 파일 다시 불러오기 완료" 120
status_bounded

script "{\"for\":\"apply\",\"status\":\"failed\",\"messageBytes\":$BIG}"
wdrive command "$CLASS" 206 0
answers_until "매장 서버 저장 확인 중" "자동 확인 보류" 120
status_bounded
log_lines_short
close_pending save

# ---- an engine that never sends "ready", one that never answers a reload ----------------------------
# stop_waiting BUTTON NAME: BUTTON starts a store operation that waits on
# the engine for ever; a close before 30 s keeps the window, one after
# offers to stop waiting, and yes ends the process with no local file changed.
stop_waiting() {
  local before started question
  before=$(folder_hash)
  wdrive command "$CLASS" "$1" 0
  started=$(date +%s)
  wdrive close "$CLASS"
  [[ $(wdrive box-wait "$CLASS" | tr -d '\r') == "매장 관리 프로그램에서 저장 결과를 확인하거나 취소한 뒤 닫으세요." ]] ||
    fail "$1: close during a store wait: wrong box"
  wdrive box-answer "$CLASS" IDOK
  # Nothing on the screen marks the 30 s: the wait is for the clock.
  wait_for -t 40 eval '(($(date +%s) - started >= 31))'
  wdrive close "$CLASS"
  question=$(wdrive box-wait "$CLASS" | tr -d '\r')
  [[ $question == "매장 관리 프로그램의 응답을 30초 넘게 기다리고 있습니다."* ]] || fail "$1: no offer to stop waiting: '$question'"
  wdrive box-answer "$CLASS" IDYES
  wdrive wait-gone "$CLASS" 10000 >/dev/null || fail "$1: the window stayed after stopping the wait"
  wine_wait_exit "$2" 20 || fail "$1: the process did not end after stopping the wait"
  [[ $(folder_hash) == "$before" ]] || fail "$1: a local file changed"
}
start_window silent
script '{"for":"start","silent":true}'
stop_waiting 206 silent
start_window noreload
script '{"for":"reload","silent":true}'
stop_waiting 207 noreload
[[ $(grep -c 'settings.close stop_waiting' "$ROOT/Tonvari.diagnostic.log") == 2 ]] || fail "not two settings.close stop_waiting records"
echo "settings window closing and long messages: ok"
