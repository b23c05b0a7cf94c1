#!/usr/bin/env bash
# wine-run.sh SANDBOX PROGRAM [ARGS...]: runs a Windows program under Wine in
# the sandbox of a build tree (see wine-env.sh) and exits with its exit code.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/wine-env.sh"
sandbox=$1
shift
mkdir -p "$sandbox"
tonvari_wine_env "$sandbox"
tonvari_wine_prepare
exec "$WINE" "$@"
