#!/usr/bin/env bash
# wine-fixture.sh setup SANDBOX SESSION_EXE | cleanup SANDBOX: the ctest
# fixture around the Wine tests of a build tree. setup creates the prefix
# once, starts the virtual display, warms the wine server and starts
# SESSION_EXE (tests/wine/wine_session.cpp), which starts Wine's own session
# processes and holds them for the run; cleanup stops the server, every
# process of the prefix and the display. setup also resets the prefix's audio
# settings (no policy-configuration stand-in, Wine's own default devices).
# wine-fixture.sh pulse-setup SANDBOX SCRIPT | pulse-cleanup SANDBOX: the
# fixture of the tests that need a sound server: a PulseAudio daemon of the
# sandbox loading SCRIPT, stopped by its process id.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/wine-env.sh"
action=$1
sandbox=$2
mkdir -p "$sandbox"
tonvari_wine_env "$sandbox"
case "$action" in
  setup)
    [[ -n ${3:-} ]] || { echo "wine-fixture.sh setup: no SESSION_EXE" >&2; exit 2; }
    tonvari_wine_prepare
    tonvari_wine_session "$3"
    tonvari_wine_audio_reset
    ;;
  cleanup)
    tonvari_pulse_stop
    tonvari_wine_stop
    ;;
  pulse-setup)
    tonvari_pulse_start "$3"
    ;;
  pulse-cleanup)
    tonvari_pulse_stop
    ;;
  *)
    echo "usage: wine-fixture.sh setup SANDBOX SESSION_EXE, cleanup|pulse-cleanup SANDBOX, pulse-setup SANDBOX SCRIPT" >&2
    exit 2
    ;;
esac
