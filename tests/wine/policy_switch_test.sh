#!/usr/bin/env bash
# policy_switch_test.sh SANDBOX TONVARI_EXE AUDIO_PROBE STANDIN_DLL: the real
# Tonvari.exe switching Wine's default devices over the sandbox's PulseAudio
# seat (tests/wine/pulse_seat.pa), with the policy-configuration stand-in of
# tests/wine/policy_standin registered for the run. An independent probe reads
# the defaults back through Wine's enumerator and listens for Wine's
# default-change notifications in a process of its own.
# With TONVARI_WINE_POLICY_STANDIN=off the stand-in is left out and every
# switch must fail as the class is not registered, with nothing changed.
# Wine's default-device values and the class registration are put back at
# the end: other audio tests share the prefix (they hold the same lock).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/../../cmake/wine-env.sh"
sandbox=$1
exe_src=$2
probe_src=$3
dll=$4
tonvari_wine_env "$sandbox"
tonvari_wine_prepare
export WINEDEBUG=-all

work=$(mktemp -d "$sandbox/policy-switch.XXXXXX")
winpath() { printf 'Z:%s' "${1//\//\\}"; }
cp "$exe_src" "$work/Tonvari.exe"
cp "$probe_src" "$work/audio_probe.exe"
exe="$work/Tonvari.exe"
probe="$work/audio_probe.exe"
log="$work/Tonvari.diagnostic.log"
settings="$work/Settings"
mkdir -p "$settings" "$work/watch"
export TONVARI_SETTINGS_DIR="$(winpath "$settings")"
unset TONVARI_POLICY_STANDIN

watcher=""
saved=0
cleanup() {
  if [[ -n $watcher ]]; then
    touch "$work/watch/stop"
    for _ in $(seq 200); do kill -0 "$watcher" 2>/dev/null || break; sleep 0.02; done
    kill "$watcher" 2>/dev/null || true
  fi
  if [[ $saved == 1 ]]; then
    "$WINE" "$probe" wine-restore "$(winpath "$work/wine-defaults")" </dev/null >/dev/null 2>&1 || true
  fi
  tonvari_policy_standin_unregister
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  [[ -f $log ]] && tail -n 40 "$log"
  exit 1
}

"$WINE" "$probe" wine-save "$(winpath "$work/wine-defaults")" </dev/null || fail "could not save Wine's defaults"
saved=1
# Start from Wine's own defaults (its "PulseAudio" devices, which no mode picks).
: >"$work/no-defaults"
"$WINE" "$probe" wine-restore "$(winpath "$work/no-defaults")" </dev/null || fail "could not clear Wine's defaults"
tonvari_policy_standin_register "$dll" || fail "could not register the stand-in"

# The seat's endpoints by name.
declare -A id
while IFS=$'\t' read -r flow endpoint name; do
  id["$flow/$name"]=$endpoint
done < <("$WINE" "$probe" list </dev/null | tr -d '\r')
speakers=${id["output/Speakers (Realtek(R) Audio)"]:-}
headset=${id["output/헤드셋 (G435 Wireless Gaming Headset)"]:-}
mic=${id["input/마이크 (Realtek(R) Audio)"]:-}
headset_mic=${id["input/헤드셋 마이크 (G435 Wireless Gaming Headset)"]:-}
[[ -n $speakers && -n $headset && -n $mic && -n $headset_mic ]] || fail "the seat's endpoints are not all listed: ${!id[*]}"
[[ -n ${id["output/LG ULTRAGEAR (NVIDIA High Definition Audio)"]:-} ]] || fail "no monitor output"
# Two inputs no mode picks, for the listener's handshake below.
probe_inputs=("${id["input/Monitor of LG ULTRAGEAR (NVIDIA High Definition Audio)"]:-}"
  "${id["input/Monitor of Speakers (Realtek(R) Audio)"]:-}")
[[ -n ${probe_inputs[0]} && -n ${probe_inputs[1]} ]] || fail "no monitor inputs"

# defaults: the six defaults as "output/console=ID ..." in a fixed order.
defaults() { "$WINE" "$probe" defaults </dev/null | tr -d '\r' | tr '\t' '=' | paste -sd ' '; }
six() {
  printf 'output/console=%s output/multimedia=%s output/communications=%s input/console=%s input/multimedia=%s input/communications=%s' \
    "$1" "$1" "$1" "$2" "$2" "$2"
}
# run ARGS...: Tonvari.exe with a fresh diagnostic log; sets code and out.
run() {
  rm -f "$log"
  code=0
  out=$("$WINE" "$exe" "$@" </dev/null 2>"$work/err") || code=$?
}
key() { printf '%s' "${1,,}" | sha256sum | cut -c1-16; }
# writes: the app.default_write records of the last run, "target role success hresult" a line.
writes() {
  python3 - "$log" <<'PY'
import json, sys
for line in open(sys.argv[1], encoding="utf-8"):
    i = line.find(" audio.diag {")
    if i < 0: continue
    r = json.loads(line[i + len(" audio.diag "):])
    if r["event"] == "app.default_write":
        print(r["target"], r["role"], str(r["success"]).lower(), r["hresult"])
PY
}
expected_writes() {
  local target role
  for target in "$@"; do
    for role in console multimedia communications; do echo "$(key "$target") $role true 0x00000000"; done
  done
}
# notified ID...: waits (up to 10 s) until the watcher heard each endpoint
# become a default of its flow. Wine's watcher re-reads all four values after
# a change and re-arms its registry watch afterwards, so when several values
# are written in quick succession one of them can go unannounced (a race in
# Wine, not in the program): one heard role per endpoint is what is asserted;
# every role itself is checked by reading the defaults back.
notified() {
  local endpoint role flow missing found
  for _ in $(seq 500); do
    missing=""
    for endpoint in "$@"; do
      [[ $endpoint == "{0.0.0."* ]] && flow=output || flow=input
      found=0
      for role in console multimedia communications; do
        grep -qxF "$flow/$role $endpoint" "$work/watch/notifications" 2>/dev/null && found=1
      done
      [[ $found == 1 ]] || missing+=" $flow:$endpoint"
    done
    [[ -z $missing ]] && return 0
    sleep 0.02
  done
  echo "not notified:$missing"
  return 1
}

if ! tonvari_policy_standin_enabled; then
  before=$(defaults)
  run --headset
  [[ $code == 1 ]] || fail "--headset without the stand-in exited $code"
  grep -qF 'silent.apply failed source=command mode=headset error="Windows 기본 장치 변경 기능을 열지 못했습니다 (오류 0x80040154)"' "$log" \
    || fail "no policy-configuration failure"
  [[ -z $(writes) ]] || fail "default writes without a policy object"
  [[ $(defaults) == "$before" ]] || fail "a default changed"
  echo "policy switch without the stand-in: ok"
  exit 0
fi

# A listener in a process of its own. Wine starts watching its setting a
# while after the registration: the input's communications default is moved
# between two inputs no mode picks, in turn, until the listener hears it.
"$WINE" "$probe" watch "$(winpath "$work/watch")" </dev/null >"$work/watch.out" 2>&1 &
watcher=$!
for _ in $(seq 500); do
  [[ -f $work/watch/registered ]] && break
  kill -0 "$watcher" 2>/dev/null || fail "the listener ended: $(cat "$work/watch.out")"
  sleep 0.02
done
[[ -f $work/watch/registered ]] || fail "the listener did not register"
heard=0
for attempt in $(seq 20); do
  probe_mic=${probe_inputs[attempt % 2]}
  "$WINE" reg add 'HKCU\Software\Wine\Drivers\winepulse.drv' /v DefaultVoiceInput /t REG_SZ /d "$probe_mic" /f \
    </dev/null >/dev/null 2>&1 || fail "could not write DefaultVoiceInput"
  for _ in $(seq 25); do
    grep -qxF "input/communications $probe_mic" "$work/watch/notifications" 2>/dev/null && { heard=1; break; }
    sleep 0.02
  done
  [[ $heard == 1 ]] && break
done
[[ $heard == 1 ]] || fail "the listener never heard Wine's default change"
: >"$work/watch/notifications"

# --- --headset, then --speaker: every role of both flows, verified
run --headset
[[ $code == 0 ]] || fail "--headset exited $code"
grep -qF 'silent.apply complete source=command mode=headset result="헤드셋 적용 완료\r\n출력: 헤드셋 (G435 Wireless Gaming Headset)\r\n입력: 헤드셋 마이크 (G435 Wireless Gaming Headset)"' "$log" \
  || fail "no headset result"
[[ $(defaults) == "$(six "$headset" "$headset_mic")" ]] || fail "headset defaults read back: $(defaults)"
[[ $(writes) == "$(expected_writes "$headset" "$headset_mic")" ]] || fail "headset writes: $(writes)"
notified "$headset" "$headset_mic" || fail "the listener did not hear the headset"

run --speaker
[[ $code == 0 ]] || fail "--speaker exited $code"
grep -qF 'silent.apply complete source=command mode=speaker result="일반 스피커 적용 완료\r\n출력: Speakers (Realtek(R) Audio)\r\n입력: 마이크 (Realtek(R) Audio)"' "$log" \
  || fail "no speaker result"
[[ $(defaults) == "$(six "$speakers" "$mic")" ]] || fail "speaker defaults read back: $(defaults)"
[[ $(writes) == "$(expected_writes "$speakers" "$mic")" ]] || fail "speaker writes: $(writes)"
notified "$speakers" "$mic" || fail "the listener did not hear the speakers"

# --- --usb on a seat without a USB speaker: nothing is written
before=$(defaults)
run --usb
[[ $code == 1 ]] || fail "--usb exited $code"
grep -qF 'silent.apply failed source=command mode=usb error="USB 스피커 모드의 활성 출력 장치를 찾지 못했습니다"' "$log" \
  || fail "no not-found failure for --usb"
[[ -z $(writes) ]] || fail "--usb wrote defaults: $(writes)"
[[ $(defaults) == "$before" ]] || fail "--usb changed a default: $(defaults)"

# --- the agent apply of a configuration that starts in the headset mode
printf '{"startup_mode": "headset"}\n' >"$settings/Tonvari.config.json"
run --apply-current
[[ $code == 0 ]] || fail "--apply-current exited $code: $out"
[[ $(printf '%s\n' "$out" | wc -l) == 1 ]] || fail "not one line: $out"
printf '%s' "$out" | python3 -c '
import json, sys
o = json.loads(sys.stdin.read())
assert list(o) == ["applied_at", "message", "mode", "status"], o
assert o["status"] == "applied" and o["mode"] == "headset", o
assert o["message"] == "헤드셋 적용 완료\r\n출력: 헤드셋 (G435 Wireless Gaming Headset)\r\n입력: 헤드셋 마이크 (G435 Wireless Gaming Headset)", o
' || fail "agent line: $out"
grep -qF 'agent.apply_current complete mode=headset' "$log" || fail "no agent line in the log"
[[ $(defaults) == "$(six "$headset" "$headset_mic")" ]] || fail "agent defaults read back: $(defaults)"

# --- a system that answers success and changes nothing: verification fails
# Wine's trace of its enumerator shows the verification's reads.
export TONVARI_POLICY_STANDIN=inert WINEDEBUG=trace+mmdevapi
run --speaker
unset TONVARI_POLICY_STANDIN
export WINEDEBUG=-all
[[ $code == 1 ]] || fail "inert --speaker exited $code"
# The message names the devices; the record beside it keeps their ids.
grep -qF "silent.apply failed source=command mode=speaker error=\"Windows 기본 장치가 Speakers (Realtek(R) Audio)로 바뀌지 않았습니다 (현재 기본 장치: 헤드셋 (G435 Wireless Gaming Headset)). 장치 연결을 확인한 뒤 다시 시도하세요\"" "$log" \
  || fail "no verification failure"
verify=$(python3 - "$log" <<'PY'
import json, sys
for line in open(sys.argv[1], encoding="utf-8"):
    i = line.find(" audio.diag {")
    if i < 0: continue
    r = json.loads(line[i + len(" audio.diag "):])
    if r["event"] == "app.default_verify":
        print(r["flow"], r["requested"], r["current"], str(r["success"]).lower())
PY
)
[[ $verify == "output $speakers $headset false" ]] || fail "verification record: $verify"
# Both flows' writes were accepted (the output's first, then the input's),
# and then verified together.
[[ $(writes) == "$(expected_writes "$speakers" "$mic")" ]] || fail "inert writes: $(writes)"
[[ $(defaults) == "$(six "$headset" "$headset_mic")" ]] || fail "inert run changed a default: $(defaults)"
# After the stand-in's last lookup of the microphone (the sixth write), each
# of eight attempts reads both flows' console defaults and stops each flow at
# its mismatch; then the output's multimedia default is read once for the
# message. The message's device names are looked up by id after those
# seventeen reads, so the count stops at them.
reads=$(tr -d '\r' <"$work/err" | awk -v id="$mic" '
  /:MMDevEnum_GetDevice / && index($0, id) && !done { n = 0; delete seq; armed = 1; next }
  /:MMDevEnum_GetDefaultAudioEndpoint / {
    match($0, /->\([0-9],[0-9],/); seq[++n] = substr($0, RSTART + 3, 3)
    if (armed && n >= 17) done = 1
  }
  END { for (i = 1; i <= n && i <= 18; i++) printf "%s ", seq[i] }')
[[ $reads == "$(printf '0,0 1,0 %.0s' {1..8})0,1 "* ]] || fail "not eight verification attempts of both flows: $reads"

# --- volume: Wine cannot set an endpoint's level; the switch stands
printf '%s\n' '{"startup_mode": "speaker", "volume": {"modes": {"speaker": {"output": 40, "input_mute": "unmute"}}}}' \
  >"$settings/Tonvari.config.json"
run --speaker
[[ $code == 1 ]] || fail "volume --speaker exited $code"
grep -qF 'silent.apply failed source=command mode=speaker error="장치 전환 완료 · 볼륨 일부 적용 실패: 출력: 장치 볼륨 설정 실패 (HRESULT=0x80004001)"' "$log" \
  || fail "no volume failure"
grep -qF 'audio_state.apply mode=speaker direction=output volume=40 actual=0 mute_policy=unmute muted=false error="장치 볼륨 설정 실패 (HRESULT=0x80004001)"' "$log" \
  || fail "no output volume line with the setter's error"
python3 - "$log" <<'PY' || fail "app.volume records"
import json, sys
volumes = []
for line in open(sys.argv[1], encoding="utf-8"):
    i = line.find(" audio.diag {")
    if i >= 0:
        r = json.loads(line[i + len(" audio.diag "):])
        if r["event"] == "app.volume":
            volumes.append(r)
assert len(volumes) == 2, volumes
out, mic = volumes
assert (out["direction"], out["requested"], out["error"]) == ("output", 40, "장치 볼륨 설정 실패 (HRESULT=0x80004001)"), out
# Wine reports every endpoint's level as 1.0; its mute works.
assert (mic["direction"], mic["requested"], mic["mute_policy"], mic["actual"], mic["muted"], mic["error"]) == \
    ("input", "unchanged", "unmute", 100, False, ""), mic
PY
[[ $(writes) == "$(expected_writes "$speakers" "$mic")" ]] || fail "volume run writes: $(writes)"
[[ $(defaults) == "$(six "$speakers" "$mic")" ]] || fail "the switch did not stand: $(defaults)"
echo "policy switch: ok"
