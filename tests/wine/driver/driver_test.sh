#!/usr/bin/env bash
# driver_test.sh SANDBOX WDRIVE_EXE WTARGET_EXE: the window driver against two
# wtarget instances under Wine. B's window lies beneath A's layered window,
# so that a click on an alpha-0 pixel of A's layer lands on B.
#   A main   100,100 320x240     B main   600,300 320x240 (white)
#   A layer  680,410 200x120: blue strip y<30, then alpha 0 (x<100), red alpha 128
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/../lib.sh"
wine_window_setup "$1" "$2"
target=$3

logA="$WORK/a.log"
logB="$WORK/b.log"
touch "$logA" "$logB"
has() { grep -qxF -- "$2" "$1"; }
count_is_at_least() { (($(grep -cxF -- "$2" "$1") >= $3)); }
rect_is() { [[ $(wdrive rect "$1") == "$2" ]]; }
focus_is() { [[ $(wdrive focus "$1") == "$2 "* ]]; }
expect_line() { wait_file_contains "$1" "^$2\$" 20 || fail "no line '$2' in $(basename "$1")"; }

# --- the driver's own errors: clear message, exit 1; bad command line: exit 2
code=0
err=$(wdrive rect WdriveNoSuchClass 2>&1 >/dev/null) || code=$?
[[ $code == 1 && $err == *"no window of class WdriveNoSuchClass"* ]] || fail "missing window: $code $err"
code=0
wdrive wait-window WdriveNoSuchClass 200 >/dev/null 2>&1 || code=$?
[[ $code == 1 ]] || fail "wait-window on a missing class exited $code"
code=0
err=$(wdrive frobnicate 2>&1) || code=$?
[[ $code == 2 && $err == *"unknown verb frobnicate"* ]] || fail "unknown verb: $code $err"
code=0
wdrive click WdriveNoSuchClass x 1 >/dev/null 2>&1 || code=$?
[[ $code == 2 ]] || fail "a bad number exited $code"

# --- two instances: B first, A (with its topmost layer) above it
wine_start b "$target" WtargetB "$(winpath "$logB")" 600 300
wdrive wait-visible WtargetB 20000 >/dev/null || fail "B did not show"
wine_start a "$target" WtargetA "$(winpath "$logA")" 100 100 680 410
read -r hwnd l t r b < <(wdrive wait-visible WtargetA 20000) || fail "A did not show"
[[ $hwnd == 0x* && "$l $t $r $b" == "100 100 420 340" ]] || fail "A's window: $hwnd $l $t $r $b"
wdrive wait-visible WtargetALayer 5000 >/dev/null || fail "A's layer did not show"
[[ $(wdrive rect WtargetALayer) == "680 410 880 530" ]] || fail "layer rect: $(wdrive rect WtargetALayer)"
ex=$(wdrive exstyle WtargetALayer)
(((ex & 0x80000) && (ex & 0x8))) || fail "layer is not layered and topmost: $ex"
(($(wdrive exstyle WtargetA) & 0x80000)) && fail "A's main window is layered"
pa=$(wdrive pid WtargetA)
pb=$(wdrive pid WtargetB)
[[ $pa =~ ^[0-9]+$ && $pb =~ ^[0-9]+$ && $pa != "$pb" ]] || fail "pids: $pa $pb"

# --- input: real clicks land at exact client coordinates; posted ones too
wdrive click WtargetA 250 150 >/dev/null || fail "click"
expect_line "$logA" "click 250 150"
wdrive click-item WtargetA 101 >/dev/null || fail "click-item"
expect_line "$logA" "button"
out=$(wdrive post-click WtargetA 60 53) || fail "post-click"
[[ $out == 0x*" 50 13" && $out != "$hwnd "* ]] || fail "post-click did not aim at the button: $out"
wait_for -t 10 count_is_at_least "$logA" button 2 || fail "the posted click did not press the button: $out"
wdrive post-click WtargetA 300 200 >/dev/null || fail "post-click on the client area"
expect_line "$logA" "click 300 200"

# --- controls: Korean text round trip, check box, combo box
korean='스피커 모드 — 헤드셋 "시험"'
wdrive set-text WtargetA 100 "$korean" || fail "set-text"
[[ $(wdrive text WtargetA 100) == "$korean" ]] || fail "text: $(wdrive text WtargetA 100)"
expect_line "$logA" "edit $korean"
[[ $(wdrive text WtargetA 101) == "기록" ]] || fail "button text"
[[ $(wdrive title WtargetA) == "시험 창" ]] || fail "title: $(wdrive title WtargetA)"
code=0
err=$(wdrive text WtargetA 999 2>&1) || code=$?
[[ $code == 1 && $err == *"no control with id 999"* ]] || fail "missing control: $code $err"
[[ $(wdrive check WtargetA 103) == 0 ]] || fail "check box starts checked"
wdrive set-check WtargetA 103 1 || fail "set-check"
expect_line "$logA" "check 1"
wdrive press WtargetA 103 || fail "press"
expect_line "$logA" "check 0"
[[ $(wdrive check WtargetA 103) == 0 ]] || fail "check box after press"
[[ $(wdrive combo-items WtargetA 102) == $'스피커\n헤드셋\nUSB 스피커' ]] || fail "items: $(wdrive combo-items WtargetA 102)"
wdrive combo-select WtargetA 102 2 || fail "combo-select"
expect_line "$logA" "combo 2 USB 스피커"
[[ $(wdrive combo-index WtargetA 102) == 2 ]] || fail "combo-index"
code=0
wdrive combo-select WtargetA 102 7 >/dev/null 2>&1 || code=$?
[[ $code == 1 ]] || fail "selecting a missing item exited $code"

# --- trackbar, state of controls, the keyboard and the wheel
wdrive track-set WtargetA 104 37 || fail "track-set"
expect_line "$logA" "track 37"
[[ $(wdrive track-pos WtargetA 104) == 37 ]] || fail "track-pos"
[[ $(wdrive enabled WtargetA 105) == 0 && $(wdrive enabled WtargetA 101) == 1 ]] || fail "enabled"
[[ $(wdrive visible WtargetA 105) == 1 ]] || fail "visible"
[[ $(wdrive item-rect WtargetA 105) == "220 72 310 98" ]] || fail "item-rect: $(wdrive item-rect WtargetA 105)"
children=$(wdrive children WtargetA)
[[ $children == *$'\n105 Button visible disabled 잠김'* && $(grep -c . <<<"$children") -ge 6 ]] ||
  fail "children: $children"
wdrive click-item WtargetA 100 >/dev/null || fail "click on the edit"
wait_for -t 10 focus_is WtargetA "100 Edit" || fail "focus after the click: $(wdrive focus WtargetA)"
wdrive keys WtargetA TAB || fail "keys"
wait_for -t 10 focus_is WtargetA "101 Button" || fail "focus after Tab: $(wdrive focus WtargetA)"
wdrive wheel WtargetA 250 200 -2 || fail "wheel"
expect_line "$logA" "wheel -240"

# --- messages: a sent answer with 64-bit values; a busy window times out
[[ $(wdrive send-timeout WtargetA WM_USER+1 0x100000000 5 1000) == "result 4294967301" ]] || fail "send-timeout"
wdrive post WtargetA WM_APP+1 3000 0 || fail "post"
code=0
out=$(wdrive send-timeout WtargetA WM_NULL 0 0 300 2>/dev/null) || code=$?
[[ $code == 1 && $out == "error 1460" ]] || fail "send to a busy window: $code $out"

# --- a modal message box owned by A
wdrive command WtargetA 200 || fail "command"
[[ $(wdrive box-wait WtargetA 10000) == "설정을 저장할까요?" ]] || fail "box text"
[[ $(wdrive box-caption WtargetA) == "시험 창" ]] || fail "box caption"
[[ $(wdrive box-wait - 1000) == "설정을 저장할까요?" ]] || fail "box-wait for any box"
buttons=$(wdrive box-buttons WtargetA)
[[ $buttons == *"6 "* && $buttons == *"7 "* ]] || fail "box buttons: $buttons"
code=0
wdrive box-answer WtargetA IDOK >/dev/null 2>&1 || code=$?
[[ $code == 1 ]] || fail "answering with a missing button exited $code"
wdrive box-answer WtargetA IDNO || fail "box-answer"
expect_line "$logA" "box 7"
code=0
wdrive box-wait WtargetA 200 >/dev/null 2>&1 || code=$?
[[ $code == 1 ]] || fail "box-wait found a box after the answer"

# --- the layered window: true alpha over B, and clicks through alpha 0
shot="$WORK/shot.png"
composited() {
  screenshot "$shot" &&
    pixel_near "$shot" 780 420 0 0 255 &&    # the opaque strip
    pixel_near "$shot" 730 490 255 255 255 && # alpha 0: B's white, not black
    pixel_near "$shot" 830 490 255 127 127 6  # red at alpha 128 over white
}
wait_for -t 20 composited || fail "screen at the layer: $(pixel "$shot" 780 420) / $(pixel "$shot" 730 490) / $(pixel "$shot" 830 490)"
# The X server passes a pointer's click on an alpha-0 pixel to B beneath;
# the system's input queue gives the layer every pixel of its rectangle.
xclick WtargetALayer 50 80 || fail "xclick through the layer"
expect_line "$logB" "click 130 190"
has "$logA" "layer-click 50 80" && fail "the alpha-0 pixel took the click"
wdrive click WtargetALayer 150 80 >/dev/null || fail "click on the layer"
expect_line "$logA" "layer-click 150 80"

# --- a drag on the layer's strip moves it
wdrive drag WtargetALayer 100 10 -200 -100 >/dev/null || fail "drag"
wait_for -t 10 rect_is WtargetALayer "480 310 680 430" || fail "after the drag: $(wdrive rect WtargetALayer)"
expect_line "$logA" "moved 480 310"

# --- close ends the programs
wdrive close WtargetA || fail "close"
wdrive wait-gone WtargetA 10000 || fail "A stayed"
wdrive wait-gone WtargetALayer 2000 || fail "A's layer stayed"
wine_wait_exit a 20 || fail "A did not end"
[[ $WINE_EXIT_CODE == 0 ]] || fail "A exited $WINE_EXIT_CODE"
has "$logA" closed || fail "A did not log its end"
wdrive close WtargetB || fail "close B"
wine_wait_exit b 20 || fail "B did not end"
[[ $WINE_EXIT_CODE == 0 ]] || fail "B exited $WINE_EXIT_CODE"
echo "window driver: ok"
