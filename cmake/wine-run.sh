#!/usr/bin/env bash
# wine-run.sh SANDBOX PROGRAM [ARGS...]: runs a Windows program under Wine in
# the sandbox of a build tree (see wine-env.sh) and exits with its exit code.
#
# The program's output goes to files that are relayed while it runs, never
# straight to our caller's pipes: a helper process Wine starts for the program
# (a headless conhost for a console child started without a window) inherits
# the program's Unix output and can outlive it, and a caller such as ctest
# would then wait on that pipe until its time limit. The relays end when the
# program ends.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/wine-env.sh"
sandbox=$1
shift
mkdir -p "$sandbox"
tonvari_wine_env "$sandbox"
tonvari_wine_prepare
out=$(mktemp "$sandbox/run-stdout.XXXXXX")
err=$(mktemp "$sandbox/run-stderr.XXXXXX")
"$WINE" "$@" <&0 >"$out" 2>"$err" &
program=$!
trap 'kill "$program" 2>/dev/null' TERM INT HUP
tail -s 0.1 -n +1 -f --pid="$program" "$out" &
relay_out=$!
tail -s 0.1 -n +1 -f --pid="$program" "$err" >&2 &
relay_err=$!
rc=0
wait "$program" || rc=$?
wait "$relay_out" "$relay_err" || true
rm -f "$out" "$err"
exit "$rc"
