#!/usr/bin/env bash
# switcher_policy_test.sh SANDBOX WDRIVE_EXE TONVARI_EXE FACE_PROBE_EXE AUDIO_PROBE_EXE STANDIN_DLL:
# the real Tonvari.exe's switcher over the sandbox's PulseAudio seat
# (tests/wine/pulse_seat.pa) with the policy-configuration stand-in
# registered: a click on the headset button moves all six of Wine's defaults
# to the headset, as the independent probe reads them back, and the face
# then shows the headset picture. Wine's default-device values and the class
# registration are put back at the end.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/lib.sh"
. "$here/switcher_lib.sh"
wine_window_setup "$1" "$2"
switcher_setup "$3" "$4"
cp "$5" "$WORK/audio_probe.exe"
audio_probe="$WORK/audio_probe.exe"
dll=$6
unset TONVARI_POLICY_STANDIN

"$WINE" "$audio_probe" wine-save "$(winpath "$WORK/wine-defaults")" </dev/null || fail "could not save Wine's defaults"
on_exit tonvari_policy_standin_unregister
on_exit "$WINE" "$audio_probe" wine-restore "$(winpath "$WORK/wine-defaults")"
# Start from Wine's own defaults (its "PulseAudio" devices, which no mode picks).
: >"$WORK/no-defaults"
"$WINE" "$audio_probe" wine-restore "$(winpath "$WORK/no-defaults")" </dev/null || fail "could not clear Wine's defaults"
tonvari_policy_standin_register "$dll" || fail "could not register the stand-in"

declare -A id
while IFS=$'\t' read -r flow endpoint name; do
  id["$flow/$name"]=$endpoint
done < <("$WINE" "$audio_probe" list </dev/null | tr -d '\r')
headset=${id["output/헤드셋 (G435 Wireless Gaming Headset)"]:-}
headset_mic=${id["input/헤드셋 마이크 (G435 Wireless Gaming Headset)"]:-}
[[ -n $headset && -n $headset_mic ]] || fail "the seat's headset is not listed: ${!id[*]}"
defaults() { "$WINE" "$audio_probe" defaults </dev/null | tr -d '\r' | tr '\t' '=' | paste -sd ' '; }
expected="output/console=$headset output/multimedia=$headset output/communications=$headset"
expected+=" input/console=$headset_mic input/multimedia=$headset_mic input/communications=$headset_mic"

# The start-up apply is off: the switcher starts with a read of the mode in effect.
write_config '{"apply_on_start": false, "switcher_position": "top-center", "switcher_size": "small", "switcher_theme": "glass-dock"}'
wine_start switcher "$EXE" --switcher
wdrive wait-visible "$SWITCHER_CLASS" 20000 >/dev/null || fail "no switcher window"
# Wine's own defaults belong to no mode.
wait_status "현재 출력이 등록된 모드와 다르거나 중복됩니다" 30

wdrive click-item "$SWITCHER_CLASS" 402 >/dev/null || fail "click on the headset button"
wait_status "헤드셋 사용 중" 60
[[ $(log_count 'switcher\.apply complete mode=headset') == 1 ]] || fail "no complete line"
grep -qF '"event":"app.intent.result"' "$LOG" || fail "no app.intent.result record"
[[ $(defaults) == "$expected" ]] || fail "the defaults read back: $(defaults)"

# The face shows the headset picture now.
read -r l t _ < <(wdrive rect "$SWITCHER_CLASS")
screenshot "$WORK/headset.png"
# What lies beneath: the display without the switcher, after it ends.
wdrive close "$SWITCHER_CLASS"
wine_wait_exit switcher 30 || fail "WM_CLOSE did not end the switcher"
[[ $WINE_EXIT_CODE == 0 ]] || fail "the switcher exited $WINE_EXIT_CODE"
wait_for -t 10 eval '! wdrive rect "$SWITCHER_CLASS"' || fail "the window is still there"
screenshot "$WORK/beneath.png"
face_matches "$WORK/headset.png" "$WORK/beneath.png" "$l" "$t" headset 0 "헤드셋 사용 중" ||
  fail "the face does not show the headset"
echo "switcher over the policy stand-in: ok"
