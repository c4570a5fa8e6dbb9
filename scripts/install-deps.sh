#!/usr/bin/env bash
# Installs the Debian packages that the named needs take, those that are
# missing, with apt-get (through sudo when not root):
#
#   bash scripts/install-deps.sh NEED...
#
# build       the library and the example program
# tests       the test suite, on top of build
# benchmarks  the benchmarks, on top of build
# fuzzing     the fuzz targets, on top of build
#
# Without apt-get and dpkg-query it names the packages to install by hand
# and stops; LORVEX_DEPS_BY_HAND=1 then says that they are installed.
set -euo pipefail

# A compiler, CMake with ninja, pkg-config, SQLite's development files and
# its shell (which makes the example's database).
build=(g++ cmake ninja-build pkg-config libsqlite3-dev sqlite3)
# GoogleTest, and zlib and OpenSSL as independent digests to check against.
tests=(libgtest-dev zlib1g-dev libssl-dev)
benchmarks=(libbenchmark-dev)
# clang with libFuzzer and the sanitizer runtimes (below: the compiler-rt
# package of the installed clang), llvm-symbolizer for the reports' stack
# traces, and the independent digests.
fuzzing=(clang llvm zlib1g-dev libssl-dev)

packages=()
fuzz=0
for need in "$@"; do
  case $need in
    build) packages+=("${build[@]}") ;;
    tests) packages+=("${build[@]}" "${tests[@]}") ;;
    benchmarks) packages+=("${build[@]}" "${benchmarks[@]}") ;;
    fuzzing) packages+=("${build[@]}" "${fuzzing[@]}") fuzz=1 ;;
    *) echo "install-deps.sh: unknown need '$need' (build, tests, benchmarks, fuzzing)" >&2; exit 2 ;;
  esac
done
[ ${#packages[@]} -eq 0 ] && { echo "usage: install-deps.sh build|tests|benchmarks|fuzzing..." >&2; exit 2; }
mapfile -t packages < <(printf '%s\n' "${packages[@]}" | sort -u)

if ! command -v apt-get >/dev/null || ! command -v dpkg-query >/dev/null; then
  [ "${LORVEX_DEPS_BY_HAND:-}" = 1 ] && exit 0
  echo "install-deps.sh: no apt-get and dpkg-query here. Install by hand what these Debian" >&2
  echo "packages hold: ${packages[*]}" >&2
  [ $fuzz -eq 1 ] && echo "and the compiler-rt runtimes (libFuzzer, sanitizers) of that clang," >&2
  echo "then run again with LORVEX_DEPS_BY_HAND=1." >&2
  exit 1
fi

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
updated=0

# Installs those of the packages named that are not installed yet.
install_missing() {
  local missing=() package
  for package in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$package")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "installing: ${missing[*]}"
  if [ $updated -eq 0 ]; then
    $sudo apt-get update
    updated=1
  fi
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
}

install_missing "${packages[@]}"

# libFuzzer and the sanitizer runtimes come with the compiler-rt package of
# clang's own version (libclang-rt-N-dev), where the distribution has one;
# elsewhere clang's common files carry them.
fuzzer_links() {
  echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' |
    clang++ -x c++ -fsanitize=fuzzer,address,undefined - -o /dev/null 2>/dev/null
}
if [ $fuzz -eq 1 ] && ! fuzzer_links; then
  major=$(clang --version | sed -n 's/.*clang version \([0-9]*\).*/\1/p' | head -n 1)
  runtime="libclang-rt-$major-dev"
  [ $updated -eq 0 ] && $sudo apt-get update && updated=1
  if apt-cache show "$runtime" >/dev/null 2>&1; then
    install_missing "$runtime"
  else
    echo "install-deps.sh: clang $major cannot link libFuzzer programs, and there is no $runtime" >&2
    exit 1
  fi
fi
