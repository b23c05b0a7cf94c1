#!/usr/bin/env bash
# Installs the Debian packages the builds and tests need.
#   tools/install-packages.sh          everything: both builds, Wine, the artwork tools, the
#                                      fuzz target's clang with libFuzzer
#   tools/install-packages.sh native   only what the native build and its tests need
set -euo pipefail
native=(cmake ninja-build g++ python3 clang-format libgtest-dev libgmock-dev googletest libbenchmark-dev
        libssl-dev nlohmann-json3-dev libstb-dev unicode-data)
# imagemagick: the Wine tests and the demo take screenshots with import and
# crop them with convert. fonts-wine: Wine's own fonts, of which Marlett (the
# caption buttons' glyphs) is copied into each test prefix (cmake/wine-env.sh).
# unzip: the release package's test unpacks it (tools/package.sh writes it with Python).
windows=(mingw-w64 g++-mingw-w64-x86-64-posix wine wine64 xvfb xauth xcompmgr xdotool pulseaudio pulseaudio-utils unzip
         imagemagick fonts-nanum fonts-wine)
# The theme pictures' generator (tools/gen/themes/make_themes.py): rsvg-convert
# and its fonts; the rest of it is Python.
artwork=(librsvg2-bin fonts-nanum)
fuzz=(clang libclang-rt-14-dev)
packages=("${native[@]}")
[[ ${1:-all} == native ]] || packages+=("${windows[@]}" "${artwork[@]}" "${fuzz[@]}")

sudo=()
if [[ $(id -u) != 0 ]]; then sudo=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
# Several checkouts may install at once (test runs side by side on one
# machine): one install runs at a time, and apt waits for the package
# database's lock (another apt may hold it) instead of failing.
if [[ -z ${TONVARI_INSTALL_LOCKED:-} ]] && command -v flock >/dev/null; then
  exec env TONVARI_INSTALL_LOCKED=1 flock -w 1200 /tmp/tonvari-install-packages.lock "$0" "$@"
fi
apt=(apt-get -o DPkg::Lock::Timeout=600)
"${sudo[@]}" "${apt[@]}" update
"${sudo[@]}" "${apt[@]}" install -y --no-install-recommends "${packages[@]}"
