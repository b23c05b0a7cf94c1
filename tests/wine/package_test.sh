#!/usr/bin/env bash
# package_test.sh SANDBOX BUILD_DIR: the release package of the Windows tree.
# tools/package.sh packages what the tree built; the zip is unpacked and must
# hold exactly the product, the guide, the example configuration and their
# sums; the executable is the tree's product, imports only DLLs of the
# system folder, carries the tree's version in its version resource and runs
# --apply-current under Wine; the shipped program reads the example
# configuration without an error; the guide is docs/운영-안내.md under the
# version line.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
. "$root/cmake/wine-env.sh"
sandbox=$1
build=$2
tonvari_wine_env "$sandbox"
tonvari_wine_prepare
work=$(mktemp -d "$sandbox/package.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*"
  exit 1
}

read -r version build_number <"$build/generated/version.txt"
TONVARI_WINE_SANDBOX=$sandbox "$root/tools/package.sh" --no-build --build-dir "$build" --out "$work/dist" >"$work/package.out" ||
  fail "package.sh failed"
zip="$work/dist/Tonvari-$version-win64.zip"
[[ $(cat "$work/package.out") == "$zip" ]] || fail "package.sh printed $(cat "$work/package.out")"
[[ $(ls "$work/dist") == "Tonvari-$version-win64.zip" ]] || fail "dist holds $(ls "$work/dist")"

# Exactly these entries: nothing of the tests.
unzip -tq "$zip" >/dev/null || fail "the zip does not test clean"
entries=$(unzip -Z1 "$zip")
expected=$'Tonvari.exe\nOPERATOR-GUIDE.ko.md\nexample/Tonvari.config.json\nSHA256SUMS'
[[ $entries == "$expected" ]] || fail "entries:
$entries"
unzip -q "$zip" -d "$work/x"
x="$work/x"
(cd "$x" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not match"
[[ $(wc -l <"$x/SHA256SUMS") == 3 ]] || fail "SHA256SUMS: $(cat "$x/SHA256SUMS")"
cmp -s "$x/Tonvari.exe" "$build/Tonvari.exe" || fail "Tonvari.exe is not the tree's product"
! cmp -s "$x/Tonvari.exe" "$build/Tonvari-sim.exe" || fail "Tonvari.exe is the simulated variant"
# The simulated seat (its audio is what the test variant links) is not in the product.
! grep -aq TONVARI_SIM_MACHINE "$x/Tonvari.exe" || fail "Tonvari.exe holds the simulated seat"

# Imports and version resource, from the file's own headers.
info=$(python3 "$root/tools/pe_info.py" "$x/Tonvari.exe") || fail "pe_info: $info"
system32="$WINEPREFIX/drive_c/windows/system32"
python3 - "$info" "$version.$build_number" "$system32" <<'PY' || fail "executable: $info"
import json, os, sys
info, version, system32 = json.loads(sys.argv[1]), sys.argv[2], sys.argv[3]
system = {n.lower() for n in os.listdir(system32)}
assert info["imports"], "no imports read"
for dll in info["imports"]:
    assert dll.lower() in system, "imports %s, which is no DLL of the system folder" % dll
assert info["fixed_file_version"] == version, info["fixed_file_version"]
assert info["fixed_product_version"] == version, info["fixed_product_version"]
table = info["strings"]["041204B0"]
assert table["FileVersion"] == version and table["ProductVersion"] == version, table
assert table["OriginalFilename"] == "Tonvari.exe", table
PY

# The guide: the checkout's guide under its version line.
guide="$root/docs/운영-안내.md"
[[ $(sed -n '3p' "$x/OPERATOR-GUIDE.ko.md") == "> Tonvari $version (빌드 $build_number)" ]] ||
  fail "guide version line: $(sed -n '3p' "$x/OPERATOR-GUIDE.ko.md")"
diff <(sed '2,3d' "$x/OPERATOR-GUIDE.ko.md") "$guide" >/dev/null || fail "the guide differs from $guide"

# The shipped program, unpacked in a folder of its own with its settings there.
export WINEDEBUG=-all
export TONVARI_SETTINGS_DIR="Z:${work//\//\\}\\Settings"
mkdir -p "$work/Settings"
cp "$x/example/Tonvari.config.json" "$work/Settings/Tonvari.config.json"
code=0
out=$("$WINE" "$x/Tonvari.exe" --explain-rules --json </dev/null 2>"$work/err") || code=$?
[[ $code == 0 ]] || fail "--explain-rules exited $code: $out $(cat "$work/err")"
python3 - "$out" <<'PY' || fail "--explain-rules with the example: $out"
import json, sys
lines = [json.loads(l) for l in sys.argv[1].splitlines()]
assert [o["kind"] for o in lines] == ["store", "seat"], lines
assert lines[0]["shared_source"].endswith("Tonvari.config.json"), lines[0]
assert lines[1]["error"] == "" and lines[1]["startup_mode"] == "speaker", lines[1]
PY

# A seat list with a Korean name, given as a Windows path, against a rule of the folder.
mkdir -p "$work/Settings/MachineOverrides"
echo '{"enabled": true, "target_mode": "seat", "target_values": ["7"], "settings": {"startup_mode": "usb"}}' \
  >"$work/Settings/MachineOverrides/GROUP-SEAT-A.json"
printf 'PC명,IP,해상도\r\n카운터 1,192.168.0.9,1920x1080\r\nPC-007,,\r\n' >"$work/자리목록.csv"
code=0
out=$("$WINE" "$x/Tonvari.exe" --explain-rules "Z:${work//\//\\}\\자리목록.csv" </dev/null 2>"$work/err") || code=$?
[[ $code == 0 ]] || fail "--explain-rules with a list exited $code: $out $(cat "$work/err")"
grep -q '^자리 카운터 1 · IP 192.168.0.9 · 해상도 1920x1080 · 적용 매장 공용 설정 · 이유 일치하는 규칙 없음 · 시작 모드 일반 스피커 ' \
  <<<"$out" || fail "the counter's line: $out"
grep -q '^자리 PC-007 · IP 없음 · 해상도 모름 · 적용 GROUP-SEAT-A.json · 이유 자리 번호/PC명 7 일치, 우선순위 300 · 시작 모드 USB 스피커 ' \
  <<<"$out" || fail "PC-007's line: $out"

code=0
out=$("$WINE" "$x/Tonvari.exe" --apply-current </dev/null 2>"$work/err") || code=$?
[[ $code == 0 || $code == 1 ]] || fail "--apply-current exited $code: $(cat "$work/err")"
[[ $code == 0 ]] && status=applied || status=failed
[[ $(printf '%s\n' "$out" | wc -l) == 1 ]] || fail "--apply-current printed: $out"
printf '%s' "$out" | grep -qE "^\\{\"applied_at\":\"[^\"]+\",\"(message|error)\":\"[^\"]*\",\"mode\":\"speaker\",\"status\":\"$status\"\\}$" ||
  fail "--apply-current exited $code with: $out"
log="$x/Tonvari.diagnostic.log"
grep -q "\"command\":\"--apply-current\",.*\"product_version\":\"$version\"" "$log" ||
  grep -q "\"build\":$build_number,.*\"command\":\"--apply-current\",.*\"product_version\":\"$version\"" "$log" ||
  fail "no start record of version $version: $(cat "$log")"
echo "release package: ok"
