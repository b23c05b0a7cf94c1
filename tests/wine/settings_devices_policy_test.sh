#!/usr/bin/env bash
# settings_devices_policy_test.sh SANDBOX WDRIVE_EXE TONVARI_EXE AUDIO_PROBE_EXE STANDIN_DLL:
# the real Tonvari.exe's settings window over the sandbox's PulseAudio seat
# (tests/wine/pulse_seat.pa) with the policy-configuration stand-in
# registered: the headset card's apply button moves all six of Wine's
# defaults to the headset, as the independent probe reads them back, leaves
# every configuration file as it was and shows the result. Wine's
# default-device values and the class registration are put back at the end.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/lib.sh"
. "$here/switcher_lib.sh"
wine_window_setup "$1" "$2"
switcher_setup "$3" /dev/null
cp "$4" "$WORK/audio_probe.exe"
audio_probe="$WORK/audio_probe.exe"
dll=$5
unset TONVARI_POLICY_STANDIN TONVARI_SIM_MACHINE
CLASS=TonvariWindowV2

"$WINE" "$audio_probe" wine-save "$(winpath "$WORK/wine-defaults")" </dev/null || fail "could not save Wine's defaults"
on_exit tonvari_policy_standin_unregister
on_exit "$WINE" "$audio_probe" wine-restore "$(winpath "$WORK/wine-defaults")"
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
text() { wdrive text "$CLASS" "$1" | tr -d '\r'; }
settings_sums() { (cd "$SETTINGS" && find . -type f -print0 | sort -z | xargs -0 md5sum); }

write_config '{"apply_on_start": false, "switcher_theme": "glass-dock"}'
# A settings window another test left in the shared prefix would answer for ours.
wdrive wait-gone "$CLASS" 20000 >/dev/null || fail "a settings window of another test is still open"
wine_start settings "$EXE" --settings
wdrive wait-rows "$CLASS" 120 2 30000 >/dev/null || fail "the headset lists were not filled"
wait_for -t 30 eval '[[ $(wdrive enabled "$CLASS" 202 | tr -d "\r") == 1 ]]' || fail "202 stayed off: '$(text 1001)'"
[[ $(wdrive combo-items "$CLASS" 120 | tr -d '\r' | head -n 1) == "자동 판별 → 헤드셋 (G435 Wireless Gaming Headset)"* ]] ||
  fail "120 automatic row '$(wdrive combo-items "$CLASS" 120 | head -n 1)'"
sums=$(settings_sums)
wdrive press "$CLASS" 202
wait_for -t 60 eval '[[ $(defaults) == "$expected" ]]' || fail "the defaults read back: $(defaults)"
wait_for -t 30 eval '[[ $(wdrive enabled "$CLASS" 202 | tr -d "\r") == 1 && $(text 1001) != "장치와 볼륨을 적용하고 확인하는 중..." ]]' ||
  fail "the apply did not end: '$(text 1001)'"
[[ $(text 1001) == *헤드셋* ]] || fail "the apply result '$(text 1001)' does not name the mode"
[[ $(text 1001) != 적용\ 확인\ 필요* ]] || fail "the apply was not confirmed: '$(text 1001)'"
[[ $(settings_sums) == "$sums" ]] || fail "applying changed a configuration file"
echo "apply result: $(text 1001)"
wdrive close "$CLASS"
wdrive wait-gone "$CLASS" 10000 >/dev/null || fail "the window did not close"
wine_wait_exit settings 30 || fail "the settings process did not end"
echo "settings window over the policy stand-in: ok"
