/*
 * Exercises the DOC_SAFE functions against a test database: authorized files with their computer
 * links, menu items, and the two mutual-visit lists. A case stores rows through the library or
 * with plain SQL, calls a function, and compares its return code and the rows left behind, which
 * it reads with SQL of its own. Failures are brought about from outside the library, by refused
 * writes, an authorizer on new connections, a second connection holding a lock, or a view that
 * breaks part way. The cases also fix how far a failed call gets: saving files runs in one
 * transaction, while menu updates and list changes take effect one by one.
 */
#include <sqlite3.h>

#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <lorvex/doc_safe.h>

#include "core/record_of.h"
#include "store_records.h"
#include "store_test_support.h"
#include "test_database.h"

namespace {

using DOC_SAFE::AuthFileList;
using Local_DB::DocAuthorizationFile;
using Local_DB::DocUserConfig;
typedef std::vector<std::vector<std::string>> Rows;
typedef std::vector<std::string> Statements;

constexpr char kFiles[] = "doc_authorization_file";
// AWriteRefusedForTheMiddleFileStopsTheWalkAndCommitsWhatCameBefore compares pointers to this
// array, so its table of cases must use this constant and not a second literal with the same text.
constexpr char kLinks[] = "doc_authorization_file_link_computer";

// The record's values in the order of the table's columns, as stored text.
std::vector<std::string> FileColumns(const DocAuthorizationFile& f) {
  // The tests compare this with "select *", so the order here must follow the table's columns.
  // Numbers become decimal text because the rows are read as text.
  return {f.file_guid,
          f.file_name,
          std::to_string(f.file_level),
          f.file_path,
          f.server_file_path,
          std::to_string(f.file_size),
          f.encrypt_algorithm,
          f.encrypt_identity,
          f.original_file_identity,
          f.password,
          f.auth_time,
          f.computer_guid,
          std::to_string(f.flag_clipboard),
          std::to_string(f.flag_use_day),
          std::to_string(f.flag_destroy),
          std::to_string(f.flag_modify),
          std::to_string(f.flag_open),
          std::to_string(f.flag_print),
          std::to_string(f.flag_print_count),
          std::to_string(f.use_count),
          f.begin_work_time,
          f.upload_file_identity,
          f.dept_guid};
}
std::vector<std::string> FileColumns(const KtHandle<DocAuthorizationFile>& file) {
  // RecordOf throws KtNullHandleException for an empty handle, so a missing record ends the test
  // instead of being read.
  return FileColumns(RecordOf(file));
}

// The link row that saving `file` with `revoked` writes.
std::vector<std::string> LinkColumns(const KtHandle<DocAuthorizationFile>& file, bool revoked) {
  // The receive status is "0" whatever the row held before, since a save starts it anew.
  return {file->file_guid, file->computer_guid, "0", revoked ? "1" : "0"};
}

// `text` as an SQL text literal, for rows that a test stores itself.
std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) {
    quoted += c;
    // A quote inside an SQL literal is written twice: it's becomes 'it''s'.
    if (c == '\'') quoted += '\'';
  }
  return quoted + "'";
}

// Another connection stopped in the middle of a select: it holds the file's
// shared lock until it goes, so no other connection can commit meanwhile.
class ReaderInTheMiddleOfASelect {
 public:
  explicit ReaderInTheMiddleOfASelect(const TestDatabase& db) {
    EXPECT_EQ(SQLITE_OK, sqlite3_open_v2(db.Path().c_str(), &m_db, SQLITE_OPEN_READWRITE, nullptr));
    EXPECT_EQ(SQLITE_OK,
              sqlite3_prepare_v2(m_db, "select * from sqlite_master", -1, &m_statement, nullptr));
    // One step and no reset leaves the select open on its first row, which is what keeps the lock.
    // sqlite_master has a row for each table, so there is a row to stop at even when the tables
    // themselves are empty.
    EXPECT_EQ(SQLITE_ROW, sqlite3_step(m_statement));
  }
  ~ReaderInTheMiddleOfASelect() {
    // The statement has to go first: sqlite3_close refuses to close a connection with an
    // unfinalized statement, and the lock would then outlive this object.
    sqlite3_finalize(m_statement);
    sqlite3_close(m_db);
  }
  // A copy would finalize the same statement and close the same connection a second time.
  ReaderInTheMiddleOfASelect(const ReaderInTheMiddleOfASelect&) = delete;
  ReaderInTheMiddleOfASelect& operator=(const ReaderInTheMiddleOfASelect&) = delete;

 private:
  sqlite3* m_db = nullptr;
  sqlite3_stmt* m_statement = nullptr;
};

// Makes the engine refuse, on every connection opened while it lives, each
// statement that asks for `action` on `name`: SQLITE_READ of a table (while
// an insert of plain values into it still runs) or SQLITE_TRANSACTION of
// "BEGIN" or "COMMIT". The statement fails as it is prepared.
class ScopedRefusal {
 public:
  ScopedRefusal(int action, const std::string& name) {
    // sqlite3_auto_extension takes a function and no argument for it, so the refusal is kept in
    // static members. Two objects alive at once would overwrite each other's action and name. Both
    // members are set before the function is registered.
    s_action = action;
    s_name = name;
    // SQLite calls the registered function for each connection that the process opens from now on;
    // connections already open are not touched. The cast gives it the argumentless type that the
    // interface declares.
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(&Install));
  }
  // Cancelling affects later connections only; one opened during the refusal keeps its authorizer
  // until it closes.
  ~ScopedRefusal() { sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&Install)); }
  ScopedRefusal(const ScopedRefusal&) = delete;
  ScopedRefusal& operator=(const ScopedRefusal&) = delete;

 private:
  static int Install(sqlite3* db, const char**, const sqlite3_api_routines*) {
    // The authorizer is asked about each action while a statement is compiled, which is why a
    // refused statement never starts to run.
    sqlite3_set_authorizer(db, &Authorize, nullptr);
    return SQLITE_OK;
  }
  static int Authorize(void*, int action, const char* name, const char*, const char*, const char*) {
    // SQLite passes the table for SQLITE_READ and the operation for SQLITE_TRANSACTION as the
    // first text, and null for actions that have none, so null is ruled out before the comparison.
    return action == s_action && name != nullptr && s_name == name ? SQLITE_DENY : SQLITE_OK;
  }

  static int s_action;
  static std::string s_name;
};

int ScopedRefusal::s_action = 0;
std::string ScopedRefusal::s_name;

// The functions of the two mutual-visit lists, which do the same on their own
// tables.
struct MutualVisitCalls {
  const char* name;
  const char* table;
  const char* member_column;
  int (*save)(const std::string& group_guid, const std::string& member);
  int (*get)(std::vector<std::string>& members);
  int (*clear)();
  const char* function_names[3];  // save, get, clear
};

// The order matters: some tests pick an entry by its index, and ClearEmptiesItsOwnListOnly expects
// the departments to be cleared before the computers.
const MutualVisitCalls kMutualVisitCalls[] = {
    {"departments",
     "doc_mutual_visit_dept",
     "dept_guid",
     &DOC_SAFE::SaveDepMutualVisitList,
     &DOC_SAFE::GetDepMutualVisitList,
     &DOC_SAFE::ClearDepMutualVisitList,
     {"SaveDepMutualVisitList", "GetDepMutualVisitList", "ClearDepMutualVisitList"}},
    {"computers",
     "doc_mutual_visit_computer",
     "computer_guid",
     &DOC_SAFE::SaveComputerMutualVisitList,
     &DOC_SAFE::GetComputerMutualVisitList,
     &DOC_SAFE::ClearComputerMutualVisitList,
     {"SaveComputerMutualVisitList", "GetComputerMutualVisitList", "ClearComputerMutualVisitList"}},
};

class DocSafeTest : public DatabaseTest {
 protected:
  // Sorted by file_guid, so expected rows must be listed in that order and not in the order of
  // saving.
  Rows Files() const { return db_.Rows("select * from doc_authorization_file order by file_guid"); }
  Rows Links() const {
    return db_.Rows("select * from doc_authorization_file_link_computer order by file_guid");
  }
  // With both tables empty, SQLite numbers new rows from 1 again. The round-trip test depends on
  // this when it looks for its rows at rowid 1 and 2.
  void ClearFiles() const {
    db_.Exec(
        "delete from doc_authorization_file; delete from doc_authorization_file_link_computer");
  }

  void InsertItem(const std::string& name, const std::string& value) const {
    db_.Exec("insert into doc_user_config values(" + Quoted(name) + ", " + Quoted(value) + ")");
  }
  // Sorted by rowid, which is the order of insertion here, so a row that was deleted and added
  // again instead of updated would show up at the end.
  Rows Items() const { return db_.Rows("select * from doc_user_config order by rowid"); }

  Rows Pairs(const MutualVisitCalls& list) const {
    return db_.Rows(std::string("select group_guid, ") + list.member_column + " from " +
                    list.table + " order by rowid");
  }
  void InsertPair(const MutualVisitCalls& list, const std::string& group,
                  const std::string& member) const {
    db_.Exec(std::string("insert into ") + list.table + " values(" + Quoted(group) + ", " +
             Quoted(member) + ")");
  }

  // Makes reading `list` fail at its row whose member is "unreadable", after
  // the rows before it have been delivered; rows are still added as usual.
  void FailReadingAtUnreadableMember(const MutualVisitCalls& list) const {
    // A view takes over the table's name, and its trigger passes inserts on to the renamed table.
    // For "unreadable" the argument of abs() is 10 - 9223372036854775807 - 11 =
    // -9223372036854775808, whose absolute value does not fit 64 bits, so SQLite raises an error
    // at that row and not before. The stored rows can still be read from the table ending in
    // "_rows".
    const std::string table = list.table;
    const std::string member = list.member_column;
    // abs() of the smallest integer overflows; length('unreadable') is 10.
    db_.Exec("alter table " + table + " rename to " + table + "_rows;" + "create view " + table +
             " as select group_guid, case when " + member + " = 'unreadable' then abs(length(" +
             member + ") - 9223372036854775807 - 11) else " + member + " end as " + member +
             " from " + table + "_rows;" + "create trigger " + table +
             "_add instead of insert on " + table + " begin insert into " + table +
             "_rows values(new.group_guid, new." + member + "); end;");
  }
};

TEST(DocSafeRecords, StartEmptyAndNameThemselvesInTheNullHandleException) {
  // The zeros stand at the numeric fields: file_level, file_size, and the run from flag_clipboard
  // to use_count. A field left without an initial value would show up here.
  const KtHandle<DocAuthorizationFile> file(new DocAuthorizationFile);
  EXPECT_EQ((std::vector<std::string>{"",  "",  "0", "",  "",  "0", "",  "",  "", "", "", "",
                                      "0", "0", "0", "0", "0", "0", "0", "0", "", "", ""}),
            FileColumns(file));
  const KtHandle<DocUserConfig> item(new DocUserConfig);
  EXPECT_EQ("", item->item_name);
  EXPECT_EQ("", item->item_value);

  const KtHandle<DocAuthorizationFile> no_file;
  // Caught by hand because the text that the exception carries is compared too; EXPECT_THROW, used
  // below, checks the type alone.
  try {
    RecordOf(no_file);
    ADD_FAILURE() << "no exception";
  } catch (const KtNullHandleException& e) {
    EXPECT_EQ(
        "struct Local_DB::DocAuthorizationFile *__thiscall HandleBase<struct "
        "Local_DB::DocAuthorizationFile>::operator ->(void) const",
        e.Function());
  }
  const KtHandle<DocUserConfig> no_item;
  EXPECT_THROW(RecordOf(no_item), KtNullHandleException);
}

TEST_F(DocSafeTest, EveryCallReportsItsFailuresWithItsOwnCode) {
  DebugOutputCapture debugger;
  // Replaces the code when the vector's size has changed, so a call that returns the right code
  // but touches the caller's vector still fails the check.
  const auto kept_vector = [](int code, std::size_t size, std::size_t expected) {
    return size == expected ? code : kOutputDisturbed;
  };
  // The two numbers that close each entry are the codes expected when the database cannot be
  // opened and when it opens but the call's work on it fails. Where both are 0, the caller cannot
  // tell these failures from finding nothing.
  std::vector<CallCodes> calls = {
      {"SaveAuthFilesInfor",
       [] {
         return DOC_SAFE::SaveAuthFilesInfor({{MakeAuthFile("f1", 1), true}});
       },
       -2, -1},
      // These two return only a list: 0 stands for an empty one with nothing
      // written to the debugger, -2 and -1 for one after "open fail" and
      // "auth fail".
      {"GetAllAuthFileInfor",
       [&] {
         // The call must come before Take(), which collects what has been written to the debugger
         // up to that point.
         const AuthFileList files = DOC_SAFE::GetAllAuthFileInfor("");
         return files.empty() && debugger.Take().empty() ? 0 : kOutputDisturbed;
       },
       0, 0},
      {"GetAllAuthFileIdentify",
       [&] {
         const std::vector<std::string> identities = DOC_SAFE::GetAllAuthFileIdentify("comp-1");
         // Taken before the list is examined, so an early return leaves no text behind to be
         // mistaken for that of the next call.
         const std::vector<std::string> texts = debugger.Take();
         if (!identities.empty()) return kOutputDisturbed;
         if (texts == std::vector<std::string>{"open fail"}) return -2;
         if (texts == std::vector<std::string>{"auth fail"}) return -1;
         return kOutputDisturbed;
       },
       -2, -1},
      {"GetAuthFileRightsByFID",
       [] {
         __int64 identity = 1001;
         // Starting at 9 shows that the zeros were written by the failing call and were not simply
         // left there.
         int clipboard = 9, print = 9, print_count = 9;
         const int code = DOC_SAFE::GetAuthFileRightsByFID(identity, clipboard, print, print_count);
         return clipboard == 0 && print == 0 && print_count == 0 && identity == 1001
                    ? code
                    : kOutputDisturbed;
       },
       0, 0},
      {"GetMenuConfig",
       [&] {
         // The vector starts with one item, so a size of 1 afterwards means that the failed read
         // neither added an item nor cleared the vector.
         std::vector<KtHandle<DocUserConfig>> items = {MakeMenuItem("menu_kept", "1")};
         const int code = DOC_SAFE::GetMenuConfig(items);
         return kept_vector(code, items.size(), 1);
       },
       0, 0},
      {"UpdateMenuConfig",
       [] {
         return DOC_SAFE::UpdateMenuConfig({MakeMenuItem("menu_a", "x"), MakeMenuItem("b", "y")});
       },
       -2, 0},
  };
  for (const MutualVisitCalls& list : kMutualVisitCalls) {
    // The lambdas outlive this loop. That works because list refers to an element of an array at
    // namespace scope, and kept_vector, captured by the get entry, lives until the end of the
    // test.
    calls.push_back(
        {list.function_names[0], [&list] { return list.save("group", "member"); }, -2, -1});
    calls.push_back({list.function_names[1],
                     [&list, &kept_vector] {
                       std::vector<std::string> members = {"kept"};
                       const int code = list.get(members);
                       return kept_vector(code, members.size(), 1);
                     },
                     -2, -1});
    calls.push_back({list.function_names[2], [&list] { return list.clear(); }, -2, -1});
  }

  // Rows are put in every table first, so that an empty answer comes from the failure and not from
  // an empty table.
  ASSERT_EQ(1, DOC_SAFE::SaveAuthFilesInfor({{MakeAuthFile("f1", 1), false}}));
  InsertItem("menu_a", "1");
  for (const MutualVisitCalls& list : kMutualVisitCalls) InsertPair(list, "group", "member");
  // Discards what the preparation wrote, so the first call to be checked starts with no text
  // waiting.
  debugger.Take();
  ExpectCallCodes(
      db_,
      {kFiles, kLinks, "doc_user_config", "doc_mutual_visit_dept", "doc_mutual_visit_computer"},
      calls);
}

// With the file gone, a call that opened the database would return -2 for SaveAuthFilesInfor and
// UpdateMenuConfig alike. Getting -3 shows that the list is checked first.
TEST_F(DocSafeTest, AnEmptyListIsAnsweredBeforeTheDatabaseIsOpened) {
  RemoveDatabaseFile(db_);
  EXPECT_EQ(-3, DOC_SAFE::SaveAuthFilesInfor({}));
  EXPECT_EQ(-3, DOC_SAFE::UpdateMenuConfig({}));
}

TEST_F(DocSafeTest, StatementsReachTheEngineAsTheStoreWritesThem) {
  StatementRecorder recorder;
  // MakeAuthFile derives the values from its version number: version 1 gives 'name-1', file_level
  // 11 and on to use_count 19, version 2 gives 'name-2' and 21 to 29. No two numbers in a record
  // are equal, so a value placed in the wrong column shows. The file size, 5000000001, does not
  // fit 32 bits.
  const KtHandle<DocAuthorizationFile> first = MakeAuthFile("f1", 1);
  ASSERT_EQ(1, DOC_SAFE::SaveAuthFilesInfor({{first, true}}));
  EXPECT_EQ((Statements{
                "begin transaction;",
                "select file_guid from doc_authorization_file where file_guid = 'f1'",
                "insert into doc_authorization_file(file_guid,file_name,file_level,file_path,"
                "server_file_path,file_size,encrypt_algorithm,encrypt_identity,"
                "original_file_identity,password,auth_time,computer_guid,flag_clipboard,"
                "flag_use_day,flag_destroy,flag_modify,flag_open,flag_print,flag_print_count,"
                "use_count,begin_work_time,upload_file_identity,dept_guid) "
                "values('f1','name-1',11,'path-1','server-1',5000000001,'alg-1','enc-1','1001',"
                "'pw-1','auth-1','comp-1',12,13,14,15,16,17,18,19,'begin-1','up-1','dept-1')",
                "select file_guid from doc_authorization_file_link_computer where file_guid = "
                "'f1'",
                "insert into doc_authorization_file_link_computer(file_guid, computer_guid, "
                "receive_status, revocation_status) values('f1', 'comp-1', 0, 1)",
                "commit transaction;",
            }),
            recorder.Take());

  // Same key, other version: both look-ups now find a row, so both writes turn from insert into
  // update, and the computer of the link changes from comp-1 to comp-2.
  const KtHandle<DocAuthorizationFile> second = MakeAuthFile("f1", 2);
  ASSERT_EQ(1, DOC_SAFE::SaveAuthFilesInfor({{second, false}}));
  EXPECT_EQ((Statements{
                "begin transaction;",
                "select file_guid from doc_authorization_file where file_guid = 'f1'",
                "update doc_authorization_file set file_name='name-2',file_level=21,"
                "file_path='path-2',server_file_path='server-2',file_size=5000000002,"
                "encrypt_algorithm='alg-2',encrypt_identity='enc-2',original_file_identity='1002',"
                "password='pw-2',auth_time='auth-2',computer_guid='comp-2',flag_clipboard=22,"
                "flag_use_day=23,flag_destroy=24,flag_modify=25,flag_open=26,flag_print=27,"
                "flag_print_count=28,use_count=29,begin_work_time='begin-2',"
                "upload_file_identity='up-2',dept_guid='dept-2' where file_guid = 'f1'",
                "select file_guid from doc_authorization_file_link_computer where file_guid = "
                "'f1'",
                "update doc_authorization_file_link_computer set computer_guid = 'comp-2', "
                "receive_status = 0, revocation_status = 0 where file_guid = 'f1'",
                "commit transaction;",
            }),
            recorder.Take());

  // The argument does not appear in the statement. A file is listed when its link has both its
  // file_guid and its computer_guid.
  ASSERT_EQ(1u, DOC_SAFE::GetAllAuthFileInfor("ignored").size());
  EXPECT_EQ((Statements{"select * from doc_authorization_file, "
                        "doc_authorization_file_link_computer    "
                        "where doc_authorization_file.file_guid = "
                        "doc_authorization_file_link_computer.file_guid    "
                        "and doc_authorization_file.computer_guid = "
                        "doc_authorization_file_link_computer.computer_guid"}),
            recorder.Take());

  DOC_SAFE::GetAllAuthFileIdentify("comp-2");
  EXPECT_EQ((Statements{"select original_file_identity from doc_authorization_file where "
                        "computer_guid = 'comp-2'"}),
            recorder.Take());

  // The number is compared as quoted decimal text, sign included, because the column holds text.
  // No file has this identity, hence the 0.
  __int64 identity = -5;
  int clipboard = 0, print = 0, print_count = 0;
  EXPECT_EQ(0, DOC_SAFE::GetAuthFileRightsByFID(identity, clipboard, print, print_count));
  EXPECT_EQ((Statements{"select flag_clipboard, flag_print, flag_print_count from "
                        "doc_authorization_file where original_file_identity = '-5'"}),
            recorder.Take());

  std::vector<KtHandle<DocUserConfig>> items;
  EXPECT_EQ(0, DOC_SAFE::GetMenuConfig(items));
  EXPECT_EQ((Statements{"select * from doc_user_config where item_name like 'menu_%' "}),
            recorder.Take());

  InsertItem("menu_a", "old");
  // Clears the recorder of the insert that the test made itself, so that the statements of the
  // update alone are compared.
  recorder.Take();
  // Only menu_a is stored, so the count is 1. For menu_b the look-up runs and nothing follows it:
  // an unknown item is not added.
  EXPECT_EQ(
      1, DOC_SAFE::UpdateMenuConfig({MakeMenuItem("menu_a", "new"), MakeMenuItem("menu_b", "x")}));
  EXPECT_EQ((Statements{"select * from doc_user_config where item_name = 'menu_a' ",
                        "update doc_user_config set item_value = 'new' where item_name='menu_a' ",
                        "select * from doc_user_config where item_name = 'menu_b' "}),
            recorder.Take());

  static const struct {
    const MutualVisitCalls& list;
    Statements expected;
  } kListStatements[] = {
      {kMutualVisitCalls[0],
       {"select * from doc_mutual_visit_dept where group_guid = 'g' and dept_guid = 'd'",
        "insert into doc_mutual_visit_dept(group_guid, dept_guid) values('g','d')",
        "select * from doc_mutual_visit_dept", "delete from doc_mutual_visit_dept"}},
      {kMutualVisitCalls[1],
       {"select * from doc_mutual_visit_computer where group_guid = 'g' and computer_guid = 'd'",
        "insert into doc_mutual_visit_computer(group_guid, computer_guid) values('g','d')",
        "select * from doc_mutual_visit_computer", "delete from doc_mutual_visit_computer"}},
  };
  for (const auto& c : kListStatements) {
    std::vector<std::string> members;
    // Three calls give four statements, since saving checks for the pair and then inserts it. No
    // begin or commit is among them, so each change stands by itself.
    EXPECT_EQ(1, c.list.save("g", "d"));
    EXPECT_EQ(1, c.list.get(members));
    EXPECT_EQ(1, c.list.clear());
    EXPECT_EQ(c.expected, recorder.Take()) << c.list.name;
  }
}

TEST_F(DocSafeTest, SavingANewFileInsertsItsRowAndALinkToItsComputer) {
  const KtHandle<DocAuthorizationFile> revoked = MakeAuthFile("f1", 1);
  const KtHandle<DocAuthorizationFile> granted = MakeAuthFile("f2", 2);
  // One file of each kind, so a revoked flag written the wrong way round or taken from the
  // neighbouring item would show in the links.
  ASSERT_EQ(1, DOC_SAFE::SaveAuthFilesInfor({{revoked, true}, {granted, false}}));
  EXPECT_EQ((Rows{FileColumns(revoked), FileColumns(granted)}), Files());
  EXPECT_EQ((Rows{LinkColumns(revoked, true), LinkColumns(granted, false)}), Links());
  // Numbers are stored as integers, 64 bits wide where the record has them.
  EXPECT_EQ((Rows{{"integer", "integer", "integer"}}),
            db_.Rows("select typeof(file_size), typeof(use_count), typeof(revocation_status) "
                     "from doc_authorization_file, doc_authorization_file_link_computer "
                     "where doc_authorization_file.file_guid = 'f1' "
                     "and doc_authorization_file_link_computer.file_guid = 'f1'"));
}

TEST_F(DocSafeTest, SavingAStoredFileRewritesItsRowAndItsOneLink) {
  const KtHandle<DocAuthorizationFile> other = MakeAuthFile("f0", 1);
  ASSERT_EQ(1, DOC_SAFE::SaveAuthFilesInfor({{other, true}, {MakeAuthFile("f1", 1), true}}));
  // Another part of the client marks the link received.
  db_.Exec("update doc_authorization_file_link_computer set receive_status = 1");

  const KtHandle<DocAuthorizationFile> changed = MakeAuthFile("f1", 2);
  ASSERT_EQ(1, DOC_SAFE::SaveAuthFilesInfor({{changed, false}}));
  // All 22 other columns of the file row, and the link moved to the
  // record's computer, with receive_status back at 0.
  EXPECT_EQ((Rows{FileColumns(other), FileColumns(changed)}), Files());
  // The link of f0 keeps the receive_status of 1 set by hand, as the second save did not name that
  // file. The link of f1 was also set to 1 and is back at 0.
  EXPECT_EQ((Rows{{"f0", "comp-1", "1", "1"}, LinkColumns(changed, false)}), Links());
}

TEST_F(DocSafeTest, AFileGivenTwiceInOneListIsStoredOnceWithTheLaterRecord) {
  const KtHandle<DocAuthorizationFile> later = MakeAuthFile("f1", 2);
  // The second item's look-up runs in the same transaction and finds the row that the first has
  // just inserted, so it updates that row. Version 2 and the revoked flag of the second item
  // remain.
  ASSERT_EQ(1, DOC_SAFE::SaveAuthFilesInfor({{MakeAuthFile("f1", 1), false}, {later, true}}));
  EXPECT_EQ(Rows{FileColumns(later)}, Files());
  EXPECT_EQ(Rows{LinkColumns(later, true)}, Links());
}

// Each of the four writes refused for the middle one of three files: the
// walk stops there, the commit still runs, and the first file stays stored,
// with the middle file's row when only its link was refused.
TEST_F(DocSafeTest, AWriteRefusedForTheMiddleFileStopsTheWalkAndCommitsWhatCameBefore) {
  static const struct {
    const char* kind;
    const char* table;
  } kCases[] = {
      {"insert", kFiles},
      {"update", kFiles},
      {"insert", kLinks},
      {"update", kLinks},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.kind) + " of " + c.table);
    ClearFiles();
    // An update is reached only when the file is already stored, so those two cases save an older
    // f2 first. In the insert cases f2 is new.
    const bool stored_before = std::string(c.kind) == "update";
    const KtHandle<DocAuthorizationFile> old_middle = MakeAuthFile("f2", 1);
    if (stored_before) {
      ASSERT_EQ(1, DOC_SAFE::SaveAuthFilesInfor({{old_middle, false}}));
    }
    RefuseWrites(db_, c.kind, c.table, "new.file_guid = 'f2'");

    const KtHandle<DocAuthorizationFile> first = MakeAuthFile("f1", 2);
    const KtHandle<DocAuthorizationFile> middle = MakeAuthFile("f2", 2);
    // Item by item: f1 is written whole, f2 meets the refusal, and f3 is not attempted. The result
    // is -1 although f1 is committed, so this code does not mean that nothing was stored.
    EXPECT_EQ(-1, DOC_SAFE::SaveAuthFilesInfor(
                      {{first, true}, {middle, true}, {MakeAuthFile("f3", 2), true}}));
    // Lifted before the next case, whose preparation may have to store f2 itself.
    AllowWrites(db_, c.kind, c.table);

    Rows files = {FileColumns(first)};
    Rows links = {LinkColumns(first, true)};
    // Compares pointers, which works because the cases use the same array. The file row is written
    // before its link: when the link is refused, f2 already has its version 2 row; when the file
    // row is refused, f2 keeps its version 1 row or has none.
    if (c.table == kLinks) {
      files.push_back(FileColumns(middle));
    } else if (stored_before) {
      files.push_back(FileColumns(old_middle));
    }
    // In all four cases the link of f2 is not changed, so it is the old one when f2 was stored
    // before and is absent otherwise.
    if (stored_before) links.push_back(LinkColumns(old_middle, false));
    EXPECT_EQ(files, Files());
    EXPECT_EQ(links, Links());
  }
}

TEST_F(DocSafeTest, AFailedLookUpStopsTheWalkAndCommitsWhatCameBefore) {
  // The middle file's key cannot be placed in its look-up.
  const KtHandle<DocAuthorizationFile> first = MakeAuthFile("f1", 1);
  // The key is 4 bytes long with a NUL as its third. The first file is committed all the same, and
  // the third is not reached.
  EXPECT_EQ(-1, DOC_SAFE::SaveAuthFilesInfor({{first, false},
                                              {MakeAuthFile(std::string("f2\0x", 4), 1), false},
                                              {MakeAuthFile("f3", 1), false}}));
  EXPECT_EQ(Rows{FileColumns(first)}, Files());
  EXPECT_EQ(Rows{LinkColumns(first, false)}, Links());

  // The links cannot be read: the first file's row, written before its link
  // look-up failed, stays.
  ClearFiles();
  {
    // Refuses reading the links alone, so the look-up and the insert in the file table go through.
    // The refusal ends with the block, before the tables are read for the check.
    ScopedRefusal refusal(SQLITE_READ, kLinks);
    EXPECT_EQ(-1, DOC_SAFE::SaveAuthFilesInfor({{first, false}, {MakeAuthFile("f2", 1), false}}));
  }
  EXPECT_EQ(Rows{FileColumns(first)}, Files());
  EXPECT_EQ(Rows{}, Links());
}

TEST_F(DocSafeTest, ACommitThatMeetsAReaderLeavesNothingOfTheCall) {
  ASSERT_EQ(1, DOC_SAFE::SaveAuthFilesInfor({{MakeAuthFile("f1", 1), false}}));
  const Rows files = Files();
  const Rows links = Links();
  const AuthFileList changes = {{MakeAuthFile("f1", 2), true}, {MakeAuthFile("f2", 2), true}};
  {
    // In SQLite's rollback-journal mode a writer can work beside a reader until it commits, which
    // is when it needs the file to itself. Each write therefore succeeds here and the commit is
    // the one to fail.
    ReaderInTheMiddleOfASelect reader(db_);
    StatementRecorder recorder;
    EXPECT_EQ(-1, DOC_SAFE::SaveAuthFilesInfor(changes));
    const Statements statements = recorder.Take();
    // The ten are the begin, then for each of two files a look-up and a write in both tables, then
    // the commit: 1 + 2 * 4 + 1.
    ASSERT_EQ(10u, statements.size());  // every item written, then the commit
    EXPECT_EQ("commit transaction;", statements.back());
  }
  EXPECT_EQ(files, Files());
  EXPECT_EQ(links, Links());

  // The same call goes through once the reader has gone, which shows that the failed one left no
  // transaction open to block it.
  ASSERT_EQ(1, DOC_SAFE::SaveAuthFilesInfor(changes));
  EXPECT_EQ((Rows{FileColumns(changes[0].first), FileColumns(changes[1].first)}), Files());
}

TEST_F(DocSafeTest, AnEmptyHandleLeavesNothingOfTheCallStored) {
  ASSERT_EQ(1, DOC_SAFE::SaveAuthFilesInfor({{MakeAuthFile("f1", 1), false}}));
  const Rows files = Files();
  const Rows links = Links();
  StatementRecorder recorder;
  // The two files before the empty handle are not kept, unlike those before a failed look-up or
  // write, where the commit still runs. The caller gets -1 and no exception.
  EXPECT_EQ(-1, DOC_SAFE::SaveAuthFilesInfor({{MakeAuthFile("f1", 2), true},
                                              {MakeAuthFile("f2", 2), true},
                                              {KtHandle<DocAuthorizationFile>(), true},
                                              {MakeAuthFile("f4", 2), true}}));
  for (const std::string& statement : recorder.Take()) {
    EXPECT_NE("commit transaction;", statement);
  }
  EXPECT_EQ(files, Files());
  EXPECT_EQ(links, Links());
}

TEST_F(DocSafeTest, ABeginThatFailsWritesNothing) {
  StatementRecorder recorder;
  {
    // Refused while it is being prepared, so the recorder does not even see the begin.
    ScopedRefusal refusal(SQLITE_TRANSACTION, "BEGIN");
    EXPECT_EQ(-1, DOC_SAFE::SaveAuthFilesInfor({{MakeAuthFile("f1", 1), false}}));
  }
  EXPECT_EQ(Statements{}, recorder.Take());  // the refused begin never ran, nor anything after it
  EXPECT_EQ(Rows{}, Files());
}

// Every text column of a file, the key included: inserted, found again by
// its key and rewritten, then read back byte for byte.
TEST_F(DocSafeTest, AwkwardTextsRoundTripThroughEveryFileColumn) {
  static const struct {
    const char* column;
    // A pointer to member lets the same code set and read whichever column the case names.
    std::string DocAuthorizationFile::*member;
  } kTextColumns[] = {
      {"file_guid", &DocAuthorizationFile::file_guid},
      {"file_name", &DocAuthorizationFile::file_name},
      {"file_path", &DocAuthorizationFile::file_path},
      {"server_file_path", &DocAuthorizationFile::server_file_path},
      {"encrypt_algorithm", &DocAuthorizationFile::encrypt_algorithm},
      {"encrypt_identity", &DocAuthorizationFile::encrypt_identity},
      {"original_file_identity", &DocAuthorizationFile::original_file_identity},
      {"password", &DocAuthorizationFile::password},
      {"auth_time", &DocAuthorizationFile::auth_time},
      {"computer_guid", &DocAuthorizationFile::computer_guid},
      {"begin_work_time", &DocAuthorizationFile::begin_work_time},
      {"upload_file_identity", &DocAuthorizationFile::upload_file_identity},
      {"dept_guid", &DocAuthorizationFile::dept_guid},
  };
  for (const auto& column : kTextColumns) {
    // The three functions passed here store a value, read it from the table with SQL, and read it
    // through the library. Each is needed: a fault in writing that reading happened to undo would
    // go unseen if the library alone read the value back.
    ExpectAwkwardRoundTrip(
        db_, column.column,
        [&](const std::string& value) {
          ClearFiles();
          // A bystander that a statement taking the value for SQL would hit.
          ASSERT_EQ(1, DOC_SAFE::SaveAuthFilesInfor({{MakeAuthFile("bystander", 1), false}}));
          KtHandle<DocAuthorizationFile> file = MakeAuthFile("f1", 2);
          RecordOf(file).*column.member = value;
          // The first save inserts the file, and the second must find it by its key and update it.
          // Had the look-up missed the key, a third row would appear and the count below would not
          // be 2.
          ASSERT_EQ(1, DOC_SAFE::SaveAuthFilesInfor({{file, false}}));
          file->use_count = 77;
          ASSERT_EQ(1, DOC_SAFE::SaveAuthFilesInfor({{file, true}}));
          EXPECT_EQ("2", db_.Value("select count(*) from doc_authorization_file"));
          // The bystander is saved first and has rowid 1, so the file under test has rowid 2 in
          // both tables. The 77 and the flag 1 prove that the second save reached these rows.
          EXPECT_EQ((Rows{{"77", "1"}}),
                    db_.Rows("select use_count, revocation_status from doc_authorization_file, "
                             "doc_authorization_file_link_computer where "
                             "doc_authorization_file.rowid = 2 and "
                             "doc_authorization_file_link_computer.rowid = 2"));
          EXPECT_EQ(FileColumns(MakeAuthFile("bystander", 1)),
                    db_.Rows("select * from doc_authorization_file where rowid = 1").at(0));
        },
        [&] {
          return db_.Value(std::string("select ") + column.column +
                           " from doc_authorization_file where rowid = 2");
        },
        [&] {
          for (const auto& item : DOC_SAFE::GetAllAuthFileInfor("")) {
            // The row is found by its use_count, because the text under test may be the key
            // itself. The bystander, version 1, has 19 there.
            if (item.first->use_count == 77) return RecordOf(item.first).*column.member;
          }
          return std::string("<not read back>");
        });
  }
}

TEST_F(DocSafeTest, ATextHoldingANulByteFailsTheCallRatherThanBeingCutShort) {
  const std::string nul("a\0b", 3);
  KtHandle<DocAuthorizationFile> file = MakeAuthFile("f1", 1);
  file->password = nul;
  EXPECT_EQ(-1, DOC_SAFE::SaveAuthFilesInfor({{file, false}}));
  // A fresh record, so that computer_guid is now the one field with a NUL.
  file = MakeAuthFile("f1", 1);
  file->computer_guid = nul;  // in the file row and in the link
  EXPECT_EQ(-1, DOC_SAFE::SaveAuthFilesInfor({{file, false}}));
  EXPECT_EQ(Rows{}, Files());
  EXPECT_EQ(Rows{}, Links());

  DebugOutputCapture debugger;
  EXPECT_EQ(std::vector<std::string>{}, DOC_SAFE::GetAllAuthFileIdentify(nul));
  EXPECT_EQ(std::vector<std::string>{"auth fail"}, debugger.Take());

  InsertItem("menu_a", "1");
  // This item would be hit if the name were cut at its NUL, since "a\0b" would then read "a".
  InsertItem("a", "2");
  // The first item has the NUL in its name and the second in its value. Neither is counted, and
  // both rows keep their values.
  EXPECT_EQ(0, DOC_SAFE::UpdateMenuConfig({MakeMenuItem(nul, "x"), MakeMenuItem("menu_a", nul)}));
  EXPECT_EQ((Rows{{"menu_a", "1"}, {"a", "2"}}), Items());

  for (const MutualVisitCalls& list : kMutualVisitCalls) {
    SCOPED_TRACE(list.name);
    EXPECT_EQ(-1, list.save(nul, "m"));
    // The member is the one with the NUL here, the group in the line above. A save inserts even
    // after a failed check, so an empty table shows that the insert failed as well.
    EXPECT_EQ(-1, list.save("g", nul));
    EXPECT_EQ(Rows{}, Pairs(list));
  }
}

TEST_F(DocSafeTest, GetAllAuthFileInforListsTheFilesLinkedToTheirOwnComputer) {
  // revocation_status as stored, and the flag it reads as.
  static const struct {
    const char* guid;
    const char* stored;
    bool revoked;
  } kFlags[] = {
      {"r0", "0", false},  {"r1", "1", true},        {"r2", "2", true},
      {"r-1", "-1", true}, {"rnull", "NULL", false},
  };
  std::map<std::string, KtHandle<DocAuthorizationFile>> saved;
  AuthFileList files;
  for (const auto& flag : kFlags) {
    // The version is the number of records so far plus one, so each file has values of its own and
    // a mixed-up record would not match.
    saved[flag.guid] = MakeAuthFile(flag.guid, static_cast<int>(saved.size()) + 1);
    files.emplace_back(saved[flag.guid], false);
  }
  // Neither of these two may be listed: below, one has its link moved to another computer and the
  // other loses its link.
  files.emplace_back(MakeAuthFile("moved", 8), false);
  files.emplace_back(MakeAuthFile("unlinked", 9), false);
  ASSERT_EQ(1, DOC_SAFE::SaveAuthFilesInfor(files));
  for (const auto& flag : kFlags) {
    // The stored value goes in unquoted, so that NULL is the SQL null and the others are numbers.
    // Any number but 0 must read as revoked, and null as not revoked.
    db_.Exec(std::string("update doc_authorization_file_link_computer set revocation_status = ") +
             flag.stored + " where file_guid = '" + flag.guid + "'");
  }
  db_.Exec(
      "update doc_authorization_file_link_computer set computer_guid = 'elsewhere' "
      "where file_guid = 'moved';"
      "delete from doc_authorization_file_link_computer where file_guid = 'unlinked'");

  // The same five files are expected for each argument, even one that names a computer.
  for (const char* argument : {"", "comp-1", "anything at all"}) {
    SCOPED_TRACE(argument);
    const AuthFileList listed = DOC_SAFE::GetAllAuthFileInfor(argument);
    ASSERT_EQ(std::size(kFlags), listed.size());
    std::map<std::string, bool> flags;
    for (const auto& item : listed) {
      // Checked before the map is indexed, because operator[] would add an empty handle for an
      // unknown key.
      ASSERT_EQ(1u, saved.count(item.first->file_guid)) << item.first->file_guid;
      EXPECT_EQ(FileColumns(saved[item.first->file_guid]), FileColumns(item.first));
      // The list is the sole owner of each record. The loop binds item by reference, as a copy of
      // the handle would count as a second owner.
      EXPECT_EQ(1, item.first->GetRef());
      flags[item.first->file_guid] = item.second;
    }
    for (const auto& flag : kFlags) EXPECT_EQ(flag.revoked, flags[flag.guid]) << flag.guid;
  }
}

TEST_F(DocSafeTest, GetAllAuthFileIdentifyReturnsAndWritesOutOneComputersIdentities) {
  static const struct {
    const char* guid;
    const char* computer;
    const char* identity;
  } kStored[] = {
      {"f1", "comp-a", "11"},
      {"f2", "comp-b", "22"},
      {"f3", "comp-a", ""},
      {"f4", "comp-a", "it's 44"},
  };
  AuthFileList files;
  for (const auto& stored : kStored) {
    KtHandle<DocAuthorizationFile> file = MakeAuthFile(stored.guid, 1);
    file->computer_guid = stored.computer;
    file->original_file_identity = stored.identity;
    files.emplace_back(file, false);
  }
  ASSERT_EQ(1, DOC_SAFE::SaveAuthFilesInfor(files));
  // The file rows alone count: a link elsewhere changes nothing.
  db_.Exec("delete from doc_authorization_file_link_computer where file_guid = 'f4'");

  DebugOutputCapture debugger;
  // In the order of saving. The empty identity of f3 is returned like the others, and f4 is there
  // although its link is gone.
  const std::vector<std::string> expected = {"11", "", "it's 44"};
  EXPECT_EQ(expected, DOC_SAFE::GetAllAuthFileIdentify("comp-a"));
  // Each identity is written to the debugger as a text of its own, the empty one included.
  EXPECT_EQ(expected, debugger.Take());
  // A computer without files gives an empty list and no text, which sets it apart from a failure,
  // where "auth fail" is written.
  EXPECT_EQ(std::vector<std::string>{}, DOC_SAFE::GetAllAuthFileIdentify("comp-none"));
  EXPECT_EQ(std::vector<std::string>{}, debugger.Take());
}

TEST_F(DocSafeTest, GetAuthFileRightsByFIDMatchesTheIdentityAsDecimalText) {
  constexpr __int64 kMax = std::numeric_limits<__int64>::max();
  constexpr __int64 kMin = std::numeric_limits<__int64>::min();
  static const struct {
    const char* guid;
    const char* identity;
  } kStored[] = {
      {"minus-five", "-5"}, {"forty-two", "42"},
      {"padded", "0042"},   {"largest", "9223372036854775807"},
      {"twin-1", "77"},     {"twin-2", "77"},
  };
  AuthFileList files;
  for (const auto& stored : kStored) {
    // Versions follow the order of the table: minus-five is 1, forty-two 2, padded 3, largest 4,
    // and the twins 5 and 6.
    KtHandle<DocAuthorizationFile> file =
        MakeAuthFile(stored.guid, static_cast<int>(files.size()) + 1);
    file->original_file_identity = stored.identity;
    files.emplace_back(file, false);
  }
  ASSERT_EQ(1, DOC_SAFE::SaveAuthFilesInfor(files));

  // The flags of version n are n2 (clipboard), n7 (print), n8 (print count).
  static const struct {
    __int64 identity;
    int found;
    int clipboard, print, print_count;
  } kCases[] = {
      {-5, 1, 12, 17, 18},   {42, 1, 22, 27, 28}, {7, 0, 0, 0, 0},
      {kMax, 1, 42, 47, 48}, {77, 1, 52, 57, 58},  // the first of two files with the identity
      {kMin, 0, 0, 0, 0},    {0, 0, 0, 0, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.identity);
    __int64 identity = c.identity;
    // Starting at -9 shows that the zeros for an unknown identity are written by the call.
    int clipboard = -9, print = -9, print_count = -9;
    EXPECT_EQ(c.found, DOC_SAFE::GetAuthFileRightsByFID(identity, clipboard, print, print_count));
    // The identity is passed by reference, and the caller's variable must come back unchanged.
    EXPECT_EQ(c.identity, identity);
    EXPECT_EQ(c.clipboard, clipboard);
    EXPECT_EQ(c.print, print);
    EXPECT_EQ(c.print_count, print_count);
  }
}

// A password goes into the file row and comes back from it, and nowhere else
// the library writes: the debugger output gets the identities alone.
TEST_F(DocSafeTest, ThePasswordReachesNoDebuggerOutput) {
  const std::string password = "Pa55-w0rd 'secret'";
  DebugOutputCapture debugger;
  KtHandle<DocAuthorizationFile> file = MakeAuthFile("f1", 1);
  file->password = password;
  // The calls from here on cover an insert, an update, both reads, a refused write and a missing
  // database. The debugger's texts are collected once, at the end, so they cover all of these.
  ASSERT_EQ(1, DOC_SAFE::SaveAuthFilesInfor({{file, false}}));
  ASSERT_EQ(1, DOC_SAFE::SaveAuthFilesInfor({{file, true}}));
  const AuthFileList listed = DOC_SAFE::GetAllAuthFileInfor("");
  ASSERT_EQ(1u, listed.size());
  EXPECT_EQ(password, listed[0].first->password);
  EXPECT_EQ(std::vector<std::string>{"1001"}, DOC_SAFE::GetAllAuthFileIdentify("comp-1"));
  RefuseAllWrites(db_, kFiles);
  file->use_count = 5;
  EXPECT_EQ(-1, DOC_SAFE::SaveAuthFilesInfor({{file, false}, {MakeAuthFile("f2", 2), false}}));
  RemoveDatabaseFile(db_);
  EXPECT_EQ(-2, DOC_SAFE::SaveAuthFilesInfor({{file, false}}));
  EXPECT_EQ(std::vector<std::string>{}, DOC_SAFE::GetAllAuthFileIdentify("comp-1"));

  // The identity comes from the successful look-up and "open fail" from the last one. The failed
  // saves write nothing.
  EXPECT_EQ((std::vector<std::string>{"1001", "open fail"}), debugger.Take());
}

TEST_F(DocSafeTest, GetMenuConfigAppendsTheItemsNamedMenuAndOneMoreCharacter) {
  // In LIKE the underscore stands for any one character and % for any run, and SQLite ignores the
  // case of ASCII letters. So "menuX" and "MENU_b" match "menu_%", "menu" is one character short,
  // and "amenu_x" starts with another letter.
  for (const char* name : {"menu_a", "amenu_x", "MENU_b", "menu", "menuX", "other", "Menu%"}) {
    InsertItem(name, std::string(name) + " value");
  }
  const KtHandle<DocUserConfig> earlier = MakeMenuItem("earlier", "e");
  std::vector<KtHandle<DocUserConfig>> items = {earlier};
  ASSERT_EQ(1, DOC_SAFE::GetMenuConfig(items));
  // The second call adds the same items again, so a caller that refreshes its list must clear the
  // vector first.
  ASSERT_EQ(1, DOC_SAFE::GetMenuConfig(items));

  Rows read;
  for (const auto& item : items) read.push_back({item->item_name, item->item_value});
  const Rows menu = {{"menu_a", "menu_a value"},
                     {"MENU_b", "MENU_b value"},
                     {"menuX", "menuX value"},
                     {"Menu%", "Menu% value"}};
  Rows expected = {{"earlier", "e"}};
  expected.insert(expected.end(), menu.begin(), menu.end());
  expected.insert(expected.end(), menu.begin(), menu.end());
  EXPECT_EQ(expected, read);
  // The addresses are compared to show that the earlier item is still the same record and not an
  // equal copy.
  EXPECT_EQ(&RecordOf(earlier), &RecordOf(items[0]));
}

TEST_F(DocSafeTest, GetMenuConfigWithoutMenuItemsKeepsTheVector) {
  // Without a character after "menu" the underscore of the pattern has nothing to match.
  InsertItem("menu", "too short");
  InsertItem("settings", "x");
  std::vector<KtHandle<DocUserConfig>> items = {MakeMenuItem("earlier", "e")};
  EXPECT_EQ(0, DOC_SAFE::GetMenuConfig(items));
  ASSERT_EQ(1u, items.size());
  EXPECT_EQ("earlier", items[0]->item_name);
}

TEST_F(DocSafeTest, UpdateMenuConfigRewritesStoredItemsByTheirExactNameAndCountsThem) {
  InsertItem("menu_a", "1");
  InsertItem("menu_b", "2");
  InsertItem("MENU_C", "3");
  InsertItem("settings", "4");
  // The four are menu_a, menu_b, settings and menu_a again. The look-up compares with "=", so
  // menu_c does not find MENU_C, and "menu_%" is a plain name and not a pattern.
  EXPECT_EQ(4, DOC_SAFE::UpdateMenuConfig({
                   MakeMenuItem("menu_a", "10"),
                   MakeMenuItem("menu_missing", "x"),
                   MakeMenuItem("menu_c", "30"),  // names match in their letter case only
                   MakeMenuItem("menu_b", "20"),
                   MakeMenuItem("settings", "40"),  // any item, not only the menu's
                   MakeMenuItem("menu_a", "11"),    // counted again
                   MakeMenuItem("menu_%", "x"),
               }));
  EXPECT_EQ((Rows{{"menu_a", "11"}, {"menu_b", "20"}, {"MENU_C", "3"}, {"settings", "40"}}),
            Items());
}

TEST_F(DocSafeTest, UpdateMenuConfigCountsARefusedUpdateAsNotUpdated) {
  InsertItem("menu_a", "1");
  InsertItem("menu_b", "2");
  InsertItem("menu_c", "3");
  RefuseWrites(db_, "update", "doc_user_config", "new.item_name = 'menu_b'");
  // A refused update does not end the walk, as it does when files are saved: menu_c is still
  // updated, and the count of 2 leaves out menu_b.
  EXPECT_EQ(2,
            DOC_SAFE::UpdateMenuConfig({MakeMenuItem("menu_a", "10"), MakeMenuItem("menu_b", "20"),
                                        MakeMenuItem("menu_c", "30")}));
  EXPECT_EQ((Rows{{"menu_a", "10"}, {"menu_b", "2"}, {"menu_c", "30"}}), Items());
}

TEST_F(DocSafeTest, AnEmptyMenuHandleThrowsWithTheItemsBeforeItUpdated) {
  InsertItem("menu_a", "1");
  InsertItem("menu_c", "3");
  // The exception reaches the caller, unlike in SaveAuthFilesInfor. There is no transaction to
  // undo, so menu_a stays updated, and menu_c is not reached.
  EXPECT_THROW(DOC_SAFE::UpdateMenuConfig({MakeMenuItem("menu_a", "10"), KtHandle<DocUserConfig>(),
                                           MakeMenuItem("menu_c", "30")}),
               KtNullHandleException);
  EXPECT_EQ((Rows{{"menu_a", "10"}, {"menu_c", "3"}}), Items());
}

// The value through the update, and the name (the key) through the look-up
// and the update's condition, each read back by GetMenuConfig.
TEST_F(DocSafeTest, AwkwardTextsRoundTripThroughEveryMenuColumn) {
  const std::string prefix = "menu_";
  const auto without_prefix = [&](const std::string& name) {
    // A name without the prefix is returned with a marker in front, so the comparison fails and
    // shows what was read.
    return name.compare(0, prefix.size(), prefix) == 0 ? name.substr(prefix.size())
                                                       : "<not a menu name> " + name;
  };
  const auto read_one = [&](std::string DocUserConfig::*member) {
    std::vector<KtHandle<DocUserConfig>> items;
    EXPECT_EQ(1, DOC_SAFE::GetMenuConfig(items));
    // The caller is expected to have left exactly one menu item. The marker stands in for any
    // other number, so items[0] is not read from an empty vector.
    return items.size() == 1 ? RecordOf(items[0]).*member : "<not one item>";
  };
  const auto start = [&](const std::string& name) {
    // Emptying the table makes the rowids start again, so the bystander is row 1 and the item
    // under test row 2 for each value.
    db_.Exec("delete from doc_user_config");
    InsertItem("bystander", "kept");  // not a menu item, and no statement may touch it
    InsertItem(name, "old");
  };
  ExpectAwkwardRoundTrip(
      db_, "item_value",
      [&](const std::string& value) {
        start("menu_item");
        EXPECT_EQ(1, DOC_SAFE::UpdateMenuConfig({MakeMenuItem("menu_item", value)}));
        EXPECT_EQ("kept", db_.Value("select item_value from doc_user_config where rowid = 1"));
      },
      [&] { return db_.Value("select item_value from doc_user_config where rowid = 2"); },
      [&] { return read_one(&DocUserConfig::item_value); });
  ExpectAwkwardRoundTrip(
      db_, "item_name",
      [&](const std::string& value) {
        // The prefix is needed for GetMenuConfig to find the item. Even an empty value leaves
        // "menu_", which the pattern matches.
        start(prefix + value);
        EXPECT_EQ(1, DOC_SAFE::UpdateMenuConfig({MakeMenuItem(prefix + value, "new")}));
        EXPECT_EQ((Rows{{"kept"}, {"new"}}),
                  db_.Rows("select item_value from doc_user_config order by rowid"));
      },
      [&] {
        return without_prefix(db_.Value("select item_name from doc_user_config where rowid = 2"));
      },
      [&] { return without_prefix(read_one(&DocUserConfig::item_name)); });
}

TEST_F(DocSafeTest, SavingAPairChecksForItAndThenAddsItInEveryCase) {
  for (const MutualVisitCalls& list : kMutualVisitCalls) {
    SCOPED_TRACE(list.name);
    EXPECT_EQ(1, list.save("g1", "m1"));
    EXPECT_EQ(1, list.save("g2", "m1"));  // one member in two groups
    EXPECT_EQ(1, list.save("g1", "m2"));
    // The 0 reports that the pair was there before, not that the call did nothing: the row is
    // added again.
    EXPECT_EQ(0, list.save("g1", "m1"));  // stored already: stored twice now
    EXPECT_EQ((Rows{{"g1", "m1"}, {"g2", "m1"}, {"g1", "m2"}, {"g1", "m1"}}), Pairs(list));
    std::vector<std::string> members;
    EXPECT_EQ(1, list.get(members));
    // The members come from every group, with repeats and in the order of saving.
    EXPECT_EQ((std::vector<std::string>{"m1", "m1", "m2", "m1"}), members);

    // A table that takes each pair once refuses the second insert.
    db_.Exec(std::string("delete from ") + list.table + "; create unique index " + list.table +
             "_pair on " + list.table + "(group_guid, " + list.member_column + ")");
    EXPECT_EQ(1, list.save("g1", "m1"));
    // With the unique index the check finds the pair and the insert then fails. The failure
    // decides the result: -1 and not the 0 for a pair already stored.
    EXPECT_EQ(-1, list.save("g1", "m1"));
    EXPECT_EQ((Rows{{"g1", "m1"}}), Pairs(list));
  }
}

TEST_F(DocSafeTest, AFailedCheckStillAddsThePairAndReportsTheFailure) {
  for (const MutualVisitCalls& list : kMutualVisitCalls) {
    SCOPED_TRACE(list.name);
    {
      // The check reads the table and is refused, while an insert of plain values reads nothing
      // and goes through. So -1 does not mean here that the pair is missing.
      ScopedRefusal refusal(SQLITE_READ, list.table);
      EXPECT_EQ(-1, list.save("g1", "m1"));
    }
    EXPECT_EQ((Rows{{"g1", "m1"}}), Pairs(list));
  }
}

// A query that fails after delivering rows: Get keeps what it was given,
// and a check that delivered the pair before failing is still a failure.
TEST_F(DocSafeTest, AQueryThatFailsPartWayIsReportedAsFailed) {
  for (const MutualVisitCalls& list : kMutualVisitCalls) {
    SCOPED_TRACE(list.name);
    InsertPair(list, "g1", "m1");
    InsertPair(list, "g1", "unreadable");
    InsertPair(list, "g1", "m3");
    FailReadingAtUnreadableMember(list);

    std::vector<std::string> members = {"earlier"};
    EXPECT_EQ(-1, list.get(members));
    // The row before the bad one has been appended and stays, and the one after it is not reached.
    // On -1 a caller may therefore hold part of the list.
    EXPECT_EQ((std::vector<std::string>{"earlier", "m1"}), members);

    // The check finds g1 and m1 in the first row, then goes on to the unreadable one and fails, so
    // the answer is -1 and not 0. The pair is inserted all the same, as row 4 of the renamed
    // table.
    EXPECT_EQ(-1, list.save("g1", "m1"));
    EXPECT_EQ("m1", db_.Value(std::string("select ") + list.member_column + " from " + list.table +
                              "_rows where rowid = 4"));
  }
}

TEST_F(DocSafeTest, GetAppendsEveryMemberAfterWhatTheVectorHolds) {
  for (const MutualVisitCalls& list : kMutualVisitCalls) {
    SCOPED_TRACE(list.name);
    std::vector<std::string> members = {"earlier"};
    // An empty list is a success with 1, unlike GetMenuConfig, which returns 0 when it finds
    // nothing.
    EXPECT_EQ(1, list.get(members));  // an empty list
    InsertPair(list, "g1", "m1");
    InsertPair(list, "g2", "");
    // A null member is read as empty text, so the caller cannot tell it from the empty member of
    // g2.
    db_.Exec(std::string("insert into ") + list.table + " values('g3', NULL)");
    InsertPair(list, "g2", "m1");
    EXPECT_EQ(1, list.get(members));
    EXPECT_EQ((std::vector<std::string>{"earlier", "m1", "", "", "m1"}), members);
  }
}

TEST_F(DocSafeTest, ClearEmptiesItsOwnListOnly) {
  for (const MutualVisitCalls& list : kMutualVisitCalls) InsertPair(list, "g", "m");
  for (const MutualVisitCalls& list : kMutualVisitCalls) {
    SCOPED_TRACE(list.name);
    EXPECT_EQ(1, list.clear());
    EXPECT_EQ(Rows{}, Pairs(list));
    EXPECT_EQ(1, list.clear());  // already empty
    std::vector<std::string> members;
    EXPECT_EQ(1, list.get(members));
    EXPECT_TRUE(members.empty());
    // Checked on the first pass alone, while the computers still have their pair; the second pass
    // clears that list itself.
    if (&list == &kMutualVisitCalls[0]) {
      EXPECT_EQ((Rows{{"g", "m"}}), Pairs(kMutualVisitCalls[1]));
    }
  }
}

TEST_F(DocSafeTest, AwkwardTextsRoundTripThroughEveryMutualVisitColumn) {
  for (const MutualVisitCalls& list : kMutualVisitCalls) {
    const auto start = [&] {
      db_.Exec(std::string("delete from ") + list.table);
      InsertPair(list, "bystander", "bystander");  // a check taking SQL would find it
    };
    ExpectAwkwardRoundTrip(
        db_, std::string(list.name) + " member",
        [&](const std::string& value) {
          start();
          EXPECT_EQ(1, list.save("g", value));
          // The 0 proves that the check found the value stored by the line above, so the text is
          // matched whole in the condition too.
          EXPECT_EQ(0, list.save("g", value));
        },
        [&] {
          return db_.Value(std::string("select ") + list.member_column + " from " + list.table +
                           " where rowid = 2");
        },
        [&] {
          std::vector<std::string> members;
          EXPECT_EQ(1, list.get(members));
          // Three members are expected: the bystander and the value saved twice. Both copies must
          // agree before one is returned for comparison.
          return members.size() == 3 && members[1] == members[2] ? members[1] : "<not read back>";
        });
    // The group is never read back: the check must find it, though.
    for (const AwkwardValue& value : AwkwardValues()) {
      SCOPED_TRACE(std::string(list.name) + " group_guid = " + value.label);
      start();
      EXPECT_EQ(1, list.save(value.text, "m"));
      EXPECT_EQ(0, list.save(value.text, "m"));
      const Rows pairs = Pairs(list);
      // Stops before the rows are indexed when one is missing. Row 0 is the bystander, rows 1 and
      // 2 are the two saves.
      ASSERT_EQ(3u, pairs.size());
      EXPECT_TRUE(SameBytes(value.text, pairs[1][0]));
      EXPECT_TRUE(SameBytes(value.text, pairs[2][0]));
    }
  }
}

}  // namespace
