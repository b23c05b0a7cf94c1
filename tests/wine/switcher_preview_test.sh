#!/usr/bin/env bash
# switcher_preview_test.sh SANDBOX WDRIVE_EXE TONVARI_SIM_EXE FACE_PROBE_EXE SETTINGS_PROBE_EXE SHOT_PNG:
# the live preview between a stand-in settings window (class
# "TonvariWindowV2", the program's own delivery code) and the switcher of the
# test variant: a tiny "mecha-core" draft shown and acknowledged without a
# change to the configuration file, a drag of the previewed switcher reported
# back with the session holding the new corner, the session replaced while
# the other process holds it open, the preview ended (the saved look again
# and a click that switches), a preview that starts a "--preview" switcher,
# and a preview left behind by a settings window that is gone. The previewed
# face is saved as SHOT_PNG; the time from a theme's preview to its
# acknowledgement is printed.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/lib.sh"
. "$here/switcher_lib.sh"
wine_window_setup "$1" "$2"
switcher_setup "$3" "$4"
cp "$5" "$WORK/settings_probe.exe"
shot=$6
SETTINGS_CLASS=TonvariWindowV2
cp "$here/../seats/pc-room.json" "$WORK/seat.json"
export TONVARI_SIM_MACHINE="$(winpath "$WORK/seat.json")"
PLOG="$WORK/settings.log"
touch "$PLOG"

write_config '{"apply_on_start": false, "switcher_position": "top-left", "switcher_size": "medium", "switcher_theme": "glass-dock"}'
config_sum=$(sha256sum <"$CONFIG")
session_value() { python3 -c 'import json,sys; print(json.load(open(sys.argv[1], encoding="utf-8")).get(sys.argv[2]))' "$SESSION" "$1"; }
# The size of the face a configuration describes, from the face probe.
draft_size() {
  printf '%s\n' "$1" >"$WORK/draft.json"
  timeout 60 "$WINE" "$PROBE" "$(winpath "$WORK/draft.json")" "" 0 READY placement </dev/null | tr -d '\r' | awk '{print $3 "x" $4}'
}
rect_size() { wdrive rect "$SWITCHER_CLASS" | awk '{print $3 - $1 "x" $4 - $2}'; }
saved_size=$(draft_size '{"switcher_size": "medium", "switcher_theme": "glass-dock"}')
tiny_size=$(draft_size '{"switcher_size": "tiny", "switcher_theme": "mecha-core", "show_earset_button": true}')
[[ $saved_size != "$tiny_size" ]] || fail "the sizes do not differ: $saved_size"

wine_start settings "$WORK/settings_probe.exe" "$(winpath "$PLOG")" "$(winpath "$EXE")"
wait_file_contains "$PLOG" '^ready ' 20 || fail "the settings probe did not start"
# The preview session lives in the temporary folder of the prefix (Wine sets
# TEMP from the prefix's user environment, whatever the caller's says).
session_win=$(sed -n 's/^ready //p' "$PLOG" | tr -d '\r')
[[ $session_win == [Cc]:\\* ]] || fail "the session is not on drive C: $session_win"
SESSION="$WINEPREFIX/drive_c/$(tr '\\' / <<<"${session_win:3}")"
rm -f "$SESSION"
on_exit rm -f "$SESSION"
wine_start switcher "$EXE" --switcher
wdrive wait-visible "$SWITCHER_CLASS" 20000 >/dev/null || fail "no switcher window"
wait_status "일반 스피커 사용 중"
[[ $(rect_size) == "$saved_size" ]] || fail "the switcher is $(rect_size), not $saved_size"

# Size "tiny" (row 0), theme "mecha-core" (row 1), request 1.
wdrive post "$SETTINGS_CLASS" WM_APP+100 0 1
wait_file_contains "$PLOG" '^sent 1 started=0 ' 20 || fail "no preview sent: $(cat "$PLOG")"
wait_file_contains "$PLOG" '^ack 1 ' 20 || fail "no acknowledgement of request 1: $(cat "$PLOG")"
wait_for -t 20 eval '[[ $(rect_size) == "$tiny_size" ]]' || fail "the previewed switcher is $(rect_size), not $tiny_size"
[[ $(log_count 'switcher\.preview size=tiny theme=mecha-core$') == 1 ]] || fail "no switcher.preview line"
[[ $(sha256sum <"$CONFIG") == "$config_sum" ]] || fail "the preview changed the configuration file"
[[ ! -e "$SETTINGS/MachineOverrides" ]] || fail "the preview wrote a rule file"
read -r l t r b < <(wdrive rect "$SWITCHER_CLASS")
mkdir -p "$(dirname "$shot")"
screenshot "$WORK/screen.png"
convert "$WORK/screen.png" -crop "$((r - l))x$((b - t))+$l+$t" +repage "$shot" || fail "no screenshot"

# A drag on a solid point outside the buttons moves the previewed switcher;
# the session gets the new corner and the settings window hears of it.
read -r px py _ < <(timeout 60 "$WINE" "$PROBE" "$(winpath "$WORK/draft.json")" "" 0 READY pick </dev/null |
  tr -d '\r' | sed -n 's/^plain //p')
[[ -n $px ]] || fail "no plain point on the previewed face"
wdrive drag "$SWITCHER_CLASS" "$px" "$py" 60 40
wait_file_contains "$PLOG" '^state ' 20 || fail "no 0x800B after the drag: $(cat "$PLOG")"
read -r l2 t2 _ < <(wdrive rect "$SWITCHER_CLASS")
((l2 != l || t2 != t)) || fail "the drag did not move the switcher"
[[ $(grep '^state ' "$PLOG" | tail -1) == "state $l2 $t2 locked=0 top=0" ]] || fail "session after the drag: $(grep '^state ' "$PLOG")"
[[ $(session_value switcher_position) == custom && $(session_value switcher_x) == "$l2" ]] || fail "session: $(cat "$SESSION")"
[[ $(log_count "switcher\\.preview placement_changed x=$l2 y=$t2\$") == 1 ]] || fail "no placement_changed line"
[[ $(sha256sum <"$CONFIG") == "$config_sum" ]] || fail "the drag changed the configuration file"

# The session is replaced while the settings process holds it open for
# reading (without delete sharing): the switcher's write waits and lands.
wdrive post "$SETTINGS_CLASS" WM_APP+102 120 0
wait_file_contains "$PLOG" '^released' 20 || fail "the session was not held: $(cat "$PLOG")"
wait_for -t 20 eval '[[ $(grep "^state " "$PLOG" | tail -1) == "state $l2 $t2 locked=0 top=1" ]]' ||
  fail "the option did not reach the session: $(cat "$PLOG")"
[[ $(session_value switcher_always_on_top) == True ]] || fail "session: $(cat "$SESSION")"
[[ $(log_count 'switcher\.preview options_write_failed') == 0 ]] || fail "the session write failed"

# Previews of changing themes: from the post to the acknowledgement (the
# switcher loaded the theme and presented its face by then).
for i in 1 2 3 4 5 6; do
  theme=$((i % 2 ? 2 : 1))
  wdrive post "$SETTINGS_CLASS" WM_APP+100 1 "$theme"
  wait_file_contains "$PLOG" "^ack $((i + 1)) " 20 || fail "no acknowledgement of request $((i + 1))"
done
python3 - "$PLOG" <<'PY'
import re, statistics, sys
sent, ack = {}, {}
for line in open(sys.argv[1], encoding="utf-8"):
    m = re.match(r"(sent|ack) (\d+) .*at=([\d.]+)", line)
    if m:
        (sent if m[1] == "sent" else ack)[int(m[2])] = float(m[3])
times = [ack[n] - sent[n] for n in range(2, 8)]
print("theme preview to presented face: median %.1f ms, max %.1f ms over %d previews" %
      (statistics.median(times), max(times), len(times)))
PY

# The end of the preview: the session goes, the saved look comes back, and a
# click switches the devices again.
wdrive post "$SETTINGS_CLASS" WM_APP+101 0 0
wait_file_contains "$PLOG" '^committed' 20 || fail "not committed"
[[ ! -e "$SESSION" ]] || fail "the session is still there"
wait_for -t 20 eval '[[ $(rect_size) == "$saved_size" ]]' || fail "the saved look did not come back: $(rect_size)"
wait_status "일반 스피커 사용 중"
wdrive command "$SWITCHER_CLASS" 402
wait_status "헤드셋 사용 중" 30
[[ $(sha256sum <"$CONFIG") == "$config_sum" ]] || fail "the configuration file changed"

# No switcher runs: the preview starts one in the preview role, which shows
# the draft and acknowledges.
wdrive command "$SWITCHER_CLASS" 405
wine_wait_exit switcher 30 || fail "the switcher did not end"
wdrive post "$SETTINGS_CLASS" WM_APP+100 0 1
wait_file_contains "$PLOG" '^sent 8 started=1 ' 20 || fail "no started preview: $(cat "$PLOG")"
wdrive wait-visible "$SWITCHER_CLASS" 20000 >/dev/null || fail "no preview switcher window"
wait_file_contains "$PLOG" '^ack 8 ' 20 || fail "the started switcher did not acknowledge: $(cat "$PLOG")"
[[ $(rect_size) == "$tiny_size" ]] || fail "the started switcher is $(rect_size), not $tiny_size"
[[ $(log_count 'program\.start auto_apply=skipped reason=preview') == 1 ]] || fail "not started in the preview role"

# The settings window is gone without ending the preview: a mode click leaves
# the preview and switches.
wine_stop settings
wdrive wait-gone "$SETTINGS_CLASS" 20000 || fail "the settings probe is still there"
wait_status "헤드셋 사용 중"
wdrive command "$SWITCHER_CLASS" 401
wait_status "일반 스피커 사용 중" 30
[[ $(log_count 'switcher\.preview stranded settings_window=none') == 1 ]] || fail "no stranded line"
[[ $(rect_size) == "$saved_size" ]] || fail "the stranded preview kept its look: $(rect_size)"
[[ ! -e "$SESSION" ]] || fail "the stranded session is still there"
# The started switcher is no child of this script: it is closed here.
wdrive command "$SWITCHER_CLASS" 405
wdrive wait-gone "$SWITCHER_CLASS" 20000 || fail "the started switcher did not end"
echo "ok"
