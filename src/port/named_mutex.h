#ifndef LORVEX_PORT_NAMED_MUTEX_H_
#define LORVEX_PORT_NAMED_MUTEX_H_

// Stands in for the original platform's named mutexes.
//
// A name denotes one mutex for every process on the computer that may use
// it. It is exclusive between processes and between the threads of one
// process, and recursive for the thread that owns it, as the original's
// mutexes are. A holder (thread or process) that ends while owning it
// leaves it abandoned: the next wait returns WAIT_ABANDONED and owns the
// mutex, so it never stays locked after a crash. ReleaseMutex by a thread
// that does not own the mutex does nothing and returns FALSE.
//
// The mutex is a robust, process-shared pthread mutex in a file that every
// process using it maps: "lorvex-mutex." followed by the name, with each
// backslash or slash as a dot, in the directory of a guarded file (the
// database) with symbolic links resolved; "Global\SQLiteDBMutex" for
// /data/client.db is /data/lorvex-mutex.Global.SQLiteDBMutex. Only the
// accounts that may write in that directory can make, replace or remove it.
// Who may use it stands in for the original's security attributes: the
// accounts that may write the guarded file, and no other (named_mutex.cc
// gives the rule). When the file is removed while processes use it, each
// handle made from then on (each new connection) gets the file that the
// name then gives, so that exclusion is whole again once every process has
// made one: also when it is renamed away, or replaced by another file
// renamed over it. A handle keeps the file it was made with. A process
// keeps each file it has mapped open (close-on-exec) until the library is
// unloaded.

#include "lorvex/port/win_types.h"

typedef void* HANDLE;

constexpr DWORD WAIT_OBJECT_0 = 0x00000000;
constexpr DWORD WAIT_ABANDONED = 0x00000080;
constexpr DWORD WAIT_TIMEOUT = 0x00000102;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;
constexpr DWORD INFINITE = 0xFFFFFFFF;

// Who may use a mutex, the accounts that may write `guarded_file`, and where
// it lives: beside that file.
struct MutexAccess {
  const char* guarded_file;
};

// A handle of the mutex `name` beside the guarded file of `access`, for the
// accounts that may write that file: the existing mutex, or one made first
// when the name has none yet (two processes that make it at the same moment
// get the same mutex). Null when `access` names no existing file,
// `initial_owner` is TRUE, the mutex's file cannot be made (a full file
// system, a directory that this process may not write) or opened, it is the
// guarded file itself, or it is one that an account outside `access` owns or
// may write: such a file is left as it is. No temporary file of a failed
// making stays behind.
HANDLE CreateMutexA(const MutexAccess* access, BOOL initial_owner, const char* name);

// WAIT_OBJECT_0 or WAIT_ABANDONED with the mutex owned; WAIT_TIMEOUT when
// `milliseconds` (not INFINITE) passed first; WAIT_FAILED for a null handle
// or a failed wait. It makes no system call of its own when the mutex is
// free (a removed file is noticed when a handle is made). Before
// WAIT_ABANDONED it waits, at most two seconds beyond `milliseconds`, until
// the process of the dead holder has ended, so that whatever that process
// held (the engine's locks on the database) is free as the new owner runs.
DWORD WaitForSingleObject(HANDLE mutex, DWORD milliseconds);

BOOL ReleaseMutex(HANDLE mutex);
BOOL CloseHandle(HANDLE mutex);

#endif  // LORVEX_PORT_NAMED_MUTEX_H_
