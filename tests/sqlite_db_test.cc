/*
 * Runs CSQLiteDB against a real database file and pins down its return codes, error texts, cursor
 * movement and reading of text as numbers. A query fills the caller's row set and puts the cursor
 * on the first row; the getters read the row under the cursor until MoveNext passes the last.
 * Execute shares the connection and its error text with Query, but leaves rows and cursor as they
 * were. Query, Execute and Open return 0 for success and 1 for failure, whereas MoveNext returns 1
 * when it has moved.
 */
#include "core/sqlite_db.h"

#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>
#include <lorvex/db_oper.h>

#include "port/file.h"
#include "sqlite_db_fixture.h"
#include "store_test_support.h"
#include "test_database.h"

namespace {

// The messages as GBK bytes, converted here by the C library from their
// UTF-8 texts, independently of the library's own byte strings.
std::string Gbk(const std::string& utf8) {
  // Twice the UTF-8 length is room enough, since GBK takes at most two bytes for a character and
  // UTF-8 at least one. iconv lowers out_left as it writes, so what remains is the unused tail:
  // three Chinese characters are 9 bytes in, 18 reserved and 6 written, and the resize drops the
  // other 12.
  iconv_t converter = iconv_open("GBK", "UTF-8");
  EXPECT_NE(reinterpret_cast<iconv_t>(-1), converter);
  std::string in = utf8;
  std::string out(utf8.size() * 2, '\0');
  char* in_ptr = &in[0];
  char* out_ptr = &out[0];
  size_t in_left = in.size();
  size_t out_left = out.size();
  EXPECT_NE(static_cast<size_t>(-1), iconv(converter, &in_ptr, &in_left, &out_ptr, &out_left));
  iconv_close(converter);
  out.resize(out.size() - out_left);
  return out;
}

// This source has to stay UTF-8, because its literals are the converter's input. ASCII letters
// keep their single byte in GBK, so the messages that name SQL mix one-byte and two-byte
// characters.
TEST(SQLiteDBMessages, AreTheGbkBytesOfTheirTexts) {
  const struct {
    const char* library;
    const char* utf8;
  } kMessages[] = {
      {kMsgNoDatabaseFile, "没有找到数据库文件"},
      {kMsgOpenFailed, "打开数据库失败："},
      {kMsgEmptySql, "SQL 语句为空"},
      {kMsgWaitFailed, "调用等待函数失败"},
      {kMsgWaitUnknown, "等待执行SQL语句失败, 错误未知"},
      {kMsgExecuteFailed, "执行SQL语句失败"},
      {kMsgNoRows, "记录集为空"},
      {kMsgEndOfRows, "已经到达记录尾部"},
      {kMsgBadColumn, "列名错误"},
  };
  for (const auto& message : kMessages) {
    EXPECT_EQ(Gbk(message.utf8), std::string(message.library)) << message.utf8;
  }
}

// The third MoveNext still returns 1, because it moves from p3 to the position after it; the
// fourth has nowhere to go and returns 0. A return of 1 therefore doesn't promise that there is a
// row to read.
TEST_F(SQLiteDBTest, QueryCollectsRowsAndMovesTheCursorToTheEnd) {
  rows_.resize(7);  // whatever the caller's set held is replaced
  ASSERT_EQ(0, QueryPolicies());
  EXPECT_EQ("", connection_.GetError());
  ASSERT_EQ(3, connection_.GetRowCount());
  ASSERT_EQ(3u, rows_.size());
  EXPECT_EQ("p3", rows_[2].at("pol_guid"));

  for (const char* expected : {"p1", "p2", "p3"}) {
    EXPECT_EQ(expected, connection_.GetFieldValue("pol_guid"));
    EXPECT_EQ(1, connection_.MoveNext());
  }
  EXPECT_EQ(0, connection_.MoveNext());
  EXPECT_EQ("", connection_.GetFieldValue("pol_guid"));
  EXPECT_EQ(kMsgEndOfRows, connection_.GetError());
  EXPECT_EQ(0, connection_.GetFieldInt("policy_type"));
  EXPECT_EQ(0, connection_.GetFieldInt64("policy_type"));
}

TEST_F(SQLiteDBTest, GettersReadTextAsTheCRuntimeDoesAndClamp) {
  ASSERT_EQ(0, QueryPolicies());
  // p1: NULL reads as "" and 0.
  EXPECT_EQ("", connection_.GetFieldValue("enable"));
  EXPECT_EQ(0, connection_.GetFieldInt("enable"));
  connection_.MoveNext();
  // p2: leading digits count.
  EXPECT_EQ(12, connection_.GetFieldInt("enable"));
  connection_.MoveNext();
  // p3: beyond int, whole as 64-bit; letters only read as 0.
  EXPECT_EQ(-5000000000LL, connection_.GetFieldInt64("policy_type"));
  // The value is clamped, not cut: keeping just the low 32 bits of -5000000000 would give
  // -705032704.
  EXPECT_EQ(INT_MIN, connection_.GetFieldInt("policy_type"));
  EXPECT_EQ(0, connection_.GetFieldInt("enable"));
}

// The limits are tried on both sides, so that saturation starts exactly one past the largest and
// smallest values. "- 3" reads as 0 because a sign counts only directly before a digit, and the
// long run of zeros before 17 shows that overflow is judged by value, not by the number of digits.
TEST_F(SQLiteDBTest, DecimalReadingFollowsAtoiWithSaturation) {
  static const struct {
    const char* text;
    int as_int;
    long long as_int64;
  } kCases[] = {
      {"42abc", 42, 42},
      {"  -7", -7, -7},
      {"\t\n+15", 15, 15},
      {"abc", 0, 0},
      {"", 0, 0},
      {"- 3", 0, 0},
      {"2147483647", INT_MAX, 2147483647LL},
      {"2147483648", INT_MAX, 2147483648LL},
      {"-2147483648", INT_MIN, -2147483648LL},
      {"-2147483649", INT_MIN, -2147483649LL},
      {"9223372036854775807", INT_MAX, LLONG_MAX},
      {"9223372036854775808", INT_MAX, LLONG_MAX},
      {"-9223372036854775808", INT_MIN, LLONG_MIN},
      {"-99999999999999999999999", INT_MIN, LLONG_MIN},
      {"000000000000000000000017", 17, 17},
  };
  for (const auto& c : kCases) {
    // Each query makes a result of one row and starts on it, so the getters need no MoveNext.
    ASSERT_EQ(
        0, connection_.Query(CStringA("select '") + EscapeSqlText(c.text, '\'') + "' as v", rows_));
    EXPECT_EQ(c.as_int, connection_.GetFieldInt("v")) << '"' << c.text << '"';
    EXPECT_EQ(c.as_int64, connection_.GetFieldInt64("v")) << '"' << c.text << '"';
  }
}

TEST_F(SQLiteDBTest, GetterChecksComeInOrder) {
  // Before any query: no rows.
  EXPECT_EQ("", connection_.GetFieldValue("pol_guid"));
  EXPECT_EQ(kMsgNoRows, connection_.GetError());

  ASSERT_EQ(0, QueryPolicies());
  // A name differing only in case is a missing column.
  EXPECT_EQ("", connection_.GetFieldValue("POL_GUID"));
  EXPECT_EQ(kMsgBadColumn, connection_.GetError());
  // An empty name gives "" and leaves the error text alone.
  EXPECT_EQ(0, connection_.GetFieldInt(""));
  EXPECT_EQ(kMsgBadColumn, connection_.GetError());
  // A success leaves it too.
  EXPECT_EQ("p1", connection_.GetFieldValue("pol_guid"));
  EXPECT_EQ(kMsgBadColumn, connection_.GetError());

  // A select that finds nothing is a success: it returns 0 and empties the set that held three
  // rows. The getters then report that there are no rows, not that the end was reached.
  ASSERT_EQ(0, connection_.Query("select * from sec_policy where 0", rows_));
  EXPECT_EQ(0, connection_.GetRowCount());
  EXPECT_TRUE(rows_.empty());
  EXPECT_EQ(0, connection_.MoveNext());
  EXPECT_EQ(0, connection_.GetFieldInt("pol_guid"));
  EXPECT_EQ(kMsgNoRows, connection_.GetError());
}

// The cursor is moved to p2 first, so that a reset to the first row would show in the last check.
TEST_F(SQLiteDBTest, EmptySqlChangesNothing) {
  ASSERT_EQ(0, QueryPolicies());
  connection_.MoveNext();
  EXPECT_EQ(1, connection_.Query("", rows_));
  EXPECT_EQ(kMsgEmptySql, connection_.GetError());
  EXPECT_EQ(1, connection_.Execute(""));
  EXPECT_EQ(kMsgEmptySql, connection_.GetError());
  EXPECT_EQ(3, connection_.GetRowCount());
  EXPECT_EQ(3u, rows_.size());
  EXPECT_EQ("p2", connection_.GetFieldValue("pol_guid"));
}

TEST_F(SQLiteDBTest, SqlHoldingANulByteIsRefusedWhole) {
  // The length is given because a plain C string would end at the NUL: 23 bytes of delete, the NUL
  // and 9 bytes after it make 33. Run only up to the NUL, the text would be a valid delete, so the
  // count of 3 proves that no part was executed.
  const CStringA sql("delete from sec_policy;\0 select 1", 33);
  EXPECT_EQ(1, connection_.Execute(sql));
  EXPECT_EQ(kMsgExecuteFailed, connection_.GetError());
  EXPECT_EQ(1, connection_.Query(sql, rows_));
  EXPECT_EQ("3", db_.Value("select count(*) from sec_policy"));
}

TEST_F(SQLiteDBTest, ExecuteBetweenQueryAndReadingKeepsTheRows) {
  ASSERT_EQ(0, QueryPolicies());
  connection_.MoveNext();
  // Deleting the rows from the table shows that reading goes on from memory and not from an open
  // statement.
  ASSERT_EQ(0, connection_.Execute("delete from sec_policy"));
  EXPECT_EQ("", connection_.GetError());
  EXPECT_EQ("p2", connection_.GetFieldValue("pol_guid"));
  EXPECT_EQ(3, connection_.GetRowCount());
  EXPECT_EQ("0", db_.Value("select count(*) from sec_policy"));
}

TEST_F(SQLiteDBTest, FailedStatementsReportTheirMessages) {
  EXPECT_EQ(1, connection_.Execute("update no_such_table set a = 1"));
  EXPECT_EQ(kMsgExecuteFailed, connection_.GetError());

  // Query passes on SQLite's own text, while Execute answers with its fixed message whatever the
  // cause.
  EXPECT_EQ(1, connection_.Query("select * from no_such_table", rows_));
  EXPECT_EQ("no such table: no_such_table", connection_.GetError());

  // Rows delivered before the failing statement remain.
  rows_.clear();
  EXPECT_EQ(
      1, connection_.Query("select pol_guid from sec_policy; select * from no_such_table", rows_));
  // The return of 1 doesn't mean an empty result here: the first statement's three rows stay
  // readable, with the cursor on p1.
  EXPECT_EQ(3, connection_.GetRowCount());
  EXPECT_EQ(3u, rows_.size());
  EXPECT_EQ("p1", connection_.GetFieldValue("pol_guid"));
}

TEST_F(SQLiteDBTest, RepeatedColumnNameKeepsTheFirstValue) {
  ASSERT_EQ(0, connection_.Query("select 'first' as file_guid, 'second' as file_guid", rows_));
  EXPECT_EQ("first", connection_.GetFieldValue("file_guid"));
  ASSERT_EQ(1u, rows_.size());
  EXPECT_EQ(1u, rows_[0].size());
}

TEST_F(SQLiteDBTest, ValuesPassByteForByte) {
  const std::string gbk = Gbk("数据库");
  // The value goes in as a blob, and SQLite never treats a blob as equal to text, so the second
  // half of the condition is what finds it. The first half carries raw GBK bytes through the SQL
  // text and matches nothing, which leaves one row.
  db_.Exec("insert into sec_policy(pol_guid) values(X'" + std::string("C4E3BAC3") + "')");
  ASSERT_EQ(0, connection_.Query(CStringA("select pol_guid from sec_policy where pol_guid = '") +
                                     gbk.c_str() + "' or pol_guid = X'C4E3BAC3'",
                                 rows_));
  ASSERT_EQ(1, connection_.GetRowCount());
  EXPECT_EQ(std::string("\xC4\xE3\xBA\xC3"), connection_.GetFieldValue("pol_guid").GetStdString());
}

TEST_F(SQLiteDBTest, LockHeldByAnotherConnectionFailsAtOnce) {
  CSQLiteDB other;
  ASSERT_EQ(0, other.Open());
  ASSERT_EQ(0, other.Execute("begin exclusive transaction"));
  // An exclusive transaction shuts out this reader as well as the writer below. After the commit
  // the same connection works again without being reopened.
  EXPECT_EQ(1, connection_.Query("select * from sec_policy", rows_));
  EXPECT_EQ("database is locked", connection_.GetError());
  EXPECT_EQ(1, connection_.Execute("delete from sec_policy"));
  EXPECT_EQ(kMsgExecuteFailed, connection_.GetError());
  ASSERT_EQ(0, other.Execute("commit transaction"));
  EXPECT_EQ(0, QueryPolicies());
}

TEST(SQLiteDBOpen, NeedsAnExistingFileAndNeverCreatesOne) {
  TestDatabase db;
  const std::string missing = db.Directory() + "/gone.db";
  // The empty file stands only while the path is handed over; removing it afterwards lets Open
  // itself meet the missing file.
  WriteFileBytes(missing, "");
  ASSERT_EQ(1, DB_OPER::SetDBFilePath(missing));
  ASSERT_EQ(0, std::remove(missing.c_str()));

  CSQLiteDB connection;
  EXPECT_EQ(1, connection.Open());
  EXPECT_EQ(kMsgNoDatabaseFile, connection.GetError());
  EXPECT_FALSE(connection.IsOpen());
  EXPECT_FALSE(PathFileExistsA(missing.c_str()));

  // A directory put in the file's place after the path was taken.
  ASSERT_EQ(1, DB_OPER::SetDBFilePath(db.Path()));
  // A directory passes the check for existence, so the failure comes from SQLite and its text
  // follows the library's prefix.
  ASSERT_EQ(0, std::rename(db.Path().c_str(), missing.c_str()));
  ASSERT_EQ(0, mkdir(db.Path().c_str(), 0700));
  EXPECT_EQ(1, connection.Open());
  EXPECT_EQ(std::string(kMsgOpenFailed) + "unable to open database file",
            connection.GetError().GetStdString());

  // The directory has to go first, since rename can't put a file in a directory's place.
  ASSERT_EQ(0, rmdir(db.Path().c_str()));
  ASSERT_EQ(0, std::rename(missing.c_str(), db.Path().c_str()));
  EXPECT_EQ(0, connection.Open());
  EXPECT_TRUE(connection.IsOpen());
  EXPECT_EQ("", connection.GetError());
  // Close may be called again on a closed connection.
  connection.Close();
  EXPECT_FALSE(connection.IsOpen());
  connection.Close();
}

// Doubling byte by byte can't split a GBK character, because the second byte of a pair is 0x40 or
// above and both quote characters lie below that. The wildcards of LIKE and the backslash pass
// unchanged, and a null pointer gives an empty text.
TEST(EscapeSqlText, DoublesOnlyItsQuote) {
  static const struct {
    const char* value;
    char quote;
    const char* expected;
  } kCases[] = {
      {"can't", '\'', "can''t"},
      {"''", '\'', "''''"},
      {"say \"hi\" it's", '"', "say \"\"hi\"\" it's"},
      {"", '\'', ""},
      {"\xc4\xe3'\xba\xc3", '\'', "\xc4\xe3''\xba\xc3"},
      {"no quotes % _ \\", '\'', "no quotes % _ \\"},
  };
  for (const auto& c : kCases) EXPECT_EQ(c.expected, EscapeSqlText(c.value, c.quote)) << c.value;
  EXPECT_EQ("", EscapeSqlText(nullptr, '\''));
}

}  // namespace
