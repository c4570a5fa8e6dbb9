#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang (under AddressSanitizer
# and UndefinedBehaviorSanitizer) and fuzzes each for SECONDS (default 60),
# up to four at a time. A target starts from its seed corpus
# fuzz/corpus/<target> and the corpus it grew before, in
# build/fuzz/corpus/<target> (LORVEX_FUZZ_CORPUS names another folder for
# those). The input of a crash, leak or hang is kept as a file under
# fuzz/regressions/<target>/, which the test suite replays as a test case.
# Prints per target the executions, the corpus size and any crash; fails
# when a target crashed.
#
#   bash scripts/fuzz.sh [SECONDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
build="$root/build/fuzz"
corpus_root=${LORVEX_FUZZ_CORPUS:-$build/corpus}
parallel=4

bash "$root/scripts/install-deps.sh" fuzzing
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DLORVEX_BUILD_FUZZERS=ON -DLORVEX_BUILD_TESTS=OFF -DLORVEX_BUILD_EXAMPLES=OFF >/dev/null
cmake --build "$build" --target lorvex_fuzzers -j "$(nproc)"

# The targets' scratch files (databases among them) go to a memory file
# system where there is one: the engine's syncs cost nothing there, which
# triples the runs of the targets that write.
scratch_root="$build/tmp"
[ -d /dev/shm ] && [ -w /dev/shm ] && scratch_root=$(mktemp -d /dev/shm/lorvex-fuzz-XXXXXX)
trap 'rm -rf "$scratch_root"' EXIT

mapfile -t targets < <(find "$root/fuzz/corpus" -mindepth 1 -maxdepth 1 -type d -printf '%f\n' | sort)
mkdir -p "$build/logs"

# Fuzzes one target; its report goes to build/fuzz/logs/<target>.log, its
# scratch files to a TMPDIR of its own.
fuzz_target() {
  local target=$1
  local kept="$root/fuzz/regressions/$target"
  local scratch="$scratch_root/$target"
  mkdir -p "$corpus_root/$target" "$kept" "$scratch"
  # A unit slower than the time-out is kept as a hang; none is kept as
  # merely slow. Inputs may have their full length from the start: the
  # slower targets would otherwise stay on short ones for most of a run.
  TMPDIR="$scratch" "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 \
    -report_slow_units=1000000 -len_control=0 -print_final_stats=1 -artifact_prefix="$kept/" \
    "$corpus_root/$target" "$root/fuzz/corpus/$target" >"$build/logs/$target.log" 2>&1 || true
}

for target in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do wait -n; done
  fuzz_target "$target" &
done
wait

crashed=0
for target in "${targets[@]}"; do
  log="$build/logs/$target.log"
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  # A run that crashes while loading its corpus reports no corpus.
  corpus=$(grep -o 'corp: [0-9]*/[0-9A-Za-z]*' "$log" | tail -n 1 | sed 's/corp: //') || true
  printf '%-24s %12s executions, corpus %s\n' "$target" "${executions:-?}" "${corpus:-?}"
  kept=$(sed -n 's/.*Test unit written to \(.*\)$/\1/p' "$log")
  if [ -n "$kept" ] || ! grep -q '^Done [0-9]* runs' "$log"; then
    crashed=1
    grep -m 1 -E '^SUMMARY|^==[0-9]+== *ERROR|fuzz check failed' "$log" | sed 's/^/    /' || true
    for input in $kept; do echo "    input kept as ${input#"$root"/}"; done
    echo "    report: ${log#"$root"/}"
  fi
done
exit "$crashed"
