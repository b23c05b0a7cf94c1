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
# A described seat: switches change its file, the next process sees them.
cp "$(dirname "$0")/../seats/pc-room.json" "$work/seat.json"
rm -f "$log"
"$work/Tonvari" --headset || fail "--headset exited $?"
grep -q '"output/multimedia": "{0.0.0.00000000}.{hs}"' "$work/seat.json" || { cat "$work/seat.json"; fail "seat file not rewritten"; }
grep -q '"input/communications": "{0.0.1.00000000}.{hsmic}"' "$work/seat.json" || fail "headset microphone not default"
grep -q 'silent.apply complete source=command mode=headset result="헤드셋 적용 완료' "$log" || fail "silent apply line"
grep -q '"event":"app.apply.begin"' "$log" || fail "apply bracket"
out=$("$work/Tonvari" --apply-current) || fail "--apply-current on the described seat exited $?"
printf '%s' "$out" | grep -qE '^\{"applied_at":"[^"]+","message":"일반 스피커 적용 완료\\r\\n출력: 스피커 \(Realtek\(R\) Audio\)\\r\\n입력: 마이크 \(Realtek\(R\) Audio\)","mode":"speaker","status":"applied"\}$' \
  || fail "agent line: $out"
grep -q '"output/console": "{0.0.0.00000000}.{spk}"' "$work/seat.json" || fail "speakers not back"
# An unreadable shared configuration: every switch refuses with the read error,
# the agent still prints its one line, and the file stays byte for byte.
mkdir -p "$work/Settings"
printf 'null' > "$work/Settings/Tonvari.config.json"
before=$(sha256sum "$work/Settings/Tonvari.config.json")
rm -f "$log"
set +e
out=$("$work/Tonvari" --apply-current)
code=$?
"$work/Tonvari" --usb
usb=$?
set -e
[ "$code" = 1 ] || fail "--apply-current with a broken configuration exited $code"
[ "$usb" = 1 ] || fail "--usb with a broken configuration exited $usb"
want='오디오 설정을 읽지 못했습니다. 파일은 바꾸지 않았습니다. 설정 파일을 확인하세요: 오디오 설정은 JSON 객체여야 합니다'
printf '%s' "$out" | grep -qF "\"error\":\"$want\",\"mode\":\"speaker\",\"status\":\"failed\"}" || fail "agent line: $out"
grep -qF "silent.apply failed source=command mode=usb error=\"$want\"" "$log" || fail "usb refusal line"
grep -q '"event":"config.read.failed"' "$log" || fail "no config.read.failed record"
if grep -q '"event":"app.apply.begin"' "$log"; then fail "an apply began on a broken configuration"; fi
[ "$(sha256sum "$work/Settings/Tonvari.config.json")" = "$before" ] || fail "the broken file was changed"
grep -q '"output/console": "{0.0.0.00000000}.{spk}"' "$work/seat.json" || fail "devices changed"
echo "process records: ok"
