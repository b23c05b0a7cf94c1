# Sourced by the Wine scripts of the Windows build. Everything a Wine run
# touches lives in one sandbox folder of the build tree:
#   <sandbox>/home    HOME (the prefix's Desktop and Documents link into it)
#   <sandbox>/prefix  WINEPREFIX, created once per build tree
#   <sandbox>/run     XDG_RUNTIME_DIR
#   <sandbox>/lock    serialises prefix creation between parallel tests
#   <sandbox>/x11     the virtual display the windows of the tests open on
#                     (display number and Xvfb's process id)
#   <sandbox>/xcompmgr the compositor on that display, started by the tests
#                     that need true alpha (display number and process id)
#   <sandbox>/pulse   the PulseAudio daemon that plays the sound hardware
#                     (its process id; its log is pulse.log)

# tonvari_wine_env SANDBOX: exports the sandboxed environment and WINE.
tonvari_wine_env() {
  TONVARI_WINE_SANDBOX=$1
  export HOME="$TONVARI_WINE_SANDBOX/home"
  export WINEPREFIX="$TONVARI_WINE_SANDBOX/prefix"
  export XDG_RUNTIME_DIR="$TONVARI_WINE_SANDBOX/run"
  # No Mono or Gecko installation, no menu files, and no debugger for a
  # crashing program (it would wait for input until the test times out).
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d;winedbg.exe=d"
  # Quiet, but loader errors (a missing DLL) still show.
  export WINEDEBUG="${TONVARI_WINEDEBUG:--all,err+module}"
  if [[ -x /usr/lib/wine/wine64 ]]; then
    WINE=/usr/lib/wine/wine64
  elif command -v wine64 >/dev/null 2>&1; then
    WINE=$(command -v wine64)
  else
    WINE=$(command -v wine)
  fi
  WINESERVER=$(command -v wineserver || echo /usr/lib/wine/wineserver)
  export WINE WINESERVER
}

# tonvari_wine_display: exports DISPLAY for a virtual X display of the
# sandbox, starting Xvfb when none runs (Wine creates no window without a
# display). Without Xvfb installed, DISPLAY is left as it is.
tonvari_wine_display() {
  local state="$TONVARI_WINE_SANDBOX/x11"
  local display="" pid=""
  if [[ -f $state ]]; then read -r display pid <"$state" || true; fi
  if [[ -z $pid ]] || ! kill -0 "$pid" 2>/dev/null; then
    command -v Xvfb >/dev/null 2>&1 || return 0
    (
      flock 9
      if [[ -f $state ]]; then read -r display pid <"$state" || true; fi
      if [[ -n $pid ]] && kill -0 "$pid" 2>/dev/null; then exit 0; fi
      local fifo="$TONVARI_WINE_SANDBOX/x11.fd"
      rm -f "$fifo"
      # Xvfb picks a free display and writes its number to the descriptor.
      setsid Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp \
        3>"$fifo" </dev/null >/dev/null 2>&1 9>&- &
      local xpid=$!
      for _ in $(seq 100); do
        [[ -s $fifo ]] && break
        sleep 0.05
      done
      display=$(tr -d '\n' <"$fifo" 2>/dev/null || true)
      rm -f "$fifo"
      [[ -n $display ]] || { echo "wine: Xvfb did not start" >&2; exit 1; }
      echo "$display $xpid" >"$state"
    ) 9>"$TONVARI_WINE_SANDBOX/lock"
    read -r display pid <"$state"
  fi
  export DISPLAY=":$display"
}

# tonvari_wine_compositor: starts xcompmgr on the sandbox's display unless
# it runs there already (call after tonvari_wine_prepare), and waits until it
# has painted the desktop. Layered windows blend their per-pixel alpha only
# with a compositor; without one a partly transparent pixel shows its colour as
# if over black. It then stays up, for every later test of the run, until
# tonvari_wine_stop. A fresh xcompmgr leaves the screen black until it first
# has a window to draw; a test's picture of the screen before its window
# showed would then not be what lies under the window
# (cmake/wait-desktop-painted.py shows it one and waits).
tonvari_wine_compositor() {
  local state="$TONVARI_WINE_SANDBOX/xcompmgr" display="" pid=""
  command -v xcompmgr >/dev/null 2>&1 || { echo "wine: xcompmgr is not installed" >&2; return 1; }
  [[ -n ${DISPLAY:-} ]] || { echo "wine: no display for the compositor" >&2; return 1; }
  (
    flock 9
    if [[ -f $state ]]; then read -r display pid <"$state" || true; fi
    if [[ -z $pid || ":$display" != "$DISPLAY" ]] || ! kill -0 "$pid" 2>/dev/null; then
      [[ -n $pid ]] && kill "$pid" 2>/dev/null || true
      setsid xcompmgr -d "$DISPLAY" </dev/null >"$TONVARI_WINE_SANDBOX/xcompmgr.log" 2>&1 9>&- &
      echo "${DISPLAY#:} $!" >"$state"
    fi
    # Held under the lock: a test that comes second waits for the same paint.
    python3 "$(dirname "${BASH_SOURCE[0]}")/wait-desktop-painted.py" "$DISPLAY" 30 9>&-
  ) 9>"$TONVARI_WINE_SANDBOX/lock"
}

# tonvari_wine_stop: stops the wine server, the compositor and the virtual
# display.
tonvari_wine_stop() {
  if [[ -d "$WINEPREFIX" ]]; then
    "$WINESERVER" -k </dev/null >/dev/null 2>&1 || true
  fi
  local state="$TONVARI_WINE_SANDBOX/xcompmgr" display="" pid=""
  if [[ -f $state ]]; then
    read -r display pid <"$state" || true
    [[ -n $pid ]] && kill "$pid" 2>/dev/null || true
    rm -f "$state"
  fi
  state="$TONVARI_WINE_SANDBOX/x11"
  display="" pid=""
  if [[ -f $state ]]; then
    read -r display pid <"$state" || true
    [[ -n $pid ]] && kill "$pid" 2>/dev/null || true
    rm -f "$state"
  fi
}

# tonvari_wine_prepare: creates the prefix when it is not complete yet and
# makes sure a wine server runs. The server is started here with its output
# going nowhere: a server started by a test's own wine process inherits the
# test's stderr, and ctest then waits for it to exit.
tonvari_wine_prepare() {
  mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  # A program that finds no sound server must not start one of its own
  # (libpulse would, and the daemon would outlive the tests).
  if [[ ! -f "$HOME/.config/pulse/client.conf" ]]; then
    mkdir -p "$HOME/.config/pulse"
    echo "autospawn = no" >"$HOME/.config/pulse/client.conf"
  fi
  if [[ ! -f "$WINEPREFIX/.tonvari-ready" ]]; then
    (
      flock 9
      if [[ ! -f "$WINEPREFIX/.tonvari-ready" ]]; then
        rm -rf "$WINEPREFIX"
        "$WINE" wineboot --init </dev/null >/dev/null 2>&1 9>&- || true
        # No window manager runs on the test display: windows are not handed
        # to one (else hiding a shown window waits two seconds for it).
        "$WINE" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f \
          </dev/null >/dev/null 2>&1 9>&- || true
        "$WINESERVER" -w </dev/null >/dev/null 2>&1 9>&- || true
        if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
          echo "wine: could not create the prefix $WINEPREFIX" >&2
          exit 1
        fi
        touch "$WINEPREFIX/.tonvari-ready"
      fi
    ) 9>"$TONVARI_WINE_SANDBOX/lock"
  fi
  # Checked at every start, not once per prefix: a prefix made before
  # fonts-wine was installed gets the fonts on the next run.
  if ! tonvari_wine_has_system_fonts; then
    (
      flock 9
      tonvari_wine_has_system_fonts || tonvari_wine_system_fonts 9>&- || true
    ) 9>"$TONVARI_WINE_SANDBOX/lock"
  fi
  if [[ ! -f "$WINEPREFIX/.tonvari-fonts" ]]; then
    (
      flock 9
      if [[ ! -f "$WINEPREFIX/.tonvari-fonts" ]]; then
        if tonvari_wine_fonts 9>&-; then
          touch "$WINEPREFIX/.tonvari-fonts"
        else
          echo "wine: the Korean font mapping could not be set; Korean text draws as boxes" >&2
        fi
      fi
    ) 9>"$TONVARI_WINE_SANDBOX/lock"
  fi
  tonvari_wine_display
  # Exit code 2: a server already runs for this prefix.
  "$WINESERVER" -p30 </dev/null >/dev/null 2>&1 || true
}

# tonvari_wine_session SESSION_EXE: starts SESSION_EXE (wine_session, see
# tests/wine/wine_session.cpp) detached, with its output going nowhere, and
# waits until the session's processes and the desktop are up. Wine's session
# processes keep the Unix stderr of the program that started them open for as
# long as they run; started by a test instead, they would hold the pipe ctest
# reads that test's output from until the end of the run. It holds them until
# tonvari_wine_stop (wineserver -k), at the latest for two hours.
tonvari_wine_session() {
  local exe=$1 ready="$TONVARI_WINE_SANDBOX/session.ready" pid
  rm -f "$ready"
  setsid "$WINE" "$exe" "Z:${ready//\//\\}" 7200 </dev/null >/dev/null 2>&1 &
  pid=$!
  # The first contact with a new server starts Wine's services; on a loaded
  # machine that takes some seconds.
  for _ in $(seq 1200); do
    [[ -f $ready ]] && return 0
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  [[ -f $ready ]] && return 0
  echo "wine: the session holder did not start (see WINEDEBUG)" >&2
  return 1
}

# Wine's own fonts that a window needs: Marlett, whose glyphs are the caption
# buttons (minimise, maximise, close); without it they draw as the letters
# "0 1 r". This Wine build does not load its fonts from its data folder, so
# they are copied into the prefix's Fonts folder. Wine's Tahoma is left out
# on purpose: with tahoma.ttf in the prefix, window titles at 144 DPI draw
# Korean as boxes (the link to NanumGothic is not applied to them), while
# without it the fallback font is linked at every DPI.
tonvari_wine_system_font_files=(marlett.ttf)

# tonvari_wine_font_dir: prints the folder of Wine's own fonts (Debian's
# fonts-wine puts them in /usr/share/wine/fonts; a Wine installed elsewhere
# keeps them in share/wine/fonts beside its bin or lib/wine folder);
# TONVARI_WINE_FONT_DIR comes first. Fails when none holds marlett.ttf.
tonvari_wine_font_dir() {
  local wine_dir dir
  wine_dir=$(dirname "$(readlink -f "$WINE")")
  for dir in ${TONVARI_WINE_FONT_DIR:+"$TONVARI_WINE_FONT_DIR"} "$wine_dir/../share/wine/fonts" \
    "$wine_dir/../../share/wine/fonts" /usr/share/wine/fonts; do
    if [[ -f $dir/marlett.ttf ]]; then
      (cd "$dir" && pwd)
      return 0
    fi
  done
  return 1
}

# tonvari_wine_has_system_fonts: true when the prefix holds them all.
tonvari_wine_has_system_fonts() {
  local f
  for f in "${tonvari_wine_system_font_files[@]}"; do
    [[ -s "$WINEPREFIX/drive_c/windows/Fonts/$f" ]] || return 1
  done
}

# tonvari_wine_system_fonts: copies the missing ones into the prefix, each
# through a temporary name so that no process sees half a file. Says which
# are missing and fails when Wine's font folder lacks them. Called by
# tonvari_wine_prepare under the lock.
tonvari_wine_system_fonts() {
  local fonts="$WINEPREFIX/drive_c/windows/Fonts" dir f
  mkdir -p "$fonts"
  if ! dir=$(tonvari_wine_font_dir); then
    echo "wine: Wine's own fonts (${tonvari_wine_system_font_files[*]}) are not installed" \
      "(Debian: fonts-wine); caption buttons draw as letters" >&2
    return 1
  fi
  for f in "${tonvari_wine_system_font_files[@]}"; do
    [[ -s $fonts/$f ]] && continue
    if [[ ! -f $dir/$f ]]; then
      echo "wine: $dir/$f is missing" >&2
      return 1
    fi
    cp "$dir/$f" "$fonts/.$f.tmp" && mv -f "$fonts/.$f.tmp" "$fonts/$f" || return 1
  done
}

# tonvari_wine_fonts: lets GDI draw Korean in the prefix. Without a Korean
# font mapped, "Malgun Gothic" falls back to a Latin font and Korean text
# draws as boxes: "Malgun Gothic" and "Segoe UI" are replaced by NanumGothic
# (fonts-nanum), and NanumGothic is linked in front of the default UI fonts
# "Tahoma" and "Liberation Sans". Safe to run again: a link already in front
# is left alone. Called by tonvari_wine_prepare under the lock, once per
# prefix.
tonvari_wine_fonts() {
  local korean=${TONVARI_WINE_KOREAN_FONT:-NanumGothic}
  local link="$korean.ttf,$korean"
  local f
  # A server that outlives this call with its output going nowhere: a server
  # started by the reading "reg query" below would hold its pipe open.
  "$WINESERVER" -p30 </dev/null >/dev/null 2>&1 || true
  local replacements='HKCU\Software\Wine\Fonts\Replacements'
  local systemlink='HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink'
  for f in "Malgun Gothic" "Segoe UI"; do
    "$WINE" reg add "$replacements" /v "$f" /t REG_SZ /d "$korean" /f </dev/null >/dev/null 2>&1 || return 1
  done
  local face value
  for face in "Tahoma" "Liberation Sans"; do
    # reg prints a multi-string with "\0" between its strings.
    value=$("$WINE" reg query "$systemlink" /v "$face" </dev/null 2>/dev/null | tr -d '\r' |
      sed -n "s/^ *$face *REG_MULTI_SZ *//p" || true)
    [[ $value == "$link" || $value == "$link\\0"* ]] && continue
    "$WINE" reg add "$systemlink" /v "$face" /t REG_MULTI_SZ /d "$link${value:+\\0$value}" /f \
      </dev/null >/dev/null 2>&1 || return 1
  done
}

# tonvari_pulse_socket: the socket of the sandbox's PulseAudio daemon, in the
# form PULSE_SERVER takes.
tonvari_pulse_socket() {
  echo "unix:$XDG_RUNTIME_DIR/pulse/native"
}

# tonvari_pulse_start SCRIPT: starts a user-mode PulseAudio daemon in the
# sandbox that loads SCRIPT (and nothing else), unless one runs already, and
# waits for its socket. Its output goes to a log file, never to the caller.
tonvari_pulse_start() {
  local script=$1
  local state="$TONVARI_WINE_SANDBOX/pulse" pid=""
  mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  if [[ -f $state ]]; then read -r pid <"$state" || true; fi
  if [[ -n $pid ]] && kill -0 "$pid" 2>/dev/null; then return 0; fi
  command -v pulseaudio >/dev/null 2>&1 || { echo "pulse: pulseaudio is not installed" >&2; return 1; }
  local socket="$XDG_RUNTIME_DIR/pulse/native"
  rm -rf "$XDG_RUNTIME_DIR/pulse"
  setsid pulseaudio --daemonize=no --exit-idle-time=-1 -n -F "$script" \
    </dev/null >"$TONVARI_WINE_SANDBOX/pulse.log" 2>&1 &
  pid=$!
  echo "$pid" >"$state"
  for _ in $(seq 200); do
    [[ -S $socket ]] && return 0
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.025
  done
  echo "pulse: the daemon did not start:" >&2
  cat "$TONVARI_WINE_SANDBOX/pulse.log" >&2 || true
  tonvari_pulse_stop
  return 1
}

# tonvari_pulse_stop: stops the sandbox's PulseAudio daemon by its process id.
tonvari_pulse_stop() {
  local state="$TONVARI_WINE_SANDBOX/pulse" pid=""
  [[ -f $state ]] || return 0
  read -r pid <"$state" || true
  if [[ -n $pid ]] && kill "$pid" 2>/dev/null; then
    for _ in $(seq 100); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.02
    done
  fi
  rm -f "$state"
}

# The policy-configuration stand-in of the tests (tests/wine/policy_standin):
# Wine has no class {870AF99C-171D-4F9E-AF0D-E63DF40C2BC9}, so every switch of
# Tonvari.exe fails with REGDB_E_CLASSNOTREG (0x80040154) unless a test
# registers the stand-in. It is registered by the tests that switch, for as
# long as they run (they hold the wine_audio lock), and removed again: the
# tests of the unregistered class share the prefix.
# TONVARI_WINE_POLICY_STANDIN=off runs the same tests without it.
tonvari_policy_class_key='HKCR\CLSID\{870AF99C-171D-4F9E-AF0D-E63DF40C2BC9}'

# tonvari_policy_standin_enabled: true unless the switch says off.
tonvari_policy_standin_enabled() {
  [[ ${TONVARI_WINE_POLICY_STANDIN:-on} != off ]]
}

# tonvari_policy_standin_register DLL: registers the stand-in with regsvr32
# (its InprocServer32, ThreadingModel Both) unless the switch says off.
tonvari_policy_standin_register() {
  tonvari_policy_standin_enabled || return 0
  local dll=$1
  [[ -f $dll ]] || { echo "policy stand-in: $dll not built" >&2; return 1; }
  "$WINE" regsvr32 /s "Z:${dll//\//\\}" </dev/null >/dev/null 2>&1 \
    || { echo "policy stand-in: regsvr32 failed" >&2; return 1; }
}

# tonvari_policy_standin_unregister: removes the class from the prefix, also
# when its file is gone.
tonvari_policy_standin_unregister() {
  "$WINE" reg delete "$tonvari_policy_class_key" /f </dev/null >/dev/null 2>&1 || true
}

# tonvari_wine_audio_reset: the prefix's audio settings as Wine made them: no
# stand-in registered and no default device chosen in Wine's winepulse.drv
# values (a test that ended early may have left them).
tonvari_wine_audio_reset() {
  tonvari_policy_standin_unregister
  local v
  for v in DefaultOutput DefaultVoiceOutput DefaultInput DefaultVoiceInput; do
    "$WINE" reg delete 'HKCU\Software\Wine\Drivers\winepulse.drv' /v "$v" /f </dev/null >/dev/null 2>&1 || true
  done
}
