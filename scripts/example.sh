#!/usr/bin/env bash
# Builds the library and the example program (in build/release), makes a
# fresh database from the schema fixture (as the client's set-up would) and
# runs the example on it; fails when any call did not go as the example
# expects.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/release"

bash "$root/scripts/install-deps.sh" build
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLORVEX_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target lorvex lorvex_example

database="$build/example.db"
rm -f "$database"
sqlite3 "$database" < "$root/tests/fixtures/schema.sql"
"$build/lorvex_example" "$database"
