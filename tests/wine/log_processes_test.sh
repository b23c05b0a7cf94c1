#!/usr/bin/env bash
# log_processes_test.sh SANDBOX TONVARI_SIM_EXE: both logs written by the real
# program (the test variant, for its simulated audio) under Wine.
#   - a line after the piece of a line that failed starts on a new line, in
#     the diagnostic log and in Tonvari.log;
#   - a rotation killed half-way (.2 = the old .1, no .1) is completed by the
#     next start, and no history is deleted;
#   - fourteen "--speaker" runs at once with the log 3,000 bytes below the
#     limit rotate it once: the old .1 becomes .2, and every run's records
#     are there, whole, in the log or its .1.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/../../cmake/wine-env.sh"
sandbox=$1
exe_src=$2
tonvari_wine_env "$sandbox"
tonvari_wine_prepare

work=$(mktemp -d "$sandbox/log-processes.XXXXXX")
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
# The logs land beside the executable.
cp "$exe_src" "$work/Tonvari.exe"
exe="$work/Tonvari.exe"
diag="$work/Tonvari.diagnostic.log"
user="$work/Tonvari.log"
export TONVARI_SETTINGS_DIR="Z:${work//\//\\}\\Settings"
export WINEDEBUG=-all
limit=8388608
fail() {
  echo "FAIL: $*"
  ls -l "$work" || true
  tail -n 5 "$diag" 2>/dev/null | cut -c1-300 || true
  exit 1
}
run() {
  local code=0
  "$WINE" "$exe" --speaker </dev/null >/dev/null 2>&1 || code=$?
  [[ $code == 0 ]] || fail "--speaker exited $code"
}
prefix='[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:.]+(Z|[+-][0-9]{2}:[0-9]{2}) pid=[0-9]+ run=[0-9]+-[0-9]+ '
# Lines of a file that are not a whole diagnostic line.
broken() { grep -cvE "^$prefix[a-z_.]+ .*"$'\r$' "$1" || true; }
fillto() { head -c $(($2 - 2)) /dev/zero | tr '\0' "$3" >"$1"; printf '\r\n' >>"$1"; }

# --- torn lines ---------------------------------------------------------------
printf '%s' '2027-01-04T12:00:00+09:00 pid=1 run=1-1 audio.diag {"event":"app.vol' >"$diag"
printf 'Tonvari 사용 기록 · 자세히 보기: Tonvari.diagnostic.log\r\n\r\n2027년 1월' >"$user"
run
sed -n 2p "$diag" | grep -qE "^${prefix}audio\\.diag \\{.*\"event\":\"process\\.start\"" \
  || fail "the line after the torn piece: $(sed -n 2p "$diag" | cut -c1-200)"
[[ $(head -n 1 "$diag") == *'"event":"app.vol'$'\r' ]] || fail "the torn piece did not get its line end"
[[ $(broken "$diag") == 0 ]] || fail "$(broken "$diag") broken lines in the diagnostic log"
[[ $(sed -n 3p "$user") == '2027년 1월'$'\r' ]] || fail "the torn date header did not get its line end"
sed -n '4,$p' "$user" | grep -qE '^(오전|오후) [0-9]{2}:[0-9]{2}:[0-9]{2} \| ' || fail "no whole entry after the torn header"
echo "torn lines: ok"

# --- a rotation killed half-way -------------------------------------------------
rm -f "$diag"* "$user"*
fillto "$diag" $limit a
printf 'older\r\n' >"$diag.2"
run
[[ $(cat "$diag.2") == $'older\r' ]] || fail "the .2 of the killed rotation was not kept"
[[ $(head -c 1 "$diag.1") == a && $(stat -c %s "$diag.1") -ge $limit ]] || fail "the full log did not become .1"
grep -q '"event":"process.start"' "$diag" || fail "the new log has no process.start"
echo "half-finished rotation: ok"

# --- fourteen runs across the limit ---------------------------------------------
rm -f "$diag"* "$user"*
run
# Every run writes the same records; its other lines differ with the
# desktop shortcut that the runs make at once.
solo=$(grep -c ' audio\.diag {' "$diag" || true)
((solo >= 4)) || fail "a single run wrote $solo records"
processes=14
for trial in 1 2 3; do
  rm -f "$diag"* "$user"*
  fillto "$diag" $((limit - 3000)) a
  printf 'history\r\n' >"$diag.1"
  pids=()
  for _ in $(seq $processes); do
    "$WINE" "$exe" --speaker </dev/null >/dev/null 2>&1 &
    pids+=($!)
  done
  for p in "${pids[@]}"; do wait "$p" || fail "trial $trial: a run failed"; done
  pids=()
  [[ $(cat "$diag.2" 2>/dev/null) == $'history\r' ]] || fail "trial $trial: the old .1 is not the .2 ($(head -c 20 "$diag.2" 2>/dev/null))"
  [[ $(head -c 1 "$diag.1") == a ]] || fail "trial $trial: the .1 is not the log that crossed the limit"
  [[ ! -e $diag.3 ]] || fail "trial $trial: a fourth file"
  records=$(cat "$diag.1" "$diag" | grep -cE "^${prefix}audio\.diag \{" || true)
  [[ $records == $((processes * solo)) ]] || fail "trial $trial: $records records, $((processes * solo)) expected"
  [[ $(broken "$diag") == 0 && $(($(broken "$diag.1"))) == 1 ]] || fail "trial $trial: broken lines"
  starts=$(cat "$diag.1" "$diag" | grep -c '"event":"process.start"' || true)
  exits=$(cat "$diag.1" "$diag" | grep -c '"event":"process.exit","exit_code":0' || true)
  [[ $starts == "$processes" && $exits == "$processes" ]] || fail "trial $trial: $starts starts and $exits exits"
done
echo "processes across the limit: ok"
