#ifndef LORVEX_CORE_SQLITE_DB_H_
#define LORVEX_CORE_SQLITE_DB_H_

// The per-call database connection.
//
// Every exported function that touches the database builds one CSQLiteDB on
// its own stack, opens the file named by g_strDBFilePath, runs its
// statements and lets the destructor close it. Each Query and Execute runs
// its statement while holding the machine-wide mutex "Global\SQLiteDBMutex",
// so that one statement at a time runs across every process of the client;
// Close holds it too, as the engine's close may write. The mutex is never
// held between statements, during Open, or across a transaction. No busy
// time-out is set: a statement that meets a lock of another connection fails
// at once. Every connection is in the engine's defensive mode (no direct
// writes to the schema table).
//
// Open, Query and Execute return 0 on success and 1 on failure; on failure
// GetError() holds one of the fixed messages below (bytes in code page 936)
// or, after a failed Query, the engine's own message. Every success empties
// it.

#include <exception>
#include <map>
#include <string>
#include <vector>

#include "lorvex/port/win_types.h"
#include "port/cstring.h"
#include "port/named_mutex.h"

struct sqlite3;

// The rows of one query: one map per row, in the engine's order, from column
// name (matched case-sensitively) to the value's text. NULL reads as "";
// when a row has two columns of one name, the first value is kept.
typedef std::vector<std::map<CStringA, CStringA>> RecordSet;

// The process-wide path of the database file; empty until
// DB_OPER::SetDBFilePath accepts one.
extern CStringA g_strDBFilePath;

// The connection's messages.
extern const char kMsgNoDatabaseFile[];  // 没有找到数据库文件
extern const char kMsgOpenFailed[];      // 打开数据库失败： (the engine's message follows)
extern const char kMsgEmptySql[];        // SQL 语句为空
extern const char kMsgWaitFailed[];      // 调用等待函数失败
extern const char kMsgWaitUnknown[];     // 等待执行SQL语句失败, 错误未知
extern const char kMsgExecuteFailed[];   // 执行SQL语句失败
extern const char kMsgNoRows[];          // 记录集为空
extern const char kMsgEndOfRows[];       // 已经到达记录尾部
extern const char kMsgBadColumn[];       // 列名错误

class CSQLiteDB {
 public:
  // A closed connection that holds a handle of the machine-wide mutex for
  // the accounts that may write the file g_strDBFilePath names (or none,
  // when it can be neither opened nor created, or the existing one is not
  // fit for them: every statement then fails with kMsgWaitFailed).
  CSQLiteDB();
  ~CSQLiteDB();

  CSQLiteDB(const CSQLiteDB&) = delete;
  CSQLiteDB& operator=(const CSQLiteDB&) = delete;

  // Opens g_strDBFilePath read-write. It never creates a file: an empty
  // path or one under which nothing exists fails with kMsgNoDatabaseFile,
  // anything the engine cannot open with kMsgOpenFailed and its message.
  int Open();
  // Closes the database if it is open, holding the mutex meanwhile (a
  // transaction left open is discarded). A failed wait does not keep it
  // open.
  void Close();
  // Whether the database is open and inside a transaction.
  bool IsInTransaction() const;

  // A `sql` that holds a NUL byte is refused by both, with kMsgExecuteFailed,
  // before the mutex is waited for.
  //
  // Runs every statement of `sql` and collects the result rows. After the
  // statement has run, successfully or not, `rows` holds a copy of the rows
  // delivered, the row count is their number and the cursor stands on the
  // first. An empty `sql` or a failed wait leaves everything as it was. An
  // exception while rows are collected (out of memory) stops the engine and
  // is rethrown once the mutex is released.
  int Query(const CStringA& sql, RecordSet& rows);
  // Runs every statement of `sql`, collecting nothing; the rows, count and
  // cursor of the last Query stay as they were.
  int Execute(const CStringA& sql);

  // The engine's row callback of Query: appends one row to the connection.
  static int QueryCallback(void* connection, int columnCount, char** values, char** names);

  // 1 when the cursor moved one row on (also onto the end position), 0 when
  // there are no rows or it already stands at the end.
  int MoveNext();

  // The current row's value of `column`: "" (0) when there is none, with
  // the error text set to kMsgNoRows, kMsgEndOfRows or kMsgBadColumn; an
  // empty `column` leaves the error text alone. The numbers are read as
  // atoi/_atoi64 read decimal text (leading blanks, a sign, the digits up to
  // the first other character), clamped to the type's range.
  CStringA GetFieldValue(const CStringA& column);
  int GetFieldInt(const CStringA& column);
  __int64 GetFieldInt64(const CStringA& column);

  int GetRowCount() const { return m_nRowCount; }
  bool IsAtEnd() const { return m_itRow == m_vecRows.end(); }
  bool IsOpen() const { return m_bOpen != 0; }
  const CStringA& GetError() const { return m_strError; }

 protected:
  // Fails as Query and Execute fail for a `sql` that holds a NUL byte, and
  // runs nothing: for a statement refused before it became text.
  int RefuseStatement();

 private:
  // Waits for the mutex; on failure sets the error text, gives back an
  // abandoned ownership and returns false.
  bool LockMutex();
  // The checks before a statement runs: refuses an empty `sql` or one that
  // holds a NUL byte, then waits for the mutex. On failure sets the error
  // text and returns false; on success the mutex is owned.
  bool BeginStatement(const CStringA& sql);
  // The current row's text of `column`, or null with the error text set.
  const CStringA* FindField(const CStringA& column);

  sqlite3* m_pDB;
  CStringA m_strError;
  int m_bOpen;
  int m_nRowCount;
  RecordSet::iterator m_itRow;
  HANDLE m_hMutex;
  RecordSet m_vecRows;
  std::exception_ptr m_pendingException;  // raised inside QueryCallback
};

// `value` with every byte equal to `quote` doubled, for placing it between
// `quote` characters in a statement; a null `value` gives "". No byte of a
// double-byte character of code page 936 equals a quote, so such
// characters pass unchanged.
CStringA EscapeSqlText(const char* value, char quote);
// The same, appended to `out`.
void AppendEscapedSqlText(const char* value, char quote, std::string& out);

// Whether `path` names an SQLite database whose header gives a UTF-16 text
// encoding; false for anything else (an empty file, a file that is no
// database, anything but a regular file). The header is read through CFile,
// whose close does not drop the locks that connections of this process hold
// on the file.
bool IsUtf16Database(const char* path);

#endif  // LORVEX_CORE_SQLITE_DB_H_
