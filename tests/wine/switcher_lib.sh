# Sourced by the switcher's window tests after lib.sh's wine_window_setup.
#
#   switcher_setup EXE PROBE      copies EXE to $WORK/Tonvari.exe, a settings
#                                 folder ($SETTINGS, $CONFIG) and the log ($LOG)
#   write_config JSON             the switcher's configuration file
#   face_probe MODE BUSY STATUS VERB...   the composed face (switcher_face_probe)
#   status_is TEXT                the hidden status label shows TEXT
#   wait_status TEXT [SECONDS]    waits for it
#   log_count ERE                 how many diagnostic lines match
#   wait_log_count ERE N [S]      waits until at least N lines match
#   face_matches PNG BG_PNG L T MODE BUSY STATUS
#                                 the screen's pixels at the probe's points are the
#                                 composed face over the background (same points
#                                 of BG_PNG), within 3 per channel
#   placement_value KEY           a value of the placement saved in this seat's
#                                 own rule file (position, x, y, locked)
#   placement                     that file's text

SWITCHER_CLASS=TonvariDockV1
STATUS_LABEL=408

switcher_setup() {
  cp "$1" "$WORK/Tonvari.exe"
  PROBE=$2
  EXE="$WORK/Tonvari.exe"
  LOG="$WORK/Tonvari.diagnostic.log"
  SETTINGS="$WORK/Settings"
  CONFIG="$SETTINGS/Tonvari.config.json"
  mkdir -p "$SETTINGS"
  export TONVARI_SETTINGS_DIR="$(winpath "$SETTINGS")"
  touch "$LOG"
}

write_config() { printf '%s\n' "$1" >"$CONFIG"; }

face_probe() { timeout 60 "$WINE" "$PROBE" "$(winpath "$CONFIG")" "$@" </dev/null | tr -d '\r'; }

status_is() { [[ $(wdrive text "$SWITCHER_CLASS" "$STATUS_LABEL") == "$1" ]]; }
wait_status() {
  wait_for -t "${2:-20}" status_is "$1" || fail "the status is '$(wdrive text "$SWITCHER_CLASS" "$STATUS_LABEL")', not '$1'"
}

log_count() { tr -d "\r" <"$LOG" | grep -cE -- "$1" || true; }
wait_log_count() {
  local ere=$1 n=$2
  _at_least() { (($(log_count "$ere") >= n)); }
  wait_for -t "${3:-20}" _at_least || fail "fewer than $n lines matching '$ere' in the log"
}

placement_value() {
  python3 - "$SETTINGS/MachineOverrides" "$1" <<'PY'
import glob, json, os, sys
files = glob.glob(os.path.join(sys.argv[1], "*.json"))
rule = json.load(open(files[0], encoding="utf-8")) if len(files) == 1 else {}
print(rule.get("switcher_placement", {}).get(sys.argv[2], ""))
PY
}
placement() { cat "$SETTINGS"/MachineOverrides/*.json 2>/dev/null || echo "no seat file"; }

# The premultiplied face pixel (B G R A) over the background pixel (R G B)
# against the screen's pixel (R G B): out = face + background × (255 − A) / 255.
face_matches() {
  local shot=$1 bg=$2 left=$3 top=$4
  shift 4
  local points
  points=$(face_probe "$@" pick) || fail "the probe failed"
  python3 - "$shot" "$bg" "$left" "$top" "$points" <<'PY'
import subprocess, sys
shot, bg, left, top, points = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), sys.argv[5]
rows = [line.split() for line in points.splitlines() if line.strip()]
def read(png, xy):
    # One call for every point: the RGB of each, a line each.
    fmt = "".join("%%[fx:int(255*p{%d,%d}.r+0.5)] %%[fx:int(255*p{%d,%d}.g+0.5)] %%[fx:int(255*p{%d,%d}.b+0.5)]\\n"
                  % (x, y, x, y, x, y) for x, y in xy)
    out = subprocess.run(["convert", png, "-format", fmt, "info:"], capture_output=True, text=True, check=True).stdout
    return [tuple(map(int, l.split())) for l in out.splitlines() if l.strip()]
xy = [(left + int(r[1]), top + int(r[2])) for r in rows]
got, under = read(shot, xy), read(bg, xy)
bad = []
for r, g, u in zip(rows, got, under):
    b_, g_, r_, a = map(int, r[3:7])
    want = tuple(c + u[i] * (255 - a) // 255 for i, c in enumerate((r_, g_, b_)))
    if any(abs(w - s) > 3 for w, s in zip(want, g)):
        bad.append(f"{r[0]} {r[1]},{r[2]} alpha {a}: screen {g}, composed {want} over {u}")
kinds = {r[0] for r in rows}
if not {"clear", "partial", "plain", "sample"} <= kinds:
    bad.append(f"the face lacks points of a kind: {sorted(kinds)}")
if bad:
    print("\n".join(bad))
    sys.exit(1)
PY
}

# switcher_policy_seat AUDIO_PROBE_EXE STANDIN_DLL: switches go through the
# policy-configuration stand-in on the sandbox's PulseAudio seat. The audio
# probe is copied to the work folder ($audio_probe), Wine's default devices
# are saved and put back at exit, and the stand-in is registered (and
# unregistered at exit).
switcher_policy_seat() {
  cp "$1" "$WORK/audio_probe.exe"
  audio_probe="$WORK/audio_probe.exe"
  unset TONVARI_POLICY_STANDIN
  "$WINE" "$audio_probe" wine-save "$(winpath "$WORK/wine-defaults")" </dev/null || fail "could not save Wine's defaults"
  on_exit tonvari_policy_standin_unregister
  on_exit "$WINE" "$audio_probe" wine-restore "$(winpath "$WORK/wine-defaults")"
  tonvari_policy_standin_register "$2" || fail "could not register the stand-in"
}
