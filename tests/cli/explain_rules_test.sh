#!/usr/bin/env bash
# explain_rules_test.sh TONVARI: --explain-rules on a seat list against a rule
# folder with a broken file: its lines and JSON objects, its exit codes, the
# refusal of a malformed list, and that it changes no file of the settings
# folder and makes no shortcut.
set -euo pipefail
exe=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$exe" "$work/Tonvari"
settings="$work/Settings"
mkdir -p "$settings/MachineOverrides" "$work/home/Desktop"
export HOME="$work/home"
cat >"$work/seat.json" <<'SEAT'
{ "machine_name": "PC-007", "ipv4": ["10.0.0.7"], "screen": "1920x1080" }
SEAT
export TONVARI_SIM_MACHINE="$work/seat.json"
export TONVARI_SETTINGS_DIR="$settings"
echo '{"startup_mode": "speaker"}' >"$settings/Tonvari.config.json"
echo '{"enabled": true, "target_mode": "seat", "target_values": ["7"], "settings": {"startup_mode": "headset"}}' \
  >"$settings/MachineOverrides/GROUP-SEAT-A.json"
echo '{"enabled": true, "target_mode": "ip", "target_values": ["10.0.0.8"], "settings": {"startup_mode": "usb"}}' \
  >"$settings/MachineOverrides/GROUP-IP-A.json"
printf 'name,ips,resolution\r\nPC-007,10.0.0.7,1920x1080\r\nPC-008,10.0.0.8,\r\n' >"$work/seats.csv"
fail() { echo "FAIL: $*"; exit 1; }
state() { (cd "$work" && find Settings home seat.json -print0 | sort -z | xargs -0 sha256sum 2>/dev/null; find Settings home | sort); }
before=$(state)

# This PC (the simulated seat) without a list.
out=$("$work/Tonvari" --explain-rules) || fail "exit $? without a list"
[[ $(wc -l <<<"$out") == 2 ]] || fail "not two lines: $out"
grep -q '^매장 · 공용 설정 .*Tonvari.config.json · 자리별 설정 폴더 .*MachineOverrides · 규칙 파일 2개$' <<<"$out" \
  || fail "store line: $out"
grep -q '^자리 PC-007 · IP 10.0.0.7 · 해상도 1920x1080 · 적용 GROUP-SEAT-A.json · 이유 자리 번호/PC명 7 일치, 우선순위 300 · 시작 모드 헤드셋 ' <<<"$out" \
  || fail "seat line: $out"

# A list, in JSON: one object a line, the store first.
out=$("$work/Tonvari" --explain-rules "$work/seats.csv" --json) || fail "exit $? with a list"
python3 - "$out" <<'PY' || fail "JSON lines: $out"
import json, sys
objs = [json.loads(l) for l in sys.argv[1].splitlines()]
assert [o["kind"] for o in objs] == ["store", "seat", "seat"], objs
assert objs[1]["name"] == "PC-007" and objs[1]["startup_mode"] == "headset" and objs[1]["line"] == 2, objs[1]
assert objs[2]["rule"].endswith("GROUP-IP-A.json") and objs[2]["startup_mode"] == "usb", objs[2]
PY

# A broken rule file: reported with its error, the seats it reaches fail, exit 1.
echo '{"enabled": tru' >"$settings/MachineOverrides/BROKEN.json"
before=$(state)
set +e
out=$("$work/Tonvari" --explain-rules "$work/seats.csv")
code=$?
set -e
[[ $code == 1 ]] || fail "exit $code with a broken rule file"
grep -q '^오류 · 규칙 파일 BROKEN.json · ' <<<"$out" || fail "no error line: $out"
[[ $(grep -c '^자리 .*설정 파일을 읽지 못함: BROKEN.json.*시작 모드 적용 안 함$' <<<"$out") == 2 ]] || fail "seats: $out"

# A malformed list: one error line naming the line, exit 2.
printf 'PC-1,10.0.0.1\nPC-2,10.0.0.300\n' >"$work/bad.csv"
set +e
out=$("$work/Tonvari" --explain-rules "$work/bad.csv")
code=$?
set -e
[[ $code == 2 ]] || fail "exit $code for a malformed list"
[[ $out == "오류 · bad.csv 2번째 줄: IPv4 주소가 올바르지 않습니다: 10.0.0.300" ]] || fail "refusal: $out"
set +e
out=$("$work/Tonvari" --explain-rules "$work/missing.csv")
code=$?
set -e
[[ $code == 2 && $out == "오류 · 자리 목록을 읽지 못했습니다: "* ]] || fail "missing list: $code $out"

[[ $(state) == "$before" ]] || fail "the settings folder, the desktop or the seat changed:
$(diff <(echo "$before") <(state))"
echo "explain rules: ok"
