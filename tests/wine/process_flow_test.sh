#!/usr/bin/env bash
# process_flow_test.sh SANDBOX TONVARI_EXE: the Windows executable under Wine,
# started as the log-on task and as the agent would start it.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/../../cmake/wine-env.sh"
sandbox=$1
exe_src=$2
tonvari_wine_env "$sandbox"
tonvari_wine_prepare

# The diagnostic log lands beside the executable: run a copy in a folder of
# its own, with its settings there too.
work=$(mktemp -d "$sandbox/process-flow.XXXXXX")
trap 'rm -rf "$work"' EXIT
cp "$exe_src" "$work/Tonvari.exe"
exe="$work/Tonvari.exe"
log="$work/Tonvari.diagnostic.log"
export TONVARI_SETTINGS_DIR="Z:${work//\//\\}\\Settings"
export WINEDEBUG=-all
# Times carry the zone of the seat: Wine takes it from TZ.
export TZ=Asia/Seoul
fail() {
  echo "FAIL: $*"
  cat "$log" 2>/dev/null || true
  exit 1
}

code=0
out=$("$WINE" "$exe" --startup </dev/null 2>"$work/err") || code=$?
[[ $code == 0 ]] || fail "--startup exited $code: $(cat "$work/err")"
[[ -z $out ]] || fail "--startup wrote to standard output: $out"
grep -qE 'audio\.diag \{.*"event":"process\.start"' "$log" || fail "no process.start record"
grep -q '"command":"--startup"' "$log" || fail "start record without the command"
grep -qE '^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:.]+\+09:00 pid=[0-9]+ run=[0-9]+-[0-9]+ ' "$log" \
  || fail "log lines without the local time and zone"
grep -qE '"event":"process\.exit","exit_code":0' "$log" || fail "no process.exit record with code 0"

# The agent apply: exactly one JSON line on the standard output the GUI
# executable inherited, whatever the devices did.
rm -f "$log"
code=0
out=$("$WINE" "$exe" --apply-current </dev/null 2>"$work/err") || code=$?
[[ $code == 0 || $code == 1 ]] || fail "--apply-current exited $code: $(cat "$work/err")"
[[ $(printf '%s\n' "$out" | wc -l) == 1 ]] || fail "not exactly one line: $out"
printf '%s' "$out" | python3 -c '
import json, sys
line = sys.stdin.read()
o = json.loads(line)
assert list(o) == sorted(o), "keys not in order"
assert o["status"] in ("applied", "failed"), o
assert ("message" in o) == (o["status"] == "applied"), o
assert ("error" in o) == (o["status"] == "failed"), o
assert o["applied_at"][10] == "T" and o["applied_at"].endswith("+09:00"), o
' || fail "agent line: $out"
[[ $code == 0 ]] && expected=applied || expected=failed
printf '%s' "$out" | grep -q "\"status\":\"$expected\"" || fail "exit code $code with $out"
grep -q '"command":"--apply-current"' "$log" || fail "agent start record"
grep -qE "\"event\":\"process\\.exit\",\"exit_code\":$code" "$log" || fail "agent exit record"
echo "process flow: ok"
