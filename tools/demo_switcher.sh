#!/usr/bin/env bash
# The switcher window of the Windows test variant (Tonvari-sim.exe: the
# built-in PC-room seat's audio, real Windows for the rest) under Wine on a
# virtual display with a compositor: its face before and after a click on the
# headset button, saved as build/demo/switcher-before.png and
# build/demo/switcher-after.png (cropped to the window), and the records of
# the switch. Everything runs in the sandbox build/demo/wine, stopped at the
# end. Called by tools/demo.sh.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
cmake --preset windows >/dev/null
cmake --build --preset windows --target Tonvari-sim wdrive >/dev/null

out="$here/build/demo"
mkdir -p "$out/wine"
. "$here/tests/wine/lib.sh"
wine_window_setup "$out/wine" "$here/build/windows/tests/wine/driver/wdrive.exe"
on_exit tonvari_wine_stop
cp "$here/build/windows/Tonvari-sim.exe" "$WORK/Tonvari.exe"
mkdir -p "$WORK/Settings"
export TONVARI_SETTINGS_DIR="$(winpath "$WORK/Settings")"
unset TONVARI_SIM_MACHINE
log="$WORK/Tonvari.diagnostic.log"
class=TonvariDockV1
status() { wdrive text "$class" 408; }
status_is() { [[ $(status) == "$1" ]]; }
# shoot NAME: the display, cropped to the switcher window.
shoot() {
  local l t r b
  read -r l t r b < <(wdrive rect "$class")
  screenshot "$WORK/screen.png"
  convert "$WORK/screen.png" -crop "$((r - l))x$((b - t))+$l+$t" +repage "$out/$1"
}

echo "== Tonvari.exe --switcher (Windows test variant under Wine, built-in PC-room seat)"
wine_start switcher "$WORK/Tonvari.exe" --switcher
wdrive wait-visible "$class" 30000 >/dev/null || fail "the switcher did not show"
wait_for -t 30 status_is "일반 스피커 사용 중" || fail "the switcher shows '$(status)'"
echo "status: $(status)"
shoot switcher-before.png

wdrive click-item "$class" 402 >/dev/null
echo "(clicked the headset button; status: $(status))"
wait_for -t 30 status_is "헤드셋 사용 중" || fail "after the click the switcher shows '$(status)'"
echo "status: $(status)"
shoot switcher-after.png

wdrive close "$class"
wine_wait_exit switcher 30 || fail "the switcher did not close"

echo "== the switch in Tonvari.diagnostic.log"
tr -d '\r' <"$log" | sed -n '/switcher\.apply start/,/switcher\.apply complete/p'
echo "== the same in Tonvari.log (the readable log for the shop staff)"
readable=$(tr -d '\r' <"$WORK/Tonvari.log" | sed -n '/| 요청 | 전환 창/,$p')
[[ -n $readable ]] || fail "Tonvari.log has no line of the switch"
printf '%s\n' "$readable"
echo "== the face before and after: $out/switcher-before.png, $out/switcher-after.png"
