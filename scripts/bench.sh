#!/usr/bin/env bash
# Builds the library optimised and runs the benchmarks; each library call is
# measured against its baselines in the same run, and a table of the ratios
# against their goals closes the output. Benchmarks measure only: they never
# fail a build or a test. They take the machine-wide mutex: where allowed
# they run with a /dev/shm of their own (own-shm.sh), out of reach of a test
# suite that kills its holders. Run them on a quiet machine or pinned to idle
# cores (taskset).
set -euo pipefail
source "$(dirname "$0")/own-shm.sh" "$@"
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/bench"

bash "$root/scripts/install-deps.sh" build benchmarks
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLORVEX_BUILD_TESTS=OFF \
  -DLORVEX_BUILD_BENCHMARKS=ON >/dev/null
cmake --build "$build" --target lorvex_bench
"$build/bench/lorvex_bench" --benchmark_counters_tabular=true "$@"
