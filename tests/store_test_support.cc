/*
 * Lets the store tests watch the library's statements, make its calls fail and compare its results
 * with independent ones. Recording goes through a process-wide SQLite hook that puts a trace on
 * each new connection and appends to one shared list, so a recorder must exist before the
 * connections it watches, and two at a time would mix their texts. Failures come either from
 * triggers in the test database or from an obstacle that is put in the database's place, kept
 * while the calls run and then undone. The round-trip check compares both the stored bytes and the
 * text read back.
 */
#include "store_test_support.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <regex>

#include <lorvex/db_oper.h>
#include <openssl/evp.h>

#include "core/sqlite_db.h"
#include "port/debug_output.h"

namespace {

std::vector<std::string> g_statements;

int Trace(unsigned, void*, void*, void* text) {
  // Replaces a date and time joined by one space, so that expected texts can be written down in
  // advance. A date without a time stays as it is.
  static const std::regex kTime("\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}");
  g_statements.push_back(std::regex_replace(static_cast<const char*>(text), kTime, "<now>"));
  return 0;
}

// SQLite runs this while it opens a connection. Any result other than SQLITE_OK would make that
// open fail.
int TraceConnection(sqlite3* db, const char**, const sqlite3_api_routines*) {
  sqlite3_trace_v2(db, SQLITE_TRACE_STMT, &Trace, nullptr);
  return SQLITE_OK;
}

const char* ObstacleName(Obstacle obstacle) {
  switch (obstacle) {
    case Obstacle::kPathUnset:
      return "no database path";
    case Obstacle::kFileMissing:
      return "a missing database file";
    case Obstacle::kDirectoryInPlace:
      return "a directory in the database's place";
    case Obstacle::kFifoInPlace:
      return "a FIFO in the database's place";
    case Obstacle::kTablesMissing:
      return "the tables missing";
  }
  return "";
}

// Puts `obstacle` in place on `db` and takes it away again.
class ScopedObstacle {
 public:
  // The database and the table list are held by reference, so both must outlive this object.
  ScopedObstacle(const TestDatabase& db, Obstacle obstacle, const std::vector<std::string>& tables)
      : m_db(db), m_obstacle(obstacle), m_tables(tables) {
    switch (m_obstacle) {
      case Obstacle::kPathUnset:
        g_strDBFilePath.Empty();
        break;
      case Obstacle::kFileMissing:
        EXPECT_EQ(0, std::rename(m_db.Path().c_str(), Away().c_str()));
        break;
      case Obstacle::kDirectoryInPlace:
        EXPECT_EQ(0, std::rename(m_db.Path().c_str(), Away().c_str()));
        EXPECT_EQ(0, mkdir(m_db.Path().c_str(), 0700));
        break;
      case Obstacle::kFifoInPlace:
        EXPECT_EQ(0, std::rename(m_db.Path().c_str(), Away().c_str()));
        // A plain read-only open of a FIFO waits for a writer, so a call that opened it that way
        // would hang here instead of returning its code.
        EXPECT_EQ(0, mkfifo(m_db.Path().c_str(), 0600));
        break;
      case Obstacle::kTablesMissing:
        for (const std::string& table : m_tables) {
          m_db.Exec("alter table " + table + " rename to " + table + "_elsewhere");
        }
        break;
    }
  }
  ~ScopedObstacle() {
    switch (m_obstacle) {
      case Obstacle::kFileMissing:
        EXPECT_EQ(0, std::rename(Away().c_str(), m_db.Path().c_str()));
        break;
      case Obstacle::kDirectoryInPlace:
        // The directory has to go before the file comes back, since rename can't put a file over a
        // directory. rmdir also fails, and so reports it, if a call left something inside.
        EXPECT_EQ(0, rmdir(m_db.Path().c_str()));
        EXPECT_EQ(0, std::rename(Away().c_str(), m_db.Path().c_str()));
        break;
      case Obstacle::kFifoInPlace:
        EXPECT_EQ(0, unlink(m_db.Path().c_str()));
        EXPECT_EQ(0, std::rename(Away().c_str(), m_db.Path().c_str()));
        break;
      case Obstacle::kTablesMissing:
        for (const std::string& table : m_tables) {
          m_db.Exec("alter table " + table + "_elsewhere rename to " + table);
        }
        break;
      case Obstacle::kPathUnset:
        break;
    }
    // Runs for each obstacle once the file is back in place. For kPathUnset, which left the file
    // alone, this is the whole repair.
    EXPECT_EQ(1, DB_OPER::SetDBFilePath(m_db.Path()));
  }
  ScopedObstacle(const ScopedObstacle&) = delete;
  ScopedObstacle& operator=(const ScopedObstacle&) = delete;

 private:
  // The name stays in the same directory, because rename does not work across file systems.
  std::string Away() const { return m_db.Path() + ".away"; }

  const TestDatabase& m_db;
  Obstacle m_obstacle;
  const std::vector<std::string>& m_tables;
};

// `byte_format` must give exactly two characters for a byte, as "%02x" turns 10 into "0a", since
// the buffer has room for two and the closing NUL.
std::string HexDigest(const EVP_MD* type, const std::string& bytes, const char* byte_format) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EXPECT_EQ(1, EVP_Digest(bytes.data(), bytes.size(), digest, &length, type, nullptr));
  std::string text;
  for (unsigned int i = 0; i < length; ++i) {
    char hex[3];
    std::snprintf(hex, sizeof(hex), byte_format, digest[i]);
    text += hex;
  }
  return text;
}

}  // namespace

StatementRecorder::StatementRecorder() {
  g_statements.clear();
  sqlite3_auto_extension(reinterpret_cast<void (*)()>(&TraceConnection));
}

// Stops the hook for later connections only. One that is already open keeps its trace and goes on
// adding to the shared list.
StatementRecorder::~StatementRecorder() {
  sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&TraceConnection));
}

// The swap hands over the texts and leaves the shared list empty, so the next call starts from
// here.
std::vector<std::string> StatementRecorder::Take() {
  std::vector<std::string> statements;
  statements.swap(g_statements);
  return statements;
}

DebugOutputCapture::DebugOutputCapture() { SetDebugOutputSink(&Append, this); }

// Takes the sink away so that no later text is appended through a pointer to a destroyed object.
DebugOutputCapture::~DebugOutputCapture() { SetDebugOutputSink(nullptr, nullptr); }

std::vector<std::string> DebugOutputCapture::Take() {
  std::vector<std::string> texts;
  texts.swap(m_texts);
  return texts;
}

void DebugOutputCapture::Append(const char* text, void* capture) {
  static_cast<DebugOutputCapture*>(capture)->m_texts.push_back(text);
}

void RefuseWrites(const TestDatabase& db, const std::string& kind, const std::string& table,
                  const std::string& when) {
  // The trigger fires for each row, so a statement that touches no row is not refused. Its name
  // comes from kind and table, so a second refusal of the same pair fails until AllowWrites drops
  // the first.
  db.Exec("create trigger refuse_" + kind + "_" + table + " before " + kind + " on " + table +
          (when.empty() ? "" : " when " + when) + " begin select raise(abort, 'refused'); end");
}

void RefuseAllWrites(const TestDatabase& db, const std::string& table, const std::string& when) {
  // One condition serves three triggers, but SQLite knows no `new` row in a delete and no `old`
  // row in an insert, so a condition that names either can't be used here.
  for (const char* kind : {"insert", "update", "delete"}) RefuseWrites(db, kind, table, when);
}

void AllowWrites(const TestDatabase& db, const std::string& kind, const std::string& table) {
  db.Exec("drop trigger refuse_" + kind + "_" + table);
}

// A failed ASSERT_EQ returns from this helper alone; the calling test goes on.
void RemoveDatabaseFile(const TestDatabase& db) { ASSERT_EQ(0, std::remove(db.Path().c_str())); }

void ExpectCallCodes(const TestDatabase& db, const std::vector<std::string>& tables,
                     const std::vector<CallCodes>& calls) {
  const auto rows_before = [&] {
    std::vector<std::vector<std::vector<std::string>>> rows;
    for (const std::string& table : tables) rows.push_back(db.Rows("select * from " + table));
    return rows;
  };
  const auto before = rows_before();
  for (const Obstacle obstacle :
       {Obstacle::kPathUnset, Obstacle::kFileMissing, Obstacle::kDirectoryInPlace,
        Obstacle::kFifoInPlace, Obstacle::kTablesMissing}) {
    // The object lives for one round of the loop, so its destructor restores the database before
    // the next obstacle is set up.
    ScopedObstacle in_place(db, obstacle, tables);
    for (const CallCodes& c : calls) {
      const int expected =
          obstacle == Obstacle::kTablesMissing ? c.statement_failed : c.open_failed;
      EXPECT_EQ(expected, c.call()) << c.name << " with " << ObstacleName(obstacle);
    }
  }
  EXPECT_EQ(before, rows_before()) << "a failed call changed the tables";
}

void ExpectAwkwardRoundTrip(const TestDatabase& db, const std::string& what,
                            const std::function<void(const std::string&)>& store,
                            const std::function<std::string()>& stored,
                            const std::function<std::string()>& read) {
  const std::string schema = db.Schema();
  for (const AwkwardValue& value : AwkwardValues()) {
    // The stored bytes are compared before the text read back, which tells a value that was
    // written wrongly from one that was read wrongly.
    store(value.text);
    EXPECT_TRUE(SameBytes(value.text, stored())) << what << ", stored: " << value.label;
    EXPECT_TRUE(SameBytes(value.text, read())) << what << ", read back: " << value.label;
  }
  EXPECT_EQ(schema, db.Schema()) << what;
}

std::string ReferenceMd5(const std::string& bytes) { return HexDigest(EVP_md5(), bytes, "%02x"); }

std::string ReferenceSha1(const std::string& bytes) { return HexDigest(EVP_sha1(), bytes, "%02X"); }

std::uint32_t ReferenceCrc32(const std::string& bytes) {
  // The cast limits the input to less than 4 GiB, the most that zlib takes in one call.
  return static_cast<std::uint32_t>(
      ::crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}
