#!/usr/bin/env bash
# log_append_test.sh SANDBOX PROBE_EXE append|notify
#   append: ten processes append 2,000 records each to the diagnostic log and
#           the user log at once; every line of both must stay whole.
#   rotate: both logs rotate at 8,388,608 bytes: the log becomes .1 and a new
#           log starts, .1 becomes .2, and no more than three files remain.
#   notify: a process registered for endpoint notifications sees Wine's
#           default output changed from another process and records it in
#           both logs (needs the sandbox's PulseAudio daemon).
# See diagnostics/log_append_probe.cpp.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/../../cmake/wine-env.sh"
sandbox=$1
probe_src=$2
mode=$3
tonvari_wine_env "$sandbox"
tonvari_wine_prepare

work=$(mktemp -d "$sandbox/log-append.XXXXXX")
pids=()
restore=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  if ((${#restore[@]})); then "${restore[@]}" </dev/null >/dev/null 2>&1 || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
cp "$probe_src" "$work/log_append_probe.exe"
probe="$work/log_append_probe.exe"
diag="$work/Tonvari.diagnostic.log"
user="$work/Tonvari.log"
fail() {
  echo "FAIL: $*"
  tail -n 20 "$diag" 2>/dev/null | cut -c1-400 || true
  tail -n 20 "$user" 2>/dev/null | cut -c1-400 || true
  exit 1
}
winpath() { printf 'Z:%s' "${1//\//\\}"; }

if [[ $mode == append ]]; then
  processes=10
  records=2000
  # One record first, so that the children find the user log with its header.
  "$WINE" "$probe" append "$(winpath "$work")" 1 100000 </dev/null || fail "first record"
  for p in $(seq 0 $((processes - 1))); do
    "$WINE" "$probe" append "$(winpath "$work")" "$records" $((p * records + 1)) </dev/null &
    pids+=($!)
  done
  for p in "${pids[@]}"; do wait "$p" || fail "an appending process failed"; done
  pids=()
  [[ ! -e $diag.1 && ! -e $user.1 ]] || fail "a log was rotated: the counts below would not hold"
  total=$((processes * records + 1))

  # Diagnostic log: one whole record per line.
  whole=$(grep -cE $'^[0-9T:.+Z-]+ pid=[0-9]+ run=[0-9]+-[0-9]+ audio\\.diag \\{"elapsed_seconds":[0-9.]+,"event":"app\\.input_skipped","mode":"headset","observed_at":"[^"]+","observed_at_display":"[^"]+","operation":[0-9]+,"pid":[0-9]+,"run":"[0-9]+-[0-9]+"\\}\r$' "$diag" || true)
  lines=$(wc -l <"$diag")
  [[ $whole == "$total" && $lines == "$total" ]] || fail "diagnostic log: $whole whole of $lines lines, $total expected"

  # User log: the header once, date headers, and whole entries, each operation once.
  [[ $(head -n 1 "$user") == "Tonvari 사용 기록 · 자세히 보기: Tonvari.diagnostic.log" ]] || fail "header"
  entry=$'^(오전|오후) [0-9]{2}:[0-9]{2}:[0-9]{2} \\| 안내 \\| 프로그램 · 작업 [0-9]+ · 헤드셋 · 마이크 자동 감지 대상 없음 · 입력 볼륨·음소거 적용을 건너뛰었습니다\\. 출력 처리는 계속합니다\\.\r$'
  date=$'^[0-9]{4}년 [0-9]{1,2}월 [0-9]{1,2}일 · 한국 시간\r$'
  bad=$(tail -n +4 "$user" | grep -vE "$entry" | grep -vE "$date" | grep -vc $'^\r$' || true)
  [[ $bad == 0 ]] || fail "user log: $bad broken lines, first: $(tail -n +4 "$user" | grep -vE "$entry" | grep -vE "$date" | grep -v $'^\r$' | head -n 1)"
  entries=$(grep -cE "$entry" "$user" || true)
  unique=$(grep -oE '작업 [0-9]+ ·' "$user" | sort -u | wc -l)
  [[ $entries == "$total" && $unique == "$total" ]] || fail "user log: $entries entries ($unique operations), $total expected"
  echo "log append: ok"
  exit 0
fi

if [[ $mode == rotate ]]; then
  limit=8388608
  size() { stat -c %s "$1"; }
  # Fills both logs to the limit with lines of one letter, so that each
  # generation can be told apart.
  fill() {
    for f in "$diag" "$user"; do
      head -c $((limit - 2)) /dev/zero | tr '\0' "$1" >"$f"
      printf '\r\n' >>"$f"
    done
  }
  # The first character of a file, and its line count.
  first() { head -c 1 "$1"; }
  record() { "$WINE" "$probe" append "$(winpath "$work")" 1 "$1" </dev/null || fail "append $1"; }

  # One byte below the limit: no rotation.
  for f in "$diag" "$user"; do head -c $((limit - 1)) /dev/zero | tr '\0' a >"$f"; done
  record 1
  [[ ! -e $diag.1 && ! -e $user.1 ]] || fail "a log one byte below the limit was rotated"
  fill a
  record 2
  for f in "$diag" "$user"; do
    [[ -e $f.1 && ! -e $f.2 ]] || fail "$(basename "$f"): not rotated to .1 at $limit bytes"
    [[ $(size "$f.1") == "$limit" && $(first "$f.1") == a ]] || fail "$(basename "$f").1 is not the full log"
  done
  [[ $(wc -l <"$diag") == 1 ]] && grep -qF '"operation":2,' "$diag" || fail "the new diagnostic log does not hold just the new record"
  [[ $(head -n 1 "$user") == "Tonvari 사용 기록 · 자세히 보기: Tonvari.diagnostic.log" ]] || fail "the new user log has no header"
  grep -qF '작업 2 ·' "$user" || fail "the new user log does not hold the new entry"

  # Again: .1 becomes .2.
  fill b
  record 3
  for f in "$diag" "$user"; do
    [[ $(first "$f.2") == a && $(first "$f.1") == b ]] || fail "$(basename "$f"): .1 did not move to .2"
  done
  grep -qF '"operation":3,' "$diag" || fail "record 3 lost"

  # And once more: the oldest goes, three files remain.
  fill c
  record 4
  for f in "$diag" "$user"; do
    [[ $(first "$f.2") == b && $(first "$f.1") == c ]] || fail "$(basename "$f"): third rotation"
  done
  grep -qF '"operation":4,' "$diag" || fail "record 4 lost"
  files=$(find "$work" -maxdepth 1 -name 'Tonvari*.log*' | wc -l)
  [[ $files == 6 ]] || fail "$files log files, 3 of each log expected: $(ls "$work")"
  echo "log rotate: ok"
  exit 0
fi

[[ $mode == notify ]] || fail "unknown mode $mode"
key() { printf '%s' "${1,,}" | sha256sum | cut -c1-16; }
"$WINE" "$probe" notify "$(winpath "$work")" </dev/null >"$work/out" 2>&1 &
pids+=($!)
for _ in $(seq 600); do
  [[ -f $work/registered ]] && break
  kill -0 "${pids[0]}" 2>/dev/null || fail "the probe ended before registering: $(cat "$work/out")"
  sleep 0.05
done
[[ -f $work/registered ]] || fail "the probe did not register"
grep -qF 'audio.notifications registered read_only=true' "$diag" || fail "no registration line"
mapfile -t ids < <(tr -d '\r' <"$work/endpoints")
[[ ${#ids[@]} -ge 2 ]] || fail "fewer than two render endpoints: ${ids[*]}"
old=${ids[0]}
# The value as it was, to be put back for the other audio tests (absent:
# Wine's own default).
prior=$("$WINE" reg query 'HKCU\Software\Wine\Drivers\winepulse.drv' /v DefaultOutput </dev/null 2>/dev/null \
  | tr -d '\r' | sed -n 's/^ *DefaultOutput *REG_SZ *//p' || true)
# Put back on the way out, however the test ends.
if [[ -n $prior ]]; then
  restore=("$WINE" reg add 'HKCU\Software\Wine\Drivers\winepulse.drv' /v DefaultOutput /t REG_SZ /d "$prior" /f)
else
  restore=("$WINE" reg delete 'HKCU\Software\Wine\Drivers\winepulse.drv' /v DefaultOutput /f)
fi
# The output/multimedia record of a move away from OLD, and the endpoint it
# names (its key).
heard() {
  { grep -F '"event":"default.notification"' "$diag" | grep -F '"role":"output/multimedia"' |
    grep -F "\"before\":\"$(key "$old")\"" | grep -o '"after":"[^"]*"' | head -n 1 | cut -d'"' -f4; } || true
}
# Wine starts watching its default-device setting a while after the
# registration, and a write before that is never reported: the default
# moves to another endpoint, and on to a third (or back) while no record
# comes, until the probe has recorded a move. Each write differs from the
# one before, so the watcher sees a change whenever it started.
moves=("${ids[@]:1}")
((${#moves[@]} >= 2)) || moves+=("$old")
written=()
after=""
end=$((SECONDS + 60))
while [[ -z $after ]] && ((SECONDS < end)); do
  to=${moves[${#written[@]} % ${#moves[@]}]}
  "$WINE" reg add 'HKCU\Software\Wine\Drivers\winepulse.drv' /v DefaultOutput /t REG_SZ /d "$to" /f \
    </dev/null >/dev/null 2>&1 || fail "could not write DefaultOutput"
  written+=("$to")
  wait_end=$((SECONDS + 3))
  while [[ -z $after ]] && ((SECONDS < wait_end)); do
    after=$(heard)
    [[ -n $after ]] || sleep 0.05
  done
done
touch "$work/go"
wait "${pids[0]}" || fail "the probe failed: $(cat "$work/out")"
pids=()

[[ -n $after ]] || fail "no default.notification record for output/multimedia after ${#written[@]} moves"
named=""
for to in "${written[@]}"; do [[ $(key "$to") == "$after" ]] && named=$to; done
[[ -n $named && $named != "$old" ]] || fail "the record names $after, no endpoint the default moved to"
echo "notification recorded after ${#written[@]} move(s)"
grep -qF 'audio.notifications unregister HRESULT=0x00000000' "$diag" || fail "no unregister line"
grep -qE $'\\| 변경 감지 \\| 프로그램 · 음악·게임 출력: .+ → .+ \\(변경 원인은 이 알림만으로 확정할 수 없음\\)\r$' "$user" \
  || fail "no readable line for the notification"
echo "log notify: ok"
