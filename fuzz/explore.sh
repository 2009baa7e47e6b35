#!/usr/bin/env bash
# Runs every fuzz target from its seed corpus for a bounded time, as many at once as there are
# cores, and fails when any of them finds a fault, printing the target, the input (base64)
# and the sanitizer's report. The same seed walks the same inputs again, so a run can be
# repeated; the input alone reproduces the fault: fuzz_<name> <file>. A mend lands together
# with that input as a new file in fuzz/corpus/<name>.
#
#   fuzz/explore.sh <sanitized build folder> <seconds per target> <seed>
#
# The build is configured with clang and -DLEDSUITE_FUZZ=ON, as .ci/run does; it names its
# targets in <build>/fuzz/targets.txt. Each target needs its seed corpus, and each corpus its
# target: the run fails first, naming them, when one lacks the other.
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

list=$build/fuzz/targets.txt
if [ ! -f "$list" ]; then
  echo "$list is missing: configure $build with clang and -DLEDSUITE_FUZZ=ON" >&2
  exit 1
fi
mapfile -t names < <(grep -v '^$' "$list")
missing=0
for name in "${names[@]}"; do
  if [ ! -d "fuzz/corpus/$name" ]; then
    echo "fuzz_$name has no seed corpus: add fuzz/corpus/$name (without it the target is never replayed or fuzzed)" >&2
    missing=1
  fi
  if [ ! -x "$build/fuzz/fuzz_$name" ]; then
    echo "fuzz_$name is missing: $build/fuzz/fuzz_$name was not built" >&2
    missing=1
  fi
done
for corpus in fuzz/corpus/*/; do
  name=$(basename "$corpus")
  if ! printf '%s\n' "${names[@]}" | grep -qxF "$name"; then
    echo "fuzz/corpus/$name has no target in the build (fuzz/CMakeLists.txt)" >&2
    missing=1
  fi
done
[ "$missing" -eq 0 ] || exit 1

echo "Fuzzing ${#names[@]} targets for $seconds s each with seed $seed, $(nproc) at a time"
# The name is the script's argument, never part of its text.
printf '%s\n' "${names[@]}" | xargs -P "$(nproc)" -I{} bash -c 'explore "$1"' _ {}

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
