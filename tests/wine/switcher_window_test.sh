#!/usr/bin/env bash
# switcher_window_test.sh SANDBOX WDRIVE_EXE TONVARI_SIM_EXE FACE_PROBE_EXE:
# the switcher window of the test variant on the simulated PC-room seat: the
# window's class and styles, its place and its face on the screen (the
# composed face over what lay beneath), the hidden controls, a second
# start, a reload, WM_CLOSE while closing is disabled, and the close button.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/lib.sh"
. "$here/switcher_lib.sh"
wine_window_setup "$1" "$2"
switcher_setup "$3" "$4"
cp "$here/../seats/pc-room.json" "$WORK/seat.json"
export TONVARI_SIM_MACHINE="$(winpath "$WORK/seat.json")"

# The start-up apply is off: the switcher starts with a read of the mode in effect.
write_config '{"apply_on_start": false, "switcher_position": "bottom-right", "switcher_size": "medium", "switcher_theme": "glass-dock"}'
read -r px py pw ph < <(face_probe "" 0 READY placement) || fail "no placement"
[[ $pw == 558 && $ph == 186 ]] || fail "medium glass-dock is ${pw}x${ph}"
screenshot "$WORK/before.png"

wine_start switcher "$EXE" --switcher
wdrive wait-visible "$SWITCHER_CLASS" 20000 >/dev/null || fail "no switcher window"
read -r l t r b < <(wdrive rect "$SWITCHER_CLASS")
[[ "$l $t $r $b" == "$px $py $((px + pw)) $((py + ph))" ]] || fail "window at $l $t $r $b, not $px $py ${pw}x$ph"
pid=$(wdrive pid "$SWITCHER_CLASS")
[[ $(wdrive title "$SWITCHER_CLASS") == Tonvari ]] || fail "title $(wdrive title "$SWITCHER_CLASS")"
style=$(wdrive style "$SWITCHER_CLASS")
ex=$(wdrive exstyle "$SWITCHER_CLASS")
(((style & 0x90000000) == 0x90000000 && (style & 0x00C00000) == 0)) || fail "style $style"
(((ex & 0x80000) && (ex & 0x40000) && (ex & 0x8))) || fail "extended style $ex: not layered, app window, topmost"

# The first read of the devices in effect: the speakers of the seat.
wait_status "일반 스피커 사용 중"
[[ $(log_count '^.* switcher\.start app_version=1\.2\.7 config=".*Tonvari\.config\.json" position=bottom-right x=0 y=0 size=medium theme=glass-dock$') == 1 ]] ||
  fail "no switcher.start line"
children=$(wdrive children "$SWITCHER_CLASS" | tr -d '\r')
for id in 401 402 404 405 406 407; do
  grep -qE "^$id Button hidden " <<<"$children" || fail "control $id: $children"
done
grep -qxF "408 Static hidden enabled 일반 스피커 사용 중" <<<"$children" || fail "status label: $children"
grep -q visible <<<"$children" && fail "a visible control: $children"

# The face on the screen is the composed face over what lay beneath.
screenshot "$WORK/face.png"
face_matches "$WORK/face.png" "$WORK/before.png" "$l" "$t" speaker 0 "일반 스피커 사용 중" ||
  fail "the face on the screen is not the composed face"

# A second start brings the first forward and ends.
wine_start second "$EXE" --switcher
wine_wait_exit second 30 || fail "the second switcher did not end"
[[ $WINE_EXIT_CODE == 0 ]] || fail "the second switcher exited $WINE_EXIT_CODE"
[[ $(log_count 'instance\.duplicate existing_window class="TonvariDockV1"') == 1 ]] || fail "no duplicate line"
[[ $(wdrive rect "$SWITCHER_CLASS") == "$l $t $r $b" ]] || fail "the first switcher moved"

# A reload with closing disabled: the close control goes, WM_CLOSE is
# ignored. The reload's mode read, posted after WM_CLOSE, shows that the
# window took the close message and lives on.
write_config '{"apply_on_start": false, "switcher_position": "bottom-right", "switcher_size": "medium", "disable_switcher_close": true}'
reads=$(log_count 'program\.start observed_mode=speaker')
wdrive post "$SWITCHER_CLASS" WM_APP+3 0 0
wait_log_count 'program\.start observed_mode=speaker' $((reads + 1))
wdrive children "$SWITCHER_CLASS" | grep -q '^405 ' && fail "the close control is still there"
wdrive close "$SWITCHER_CLASS"
wdrive post "$SWITCHER_CLASS" WM_APP+3 0 0
wait_log_count 'program\.start observed_mode=speaker' $((reads + 2))
wdrive rect "$SWITCHER_CLASS" >/dev/null || fail "WM_CLOSE closed the switcher while closing is disabled"
wdrive command "$SWITCHER_CLASS" 405
wdrive post "$SWITCHER_CLASS" WM_APP+3 0 0
wait_log_count 'program\.start observed_mode=speaker' $((reads + 3))
wdrive rect "$SWITCHER_CLASS" >/dev/null || fail "the close command closed the switcher while closing is disabled"

# Closing allowed again: the close button ends the role and the process.
write_config '{"apply_on_start": false, "switcher_position": "bottom-right", "switcher_size": "medium"}'
wdrive post "$SWITCHER_CLASS" WM_APP+3 0 0
wait_for -t 20 eval 'wdrive children "$SWITCHER_CLASS" | grep -q "^405 "' || fail "no close control after the reload"
wdrive click-item "$SWITCHER_CLASS" 405 >/dev/null || fail "click on the close button"
wine_wait_exit switcher 30 || fail "the switcher did not end"
[[ $WINE_EXIT_CODE == 0 ]] || fail "the switcher exited $WINE_EXIT_CODE"
grep -qE "\"event\":\"process\.exit\",\"exit_code\":0,.*\"pid\":$pid," "$LOG" || fail "no process.exit record of $pid"
echo "switcher window: ok"
