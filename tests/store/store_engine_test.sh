#!/usr/bin/env bash
# store_engine_test.sh native|wine DRIVER STANDIN [SANDBOX]
# The store through the test driver with the stand-in engine as a real child,
# natively or under Wine: the reply statuses, a reply after the time limit,
# broken engines, the managed-layout rule, and the install refusals.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
mode=$1
driver_src=$(realpath "$2")
standin_src=$(realpath "$3")
exe=""
if [[ $mode == wine ]]; then
  . "$here/../../cmake/wine-env.sh"
  sandbox=$(realpath "$4")
  tonvari_wine_env "$sandbox"
  tonvari_wine_prepare
  exe=.exe
  work=$(mktemp -d "$sandbox/store-engine.XXXXXX")
else
  work=$(mktemp -d "${TMPDIR:-/tmp}/store-engine.XXXXXX")
fi
hung=()
cleanup() {
  for p in "${hung[@]}"; do kill -9 "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
winpath() { if [[ $mode == wine ]]; then printf 'Z:%s' "${1//\//\\}"; else printf '%s' "$1"; fi; }

# layout NAME [SETTINGS_SUBDIR]: a managed root with the stand-in as its launcher.
layout() {
  local root="$work/$1" sub=${2:-Settings/Tonvari}
  mkdir -p "$root/$sub/MachineOverrides"
  cp "$standin_src" "$root/VarnoLauncher.exe"
  cp "$driver_src" "$root/store_driver$exe"
  printf '{\n  "version": 3,\n  "profiles": {}\n}' >"$root/$sub/Tonvari.config.json"
  : >"$root/standin-script.jsonl"
  printf '%s' "$sub" >"$root/.settings"
}
script() { printf '%s\n' "${@:2}" >"$work/$1/standin-script.jsonl"; }
# drive NAME ARGS...: the driver's output; its exit code must be 0.
drive() {
  local root="$work/$1" sub
  sub=$(cat "$root/.settings")
  shift
  local settings
  settings=$(winpath "$root/$sub")
  if [[ $mode == wine ]]; then
    (cd "$root" && TONVARI_SETTINGS_DIR="$settings" "$WINE" "$root/store_driver.exe" "$@" 2>/dev/null | tr -d '\r')
  else
    (cd "$root" && TONVARI_SETTINGS_DIR="$settings" "$root/store_driver" "$@")
  fi
}
# expect OUTPUT STEP ERE: the line of STEP matches ERE.
expect() {
  local line
  line=$(grep -E "^$2 " <<<"$1" | head -n 1 || true)
  [[ $line =~ $3 ]] || fail "$2: expected /$3/, got: ${line:-nothing}"
}
recvs() { grep -c "^recv .*\"action\":\"$2\"" "$work/$1/standin.log" || true; }

printf '{"version":3,"profiles":{}}' >"$work/shared.json"
shared=$(winpath "$work/shared.json")
save() { drive "$1" --submit-ms 30000 save-file Tonvari/Tonvari.config.json "$shared" "${@:2}"; }

# ---- every row of the reply-status table ------------------------------------------
layout t
rows=(
  '{"status":"saved","servers":"ok"}|kind=none'
  '{"status":"saved","servers":"two-ok"}|kind=none'
  '{"status":"saved","servers":"none"}|kind=pending.*status=unknown'
  '{"status":"saved","servers":"one-failed"}|kind=pending.*status=unknown'
  '{"status":"nochange"}|kind=none'
  '{"status":"failed","acceptance":"not-accepted","message":"거절"}|text="거절".*kind=rejected pending=false.*status=failed'
  '{"status":"cancelled","acceptance":"not-accepted"}|kind=rejected pending=false.*status=cancelled'
  '{"status":"failed","message":"실패"}|kind=pending pending=true.*status=failed'
  '{"status":"cancelled"}|kind=pending.*status=cancelled'
  '{"status":"unknown"}|text="응답 요청 번호는 일치하지만.*kind=pending.*status=unknown'
  '{"status":"partial"}|kind=pending.*status=partial'
  '{"status":"pending"}|kind=pending.*status=pending'
  '{"status":"queued"}|kind=pending.*status=queued'
  '{"status":"saved","requestId":"wrong"}|text="저장 응답 요청 번호 불일치 · .*kind=pending.*status=unknown'
  '{"status":"saved","requestId":"missing"}|text="저장 응답 요청 번호 불일치 · .*kind=pending'
)
for row in "${rows[@]}"; do
  script t "$(sed 's/^{/{"for":"apply",/' <<<"${row%%|*}")"
  out=$(save t)
  expect "$out" save-file "${row#*|}"
done
grep -q '"confirmed_servers":1' "$work/t/Tonvari.diagnostic.log" || fail "no store.pending with confirmed_servers 1"
grep -q '"event":"store.reply_id_mismatch"' "$work/t/Tonvari.diagnostic.log" || fail "no store.reply_id_mismatch"
grep -q '"event":"store.rejected"' "$work/t/Tonvari.diagnostic.log" || fail "no store.rejected"

# A pending save is asked about again with the same id; a mismatched reply
# discards the session, so that the next save reconnects and asks.
script t '{"for":"apply","status":"pending"}' '{"for":"apply-status","requestId":"wrong"}'
out=$(save t poll poll)
id=$(grep -oE 'id=[0-9a-f]{32}' <<<"$out" | head -n 1)
expect "$out" poll "kind=pending.*status=unknown"
expect "$out" 'poll' "pending=true"
[[ $(grep -c 'poll .*status=connection-required' <<<"$out") == 1 ]] || fail "the session was kept after a mismatched reply: $out"
script t '{"for":"apply","status":"pending"}' '{"for":"apply-status","status":"saved","servers":"ok"}'
out=$(drive t save-file Tonvari/Tonvari.config.json "$shared" save-file Tonvari/Tonvari.config.json "$shared")
[[ $(grep -c '^save-file .*kind=none' <<<"$out") == 1 ]] || fail "the second press did not confirm by apply-status: $out"
tail -n 8 "$work/t/standin.log" | grep -q '"action":"apply-status"' || fail "no apply-status sent"

# An unrequested line after a reply would answer the next request: the
# mismatch confirms nothing and ends the session.
script t '{"for":"apply","commit":"later","extra":1}'
out=$(drive t --submit-ms 30000 save-files 1 extra poll poll)
expect "$out" poll 'text="저장 응답 요청 번호 불일치 · .*kind=pending pending=true'
[[ $(grep -c 'poll .*status=connection-required' <<<"$out") == 1 ]] || fail "the session outlived an unrequested line: $out"

# ---- a reply after the time limit reaches the next poll ----------------------------
layout late
script late '{"for":"apply","delayMs":700}'
out=$(drive late --submit-ms 600 --poll-ms 5000 save-file Tonvari/Tonvari.config.json "$shared" poll)
expect "$out" save-file 'text="매장 관리 프로그램 응답 미확인: 서버 응답 대기 시간 초과".*kind=pending pending=true.*status=unknown'
expect "$out" poll 'kind=none pending=false verified=true'
[[ $(recvs late apply) == 1 && $(recvs late apply-status) == 0 ]] || fail "the poll sent a request: $(cat "$work/late/standin.log")"
grep -q '^end of input' "$work/late/standin.log" || fail "the stand-in did not end on end of input"

# A write that blocks (the engine reads nothing) is bounded by the same limit.
layout hang
script hang '{"for":"start","then":"hang"}'
out=$(drive hang --submit-ms 500 begin save-files 400 big close)
expect "$out" save-files 'kind=pending.*status=unknown'
expect "$out" close 'kind=none'
hung+=("$(grep -oE '^start pid=[0-9]+' "$work/hang/standin.log" | head -n 1 | cut -d= -f2)")

# ---- broken engines ------------------------------------------------------------------
layout nonl
script nonl '{"for":"apply","raw":"{\"status\":\"saved\"","noNewline":true}'
out=$(save nonl)
expect "$out" save-file 'text="매장 관리 프로그램 응답 미확인: 매장 관리 프로그램이 응답하지 않습니다. 매장 관리 프로그램을 최신 버전으로 업데이트하세요: .*kind=pending'

layout big
script big '{"for":"reload","lineBytes":67108864}' '{"for":"reload","lineBytes":67108865}'
out=$(drive big request request)
expect "$out" request 'error="" kind=none pending=false verified=true'
[[ $(grep '^request ' <<<"$out" | sed -n 2p) =~ error=\"매장\ 관리\ 프로그램의\ 응답이\ 너무\ 큽니다\" ]] || fail "65 MiB + 1: $out"

layout first
script first '{"for":"start","status":"denied","message":"로그인이 취소되었습니다"}'
out=$(drive first begin)
expect "$out" begin 'error="로그인이 취소되었습니다" kind=other'
grep -q 'settings.auth failed status="denied" error=""' "$work/first/Tonvari.diagnostic.log" || fail "no settings.auth failed line"
grep -q 'settings.auth login_started pid=' "$work/first/Tonvari.diagnostic.log" || fail "no login_started line"
grep -q '^end of input' "$work/first/standin.log" || fail "the pipes were not closed after a refused start"
script first '{"for":"start","raw":"garbage"}'
expect "$(drive first begin)" begin 'error="json: .*kind=other'
script first '{"for":"start","rawHex":"efbbbf7b22737461747573223a227265616479227d"}'
expect "$(drive first begin)" begin 'error="json: syntax error at byte 1.*kind=other'
script first '{"for":"start","rawHex":"7b22737461747573223a227265616479222c226d657373616765223a22ff227d"}'
expect "$(drive first begin)" begin 'error="" kind=none'

layout crash
script crash '{"for":"apply","silent":true,"then":"crash"}'
out=$(drive crash save-file Tonvari/Tonvari.config.json "$shared" save-file Tonvari/Tonvari.config.json "$shared")
expect "$out" save-file 'text="매장 관리 프로그램 응답 미확인: 매장 관리 프로그램이 응답하지 않습니다.*kind=pending'
[[ $(grep '^save-file ' <<<"$out" | sed -n 2p) =~ kind=none\ pending=false\ verified=true ]] ||
  fail "the next save after a crash did not reconnect and confirm: $out"
grep -q '^crash' "$work/crash/standin.log" || fail "the stand-in did not crash"
[[ $(recvs crash apply-status) == 1 ]] || fail "the reconnect did not ask apply-status"

layout closed
script closed '{"for":"apply","raw":"","noNewline":true}'
expect "$(save closed)" save-file 'text="매장 관리 프로그램 응답 미확인: 매장 관리 프로그램이 응답하지 않습니다.*kind=pending.*status=unknown'

layout dead
script dead '{"for":"start","then":"exit"}'
out=$(drive dead begin save-files 300 dead)
expect "$out" save-files 'text="매장 관리 프로그램 (전송 결과|응답) 미확인: .*kind=pending'

# ---- no engine outside the managed layout ----------------------------------------------
layout alone
out=$(drive alone --standalone begin)
expect "$out" begin 'error="매장 관리 프로그램과 함께 설치되지 않아 매장 서버 기능을 사용할 수 없습니다" kind=other'
layout other Settings/Other
expect "$(drive other begin)" begin 'error="매장 관리 프로그램과 함께 설치되지 않아'
layout notsettings Config/Tonvari
expect "$(drive notsettings begin)" begin 'error="매장 관리 프로그램과 함께 설치되지 않아'
[[ ! -e $work/alone/standin.log && ! -e $work/other/standin.log && ! -e $work/notsettings/standin.log ]] ||
  fail "an engine was started outside the managed layout"

# ---- saves of the settings draft and the reload -------------------------------------------
layout flow
out=$(drive flow save-shared save-group seat 1,2,3 reload close)
expect "$out" save-shared 'text=".* \| 이 PC 파일 저장 완료 · 실제 장치 적용은 별도" .*kind=none'
expect "$out" save-group 'kind=none'
expect "$out" reload 'text=".*이 PC 파일 다시 불러오기 완료.*kind=none'
ls "$work/flow/standin-store/Tonvari/MachineOverrides/"GROUP-SEAT-*.json >/dev/null 2>&1 || fail "no group rule in the store"
ls "$work/flow/Settings/Tonvari/MachineOverrides/"GROUP-SEAT-*.json >/dev/null 2>&1 || fail "no group rule locally"
grep -q '^end of input' "$work/flow/standin.log" || fail "close did not end the stand-in"

# ---- the local files change only after confirmation, never over a later edit ------------
layout edit
cfg="$work/edit/Settings/Tonvari/Tonvari.config.json"
script edit '{"for":"apply","commit":"later"}'
out=$(drive edit save-shared write-local "$(winpath "$cfg")" '{"version":3,"profiles":{},"edited":1}' poll)
expect "$out" save-shared 'kind=pending'
expect "$out" poll 'error="서버에는 저장했지만 이 PC에 반영하지 못했습니다: 처음 요청은 서버에 저장됨 · 그 뒤에 이 PC에 저장한 내용을 보존했습니다: Tonvari.config.json" kind=warning'
grep -q '"edited":1' "$cfg" || fail "the later local edit was overwritten"

layout newer
printf '{"version":3,"profiles":{},"newer":1}' >"$work/newer.json"
script newer '{"for":"apply","commit":"later"}'
out=$(drive newer save-file Tonvari/Tonvari.config.json "$shared" bind-write "$(winpath "$work/newer/bound.txt")" first \
  save-file Tonvari/Tonvari.config.json "$(winpath "$work/newer.json")")
[[ $(grep '^save-file ' <<<"$out" | sed -n 2p) =~ 처음\ 요청의\ 저장\ 결과\ 확인\ 완료\ ·\ 그\ 뒤에\ 바꾼\ 편집\ 내용은\ 저장하지\ 않았습니다 ]] ||
  fail "a newer draft was reported saved: $out"
[[ $(cat "$work/newer/bound.txt" 2>/dev/null) == first ]] || fail "the first request's commit did not run"
[[ $(recvs newer apply) == 1 && $(recvs newer apply-status) == 1 ]] || fail "the newer draft was sent"

layout twice
script twice '{"for":"apply","status":"failed","message":"첫 실패","servers":"none"}' \
  '{"for":"apply-status","status":"pending","message":"처리 중","servers":"none"}'
out=$(save twice poll reload)
expect "$out" save-file 'error="첫 실패 · 처음 요청'
expect "$out" poll 'error="처음 확인한 응답/오류 \([0-9-]+ [0-9:]+ \+09:00, 실패 응답\): 첫 실패\\r\\n최근 확인 결과: 처리 중'
expect "$out" reload 'kind=pending.*status=pending'
[[ $(recvs twice reload) == 0 ]] || fail "a reload was sent while a save was pending"

layout del
printf '{"version":1,"profiles":{}}' >"$work/del/Settings/Tonvari/MachineOverrides/PC-05.json"
mkdir -p "$work/del/standin-store/Tonvari/MachineOverrides"
cp "$work/del/Settings/Tonvari/MachineOverrides/PC-05.json" "$work/del/standin-store/Tonvari/MachineOverrides/"
out=$(drive del delete-rule "$(winpath "$work/del/Settings/Tonvari/MachineOverrides/PC-05.json")")
expect "$out" delete-rule 'kind=none'
[[ ! -e $work/del/standin-store/Tonvari/MachineOverrides/PC-05.json && ! -e $work/del/Settings/Tonvari/MachineOverrides/PC-05.json ]] ||
  fail "the rule was not deleted in the store and locally"

# ---- install refusals: nothing written ----------------------------------------------------------
layout ins
folder_hash() { (cd "$work/ins/Settings" && find . -type f -print0 | sort -z | xargs -0 sha256sum | sha256sum); }
refuse() {  # refuse EXPECTED_ERE PYTHON_LIST_OF_(path,bytes[,sha]) 
  python3 - "$work/set.json" "$2" <<'PY'
import base64, hashlib, json, sys
out = []
for f in eval(sys.argv[2]):
    path, data = f[0], f[1].encode() if isinstance(f[1], str) else f[1]
    b64 = f[3] if len(f) > 3 else base64.b64encode(data).decode()
    sha = f[2] if len(f) > 2 and f[2] else hashlib.sha256(data).hexdigest().upper()
    out.append({"path": path, "contentBase64": b64, "sha256": sha})
json.dump(out, open(sys.argv[1], "w"))
PY
  local before after
  before=$(folder_hash)
  expect "$(drive ins install-json "$(winpath "$work/set.json")")" install-json "$1"
  after=$(folder_hash)
  [[ $before == "$after" ]] || fail "a refused install changed the folder: $2"
  [[ ! -e $work/ins/NUL.json && ! -e $work/ins/Settings/Tonvari/MachineOverrides/x ]] || fail "a refused name was created"
}
S='("Tonvari/Tonvari.config.json", "{\"version\":3,\"profiles\":{}}")'
R='"{\"version\":1,\"profiles\":{}}"'
refuse '서버 자리별 설정 파일명이 올바르지 않습니다: Tonvari/MachineOverrides/NUL.json"' "[$S, (\"Tonvari/MachineOverrides/NUL.json\", $R)]"
refuse '서버 자리별 설정 파일명이 올바르지 않습니다: Tonvari/MachineOverrides/x:evil.json"' "[$S, (\"Tonvari/MachineOverrides/x:evil.json\", $R)]"
refuse '파일명이 올바르지 않습니다: Tonvari/MachineOverrides/com1.txt.json"' "[$S, (\"Tonvari/MachineOverrides/com1.txt.json\", $R)]"
refuse '파일명이 올바르지 않습니다: Tonvari/MachineOverrides/sub/PC-07.json"' "[$S, (\"Tonvari/MachineOverrides/sub/PC-07.json\", $R)]"
refuse '파일명이 올바르지 않습니다: Tonvari/MachineOverrides/\.\.json"' "[$S, (\"Tonvari/MachineOverrides/..json\", $R)]"
refuse '범위를 벗어난 서버 파일입니다: Tonvari/\.\./x.json"' "[$S, (\"Tonvari/../x.json\", $R)]"
refuse '범위를 벗어난 서버 파일입니다: C:/Tonvari/MachineOverrides/a.json"' "[$S, (\"C:/Tonvari/MachineOverrides/a.json\", $R)]"
refuse '서버 설정 파일이 중복되었습니다: Tonvari/MachineOverrides/pc-07.JSON"' "[$S, (\"Tonvari/MachineOverrides/PC-07.json\", $R), (\"Tonvari/MachineOverrides/pc-07.JSON\", $R)]"
refuse '해시가 일치하지 않습니다: Tonvari/MachineOverrides/PC-07.json"' "[$S, (\"Tonvari/MachineOverrides/PC-07.json\", $R, \"00\" * 32)]"
refuse '내용이 올바르지 않습니다: Tonvari/MachineOverrides/PC-07.json"' "[$S, (\"Tonvari/MachineOverrides/PC-07.json\", $R, None, \"eyJ2 ZXJ=\")]"
refuse '내용이 올바르지 않습니다: Tonvari/MachineOverrides/PC-07.json"' "[$S, (\"Tonvari/MachineOverrides/PC-07.json\", b'{\"version\":1,\"profiles\":{},\"pad\":\"' + b'x' * 2097152 + b'\"}')]"
refuse '자리별 오디오 설정 형식이 올바르지 않습니다: Tonvari/MachineOverrides/PC-07.json"' "[$S, (\"Tonvari/MachineOverrides/PC-07.json\", \"{\\\"profiles\\\":{}}\")]"
refuse '공용 오디오 설정 형식이 올바르지 않습니다: Tonvari/Tonvari.config.json"' "[(\"Tonvari/Tonvari.config.json\", \"{\\\"version\\\":3,\\\"profiles\\\":null}\")]"
refuse '공용 오디오 설정이 없습니다"' "[(\"Tonvari/MachineOverrides/PC-07.json\", $R)]"
mkdir -p "$work/ins/Settings/Tonvari/MachineOverrides/PC-07.json"
refuse '읽을 수 없는 이 PC의 설정 파일은 덮어쓰지 않습니다: PC-07.json' "[$S, (\"Tonvari/MachineOverrides/PC-07.json\", $R)]"
rmdir "$work/ins/Settings/Tonvari/MachineOverrides/PC-07.json"

# A valid set: the store's set replaces the rule folder; other files stay.
printf '{}' >"$work/ins/Settings/Tonvari/MachineOverrides/PC-09.json"
printf 'notes' >"$work/ins/Settings/Tonvari/MachineOverrides/notes.txt"
python3 - "$work/set.json" <<'PY'
import base64, hashlib, json, sys
files = [("Tonvari/Tonvari.config.json", b'{"version":3,"profiles":{}}'),
         ("Tonvari\\MachineOverrides\\PC-07.JSON", b'{"version":1,"profiles":{}}')]
json.dump([{"path": p, "contentBase64": base64.b64encode(d).decode(), "sha256": hashlib.sha256(d).hexdigest()} for p, d in files],
          open(sys.argv[1], "w"))
PY
expect "$(drive ins install-json "$(winpath "$work/set.json")")" install-json 'error="" kind=none'
d="$work/ins/Settings/Tonvari/MachineOverrides"
[[ -f $d/PC-07.JSON && ! -e $d/PC-09.json && -f $d/notes.txt ]] || fail "install result: $(ls "$d")"

# ---- a kill in the middle of an install leaves every file whole, old or new --------------------
if [[ $mode == native ]]; then
  layout kill
  python3 - "$work" <<'PY'
import base64, hashlib, json, sys
work = sys.argv[1]
for tag in "AB":
    files = [("Tonvari/Tonvari.config.json", ('{"version":3,"profiles":{},"tag":"%s"}' % tag).encode())]
    for i in range(40):
        files.append(("Tonvari/MachineOverrides/PC-%02d.json" % i,
                      ('{"version":1,"profiles":{},"pad":"%s"}' % (tag * 200000)).encode()))
    json.dump([{"path": p, "contentBase64": base64.b64encode(d).decode(), "sha256": hashlib.sha256(d).hexdigest()}
               for p, d in files], open("%s/kill-%s.json" % (work, tag), "w"))
    with open("%s/kill-%s.sums" % (work, tag), "w") as out:
        for p, d in files:
            out.write(hashlib.sha256(d).hexdigest() + "\n")
PY
  drive kill install-json "$work/kill-A.json" >/dev/null
  d="$work/kill/Settings/Tonvari"
  for round in $(seq 12); do
    tag=$([[ $((round % 2)) == 0 ]] && echo A || echo B)
    { (cd "$work/kill" && TONVARI_SETTINGS_DIR="$d" exec timeout -s KILL "0.0$((RANDOM % 9 + 1))" ./store_driver \
      install-json "$work/kill-$tag.json" >/dev/null) || true; } 2>/dev/null
    for f in "$d"/Tonvari.config.json "$d"/MachineOverrides/*.json; do
      sum=$(sha256sum "$f" | cut -d' ' -f1)
      grep -qx "$sum" "$work/kill-A.sums" "$work/kill-B.sums" || fail "round $round: $(basename "$f") is neither old nor new"
    done
  done
fi

if [[ $failures -gt 0 ]]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "store engine tests passed ($mode)"
