#!/usr/bin/env bash
# settings_devices_test.sh SANDBOX WDRIVE_EXE TONVARI_SIM_EXE SHOTS_DIR: the
# device page of the settings window in the test variant on the PC-room seat
# (tests/seats/pc-room.json): the six combos with their automatic rows, the
# volume edits and the trackbars, the "현재:" lines, applying the headset
# mode (the seat's six defaults move, no configuration file changes), the
# sound panel button starting control.exe from the system folder; on a slow
# seat the search indicator with the controls off, a volume that cannot be
# read, and a headset name too long for its combo that its list shows whole.
# Prints how long the lists and a "현재:" line take; screenshots go to
# SHOTS_DIR (devices.png, devices-edited.png, devices-searching.png, and
# devices-long-name.png: the headset list dropped with a long name whole).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/lib.sh"
wine_window_setup "$1" "$2"
SHOTS=$4
mkdir -p "$SHOTS"
cp "$3" "$WORK/Tonvari.exe"
EXE="$WORK/Tonvari.exe"
mkdir -p "$WORK/Settings"
export TONVARI_SETTINGS_DIR="$(winpath "$WORK/Settings")"
printf '%s\n' '{"apply_on_start": false, "switcher_theme": "glass-dock"}' >"$WORK/Settings/Tonvari.config.json"
SEAT="$WORK/seat.json"
cp "$here/../seats/pc-room.json" "$SEAT"
export TONVARI_SIM_MACHINE="$(winpath "$SEAT")"
CLASS=TonvariWindowV2
SPK='{0.0.0.00000000}.{spk}' HS='{0.0.0.00000000}.{hs}' MIC='{0.0.1.00000000}.{mic}' HSMIC='{0.0.1.00000000}.{hsmic}'

text() { wdrive text "$CLASS" "$1" | tr -d '\r'; }
rows() { wdrive combo-items "$CLASS" "$1" | tr -d '\r'; }
enabled() { wdrive enabled "$CLASS" "$1" | tr -d '\r'; }
expect_enabled() {
  local want=$1 id
  shift
  for id in "$@"; do [[ $(enabled "$id") == "$want" ]] || fail "control $id: enabled is $(enabled "$id"), not $want"; done
}
shot() {
  local out=$1 l t r b
  read -r l t r b < <(wdrive rect "$CLASS")
  screenshot "$WORK/screen.png"
  convert "$WORK/screen.png" -crop "$((r - l))x$((b - t))+$l+$t" +repage "$out"
}
# The screen once two captures in a row agree (a list just dropped is drawn
# in steps).
settled_screenshot() {
  local out=$1 before="$WORK/settling.png" i
  screenshot "$before"
  for ((i = 0; i < 20; i++)); do
    screenshot "$out"
    [[ $(compare -metric AE "$before" "$out" null: 2>&1) == 0 ]] && return 0
    cp "$out" "$before"
  done
}
settings_sums() { (cd "$WORK/Settings" && find . -type f -print0 | sort -z | xargs -0 md5sum); }
seat_default() { python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["defaults"].get(sys.argv[2], ""))' "$SEAT" "$1"; }

# ---- the PC-room seat ------------------------------------------------------------------
# A settings window another test left in the shared prefix would answer for ours.
wdrive wait-gone "$CLASS" 20000 >/dev/null || fail "a settings window of another test is still open"
# Wine's trace of the processes this one creates: a control.exe that ends
# before the process list shows it is still seen.
WINEDEBUG=trace+process wine_start settings "$EXE" --settings
lists_ms=$(wdrive wait-rows "$CLASS" 110 3 30000 | tr -d '\r') || fail "the output lists were not filled"
wait_for -t 20 eval '[[ $(text 1001) == "장치 4개 검색 완료 ("* ]]' || fail "status '$(text 1001)'"
expect_enabled 1 110 111 120 121 130 131 201 202 203 204
[[ $(text 204) == "장치 다시 검색" ]] || fail "rescan caption '$(text 204)'"

# The automatic rows name what the classification chose, then every endpoint of the flow.
mapfile -t out < <(rows 110)
[[ ${#out[@]} == 3 && ${out[0]} == "자동 판별 → 스피커 (Realtek(R) Audio)" && ${out[1]} == "스피커 (Realtek(R) Audio)" &&
  ${out[2]} == "헤드셋 이어폰 (G435 Gaming Headset)"* ]] || fail "110 rows: ${out[*]}"
mapfile -t r120 < <(rows 120)
[[ ${r120[0]} == "자동 판별 → ${out[2]}" ]] || fail "120 automatic row '${r120[0]}'"
mapfile -t r121 < <(rows 121)
[[ ${#r121[@]} == 3 && ${r121[0]} == "자동 판별 → 헤드셋 마이크 (G435 Gaming Headset)"* ]] || fail "121 rows: ${r121[*]}"
mapfile -t r111 < <(rows 111)
[[ ${r111[0]} == "자동 판별 → 마이크 (Realtek(R) Audio)" ]] || fail "111 automatic row '${r111[0]}'"
[[ $(rows 130 | head -n 1) == "자동 판별 → 감지되지 않음" ]] || fail "130 automatic row '$(rows 130 | head -n 1)'"
for id in 110 111 120 121 130 131; do
  [[ $(wdrive combo-index "$CLASS" $id | tr -d '\r') == 0 ]] || fail "combo $id is not on its automatic row"
done
# The "현재:" lines were read after the search: the headset output is muted,
# the USB speaker's automatic row has no device.
wait_for -t 10 eval '[[ $(text 6242) == "현재: 50% · 음소거" ]]' || fail "6242 '$(text 6242)'"
[[ $(text 6240) == "현재: 50% · 음소거 해제" ]] || fail "6240 '$(text 6240)'"
[[ $(text 6244) == "현재: 미연결" ]] || fail "6244 '$(text 6244)'"
shot "$SHOTS/devices.png"

# A new device in a combo reads its line again.
read -r actual_ms actual_text < <(wdrive select-wait-text "$CLASS" 131 1 6245 10000 | tr -d '\r') ||
  fail "no new 현재: line after a combo change"
[[ $actual_text == "현재: 50% · 음소거 해제" ]] || fail "6245 after the change '$actual_text'"

# An out-of-range percent: the error, the trackbar stays, the apply buttons
# and the commit button are off; a good one moves the trackbar.
# A mode without a stored volume has "변경 안 함" checked and its percent off:
# unchecking it lets the percent count.
[[ $(wdrive check "$CLASS" 6220 | tr -d '\r') == 1 ]] || fail "6220 is not checked without a stored volume"
expect_enabled 0 6200 6210
wdrive set-check "$CLASS" 6220 0
wait_for -t 10 eval '[[ $(enabled 6210) == 1 ]]' || fail "unchecking 6220 left the percent off"
expect_enabled 1 6200
wdrive set-text "$CLASS" 6210 150
wait_for -t 10 eval '[[ $(text 1001) == "볼륨은 0~100 사이의 정수로 입력하세요." ]]' || fail "no range error: '$(text 1001)'"
expect_enabled 0 201 202 203 205
[[ $(wdrive track-pos "$CLASS" 6200 | tr -d '\r') == 50 ]] || fail "the trackbar moved on 150"
wdrive set-text "$CLASS" 6210 75
wait_for -t 10 eval '[[ $(wdrive track-pos "$CLASS" 6200 | tr -d "\r") == 75 ]]' || fail "the trackbar did not move to 75"
expect_enabled 1 201 202 203 205
# The trackbar moves the edit back.
wdrive track-set "$CLASS" 6200 40
wait_for -t 10 eval '[[ $(text 6210) == 40 ]]' || fail "the edit shows '$(text 6210)' after the trackbar"
shot "$SHOTS/devices-edited.png"

# Applying the headset mode switches the seat's six defaults and stores nothing.
sums=$(settings_sums)
wdrive press "$CLASS" 202
wait_for -t 30 eval '[[ $(seat_default input/communications) == "$HSMIC" ]]' || fail "the headset was not applied: $(grep -A3 '"defaults"' "$SEAT")"
for role in console multimedia communications; do
  [[ $(seat_default output/$role) == "$HS" ]] || fail "output/$role is $(seat_default output/$role)"
  [[ $(seat_default input/$role) == "$HSMIC" ]] || fail "input/$role is $(seat_default input/$role)"
done
wait_for -t 20 eval '[[ $(enabled 202) == 1 && $(text 1001) != "장치와 볼륨을 적용하고 확인하는 중..." ]]' || fail "the apply did not end: '$(text 1001)'"
apply_status=$(text 1001)
[[ $apply_status == *헤드셋* ]] || fail "the apply result '$apply_status' does not name the mode"
[[ $(settings_sums) == "$sums" ]] || fail "applying changed a configuration file"

# The playback page of the sound panel: control.exe of the system folder.
wdrive press "$CLASS" 6310
# Wine's control.exe may end at once: its command line is kept when it is
# seen, in the process list or in Wine's trace of the settings process.
control_line=""
find_control() {
  local p cmd
  cmd=$(tr -d '\r' <"$WORK/settings.out" | grep -i -m1 'CreateProcess.*system32.*control\.exe' || true)
  if [[ -n $cmd ]]; then
    control_line=$cmd
    return 0
  fi
  for p in $(pgrep -f 'control\.exe' || true); do
    cmd=$(tr '\0' ' ' 2>/dev/null <"/proc/$p/cmdline") || continue
    tr '\0' '\n' 2>/dev/null <"/proc/$p/environ" | grep -qxF "WINEPREFIX=$WINEPREFIX" || continue
    [[ ${cmd,,} == *'system32\control.exe'* ]] || continue
    control_line=$cmd
    kill "$p" 2>/dev/null || true
    return 0
  done
  return 1
}
wait_for -t 20 find_control || fail "no control.exe of the system folder started"
[[ $control_line == *'mmsys.cpl,,0'* ]] || fail "control.exe got '$control_line'"
echo "control.exe started: $control_line"

wdrive close "$CLASS"
wdrive wait-gone "$CLASS" 10000 >/dev/null || {
  # The draft was edited: the question comes.
  wdrive box-answer "$CLASS" IDYES
  wdrive wait-gone "$CLASS" 10000 >/dev/null || fail "the window did not close"
}
wine_wait_exit settings 30 || fail "the settings process did not end"

# ---- a slow seat whose speaker volume cannot be read ---------------------------------------
cp "$here/../seats/pc-room.json" "$SEAT"
python3 - "$SEAT" <<'PY'
import json, sys
seat = json.load(open(sys.argv[1]))
seat["slow_ms"] = {"EnumAudioEndpoints": 2500}
# A headset whose name is longer than its combo is wide.
for e in seat["endpoints"]:
    if e["id"] == "{0.0.0.00000000}.{hs}":
        e["name"] = "헤드셋 이어폰 (Logitech G PRO X 2 LIGHTSPEED Wireless Gaming Headset)"
        e["interface_name"] = "Logitech G PRO X 2 LIGHTSPEED Wireless Gaming Headset"
seat["faults"] = [{"call": "GetMasterVolumeLevelScalar", "endpoint": "{0.0.0.00000000}.{spk}", "hresult": "0x88890004"}]
json.dump(seat, open(sys.argv[1], "w"), ensure_ascii=False)
PY
wine_start slow "$EXE" --settings
wdrive wait-visible "$CLASS" 20000 >/dev/null || fail "no settings window on the slow seat"
[[ $(text 204) == "검색 중..." ]] || fail "rescan caption while searching '$(text 204)'"
[[ $(wdrive visible "$CLASS" 1003 | tr -d '\r') == 1 ]] || fail "no search indicator"
expect_enabled 0 110 111 120 121 130 131 201 202 203 204
[[ $(text 1001) == "검색 중..."* ]] || fail "status while searching '$(text 1001)'"
shot "$SHOTS/devices-searching.png"
wait_for -t 30 eval '[[ $(enabled 110) == 1 ]]' || fail "the slow search did not end"
[[ $(wdrive visible "$CLASS" 1003 | tr -d '\r') == 0 ]] || fail "the indicator stayed"
wait_for -t 10 eval '[[ $(text 6240) == "현재: 읽기 실패" ]]' || fail "6240 '$(text 6240)' for an unreadable volume"
[[ $(text 6241) == "현재: 50% · 음소거 해제" ]] || fail "6241 '$(text 6241)'"
# The long headset name: the dropped list is as wide as its longest row.
read -r dropped own longest < <(wdrive combo-list "$CLASS" 120 | tr -d '\r')
((dropped > own)) || fail "the list of 120 is ${dropped} px wide, its combo ${own} px: the long name is cut"
((longest < 0 || dropped >= longest)) || fail "the list of 120 is ${dropped} px wide, its longest row ${longest} px"
wdrive combo-drop "$CLASS" 120 1
settled_screenshot "$SHOTS/devices-long-name.png"
wdrive combo-drop "$CLASS" 120 0
echo "the list of 120: ${dropped} px for a longest row of ${longest} px (combo ${own} px)"
wdrive close "$CLASS"
wdrive wait-gone "$CLASS" 10000 >/dev/null || fail "the window did not close (slow seat)"
wine_wait_exit slow 30 || fail "the settings process did not end (slow seat)"

echo "lists filled ${lists_ms} ms after the window appeared; a 현재: line ${actual_ms} ms after a combo change"
echo ok
