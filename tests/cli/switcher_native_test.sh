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
head -n 3 "$work/out" | tr '\n' '|' | grep -q '^status READY|status 시작 모드 적용 중…|status 일반 스피커 사용 중|$' \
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
echo ok
