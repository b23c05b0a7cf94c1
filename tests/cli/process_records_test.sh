#!/usr/bin/env bash
# Runs the native executable from a scratch folder on a described seat and
# checks the records it leaves in the diagnostic log beside itself.
set -euo pipefail
exe=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$exe" "$work/Tonvari"
cat > "$work/seat.json" <<'SEAT'
{ "machine_name": "PC-007", "session": 0 }
SEAT
export TONVARI_SIM_MACHINE="$work/seat.json"
export TONVARI_SETTINGS_DIR="$work/Settings"
log="$work/Tonvari.diagnostic.log"
fail() { echo "FAIL: $*"; cat "$log" 2>/dev/null; exit 1; }

# A window role in session 0: start, skip line, exit 0, nothing else.
"$work/Tonvari" || fail "switcher in session 0 exited $?"
grep -q '"command":"switcher"' "$log" || fail "no start record for the switcher"
grep -q 'instance.gui skipped_noninteractive session=0 error=""' "$log" || fail "no skip line"
[ "$(grep -c 'audio.diag' "$log")" = 2 ] || fail "more than start and exit records"
grep -q '"event":"process.exit","exit_code":0' "$log" || fail "no exit record with code 0"
grep -qE '^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:.]+(Z|[+-][0-9]{2}:[0-9]{2}) pid=[0-9]+ run=[0-9]+-[0-9]+ audio\.diag \{' "$log" \
  || fail "line prefix"
grep -q $'\r$' "$log" || fail "lines end in CR LF"
rm "$log"

# The agent apply: exactly one JSON line, exit 1 while devices cannot be switched.
set +e
out=$("$work/Tonvari" --APPLY-CURRENT)
code=$?
set -e
[ "$code" = 1 ] || fail "--apply-current exited $code"
[ "$(printf '%s\n' "$out" | wc -l)" = 1 ] || fail "not one line: $out"
printf '%s' "$out" | grep -qE '^\{"applied_at":"[^"]+","error":"[^"]+","mode":"speaker","status":"failed"\}$' \
  || fail "agent line: $out"
grep -q '"command":"--apply-current"' "$log" || fail "agent start record"
grep -q '"event":"process.config"' "$log" || fail "agent config record"
grep -q 'agent.apply_current failed mode=speaker error=' "$log" || fail "agent failure line"
grep -q '"exit_code":1' "$log" || fail "agent exit record"

# A broken seat description is refused plainly.
echo '{"session": "x"}' > "$work/seat.json"
set +e
"$work/Tonvari" --startup 2> "$work/err"
code=$?
set -e
[ "$code" = 2 ] || fail "broken seat exited $code"
grep -q 'session must be' "$work/err" || fail "broken seat message"
echo "process records: ok"
