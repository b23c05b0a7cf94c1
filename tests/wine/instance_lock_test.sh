#!/usr/bin/env bash
# instance_lock_test.sh SANDBOX PROBE_EXE: two processes racing for a window
# role's instance lock under Wine (see app/instance_probe_win.cpp).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/../../cmake/wine-env.sh"
sandbox=$1
probe_src=$2
tonvari_wine_env "$sandbox"
tonvari_wine_prepare

work=$(mktemp -d "$sandbox/instance-lock.XXXXXX")
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
cp "$probe_src" "$work/instance_probe.exe"
probe="$work/instance_probe.exe"
log="$work/Tonvari.diagnostic.log"
fail() {
  echo "FAIL: $*"
  cat "$log" 2>/dev/null || true
  exit 1
}
winpath() { printf 'Z:%s' "${1//\//\\}"; }

# start_holder NAME LOCK CLASS: starts a probe that holds LOCK with a window
# of CLASS and waits until it holds both.
start_holder() {
  local dir="$work/$1"
  mkdir -p "$dir"
  "$WINE" "$probe" "$2" "$3" "$(winpath "$dir")" </dev/null >"$dir/out" 2>&1 &
  pids+=($!)
  local pid=$!
  for _ in $(seq 600); do
    [[ -f "$dir/held" ]] && return 0
    kill -0 "$pid" 2>/dev/null || fail "$1 ended before holding the lock: $(cat "$dir/out")"
    sleep 0.05
  done
  fail "$1 did not take the lock"
}

# release NAME: lets that holder end and checks it exited 0.
release() {
  local dir="$work/$1"
  touch "$dir/release"
  local code=0
  wait "${pids[0]}" || code=$?
  pids=("${pids[@]:1}")
  [[ $code == 0 ]] || fail "$1 exited $code: $(cat "$dir/out")"
}

# run_probe LOCK CLASS: one more probe in the foreground; prints its exit code.
run_probe() {
  local dir="$work/run$RANDOM"
  mkdir -p "$dir"
  touch "$dir/release"
  local code=0
  "$WINE" "$probe" "$1" "$2" "$(winpath "$dir")" </dev/null >"$dir/out" 2>&1 || code=$?
  echo "$code"
}

# A second settings window while one shows: it finds the window, defers, and
# says so in the log beside it.
start_holder settings 'Local\Tonvari.Settings.v1' TonvariWindowV2
[[ $(run_probe 'Local\Tonvari.Settings.v1' TonvariWindowV2) == 3 ]] || fail "second settings instance was not refused"
grep -qF 'instance.duplicate existing_window class="TonvariWindowV2"' "$log" || fail "no existing_window line"
# The switcher's lock is unrelated: it is taken while the settings window runs.
[[ $(run_probe 'Local\Tonvari.Switcher.v1' TonvariDockV1) == 0 ]] || fail "switcher refused beside the settings window"
release settings

# A holder whose window the second process cannot see (as from another logon
# session): the global mutex refuses, the focus attempts run out.
start_holder other-session 'Local\Tonvari.Switcher.v1' TonvariProbeElsewhere
[[ $(run_probe 'Local\Tonvari.Switcher.v1' TonvariDockV1) == 3 ]] || fail "second switcher was not refused"
grep -qF 'instance.focus existing_window_not_found class="TonvariDockV1"' "$log" || fail "no focus line"
grep -qF 'instance.duplicate ignored global="Global\\Tonvari.Switcher.v1"' "$log" || fail "no ignored line"
release other-session

# Once the holders have ended, the locks are free again.
[[ $(run_probe 'Local\Tonvari.Settings.v1' TonvariWindowV2) == 0 ]] || fail "lock not freed after exit"
echo "instance lock: ok"
