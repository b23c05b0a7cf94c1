#!/usr/bin/env bash
# Silent switches on described seats with real products: a webcam is no
# headset, a sound bar with a microphone is the USB speaker, and a game
# controller is never chosen.
set -euo pipefail
exe=$1
seats="$(dirname "$0")/../seats"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$exe" "$work/Tonvari"
export TONVARI_SIM_MACHINE="$work/seat.json"
export TONVARI_SETTINGS_DIR="$work/Settings"
log="$work/Tonvari.diagnostic.log"
fail() { echo "FAIL: $*"; cat "$log" 2>/dev/null; exit 1; }
defaults() { grep -o "\"$1/[a-z]*\": \"[^\"]*\"" "$work/seat.json" | sed 's/.*: //' | sort -u | tr -d '\n'; }

# Onboard speakers and microphone, an HDMI monitor and a webcam: no headset.
cp "$seats/webcam-only.json" "$work/seat.json"
set +e
"$work/Tonvari" --headset
code=$?
set -e
[ "$code" = 1 ] || fail "--headset with only a webcam exited $code"
grep -qF 'silent.apply failed source=command mode=headset error="헤드셋이 연결되어 있지 않습니다. 연결한 뒤 장치를 다시 검색하세요"' "$log" \
  || fail "no not-connected line"
[ "$(defaults output)" = '"{0.0.0.00000000}.{spk}"' ] || fail "output defaults changed: $(defaults output)"
[ "$(defaults input)" = '"{0.0.1.00000000}.{mic}"' ] || fail "input defaults changed: $(defaults input)"

# A DualSense, a sound bar with a microphone and a speaker-named USB headset,
# listed in that order, beside the onboard audio.
cp "$seats/sound-bar.json" "$work/seat.json"
rm -f "$log" "$work/Tonvari.log"
"$work/Tonvari" --usb || fail "--usb exited $?"
[ "$(defaults output)" = '"{0.0.0.00000000}.{bar}"' ] || fail "--usb output: $(defaults output)"
[ "$(defaults input)" = '"{0.0.1.00000000}.{mic}"' ] || fail "--usb changed the input: $(defaults input)"
grep -qF 'silent.apply complete source=command mode=usb result="USB 스피커 적용 완료\r\n출력: 스피커 (AC511 Sound Bar)\r\n입력: 입력 유지"' "$log" \
  || fail "usb result line"
grep -qF '적용 대상 · 출력: 스피커 (AC511 Sound Bar) (자동 판별)' "$work/Tonvari.log" || fail "user log target"
"$work/Tonvari" --headset || fail "--headset exited $?"
[ "$(defaults output)" = '"{0.0.0.00000000}.{hs}"' ] || fail "--headset output: $(defaults output)"
[ "$(defaults input)" = '"{0.0.1.00000000}.{hsmic}"' ] || fail "--headset input: $(defaults input)"
"$work/Tonvari" --speaker || fail "--speaker exited $?"
[ "$(defaults output)" = '"{0.0.0.00000000}.{spk}"' ] || fail "--speaker output: $(defaults output)"
[ "$(defaults input)" = '"{0.0.1.00000000}.{mic}"' ] || fail "--speaker input: $(defaults input)"
if grep -a 'silent.apply' "$log" | grep -q 'DualSense'; then fail "the controller was chosen"; fi
echo "classification seats: ok"
