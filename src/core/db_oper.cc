#include "db_oper.h"

#include "core/sqlite_db.h"
#include "port/file.h"

CStringA g_strDBFilePath;

namespace DB_OPER {

int SetDBFilePath(const std::string& path) {
  const CStringA candidate(path);
  // A NUL byte would cut the path short at the file system.
  if (candidate.IsEmpty() || candidate.Find('\0') >= 0 || !PathFileExistsA(candidate.GetString())) {
    return 0;
  }
  g_strDBFilePath = candidate;
  return 1;
}

int ExecuteSqlCmd(const std::string& sql) {
  CSQLiteDB db;
  if (db.Open() != 0) return -1;
  return db.Execute(CStringA(sql));
}

}  // namespace DB_OPER

extern "C" BOOL DllMain(HINSTANCE /*module*/, DWORD /*reason*/, LPVOID /*reserved*/) {
  return TRUE;
}
