/*
 * Gives tests a throwaway SQLite database, child processes, a switchable time zone and whole-file
 * access. The constructor builds the database from the schema and then points DB_OPER at it, so
 * code under test and raw queries share one file. Exec and Rows open and close their own
 * connection on each call, and Value and Schema are built on Rows. SQL errors found here are
 * recorded as non-fatal test failures, so the calling code carries on.
 */
#include "test_database.h"

#include <sqlite3.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include <lorvex/db_oper.h>

namespace {

sqlite3* OpenRaw(const std::string& path) {
  sqlite3* db = nullptr;
  // Without SQLITE_OPEN_CREATE a missing database is reported instead of being created empty. The
  // caller must close the returned handle.
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << "cannot open " << path;
  }
  // Other processes of a test may be writing; wait for them here rather
  // than failing the check itself.
  sqlite3_busy_timeout(db, 30000);
  return db;
}

}  // namespace

TestDatabase::TestDatabase() {
  std::string pattern = (std::filesystem::temp_directory_path() / "lorvex-test-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place, so pattern holds the real directory name afterwards.
  if (mkdtemp(&pattern[0]) == nullptr) ADD_FAILURE() << "mkdtemp failed";
  m_directory = pattern;
  m_path = m_directory + "/client.db";

  sqlite3* db = nullptr;
  sqlite3_open_v2(m_path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  char* message = nullptr;
  if (sqlite3_exec(db, ReadFileBytes(LORVEX_TEST_SCHEMA).c_str(), nullptr, nullptr, &message) !=
      SQLITE_OK) {
    ADD_FAILURE() << "schema: " << (message ? message : "");
  }
  sqlite3_free(message);
  sqlite3_close(db);
  EXPECT_EQ(1, DB_OPER::SetDBFilePath(m_path));
}

TestDatabase::~TestDatabase() {
  std::error_code ignored;
  // The error_code overload reports failure without throwing, which matters in a destructor.
  // Removing the directory also takes any journal or mutex files beside the database.
  std::filesystem::remove_all(m_directory, ignored);
}

void TestDatabase::Exec(const std::string& sql) const {
  sqlite3* db = OpenRaw(m_path);
  char* message = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    ADD_FAILURE() << sql << ": " << (message ? message : "");
  }
  sqlite3_free(message);
  sqlite3_close(db);
}

std::vector<std::vector<std::string>> TestDatabase::Rows(const std::string& sql) const {
  std::vector<std::vector<std::string>> rows;
  sqlite3* db = OpenRaw(m_path);
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db);
  }
  // A failed prepare leaves statement null, so the loop is skipped and the result is empty.
  while (statement != nullptr && sqlite3_step(statement) == SQLITE_ROW) {
    std::vector<std::string> row;
    for (int i = 0; i < sqlite3_column_count(statement); ++i) {
      // The type is read before the value, because fetching a number as a blob converts it to
      // text.
      if (sqlite3_column_type(statement, i) == SQLITE_NULL) {
        row.push_back("NULL");
      } else {
        // SQLite returns a null pointer for a zero-length value, hence the "" fallback. Passing
        // the byte count keeps embedded zero bytes.
        const auto* text = static_cast<const char*>(sqlite3_column_blob(statement, i));
        row.emplace_back(text != nullptr ? text : "",
                         static_cast<size_t>(sqlite3_column_bytes(statement, i)));
      }
    }
    rows.push_back(std::move(row));
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return rows;
}

std::string TestDatabase::Value(const std::string& sql) const {
  const auto rows = Rows(sql);
  if (rows.size() != 1 || rows[0].size() != 1) {
    ADD_FAILURE() << sql << ": " << rows.size() << " rows";
    return std::string();
  }
  return rows[0][0];
}

std::string TestDatabase::Schema() const {
  std::string schema;
  // Ordering by name makes two schema texts comparable whatever order the objects were created in.
  for (const auto& row : Rows("select type, name, sql from sqlite_master order by name")) {
    for (const auto& value : row) schema += value + "\n";
  }
  return schema;
}

pid_t ForkChild(const std::function<int()>& body) {
  // Empties the stdio buffers first, or the child would inherit pending output and could print it
  // again.
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    int status = 1;
    try {
      status = body();
    } catch (...) {
      // An escaping exception becomes exit status 99. Only the low 8 bits of a status reach the
      // parent, so 256 would read as 0.
      status = 99;
    }
    _exit(status);
  }
  return child;
}

int WaitChild(pid_t child) {
  int status = 0;
  if (waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

ScopedTimeZone::ScopedTimeZone(const char* zone) {
  const char* old = getenv("TZ");
  // Remembers whether TZ was set at all, since an unset TZ and an empty one differ. The value is
  // copied before setenv can invalidate the pointer.
  m_had = old != nullptr;
  if (m_had) m_old = old;
  setenv("TZ", zone, 1);
  tzset();
}

ScopedTimeZone::~ScopedTimeZone() {
  if (m_had) {
    setenv("TZ", m_old.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}
