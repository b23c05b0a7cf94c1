#!/usr/bin/env bash
# Drives the native settings role (headless, on the built-in seat) with lines
# on its standard input: the pages and their controls, the start-up statuses,
# closing with and without edits, and a second role while one runs.
set -euo pipefail
exe=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$exe" "$work/Tonvari"
unset TONVARI_SIM_MACHINE
export TONVARI_SETTINGS_DIR="$work/Settings"
log="$work/Tonvari.diagnostic.log"
fail() { echo "FAIL: $*"; cat "$work/out" 2>/dev/null | tail -n 20; exit 1; }
run() { printf "$1" | timeout 60 "$work/Tonvari" --settings >"$work/out" || fail "settings exited $?"; }

# Created on page 0, the notice, then the search under way; the pages show
# exactly their controls (1001 the status log, 1002 the location text).
run 'visible\ncommand 322\nvisible\ncommand 323\nvisible\nclose\n'
head -n 2 "$work/out" | tr '\n' '|' | grep -qF 'status 편집 중에는 실제 장치·볼륨이 바뀌지 않습니다. 실제 읽기·쓰기 경로는 전체 설정 창에서 확인하세요.|status 검색 중... 창을 닫거나 이동해도 장치 검색은 백그라운드에서 계속됩니다.|' ||
  fail "start statuses"
mapfile -t pages < <(grep '^visible' "$work/out")
[[ ${pages[0]} == "visible 110 111 120 121 130 131 201 202 203 204 321 322 323 1001 6200 6201 6202 6203 6204 6205 6210 6211 6212 6213 6214 6215 6220 6221 6222 6223 6224 6225 6230 6231 6232 6233 6234 6235 6240 6241 6242 6243 6244 6245 6300 6301 6310 6311 6320" ]] ||
  fail "page 0: ${pages[0]}"
[[ ${pages[1]} == "visible 301 302 303 304 306 307 309 310 311 312 313 315 320 321 322 323 327 328" ]] || fail "page 1: ${pages[1]}"
[[ ${pages[2]} == "visible 205 314 316 317 319 321 322 323 1001 1002" ]] || fail "page 2: ${pages[2]}"
grep -q '^question' "$work/out" && fail "closing without edits asked"
# The search ran and its result reached the window before the close.
grep -q '^status 장치 6개 검색 완료 (' "$work/out" || fail "no search result"

# After an edit closing asks; no keeps the window, yes closes it.
run 'check 307 1\nanswer no\nclose\nanswer yes\nclose\n'
[[ $(grep -c '^question 저장하지 않은 변경을 버리고 닫을까요?$' "$work/out") == 2 ]] || fail "questions: $(cat "$work/out")"
# The preview is not available in this build: the check box says so.
grep -qF 'status 미리보기 표시 실패 · 편집 내용 유지: 전환 창 미리보기를 사용할 수 없습니다' "$work/out" || fail "no preview failure"

# The guard seconds the window wrote itself at creation were no edit (the
# first run closed without a question); typing them is.
run 'text 327 30\nclose\n'
grep -q '^question' "$work/out" || fail "a typed edit did not count"
echo ok
