#!/usr/bin/env bash
# startup_guard_test.sh SANDBOX WDRIVE_EXE TONVARI_EXE FACE_PROBE_EXE AUDIO_PROBE_EXE STANDIN_DLL:
# the real Tonvari.exe's switcher guarding its start-up mode over the
# sandbox's PulseAudio seat (tests/wine/pulse_seat.pa) with the
# policy-configuration stand-in registered.
#
# The seat's sinks are there from the start; the late headset is played by
# what Windows does at its arrival, handing it the defaults: another process
# writes Wine's default-output value (console and multimedia) to the
# headset's id, which the switcher's enumerator reads on its next pass. The
# headset's name and its place as the headset mode's output are its headset
# evidence (Wine shows no USB device tree). startup_guard_sim_test.sh plays a
# true arrival on a described seat.
#
# Runs of the switcher, each with its own diagnostic log:
#   1. 60 guard seconds: the headset takes two output roles, the guard puts
#      the speakers back (the independent probe reads them), then a click on
#      the speaker button stops the guard with "manual_selection"
#   2. 60 guard seconds: "Tonvari.exe --speaker" from another process stops
#      the guard before it changes any device
#   3. 0 guard seconds: the start-up mode is applied and no guard begins
#   4. a few guard seconds: the guard ends on its own, recorded once
# Wine's default-device values and the class registration are put back at
# the end.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/lib.sh"
. "$here/switcher_lib.sh"
wine_window_setup "$1" "$2"
switcher_setup "$3" "$4"
switcher_policy_seat "$5" "$6"

declare -A id
while IFS=$'\t' read -r flow endpoint name; do
  id["$flow/$name"]=$endpoint
done < <("$WINE" "$audio_probe" list </dev/null | tr -d '\r')
speakers=${id["output/Speakers (Realtek(R) Audio)"]:-}
mic=${id["input/마이크 (Realtek(R) Audio)"]:-}
headset=${id["output/헤드셋 (G435 Wireless Gaming Headset)"]:-}
[[ -n $speakers && -n $mic && -n $headset ]] || fail "the seat's endpoints are not all listed: ${!id[*]}"

defaults() { "$WINE" "$audio_probe" defaults </dev/null | tr -d '\r' | tr '\t' '=' | paste -sd ' '; }
speaker_defaults="output/console=$speakers output/multimedia=$speakers output/communications=$speakers"
speaker_defaults+=" input/console=$mic input/multimedia=$mic input/communications=$mic"
speakers_default() { [[ $(defaults) == "$speaker_defaults" ]]; }

# events [FILE]: the event names of the records in the diagnostic log, one a
# line, in the order they were written ("startup.guard.cancelled reason" adds
# the reason).
events() {
  python3 - "${1:-$LOG}" <<'PY'
import json, sys
for line in open(sys.argv[1], encoding="utf-8", errors="replace"):
    i = line.find(" audio.diag {")
    if i < 0: continue
    r = json.loads(line[i + len(" audio.diag "):])
    e = r.get("event", "")
    if e == "startup.guard.cancelled": e += " " + r.get("reason", "")
    if e == "startup.guard.restore_result": e += " " + ("success" if r.get("success") else "failure:" + r.get("error", ""))
    print(e)
PY
}
guard_events() { events | grep -E '^startup\.guard\.' || true; }
event_count() { events | grep -cxF -- "$1" || true; }
has_event() { (($(event_count "$1") >= 1)); }

# start_switcher SECONDS: a fresh log and the switcher with the speakers as
# start-up mode under SECONDS of guard, from Wine's own defaults (its
# "PulseAudio" devices, which no mode picks), so the start-up apply writes.
start_switcher() {
  : >"$LOG"
  : >"$WORK/no-defaults"
  "$WINE" "$audio_probe" wine-restore "$(winpath "$WORK/no-defaults")" </dev/null || fail "could not clear Wine's defaults"
  write_config "{\"startup_mode\": \"speaker\", \"apply_on_start\": true, \"startup_mode_guard_seconds\": $1,
    \"switcher_position\": \"top-center\", \"switcher_size\": \"small\", \"switcher_theme\": \"glass-dock\"}"
  wine_start switcher "$EXE" --switcher
  wdrive wait-visible "$SWITCHER_CLASS" 20000 >/dev/null || fail "no switcher window"
}
close_switcher() {
  wdrive close "$SWITCHER_CLASS" >/dev/null || fail "WM_CLOSE"
  wine_wait_exit switcher 30 || fail "WM_CLOSE did not end the switcher"
  [[ $WINE_EXIT_CODE == 0 ]] || fail "the switcher exited $WINE_EXIT_CODE"
}
guarded="일반 스피커 사용 중 · 시작 모드 보호 중"

# --- 1. a headset takes two output roles: restored; a click stops the guard
start_switcher 60
wait_status "$guarded" 60
has_event startup.guard.begin || fail "no guard begin: $(guard_events)"
speakers_default || fail "the start-up apply did not set the speakers: $(defaults)"
# Another process hands console and multimedia to the headset, in one write.
"$WINE" reg add 'HKCU\Software\Wine\Drivers\winepulse.drv' /v DefaultOutput /t REG_SZ /d "$headset" /f \
  </dev/null >/dev/null 2>&1 || fail "could not write DefaultOutput"
wait_for -t 30 has_event "startup.guard.restore_result success" || fail "no successful restore: $(guard_events)"
wait_status "일반 스피커 복원 확인 · 시작 모드 보호 중" 10
speakers_default || fail "the speakers are not the defaults again: $(defaults)"
# The headset's two roles were seen, then the speakers' return; one restore.
[[ $(event_count startup.guard.restore_request) == 1 ]] || fail "not one restore request: $(guard_events)"
python3 - "$LOG" "$(printf '%s' "${speakers,,}" | sha256sum | cut -c1-16)" <<'PY' || fail "the restore request names another output"
import json, sys
for line in open(sys.argv[1], encoding="utf-8"):
    i = line.find(" audio.diag {")
    if i < 0: continue
    r = json.loads(line[i + len(" audio.diag "):])
    if r["event"] == "startup.guard.restore_request":
        assert r["mode"] == "speaker", r
        assert sys.argv[2] in json.dumps(r["output"]), r
PY
# The next pass sees the speakers back.
wait_for -t 10 eval '(($(event_count startup.guard.default_observed) >= 2))' || fail "the return was not observed: $(guard_events)"
wdrive click-item "$SWITCHER_CLASS" 401 >/dev/null || fail "click on the speaker button"
wait_for -t 30 has_event "startup.guard.cancelled manual_selection" || fail "the click did not stop the guard: $(guard_events)"
wait_status "일반 스피커 사용 중" 60
close_switcher
# Stopped by the click: closing records no second cancellation, and the
# guard neither restored again nor reported its end.
expected=$'startup.guard.begin\nstartup.guard.default_observed\nstartup.guard.restore_request'
expected+=$'\nstartup.guard.restore_result success\nstartup.guard.default_observed\nstartup.guard.cancelled manual_selection'
[[ $(guard_events) == "$expected" ]] || fail "guard records of the first run: $(guard_events)"

# --- 2. a command-line switch in another process stops the guard first
start_switcher 60
wait_status "$guarded" 60
cp "$LOG" "$WORK/before-speaker.log"
code=0
"$WINE" "$EXE" --speaker </dev/null >/dev/null 2>&1 || code=$?
[[ $code == 0 ]] || fail "--speaker exited $code"
# The cancellation is written before the other process's apply begins.
order=$(events | grep -nE '^(startup\.guard\.cancelled|app\.apply\.begin)' || true)
first_cancel=$(grep -m1 ':startup.guard.cancelled manual_selection$' <<<"$order" | cut -d: -f1)
starts=$(events "$WORK/before-speaker.log" | grep -c '^app\.apply\.begin$' || true)
second_apply=$(grep ':app.apply.begin$' <<<"$order" | sed -n "$((starts + 1))p" | cut -d: -f1)
[[ -n $first_cancel && -n $second_apply ]] || fail "no cancellation or no apply of --speaker: $order"
((first_cancel < second_apply)) || fail "the guard was stopped after the devices changed: $order"
close_switcher
[[ $(event_count "startup.guard.cancelled manual_selection") == 1 ]] || fail "cancellations: $(guard_events)"
[[ $(event_count "startup.guard.cancelled close") == 0 ]] || fail "a second cancellation at close: $(guard_events)"
[[ $(event_count startup.guard.expired) == 0 ]] || fail "a cancelled guard expired: $(guard_events)"

# --- 3. no guard seconds: no guard
start_switcher 0
wait_status "일반 스피커 사용 중" 60
has_event program.start.result || fail "no program.start.result"
close_switcher
[[ -z $(guard_events) ]] || fail "guard records without guard seconds: $(guard_events)"
speakers_default || fail "the start-up apply did not set the speakers: $(defaults)"

# --- 4. the guard ends on its own, once
start_switcher 8
wait_status "$guarded" 60
wait_status "시작 모드 보호 종료 · 이후 강제 복원 없음" 30
close_switcher
[[ $(guard_events) == $'startup.guard.begin\nstartup.guard.expired' ]] || fail "records of an expiring guard: $(guard_events)"
echo "startup guard over the policy stand-in: ok"
