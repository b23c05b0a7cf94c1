#!/usr/bin/env bash
# Builds the native and the Windows tree and runs the tests of both (the
# Windows ones under Wine). Prints each tree's summary at the end and exits
# non-zero when any step of either tree failed.
#   tools/run-tests.sh            both trees
#   tools/run-tests.sh windows    one of them
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
jobs=$(nproc)
presets=("$@")
[[ ${#presets[@]} -gt 0 ]] || presets=(native windows)

logdir=$(mktemp -d)
trap 'rm -rf "$logdir"' EXIT
declare -A result
status=0
for preset in "${presets[@]}"; do
  echo "=== $preset: configure and build"
  if ! { cmake --preset "$preset" && cmake --build --preset "$preset" -j "$jobs"; }; then
    result[$preset]="build failed"
    status=1
    continue
  fi
  echo "=== $preset: test"
  test_args=()
  # Native tests take every core; the Windows preset sets its own (Wine) jobs.
  [[ $preset == native ]] && test_args=(-j "$jobs")
  if ctest --preset "$preset" "${test_args[@]}" 2>&1 | tee "$logdir/$preset.log"; then
    result[$preset]=$(grep -E 'tests passed|tests failed' "$logdir/$preset.log" | tail -1)
  else
    result[$preset]="FAILED: $(grep -E 'tests passed|tests failed|No tests were found' "$logdir/$preset.log" | tail -1)"
    status=1
  fi
done

echo
echo "=== summary"
for preset in "${presets[@]}"; do
  printf '%-8s %s\n' "$preset" "${result[$preset]:-not run}"
done
exit $status
