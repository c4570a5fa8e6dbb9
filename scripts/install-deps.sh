#!/usr/bin/env bash
# Installs the Debian packages that building, testing and benchmarking need,
# when any of them is missing.
set -euo pipefail

packages=(cmake ninja-build g++ pkg-config libsqlite3-dev sqlite3 libgtest-dev libgmock-dev
          libbenchmark-dev zlib1g-dev libssl-dev)
# The fuzz targets: clang with libFuzzer and the sanitizer runtimes, and
# llvm-symbolizer for the reports' stack traces.
packages+=(clang libclang-rt-14-dev llvm)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
