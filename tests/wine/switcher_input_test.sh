#!/usr/bin/env bash
# switcher_input_test.sh SANDBOX WDRIVE_EXE TONVARI_SIM_EXE FACE_PROBE_EXE WTARGET_EXE:
# the switcher of the test variant driven with the mouse on a PC-room seat
# whose default changes are slow: a click through a transparent pixel to the
# window beneath, a plain click that keeps the named position, the lock, a
# drag that saves the new corner, a switch to the headset with a refused
# second click while it runs, a failed switch with its error box, the settings
# button and WM_CLOSE.
#   beneath: wtarget at 0,0 (320x240)     switcher: "top-left", 18,18
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/lib.sh"
. "$here/switcher_lib.sh"
wine_window_setup "$1" "$2"
switcher_setup "$3" "$4"
target=$5
# Every default change takes 2 s: a switch of six defaults runs about 12 s,
# long enough for the checks made while it runs, even on a loaded machine.
python3 - "$here/../seats/pc-room.json" "$WORK/seat.json" <<'PY'
import json, sys
seat = json.load(open(sys.argv[1], encoding="utf-8"))
seat["slow_ms"] = {"SetDefaultEndpoint": 2000}
# The speakers cannot be made the default: a switch back to them fails.
seat["faults"] = [{"call": "SetDefaultEndpoint", "endpoint": "{0.0.0.00000000}.{spk}", "hresult": "0x80004005"}]
json.dump(seat, open(sys.argv[2], "w", encoding="utf-8"), ensure_ascii=False)
PY
export TONVARI_SIM_MACHINE="$(winpath "$WORK/seat.json")"
defaults() {
  python3 -c 'import json, sys; d = json.load(open(sys.argv[1], encoding="utf-8"))["defaults"]; print(" ".join(d[k] for k in sorted(d)))' \
    "$WORK/seat.json"
}
six() { echo "$1 $1 $1 $2 $2 $2"; }  # INPUT OUTPUT: input/*, then output/*, in key order
speaker_defaults=$(six "{0.0.1.00000000}.{mic}" "{0.0.0.00000000}.{spk}")
headset_defaults=$(six "{0.0.1.00000000}.{hsmic}" "{0.0.0.00000000}.{hs}")
[[ $(defaults) == "$speaker_defaults" ]] || fail "the seat does not start on the speakers: $(defaults)"

# The start-up apply is off: the switcher starts with a read of the mode in effect.
write_config '{"apply_on_start": false, "switcher_position": "top-left", "switcher_size": "small", "switcher_theme": "glass-dock"}'
# The face's bottom-left corner is transparent; it lies over the window
# beneath's client area.
clear_x=0 clear_y=160
[[ $(face_probe speaker 0 x at $clear_x $clear_y) == "0 160 0 0 0 0" ]] || fail "the corner is not transparent"
read -r plain_x plain_y _ < <(face_probe speaker 0 x pick | sed -n 's/^plain //p')
[[ -n $plain_x ]] || fail "the probe found no plain point"

touch "$WORK/beneath.log"
wine_start beneath "$target" WtargetBeneath "$(winpath "$WORK/beneath.log")" 0 0
wdrive wait-visible WtargetBeneath 20000 >/dev/null || fail "the window beneath did not show"
wine_start switcher "$EXE"
wdrive wait-visible "$SWITCHER_CLASS" 20000 >/dev/null || fail "no switcher window"
wait_status "일반 스피커 사용 중"
[[ $(wdrive rect "$SWITCHER_CLASS") == "18 18 501 179" ]] || fail "switcher at $(wdrive rect "$SWITCHER_CLASS")"

# A real pointer's click on a transparent pixel reaches the window beneath.
xclick "$SWITCHER_CLASS" "$clear_x" "$clear_y" || fail "xclick"
wait_file_contains "$WORK/beneath.log" "^click $((18 + clear_x)) $((18 + clear_y))" 20 ||
  fail "the click on the transparent pixel did not reach the windowbeneath"

# A plain click on the face runs the move loop without moving: the named
# position stays, as the lock's save shows.
wdrive click "$SWITCHER_CLASS" "$plain_x" "$plain_y" >/dev/null
wdrive click-item "$SWITCHER_CLASS" 406 >/dev/null
wait_file_contains "$LOG" 'switcher\.position_lock changed locked=true' 20 || fail "no lock"
[[ $(placement_value position) == top-left && $(placement_value locked) == True ]] ||
  fail "after a plain click and the lock: $(placement)"

# Locked, the face does not move.
moved=$(wdrive drag "$SWITCHER_CLASS" "$plain_x" "$plain_y" 150 100)
[[ $moved == "18 18 501 179" ]] || fail "the locked switcher moved to $moved"

# Unlocking keeps the window where it is, as a custom position.
wdrive click-item "$SWITCHER_CLASS" 406 >/dev/null
wait_file_contains "$LOG" 'switcher\.position_lock changed locked=false' 20 || fail "no unlock"
[[ $(placement_value position) == custom && $(placement_value x) == 18 && $(placement_value y) == 18 &&
  $(placement_value locked) == False ]] || fail "after unlocking: $(placement)"

# A drag saves the new corner.
moved=$(wdrive drag "$SWITCHER_CLASS" "$plain_x" "$plain_y" 200 120)
[[ $moved == "218 138 701 299" ]] || fail "the drag ended at $moved"
wait_for -t 20 eval '[[ $(placement_value x) == 218 && $(placement_value y) == 138 ]]' ||
  fail "the drag saved $(placement)"

# The headset button switches all six defaults; a second click while the
# switch runs is refused and changes nothing.
wdrive click-item "$SWITCHER_CLASS" 402 >/dev/null
wdrive click-item "$SWITCHER_CLASS" 401 >/dev/null
wait_file_contains "$LOG" 'switcher\.apply ignored requested_mode=speaker reason=operation_in_progress' 20 ||
  fail "the click while busy was not refused"
status_is "전환 중…" || fail "no busy status: $(wdrive text "$SWITCHER_CLASS" "$STATUS_LABEL")"
[[ $(wdrive enabled "$SWITCHER_CLASS" 401) == 0 && $(wdrive enabled "$SWITCHER_CLASS" 402) == 0 ]] ||
  fail "the mode buttons are enabled while busy"
wait_status "헤드셋 사용 중" 60
[[ $(log_count 'switcher\.apply complete mode=headset') == 1 ]] || fail "no complete line"
[[ $(log_count 'switcher\.apply start') == 1 ]] || fail "more than one switch started"
[[ $(defaults) == "$headset_defaults" ]] || fail "the seat's defaults after the switch: $(defaults)"
[[ $(wdrive enabled "$SWITCHER_CLASS" 401) == 1 ]] || fail "the mode buttons stay disabled"

# A failed switch: the line is written before the error box waits for the
# user; once the box is answered a mode read shows what is in effect.
wdrive click-item "$SWITCHER_CLASS" 401 >/dev/null
box=$(wdrive box-wait "$SWITCHER_CLASS" 30000 | tr -d '\r') || fail "no message box for the failed switch"
[[ -n $box && $(wdrive box-caption "$SWITCHER_CLASS" | tr -d '\r') == Tonvari ]] || fail "the box: '$box'"
grep -qF "switcher.apply failed mode=speaker error=\"$box\"" "$LOG" || fail "no failure line while the box is open"
status_is "전환 실패" || fail "the status during the box: $(wdrive text "$SWITCHER_CLASS" "$STATUS_LABEL")"
wdrive box-answer "$SWITCHER_CLASS" IDOK
wait_status "헤드셋 사용 중"
[[ $(defaults) == "$headset_defaults" ]] || fail "the failed switch changed the defaults: $(defaults)"

# A manual selection elsewhere reaches the switcher by a bounded send.
[[ $(wdrive send-timeout "$SWITCHER_CLASS" WM_APP+83 0 0 2000) == "result 0" ]] || fail "no answer to 0x8053"

# The settings button starts a settings process.
wdrive click-item "$SWITCHER_CLASS" 404 >/dev/null
wait_file_contains "$LOG" 'settings\.open requested theme=glass-dock' 20 || fail "no settings request"
wait_file_contains "$LOG" 'settings\.open process_started' 20 || fail "the settings process did not start"
wait_file_contains "$LOG" '"command":"--settings".*"event":"process\.start"' 20 || fail "no --settings process record"
# That window is closed again: it must not outlive the test in the shared prefix.
wdrive wait-visible TonvariWindowV2 30000 >/dev/null || fail "no settings window from the settings button"
wdrive close TonvariWindowV2
wdrive wait-gone TonvariWindowV2 20000 >/dev/null || fail "the settings window did not close"

# WM_CLOSE ends the switcher.
wdrive close "$SWITCHER_CLASS"
wine_wait_exit switcher 30 || fail "WM_CLOSE did not end the switcher"
[[ $WINE_EXIT_CODE == 0 ]] || fail "the switcher exited $WINE_EXIT_CODE"
echo "switcher input: ok"
