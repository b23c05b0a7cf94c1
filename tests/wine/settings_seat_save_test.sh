#!/usr/bin/env bash
# settings_seat_save_test.sh SANDBOX WDRIVE_EXE TONVARI_EXE: a save for this
# seat from the real Tonvari.exe's settings window, over the sandbox's
# PulseAudio seat, loses nothing. A chosen headset that is not connected
# keeps a row of its own and its saved choice when only the guard seconds
# change. And the seat's switcher placement survives a rule loaded from the
# overview and saved for this seat: this seat's own
# file is disabled and holds only the placement (custom 300,40, locked); a
# seat group naming this PC applies and IP rules are listed. Loading the row
# "IP 192.0.2.2" (with a preview session that another window left behind
# holding another corner) or the applied seat row, and saving for this seat,
# leaves the placement where it was, in the seat file and in force.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/lib.sh"
. "$here/switcher_lib.sh"
wine_window_setup "$1" "$2"
switcher_setup "$3" /dev/null
unset TONVARI_SIM_MACHINE
RULES="$SETTINGS/MachineOverrides"
CLASS=TonvariWindowV2
OVERVIEW=TonvariRuleOverviewV1
write_config '{"apply_on_start": false, "switcher_theme": "glass-dock"}'

status() { wdrive text "$CLASS" 1001 | tr -d '\r'; }
json() { python3 -c "import json,sys; d=json.load(open(sys.argv[1],encoding='utf-8-sig')); print($2)" "$1"; }
# The search a window starts with, or one a load starts, has ended (205 is
# off while one runs).
search_ended() { [[ $(wdrive enabled "$CLASS" 205 | tr -d '\r') == 1 && $(status) != *"검색 중..."* ]]; }
start() {
  wdrive wait-gone "$CLASS" 20000 >/dev/null || fail "a settings window of another test is still open"
  wine_start settings "$EXE" --settings
  wdrive wait-visible "$CLASS" 20000 >/dev/null || fail "no settings window"
  wait_for -t 30 search_ended || fail "the first device search did not end: $(status)"
}
close_asked() {
  wdrive close "$CLASS"
  if wdrive box-wait "$CLASS" 3000 >/dev/null 2>&1; then wdrive box-answer "$CLASS" IDYES; fi
  wdrive wait-gone "$CLASS" 10000 >/dev/null || fail "the window stayed"
  wine_wait_exit settings 30 || fail "the settings process did not end"
}

# This PC's name and its own seat file, from a first save for this seat.
start
wdrive command "$CLASS" 323 0
wdrive press "$CLASS" 205
wait_for -t 20 eval '[[ $(status) == "이 PC에 저장 완료 · "* ]]' || fail "first seat save: $(status)"
own=$(ls "$RULES"/*.json | head -1)
PC=$(json "$own" 'd["machine_name"]')
close_asked
rm -f "$RULES"/*.json

# The preview session lives in the prefix's temporary folder.
temp_win=$("$WINE" cmd /c echo %TEMP% </dev/null | tr -d '\r')
[[ $temp_win == [Cc]:\\* ]] || fail "the temporary folder is not on drive C: $temp_win"
SESSION="$WINEPREFIX/drive_c/$(tr '\\' / <<<"${temp_win:3}")/Tonvari.preview.json"
on_exit rm -f "$SESSION"

check_placement() {
  local what=$1
  [[ $(json "$own" 'd["switcher_placement"]["position"], d["switcher_placement"]["x"], d["switcher_placement"]["y"], d["switcher_placement"]["locked"]') == "custom 300 40 True" ]] ||
    fail "$what: the seat file has $(cat "$own")"
  [[ $(json "$own" 'd["enabled"], d["settings"]["switcher_position"], d["settings"].get("switcher_x"), d["settings"].get("switcher_y"), d["settings"]["switcher_position_locked"]') == "True custom 300 40 True" ]] ||
    fail "$what: the saved settings have $(cat "$own")"
}

# ROW: the overview's row to load, by its scope and target; STALE: write a
# preview session with another corner after the load.
load_and_save() {
  local row=$1 stale=$2 i index=-1
  printf '%s\n' "{\"version\":1,\"enabled\":false,\"machine_name\":\"$PC\",\"local_ips\":[\"192.0.2.2\"],\"profiles\":{},\"switcher_placement\":{\"position\":\"custom\",\"x\":300,\"y\":40,\"locked\":true}}" >"$own"
  printf '%s\n' "{\"version\": 1, \"enabled\": true, \"target_mode\": \"seat\", \"target_values\": [\"$PC\"], \"settings\": {\"startup_mode\": \"headset\"}}" >"$RULES/GROUP-SEAT-0123456789ab.json"
  printf '%s\n' '{"version": 1, "enabled": true, "target_mode": "ip", "target_values": ["192.0.2.2"], "settings": {"startup_mode": "usb", "switcher_position": "bottom-left", "switcher_x": 7, "switcher_y": 9}}' >"$RULES/GROUP-IP-00000000000a.json"
  printf '%s\n' '{"version": 1, "enabled": true, "target_mode": "ip", "target_values": ["192.0.2.3"], "settings": {"startup_mode": "usb"}}' >"$RULES/GROUP-IP-00000000000b.json"
  start
  wdrive command "$CLASS" 322 0
  [[ $(wdrive combo-index "$CLASS" 306 | tr -d '\r') == 6 && $(wdrive check "$CLASS" 315 | tr -d '\r') == 1 ]] ||
    fail "$row: the window opened with 306=$(wdrive combo-index "$CLASS" 306) 315=$(wdrive check "$CLASS" 315)"
  wdrive command "$CLASS" 323 0
  wdrive command "$CLASS" 319 0
  wdrive wait-visible "$OVERVIEW" 10000 >/dev/null || fail "319 opened no overview"
  mapfile -t rows < <(wdrive list-items "$OVERVIEW" 610 | tr -d '\r')
  for i in "${!rows[@]}"; do
    IFS=$'\t' read -r _ scope target _ <<<"${rows[$i]}"
    [[ "$scope $target" == "$row" ]] && index=$i
  done
  ((index >= 0)) || fail "no row '$row' in: ${rows[*]}"
  wdrive list-select "$OVERVIEW" 610 "$index"
  wait_for -t 10 eval '[[ $(wdrive enabled "$OVERVIEW" 611 | tr -d "\r") == 1 ]]' || fail "$row cannot be loaded"
  wdrive command "$OVERVIEW" 611 0
  wdrive wait-gone "$OVERVIEW" 10000 >/dev/null || fail "loading $row did not close the overview"
  wait_for -t 10 eval '[[ $(status) == *"설정을 불러왔습니다 · 수정 후 저장하세요"* ]]' || fail "$row load status: $(status)"
  wait_for -t 30 search_ended || fail "the search after loading $row did not end: $(status)"
  [[ $(status) == *"설정을 불러왔습니다 · 수정 후 저장하세요"* ]] || fail "the search wiped the load's text: $(status)"
  wdrive command "$CLASS" 322 0
  [[ $(wdrive combo-index "$CLASS" 306 | tr -d '\r') == 6 && $(wdrive check "$CLASS" 315 | tr -d '\r') == 1 ]] ||
    fail "$row: the loaded draft shows 306=$(wdrive combo-index "$CLASS" 306) 315=$(wdrive check "$CLASS" 315)"
  wdrive command "$CLASS" 323 0
  if [[ $stale == stale ]]; then
    printf '%s' '{"switcher_position": "custom", "switcher_x": 0, "switcher_y": 0, "switcher_position_locked": false}' >"$SESSION"
  fi
  wdrive press "$CLASS" 205
  wait_for -t 20 eval '[[ $(status) == "이 PC에 저장 완료 · "* ]]' || fail "$row seat save: $(status)"
  check_placement "$row"
  close_asked
}

load_and_save "IP 192.0.2.2" stale
load_and_save "자리 번호/PC명 $PC" none

# A headset chosen earlier and unplugged now (the seat has another one):
# its own row, selected, and a save that changes only the guard seconds
# keeps the choice as it was.
rm -f "$RULES"/*.json
write_config '{"apply_on_start": false, "switcher_theme": "glass-dock", "profiles": {"headset": {"output": {"flow": 0, "form_factor": 3, "is_usb": true, "usb_model": "VID_1532&PID_0527", "name_hint": "razer"}, "input": {"flow": 1, "form_factor": 5, "is_usb": true, "usb_model": "VID_1532&PID_0527", "name_hint": "razer"}}}}'
start
[[ $(wdrive combo-index "$CLASS" 120 | tr -d '\r') == 1 &&
  $(wdrive combo-items "$CLASS" 120 | tr -d '\r' | sed -n 2p) == "저장된 장치 (연결 안 됨) · razer" ]] ||
  fail "the unplugged headset: 120 row $(wdrive combo-index "$CLASS" 120) of $(wdrive combo-items "$CLASS" 120)"
wdrive command "$CLASS" 322 0
wdrive set-text "$CLASS" 327 30
wdrive command "$CLASS" 323 0
wdrive press "$CLASS" 205
wait_for -t 20 eval '[[ $(status) == "이 PC에 저장 완료 · "* ]]' || fail "seat save with the headset unplugged: $(status)"
[[ $(json "$own" 'd["settings"]["startup_mode_guard_seconds"], d["profiles"]["headset"]["output"]["name_hint"], d["profiles"]["headset"]["input"]["usb_model"]') == "30 razer VID_1532&PID_0527" ]] ||
  fail "the unplugged headset's choice was not kept: $(cat "$own")"
close_asked
