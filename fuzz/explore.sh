#!/usr/bin/env bash
# Runs every fuzz target from its seed corpus for a bounded time, as many at once as there are
# cores, and fails when any of them finds a fault, printing the target, the input (base64)
# and the sanitizer's report. The same seed walks the same inputs again, so a run can be
# repeated; the input alone reproduces the fault: fuzz_<name> <file>. A mend lands together
# with that input as a new file in fuzz/corpus/<name>.
#
#   fuzz/explore.sh <sanitized build folder> <seconds per target> <seed>
#
# The build is configured with clang and -DLEDSUITE_FUZZ=ON, as .ci/run does.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$1 seconds=$2 seed=$3
work=$build/fuzz/explore
rm -rf "$work"
mkdir -p "$work"
export LSAN_OPTIONS="suppressions=$PWD/tools/sanitizers/lsan.supp"
export UBSAN_OPTIONS=print_stacktrace=1

# One target: new inputs go to its own folder (the seed corpus stays as it is), findings to
# its artifact folder. One input running for more than 20 s counts as a fault too.
explore() {
  local name=$1 dir=$work/$1
  mkdir -p "$dir/corpus" "$dir/found"
  local status=0
  "$build/fuzz/fuzz_$name" -seed="$seed" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
    -artifact_prefix="$dir/found/" "$dir/corpus" "fuzz/corpus/$name" > "$dir/log" 2>&1 || status=$?
  echo "$status" > "$dir/status"
  if [ "$status" -eq 0 ]; then
    echo "fuzz_$name: nothing found in $seconds s ($(grep -o -m1 '^Done [0-9]* runs' "$dir/log" || echo 'no count'))"
  else
    echo "fuzz_$name: FOUND A FAULT"
  fi
}
export -f explore
export build work seconds seed

names=()
for corpus in fuzz/corpus/*/; do names+=("$(basename "$corpus")"); done
echo "Fuzzing ${#names[@]} targets for $seconds s each with seed $seed, $(nproc) at a time"
printf '%s\n' "${names[@]}" | xargs -P "$(nproc)" -I{} bash -c 'explore {}'

failed=0
for name in "${names[@]}"; do
  dir=$work/$name
  [ "$(cat "$dir/status")" -eq 0 ] && continue
  failed=1
  inputs=("$dir"/found/*)
  echo
  echo "==== fuzz_$name found a fault (seed $seed, $seconds s)"
  if [ -e "${inputs[0]}" ]; then
    for input in "${inputs[@]}"; do
      echo "---- $(basename "$input"), $(stat -c %s "$input") bytes, base64:"
      base64 -w 76 "$input"
    done
  else
    echo "---- it left no input"
  fi
  echo "---- report (progress lines left out):"
  grep -v -E '^#[0-9]+' "$dir/log" || true
  echo "---- to reproduce: decode the input above (base64 -d > input) and run $build/fuzz/fuzz_$name input"
done
exit "$failed"
