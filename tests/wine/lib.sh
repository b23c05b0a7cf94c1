# Sourced by the window tests under Wine. Starts nothing by itself.
#
#   wine_window_setup SANDBOX WDRIVE_EXE   sandbox, display, compositor, a
#                                          work folder ($WORK) and the trap
#   on_exit CMD...                         one more command for the exit trap
#                                          (run before the programs are stopped)
#   wine_prefix_at_dpi DPI                 from now on a copy of the prefix whose
#                                          desktop has DPI (its server ends at exit)
#   managed_layout TONVARI STANDIN SHOTS   a managed layout in $ROOT: the program
#                                          ($EXE) beside the stand-in engine as
#                                          VarnoLauncher.exe, $SETTINGS (the folder
#                                          it is told of), $RULES, $STORE,
#                                          $ENGINE_LOG and $SHOTS
#   wdrive VERB ARGS...                    runs the window driver (see README.md)
#   xclick CLASS X Y                       a click through the X server (xdotool)
#   wine_start NAME EXE ARGS...            a program in the background; its
#                                          output goes to $WORK/NAME.out
#   wine_stop NAME                         stops it by its process id
#   wine_wait_exit NAME [SECONDS]          waits for it to end; its exit code goes
#                                          to WINE_EXIT_CODE (call it outside $(...))
#   wait_for [-t SECONDS] CMD...           reruns CMD until it succeeds (default 20 s)
#   wait_file_contains FILE ERE [SECONDS]  waits for a line matching ERE in FILE
#   screenshot OUT.png                     the whole display
#   pixel PNG X Y                          prints "R G B A" (0 to 255) of a pixel
#   pixel_near PNG X Y R G B [TOLERANCE]   whether the pixel has that colour
#   winpath PATH                           the Windows form (Z:\...) of a Linux path
#   fail MESSAGE                           prints it with the tail of the logs, exits 1
#
# Every wait is bounded; a failed one returns non-zero with a message on stderr.

_lib_here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$_lib_here/../../cmake/wine-env.sh"

declare -gA WINE_PIDS=()
WORK=""
WINE_EXIT_CODE=""
WDRIVE=""

# wine_window_setup SANDBOX WDRIVE_EXE: the sandboxed Wine environment, its
# display with the compositor, and a work folder removed at exit, after the
# programs started with wine_start are stopped.
wine_window_setup() {
  local sandbox=$1
  WDRIVE=$2
  # Wine turns the command line into UTF-16 by the locale: Korean arguments
  # need a UTF-8 one.
  export LC_ALL=C.UTF-8
  tonvari_wine_env "$sandbox"
  tonvari_wine_prepare
  [[ -n ${DISPLAY:-} ]] || { echo "no virtual display (is Xvfb installed?)" >&2; return 1; }
  tonvari_wine_compositor
  WORK=$(mktemp -d "$sandbox/window-test.XXXXXX")
  trap _wine_window_cleanup EXIT
  # A step of the script that fails outside a check of its own ends the
  # test (set -e): it says which one, instead of ending without a word.
  set -E
  trap '_wine_window_error $? "$BASH_COMMAND"' ERR
}

declare -ga WINE_ON_EXIT=()
on_exit() { WINE_ON_EXIT+=("$(printf '%q ' "$@")"); }

managed_layout() {
  SHOTS=$3
  ROOT="$WORK/root"
  SETTINGS="$ROOT/Settings/Tonvari"
  RULES="$SETTINGS/MachineOverrides"
  STORE="$ROOT/standin-store/Tonvari"
  EXE="$ROOT/Tonvari.exe"
  ENGINE_LOG="$ROOT/standin.log"
  mkdir -p "$SHOTS" "$RULES"
  cp "$1" "$EXE"
  cp "$2" "$ROOT/VarnoLauncher.exe"
  export TONVARI_SETTINGS_DIR="$(winpath "$SETTINGS")"
}

wine_prefix_at_dpi() {
  local base=$WINEPREFIX
  export WINEPREFIX="$WORK/prefix$1"
  cp -a "$base" "$WINEPREFIX"
  on_exit env WINEPREFIX="$WINEPREFIX" "$WINESERVER" -k
  "$WINE" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f </dev/null >/dev/null 2>&1 ||
    fail "could not set LogPixels to $1"
}

_wine_window_cleanup() {
  local name cmd
  for cmd in "${WINE_ON_EXIT[@]}"; do eval "$cmd" || true; done
  for name in "${!WINE_PIDS[@]}"; do wine_stop "$name"; done
  [[ -n $WORK ]] && rm -rf "$WORK"
}

winpath() { printf 'Z:%s' "${1//\//\\}"; }

_wine_window_logs() {
  local f
  for f in "$WORK"/*.log "$WORK"/*.out; do
    [[ -f $f ]] || continue
    echo "--- $(basename "$f")" >&2
    tail -n 20 "$f" >&2
  done
}

fail() {
  echo "FAIL: $*" >&2
  _wine_window_logs
  exit 1
}

# The failed command, where the test script ran it, and the functions between.
_wine_window_error() {
  local at="" i
  for ((i = 1; i < ${#FUNCNAME[@]}; i++)); do
    at+=" ${BASH_SOURCE[i]##*/}:${BASH_LINENO[i - 1]}${FUNCNAME[i]:+ (${FUNCNAME[i]})}"
  done
  echo "FAIL: '$2' exited $1 at$at" >&2
  _wine_window_logs
}

# wdrive VERB ARGS...: one verb of the driver; its stdout is ours, its exit
# code too. Bounded by the driver's own waits and, as a last resort, here.
wdrive() {
  timeout 60 "$WINE" "$WDRIVE" "$@" </dev/null
}

# xclick CLASS X Y: a click at a client point of the window of CLASS, given
# to the X server as a real pointer's. Unlike the driver's SendInput click, it
# passes through the pixels of a layered window that the X server does not
# show as opaque (under Wine, every pixel of alpha below 255).
xclick() {
  local at sx sy
  at=$(wdrive point "$@") || return 1
  read -r sx sy <<<"$at"
  timeout 10 xdotool mousemove --sync "$sx" "$sy" click 1
}

wine_start() {
  local name=$1
  shift
  "$WINE" "$@" </dev/null >"$WORK/$name.out" 2>&1 &
  WINE_PIDS[$name]=$!
}

wine_stop() {
  local name=$1 pid=${WINE_PIDS[$1]:-}
  [[ -n $pid ]] || return 0
  if kill "$pid" 2>/dev/null; then
    local i
    for ((i = 0; i < 100; i++)); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.02
    done
    kill -9 "$pid" 2>/dev/null || true
  fi
  wait "$pid" 2>/dev/null || true
  unset "WINE_PIDS[$name]"
}

wine_wait_exit() {
  local name=$1 seconds=${2:-20} pid=${WINE_PIDS[$1]:-}
  [[ -n $pid ]] || { echo "wine_wait_exit: $name was not started" >&2; return 1; }
  local end=$((SECONDS + seconds))
  while kill -0 "$pid" 2>/dev/null; do
    ((SECONDS < end)) || { echo "wine_wait_exit: $name still runs after ${seconds}s" >&2; return 1; }
    sleep 0.05
  done
  WINE_EXIT_CODE=0
  wait "$pid" || WINE_EXIT_CODE=$?
  unset "WINE_PIDS[$name]"
}

wait_for() {
  local seconds=20
  if [[ ${1:-} == -t ]]; then
    seconds=$2
    shift 2
  fi
  local end
  end=$(($(date +%s%N) + ${seconds%.*} * 1000000000))
  while :; do
    "$@" >/dev/null 2>&1 && return 0
    (($(date +%s%N) < end)) || break
    sleep 0.1
  done
  echo "wait_for: '$*' did not succeed within ${seconds}s" >&2
  return 1
}

wait_file_contains() {
  local file=$1 pattern=$2 seconds=${3:-20}
  if ! wait_for -t "$seconds" grep -qE -- "$pattern" "$file"; then
    echo "wait_file_contains: no line matching '$pattern' in $file" >&2
    return 1
  fi
}

screenshot() {
  timeout 30 import -display "$DISPLAY" -window root "$1"
}

pixel() {
  local f='%[fx:int(255*p{X,Y}.r+0.5)] %[fx:int(255*p{X,Y}.g+0.5)] %[fx:int(255*p{X,Y}.b+0.5)] %[fx:int(255*p{X,Y}.a+0.5)]'
  f=${f//X/$2}
  f=${f//Y/$3}
  timeout 30 convert "$1" -format "$f" info:
  echo
}

pixel_near() {
  local png=$1 x=$2 y=$3 r=$4 g=$5 b=$6 tol=${7:-3} got pr pg pb pa
  got=$(pixel "$png" "$x" "$y") || return 1
  read -r pr pg pb pa <<<"$got"
  local d
  for d in $((pr - r)) $((pg - g)) $((pb - b)); do
    ((d <= tol && d >= -tol)) || { echo "pixel $x,$y is $got, not $r $g $b" >&2; return 1; }
  done
}

# wait_device_search CLASS: waits until the settings window of CLASS has
# ended the device search it starts with (its status, control 1001, counts
# the devices found). A status a test waits for after an action is then not
# replaced by that search's, which on a loaded machine can end later than
# the action.
_device_search_ended() { [[ $(wdrive text "$1" 1001 | tr -d '\r') == "장치 "*"개 검색 완료 ("* ]]; }
wait_device_search() {
  wait_for -t 30 _device_search_ended "$1" ||
    fail "the settings window's device search did not end: $(wdrive text "$1" 1001)"
}
