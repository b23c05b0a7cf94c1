#!/usr/bin/env bash
# A full switch on a described seat, run as the command-line role, and the
# readable user log it leaves beside the diagnostic log, read back line by line.
set -euo pipefail
exe=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$exe" "$work/Tonvari"
cp "$(dirname "$0")/../seats/pc-room.json" "$work/seat.json"
export TONVARI_SIM_MACHINE="$work/seat.json"
export TONVARI_SETTINGS_DIR="$work/Settings"
log="$work/Tonvari.log"
fail() { echo "FAIL: $*"; cat "$log" 2>/dev/null; exit 1; }

"$work/Tonvari" --headset || fail "--headset exited $?"
[ -f "$log" ] || fail "no user log beside the diagnostic log"

# The header: three lines ended by a line feed alone.
head -n 3 "$log" > "$work/header"
printf '%s\n' \
  "Tonvari 사용 기록 · 자세히 보기: Tonvari.diagnostic.log" \
  "읽는 순서: 장치 요약 → 현재 기본 장치 → 적용 결과. 같은 작업 번호는 한 번의 전환 기록입니다." \
  "확인 대기: 결과가 아직 확인되지 않음 / 일부 완료: 일부 서버만 저장 확인 / 완료: 해당 줄에 적힌 작업만 확인" \
  | cmp -s - "$work/header" || fail "header"
# Then an empty line and the date header, both CR LF.
[ "$(sed -n 4p "$log")" = $'\r' ] || fail "empty line before the date header"
sed -n 5p "$log" | grep -qE $'^[0-9]{4}년 [1-9][0-9]?월 [1-9][0-9]?일 · 한국 시간\r$' || fail "date header"
# Every other line is an entry of this process's role with a known status word.
entry=$'^(오전|오후) (0[1-9]|1[0-2]):[0-5][0-9]:[0-5][0-9] \\| (시작|장치 확인|변경 감지|복구|요청|완료|확인 대기|일부 완료|거절|취소|실패|안내|진행) \\| 프로그램 · .+\r$'
tail -n +6 "$log" | grep -vqE "$entry" && fail "a line that is not an entry: $(tail -n +6 "$log" | grep -vE "$entry" | head -n 1)"

# Lines of the switch, in order, as the tables write them.
expect=(
  "시작 | 프로그램 · 프로그램 실행 · 버전 1.2.7 · 빌드 14"
  "시작 | 프로그램 · 시작 모드: 일반 스피커 · 자동 적용: 사용"
  "시작 | 프로그램 · 프로그램 기본 설정"
  "장치 확인 | 프로그램 · USB 헤드셋 인식 확인 시각 · 헤드셋 이어폰 (G435 Gaming Headset) · 시작 후 N초 · 첫 장치 검색에서 이미 확인됨 · 실제 물리 연결 시각은 알 수 없음"
  "장치 확인 | 프로그램 · 자동 판별 결과 · 일반 스피커: 출력 확인 / 헤드셋: 출력 확인 / USB 스피커: 출력 미확인"
  "장치 확인 | 프로그램 · 실행 후 처음 확인한 장치: 출력 2개 / 마이크·입력 2개 (활성 오디오 장치 4개)"
  "장치 확인 | 프로그램 · 헤드셋: 감지됨 · 출력: 헤드셋 이어폰 (G435 Gaming Headset) · 입력: 헤드셋 마이크 (G435 Gaming Headset)"
  "장치 확인 | 프로그램 · 현재 Windows 기본 출력: 스피커 (Realtek(R) Audio)"
  "장치 확인 | 프로그램 · 현재 Windows 기본 마이크·입력: 마이크 (Realtek(R) Audio)"
  "장치 확인 | 프로그램 · 소리 출력: 헤드셋 이어폰 (G435 Gaming Headset) · USB"
  "진행 | 프로그램 · 위 결과는 Windows 활성 장치 기준의 자동 판별입니다. 감지 안 됨은 연결되지 않았다는 확정이 아닙니다. 수동 지정과 실제 물리 장치 확인은 별도입니다."
  "요청 | 프로그램 · 작업 1 · 헤드셋 · 명령행 전환"
  "진행 | 프로그램 · 작업 1 · 적용 대상 · 출력: 헤드셋 이어폰 (G435 Gaming Headset) (자동 판별) / 입력: 헤드셋 마이크 (G435 Gaming Headset) (자동 판별)"
  "진행 | 프로그램 · 작업 1 · 적용 전 기본 장치 · 출력: 스피커 (Realtek(R) Audio) / 입력: 마이크 (Realtek(R) Audio)"
  "완료 | 프로그램 · 작업 1 · 헤드셋 · 처리 성공"
  "진행 | 프로그램 · 작업 1 · 적용 후 기본 장치 · 출력: 헤드셋 이어폰 (G435 Gaming Headset) / 입력: 헤드셋 마이크 (G435 Gaming Headset)"
  "완료 | 프로그램 · 프로그램 실행이 종료됨 · 장치·서버 작업의 성공 여부는 각각의 확인 결과를 따릅니다."
)
# The entries without their clock, and each expected line found after the previous one.
# The seconds since start depend on the machine's speed (sanitizer builds, load): N stands for them.
tail -n +6 "$log" | sed -E $'s/^[^|]+\\| //; s/\r$//; s/ · 시작 후 [0-9]+(\\.[0-9]+)?초 · / · 시작 후 N초 · /' > "$work/entries"
at=0
for want in "${expect[@]}"; do
  n=$(tail -n +$((at + 1)) "$work/entries" | grep -nFx -m1 -- "$want" | cut -d: -f1) || true
  [ -n "$n" ] || fail "missing or out of order: $want"
  at=$((at + n))
done
# The program's own default switch (operation 1) and the first scan's defaults write nothing.
grep -q '기본 장치 변경 감지' "$work/entries" && fail "a default change line for the program's own switch"

# A second process appends: no second header, its own date header, its own operation numbers.
"$work/Tonvari" --speaker || fail "--speaker exited $?"
[ "$(grep -c '^Tonvari 사용 기록' "$log")" = 1 ] || fail "header written twice"
[ "$(grep -cE $'^[0-9]{4}년 .* 한국 시간\r$' "$log")" = 2 ] || fail "one date header for each process"
grep -qF $'| 요청 | 프로그램 · 작업 1 · 일반 스피커 · 명령행 전환\r' "$log" || fail "second switch"
grep -qF $'| 진행 | 프로그램 · 작업 1 · 적용 전 기본 장치 · 출력: 헤드셋 이어폰 (G435 Gaming Headset) / 입력: 헤드셋 마이크 (G435 Gaming Headset)\r' "$log" \
  || fail "defaults before the second switch"
echo "readable log: ok"
