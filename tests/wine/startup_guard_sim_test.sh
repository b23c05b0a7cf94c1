#!/usr/bin/env bash
# startup_guard_sim_test.sh SANDBOX WDRIVE_EXE TONVARI_SIM_EXE FACE_PROBE_EXE:
# the switcher of the test variant (simulated audio, real Windows for the
# rest) on a described seat whose USB headset arrives eight seconds after the
# start and takes two output roles: the startup guard puts the speakers back,
# the status shows the restore and the seat file holds the speakers again.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/lib.sh"
. "$here/switcher_lib.sh"
wine_window_setup "$1" "$2"
switcher_setup "$3" "$4"

speakers='{0.0.0.00000000}.{8d3f6a1e-2b7c-4e59-a0d4-6c1b9e27f3a5}'
mic='{0.0.1.00000000}.{b41e7c92-5d0a-4f3b-9e68-21c4a7d5e0f9}'
headset='{0.0.0.00000000}.{2c9e5b17-f4a8-4d61-8b3e-7a0f6d2c91e4}'
headset_mic='{0.0.1.00000000}.{e7a24d3b-91c6-4b0e-a5f2-3d8c6e1b7a40}'
codec='HDAUDIO\\FUNC_01&VEN_10EC&DEV_0897\\4&2F3A1B7C&0&0001'
usb_out='USB\\VID_046D&PID_0ACB&MI_00\\7&1A2B3C4D&0&0000'
usb_mic='USB\\VID_046D&PID_0ACB&MI_03\\7&1A2B3C4D&0&0003'
usb_parent='USB\\VID_046D&PID_0ACB\\2146MH00A1B2'
seat="$WORK/seat.json"
# The headset's defaults are Windows' choice at its arrival; communications
# stays on the speakers.
cat >"$seat" <<SEAT
{ "endpoints": [
    {"id": "$speakers", "flow": 0, "name": "스피커 (Realtek(R) Audio)", "interface_name": "Realtek(R) Audio",
     "instance_id": "$codec", "form_factor": 1},
    {"id": "$mic", "flow": 1, "name": "마이크 (Realtek(R) Audio)", "interface_name": "Realtek(R) Audio",
     "instance_id": "$codec", "form_factor": 4}],
  "device_tree": {"$codec": "PCI\\\\VEN_8086&DEV_7AD0\\\\3&11583659&0&FB"},
  "defaults": {"output/console": "$speakers", "output/multimedia": "$speakers", "output/communications": "$speakers",
               "input/console": "$mic", "input/multimedia": "$mic", "input/communications": "$mic"},
  "timeline": [{"at_ms": 8000,
    "add_endpoints": [
      {"id": "$headset", "flow": 0, "name": "헤드셋 이어폰 (G435 Wireless Gaming Headset)",
       "interface_name": "G435 Wireless Gaming Headset", "instance_id": "$usb_out", "form_factor": 5},
      {"id": "$headset_mic", "flow": 1, "name": "헤드셋 마이크 (G435 Wireless Gaming Headset)",
       "interface_name": "G435 Wireless Gaming Headset", "instance_id": "$usb_mic", "form_factor": 5}],
    "device_tree": {"$usb_out": "$usb_parent", "$usb_mic": "$usb_parent", "$usb_parent": "USB\\\\ROOT_HUB30\\\\4&2C5E3A1&0&0"},
    "defaults": {"output/console": "$headset", "output/multimedia": "$headset"}}]
}
SEAT
export TONVARI_SIM_MACHINE="$(winpath "$seat")"
write_config '{"startup_mode": "speaker", "apply_on_start": true, "startup_mode_guard_seconds": 30,
  "switcher_position": "top-center", "switcher_size": "small", "switcher_theme": "glass-dock"}'

# default KEY: the endpoint the seat file names for KEY.
default() { python3 -c 'import json, sys; print(json.load(open(sys.argv[1], encoding="utf-8"))["defaults"].get(sys.argv[2], ""))' "$seat" "$1"; }
record_count() { tr -d '\r' <"$LOG" | grep -cF "\"event\":\"$1\"" || true; }
restored() { tr -d '\r' <"$LOG" | grep -F '"event":"startup.guard.restore_result"' | grep -qF '"success":true'; }

wine_start switcher "$EXE" --switcher
wdrive wait-visible "$SWITCHER_CLASS" 20000 >/dev/null || fail "no switcher window"
wait_status "일반 스피커 사용 중 · 시작 모드 보호 중" 30
# The headset has not arrived yet.
(($(record_count startup.guard.default_observed) == 0)) || fail "the headset arrived before the guard began"
wait_for -t 30 restored || fail "no successful restore: $(grep -F startup.guard "$LOG")"
wait_status "일반 스피커 복원 확인 · 시작 모드 보호 중" 10
for key in output/console output/multimedia output/communications; do
  [[ $(default "$key") == "$speakers" ]] || fail "$key is $(default "$key"), not the speakers"
done
[[ $(default input/console) == "$mic" ]] || fail "the microphone is not the input default"
(($(record_count startup.guard.restore_request) == 1)) || fail "not one restore request"
wdrive close "$SWITCHER_CLASS" >/dev/null || fail "WM_CLOSE"
wine_wait_exit switcher 30 || fail "WM_CLOSE did not end the switcher"
[[ $WINE_EXIT_CODE == 0 ]] || fail "the switcher exited $WINE_EXIT_CODE"
tr -d '\r' <"$LOG" | grep -F '"event":"startup.guard.cancelled"' | grep -qF '"reason":"close"' ||
  fail "closing did not stop the guard"
echo "startup guard on the simulated seat under Wine: ok"
