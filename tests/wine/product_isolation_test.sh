#!/usr/bin/env bash
# product_isolation_test.sh OBJDUMP TONVARI_EXE STANDIN_DLL IMPORTS BUILD_DIR:
# the policy-configuration stand-in of the tests stays out of the product.
# Tonvari.exe imports exactly the DLLs of the committed list IMPORTS (kernel32,
# the C runtime and the window libraries; every other system function is
# bound by name when first called), names no
# stand-in, has no stand-in beside it, and no install rule of the build tree
# ships it.
set -euo pipefail
objdump=$1
exe=$2
dll=$3
imports=$4
build=$5
name=$(basename "$dll")
fail() { echo "FAIL: $*"; exit 1; }

[[ -f $dll ]] || fail "the stand-in $dll is not built"
actual=$("$objdump" -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p' | sort -u)
expected=$(grep -v '^#' "$imports" | sort -u)
[[ $actual == "$expected" ]] || fail "Tonvari.exe imports changed:
$(diff <(printf '%s\n' "$expected") <(printf '%s\n' "$actual") || true)"
if grep -aqi "${name%.dll}" "$exe"; then fail "Tonvari.exe names $name"; fi
[[ $(dirname "$(realpath "$dll")") != $(dirname "$(realpath "$exe")") ]] || fail "$name is built beside Tonvari.exe"
[[ ! -e $(dirname "$exe")/$name ]] || fail "$name lies beside Tonvari.exe"
if find "$build" -name cmake_install.cmake -exec grep -lF "$name" {} + 2>/dev/null | grep -q .; then
  fail "an install rule ships $name"
fi
echo "product isolation: ok"
