#!/usr/bin/env bash
# switch_timing.sh [BUILD_DIR] [RUNS] [OTHER_EXE]: how long one `Tonvari.exe --headset`
# takes under Wine over the test seat (tests/wine/pulse_seat.pa) with the
# policy-configuration stand-in, side by side with the same process doing
# `--startup` (start, records, shortcut, configuration, no audio) as the
# baseline. Every measured --headset is a real switch: an untimed --speaker
# runs before it. Prints the median of RUNS (10) runs of each, twice:
#   wall      the host's clock around the wine command (Wine's process
#             creation and exit included)
#   records   process.start to process.exit, from the records' observed_at
# With OTHER_EXE (another build of Tonvari.exe, an earlier one say) the same
# runs of it are interleaved with those of the build's and printed below them.
# Uses the build tree's Wine sandbox (BUILD_DIR, default build/windows, built);
# its defaults and the registration are put back afterwards.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(realpath "${1:-$root/build/windows}")
runs=${2:-10}
other=${3:+$(realpath "$3")}
. "$root/cmake/wine-env.sh"
tonvari_wine_env "$build/wine"
tonvari_wine_prepare
export WINEDEBUG=-all
export PULSE_SERVER=$(tonvari_pulse_socket)
dll=$build/tests/wine/policy_standin/tonvari_policy_standin.dll
probe_src=$build/tests/wine/policy_standin/audio_probe.exe
[[ -f $build/Tonvari.exe && -f $dll && -f $probe_src ]] || { echo "build Tonvari, tonvari_policy_standin and audio_probe first" >&2; exit 2; }

work=$(mktemp -d "$build/wine/switch-timing.XXXXXX")
winpath() { printf 'Z:%s' "${1//\//\\}"; }
started_pulse=0
[[ -S $XDG_RUNTIME_DIR/pulse/native ]] || { tonvari_pulse_start "$root/tests/wine/pulse_seat.pa"; started_pulse=1; }
cp "$build/Tonvari.exe" "$work/Tonvari.exe"
exes=(this)
if [[ -n $other ]]; then
  mkdir "$work/other"
  cp "$other" "$work/other/Tonvari.exe"
  exes+=(other)
fi
cp "$probe_src" "$work/audio_probe.exe"
cleanup() {
  "$WINE" "$work/audio_probe.exe" wine-restore "$(winpath "$work/wine-defaults")" </dev/null >/dev/null 2>&1 || true
  tonvari_policy_standin_unregister
  [[ $started_pulse == 1 ]] && tonvari_pulse_stop
  rm -rf "$work"
}
"$WINE" "$work/audio_probe.exe" wine-save "$(winpath "$work/wine-defaults")" </dev/null
trap cleanup EXIT
tonvari_policy_standin_register "$dll"
export TONVARI_SETTINGS_DIR="$(winpath "$work")\\Settings"
# exe NAME: the executable of "this" build or the "other" one; its diagnostic
# log is written beside it.
exe() { if [[ $1 == this ]]; then echo "$work/Tonvari.exe"; else echo "$work/other/Tonvari.exe"; fi; }

# measure NAME ARG: one run; prints "wall_ms records_ms".
measure() {
  local bin log
  bin=$(exe "$1")
  log=$(dirname "$bin")/Tonvari.diagnostic.log
  rm -f "$log"
  local t0 t1 code=0
  t0=$(date +%s%N)
  "$WINE" "$bin" "$2" </dev/null >/dev/null 2>&1 || code=$?
  t1=$(date +%s%N)
  [[ $code == 0 ]] || { echo "$bin $2 exited $code" >&2; exit 1; }
  python3 - "$log" $(((t1 - t0) / 1000)) <<'PY'
import json, sys
from datetime import datetime
marks = {}
for line in open(sys.argv[1], encoding="utf-8"):
    i = line.find(" audio.diag {")
    if i >= 0:
        r = json.loads(line[i + len(" audio.diag "):])
        if r["event"] in ("process.start", "process.exit"):
            t = r["observed_at"].replace("Z", "+00:00")
            head, _, frac = t[:-6].partition(".")
            marks[r["event"]] = datetime.fromisoformat(head + "+00:00").timestamp() + float("0." + (frac or "0"))
print("%.1f %.1f" % (int(sys.argv[2]) / 1000, (marks["process.exit"] - marks["process.start"]) * 1000))
PY
}
median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }

: >"$work/this-headset"
: >"$work/this-startup"
: >"$work/other-headset"
: >"$work/other-startup"
for e in "${exes[@]}"; do "$WINE" "$(exe "$e")" --startup </dev/null >/dev/null 2>&1; done  # warm-up
for _ in $(seq "$runs"); do
  for e in "${exes[@]}"; do
    "$WINE" "$(exe "$e")" --speaker </dev/null >/dev/null 2>&1 || { echo "--speaker failed" >&2; exit 1; }
    measure "$e" --headset >>"$work/$e-headset"
    measure "$e" --startup >>"$work/$e-startup"
  done
done
printf '%-16s %12s %12s   (median of %d, ms)\n' command wall records "$runs"
for e in "${exes[@]}"; do
  label=""
  [[ $e == other ]] && label=" (other)"
  for c in headset startup; do
    printf '%-16s %12s %12s\n' "--$c$label" "$(cut -d' ' -f1 "$work/$e-$c" | median)" "$(cut -d' ' -f2 "$work/$e-$c" | median)"
  done
done
