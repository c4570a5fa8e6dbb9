#!/usr/bin/env bash
# Builds the library and the example program, makes a fresh database from
# the schema fixture (as the client's set-up would) and runs the example.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/release"

bash "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLORVEX_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target lorvex lorvex_example

database="$build/example.db"
rm -f "$database"
sqlite3 "$database" < "$root/tests/fixtures/schema.sql"
transfer="$build/example-transfer.txt"
printf '123456789' > "$transfer"
"$build/lorvex_example" "$database" "$transfer"
