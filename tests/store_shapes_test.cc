// The shapes that every store builds on: statements from named columns,
// column names from a fixed list, look-ups and list transactions.
#include <sqlite3.h>

#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/sqlite_db.h"
#include "store_test_support.h"
#include "stores/lookup.h"
#include "stores/statement.h"
#include "stores/store_connection.h"
#include "stores/transaction.h"
#include "test_database.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

TEST(ColumnValues, BuildsInsertsAndUpdatesInTheOrderAdded) {
  ColumnValues values;
  // Each value has its own risk: a quote that must be doubled, a negative number, a flag written
  // as 1, and a number below the 32-bit minimum of about -2.1 billion, which any narrowing on the
  // way would change.
  values.Text("dept_guid", "it's").Int("n", -7).Flag("on", true).Int64("big", -5000000000);
  EXPECT_EQ(CStringA("insert into t(dept_guid,n,on,big) values('it''s',-7,1,-5000000000)"),
            values.Insert("t").GetText());
  // The condition follows the last value directly, so its text brings its own leading space and
  // its own "where".
  EXPECT_EQ(CStringA("update t set dept_guid='it''s',n=-7,on=1,big=-5000000000 where k = 'a''b'"),
            values.Update("t", FormatSql(" where k = '%s'", std::string("a'b"))).GetText());
}

TEST(ColumnValues, ATextHoldingANulByteMakesAStatementThatIsRefused) {
  ColumnValues values;
  // The length 9 (3 + 1 + 5 bytes) is given because a string built from the bare literal would end
  // at the NUL byte and hold just "cut".
  values.Text("a", std::string("cut\0short", 9));
  ColumnValues plain;
  plain.Text("a", "whole");
  // In the third statement the value is whole and the NUL byte sits in the condition, so this case
  // shows that a refused piece makes the joined statement refused as well.
  for (const Statement& sql :
       {values.Insert("t"), values.Update("t", ""),
        plain.Update("t", FormatSql(" where k = '%s'", std::string("k\0", 2)))}) {
    EXPECT_TRUE(sql.IsRefused());
    EXPECT_EQ(CStringA(), sql.GetText());
  }
  TestDatabase db;
  StoreConnection connection;
  ASSERT_EQ(0, connection.Open());
  // The connection is open, so the 1 comes from the refused statement. The count below would show
  // a row if the text had been cut to "g" and run.
  EXPECT_EQ(1, connection.Execute(ColumnValues()
                                      .Text("group_guid", std::string("g\0x", 3))
                                      .Insert("doc_mutual_visit_dept")));
  EXPECT_EQ("0", db.Value("select count(*) from doc_mutual_visit_dept"));
}

TEST(Statement, ALiteralIsTakenAsWrittenAndPiecesJoinInOrder) {
  // The literal holds a percent sign before a quote and ends in a space. Both must come through,
  // which shows that a plain literal is not read as a format.
  EXPECT_EQ(CStringA("select * from t where name like 'menu_%' "),
            Statement("select * from t where name like 'menu_%' ").GetText());
  const Statement joined =
      "insert into t values(" + FormatSql("'%s', %d", std::string("it's"), 5) + ")";
  EXPECT_FALSE(joined.IsRefused());
  EXPECT_EQ(CStringA("insert into t values('it''s', 5)"), joined.GetText());
}

// A refused statement fails exactly as a text holding a NUL byte fails at
// the connection, without reaching the engine, and leaves the rows of the
// last query where they were.
TEST(Statement, ARefusedOneFailsAsTheConnectionFailsANulByteAndNeverRuns) {
  TestDatabase db;
  db.Exec(
      "insert into doc_mutual_visit_dept values('g', '1'); "
      "insert into doc_mutual_visit_dept values('g', '2')");
  const std::string cut("a\0b", 3);
  // The refused text arrives as a formatted value, as a column value, as the right part of a join
  // and as the left part. The last one would delete both rows if it ran in any form, because of
  // its " or 1", so the final row count would reveal it.
  const Statement refused[] = {
      FormatSql("select * from doc_mutual_visit_dept where dept_guid = '%s'", cut),
      ColumnValues().Text("dept_guid", cut).Insert("doc_mutual_visit_dept"),
      "delete from doc_mutual_visit_dept where dept_guid = " + FormatSql("'%s'", cut),
      FormatSql("delete from doc_mutual_visit_dept where dept_guid = '%s'", cut) + " or 1",
  };
  // The recorder hooks into connections as they open, so it has to exist before the two
  // connections below.
  StatementRecorder recorder;
  // What the connection itself gives for a text with a NUL byte.
  CSQLiteDB plain;
  ASSERT_EQ(0, plain.Open());
  RecordSet untouched;
  // The length 9 takes in the NUL byte after the eight characters of "select 1". The message this
  // leaves behind is the reference for the refused statements in the loop.
  ASSERT_EQ(1, plain.Query(CStringA("select 1\0", 9), untouched));
  const CStringA nul_message = plain.GetError();
  EXPECT_EQ(kMsgExecuteFailed, nul_message);
  StoreConnection connection;
  ASSERT_EQ(0, connection.Open());
  RecordSet rows;
  ASSERT_EQ(0, connection.Query("select * from doc_mutual_visit_dept", rows));
  // MoveNext steps to the second row, whose dept_guid is "2". The checks after the loop can
  // therefore notice both a lost row set and a changed position.
  ASSERT_EQ(1, connection.MoveNext());
  // Drops what has been recorded so far, so that the list compared after the loop holds the loop's
  // statements alone.
  recorder.Take();

  for (const Statement& statement : refused) {
    EXPECT_TRUE(statement.IsRefused());
    EXPECT_EQ(CStringA(), statement.GetText());
    // A working statement before each refused call shows that the connection still runs after the
    // failure before it.
    EXPECT_EQ(0, connection.Execute("select 1"));
    // The output starts as a filled copy, so a Query that cleared it before failing would be
    // noticed.
    RecordSet kept = rows;
    EXPECT_EQ(1, connection.Query(statement, kept));
    EXPECT_EQ(nul_message, connection.GetError());
    EXPECT_EQ(rows, kept);
    EXPECT_EQ(0, connection.Execute("select 1"));
    EXPECT_EQ(1, connection.Execute(statement));
    EXPECT_EQ(nul_message, connection.GetError());
  }
  // Four refused statements with two "select 1" around each give eight texts. A ninth would mean
  // that a refused statement had reached the engine.
  EXPECT_EQ(std::vector<std::string>(std::size(refused) * 2, "select 1"), recorder.Take());
  EXPECT_EQ(2, connection.GetRowCount());
  EXPECT_EQ("2", connection.GetFieldValue("dept_guid"));
  EXPECT_EQ("2", db.Value("select count(*) from doc_mutual_visit_dept"));
}

TEST(ColumnName, OnlyANameOnTheListIsPlacedAndAlwaysTheListsOwnText) {
  static const char* const kAllowed[] = {"pi1", "ps1", "mod_id"};
  // The key is a string of its own, so its characters lie at another address than the list's entry
  // with the same letters.
  const std::string key = "ps1";
  const auto column = ColumnName::FromList(key, kAllowed);
  ASSERT_TRUE(column.has_value());
  EXPECT_EQ(kAllowed[1], column->GetString());
  EXPECT_EQ(CStringA("select ps1 from t where id = 3"),
            FormatSql("select %s from t where id = %d", *column, 3).GetText());
  // The names differ from the list by case, by a trailing space, by an appended statement, by
  // being empty, and by being well formed but not listed.
  for (const char* refused : {"PS1", "ps1 ", "ps1;drop table t", "", "param_id"}) {
    EXPECT_FALSE(ColumnName::FromList(refused, kAllowed).has_value()) << refused;
  }
}

// Gives each look-up test an open connection and three rows. The third dept_guid is -2^63, whose
// absolute value does not fit in 64 bits. The tests rely on the rows being read in the order
// inserted, so that this one comes last.
class LookUpTest : public DatabaseTest {
 protected:
  void SetUp() override {
    db_.Exec(
        "insert into doc_mutual_visit_dept values('g', '1');"
        "insert into doc_mutual_visit_dept values('g', '2');"
        "insert into doc_mutual_visit_dept values('g', '-9223372036854775808');");
    // A fatal failure in SetUp keeps the test body from running, so the tests can take the
    // connection as open.
    ASSERT_EQ(0, connection_.Open());
  }
  StoreConnection connection_;
};

TEST_F(LookUpTest, CountsTheRowsDeliveredAlsoWhenTheQueryFailsPartWay) {
  const LookUp two = RunLookUp(connection_, "select * from doc_mutual_visit_dept limit 2");
  EXPECT_FALSE(two.failed);
  EXPECT_EQ(2, two.rows);
  EXPECT_FALSE(two.FoundOne());

  // abs() of the smallest integer fails on the third row, after two rows.
  const LookUp part_way =
      RunLookUp(connection_, "select abs(cast(dept_guid as integer)) from doc_mutual_visit_dept");
  // Failure and row count are separate facts: Found() is true on the two delivered rows although
  // the look-up broke off. A caller that needs the full result has to look at `failed` too.
  EXPECT_TRUE(part_way.failed);
  EXPECT_EQ(2, part_way.rows);
  EXPECT_TRUE(part_way.Found());

  const LookUp before_any = RunLookUp(connection_, "select * from no_such_table");
  EXPECT_TRUE(before_any.failed);
  EXPECT_EQ(0, before_any.rows);

  EXPECT_TRUE(
      QueryExactlyOneRow(connection_, "select * from doc_mutual_visit_dept where dept_guid = '1'"));
  EXPECT_FALSE(QueryExactlyOneRow(connection_, "select * from doc_mutual_visit_dept"));
}

TEST_F(LookUpTest, UpdateOrInsertWritesByWhatTheLookUpFound) {
  // Only the statement that runs is made.
  int made = 0;
  // Both makers add to the same counter, which is reset for each call. A count of 1 afterwards
  // means that one statement was built and the other was not.
  const auto Save = [&](const std::string& member, const std::string& group) {
    made = 0;
    return UpdateOrInsert(
        connection_,
        FormatSql("select * from doc_mutual_visit_dept where dept_guid = '%s'", member),
        [&] {
          ++made;
          return FormatSql(
              "update doc_mutual_visit_dept set group_guid = '%s' where dept_guid = '%s'", group,
              member);
        },
        [&] {
          ++made;
          return FormatSql("insert into doc_mutual_visit_dept values('%s', '%s')", group, member);
        });
  };
  EXPECT_EQ(WriteOutcome::kUpdated, Save("1", "h"));
  EXPECT_EQ(1, made);
  EXPECT_EQ(WriteOutcome::kInserted, Save("3", "h"));
  EXPECT_EQ(1, made);
  // The trigger stays for the rest of the test and refuses updates only. The calls after the next
  // one end before they reach an update.
  RefuseWrites(db_, "update", "doc_mutual_visit_dept");
  EXPECT_EQ(WriteOutcome::kWriteFailed, Save("1", "x"));
  const auto Unused = [&] {
    ++made;
    return Statement();
  };
  made = 0;
  // The query finds rows, but the last argument turns them down by returning false, so neither
  // maker may be called.
  EXPECT_EQ(WriteOutcome::kRowRefused,
            UpdateOrInsert(connection_, "select * from doc_mutual_visit_dept", Unused, Unused,
                           [] { return false; }));
  EXPECT_EQ(0, made);
  db_.Exec("alter table doc_mutual_visit_dept rename to elsewhere");
  // A failed look-up must not pass for "not found", which would lead to an insert of a member that
  // may already be stored.
  EXPECT_EQ(WriteOutcome::kLookUpFailed, Save("1", "x"));
  EXPECT_EQ(0, made);
  db_.Exec("alter table elsewhere rename to doc_mutual_visit_dept");
  // Member "1" has the group "h" of the first save and not the "x" of the two that failed, and "3"
  // stands last as the one row inserted.
  EXPECT_EQ((Rows{{"h", "1"}, {"g", "2"}, {"g", "-9223372036854775808"}, {"h", "3"}}),
            db_.Rows("select * from doc_mutual_visit_dept"));
}

class TransactionTest : public DatabaseTest {
 protected:
  // Saves each member of `members` as a row of group "g" within one
  // transaction; a member "fail" is refused by the table.
  SaveOutcome Save(const std::vector<std::string>& members, OnItemFailure on_failure) {
    StoreConnection connection;
    // This function returns a value, so it can't use ASSERT_EQ, which returns without one.
    EXPECT_EQ(0, connection.Open());
    return SaveListInTransaction(connection, members, on_failure, [&](const std::string& member) {
      return connection.Execute(
                 FormatSql("insert into doc_mutual_visit_dept values('g', '%s')", member)) == 0;
    });
  }
  Rows Stored() const { return db_.Rows("select dept_guid from doc_mutual_visit_dept"); }

  void SetUp() override {
    RefuseWrites(db_, "insert", "doc_mutual_visit_dept", "new.dept_guid = 'fail'");
  }
};

TEST_F(TransactionTest, CommitsAWholeList) {
  EXPECT_EQ(SaveOutcome::kCommitted, Save({"a", "b"}, OnItemFailure::kAbandon));
  EXPECT_EQ((Rows{{"a"}, {"b"}}), Stored());
  // An empty list is no error: the transaction is begun and committed around nothing.
  EXPECT_EQ(SaveOutcome::kCommitted, Save({}, OnItemFailure::kAbandon));
}

TEST_F(TransactionTest, AnAbandonedListLeavesNothingAndStopsAtTheFailure) {
  EXPECT_EQ(SaveOutcome::kItemFailed, Save({"a", "fail", "c"}, OnItemFailure::kAbandon));
  EXPECT_EQ(Rows{}, Stored());
}

TEST_F(TransactionTest, CommitAnywayKeepsTheItemsBeforeTheFailure) {
  // The table would accept "c", so its absence shows that the list stops at the first failure
  // under this policy too. The result still reports the failed item although "a" was committed.
  EXPECT_EQ(SaveOutcome::kItemFailed, Save({"a", "fail", "c"}, OnItemFailure::kCommitAnyway));
  EXPECT_EQ(Rows{{"a"}}, Stored());
}

TEST_F(TransactionTest, AnExceptionLeavesWithoutACommit) {
  {
    StoreConnection connection;
    ASSERT_EQ(0, connection.Open());
    const std::vector<std::string> members = {"a", "throw"};
    // This policy is the one that commits after a failed item, so an empty table afterwards shows
    // that an exception is not handled as a failed item.
    EXPECT_THROW(SaveListInTransaction(connection, members, OnItemFailure::kCommitAnyway,
                                       [&](const std::string& member) {
                                         if (member == "throw") throw std::runtime_error(member);
                                         return connection.Execute(
                                                    FormatSql("insert into doc_mutual_visit_dept "
                                                              "values('g', '%s')",
                                                              member)) == 0;
                                       }),
                 std::runtime_error);
  }
  EXPECT_EQ(Rows{}, Stored());
}

TEST_F(TransactionTest, ACommitThatMeetsAReaderFailsAndKeepsNothing) {
  sqlite3* reader = nullptr;
  ASSERT_EQ(SQLITE_OK,
            sqlite3_open_v2(db_.Path().c_str(), &reader, SQLITE_OPEN_READWRITE, nullptr));
  // The reader needs a row to stop at: a step that finds none ends the statement and gives up its
  // lock.
  db_.Exec("insert into sec_policy(pol_guid) values('held')");
  sqlite3_stmt* held = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_prepare_v2(reader, "select * from sec_policy", -1, &held, nullptr));
  ASSERT_EQ(SQLITE_ROW, sqlite3_step(held));  // holds a shared lock until reset

  // With a rollback journal, SQLite lets a writer insert beside a reader's shared lock, but the
  // commit needs the exclusive lock. The failure therefore appears at the last step and not at the
  // item.
  EXPECT_EQ(SaveOutcome::kCommitFailed, Save({"a"}, OnItemFailure::kAbandon));
  // The statement goes first, because sqlite3_close refuses a connection that still has one, and
  // the lock would then stay.
  sqlite3_finalize(held);
  sqlite3_close(reader);
  EXPECT_EQ(Rows{}, Stored());
  EXPECT_EQ(SaveOutcome::kCommitted, Save({"a"}, OnItemFailure::kAbandon));
}

TEST_F(TransactionTest, ABeginThatFailsWritesNothing) {
  StoreConnection connection;
  ASSERT_EQ(0, connection.Open());
  // SQLite does not nest transactions with begin, so the begin inside SaveListInTransaction fails
  // while this one is open.
  ASSERT_EQ(0, connection.Execute("begin transaction;"));
  bool saved = false;
  EXPECT_EQ(SaveOutcome::kBeginFailed,
            SaveListInTransaction(connection, std::vector<int>{1}, OnItemFailure::kAbandon,
                                  [&](int) { return saved = true; }));
  EXPECT_FALSE(saved);
}

}  // namespace
