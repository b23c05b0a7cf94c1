#!/usr/bin/env bash
# tools/package.sh [--build-dir DIR] [--out DIR] [--no-build]
#
# Builds the product of the Windows tree and writes the release package
# OUT/Tonvari-<version>-win64.zip (OUT: dist/ of the checkout):
#
#   Tonvari.exe                  the product (no simulated variant, no stand-in, no test driver)
#   OPERATOR-GUIDE.ko.md         the operator's guide (docs/운영-안내.md) with the version on top
#   example/Tonvari.config.json  every key of the configuration file at the program's defaults
#   SHA256SUMS                   sha256sum's lines for the three files above
#
# The release form is the windows tree's own product target: optimised
# (RelWithDebInfo or Release, NDEBUG), linked statically, its debug information
# split off into Tonvari.exe.debug, which stays in the tree. The version comes
# from the tree (generated/version.txt, made from the top-level CMakeLists.txt,
# like the executable's version resource). The example configuration is
# written by the same tree's example_config.exe under Wine; its sandbox is
# TONVARI_WINE_SANDBOX when set (a test's), else a temporary one that is
# removed again. The zip is the same for the same inputs (entries in a fixed
# order, times from SOURCE_DATE_EPOCH or the last commit).
#
#   DIR         the Windows build tree (default build/windows, configured with
#               the windows preset when it is not configured yet)
#   --no-build  package what the tree holds, without building it
#
# On a machine without the toolchain or Wine it first runs
# tools/install-packages.sh (apt-get).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build/windows"
out="$root/dist"
do_build=1
while (($#)); do
  case "$1" in
    --build-dir) build=$(realpath -m "$2"); shift 2 ;;
    --out) out=$(realpath -m "$2"); shift 2 ;;
    --no-build) do_build=0; shift ;;
    *) echo "usage: tools/package.sh [--build-dir DIR] [--out DIR] [--no-build]" >&2; exit 2 ;;
  esac
done
fail() { echo "package: $*" >&2; exit 1; }

have_tools() {
  command -v cmake >/dev/null && command -v ninja >/dev/null && command -v x86_64-w64-mingw32-g++-posix >/dev/null &&
    command -v python3 >/dev/null && [[ -d /usr/src/googletest ]] &&
    { [[ -x /usr/lib/wine/wine64 ]] || command -v wine64 >/dev/null || command -v wine >/dev/null; }
}
if ((do_build)); then
  # A new machine first gets the packages of the builds (the Windows tree's
  # configuration needs GoogleTest's sources too).
  have_tools || "$root/tools/install-packages.sh"
  if [[ ! -f $build/CMakeCache.txt ]]; then
    [[ $build == "$root/build/windows" ]] || fail "$build is not a configured build tree"
    (cd "$root" && cmake --preset windows)
  fi
  cmake --build "$build" -j"${TONVARI_JOBS:-3}" --target Tonvari example_config
fi

cache="$build/CMakeCache.txt"
[[ -f $cache ]] || fail "$build is not a configured build tree"
grep -q '^CMAKE_TOOLCHAIN_FILE:.*toolchain-mingw64.cmake$' "$cache" || fail "$build is not the Windows tree"
type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$cache")
case "$type" in
  Release | RelWithDebInfo | MinSizeRel) ;;
  *) fail "$build is built as '$type', not optimised for release" ;;
esac
exe="$build/Tonvari.exe"
generator="$build/tools/example_config/example_config.exe"
[[ -f $exe && -f $generator ]] || fail "$build holds no Tonvari.exe or example_config.exe (build it first)"
read -r version build_number <"$build/generated/version.txt" || fail "no version in $build/generated/version.txt"
[[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+$ && $build_number =~ ^[0-9]+$ ]] || fail "version '$version $build_number'"

stage=$(mktemp -d)
own_sandbox=""
cleanup() {
  if [[ -n $own_sandbox ]]; then
    (. "$root/cmake/wine-env.sh" && tonvari_wine_env "$own_sandbox" && tonvari_wine_stop) || true
    rm -rf "$own_sandbox"
  fi
  rm -rf "$stage"
}
trap cleanup EXIT

cp "$exe" "$stage/Tonvari.exe"

# The guide, with the version it describes under its title.
guide="$root/docs/운영-안내.md"
[[ -f $guide ]] || fail "no $guide"
{
  sed -n '1p' "$guide"
  printf '\n> Tonvari %s (빌드 %s)\n' "$version" "$build_number"
  sed '1d' "$guide"
} >"$stage/OPERATOR-GUIDE.ko.md"

# The example configuration from the program's own defaults.
sandbox=${TONVARI_WINE_SANDBOX:-}
if [[ -z $sandbox ]]; then
  own_sandbox=$(mktemp -d)
  sandbox=$own_sandbox
fi
mkdir -p "$stage/example"
bash "$root/cmake/wine-run.sh" "$sandbox" "$generator" </dev/null >"$stage/example/Tonvari.config.json" ||
  fail "example_config.exe failed under Wine"
python3 -c 'import json, sys; json.load(open(sys.argv[1], encoding="utf-8"))' "$stage/example/Tonvari.config.json" ||
  fail "the example configuration is no JSON"

(cd "$stage" && sha256sum Tonvari.exe OPERATOR-GUIDE.ko.md example/Tonvari.config.json >SHA256SUMS)

epoch=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct 2>/dev/null || echo 315532800)}
mkdir -p "$out"
zip="$out/Tonvari-$version-win64.zip"
python3 - "$stage" "$zip.tmp" "$epoch" <<'PY'
import sys, time, zipfile
stage, target, epoch = sys.argv[1], sys.argv[2], int(sys.argv[3])
stamp = time.gmtime(max(epoch, 315532800))[:6]
with zipfile.ZipFile(target, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
    for name in ["Tonvari.exe", "OPERATOR-GUIDE.ko.md", "example/Tonvari.config.json", "SHA256SUMS"]:
        info = zipfile.ZipInfo(name, stamp)
        info.compress_type = zipfile.ZIP_DEFLATED
        info.external_attr = 0o644 << 16
        info.create_system = 3
        with open(stage + "/" + name, "rb") as f:
            z.writestr(info, f.read())
PY
mv -f "$zip.tmp" "$zip"
echo "$zip"
