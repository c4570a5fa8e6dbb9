#!/usr/bin/env bash
# Builds and runs the whole test suite under AddressSanitizer with
# UndefinedBehaviorSanitizer and plainly, and the tests that run threads
# sharing memory under ThreadSanitizer (any report fails it); then installs
# the library and builds a program against the installed package (with
# CMake and with pkg-config) and against the source tree's include folders;
# then runs each fuzz target briefly.
#
# Each phase prints its name as it starts and its time as it ends; the last
# line gives the whole time and the phases' times, or the phases that
# failed. Where each suite can have a /dev/shm of its own (as root), the
# ASan and plain suites run beside the phases that follow them, their
# output in build/<tree>/ctest.log (printed when a test fails).
set -euo pipefail
source "$(dirname "$0")/own-shm.sh" "$@"
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)

# "1m05s" for 65 seconds.
duration() {
  if [ "$1" -ge 60 ]; then printf '%dm%02ds' $(($1 / 60)) $(($1 % 60)); else printf '%ds' "$1"; fi
}

records=$(mktemp -d)
trap 'rm -rf "$records"' EXIT
order=()
background=()
# Runs COMMAND... as the phase NAME, in a subshell that stops at its first
# failing command; prints the name as it starts and the time or the failure
# as it ends, keeps that for the last line and sets phase_status.
phase() {
  local name=$1 start=$SECONDS took
  shift
  echo "== $name"
  set +e
  (set -e; "$@")
  phase_status=$?
  set -e
  took=$(duration $((SECONDS - start)))
  if [ $phase_status -eq 0 ]; then
    echo "== $name: $took"
    echo "$name $took" >"$records/$name"
  else
    echo "== $name FAILED after $took"
    echo "$name FAILED after $took" >"$records/$name"
  fi
}
# `run` NAME COMMAND...: the phase now; `beside` NAME COMMAND...: the phase
# beside those that follow, where the suites can be kept apart.
run() {
  order+=("$1")
  phase "$@"
}
# Whether this process may make mount namespaces (as root): then each suite
# runs beside the others with a /dev/shm of its own.
can_isolate=0
unshare -m --propagation private true 2>/dev/null && can_isolate=1
if [ $can_isolate -eq 1 ]; then
  beside() {
    order+=("$1")
    phase "$@" &
    background+=($!)
  }
else
  beside() { run "$@"; }
fi

# Runs COMMAND... with an empty /dev/shm of its own where allowed, so that
# the suites' processes cannot meet in shared memory.
isolated() {
  if [ $can_isolate -eq 1 ]; then
    unshare -m --propagation private bash -c 'mount -t tmpfs tmpfs /dev/shm && exec "$@"' _ "$@"
  else
    "$@"
  fi
}

build_tree() {
  local build=$1
  shift
  cmake -S "$root" -B "$build" -G Ninja "$@" >/dev/null
  cmake --build "$build" -j "$jobs"
}
# Runs the tests of the tree `build` (ctest arguments may follow); prints
# the count that passed, or the failures.
run_tests() {
  local build=$1
  shift
  local log="$build/ctest.log"
  if isolated ctest --test-dir "$build" --output-on-failure -j "$jobs" "$@" >"$log" 2>&1; then
    grep '% tests passed' "$log"
  else
    grep -v -E '^ +Start +[0-9]+: |Test +#[0-9]+: .* Passed +[0-9.]+ sec$' "$log"
    echo "(the whole output: ${log#"$root"/})"
    return 1
  fi
}

run "packages" bash "$root/scripts/install-deps.sh" tests fuzzing
[ $phase_status -eq 0 ] || exit 1

# The longest run first, beside everything else.
run "ASan+UBSan build" build_tree "$root/build/sanitize" -DCMAKE_BUILD_TYPE=Debug -DLORVEX_SANITIZE=ON
if [ $phase_status -eq 0 ]; then
  export ASAN_OPTIONS="halt_on_error=1:abort_on_error=0:detect_leaks=1:strict_string_checks=1"
  export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
  beside "ASan+UBSan tests" run_tests "$root/build/sanitize"
  unset ASAN_OPTIONS UBSAN_OPTIONS
fi

run "plain build" build_tree "$root/build/test" -DCMAKE_BUILD_TYPE=RelWithDebInfo
plain_built=$phase_status
[ $plain_built -eq 0 ] && beside "plain tests" run_tests "$root/build/test"

# ThreadSanitizer sees races between the threads of one process: it runs
# the tests that have threads sharing memory. The plain and ASan runs cover
# the tests about processes, and their kills, already.
run "TSan build" build_tree "$root/build/tsan" -DCMAKE_BUILD_TYPE=Debug -DLORVEX_TSAN=ON
if [ $phase_status -eq 0 ]; then
  export TSAN_OPTIONS="halt_on_error=1:exitcode=66"
  run "TSan tests" run_tests "$root/build/tsan" -L '^threads$'
  unset TSAN_OPTIONS
fi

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
[ $plain_built -eq 0 ] && run "installed package" consumers

# Each fuzz target runs for 10 s from its seed corpus alone, so that the
# targets keep building and what a short run finds fails the suite.
fuzz_briefly() {
  local corpus
  corpus=$(mktemp -d)
  LORVEX_FUZZ_CORPUS="$corpus" bash "$root/scripts/fuzz.sh" 10
  rm -rf "$corpus"
}
run "fuzzing" fuzz_briefly

for pid in "${background[@]}"; do wait "$pid"; done
summary=""
failed=0
for name in "${order[@]}"; do
  record=$(cat "$records/$name")
  summary+="${summary:+, }$record"
  case $record in *FAILED*) failed=1 ;; esac
done
if [ $failed -eq 0 ]; then
  echo "all tests passed in $(duration $SECONDS): $summary"
else
  echo "FAILED after $(duration $SECONDS): $summary"
  exit 1
fi
