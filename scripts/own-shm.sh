#!/usr/bin/env bash
# Sourced first by the scripts that run the library's processes: re-runs the
# sourcing script in a mount namespace of its own with an empty /dev/shm,
# where that is allowed (as root). The machine-wide mutex file lives there,
# so the suite's kills of mutex holders cannot make another program's
# statements fail, and another program's cannot make the suite's fail.
# Elsewhere the script runs on as it is, sharing the machine's mutex.
#   source "$(dirname "$0")/own-shm.sh" "$@"
if [ -z "${LORVEX_OWN_SHM:-}" ] &&
   unshare -m --propagation private mount -t tmpfs tmpfs /dev/shm 2>/dev/null; then
  export LORVEX_OWN_SHM=1
  exec unshare -m --propagation private \
    bash -c 'mount -t tmpfs tmpfs /dev/shm && exec bash "$@"' _ "$0" "$@"
fi
