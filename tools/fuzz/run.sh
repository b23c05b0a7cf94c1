#!/usr/bin/env bash
# Builds the decoding fuzz target with clang's libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs it for the given seconds (default 60)
# from the repository's JSON files and the seeds in tools/fuzz/corpus (texts
# readers have tripped on: a NUL after the value, numbers beyond a double in
# unknown keys, byte order marks, repeated keys, long unterminated strings).
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
seconds=${1:-60}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
srcs=(support/error.cpp support/format.cpp support/json.cpp support/time.cpp support/utf.cpp
      support/unicode_tables.cpp config/config.cpp config/machine_override.cpp)
flags=(-std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
       -I"$here" -I"$here/build/native/generated" -I/usr/include)
# The rule decoder lives with the rule matching, which reaches the process
# frame and the platform: link the whole core against the simulated seat.
mapfile -t core < <(cd "$here" && ls core/*.cpp app/*.cpp audio/*.cpp config/*.cpp diagnostics/*.cpp modes/*.cpp \
  shell/*.cpp store/engine_protocol.cpp store/store_names.cpp platform/file.cpp platform/posix/file_posix.cpp platform/sim/*.cpp platform/posix/system_posix.cpp support/*.cpp | grep -v -e _test.cpp \
  -e test_support -e log_append_probe -e main_ -e _win.cpp)
(cd "$here" && clang++ "${flags[@]}" "${core[@]}" tools/fuzz/decode_fuzz.cpp -lcrypto -pthread -o "$out/fuzz")
mkdir -p "$out/corpus"
find "$here/tests" -name '*.json' -exec cp {} "$out/corpus/" \;
cp "$here"/tools/fuzz/corpus/* "$out/corpus/"
printf '{}' > "$out/corpus/empty.json"
"$out/fuzz" -max_total_time="$seconds" -max_len=4096 "$out/corpus"
