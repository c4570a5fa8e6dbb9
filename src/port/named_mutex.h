#ifndef LORVEX_PORT_NAMED_MUTEX_H_
#define LORVEX_PORT_NAMED_MUTEX_H_

// Stands in for the original platform's named mutexes.
//
// A name denotes one mutex for every process of every user on the computer.
// It is exclusive between processes and between the threads of one process,
// and recursive for the thread that owns it, as the original's mutexes are.
// A holder (thread or process) that ends while owning it leaves it
// abandoned: the next wait returns WAIT_ABANDONED and owns the mutex, so it
// never stays locked after a crash. ReleaseMutex by a thread that does not
// own the mutex does nothing and returns FALSE.
//
// The mutex is a robust, process-shared pthread mutex in POSIX shared memory
// (on Linux, a file in /dev/shm). The file is made readable and writable by
// every local account so that every process of the client can wait on it;
// this also lets any local process hold it.

#include "port/win_types.h"

typedef void* HANDLE;

constexpr DWORD WAIT_OBJECT_0 = 0x00000000;
constexpr DWORD WAIT_ABANDONED = 0x00000080;
constexpr DWORD WAIT_TIMEOUT = 0x00000102;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;
constexpr DWORD INFINITE = 0xFFFFFFFF;
constexpr DWORD MUTEX_ALL_ACCESS = 0x001F0001;

// A handle of the existing mutex `name`, or null when no process has made it.
HANDLE OpenMutexA(DWORD desired_access, BOOL inherit_handle, const char* name);

// A handle of the mutex `name`, made first when it does not exist yet (two
// processes that make it at the same moment get the same mutex). Only a
// null `security_attributes` and a FALSE `initial_owner` are supported;
// null when the shared memory cannot be made or opened.
HANDLE CreateMutexA(void* security_attributes, BOOL initial_owner, const char* name);

// WAIT_OBJECT_0 or WAIT_ABANDONED with the mutex owned; WAIT_TIMEOUT when
// `milliseconds` (not INFINITE) passed first; WAIT_FAILED for a null handle
// or a failed wait.
DWORD WaitForSingleObject(HANDLE mutex, DWORD milliseconds);

BOOL ReleaseMutex(HANDLE mutex);
BOOL CloseHandle(HANDLE mutex);

#endif  // LORVEX_PORT_NAMED_MUTEX_H_
