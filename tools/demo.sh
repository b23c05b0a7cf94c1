#!/usr/bin/env bash
# Builds the native program and runs it on the simulated seat: the agent apply
# (one JSON line on standard output) and a silent mode switch, then shows the
# diagnostic log the runs wrote beside the executable.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
# A new machine first gets the packages of the native build.
if ! command -v cmake >/dev/null || [[ ! -e /usr/include/nlohmann/json.hpp ]] ||
   [[ ! -e /usr/share/unicode/UnicodeData.txt ]] || [[ ! -e /usr/include/gtest/gtest.h ]]; then
  "$here/tools/install-packages.sh" native
fi
cd "$here"
cmake --preset native >/dev/null
cmake --build --preset native --target Tonvari >/dev/null

run=$(mktemp -d)
trap 'rm -rf "$run"' EXIT
cp "$here/build/native/Tonvari" "$run/Tonvari"
export TONVARI_SETTINGS_DIR="$run/Settings"

echo "== Tonvari --apply-current"
set +e
"$run/Tonvari" --apply-current
echo "(exit code $?)"
echo "== Tonvari --speaker"
"$run/Tonvari" --speaker
echo "(exit code $?)"
set -e
echo "== $run/Tonvari.diagnostic.log"
cat "$run/Tonvari.diagnostic.log"
echo "== $run/Tonvari.log (the readable log for the shop staff)"
cat "$run/Tonvari.log"
