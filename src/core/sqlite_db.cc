#include "core/sqlite_db.h"

#include <sqlite3.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <utility>

#include "core/decimal_text.h"
#include "port/file.h"

// The texts in code page 936 bytes; the comments give them in UTF-8.
const char kMsgNoDatabaseFile[] =  // 没有找到数据库文件
    "\xc3\xbb\xd3\xd0\xd5\xd2\xb5\xbd\xca\xfd\xbe\xdd\xbf\xe2\xce\xc4\xbc\xfe";
const char kMsgOpenFailed[] =  // 打开数据库失败：
    "\xb4\xf2\xbf\xaa\xca\xfd\xbe\xdd\xbf\xe2\xca\xa7\xb0\xdc\xa3\xba";
const char kMsgEmptySql[] =  // SQL 语句为空
    "SQL \xd3\xef\xbe\xe4\xce\xaa\xbf\xd5";
const char kMsgWaitFailed[] =  // 调用等待函数失败
    "\xb5\xf7\xd3\xc3\xb5\xc8\xb4\xfd\xba\xaf\xca\xfd\xca\xa7\xb0\xdc";
const char kMsgWaitUnknown[] =  // 等待执行SQL语句失败, 错误未知
    "\xb5\xc8\xb4\xfd\xd6\xb4\xd0\xd0SQL\xd3\xef\xbe\xe4\xca\xa7\xb0\xdc, "
    "\xb4\xed\xce\xf3\xce\xb4\xd6\xaa";
const char kMsgExecuteFailed[] =  // 执行SQL语句失败
    "\xd6\xb4\xd0\xd0SQL\xd3\xef\xbe\xe4\xca\xa7\xb0\xdc";
const char kMsgNoRows[] =  // 记录集为空
    "\xbc\xc7\xc2\xbc\xbc\xaf\xce\xaa\xbf\xd5";
const char kMsgEndOfRows[] =  // 已经到达记录尾部
    "\xd2\xd1\xbe\xad\xb5\xbd\xb4\xef\xbc\xc7\xc2\xbc\xce\xb2\xb2\xbf";
const char kMsgBadColumn[] =  // 列名错误
    "\xc1\xd0\xc3\xfb\xb4\xed\xce\xf3";

namespace {

constexpr const char kMutexName[] = "Global\\SQLiteDBMutex";

struct EngineMessageFree {
  void operator()(char* message) const { sqlite3_free(message); }
};
typedef std::unique_ptr<char, EngineMessageFree> EngineMessage;

// Gives the mutex back on every way out of a statement.
class MutexRelease {
 public:
  explicit MutexRelease(HANDLE mutex) : m_hMutex(mutex) {}
  ~MutexRelease() { ReleaseMutex(m_hMutex); }
  MutexRelease(const MutexRelease&) = delete;
  MutexRelease& operator=(const MutexRelease&) = delete;

 private:
  HANDLE m_hMutex;
};

// The engine reads SQL text up to its first NUL: a text that holds one is
// refused rather than run cut short.
bool HoldsNul(const CStringA& sql) { return sql.Find('\0') >= 0; }

}  // namespace

CSQLiteDB::CSQLiteDB() : m_pDB(nullptr), m_bOpen(0), m_nRowCount(0), m_hMutex(nullptr) {
  m_itRow = m_vecRows.end();
  // The mutex is for the accounts that may write the database.
  const MutexAccess access = {g_strDBFilePath.GetString()};
  m_hMutex = CreateMutexA(&access, FALSE, kMutexName);
}

CSQLiteDB::~CSQLiteDB() {
  Close();
  if (m_hMutex != nullptr) CloseHandle(m_hMutex);
}

int CSQLiteDB::Open() {
  if (g_strDBFilePath.IsEmpty() || !PathFileExistsA(g_strDBFilePath.GetString())) {
    m_strError = kMsgNoDatabaseFile;
    return 1;
  }
  Close();
  // Paths are bytes on this platform: the path goes to the engine as given.
  // READWRITE without CREATE: a file that vanished since the check is not
  // made anew.
  sqlite3* db = nullptr;
  int result = sqlite3_open_v2(g_strDBFilePath.GetString(), &db, SQLITE_OPEN_READWRITE, nullptr);
  // Defensive: no caller's text can write the schema table directly or
  // otherwise corrupt the file on purpose.
  if (result == SQLITE_OK) result = sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  if (result != SQLITE_OK) {
    m_strError = kMsgOpenFailed;
    m_strError += db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(result);
    sqlite3_close(db);
    return 1;
  }
  m_pDB = db;
  m_bOpen = 1;
  m_strError.Empty();
  return 0;
}

void CSQLiteDB::Close() {
  if (m_bOpen == 1) {
    m_bOpen = 0;
    // Closing rolls back a transaction left open and, for the last
    // connection to a WAL database, checkpoints it under an exclusive lock:
    // another process's statement must not meet that lock, so it runs under
    // the mutex like a statement. When the wait fails the database is closed
    // all the same (and the release does nothing).
    WaitForSingleObject(m_hMutex, INFINITE);
    MutexRelease release(m_hMutex);
    sqlite3_close(m_pDB);
    m_pDB = nullptr;
  }
}

bool CSQLiteDB::IsInTransaction() const {
  return m_bOpen == 1 && sqlite3_get_autocommit(m_pDB) == 0;
}

bool CSQLiteDB::LockMutex() {
  const DWORD wait = WaitForSingleObject(m_hMutex, INFINITE);
  if (wait == WAIT_OBJECT_0) return true;
  m_strError = wait == WAIT_FAILED ? kMsgWaitFailed : kMsgWaitUnknown;
  ReleaseMutex(m_hMutex);
  return false;
}

bool CSQLiteDB::BeginStatement(const CStringA& sql) {
  if (sql.IsEmpty()) {
    m_strError = kMsgEmptySql;
    return false;
  }
  if (HoldsNul(sql)) {
    RefuseStatement();
    return false;
  }
  return LockMutex();
}

int CSQLiteDB::RefuseStatement() {
  m_strError = kMsgExecuteFailed;
  return 1;
}

int CSQLiteDB::Query(const CStringA& sql, RecordSet& rows) {
  if (!BeginStatement(sql)) return 1;
  MutexRelease release(m_hMutex);

  m_vecRows.clear();
  m_nRowCount = 0;
  m_pendingException = nullptr;
  char* raw_message = nullptr;
  const int result =
      sqlite3_exec(m_pDB, sql.GetString(), &CSQLiteDB::QueryCallback, this, &raw_message);
  EngineMessage message(raw_message);
  m_itRow = m_vecRows.begin();
  m_nRowCount = static_cast<int>(m_vecRows.size());
  if (m_pendingException) std::rethrow_exception(std::exchange(m_pendingException, nullptr));
  rows = m_vecRows;
  m_strError.Empty();
  if (result != SQLITE_OK) {
    m_strError = message != nullptr ? message.get() : "";
    return 1;
  }
  return 0;
}

int CSQLiteDB::Execute(const CStringA& sql) {
  if (!BeginStatement(sql)) return 1;
  char* raw_message = nullptr;
  int result;
  {
    MutexRelease release(m_hMutex);
    result = sqlite3_exec(m_pDB, sql.GetString(), nullptr, nullptr, &raw_message);
  }
  EngineMessage message(raw_message);
  if (result != SQLITE_OK) {
    m_strError = kMsgExecuteFailed;
    return 1;
  }
  m_strError.Empty();
  return 0;
}

int CSQLiteDB::QueryCallback(void* connection, int columnCount, char** values, char** names) {
  CSQLiteDB* self = static_cast<CSQLiteDB*>(connection);
  // An exception must not unwind through the engine: keep it for Query and
  // stop the statement.
  try {
    std::map<CStringA, CStringA> row;
    for (int i = 0; i < columnCount; ++i) {
      row.emplace(names[i], values[i] != nullptr ? values[i] : "");
    }
    self->m_vecRows.push_back(std::move(row));
    return 0;
  } catch (...) {
    self->m_pendingException = std::current_exception();
    return 1;
  }
}

int CSQLiteDB::MoveNext() {
  if (m_nRowCount == 0 || m_itRow == m_vecRows.end()) return 0;
  ++m_itRow;
  return 1;
}

const CStringA* CSQLiteDB::FindField(const CStringA& column) {
  if (column.IsEmpty()) return nullptr;
  if (m_nRowCount == 0) {
    m_strError = kMsgNoRows;
    return nullptr;
  }
  if (m_itRow == m_vecRows.end()) {
    m_strError = kMsgEndOfRows;
    return nullptr;
  }
  const auto found = m_itRow->find(column);
  if (found == m_itRow->end()) {
    m_strError = kMsgBadColumn;
    return nullptr;
  }
  return &found->second;
}

CStringA CSQLiteDB::GetFieldValue(const CStringA& column) {
  const CStringA* value = FindField(column);
  return value != nullptr ? *value : CStringA();
}

int CSQLiteDB::GetFieldInt(const CStringA& column) {
  const CStringA* value = FindField(column);
  return value != nullptr ? ReadDecimal<int>(value->GetString()) : 0;
}

__int64 CSQLiteDB::GetFieldInt64(const CStringA& column) {
  const CStringA* value = FindField(column);
  return value != nullptr ? ReadDecimal<__int64>(value->GetString()) : 0;
}

void AppendEscapedSqlText(const char* value, char quote, std::string& out) {
  if (value == nullptr) return;
  // Searched within the length taken once, so that a search reads up to the
  // next quote only (a checking strchr, as under the sanitizers, reads the
  // whole rest each time). A NUL quote matches no byte of the text.
  const char* const end = value + std::strlen(value);
  const char* rest = value;
  for (const void* found;
       (found = std::memchr(rest, quote, static_cast<std::size_t>(end - rest))) != nullptr;) {
    const char* const at = static_cast<const char*>(found);
    out.append(rest, at + 1);
    out += quote;
    rest = at + 1;
  }
  out.append(rest, end);
}

CStringA EscapeSqlText(const char* value, char quote) {
  std::string escaped;
  AppendEscapedSqlText(value, quote, escaped);
  return CStringA(std::move(escaped));
}

bool IsUtf16Database(const char* path) {
  CFile file;
  unsigned char header[100] = {};
  const bool read = file.Open(path, CFile::modeRead | CFile::shareDenyNone) &&
                    file.Read(header, sizeof(header)) == static_cast<int>(sizeof(header));
  // The text encoding is the big-endian number at offset 56: 1 UTF-8,
  // 2 UTF-16le, 3 UTF-16be.
  const std::uint32_t encoding = static_cast<std::uint32_t>(header[56]) << 24 |
                                 static_cast<std::uint32_t>(header[57]) << 16 |
                                 static_cast<std::uint32_t>(header[58]) << 8 | header[59];
  return read && std::memcmp(header, "SQLite format 3", 16) == 0 &&
         (encoding == 2 || encoding == 3);
}
