#include "lorvex/db_oper.h"

#include "core/sqlite_db.h"
#include "port/file.h"

CStringA g_strDBFilePath;

namespace DB_OPER {

int SetDBFilePath(const std::string& path) {
  const CStringA candidate(path);
  // A NUL byte would cut the path short at the file system. Anything but a
  // regular file is no database, and the engine's open of a FIFO would wait
  // for a writer. Texts are stored as bytes: a UTF-16 database would
  // silently replace the bytes of every text that is not UTF-8.
  if (candidate.IsEmpty() || candidate.Find('\0') >= 0 || !IsRegularFile(candidate.GetString()) ||
      IsUtf16Database(candidate.GetString())) {
    return 0;
  }
  g_strDBFilePath = candidate;
  return 1;
}

int ExecuteSqlCmd(const std::string& sql) {
  CSQLiteDB db;
  if (db.Open() != 0) return -1;
  const int result = db.Execute(CStringA(sql));
  // Closing the connection discards a transaction that the text left open:
  // what it did is lost, so it did not run.
  return result == 0 && db.IsInTransaction() ? 1 : result;
}

}  // namespace DB_OPER

extern "C" BOOL DllMain(HINSTANCE /*module*/, DWORD /*reason*/, LPVOID /*reserved*/) {
  return TRUE;
}
