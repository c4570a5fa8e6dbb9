#!/usr/bin/env bash
# Sourced first by the scripts that run the library's processes: re-runs the
# sourcing script in a mount namespace of its own with an empty /dev/shm,
# where that is allowed (as root), so that what its processes keep in
# shared memory and what other programs keep there cannot meet. Elsewhere
# it says so on stderr, and the script runs on with the machine's /dev/shm.
#   source "$(dirname "$0")/own-shm.sh" "$@"
if [ -z "${LORVEX_OWN_SHM:-}" ]; then
  if unshare -m --propagation private mount -t tmpfs tmpfs /dev/shm 2>/dev/null; then
    export LORVEX_OWN_SHM=1
    exec unshare -m --propagation private \
      bash -c 'mount -t tmpfs tmpfs /dev/shm && exec bash "$@"' _ "$0" "$@"
  fi
  echo "$(basename "$0"): cannot take a /dev/shm of its own (that needs root);" \
    "running with the machine's /dev/shm" >&2
fi
