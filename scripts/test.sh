#!/usr/bin/env bash
# Builds and runs the whole test suite plainly and under AddressSanitizer
# with UndefinedBehaviorSanitizer, and the tests that run threads sharing
# memory under ThreadSanitizer (any report fails it); then installs the
# library and builds a program against the installed package (with CMake
# and with pkg-config) and against the source tree's include folders; then
# runs each fuzz target briefly. Each phase prints its name as it starts
# and its time as it ends; the last line gives the whole time and the
# phases' times, or the phase that failed.
set -euo pipefail
source "$(dirname "$0")/own-shm.sh" "$@"
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)

# "1m05s" for 65 seconds.
duration() {
  if [ "$1" -ge 60 ]; then printf '%dm%02ds' $(($1 / 60)) $(($1 % 60)); else printf '%ds' "$1"; fi
}

phase_times=()
current=""
# Runs `phase` NAME COMMAND...: the command as the phase NAME.
phase() {
  current=$1
  shift
  echo "== $current"
  local start=$SECONDS
  "$@"
  echo "== $current: $(duration $((SECONDS - start)))"
  phase_times+=("$current $(duration $((SECONDS - start)))")
}
report() {
  local status=$?
  local summary=""
  [ ${#phase_times[@]} -gt 0 ] && summary=$(printf '%s, ' "${phase_times[@]}") && summary=${summary%, }
  if [ $status -eq 0 ]; then
    echo "all tests passed in $(duration $SECONDS): $summary"
  else
    echo "FAILED in $current after $(duration $SECONDS)${summary:+ (done: $summary)}"
  fi
}
trap report EXIT

build_tree() {
  local build=$1; shift
  cmake -S "$root" -B "$build" -G Ninja "$@" >/dev/null
  cmake --build "$build" -j "$jobs"
}
run_tests() {
  local build=$1; shift
  ctest --test-dir "$build" --output-on-failure -j "$jobs" "$@"
}

phase "packages" bash "$root/scripts/install-deps.sh" tests fuzzing

phase "plain build" build_tree "$root/build/test" -DCMAKE_BUILD_TYPE=RelWithDebInfo
phase "plain tests" run_tests "$root/build/test"

export ASAN_OPTIONS="halt_on_error=1:abort_on_error=0:detect_leaks=1:strict_string_checks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
phase "ASan+UBSan build" build_tree "$root/build/sanitize" -DCMAKE_BUILD_TYPE=Debug -DLORVEX_SANITIZE=ON
phase "ASan+UBSan tests" run_tests "$root/build/sanitize"
unset ASAN_OPTIONS UBSAN_OPTIONS

# ThreadSanitizer sees races between the threads of one process: it runs
# the tests that have threads sharing memory. The plain and ASan runs cover
# the tests about processes, and their kills, already.
export TSAN_OPTIONS="halt_on_error=1:exitcode=66"
phase "TSan build" build_tree "$root/build/tsan" -DCMAKE_BUILD_TYPE=Debug -DLORVEX_TSAN=ON
phase "TSan tests" run_tests "$root/build/tsan" -L '^threads$'
unset TSAN_OPTIONS

consumers() {
  local stage="$root/build/stage" out="$root/build/consumer"
  echo "-- a program built against the installed package"
  rm -rf "$stage"
  cmake --install "$root/build/test" --prefix "$stage" >/dev/null
  cmake -S "$root/tests/consumer" -B "$out" -G Ninja -DCMAKE_PREFIX_PATH="$stage" \
    -DCMAKE_DISABLE_FIND_PACKAGE_SQLite3=ON >/dev/null
  cmake --build "$out"
  "$out/lorvex_consumer"

  echo "-- a program built with what pkg-config gives for the installed package"
  local flags
  flags=$(PKG_CONFIG_PATH="$stage/lib/pkgconfig" pkg-config --cflags --libs lorvex)
  # shellcheck disable=SC2086
  g++ -std=c++17 -Wall -Wextra -Werror "$root/tests/consumer/consumer.cc" $flags \
    -Wl,-rpath,"$stage/lib" -o "$out/lorvex_consumer_pkgconfig"
  "$out/lorvex_consumer_pkgconfig"

  echo "-- the installed headers are reachable only as <lorvex/...>"
  g++ -std=c++17 -Wall -Wextra -Werror -I"$stage/include" "$root/tests/consumer/consumer.cc" \
    -L"$stage/lib" -llorvex -Wl,-rpath,"$stage/lib" -o "$out/lorvex_consumer_prefix"
  "$out/lorvex_consumer_prefix"
  local header
  for header in policy.h lorvex.h port/kt_base.h KtUtil/Handle; do
    if echo "#include <$header>" | g++ -std=c++17 -fsyntax-only -x c++ -I"$stage/include" - 2>/dev/null; then
      echo "<$header> is reachable from -I$stage/include"
      return 1
    fi
  done

  echo "-- a program built with only include/, Include/ and -llorvex"
  g++ -std=c++17 -Wall -Wextra -Werror -I"$root/include" -I"$root/Include" \
    "$root/tests/consumer/consumer.cc" -L"$root/build/test" -llorvex \
    -Wl,-rpath,"$root/build/test" -o "$out/lorvex_consumer_plain"
  "$out/lorvex_consumer_plain"
}
phase "installed package" consumers

# Each fuzz target runs for 10 s from its seed corpus alone, so that the
# targets keep building and what a short run finds fails the suite.
fuzz_briefly() {
  local corpus
  corpus=$(mktemp -d)
  LORVEX_FUZZ_CORPUS="$corpus" bash "$root/scripts/fuzz.sh" 10
  rm -rf "$corpus"
}
phase "fuzzing" fuzz_briefly
