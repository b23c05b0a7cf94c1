#!/usr/bin/env bash
# settings_preview_test.sh SANDBOX WDRIVE_EXE TONVARI_SIM_EXE FACE_PROBE_EXE SHOT_PNG:
# the real settings window of the test variant and a running switcher: size
# "초소형" and theme "메카 코어" picked on the switcher page make the switcher
# the tiny mecha-core face and the settings window reports the
# acknowledgement, with no configuration file changed; a drag of the
# previewed switcher shows up in the position list as "사용자 지정 (드래그
# 위치)"; closing the settings window brings the saved look back. The screen
# with both windows is saved as SHOT_PNG; the time from a theme picked in the
# settings window to the switcher presenting it is printed.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/lib.sh"
. "$here/switcher_lib.sh"
wine_window_setup "$1" "$2"
switcher_setup "$3" "$4"
shot=$5
SETTINGS_CLASS=TonvariWindowV2
STATUS_LOG=1001
SHOWN="편집 내용을 실제 전환 창에 표시했습니다 · 저장/서버 전송/장치 적용 없음"
TAKEN="미리보기에서 바꾼 위치와 창 옵션을 편집 내용에 반영했습니다 · 저장 버튼으로 확정하세요"
cp "$here/../seats/pc-room.json" "$WORK/seat.json"
export TONVARI_SIM_MACHINE="$(winpath "$WORK/seat.json")"

write_config '{"apply_on_start": false, "switcher_position": "top-right", "switcher_size": "medium", "switcher_theme": "glass-dock"}'
config_sum=$(sha256sum <"$CONFIG")
# The size of the face a configuration describes, from the face probe.
draft_size() {
  printf '%s\n' "$1" >"$WORK/draft.json"
  timeout 60 "$WINE" "$PROBE" "$(winpath "$WORK/draft.json")" "" 0 READY placement </dev/null | tr -d '\r' | awk '{print $3 "x" $4}'
}
rect_size() { wdrive rect "$SWITCHER_CLASS" | awk '{print $3 - $1 "x" $4 - $2}'; }
settings_status() { wdrive text "$SETTINGS_CLASS" "$STATUS_LOG"; }
saved_size=$(draft_size '{"switcher_size": "medium", "switcher_theme": "glass-dock"}')
tiny_size=$(draft_size '{"switcher_size": "tiny", "switcher_theme": "mecha-core"}')
[[ $saved_size != "$tiny_size" ]] || fail "the sizes do not differ: $saved_size"
# The preview session is in the prefix's temporary folder.
sessions() { find "$WINEPREFIX/drive_c/users" -maxdepth 6 -name Tonvari.preview.json 2>/dev/null; }
find "$WINEPREFIX/drive_c/users" -maxdepth 6 -name Tonvari.preview.json -delete 2>/dev/null || true

wine_start switcher "$EXE" --switcher
wdrive wait-visible "$SWITCHER_CLASS" 20000 >/dev/null || fail "no switcher window"
wait_status "일반 스피커 사용 중"
[[ $(rect_size) == "$saved_size" ]] || fail "the switcher is $(rect_size), not $saved_size"
wine_start settings "$EXE" --settings
wdrive wait-visible "$SETTINGS_CLASS" 20000 >/dev/null || fail "no settings window"
wait_device_search "$SETTINGS_CLASS"
wdrive command "$SETTINGS_CLASS" 322 0  # the switcher page

# 초소형 (row 0 of 311), then 메카 코어 (row 1 of 312).
[[ $(wdrive combo-items "$SETTINGS_CLASS" 311 | head -1) == "초소형" ]] || fail "size rows: $(wdrive combo-items "$SETTINGS_CLASS" 311)"
[[ $(wdrive combo-items "$SETTINGS_CLASS" 312 | sed -n 2p) == "메카 코어" ]] || fail "theme rows: $(wdrive combo-items "$SETTINGS_CLASS" 312)"
wdrive combo-select "$SETTINGS_CLASS" 311 0
wdrive combo-select "$SETTINGS_CLASS" 312 1
wait_for -t 20 eval '[[ $(rect_size) == "$tiny_size" ]]' || fail "the previewed switcher is $(rect_size), not $tiny_size"
wait_for -t 20 eval '[[ $(settings_status) == "$SHOWN" ]]' || fail "the settings window says '$(settings_status)'"
wait_log_count 'switcher\.preview size=tiny theme=mecha-core$' 1
session=$(sessions)
[[ -n $session ]] || fail "no preview session"
python3 - "$session" <<'PY' || fail "session: $(cat "$session")"
import json, sys
c = json.load(open(sys.argv[1], encoding="utf-8"))
assert c["switcher_size"] == "tiny" and c["switcher_theme"] == "mecha-core", c
PY
[[ $(sha256sum <"$CONFIG") == "$config_sum" ]] || fail "the preview changed the configuration file"
[[ ! -e "$SETTINGS/MachineOverrides" ]] || fail "the preview wrote a rule file"
mkdir -p "$(dirname "$shot")"
screenshot "$shot" || fail "no screenshot"

# Theme changes: from the settings window's draft write (the session's time)
# to the switcher's line for the presented face.
for i in 1 2 3 4 5 6 7 8; do
  row=$((i % 2 ? 2 : 1))
  before=$(log_count '^.* switcher\.preview size=tiny theme=')
  wdrive combo-select "$SETTINGS_CLASS" 312 "$row"
  wait_log_count '^.* switcher\.preview size=tiny theme=' $((before + 1))
  python3 - "$session" "$LOG" >>"$WORK/times.txt" <<'PY'
import datetime, os, re, sys
written = os.stat(sys.argv[1]).st_mtime_ns / 1e6
line = [l for l in open(sys.argv[2], encoding="utf-8") if " switcher.preview size=tiny theme=" in l][-1]
stamp = re.match(r"(\S+?)(\d*)Z ", line)
at = datetime.datetime.strptime(stamp[1], "%Y-%m-%dT%H:%M:%S.").replace(tzinfo=datetime.timezone.utc)
shown = at.timestamp() * 1e3 + int((stamp[2] + "0000000")[:7]) / 1e4
print("%.1f" % (shown - written))
PY
done
python3 - "$WORK/times.txt" <<'PY'
import statistics, sys
t = [float(x) for x in open(sys.argv[1])]
print("settings theme change to presented face: median %.1f ms, max %.1f ms over %d changes" %
      (statistics.median(t), max(t), len(t)))
PY
wait_for -t 20 eval '[[ $(settings_status) == "$SHOWN" ]]' || fail "the last theme was not acknowledged"

# A drag on a solid point of the previewed face: the position list shows the
# dragged position.
printf '%s\n' '{"switcher_size": "tiny", "switcher_theme": "mecha-core"}' >"$WORK/draft.json"
read -r px py _ < <(timeout 60 "$WINE" "$PROBE" "$(winpath "$WORK/draft.json")" "" 0 READY pick </dev/null |
  tr -d '\r' | sed -n 's/^plain //p')
[[ -n $px ]] || fail "no plain point on the previewed face"
read -r l t _ < <(wdrive rect "$SWITCHER_CLASS")
wdrive drag "$SWITCHER_CLASS" "$px" "$py" -80 40
wait_for -t 20 eval '[[ $(wdrive combo-index "$SETTINGS_CLASS" 306) == 6 ]]' ||
  fail "the position list is at $(wdrive combo-index "$SETTINGS_CLASS" 306) after the drag"
[[ $(wdrive combo-items "$SETTINGS_CLASS" 306 | sed -n 7p) == "사용자 지정 (드래그 위치)" ]] || fail "row 6 of 306"
wait_for -t 20 eval '[[ $(settings_status) == "$TAKEN" ]]' || fail "the settings window says '$(settings_status)'"
read -r l2 t2 _ < <(wdrive rect "$SWITCHER_CLASS")
((l2 != l || t2 != t)) || fail "the drag did not move the switcher"
# The next edit keeps the dragged corner.
wdrive combo-select "$SETTINGS_CLASS" 312 1
wait_for -t 20 eval '[[ $(settings_status) == "$SHOWN" ]]' || fail "the edit after the drag was not shown"
read -r l3 t3 _ < <(wdrive rect "$SWITCHER_CLASS")
((l3 == l2 && t3 == t2)) || fail "the switcher went from $l2,$t2 to $l3,$t3"
[[ $(sha256sum <"$CONFIG") == "$config_sum" ]] || fail "the drag changed the configuration file"

# Closing the settings window (discarding the draft) ends the preview.
wdrive close "$SETTINGS_CLASS"
[[ $(wdrive box-wait "$SETTINGS_CLASS") == "저장하지 않은 변경을 버리고 닫을까요?" ]] || fail "no discard question"
wdrive box-answer "$SETTINGS_CLASS" IDYES
wine_wait_exit settings 30 || fail "the settings window did not end"
wait_for -t 20 eval '[[ $(rect_size) == "$saved_size" ]]' || fail "the saved look did not come back: $(rect_size)"
[[ -z $(sessions) ]] || fail "the preview session is still there"
[[ $(sha256sum <"$CONFIG") == "$config_sum" ]] || fail "the configuration file changed"
wdrive command "$SWITCHER_CLASS" 405
wine_wait_exit switcher 30 || fail "the switcher did not end"
echo "ok"
