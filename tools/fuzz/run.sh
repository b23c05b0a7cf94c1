#!/usr/bin/env bash
# Builds the decoding fuzz target with clang's libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs it for the given seconds (default 60)
# from the repository's JSON files and the seeds in tools/fuzz/corpus (texts
# readers have tripped on: a NUL after the value, numbers beyond a double in
# unknown keys, byte order marks, repeated keys, long unterminated strings,
# engine reply lines, store names, downloaded sets, a small RGBA picture).
#
#   tools/fuzz/run.sh [SECONDS]    fuzz for SECONDS; a crash or a leak fails
#   tools/fuzz/run.sh --smoke      every seed, then a fixed-seed run of a fixed
#                                  number of inputs: the same inputs on every
#                                  machine, so it passes or fails alike
#
# FUZZ_OUT=DIR keeps the objects, the binary and the grown corpus in DIR (a
# second run compiles only what changed); FUZZ_JOBS sets the parallel
# compiles (default: the processors). A crashing input is left in the output
# folder as crash-* and the run exits non-zero.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
smoke=0
seconds=60
if [[ ${1:-} == --smoke ]]; then smoke=1; elif [[ -n ${1:-} ]]; then seconds=$1; fi
command -v clang++ >/dev/null || { echo "fuzz: clang++ is not installed (tools/install-packages.sh)" >&2; exit 1; }
out=${FUZZ_OUT:-$(mktemp -d)}
[[ -n ${FUZZ_OUT:-} ]] || trap 'rm -rf "$out"' EXIT
mkdir -p "$out/obj" "$out/corpus"
jobs=${FUZZ_JOBS:-$(nproc)}

# The build's generated headers (the version).
generated="$here/build/native/generated"
if [[ ! -f $generated/core/version.h ]]; then
  generated="$out/generated"
  mkdir -p "$generated/core"
  printf '#pragma once\n#define TONVARI_VERSION "0.0.0-fuzz"\n' >"$generated/core/version.h.new"
  cmp -s "$generated/core/version.h.new" "$generated/core/version.h" 2>/dev/null ||
    mv "$generated/core/version.h.new" "$generated/core/version.h"
fi
flags=(-std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
       -I"$here" -I"$generated")
export FUZZ_FLAGS="${flags[*]}"
# The rule decoder lives with the rule matching, which reaches the platform:
# link the whole core against the simulated seat.
# The process frame (app/) stays out: nothing decoded needs it, and it
# reaches every window. The simulated seat's audio-only variant stays out as
# well: it is the audio of a build with the real system.
mapfile -t core < <(cd "$here" && ls core/*.cpp audio/*.cpp config/*.cpp diagnostics/*.cpp modes/*.cpp \
  shell/*.cpp store/*.cpp platform/file.cpp platform/child_process.cpp platform/posix/*.cpp platform/sim/*.cpp support/*.cpp | grep -v -e _test.cpp \
  -e test_support -e log_append_probe -e main_ -e _win.cpp -e platform/sim/audio_only.cpp)
sources=("${core[@]}" switcher/png_direct.cpp switcher/stb_image_impl.cpp tools/fuzz/decode_fuzz.cpp)

# One object a source, compiled in parallel; an object newer than its source
# and every header of the tree is kept.
newest_header=$(cd "$here" && find . -path ./build -prune -o -name '*.h' -printf '%T@\n' | sort -n | tail -1)
compile() {
  local src=$1 obj=$2 newest=$3
  if [[ -f $obj ]]; then
    local t
    t=$(stat -c %Y "$obj")
    if ((t > $(stat -c %Y "$src"))) && (( t > ${newest%.*} )); then return 0; fi
  fi
  # shellcheck disable=SC2086
  clang++ $FUZZ_FLAGS -c "$src" -o "$obj.tmp" && mv "$obj.tmp" "$obj"
}
export -f compile
objs=()
for src in "${sources[@]}"; do objs+=("$out/obj/${src//\//__}.o"); done
(cd "$here" && for i in "${!sources[@]}"; do printf '%s\0%s\0%s\0' "${sources[i]}" "${objs[i]}" "$newest_header"; done |
  xargs -0 -n 3 -P "$jobs" bash -c 'compile "$@"' _)
clang++ "${flags[@]}" "${objs[@]}" -lcrypto -pthread -o "$out/fuzz"

seeds="$out/seeds"
rm -rf "$seeds"
mkdir -p "$seeds"
find "$here/tests" -name '*.json' -exec cp {} "$seeds/" \;
cp "$here"/tools/fuzz/corpus/* "$seeds/"
printf '{}' >"$seeds/empty.json"

cd "$out"
if ((smoke)); then
  # Each seed, then 40,000 inputs grown from them with a fixed seed, into
  # a corpus of its own that starts empty.
  rm -rf smoke-corpus
  mkdir smoke-corpus
  # Its output goes to smoke.log: the end of it when it passes, more when not.
  if ! ./fuzz -seed=1 -runs=40000 -max_len=4096 -max_total_time=300 -print_final_stats=1 smoke-corpus "$seeds" \
      >smoke.log 2>&1; then
    tail -n 60 smoke.log
    echo "fuzz: the smoke run failed; the input that failed is $(ls -t "$out"/crash-* "$out"/leak-* "$out"/timeout-* "$out"/oom-* 2>/dev/null | head -1)" >&2
    exit 1
  fi
  grep -E '^#[0-9]+[[:space:]]+(INITED|DONE)|^stat::' smoke.log
else
  ./fuzz -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 "$out/corpus" "$seeds"
fi
