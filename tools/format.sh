#!/usr/bin/env bash
# Formats the project's C++ sources with .clang-format (clang-format 14).
#   tools/format.sh            rewrites the files in place
#   tools/format.sh --check    changes nothing; lists the files that would change, exits 1 if any
#   tools/format.sh FILE...    only these files (either mode)
# Generated files (a "GENERATED FILE" line at the top) are left alone.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
clang_format=${CLANG_FORMAT:-clang-format}
check=0
if [[ ${1:-} == --check ]]; then check=1; shift; fi

files=("$@")
if [[ ${#files[@]} -eq 0 ]]; then
  mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
fi
selected=()
for f in "${files[@]}"; do
  head -n 3 "$f" | grep -q 'GENERATED FILE' && continue
  selected+=("$f")
done
[[ ${#selected[@]} -gt 0 ]] || exit 0

if [[ $check == 0 ]]; then
  printf '%s\0' "${selected[@]}" | xargs -0 -n 16 -P "$(nproc)" "$clang_format" -i --style=file
  exit 0
fi
status=0
for f in "${selected[@]}"; do
  if ! "$clang_format" --style=file "$f" | cmp -s - "$f"; then
    echo "$f"
    status=1
  fi
done
exit $status
