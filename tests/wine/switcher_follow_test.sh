#!/usr/bin/env bash
# switcher_follow_test.sh SANDBOX WDRIVE_EXE TONVARI_EXE FACE_PROBE_EXE AUDIO_PROBE_EXE STANDIN_DLL:
# the real Tonvari.exe's switcher over the sandbox's PulseAudio seat with the
# policy-configuration stand-in follows a switch made by another process
# (`Tonvari.exe --headset`): once the defaults settle it reads the mode again
# and shows it. Its own switches are not read again.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/lib.sh"
. "$here/switcher_lib.sh"
wine_window_setup "$1" "$2"
switcher_setup "$3" "$4"
switcher_policy_seat "$5" "$6"

write_config '{"apply_on_start": false, "switcher_position": "top-center", "switcher_size": "small", "switcher_theme": "glass-dock"}'
wine_start switcher "$EXE" --switcher
wdrive wait-visible "$SWITCHER_CLASS" 20000 >/dev/null || fail "no switcher window"
wait_log_count 'audio\.notifications registered' 1 30

# The switcher's own switch: its result names the mode.
wdrive click-item "$SWITCHER_CLASS" 401 >/dev/null || fail "click on the speaker button"
wait_status "일반 스피커 사용 중" 60

# Another process switches to the headset: the switcher reads the mode again.
other() {
  wine_start "other$1" "$EXE" "--$2"
  wine_wait_exit "other$1" 60 || fail "Tonvari.exe --$2 did not end"
  [[ $WINE_EXIT_CODE == 0 ]] || fail "Tonvari.exe --$2 exited $WINE_EXIT_CODE"
}
other 1 headset
wait_status "헤드셋 사용 중" 30
wait_log_count 'switcher\.mode_read reason=defaults_changed' 1

# The switcher's own switch back, then the other process once more.
wdrive click-item "$SWITCHER_CLASS" 401 >/dev/null || fail "click on the speaker button"
wait_status "일반 스피커 사용 중" 60
other 2 headset
wait_status "헤드셋 사용 중" 30
wait_log_count 'switcher\.mode_read reason=defaults_changed' 2

# Between the switcher's own second switch and the other process's second
# start, no read of the mode was started: the notifications of its own
# switch came while it ran or told the process what it knew already.
python3 - "$LOG" <<'PY' || fail "the switcher read the mode again after its own switch"
import sys
lines = open(sys.argv[1], encoding="utf-8", errors="replace").read().splitlines()
own = [i for i, l in enumerate(lines) if "switcher.apply complete mode=speaker" in l]
starts = [i for i, l in enumerate(lines) if '"event":"process.start"' in l]
reads = [i for i, l in enumerate(lines) if "switcher.mode_read reason=defaults_changed" in l]
assert len(own) == 2, own
later = [s for s in starts if s > own[1]]
assert later, "no process start after the second own switch"
between = [r for r in reads if own[1] < r < later[0]]
assert not between, [lines[r] for r in between]
# Each of the other process's switches was read once it settled.
assert len([r for r in reads if r > later[0]]) >= 1
PY
wdrive close "$SWITCHER_CLASS"
wine_wait_exit switcher 30 || fail "WM_CLOSE did not end the switcher"
echo "switcher follows a switch made elsewhere: ok"
