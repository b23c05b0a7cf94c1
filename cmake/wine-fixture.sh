#!/usr/bin/env bash
# wine-fixture.sh setup|cleanup SANDBOX: the ctest fixture around the Wine
# tests of a build tree. setup creates the prefix once, starts the virtual
# display and warms the wine server (the first process of a session starts
# Wine's own services); cleanup stops the server, every process of the
# prefix and the display.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/wine-env.sh"
action=$1
sandbox=$2
mkdir -p "$sandbox"
tonvari_wine_env "$sandbox"
case "$action" in
  setup)
    tonvari_wine_prepare
    "$WINE" cmd /c exit </dev/null >/dev/null 2>&1
    ;;
  cleanup)
    tonvari_wine_stop
    ;;
  *)
    echo "usage: wine-fixture.sh setup|cleanup SANDBOX" >&2
    exit 2
    ;;
esac
