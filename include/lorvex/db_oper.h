#ifndef LORVEX_DB_OPER_H_
#define LORVEX_DB_OPER_H_

// Naming the database file, and running any SQL text against it.
//
// Every call of the library may be made from any thread, except in a child
// that a process with several threads forked: such a child may not call the
// library before it calls exec. Another thread may have been inside the
// engine at the fork, and a lock that it held there (of the engine's memory
// allocator) stays locked in the child for ever; the library's own mutex
// does not hold a child up.

#include <string>

#include "lorvex/lorvex_export.h"
#include "lorvex/port/win_types.h"

namespace DB_OPER {

// Names the database file for every later call of this process. The path is
// taken byte for byte (not trimmed or made absolute; a relative path is
// resolved each time a connection opens it) and the file is not opened.
// Returns 1 when the path is taken, 0 when it is empty, it names no regular
// file (nothing, a directory, a FIFO, a socket, a device: refused without
// opening it), or it is a database whose text encoding is UTF-16 (texts are
// bytes in the system's code page); the earlier path then stays in use. An
// empty file, or any other regular file, is taken. Not synchronised: set it
// before other threads call into the library.
//
// The machine-wide mutex of the database's calls is the file
// "lorvex-mutex.Global.SQLiteDBMutex" beside the database (in its directory,
// symbolic links resolved), made at the first call: only the accounts that
// may write the database may use it.
LORVEX_EXPORT int SetDBFilePath(const std::string& path);

// Runs `sql`, one statement or several, under the machine-wide mutex; rows
// that it produces are dropped. The engine's defensive mode is on: a text
// cannot write the schema table.
//
// Returns 0 when the text ran and -1 when the database cannot be opened.
// Returns 1 when the text is empty, the mutex wait failed or a statement
// failed (the statements before that one stay done, unless they are inside
// a transaction that the text began), or when the text left a transaction
// open (it is discarded as the call closes the database).
LORVEX_EXPORT int ExecuteSqlCmd(const std::string& sql);

}  // namespace DB_OPER

// The module entry: returns TRUE for every reason and does nothing else.
// There is no loader call of it on this platform; the path starts empty
// through static initialisation whenever the library is loaded.
extern "C" LORVEX_EXPORT BOOL DllMain(HINSTANCE module, DWORD reason, LPVOID reserved);

#endif  // LORVEX_DB_OPER_H_
