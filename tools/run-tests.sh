#!/usr/bin/env bash
# Checks the code style (tools/format.sh --check), then builds the native and
# the Windows tree and the two sanitizer trees of the
# native build, and runs the tests of each (the Windows ones under Wine);
# then the decoding fuzz target's smoke run (tools/fuzz/run.sh --smoke: its
# seeds and a fixed-seed run of a fixed number of inputs; a crash fails);
# then the README's demo (tools/demo.sh) over the trees just built, which
# must succeed, show the switch's app.apply.end record and save two different
# pictures of the switcher. Warnings are errors in the project's own code
# (TONVARI_WERROR=OFF in the environment turns that off). A failed test is
# never run again: a test that passes only on its second try is a fault.
# Prints each step's summary and its time at the end and exits non-zero when
# any step failed.
#   tools/run-tests.sh                 format, native, windows, native-asan, native-tsan, fuzz, demo
#   tools/run-tests.sh windows demo    some of them (the demo builds what it lacks)
#
# On a machine with eight processors or more the Windows tests, which mostly
# wait for Wine, run while the native trees build and test; with fewer every
# step runs after the one before.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
jobs=$(nproc)
steps=("$@")
[[ ${#steps[@]} -gt 0 ]] || steps=(format native windows native-asan native-tsan fuzz demo)
wanted() { local s; for s in "${steps[@]}"; do [[ $s == "$1" ]] && return 0; done; return 1; }
for s in "${steps[@]}"; do
  case $s in format | native | windows | native-asan | native-tsan | fuzz | demo) ;;
    *) echo "run-tests.sh: unknown step '$s'" >&2; exit 2 ;;
  esac
done

# ThreadSanitizer needs its fixed shadow-memory layout; with the address-space
# randomisation of newer kernels (vm.mmap_rnd_bits above 28) its programs stop
# with "unexpected memory mapping". Its tests then run without randomisation.
tsan_wrapper=()
if [[ $(cat /proc/sys/vm/mmap_rnd_bits 2>/dev/null || echo 0) -gt 28 ]]; then
  if setarch "$(uname -m)" -R true 2>/dev/null; then
    tsan_wrapper=(setarch "$(uname -m)" -R)
  else
    echo "warning: vm.mmap_rnd_bits is above 28 and setarch -R is not allowed; ThreadSanitizer may fail" >&2
  fi
fi

logdir=$(mktemp -d)
background=()
cleanup() {
  local pid
  for pid in "${background[@]}"; do kill -- "-$pid" 2>/dev/null || kill "$pid" 2>/dev/null || true; done
  rm -rf "$logdir"
}
trap cleanup EXIT

# note STEP RESULT SECONDS: a step's line of the summary (also from a
# background step, hence files).
note() { printf '%s\n' "$2" >"$logdir/$1.result"; printf '%s\n' "$3" >"$logdir/$1.elapsed"; }

build_tree() {
  local preset=$1 start=$SECONDS
  echo "=== $preset: configure and build"
  if cmake --preset "$preset" -DTONVARI_WERROR="${TONVARI_WERROR:-ON}" &&
     cmake --build --preset "$preset" -j "$jobs"; then
    return 0
  fi
  note "$preset" "build failed" $((SECONDS - start))
  return 1
}

test_tree() {
  local preset=$1 start=$2 wrapper=() test_args=()
  echo "=== $preset: test"
  # Native tests take every core; the Windows preset sets its own (Wine) jobs.
  # Wine's helper processes keep the Unix output of the program that started
  # them: the fixture starts the session's helpers (services, desktop)
  # itself, and wine-run.sh relays a program's output through files, so a
  # helper that outlives its program no longer holds a test's pipe.
  [[ $preset == native* ]] && test_args=(-j "$jobs")
  [[ $preset == native-tsan ]] && wrapper=("${tsan_wrapper[@]}")
  if "${wrapper[@]}" ctest --preset "$preset" "${test_args[@]}" >"$logdir/$preset.log" 2>&1; then
    note "$preset" "$(grep -E 'tests passed|tests failed' "$logdir/$preset.log" | tail -1)" $((SECONDS - start))
  else
    note "$preset" "FAILED: $(grep -E 'tests passed|tests failed|No tests were found' "$logdir/$preset.log" | tail -1)" \
      $((SECONDS - start))
  fi
  cat "$logdir/$preset.log"
}

run_fuzz() {
  local start=$SECONDS
  # Its objects stay in build/fuzz, so a second run compiles only what changed.
  echo "=== fuzz: build and smoke run"
  if FUZZ_OUT="$PWD/build/fuzz" FUZZ_JOBS=$jobs tools/fuzz/run.sh --smoke 2>&1 | tee "$logdir/fuzz.log"; then
    note fuzz "no crash: $(grep -E '^#[0-9]+[[:space:]]+DONE' "$logdir/fuzz.log" | tail -1 | sed 's/ *lim:.*//')" \
      $((SECONDS - start))
  else
    note fuzz "FAILED: $(grep -E '^==[0-9]+==|^SUMMARY|^artifact_prefix|Test unit written' "$logdir/fuzz.log" |
      tail -2 | tr '\n' ' ')" $((SECONDS - start))
  fi
}

# The README's first command, as a new user runs it, over the trees built
# above (its builds find nothing to do).
run_demo() {
  local start=$SECONDS before=build/demo/switcher-before.png after=build/demo/switcher-after.png why=""
  echo "=== demo: tools/demo.sh"
  rm -f "$before" "$after"
  if ! tools/demo.sh 2>&1 | tee "$logdir/demo.log"; then
    why="tools/demo.sh failed"
  elif ! grep -q 'app\.apply\.end' "$logdir/demo.log"; then
    why="no app.apply.end record in its output"
  elif [[ ! -s $before || ! -s $after ]]; then
    why="a picture of the switcher is missing"
  elif cmp -s "$before" "$after"; then
    why="the pictures before and after the click are the same"
  fi
  if [[ -n $why ]]; then
    note demo "FAILED: $why" $((SECONDS - start))
  else
    note demo "switched; $before and $after saved" $((SECONDS - start))
  fi
}

# The code style: tools/format.sh --check lists every source file that
# clang-format (.clang-format) would change, includes sorted included.
run_format() {
  local start=$SECONDS out
  echo "=== format: tools/format.sh --check"
  if out=$(tools/format.sh --check 2>&1); then
    note format "every source file as .clang-format writes it" $((SECONDS - start))
  else
    printf '%s\n' "$out"
    note format "FAILED: $(printf '%s\n' "$out" | wc -l) file(s) differ from .clang-format (tools/format.sh)" $((SECONDS - start))
  fi
}
wanted format && run_format

parallel_windows=0
((jobs >= 8)) && parallel_windows=1

if wanted windows; then
  start=$SECONDS
  if build_tree windows; then
    if ((parallel_windows)); then
      echo "=== windows: tests run in the background while the native trees build"
      set -m
      test_tree windows "$start" >"$logdir/windows.out" 2>&1 &
      background+=($!)
      set +m
    else
      test_tree windows "$start"
    fi
  fi
fi
for preset in native native-asan native-tsan; do
  wanted "$preset" || continue
  start=$SECONDS
  build_tree "$preset" && test_tree "$preset" "$start"
done
wanted fuzz && run_fuzz
if ((${#background[@]})); then
  wait "${background[@]}" || true
  background=()
  cat "$logdir/windows.out"
fi
wanted demo && run_demo

echo
echo "=== summary"
status=0
for step in "${steps[@]}"; do
  result=$(cat "$logdir/$step.result" 2>/dev/null || echo "not run")
  printf '%-12s %5ss  %s\n' "$step" "$(cat "$logdir/$step.elapsed" 2>/dev/null || echo 0)" "$result"
  [[ $result == FAILED* || $result == "build failed" || $result == "not run" ]] && status=1
done
exit $status
