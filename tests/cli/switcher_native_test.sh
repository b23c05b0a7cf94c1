#!/usr/bin/env bash
# Drives the native switcher role (headless, on the built-in seat) with lines
# on its standard input and checks what it shows, saves and logs.
set -euo pipefail
exe=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$exe" "$work/Tonvari"
unset TONVARI_SIM_MACHINE
export TONVARI_SETTINGS_DIR="$work/Settings"
log="$work/Tonvari.diagnostic.log"
own="$work/Settings/MachineOverrides"
fail() { echo "FAIL: $*"; grep -v audio.diag "$log" 2>/dev/null | cut -d' ' -f4- | tail -n 40; exit 1; }
run() { printf "$1" | timeout 60 "$work/Tonvari" --switcher > "$work/out" || fail "switcher exited $?"; }
placement() { cat "$own"/*.json 2>/dev/null | tr -d ' \n' | grep -o '"switcher_placement":{[^}]*}' || true; }

# A solid point of the default face (glass-dock, small) that is no button.
face="300 30"

# First face, then the start-up apply (on by default: the speakers); a press
# without movement saves nothing.
run "idle\nclick $face\nidle\n"
head -n 3 "$work/out" | tr '\n' '|' | grep -q '^status READY|face 483x161|status 시작 모드 적용 중…|$' \
  || fail "the first face is not presented before the start-up apply: $(cat "$work/out")"
grep '^status ' "$work/out" | head -n 3 | tr '\n' '|' \
  | grep -q '^status READY|status 시작 모드 적용 중…|status 일반 스피커 사용 중|$' \
  || fail "start statuses: $(cat "$work/out")"
grep -q '^[^ ]* [^ ]* [^ ]* switcher.start app_version=1.2.7 config="' "$log" || fail "no start line"
[ -z "$(placement)" ] || fail "a plain click saved a placement: $(placement)"

# A drag saves the new corner as a custom position.
run "idle\ndrag $face 40 50\n"
[ "$(placement)" = '"switcher_placement":{"position":"custom","x":40,"y":50,"locked":false}' ] \
  || fail "drag placement: $(placement)"

# A click and a second one while the first runs: one switch, one refusal.
run "idle\ncommand 402\ncommand 401\nidle\n"
grep -q 'switcher.apply start requested_mode=headset' "$log" || fail "no switch start"
grep -q 'switcher.apply ignored requested_mode=speaker reason=operation_in_progress' "$log" || fail "no refusal"
grep -q 'switcher.apply complete mode=headset' "$log" || fail "no completed switch"
grep -q '^status 헤드셋 사용 중$' "$work/out" || fail "no headset status: $(cat "$work/out")"

# Locked, the face does not move.
run "idle\ncommand 406\ndrag $face 300 300\n"
[ "$(placement)" = '"switcher_placement":{"position":"custom","x":40,"y":50,"locked":true}' ] \
  || fail "locked placement: $(placement)"
# The start-up mode under guard: a USB headset that arrives after the apply and
# takes two output roles is put back to the speakers. It arrives 5 s after the
# start, which leaves room for a slow start under the sanitizers.
speakers='{0.0.0.00000000}.{8d3f6a1e-2b7c-4e59-a0d4-6c1b9e27f3a5}'
mic='{0.0.1.00000000}.{b41e7c92-5d0a-4f3b-9e68-21c4a7d5e0f9}'
headset='{0.0.0.00000000}.{2c9e5b17-f4a8-4d61-8b3e-7a0f6d2c91e4}'
headset_mic='{0.0.1.00000000}.{e7a24d3b-91c6-4b0e-a5f2-3d8c6e1b7a40}'
codec='HDAUDIO\\FUNC_01&VEN_10EC&DEV_0897\\4&2F3A1B7C&0&0001'
usb_out='USB\\VID_046D&PID_0ACB&MI_00\\7&1A2B3C4D&0&0000'
usb_mic='USB\\VID_046D&PID_0ACB&MI_03\\7&1A2B3C4D&0&0003'
usb_parent='USB\\VID_046D&PID_0ACB\\2146MH00A1B2'
cat > "$work/seat.json" <<SEAT
{ "endpoints": [
    {"id": "$speakers", "flow": 0, "name": "스피커 (Realtek(R) Audio)", "interface_name": "Realtek(R) Audio",
     "instance_id": "$codec", "form_factor": 1},
    {"id": "$mic", "flow": 1, "name": "마이크 (Realtek(R) Audio)", "interface_name": "Realtek(R) Audio",
     "instance_id": "$codec", "form_factor": 4}],
  "device_tree": {"$codec": "PCI\\\\VEN_8086&DEV_7AD0\\\\3&11583659&0&FB"},
  "defaults": {"output/console": "$speakers", "output/multimedia": "$speakers", "output/communications": "$speakers",
               "input/console": "$mic", "input/multimedia": "$mic", "input/communications": "$mic"},
  "timeline": [{"at_ms": 5000,
    "add_endpoints": [
      {"id": "$headset", "flow": 0, "name": "헤드셋 이어폰 (G435 Wireless Gaming Headset)",
       "interface_name": "G435 Wireless Gaming Headset", "instance_id": "$usb_out", "form_factor": 5},
      {"id": "$headset_mic", "flow": 1, "name": "헤드셋 마이크 (G435 Wireless Gaming Headset)",
       "interface_name": "G435 Wireless Gaming Headset", "instance_id": "$usb_mic", "form_factor": 5}],
    "device_tree": {"$usb_out": "$usb_parent", "$usb_mic": "$usb_parent", "$usb_parent": "USB\\\\ROOT_HUB30\\\\4&2C5E3A1&0&0"},
    "defaults": {"output/console": "$headset", "output/multimedia": "$headset"}}]
}
SEAT
export TONVARI_SIM_MACHINE="$work/seat.json"
printf '%s\n' '{"startup_mode": "speaker", "apply_on_start": true, "startup_mode_guard_seconds": 20}' \
  > "$work/Settings/Tonvari.config.json"
rm -f "$log"
mkfifo "$work/in"
timeout 60 "$work/Tonvari" --switcher < "$work/in" > "$work/out" &
pid=$!
exec 3> "$work/in"
for _ in $(seq 300); do
  grep -q '"event":"startup.guard.restore_result"' "$log" 2>/dev/null && break
  sleep 0.1
done
exec 3>&-
wait "$pid" || fail "guarded switcher exited $?"
grep -q '"event":"startup.guard.begin"' "$log" || fail "no guard begin"
grep -q '"event":"startup.guard.restore_request"' "$log" || fail "no restore request"
grep '"event":"startup.guard.restore_result"' "$log" | grep -q '"success":true' || fail "no successful restore"
grep -q '"event":"startup.guard.cancelled".*"reason":"close"' "$log" || fail "the guard was not stopped at the end"
grep -q '^status 일반 스피커 사용 중 · 시작 모드 보호 중$' "$work/out" || fail "no guard status: $(cat "$work/out")"
grep -q '^status 일반 스피커 복원 확인 · 시작 모드 보호 중$' "$work/out" || fail "no restore status: $(cat "$work/out")"
tr -d ' \n' < "$work/seat.json" | grep -qF "\"output/console\":\"$speakers\"" || fail "the speakers are not back"
echo ok
