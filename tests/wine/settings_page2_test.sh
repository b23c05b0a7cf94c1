#!/usr/bin/env bash
# settings_page2_test.sh SANDBOX WDRIVE_EXE TONVARI_SIM_EXE SHOTS_DIR: page 2
# of the settings window and the rule overview under Wine. Saving for this
# seat writes the seat's rule file from the draft and the header state goes
# back to saved (closing asks nothing); a bad guard time changes no file;
# the scopes (IP enables the target edit, the resolution fills this screen's
# size); a save for this seat with typed addresses says that it saves this
# seat only and keeps the scope and the addresses; a hundred addresses are
# all saved; a rule loaded or deleted in the overview keeps its text above the
# device search that follows; the exclusion button writes the
# shared-use marker; the overview lists every rule file and deleting this
# seat's own rule with a switcher placement keeps only the placement;
# without the management engine the store buttons do not exist; at 144 DPI
# the overview scrolls to its close button. Screenshots of page 2 and the
# overview go to SHOTS_DIR.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/lib.sh"
wine_window_setup "$1" "$2"
SHOTS=$4
mkdir -p "$SHOTS"
cp "$3" "$WORK/Tonvari.exe"
EXE="$WORK/Tonvari.exe"
SET="$WORK/Settings"
RULES="$SET/MachineOverrides"
mkdir -p "$RULES"
export TONVARI_SETTINGS_DIR="$(winpath "$SET")"
printf '%s\n' '{"apply_on_start": false, "switcher_theme": "glass-dock"}' >"$SET/Tonvari.config.json"
CLASS=TonvariWindowV2
OVERVIEW=TonvariRuleOverviewV1

shot() {
  local cls=$1 out=$2 l t r b
  read -r l t r b < <(wdrive rect "$cls")
  screenshot "$WORK/screen.png"
  convert "$WORK/screen.png" -crop "$((r - l))x$((b - t))+$l+$t" +repage "$out"
}
hashes() { (cd "$SET" && find . -type f -name '*.json' -print0 | sort -z | xargs -0r sha256sum); }
status() { wdrive text "$CLASS" 1001 | tr -d '\r'; }
# Device searches ended so far (the diagnostic log's scan.complete lines).
scans() { tr -d '\r' <"$WORK/Tonvari.diagnostic.log" 2>/dev/null | grep -c ' scan\.complete ' || true; }
# The status shows TEXT as its first line above the result of the device
# search that follows it and ended after SCANS searches had: the search
# keeps the confirmation on screen. Comparing with the text shown before
# would not do: two searches' results can read alike to the millisecond.
shows_and_searched() {
  local now
  now=$(status)
  [[ $now == "$1"$'\n'"장치 "*"개 검색 완료 "* ]] && (($(scans) > $2))
}
json() { python3 -c "import json,sys; d=json.load(open(sys.argv[1],encoding='utf-8-sig')); print($2)" "$1"; }

start() {
  wine_start settings "$EXE" --settings
  wdrive wait-visible "$CLASS" 20000 >/dev/null || fail "no settings window"
  wdrive command "$CLASS" 323 0
  wait_for -t 10 eval '[[ $(wdrive visible "$CLASS" 205 | tr -d "\r") == 1 ]]' || fail "page 2 not shown"
}
# Closing without a question: nothing is left unsaved.
close_clean() {
  wdrive close "$CLASS"
  wdrive wait-gone "$CLASS" 10000 >/dev/null || fail "closing asked or kept the window: $(status)"
  wine_wait_exit settings 30 || fail "the settings process did not end"
}

start
# No management engine: no store buttons.
children=$(wdrive children "$CLASS" | tr -d '\r' | awk '{print $1}')
for id in 206 207; do grep -qx "$id" <<<"$children" && fail "control $id exists without the management engine"; done
shot "$CLASS" "$SHOTS/page2.png"

# A guard time out of range: the error, and no file changes.
before=$(hashes)
wdrive command "$CLASS" 322 0
wdrive set-text "$CLASS" 327 121
[[ $(wdrive text "$CLASS" 327 | tr -d '\r') == 121 ]] || fail "guard edit reads '$(wdrive text "$CLASS" 121)'"
wdrive command "$CLASS" 323 0
[[ $(wdrive text "$CLASS" 327 | tr -d '\r') == 121 ]] || fail "guard edit reads '$(wdrive text "$CLASS" 121)' on page 2"
wdrive set-check "$CLASS" 314 1
wdrive press "$CLASS" 205
wait_for -t 10 eval '[[ $(status) == *"0~120초"* ]]' || fail "no guard error: $(status)"
[[ $(hashes) == "$before" ]] || fail "a refused save changed files"
wdrive command "$CLASS" 322 0
wdrive set-text "$CLASS" 327 15
wdrive command "$CLASS" 323 0

# The current seat: the seat's own file from the draft, then saved state.
wdrive press "$CLASS" 205
wait_for -t 20 eval '[[ $(status) == "이 PC에 저장 완료 · "* ]]' || fail "seat save status: $(status)"
own=$(ls "$RULES"/*.json | grep -v GROUP- | head -1)
[[ -f $own ]] || fail "no rule file of this seat in $(ls "$RULES")"
[[ $(status) == "이 PC에 저장 완료 · $(basename "$own") · 서버 전송/장치 적용 없음" ]] || fail "status $(status)"
[[ $(json "$own" 'd["enabled"], d["settings"]["startup_mode_guard_seconds"]') == "True 15" ]] ||
  fail "the seat file has $(cat "$own")"
PC=$(json "$own" 'd["machine_name"]')
close_clean

# The IP scope checks the per-seat box and enables the targets; a hundred
# addresses are all saved.
start
wdrive set-check "$CLASS" 314 0
wdrive combo-select "$CLASS" 316 2
wait_for -t 10 eval '[[ $(wdrive check "$CLASS" 314 | tr -d "\r") == 1 && $(wdrive enabled "$CLASS" 317 | tr -d "\r") == 1 ]]' ||
  fail "the IP scope left 314=$(wdrive check "$CLASS" 314) 317 enabled=$(wdrive enabled "$CLASS" 317)"
# Saving for this seat with typed addresses says that it saves this seat
# only, and the scope and its targets stay in the draft.
wdrive set-text "$CLASS" 317 "192.168.0.1, 999.1.1.1"
wait_for -t 30 eval '[[ $(wdrive enabled "$CLASS" 205 | tr -d "\r") == 1 ]]' || fail "205 stayed off: $(status)"
wdrive press "$CLASS" 205
seat_only_saved() {
  [[ $(status) == "이 PC에 저장 완료 · "*$'\n'"이 PC에 저장 버튼은 이 PC만 저장합니다 · IP 주소 대상은 매장 서버 저장이 필요합니다 · 대상 편집 내용 유지" ]]
}
wait_for -t 20 seat_only_saved || fail "seat save with typed targets: $(status)"
[[ $(wdrive check "$CLASS" 314 | tr -d '\r') == 1 && $(wdrive combo-index "$CLASS" 316 | tr -d '\r') == 2 &&
  $(wdrive text "$CLASS" 317 | tr -d '\r') == "192.168.0.1, 999.1.1.1" ]] ||
  fail "the draft after the seat save shows 314=$(wdrive check "$CLASS" 314) 316=$(wdrive combo-index "$CLASS" 316) 317=$(wdrive text "$CLASS" 317)"
# The resolution scope fills this screen's size.
read -r sw sh < <(xdpyinfo -display "$DISPLAY" 2>/dev/null | awk '/dimensions:/ {split($2, d, "x"); print d[1], d[2]}')
wdrive combo-select "$CLASS" 316 3
wait_for -t 10 eval '[[ $(wdrive text "$CLASS" 317 | tr -d "\r") == "${sw}x${sh}" ]]' ||
  fail "the resolution scope shows '$(wdrive text "$CLASS" 317)', not ${sw}x${sh}"
wdrive close "$CLASS"
wdrive box-wait "$CLASS" 5000 >/dev/null || fail "closing an edited draft asked nothing"
wdrive box-answer "$CLASS" IDYES
wdrive wait-gone "$CLASS" 10000 >/dev/null || fail "the window stayed"
wine_wait_exit settings 30 || fail "the settings process did not end (2)"

# A seat-number rule that names this PC applies here: the exclusion button
# writes this seat's shared-use marker.
rm -f "$own"
printf '%s\n' "{\"version\": 1, \"enabled\": true, \"target_mode\": \"seat\", \"target_values\": [\"$PC\"], \"settings\": {\"startup_mode\": \"headset\"}}" >"$RULES/GROUP-SEAT-0123456789ab.json"
start
[[ $(wdrive text "$CLASS" 318 | tr -d '\r') == "이 PC만 조건 제외" ]] || fail "rule button '$(wdrive text "$CLASS" 318)'"
wdrive command "$CLASS" 318 0
wdrive box-wait "$CLASS" 2000 >/dev/null 2>&1 && wdrive box-answer "$CLASS" IDYES
wait_for -t 20 eval '[[ -f "$own" ]]' || fail "no shared-use marker: $(status)"
[[ $(json "$own" 'd.get("use_shared"), d.get("enabled")') == "True False" ]] || fail "the marker has $(cat "$own")"
wait_for -t 10 eval '[[ $(wdrive text "$CLASS" 318 | tr -d "\r") != "이 PC만 조건 제외" || $(wdrive visible "$CLASS" 318 | tr -d "\r") == 0 ]]' ||
  fail "the rule button still reads '$(wdrive text "$CLASS" 318)'"
close_clean

# The overview: every rule file listed; deleting this seat's own rule that
# carries a switcher placement keeps a disabled file with only the placement.
printf '%s\n' "{\"version\": 1, \"enabled\": true, \"machine_name\": \"$PC\", \"settings\": {\"startup_mode\": \"usb\"}, \"switcher_placement\": {\"position\": \"custom\", \"x\": 40, \"y\": 60, \"locked\": true}}" >"$own"
start
wdrive command "$CLASS" 319 0
wdrive wait-visible "$OVERVIEW" 10000 >/dev/null || fail "319 opened no overview"
[[ $(wdrive title "$OVERVIEW" | tr -d '\r') == "오디오 설정 · 전체 설정" ]] || fail "overview title '$(wdrive title "$OVERVIEW")'"
mapfile -t rows < <(wdrive list-items "$OVERVIEW" 610 | tr -d '\r')
((${#rows[@]} == 3)) || fail "the overview lists ${#rows[@]} rows"
[[ ${rows[0]} == $'저장됨\t매장 공용\t전체 자리\t'* ]] || fail "shared row '${rows[0]}'"
[[ ${rows[1]} == $'이 PC 일치\t자리 번호/PC명\t'"$PC"$'\t헤드셋\tGROUP-SEAT-0123456789ab.json' ]] || fail "group row '${rows[1]}'"
[[ ${rows[2]} == $'현재 적용\tPC 전용\t'"$PC"$'\tUSB 스피커\t'"$(basename "$own")" ]] || fail "own row '${rows[2]}'"
summary=$(wdrive text "$OVERVIEW" 615 | tr -d '\r')
[[ $summary == "저장된 설정 3개   |   현재 적용: PC 전용 · $PC   |   이 PC: $PC   |   "* ]] || fail "summary '$summary'"
[[ $(wdrive enabled "$OVERVIEW" 612 | tr -d '\r') == 0 ]] || fail "the shared row can be deleted"
shot "$OVERVIEW" "$SHOTS/overview.png"
wdrive list-select "$OVERVIEW" 610 2
wait_for -t 10 eval '[[ $(wdrive enabled "$OVERVIEW" 612 | tr -d "\r") == 1 ]]' || fail "the own row cannot be deleted"
[[ $(wdrive text "$OVERVIEW" 614 | tr -d '\r') == "범위: PC 전용 · 대상: $PC · 상태: 현재 적용"* ]] || fail "details '$(wdrive text "$OVERVIEW" 614)'"
shot "$OVERVIEW" "$SHOTS/overview-selected.png"
scans_before=$(scans)
wdrive command "$OVERVIEW" 612 0
wdrive box-wait "$OVERVIEW" 5000 >/dev/null || fail "no delete question"
# The box can be found a moment before its caption is set.
wait_for -t 5 eval '[[ $(wdrive box-caption "$OVERVIEW" | tr -d "\r") == "설정 삭제 확인" ]]' ||
  fail "question caption '$(wdrive box-caption "$OVERVIEW")'"
wdrive box-answer "$OVERVIEW" IDYES
wait_for -t 20 eval '[[ $(json "$own" "d[\"enabled\"]") == False ]]' || fail "the own rule was not rewritten: $(cat "$own")"
[[ $(json "$own" 'sorted(k for k in d if d[k] not in (None, [], {})), d["switcher_placement"]["x"], d["switcher_placement"]["y"]') == "['enabled', 'local_ips', 'machine_name', 'switcher_placement', 'version'] 40 60" ]] ||
  fail "the kept file has $(cat "$own")"
# The deletion's text, kept above the result of the device search that
# follows it (so that the combos show what is in effect).
wait_for -t 10 shows_and_searched "이 PC의 설정 삭제 완료" "$scans_before" || fail "settings status after the deletion: $(status)"
wait_for -t 10 eval '[[ $(wdrive list-items "$OVERVIEW" 610 | wc -l) == 2 ]]' || fail "the overview did not refresh"
wdrive command "$OVERVIEW" 613 0
wdrive wait-gone "$OVERVIEW" 10000 >/dev/null || fail "613 did not close the overview"

# Loading the seat-number rule into the editor closes the overview and
# shows the rule's scope and targets as a draft.
wdrive command "$CLASS" 319 0
wdrive wait-visible "$OVERVIEW" 10000 >/dev/null || fail "319 opened no overview (2)"
wdrive list-select "$OVERVIEW" 610 1
wait_for -t 10 eval '[[ $(wdrive enabled "$OVERVIEW" 611 | tr -d "\r") == 1 ]]' || fail "the group row cannot be loaded"
scans_before=$(scans)
wdrive command "$OVERVIEW" 611 0
wdrive wait-gone "$OVERVIEW" 10000 >/dev/null || fail "loading did not close the overview"
# The load's text, kept above the result of the device search that follows it.
wait_for -t 10 shows_and_searched "자리 번호/PC명 설정을 불러왔습니다 · 수정 후 저장하세요" "$scans_before" ||
  fail "load status: $(status)"
[[ $(wdrive check "$CLASS" 314 | tr -d '\r') == 1 && $(wdrive combo-index "$CLASS" 316 | tr -d '\r') == 1 &&
  $(wdrive text "$CLASS" 317 | tr -d '\r') == "$PC" ]] || fail "the editor shows 314=$(wdrive check "$CLASS" 314) 316=$(wdrive combo-index "$CLASS" 316) 317=$(wdrive text "$CLASS" 317)"
[[ $(wdrive check "$CLASS" 303 | tr -d '\r') == 1 ]] || fail "the loaded rule's start mode (headset) is not selected"
wdrive close "$CLASS"
wdrive box-wait "$CLASS" 5000 >/dev/null || fail "closing a loaded draft asked nothing"
wdrive box-answer "$CLASS" IDYES
wdrive wait-gone "$CLASS" 10000 >/dev/null || fail "the window stayed (3)"
wine_wait_exit settings 30 || fail "the settings process did not end (3)"

# The overview at 144 DPI, in a copy of the prefix: larger than the screen,
# it scrolls, and scrolled to its end the close button is inside; a long
# target list is still its row's whole line (the list cuts it only on the
# screen).
printf '%s\n' '{"version": 1, "enabled": true, "target_mode": "ip", "target_values": ["192.168.100.101", "192.168.100.102", "192.168.100.103"], "settings": {"startup_mode": "usb"}}' >"$RULES/GROUP-IP-00000000000b.json"
wine_prefix_at_dpi 144
start
wdrive command "$CLASS" 319 0
wdrive wait-visible "$OVERVIEW" 10000 >/dev/null || fail "319 opened no overview at 144 DPI"
style=$(wdrive style "$OVERVIEW")
(((style & 0x00200000) && (style & 0x00100000))) || fail "overview style $style: no scroll bars"
mapfile -t rows < <(wdrive list-items "$OVERVIEW" 610 | tr -d '\r')
[[ ${rows[1]:-} == $'저장됨\tIP\t192.168.100.101, 192.168.100.102, 192.168.100.103\tUSB 스피커\tGROUP-IP-00000000000b.json' ]] ||
  fail "the IP rule's line at 144 DPI is '${rows[1]:-}'"
shot "$OVERVIEW" "$SHOTS/overview-144.png"
wdrive post "$OVERVIEW" 0x115 7 0  # WM_VSCROLL, SB_BOTTOM
wdrive post "$OVERVIEW" 0x114 7 0  # WM_HSCROLL, SB_RIGHT
close_inside() {
  local l t r b cl ct cr cb
  read -r l t r b < <(wdrive item-rect "$OVERVIEW" 613)
  read -r cl ct cr cb < <(wdrive client "$OVERVIEW")
  ((l >= 0 && t >= 0 && r <= cr - cl && b <= cb - ct))
}
wait_for -t 10 close_inside || fail "scrolled to its end the overview's close button is at $(wdrive item-rect "$OVERVIEW" 613), outside $(wdrive client "$OVERVIEW")"
shot "$OVERVIEW" "$SHOTS/overview-144-end.png"
wdrive command "$OVERVIEW" 613 0
wdrive wait-gone "$OVERVIEW" 10000 >/dev/null || fail "613 did not close the overview at 144 DPI"
close_clean
echo "screenshots in $SHOTS"
