#!/usr/bin/env bash
# Builds the native and the Windows tree and the two sanitizer trees of the
# native build, and runs the tests of each (the Windows ones under Wine);
# then the decoding fuzz target's smoke run (tools/fuzz/run.sh --smoke: its
# seeds and a fixed-seed run of a fixed number of inputs; a crash fails).
# Warnings are errors in the project's own code (TONVARI_WERROR=OFF in the
# environment turns that off). Prints each tree's summary and its time at the
# end and exits non-zero when any step of any tree failed.
#   tools/run-tests.sh                 native, windows, native-asan, native-tsan, fuzz
#   tools/run-tests.sh windows         one of them
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
jobs=$(nproc)
presets=("$@")
[[ ${#presets[@]} -gt 0 ]] || presets=(native windows native-asan native-tsan fuzz)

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
trap 'rm -rf "$logdir"' EXIT
declare -A result elapsed
status=0
for preset in "${presets[@]}"; do
  start=$SECONDS
  if [[ $preset == fuzz ]]; then
    # Its objects stay in build/fuzz, so a second run compiles only what changed.
    echo "=== fuzz: build and smoke run"
    if FUZZ_OUT="$PWD/build/fuzz" FUZZ_JOBS=$jobs tools/fuzz/run.sh --smoke 2>&1 | tee "$logdir/fuzz.log"; then
      result[fuzz]="no crash: $(grep -E '^#[0-9]+[[:space:]]+DONE' "$logdir/fuzz.log" | tail -1 | sed 's/ *lim:.*//')"
    else
      result[fuzz]="FAILED: $(grep -E '^==[0-9]+==|^SUMMARY|^artifact_prefix|Test unit written' "$logdir/fuzz.log" | tail -2 | tr '\n' ' ')"
      status=1
    fi
    elapsed[fuzz]=$((SECONDS - start))
    continue
  fi
  echo "=== $preset: configure and build"
  if ! { cmake --preset "$preset" -DTONVARI_WERROR="${TONVARI_WERROR:-ON}" &&
         cmake --build --preset "$preset" -j "$jobs"; }; then
    result[$preset]="build failed"
    elapsed[$preset]=$((SECONDS - start))
    status=1
    continue
  fi
  echo "=== $preset: test"
  wrapper=()
  test_args=()
  # Native tests take every core; the Windows preset sets its own (Wine) jobs.
  [[ $preset == native* ]] && test_args=(-j "$jobs")
  # Wine's helper processes keep the Unix output of the program that started
  # them. The fixture starts the session's helpers (services, desktop) itself,
  # and wine-run.sh relays a program's output through files, so a helper that
  # outlives its program (a headless conhost.exe of a console child) no longer
  # holds a test's pipe. A failed Windows test still runs once more: under a
  # loaded machine a Wine window test can miss a bounded wait.
  [[ $preset == windows ]] && test_args=(--repeat until-pass:2)
  [[ $preset == native-tsan ]] && wrapper=("${tsan_wrapper[@]}")
  if "${wrapper[@]}" ctest --preset "$preset" "${test_args[@]}" 2>&1 | tee "$logdir/$preset.log"; then
    result[$preset]=$(grep -E 'tests passed|tests failed' "$logdir/$preset.log" | tail -1)
  else
    result[$preset]="FAILED: $(grep -E 'tests passed|tests failed|No tests were found' "$logdir/$preset.log" | tail -1)"
    status=1
  fi
  elapsed[$preset]=$((SECONDS - start))
done

echo
echo "=== summary"
for preset in "${presets[@]}"; do
  printf '%-12s %5ss  %s\n' "$preset" "${elapsed[$preset]:-0}" "${result[$preset]:-not run}"
done
exit $status
