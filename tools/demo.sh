#!/usr/bin/env bash
# Builds the native program and runs it on the simulated seat: the agent apply
# (one JSON line on standard output) and a silent mode switch, then shows the
# diagnostic log the runs wrote beside the executable.
# Then, where the Windows program can be built and run here (mingw-w64, Wine,
# Xvfb, xcompmgr; installed with tools/install-packages.sh), the switcher
# window of the Windows test variant on the built-in PC-room seat: its face
# before and after a click on the headset button, saved as PNG files in
# build/demo/, and the records of that switch.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
# A new machine first gets the packages of the native build.
if ! command -v cmake >/dev/null || [[ ! -e /usr/include/nlohmann/json.hpp ]] ||
   [[ ! -e /usr/share/unicode/UnicodeData.txt ]] || [[ ! -e /usr/include/gtest/gtest.h ]]; then
  "$here/tools/install-packages.sh" native
fi
windows_tools=(x86_64-w64-mingw32-g++-posix Xvfb xcompmgr xdotool convert)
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

# ---- the switcher window under Wine ------------------------------------------
have_windows_tools() {
  local tool
  for tool in "${windows_tools[@]}"; do command -v "$tool" >/dev/null || return 1; done
  [[ -x /usr/lib/wine/wine64 ]] || command -v wine64 >/dev/null || command -v wine >/dev/null
}
# A new machine gets the packages of the Windows build too.
have_windows_tools || "$here/tools/install-packages.sh" || true
if ! have_windows_tools; then
  echo "== (the switcher window needs mingw-w64, Wine, Xvfb, xcompmgr, xdotool and ImageMagick:"
  echo "   tools/install-packages.sh installs them)"
  exit 0
fi
"$here/tools/demo_switcher.sh"

