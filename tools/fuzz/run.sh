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
#                                  number of inputs: the same inputs in every
#                                  run of one build in one folder (elsewhere
#                                  it can part ways after many inputs)
#   tools/fuzz/run.sh --long N     N workers (seeds 1..N) sharing one corpus
#                                  until 10 million inputs in all (FUZZ_INPUTS
#                                  sets another total); prints each worker's
#                                  inputs and the rate, in all and per worker
#
# FUZZ_OUT=DIR keeps the objects, the binary and the grown corpus in DIR (a
# second run compiles only what changed); FUZZ_JOBS sets the parallel
# compiles (default: the processors). A crashing input is left in the output
# folder as crash-* and the run exits non-zero.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
smoke=0
long=0
seconds=60
if [[ ${1:-} == --smoke ]]; then
  smoke=1
elif [[ ${1:-} == --long ]]; then
  long=${2:-}
  [[ $long =~ ^[1-9][0-9]*$ ]] || { echo "usage: tools/fuzz/run.sh --long WORKERS" >&2; exit 2; }
elif [[ -n ${1:-} ]]; then
  seconds=$1
fi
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
# In one order, so that of two files with one name the same one is kept.
find "$here/tests" -name '*.json' -print0 | LC_ALL=C sort -z | xargs -0 -r cp -t "$seeds/"
cp "$here"/tools/fuzz/corpus/* "$seeds/"
printf '{}' >"$seeds/empty.json"

cd "$out"
if ((smoke)); then
  # Each seed, then 40,000 inputs grown from them with a fixed seed, into
  # a corpus of its own that starts empty. The run depends on little but the
  # seed: the seeds are named in one order (a folder lists its files in an
  # order of the file system's, and seeds of one size run in listed order);
  # the corpus folder is not read again by the clock (-reload); the
  # comparisons the program makes are not learnt from (-use_cmp), as some of
  # them hold addresses; and the process starts with the same arguments and
  # environment. What is left is the layout of the process's memory, which
  # moves with the length of the folder's path.
  rm -rf smoke-corpus
  mkdir smoke-corpus
  (cd "$seeds" && printf 'seeds/%s\n' * | LC_ALL=C sort | paste -sd, -) >seeds.list
  # Its output goes to smoke.log: the end of it when it passes, more when not.
  if ! env -i PATH=/usr/bin:/bin ./fuzz -seed=1 -reload=0 -use_cmp=0 -seed_inputs=@seeds.list -runs=40000 \
      -max_len=4096 -max_total_time=300 -print_final_stats=1 smoke-corpus >smoke.log 2>&1; then
    tail -n 60 smoke.log
    echo "fuzz: the smoke run failed; the input that failed is $(ls -t "$out"/crash-* "$out"/leak-* "$out"/timeout-* "$out"/oom-* 2>/dev/null | head -1)" >&2
    exit 1
  fi
  grep -E '^#[0-9]+[[:space:]]+(INITED|DONE)|^stat::' smoke.log
elif ((long)); then
  # N processes, each with a seed of its own and its share of the inputs,
  # exchanging what they find through one corpus folder. The first that
  # fails stops the others.
  total=${FUZZ_INPUTS:-10000000}
  share=$(((total + long - 1) / long))
  pids=()
  stop() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; }
  trap 'stop; [[ -n ${FUZZ_OUT:-} ]] || rm -rf "$out"' EXIT
  start=$(date +%s%N)
  for i in $(seq "$long"); do
    ./fuzz -seed="$i" -runs="$share" -max_len=4096 -print_final_stats=1 "$out/corpus" "$seeds" >"long-$i.log" 2>&1 &
    pids+=($!)
  done
  failed=0
  for _ in "${pids[@]}"; do
    if ! wait -n; then failed=1; break; fi
  done
  if ((failed)); then
    stop
    for i in $(seq "$long"); do
      if grep -qE '^==[0-9]+==ERROR|^SUMMARY|deadly signal' "long-$i.log"; then tail -n 60 "long-$i.log"; fi
    done
    echo "fuzz: a worker failed; the input that failed is $(ls -t "$out"/crash-* "$out"/leak-* "$out"/timeout-* "$out"/oom-* 2>/dev/null | head -1)" >&2
    exit 1
  fi
  end=$(date +%s%N)
  runs=0
  for i in $(seq "$long"); do
    n=$(sed -n 's/^stat::number_of_executed_units: *//p' "long-$i.log")
    printf 'worker %d: %d inputs, %s inputs/s\n' "$i" "$n" "$(sed -n 's/^stat::average_exec_per_sec: *//p' "long-$i.log")"
    runs=$((runs + n))
  done
  awk -v n="$runs" -v w="$long" -v ns=$((end - start)) 'BEGIN {
    s = ns / 1e9
    printf "fuzz: %d inputs on %d workers in %.1f s: %.0f inputs/s in all, %.0f per worker\n", n, w, s, n / s, n / s / w
  }'
else
  ./fuzz -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 "$out/corpus" "$seeds"
fi
