#!/usr/bin/env bash
# settings_keyboard_test.sh SANDBOX WDRIVE_EXE TONVARI_SIM_EXE: the settings
# window's keyboard on the PC-room seat. On every page Tab visits each
# control once in reading order (rows top to bottom, each left to right) and
# comes round again, the status log included and left; Shift+Tab goes the
# same way back; Enter on a focused push button presses it.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/lib.sh"
wine_window_setup "$1" "$2"
cp "$3" "$WORK/Tonvari.exe"
mkdir -p "$WORK/Settings"
export TONVARI_SETTINGS_DIR="$(winpath "$WORK/Settings")"
printf '%s\n' '{"apply_on_start": false, "switcher_theme": "glass-dock"}' >"$WORK/Settings/Tonvari.config.json"
SEAT="$WORK/seat.json"
cp "$here/../seats/pc-room.json" "$SEAT"
export TONVARI_SIM_MACHINE="$(winpath "$SEAT")"
CLASS=TonvariWindowV2

wine_start settings "$WORK/Tonvari.exe" --settings
wdrive wait-visible "$CLASS" 20000 >/dev/null || fail "no settings window"
wait_device_search "$CLASS"

# walk PAGE_BUTTON ORDER...: from the page's button, Tab twice round the
# order and Shift+Tab once round back.
walk() {
  local page=$1 got want back
  shift
  wdrive command "$CLASS" "$page" 0
  wdrive keys "$CLASS" TAB >/dev/null
  # The first Tab from wherever the focus was lands somewhere in the order;
  # from there the walk starts at the page button.
  until [[ $(wdrive focus "$CLASS" | cut -d' ' -f1) == "$1" ]]; do
    wdrive keys "$CLASS" TAB
    ((++tries < 60)) || fail "page $page: Tab never reached $1"
  done
  want="$(printf '%s\n' "${@:2}" "$@" "$1")"
  got=$(wdrive tab-walk "$CLASS" $((2 * $#)) | tr -d '\r')
  [[ $got == "$want" ]] || fail "page $page: Tab went $(echo $got), not $(echo $want)"
  want=$(printf '%s\n' "$@" | tac)
  got=$(wdrive tab-walk "$CLASS" $# back | tr -d '\r')
  [[ $got == "$want" ]] || fail "page $page: Shift+Tab went $(echo $got), not $(echo $want)"
}
tries=0

# Page 0: row by row across the three cards (the sliders and their edits
# are off while "변경 안 함" is checked).
walk 321 321 322 323 110 120 130 6220 6222 6224 6230 6232 6234 111 121 131 6221 6223 6225 6231 6233 6235 \
  201 202 203 6300 6301 6310 6311 1001 6320 204
# Page 1: the two columns row by row (313 sits a little above 310).
walk 322 321 322 323 312 301 320 307 306 315 311 310 313 302 303 304 327 309
# Page 2: the targets are off while the scope is "이 PC만"; the rule button is hidden.
walk 323 321 322 323 314 316 319 1001 205

# Enter on a focused push button presses it: one Shift+Tab from 321 is 205.
[[ $(wdrive tab-walk "$CLASS" 1 back | tr -d '\r') == 205 ]] || fail "Shift+Tab from 321 is not 205"
wdrive keys "$CLASS" ENTER
wait_for -t 10 eval '[[ $(wdrive text "$CLASS" 1001 | tr -d "\r") == "이 PC에 저장 완료"* ]]' ||
  fail "Enter on 205 did not save: '$(wdrive text "$CLASS" 1001)'"
wdrive close "$CLASS"
wdrive wait-gone "$CLASS" 10000 >/dev/null || fail "the window did not close"
wine_wait_exit settings 30 || fail "the settings process did not end"
echo "settings keyboard: ok"
