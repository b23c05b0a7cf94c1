#!/usr/bin/env bash
# switcher_memory_test.sh SANDBOX WDRIVE_EXE TONVARI_EXE FACE_PROBE_EXE AUDIO_PROBE_EXE STANDIN_DLL [ROUNDS]:
# the real Tonvari.exe's switcher over the sandbox's PulseAudio seat with the
# policy-configuration stand-in: after a few switches that load what every
# switch uses, ROUNDS (500) rounds of a headset and a speaker click (1,000
# switches, each waited for) must not grow the process's working set, as
# another process reads it with GetProcessMemoryInfo, by more than 2 MiB.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/lib.sh"
. "$here/switcher_lib.sh"
wine_window_setup "$1" "$2"
switcher_setup "$3" "$4"
rounds=${7:-${TONVARI_MEMORY_ROUNDS:-500}}
switcher_policy_seat "$5" "$6"

write_config '{"apply_on_start": false, "switcher_position": "top-center", "switcher_size": "small", "switcher_theme": "glass-dock"}'
wine_start switcher "$EXE" --switcher
wdrive wait-visible "$SWITCHER_CLASS" 20000 >/dev/null || fail "no switcher window"
wait_log_count 'audio\.notifications registered' 1 30

speaker="일반 스피커 사용 중"
headset="헤드셋 사용 중"
cycle() { wdrive cycle "$SWITCHER_CLASS" "$STATUS_LABEL" "$1" 402 "$headset" 401 "$speaker"; }
# The first switches load the audio libraries and the stand-in.
cycle 5 || fail "the first switches did not end"
# Lets the label stay at the speaker's text, as each round starts.
read -r _ before _ private_before < <(wdrive memory "$SWITCHER_CLASS" | tr -d '\r')
start=$SECONDS
# In runs of at most 100 rounds, each within the driver's time limit.
for ((done = 0; done < rounds; done += 100)); do
  cycle $((rounds - done < 100 ? rounds - done : 100)) || fail "the switches did not end (after $done rounds)"
done
read -r _ after _ private_after < <(wdrive memory "$SWITCHER_CLASS" | tr -d '\r')
switches=$((2 * rounds))
echo "working set before $before after $after ($(((after - before) / 1024)) KiB over $switches switches," \
  "$((SECONDS - start)) s); private bytes $private_before -> $private_after"
[[ $(log_count 'switcher\.apply complete') == $((switches + 10)) ]] ||
  fail "$(log_count 'switcher\.apply complete') switches completed, not $((switches + 10))"
((after - before <= 2 * 1024 * 1024)) ||
  fail "the working set grew by $(((after - before) / 1024)) KiB over $switches switches"
wdrive close "$SWITCHER_CLASS"
wine_wait_exit switcher 30 || fail "WM_CLOSE did not end the switcher"
echo "switcher memory over $switches switches: ok"
