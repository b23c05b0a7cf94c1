#!/usr/bin/env bash
# audio_roles_test.sh SANDBOX TONVARI_EXE TONVARI_SIM_EXE: the silent switches and
# the agent apply under Wine, once on a described simulated seat (the test
# variant: simulated audio, real Windows for the rest) and once with the real
# Core Audio over the sandbox's PulseAudio, where Wine has no policy
# configuration object and every switch must fail honestly.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/../../cmake/wine-env.sh"
sandbox=$1
real_src=$2
sim_src=$3
tonvari_wine_env "$sandbox"
tonvari_wine_prepare

work=$(mktemp -d "$sandbox/audio-roles.XXXXXX")
trap 'rm -rf "$work"' EXIT
winpath() { printf 'Z:%s' "${1//\//\\}"; }
export TONVARI_SETTINGS_DIR="$(winpath "$work")\\Settings"
export WINEDEBUG=-all
log="$work/Tonvari.diagnostic.log"
fail() {
  echo "FAIL: $*"
  cat "$log" 2>/dev/null || true
  exit 1
}

# --- the test variant on a seat description
cp "$sim_src" "$work/Tonvari.exe"
cp "$here/../seats/pc-room.json" "$work/seat.json"
export TONVARI_SIM_MACHINE="$(winpath "$work/seat.json")"
code=0
"$WINE" "$work/Tonvari.exe" --headset </dev/null >/dev/null 2>"$work/err" || code=$?
[[ $code == 0 ]] || fail "sim --headset exited $code: $(cat "$work/err")"
grep -q '"output/multimedia": "{0.0.0.00000000}.{hs}"' "$work/seat.json" || fail "seat file not rewritten"
grep -q 'silent.apply complete source=command mode=headset' "$log" || fail "no silent apply line"
code=0
out=$("$WINE" "$work/Tonvari.exe" --apply-current </dev/null 2>"$work/err") || code=$?
[[ $code == 0 ]] || fail "sim --apply-current exited $code: $out"
printf '%s' "$out" | grep -q '"status":"applied"' || fail "sim agent line: $out"
grep -q '"output/console": "{0.0.0.00000000}.{spk}"' "$work/seat.json" || fail "speakers not default again"
unset TONVARI_SIM_MACHINE

# --- the real executable over PulseAudio
rm -f "$log"
cp "$real_src" "$work/Tonvari.exe"
code=0
"$WINE" "$work/Tonvari.exe" --speaker </dev/null >/dev/null 2>"$work/err" || code=$?
[[ $code == 1 ]] || fail "real --speaker exited $code"
grep -q 'silent.apply failed source=command mode=speaker error="Windows 기본 장치 변경 기능을 열지 못했습니다 (오류 0x80040154)"' "$log" \
  || fail "no policy-configuration failure line"
grep -q '"event":"inventory.summary"' "$log" || fail "the scan did not observe the sinks"
code=0
out=$("$WINE" "$work/Tonvari.exe" --apply-current </dev/null 2>"$work/err") || code=$?
[[ $code == 1 ]] || fail "real --apply-current exited $code"
[[ $(printf '%s\n' "$out" | wc -l) == 1 ]] || fail "not one line: $out"
printf '%s' "$out" | grep -qE '^\{"applied_at":"[^"]+","error":"Windows 기본 장치 변경 기능을 열지 못했습니다 \(오류 0x80040154\)","mode":"speaker","status":"failed"\}$' \
  || fail "real agent line: $out"
echo "audio roles: ok"
