#!/usr/bin/env bash
# Builds and runs the whole test suite three times, plainly, under
# AddressSanitizer with UndefinedBehaviorSanitizer and under ThreadSanitizer
# (any report fails it), then installs the library and builds a program
# against the installed package (with CMake and with pkg-config) and against
# the source tree's include folders.
set -euo pipefail
source "$(dirname "$0")/own-shm.sh" "$@"
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)

bash "$root/scripts/install-deps.sh"

run_suite() {
  local build=$1; shift
  cmake -S "$root" -B "$build" -G Ninja "$@" >/dev/null
  cmake --build "$build" -j "$jobs"
  ctest --test-dir "$build" --output-on-failure -j "$jobs"
}

echo "== tests"
run_suite "$root/build/test" -DCMAKE_BUILD_TYPE=RelWithDebInfo

echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer"
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=0:detect_leaks=1:strict_string_checks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
run_suite "$root/build/sanitize" -DCMAKE_BUILD_TYPE=Debug -DLORVEX_SANITIZE=ON
unset ASAN_OPTIONS UBSAN_OPTIONS

echo "== tests under ThreadSanitizer"
export TSAN_OPTIONS="halt_on_error=1:exitcode=66"
run_suite "$root/build/tsan" -DCMAKE_BUILD_TYPE=Debug -DLORVEX_TSAN=ON
unset TSAN_OPTIONS

echo "== a program built against the installed package"
stage="$root/build/stage"
rm -rf "$stage"
cmake --install "$root/build/test" --prefix "$stage" >/dev/null
cmake -S "$root/tests/consumer" -B "$root/build/consumer" -G Ninja -DCMAKE_PREFIX_PATH="$stage" \
  -DCMAKE_DISABLE_FIND_PACKAGE_SQLite3=ON >/dev/null
cmake --build "$root/build/consumer"
"$root/build/consumer/lorvex_consumer"

echo "== a program built with what pkg-config gives for the installed package"
flags=$(PKG_CONFIG_PATH="$stage/lib/pkgconfig" pkg-config --cflags --libs lorvex)
# shellcheck disable=SC2086
g++ -std=c++17 -Wall -Wextra -Werror "$root/tests/consumer/consumer.cc" $flags \
  -Wl,-rpath,"$stage/lib" -o "$root/build/consumer/lorvex_consumer_pkgconfig"
"$root/build/consumer/lorvex_consumer_pkgconfig"

echo "== the installed headers are reachable only as <lorvex/...>"
g++ -std=c++17 -Wall -Wextra -Werror -I"$stage/include" "$root/tests/consumer/consumer.cc" \
  -L"$stage/lib" -llorvex -Wl,-rpath,"$stage/lib" -o "$root/build/consumer/lorvex_consumer_prefix"
"$root/build/consumer/lorvex_consumer_prefix"
for header in policy.h lorvex.h port/kt_base.h KtUtil/Handle; do
  if echo "#include <$header>" | g++ -std=c++17 -fsyntax-only -x c++ -I"$stage/include" - 2>/dev/null; then
    echo "<$header> is reachable from -I$stage/include"; exit 1
  fi
done

echo "== a program built with only include/, Include/ and -llorvex"
g++ -std=c++17 -Wall -Wextra -Werror -I"$root/include" -I"$root/Include" \
  "$root/tests/consumer/consumer.cc" -L"$root/build/test" -llorvex \
  -Wl,-rpath,"$root/build/test" -o "$root/build/consumer/lorvex_consumer_plain"
"$root/build/consumer/lorvex_consumer_plain"

# Each fuzz target runs briefly from its seed corpus alone, so that the
# targets keep building and what a short run finds fails the suite.
echo "== fuzz targets, 10 s each from their seed corpora"
fuzz_corpus=$(mktemp -d)
LORVEX_FUZZ_CORPUS="$fuzz_corpus" bash "$root/scripts/fuzz.sh" 10
rm -rf "$fuzz_corpus"

echo "all tests passed"
