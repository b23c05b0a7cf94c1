#!/usr/bin/env bash
# settings_window_test.sh SANDBOX WDRIVE_EXE TONVARI_SIM_EXE SHOTS_DIR: the
# settings window of the test variant: its class and exact title, one window
# for two starts, the three pages and exactly their controls, closing with
# and without edits (the question box, no and yes), and at 144 DPI (in a
# copy of the prefix) the window inside the work area with scroll bars, a
# wheel notch moving the children by three lines and the last row scrolled
# into view. Screenshots of every page at both DPIs go to SHOTS_DIR
# (page0-96.png … page2-144.png, cropped to the window).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/lib.sh"
wine_window_setup "$1" "$2"
SHOTS=$4
mkdir -p "$SHOTS"
cp "$3" "$WORK/Tonvari.exe"
EXE="$WORK/Tonvari.exe"
LOG="$WORK/Tonvari.diagnostic.log"
mkdir -p "$WORK/Settings"
export TONVARI_SETTINGS_DIR="$(winpath "$WORK/Settings")"
printf '%s\n' '{"apply_on_start": false, "switcher_theme": "glass-dock"}' >"$WORK/Settings/Tonvari.config.json"
CLASS=TonvariWindowV2
TITLE="Tonvari 설정 v1.2.7 · 빌드 14"

page0="110 111 120 121 130 131 201 202 203 204 6300 6301 6310 6311 6320 1001"
for k in 0 1 2 3 4 5; do page0+=" $((6200 + k)) $((6210 + k)) $((6220 + k)) $((6230 + k)) $((6240 + k))"; done
page1="301 302 303 304 306 307 309 310 311 312 313 315 320 327 328"
page2="314 316 317 319 205 1001 1002"
ids_sorted() { tr ' ' '\n' <<<"$1 321 322 323" | grep . | sort -n | tr '\n' ' '; }
visible_ids() { wdrive children "$CLASS" | tr -d '\r' | awk '$3 == "visible" {print $1}' | sort -n | tr '\n' ' '; }

# The window's picture on the screen, cropped to its rectangle.
shot() {
  local out=$1 l t r b
  read -r l t r b < <(wdrive rect "$CLASS")
  screenshot "$WORK/screen.png"
  convert "$WORK/screen.png" -crop "$((r - l))x$((b - t))+$l+$t" +repage "$out"
}

# Each page button shows exactly the page's controls (the status log and
# the location text included) and repaints.
check_pages() {
  local dpi=$1 page id expected
  for page in 1 2 0; do
    id=$((321 + page))
    wdrive command "$CLASS" "$id" 0
    expected=$(ids_sorted "$(eval echo "\$page$page")")
    wait_for -t 10 eval '[[ $(visible_ids) == "$expected" ]]' ||
      fail "page $page shows $(visible_ids), not $expected"
       shot "$SHOTS/page$page-$dpi.png"
  done
}

# ---- 96 DPI -------------------------------------------------------------------------
# A settings window another test left in the shared prefix would answer for ours.
wdrive wait-gone "$CLASS" 20000 >/dev/null || fail "a settings window of another test is still open"
wine_start settings "$EXE" --settings
wdrive wait-visible "$CLASS" 20000 >/dev/null || fail "no settings window"
[[ $(wdrive title "$CLASS") == "$TITLE" ]] || fail "title '$(wdrive title "$CLASS")'"
pid=$(wdrive pid "$CLASS")
# The first device search ends by itself.
wait_for -t 20 eval '[[ $(wdrive text "$CLASS" 204) == "장치 다시 검색" ]]' || fail "rescan caption $(wdrive text "$CLASS" 204)"

# A second start brings the first forward and ends; one window stays.
wine_start second "$EXE" --settings
wine_wait_exit second 30 || fail "the second settings start did not end"
[[ $WINE_EXIT_CODE == 0 ]] || fail "the second start exited $WINE_EXIT_CODE"
grep -q 'instance\.duplicate existing_window class="TonvariWindowV2"' "$LOG" || fail "no duplicate line"
[[ $(wdrive pid "$CLASS") == "$pid" ]] || fail "another window answers"

check_pages 96
# The thumbnail of page 1 has no black corners: the transparent corners of
# the face show the card (white) behind it.
wdrive command "$CLASS" 322 0
shot "$WORK/page1.png"
read -r cl ct cr cb < <(wdrive client "$CLASS")
read -r wl wt wr wb < <(wdrive rect "$CLASS")
ox=$((cl - wl)) oy=$((ct - wt))
# glass-dock's face (1240 × 338) fitted into (70, 205)-(570, 279): 271 × 74 at (184, 205).
for p in "185 206" "453 206" "185 277" "453 277"; do
  read -r x y <<<"$p"
  pixel_near "$WORK/page1.png" $((ox + x)) $((oy + y)) 255 255 255 40 || fail "thumbnail corner $x,$y is not the card's white"
done

# Closing with no edits closes at once.
wdrive close "$CLASS"
wdrive wait-gone "$CLASS" 10000 >/dev/null || fail "the window did not close without edits"
wine_wait_exit settings 30 || fail "the settings process did not end"

# After an edit the question comes: no keeps the window, yes closes it.
wine_start settings "$EXE" --settings
wdrive wait-visible "$CLASS" 20000 >/dev/null || fail "no settings window (2)"
wdrive command "$CLASS" 322 0
wdrive set-check "$CLASS" 301 1
wdrive close "$CLASS"
[[ $(wdrive box-wait "$CLASS") == "저장하지 않은 변경을 버리고 닫을까요?" ]] || fail "no discard question"
wdrive box-answer "$CLASS" IDNO
wdrive wait-visible "$CLASS" 2000 >/dev/null || fail "no kept the window"
wdrive close "$CLASS"
wdrive box-wait "$CLASS" >/dev/null || fail "no second question"
wdrive box-answer "$CLASS" IDYES
wdrive wait-gone "$CLASS" 10000 >/dev/null || fail "yes did not close the window"
wine_wait_exit settings 30 || fail "the settings process did not end (2)"

# ---- 144 DPI, in a copy of the prefix -------------------------------------------------
wine_prefix_at_dpi 144
wine_start settings "$EXE" --settings
wdrive wait-visible "$CLASS" 30000 >/dev/null || fail "no settings window at 144 DPI"
read -r wl wt wr wb < <(wdrive rect "$CLASS")
read -r sw sh < <(xdpyinfo -display "$DISPLAY" 2>/dev/null | awk '/dimensions:/ {split($2, d, "x"); print d[1], d[2]}')
: "${sw:=1280}" "${sh:=800}"
((wr - wl <= sw - 16 && wb - wt <= sh - 16)) || fail "window $((wr - wl))x$((wb - wt)) does not fit ${sw}x$sh"
style=$(wdrive style "$CLASS")
(((style & 0x00200000) && (style & 0x00100000))) || fail "style $style: no scroll bars at 144 DPI"
check_pages 144
wdrive command "$CLASS" 321 0
read -r cl ct cr cb < <(wdrive client "$CLASS")
ch=$((cb - ct))
# One wheel notch towards the user scrolls three lines of 36 pixels: every
# child moves up by 108.
rescan_top() { wdrive item-rect "$CLASS" 204 | cut -d' ' -f2; }
y0=$(rescan_top)
((y0 == 921)) || fail "the rescan button is at $y0, not 1.5 × 614"
wdrive wheel "$CLASS" 1000 200 -1
wait_for -t 10 eval '[[ $(rescan_top) != "$y0" ]]' || fail "a wheel notch did not scroll"
y1=$(rescan_top)
((y0 - y1 == 108)) || fail "the rescan button moved $((y0 - y1)) pixels, not 108"
# The bottom: the last row (the status log and the rescan button) in view,
# the content's end (990 pixels) at the client's.
wdrive post "$CLASS" 0x115 7 0  # WM_VSCROLL, SB_BOTTOM
wait_for -t 10 eval '[[ $(rescan_top) == $((921 - (990 - ch))) ]]' ||
  fail "the bottom puts the rescan button at $(rescan_top), not $((921 - (990 - ch)))"
read -r _ _ _ logb < <(wdrive item-rect "$CLASS" 1001)
read -r _ _ _ rescanb < <(wdrive item-rect "$CLASS" 204)
((logb <= ch && rescanb <= ch)) || fail "the last row ends at $logb/$rescanb below the client's $ch"
shot "$SHOTS/page0-144-bottom.png"
wdrive close "$CLASS"
wdrive wait-gone "$CLASS" 10000 >/dev/null || fail "the window did not close at 144 DPI"
wine_wait_exit settings 30 || true
echo "screenshots in $SHOTS"
