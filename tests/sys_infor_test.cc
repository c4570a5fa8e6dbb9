/*
 * Checks how the library reads and writes the computer, its department, its unit and its
 * employees, against a temporary database. The tests put rows in with plain SQL, call the library
 * with records from the Make helpers, and compare result codes, stored rows and often the exact
 * statements that a recorder saw. The three writing functions use their codes differently, so a
 * code can be read only together with the function that gave it. The organisation hangs together
 * by guids: the computer names its department, the department its unit, and the employee its
 * computer, and most look-ups follow these links.
 */
#include <sqlite3.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <lorvex/client_setup.h>
#include <lorvex/sys_infor.h>

#include "core/record_of.h"
#include "store_records.h"
#include "store_test_support.h"
#include "test_database.h"

namespace {

using Local_DB::SysComputer;
using Local_DB::SysDept;
using Local_DB::SysEmp;
using Local_DB::SysEmpJobTitle;
using Local_DB::SysUnit;
typedef std::vector<std::vector<std::string>> Rows;
typedef std::vector<std::string> Statements;

// The row that `c` stands for, in the table's column order.
std::vector<std::string> ComputerRow(const SysComputer& c) {
  // The order must match the table's, because the result is compared with "select *" rows, which
  // are lists of texts without column names. The numbers are turned into text for the same reason.
  return {c.computer_guid,
          c.ip,
          c.hostname,
          c.mac,
          std::to_string(c.ip_long),
          c.netaddress,
          c.netmask,
          std::to_string(c.setup_client),
          c.client_version,
          c.client_setup_time,
          c.computer_reg_time,
          c.computer_memo,
          std::to_string(c.approval_status),
          c.secret_key,
          c.dept_guid,
          c.os_type_guid,
          std::to_string(c.sec_level),
          std::to_string(c.install_mode)};
}

// The text fields of a computer, with their columns.
const struct {
  // The pointer to member lets one loop set a field, store it and read it back by column name. A
  // new text column is covered by the round trip once it has a line here.
  const char* column;
  std::string SysComputer::*member;
} kComputerTextColumns[] = {
    {"computer_guid", &SysComputer::computer_guid},
    {"ip", &SysComputer::ip},
    {"hostname", &SysComputer::hostname},
    {"mac", &SysComputer::mac},
    {"netaddress", &SysComputer::netaddress},
    {"netmask", &SysComputer::netmask},
    {"client_version", &SysComputer::client_version},
    {"client_setup_time", &SysComputer::client_setup_time},
    {"computer_reg_time", &SysComputer::computer_reg_time},
    {"computer_memo", &SysComputer::computer_memo},
    {"secret_key", &SysComputer::secret_key},
    {"dept_guid", &SysComputer::dept_guid},
    {"os_type_guid", &SysComputer::os_type_guid},
};

// The records of one call of UpdateComputerInforDetail, which tests change
// before the call; the job title stays empty.
struct Organisation {
  // The guids already link the four records: the department gets the guid of this unit and the
  // employee the guid of this computer. A test that changes one guid has to change its partner
  // too, unless the broken link is what it tests.
  KtHandle<SysUnit> unit = MakeUnit("unit-1");
  KtHandle<SysComputer> computer = MakeComputer("comp-1");
  KtHandle<SysDept> dept = MakeDept("unit-1");
  KtHandle<SysEmp> employee = MakeEmployee("comp-1");

  int Store() const {
    return SYS_INFOR::UpdateComputerInforDetail(unit, computer, dept, employee,
                                                KtHandle<SysEmpJobTitle>());
  }
};

class SysInforTest : public DatabaseTest {
 protected:
  // Stores a computer row as another part of the client would; `guid` is
  // placed in the SQL text as it is.
  void InsertComputer(const std::string& guid, const std::string& dept_guid = "dept-1",
                      int install_mode = 7) const {
    db_.Exec("insert into sys_computer values('" + guid +
             "','192.168.1.9','stored-host','aa-bb',3232235785,'192.168.1.0','255.255.0.0',0,'1.0',"
             "'t1','t2','stored memo',1,'stored key','" +
             dept_guid + "','os-x',9," + std::to_string(install_mode) + ")");
  }
  // A stored organisation: the computer `guid` in department dept-1 of
  // unit unit-1, with one employee.
  void InsertOrganisation(const std::string& guid) const {
    // The computer gets the default dept_guid "dept-1", which is what ties it to the department
    // stored next.
    InsertComputer(guid);
    db_.Exec(
        "insert into sys_dept values('dept-1','Sales',1,'dt','unit-1');"
        "insert into sys_unit values('unit-1','Head Office','ut');"
        "insert into sys_emp values('e1','Ann',0,'tel-1','office-1','ann@x','et','memo',"
        "'ann.user','pw','title','" +
        guid + "')");
  }

  Rows ComputerRows() const { return db_.Rows("select * from sys_computer"); }
  // Puts the rows of three tables in one list, in the order department, unit, employee. An empty
  // result therefore means that all three tables are empty.
  Rows OrganisationRows() const {
    Rows rows;
    for (const char* table : {"sys_dept", "sys_unit", "sys_emp"}) {
      for (const auto& row : db_.Rows(std::string("select * from ") + table)) rows.push_back(row);
    }
    return rows;
  }
};

// The failure codes of every function, with what it was given for output
// checked as kept.
TEST_F(SysInforTest, EveryFunctionReportsItsFailures) {
  // The guids stored here match the records, so the calls would find their rows if no obstacle
  // were in the way.
  InsertOrganisation("comp-1");
  const Organisation records;
  // A text result has no room for an error code, so the table below counts an empty text as 0 and
  // expects that for both kinds of failure.
  const auto empty_text = [](const std::string& text) { return text.empty() ? 0 : 1; };
  const auto by_guid = [&](std::string (*get)(const std::string&)) {
    // The inner lambda copies `get`, because it is called long after by_guid has returned and its
    // parameter is gone.
    return [=] { return empty_text(get("comp-1")); };
  };
  // The two updates tell a failed open (-2) from a failed statement (-1). GetInstallMode gives -1
  // for both.
  ExpectCallCodes(
      db_, {"sys_computer", "sys_unit", "sys_dept", "sys_emp"},
      {
          {"GetInstallMode", [] { return SYS_INFOR::GetInstallMode(); }, -1, -1},
          {"GetComputerGuid", [&] { return empty_text(SYS_INFOR::GetComputerGuid()); }, 0, 0},
          {"GetComputerInfor",
           [] { return SYS_INFOR::GetComputerInfor("comp-1").IsEmpty() ? 0 : 1; }, 0, 0},
          {"UpdateComputerInforByComputerGuid",
           [&] { return SYS_INFOR::UpdateComputerInforByComputerGuid(records.computer); }, -2, -1},
          {"UpdateComputerInforDetail", [&] { return records.Store(); }, -2, -1},
          {"GetUnitNameByComputerGuid", by_guid(&SYS_INFOR::GetUnitNameByComputerGuid), 0, 0},
          {"GetDeptNameByComputerGuid", by_guid(&SYS_INFOR::GetDeptNameByComputerGuid), 0, 0},
          {"GetUserNameByComputerGuid", by_guid(&SYS_INFOR::GetUserNameByComputerGuid), 0, 0},
          {"GetUserTelByComputerGuid", by_guid(&SYS_INFOR::GetUserTelByComputerGuid), 0, 0},
          {"GetUserOfficeByComputerGuid", by_guid(&SYS_INFOR::GetUserOfficeByComputerGuid), 0, 0},
          {"GetUserEmailByComputerGuid", by_guid(&SYS_INFOR::GetUserEmailByComputerGuid), 0, 0},
          {"GetUserNameWithComputerGuidStr",
           [] {
             // The label starts with a text, so a failed call that cleared or changed it is turned
             // into kOutputDisturbed and can't pass as 0.
             std::string label = "kept";
             const int code = SYS_INFOR::GetUserNameWithComputerGuidStr(label);
             return label == "kept" ? code : kOutputDisturbed;
           },
           0, 0},
      });
}

// --- Computer identity ---

TEST_F(SysInforTest, GetComputerInforReadsEveryColumnOfTheGuidsFirstRow) {
  // This row comes first in the table but has another guid, so a look-up that ignored its
  // condition would return it.
  InsertComputer("comp-0");
  // InsertComputer places the guid in the SQL as it is, so the quote is doubled here, while the
  // library is later given "o'brien" and has to double it itself.
  InsertComputer("o''brien", "dept-first");
  InsertComputer("o''brien", "dept-second");

  const KtHandle<SysComputer> computer = SYS_INFOR::GetComputerInfor("o'brien");
  ASSERT_FALSE(computer.IsEmpty());
  // A count of 1 means that the returned handle is the record's one owner, so the record goes when
  // the handle does.
  EXPECT_EQ(1, computer->GetRef());
  EXPECT_EQ(db_.Rows("select * from sys_computer where dept_guid = 'dept-first'"),
            Rows{ComputerRow(RecordOf(computer))});

  // The guid must match as a whole and by case: neither its first letter nor its upper-case form
  // finds the row.
  EXPECT_TRUE(SYS_INFOR::GetComputerInfor("o").IsEmpty());
  EXPECT_TRUE(SYS_INFOR::GetComputerInfor("O'BRIEN").IsEmpty());
}

TEST_F(SysInforTest, GetInstallModeAndGetComputerGuidReadTheFirstRow) {
  // With no row stored, the results are -1 and an empty text. The cases below show that a stored
  // -1 gives the same install mode as an empty table.
  EXPECT_EQ(-1, SYS_INFOR::GetInstallMode());
  EXPECT_EQ("", SYS_INFOR::GetComputerGuid());

  // `stored` is SQL text, quotes included, so a case can hold a number, a text or NULL. Text is
  // read by its leading digits: '12abc' gives 12, while 'abc' has none and gives 0, as NULL does.
  const struct {
    const char* stored;
    int install_mode;
  } kCases[] = {
      {"2", 2}, {"-1", -1}, {"0", 0}, {"'12abc'", 12}, {"'abc'", 0}, {"NULL", 0},
  };
  for (const auto& c : kCases) {
    db_.Exec("delete from sys_computer");
    // The second row holds values that no case expects, so reading any row but the first would
    // fail the checks.
    db_.Exec(std::string("insert into sys_computer(computer_guid, install_mode) values('first', ") +
             c.stored + "), ('second', 5)");
    EXPECT_EQ(c.install_mode, SYS_INFOR::GetInstallMode()) << c.stored;
    EXPECT_EQ("first", SYS_INFOR::GetComputerGuid()) << c.stored;
  }
}

TEST_F(SysInforTest, UpdateByGuidRewritesEveryRowOfTheGuidAndNeverInserts) {
  const KtHandle<SysComputer> computer = MakeComputer("comp-1");
  {
    StatementRecorder recorder;
    // With no row for the guid, the function stops after its look-up and returns 0. The single
    // recorded statement shows that no update was tried.
    EXPECT_EQ(0, SYS_INFOR::UpdateComputerInforByComputerGuid(computer));
    EXPECT_EQ(Statements{"select * from sys_computer where computer_guid='comp-1'"},
              recorder.Take());
  }
  EXPECT_EQ(Rows{}, ComputerRows());

  // Two rows share the guid, with another computer's row between them. Both must be rewritten and
  // the one between left alone.
  InsertComputer("comp-1", "dept-a", 7);
  InsertComputer("comp-2");
  InsertComputer("comp-1", "dept-b", 8);
  const Rows other = db_.Rows("select * from sys_computer where computer_guid = 'comp-2'");
  StatementRecorder recorder;
  // The result is 1 although two rows are rewritten, so it stands for success and is not a row
  // count.
  EXPECT_EQ(1, SYS_INFOR::UpdateComputerInforByComputerGuid(computer));
  // The update sets all columns but computer_guid, which appears in the condition alone. The
  // ip_long of 4294967297 is 2^32 + 1 and would become 1 if it passed through a 32-bit integer.
  EXPECT_EQ((Statements{"select * from sys_computer where computer_guid='comp-1'",
                        "update sys_computer set computer_memo='memo',approval_status=2,"
                        "client_setup_time='setup-time',client_version='3.2.1',"
                        "computer_reg_time='reg-time',dept_guid='dept-1',hostname='host-a',"
                        "ip='10.0.0.1',ip_long=4294967297,mac='00-11-22-33-44-55',"
                        "netaddress='10.0.0.0',netmask='255.255.255.0',os_type_guid='os-1',"
                        "sec_level=3,secret_key='key',setup_client=1,install_mode=4 "
                        "where computer_guid='comp-1'"}),
            recorder.Take());
  const std::vector<std::string> expected = ComputerRow(RecordOf(computer));
  // Both rows end up identical: the "dept-a" and "dept-b" that told them apart are overwritten by
  // the record's department.
  EXPECT_EQ((Rows{expected, expected}),
            db_.Rows("select * from sys_computer where computer_guid = 'comp-1'"));
  EXPECT_EQ(other, db_.Rows("select * from sys_computer where computer_guid = 'comp-2'"));
}

TEST_F(SysInforTest, UpdateByGuidReportsARefusedUpdate) {
  InsertComputer("comp-1");
  const Rows before = ComputerRows();
  RefuseWrites(db_, "update", "sys_computer");
  // The row is found and the write then fails, which gives -1. A result of 0 would mean that no
  // row had the guid.
  EXPECT_EQ(-1, SYS_INFOR::UpdateComputerInforByComputerGuid(MakeComputer("comp-1")));
  EXPECT_EQ(before, ComputerRows());
}

// The database is opened before the computer handle is read.
TEST_F(SysInforTest, AnEmptyComputerHandleThrowsOnceTheDatabaseIsOpen) {
  InsertOrganisation("comp-1");
  const Rows computers = ComputerRows();
  const Rows organisation = OrganisationRows();
  Organisation records;
  records.computer = KtHandle<SysComputer>();
  {
    // The empty list shows that both functions throw before their first statement, so no look-up
    // has run and nothing needs undoing.
    StatementRecorder recorder;
    EXPECT_THROW(SYS_INFOR::UpdateComputerInforByComputerGuid(records.computer),
                 KtNullHandleException);
    EXPECT_THROW(records.Store(), KtNullHandleException);
    EXPECT_EQ(Statements{}, recorder.Take());
  }
  EXPECT_EQ(computers, ComputerRows());
  EXPECT_EQ(organisation, OrganisationRows());

  // With the file gone the open fails first, so the same empty handle leads to -2 and not to an
  // exception. The detail call gets the same result even with all its handles empty.
  RemoveDatabaseFile(db_);
  EXPECT_EQ(-2, SYS_INFOR::UpdateComputerInforByComputerGuid(records.computer));
  const KtHandle<SysUnit> no_unit;
  const KtHandle<SysDept> no_dept;
  const KtHandle<SysEmp> no_employee;
  EXPECT_EQ(-2, SYS_INFOR::UpdateComputerInforDetail(no_unit, records.computer, no_dept,
                                                     no_employee, KtHandle<SysEmpJobTitle>()));
}

// Gives sys_computer a computed column that fails a look-up once, at the
// first row it reaches whose hostname is "unreadable" after Arm(). The
// write that follows the look-up computes the column again and runs as
// usual, so a test can tell a failed look-up from a failed write.
class UnreadableComputerRow {
 public:
  explicit UnreadableComputerRow(const TestDatabase& db) {
    // The function is registered before the column is added, since the column's definition names
    // it. Each connection opened from here on gets it too; without it a connection could not
    // compute the column.
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(&Register));
    db.Exec("alter table sys_computer add column unreadable as (fail_once(hostname)) virtual");
  }
  ~UnreadableComputerRow() {
    sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&Register));
    // The flag is shared by all objects of the class, so it is cleared here in case it was armed
    // and no row set it off.
    s_armed = false;
  }
  UnreadableComputerRow(const UnreadableComputerRow&) = delete;
  UnreadableComputerRow& operator=(const UnreadableComputerRow&) = delete;

  void Arm() { s_armed = true; }

 private:
  static int Register(sqlite3* db, const char**, const sqlite3_api_routines*) {
    // SQLite accepts a function in a generated column only if it is declared deterministic, so the
    // flag is required even though the result depends on s_armed.
    return sqlite3_create_function(db, "fail_once", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                   &FailOnce, nullptr, nullptr);
  }
  static void FailOnce(sqlite3_context* context, int, sqlite3_value** values) {
    // The text is a null pointer for a NULL hostname, so it is checked before strcmp reads it.
    const unsigned char* text = sqlite3_value_text(values[0]);
    if (s_armed && text != nullptr &&
        std::strcmp(reinterpret_cast<const char*>(text), "unreadable") == 0) {
      // Disarming before the error is raised is what limits the failure to one: the next time the
      // same row is computed, the column is NULL and the statement goes through.
      s_armed = false;
      sqlite3_result_error(context, "unreadable row", -1);
      return;
    }
    sqlite3_result_null(context);
  }

  // Static because SQLite calls FailOnce as a plain function, with no object to ask.
  static bool s_armed;
};

bool UnreadableComputerRow::s_armed = false;

// A look-up that fails reports a failure, whether or not it delivered a row
// first. UpdateComputerInforDetail rewrites the computer's rows whatever its
// look-up found; UpdateComputerInforByComputerGuid rewrites the rows that
// its look-up delivered.
TEST_F(SysInforTest, AFailedComputerLookUpIsReportedAsAFailure) {
  UnreadableComputerRow unreadable(db_);
  // Each call has a result and a rewrite flag for two situations: the look-up fails on its first
  // row, or after it has delivered one. Only UpdateComputerInforByComputerGuid answers them
  // differently, with -1 and no write in the first, and with 1 and a write in the second.
  const struct {
    const char* name;
    std::function<int(const KtHandle<SysComputer>&)> call;
    int failed_before_a_row;
    bool rewrites_before_a_row;
    int failed_after_a_row;
    bool rewrites_after_a_row;
  } kCalls[] = {
      {"SaveComputerInfo", &CLIENT_SETUP::SaveComputerInfo, 0, false, 0, false},
      {"UpdateComputerInforByComputerGuid", &SYS_INFOR::UpdateComputerInforByComputerGuid, -1,
       false, 1, true},
      {"UpdateComputerInforDetail",
       [](const KtHandle<SysComputer>& computer) {
         Organisation records;
         records.computer = computer;
         return records.Store();
       },
       -1, true, -1, true},
  };
  // Selects the hostname alone, so the failing column is not computed by the check itself. The
  // table must hold a row, since the first one is read without a test.
  const auto first_hostname = [&] { return db_.Rows("select hostname from sys_computer")[0][0]; };
  for (const auto& c : kCalls) {
    SCOPED_TRACE(c.name);
    db_.Exec("delete from sys_computer");
    // The one row fails the look-up at once, so nothing is delivered before the error.
    db_.Exec("insert into sys_computer(computer_guid, hostname) values('comp-1', 'unreadable')");
    unreadable.Arm();
    EXPECT_EQ(c.failed_before_a_row, c.call(MakeComputer("comp-1")));
    // "host-a" is the hostname of MakeComputer's record, so finding it in the table means that the
    // row was rewritten.
    EXPECT_EQ(c.rewrites_before_a_row ? "host-a" : "unreadable", first_hostname());

    db_.Exec("delete from sys_computer");
    // The readable row comes first and is delivered; the second then fails the same look-up.
    db_.Exec(
        "insert into sys_computer(computer_guid, hostname) "
        "values('comp-1', 'readable'), ('comp-1', 'unreadable')");
    // The failure in the first half used up the arming, so it has to be set again.
    unreadable.Arm();
    EXPECT_EQ(c.failed_after_a_row, c.call(MakeComputer("comp-1")));
    EXPECT_EQ(c.rewrites_after_a_row ? "host-a" : "readable", first_hostname());
  }
}

// ip_long carries all 64 bits; the int fields their whole range.
TEST_F(SysInforTest, NumbersAtTheirLimitsAreStoredAndReadBack) {
  // Besides the limits, 4294967296 is 2^32, whose lower 32 bits are all zero: storing it in a
  // 32-bit integer would turn it into 0.
  const struct {
    __int64 ip_long;
    int number;
  } kCases[] = {
      {INT64_MIN, INT_MIN}, {INT64_MAX, INT_MAX}, {-1, -1}, {4294967296, 0}, {0, 1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::to_string(c.ip_long));
    db_.Exec("delete from sys_computer");
    const KtHandle<SysComputer> computer = MakeComputer("comp-1");
    computer->ip_long = c.ip_long;
    computer->setup_client = c.number;
    computer->approval_status = c.number;
    computer->sec_level = c.number;
    computer->install_mode = c.number;
    ASSERT_EQ(1, CLIENT_SETUP::SaveComputerInfo(computer));
    const std::vector<std::string> expected = ComputerRow(RecordOf(computer));
    EXPECT_EQ(Rows{expected}, ComputerRows());
    const KtHandle<SysComputer> read = SYS_INFOR::GetComputerInfor("comp-1");
    ASSERT_FALSE(read.IsEmpty());
    EXPECT_EQ(expected, ComputerRow(RecordOf(read)));

    // Flipping all bits gives the update a far different value that is still in range: the
    // smallest integer becomes the largest, and -1 becomes 0. The update by guid thus covers the
    // limits as well as the insert does.
    computer->ip_long = ~c.ip_long;
    computer->install_mode = ~c.number;
    ASSERT_EQ(1, SYS_INFOR::UpdateComputerInforByComputerGuid(computer));
    EXPECT_EQ(Rows{ComputerRow(RecordOf(computer))}, ComputerRows());
  }
}

// Every text column, through the insert and the look-up of
// SaveComputerInfo and through the update by guid, read back by
// GetComputerInfor.
TEST_F(SysInforTest, AwkwardTextsRoundTripThroughEveryComputerColumn) {
  for (const auto& column : kComputerTextColumns) {
    const bool is_guid = column.member == &SysComputer::computer_guid;
    // Declared outside the lambdas because `store` fills it for each value and `read` then uses
    // its current guid.
    KtHandle<SysComputer> computer;
    const auto stored = [&] {
      return db_.Value(std::string("select ") + column.column + " from sys_computer");
    };
    const auto read = [&] {
      // Looks up by the guid that the record has now, so when the guid itself is the awkward
      // column, the look-up's condition is tested with that text too.
      const KtHandle<SysComputer> found = SYS_INFOR::GetComputerInfor(computer->computer_guid);
      // A missing record gives a text of its own, so it can't be mistaken for a record whose field
      // is empty, which may be the very value under test.
      return found.IsEmpty() ? std::string("<no record>") : RecordOf(found).*column.member;
    };
    ExpectAwkwardRoundTrip(
        db_, std::string("SaveComputerInfo: ") + column.column,
        [&](const std::string& value) {
          db_.Exec("delete from sys_computer");
          computer = MakeComputer("comp-1");
          RecordOf(computer).*column.member = value;
          EXPECT_EQ(1, CLIENT_SETUP::SaveComputerInfo(computer));  // inserts
          EXPECT_EQ(1, CLIENT_SETUP::SaveComputerInfo(computer));  // finds it and rewrites it
        },
        stored, read);
    ExpectAwkwardRoundTrip(
        db_, std::string("UpdateComputerInforByComputerGuid: ") + column.column,
        [&](const std::string& value) {
          db_.Exec("delete from sys_computer");
          // The update finds its row by guid and does not write that column, so for the guid the
          // awkward text must be stored from the start. For the other columns the row first holds
          // the ordinary value, and the update brings the awkward one.
          computer = MakeComputer(is_guid ? value : "comp-1");
          EXPECT_EQ(1, CLIENT_SETUP::SaveComputerInfo(computer));
          RecordOf(computer).*column.member = value;
          EXPECT_EQ(1, SYS_INFOR::UpdateComputerInforByComputerGuid(computer));
        },
        stored, read);
  }
}

TEST_F(SysInforTest, ATextHoldingANulByteIsRefusedNotCutShort) {
  // The stored guid is exactly what is left of the text below when it is cut at its NUL byte, so a
  // cut query would find this computer and its employee.
  InsertOrganisation("comp");
  const Rows computers = ComputerRows();
  const std::string cut("comp\0-1", 7);
  EXPECT_TRUE(SYS_INFOR::GetComputerInfor(cut).IsEmpty());
  EXPECT_EQ("", SYS_INFOR::GetUserNameByComputerGuid(cut));
  EXPECT_EQ("", SYS_INFOR::GetDeptNameByComputerGuid(cut));
  // The result is the failure code -1 and not 0, so a refused guid is not reported as one that is
  // not stored.
  EXPECT_EQ(-1, SYS_INFOR::UpdateComputerInforByComputerGuid(MakeComputer(cut)));

  // Here the guid is whole, so the look-up finds the row and it is the update that is refused.
  KtHandle<SysComputer> computer = MakeComputer("comp");
  computer->secret_key = std::string("key\0rest", 8);
  EXPECT_EQ(-1, SYS_INFOR::UpdateComputerInforByComputerGuid(computer));
  EXPECT_EQ(computers, ComputerRows());
}

// --- Organisation records ---

TEST_F(SysInforTest, DetailOfAComputerNotStoredStoresItsOrganisationOnly) {
  Organisation records;
  records.employee->computer_guid = "comp-1";
  // For this function 1 means that the computer is not stored and 0 that it was found and
  // rewritten. UpdateComputerInforByComputerGuid has it the other way round: 0 for not stored, 1
  // for rewritten.
  EXPECT_EQ(1, records.Store());
  EXPECT_EQ(Rows{}, ComputerRows());
  EXPECT_EQ(Rows({{"dept-1", "dept name", "5", "dept time", "unit-1"}}),
            db_.Rows("select * from sys_dept"));
  EXPECT_EQ(Rows({{"unit-1", "unit name", "unit time"}}), db_.Rows("select * from sys_unit"));
  EXPECT_EQ(Rows({{"emp-1", "Jane Doe", "1", "555-0100", "room 7", "jane@example.org", "emp time",
                   "emp memo", "jdoe", "pwd", "title-1", "comp-1"}}),
            db_.Rows("select * from sys_emp"));
}

// The statements of a first call, which inserts the organisation, and of a
// second, which finds every row again and rewrites it in place.
TEST_F(SysInforTest, DetailOfAStoredComputerRewritesItAndThenItsOrganisationInPlace) {
  // The stored row names another department than the record does. The look-up for the department
  // below uses "dept-1", so it follows the record and not the row.
  InsertComputer("comp-1", "dept-old", 7);
  Organisation records;
  StatementRecorder recorder;
  EXPECT_EQ(0, records.Store());
  const std::string computer_update =
      "update sys_computer set computer_memo='memo',approval_status=2,"
      "client_setup_time='setup-time',client_version='3.2.1',computer_reg_time='reg-time',"
      "dept_guid='dept-1',hostname='host-a',ip='10.0.0.1',ip_long=4294967297,"
      "mac='00-11-22-33-44-55',netaddress='10.0.0.0',netmask='255.255.255.0',"
      "os_type_guid='os-1',sec_level=3,secret_key='key',setup_client=1,install_mode=4 "
      "where computer_guid='comp-1'";
  // The steps run in a fixed order, each with a look-up and then a write: computer, department,
  // unit, employee. The keys come from the computer's dept_guid, the department's unit_guid and
  // the computer's own guid.
  EXPECT_EQ((Statements{
                "select * from sys_computer where computer_guid='comp-1'",
                computer_update,
                "select * from sys_dept where dept_guid='dept-1'",
                "insert into sys_dept(dept_guid, dept_name, dept_type, dept_reg_time, unit_guid) "
                "values('dept-1','dept name',5,'dept time','unit-1')",
                "select * from sys_unit where unit_guid='unit-1'",
                "insert into sys_unit(unit_guid, unit_name,unit_reg_time) "
                "values('unit-1','unit name','unit time')",
                "select * from sys_emp where computer_guid='comp-1'",
                "insert into sys_emp(emp_guid,emp_name,emp_sex,emp_tel,emp_office,emp_email,"
                "emp_reg_time,emp_memo,emp_user_name,emp_user_pwd,job_title_guid,computer_guid) "
                "values('emp-1','Jane Doe',1,'555-0100','room 7','jane@example.org','emp time',"
                "'emp memo','jdoe','pwd','title-1','comp-1')",
            }),
            recorder.Take());
  EXPECT_EQ(Rows{ComputerRow(RecordOf(records.computer))}, ComputerRows());

  // Clears the recorder again, so that nothing run by the row check above can end up in the second
  // list.
  recorder.Take();
  records.dept->dept_name = "renamed dept";
  records.unit->unit_name = "renamed unit";
  // The employee is found by its computer's guid, so this new emp_guid does not stop the existing
  // row from being found.
  records.employee->emp_guid = "emp-2";
  records.employee->emp_name = "Jane Roe";
  EXPECT_EQ(0, records.Store());
  // The updates write less than the inserts did. For the department and the unit they set the guid
  // and the name alone, and for the employee they leave out emp_guid.
  EXPECT_EQ((Statements{
                "select * from sys_computer where computer_guid='comp-1'",
                computer_update,
                "select * from sys_dept where dept_guid='dept-1'",
                "update sys_dept set dept_guid = 'dept-1', dept_name = 'renamed dept' "
                "where dept_guid='dept-1'",
                "select * from sys_unit where unit_guid='unit-1'",
                "update sys_unit set unit_guid = 'unit-1', unit_name = 'renamed unit' "
                "where unit_guid='unit-1'",
                "select * from sys_emp where computer_guid='comp-1'",
                "update sys_emp set emp_name='Jane Roe',emp_sex=1,emp_tel='555-0100',"
                "emp_office='room 7',emp_email='jane@example.org',emp_reg_time='emp time',"
                "emp_memo='emp memo',emp_user_name='jdoe',emp_user_pwd='pwd',"
                "job_title_guid='title-1',computer_guid='comp-1' where computer_guid='comp-1'",
            }),
            recorder.Take());
  EXPECT_EQ(Rows({{"dept-1", "renamed dept", "5", "dept time", "unit-1"}}),
            db_.Rows("select * from sys_dept"));
  EXPECT_EQ(Rows({{"unit-1", "renamed unit", "unit time"}}), db_.Rows("select * from sys_unit"));
  // The guid is still "emp-1" although the record now says "emp-2", because the update does not
  // carry that column.
  EXPECT_EQ(Rows({{"emp-1", "Jane Roe"}}), db_.Rows("select emp_guid, emp_name from sys_emp"));
}

// Decoys that a condition on the wrong column would pick: a department
// whose unit_guid is the computer's dept_guid, and another computer's
// employee. The first call inserts the computer's own department and
// employee beside them, the second rewrites those in place.
TEST_F(SysInforTest, DetailFindsTheComputersOwnDepartmentAndEmployee) {
  InsertComputer("comp-1");
  InsertComputer("comp-2");
  // The decoys are stored before the calls, so they would also come first in any result that
  // included them by mistake.
  db_.Exec(
      "insert into sys_dept values('dept-decoy','Decoy',2,'dt','dept-1');"
      "insert into sys_emp(emp_guid, emp_name, computer_guid) values('e2','Other','comp-2')");
  Organisation records;
  EXPECT_EQ(0, records.Store());
  records.dept->dept_name = "renamed";
  records.employee->emp_name = "Jane Roe";
  EXPECT_EQ(0, records.Store());
  // The decoys keep their values and the computer's own rows exist once each, so the second call
  // found what the first had inserted.
  EXPECT_EQ(Rows({{"dept-decoy", "Decoy", "2", "dt", "dept-1"},
                  {"dept-1", "renamed", "5", "dept time", "unit-1"}}),
            db_.Rows("select * from sys_dept"));
  EXPECT_EQ(Rows({{"e2", "Other", "comp-2"}, {"emp-1", "Jane Roe", "comp-1"}}),
            db_.Rows("select emp_guid, emp_name, computer_guid from sys_emp"));
}

// The unit and the employee are found by one record's guid and written with
// another's: the rows found move to the other guid, and the next call,
// finding none, inserts new ones.
TEST_F(SysInforTest, DetailFindsByOneGuidAndWritesAnother) {
  InsertComputer("comp-1");
  db_.Exec(
      "insert into sys_unit values('unit-old','Old unit','ut');"
      "insert into sys_emp(emp_guid, emp_name, computer_guid) values('e-old','Old','comp-1')");
  Organisation records;
  // This is the guid the unit is looked up by. The one written is the unit record's own,
  // "unit-new".
  records.dept->unit_guid = "unit-old";
  records.unit->unit_guid = "unit-new";
  records.employee->computer_guid = "comp-elsewhere";

  EXPECT_EQ(0, records.Store());
  // The time is still "ut", because updating a unit that was found does not write unit_reg_time.
  EXPECT_EQ(Rows({{"unit-new", "unit name", "ut"}}), db_.Rows("select * from sys_unit"));
  EXPECT_EQ(Rows({{"e-old", "Jane Doe", "comp-elsewhere"}}),
            db_.Rows("select emp_guid, emp_name, computer_guid from sys_emp"));
  EXPECT_EQ(0, records.Store());
  // The second call looks for "unit-old" again, which the first call had renamed, so it inserts.
  // The table then holds two rows with the guid "unit-new", and the new one has the record's time.
  EXPECT_EQ(Rows({{"unit-new", "unit name", "ut"}, {"unit-new", "unit name", "unit time"}}),
            db_.Rows("select * from sys_unit"));
  // The same happens to the employee: no row has "comp-1" any more, so "emp-1" is inserted beside
  // "e-old", and both carry the guid "comp-elsewhere".
  EXPECT_EQ(
      Rows({{"e-old", "Jane Doe", "comp-elsewhere"}, {"emp-1", "Jane Doe", "comp-elsewhere"}}),
      db_.Rows("select emp_guid, emp_name, computer_guid from sys_emp"));
}

// Only the computer step decides the result: a later step's write that
// fails, or that is refused for a text holding a NUL byte, goes unreported.
TEST_F(SysInforTest, DetailReportsTheComputerStepAlone) {
  Organisation records;
  records.dept->dept_name = std::string("dept\0name", 9);
  // The 1 says only that the computer is not stored. The department's insert was refused, yet the
  // unit and employee steps after it still ran.
  EXPECT_EQ(1, records.Store());
  EXPECT_EQ(Rows{}, db_.Rows("select * from sys_dept"));
  EXPECT_EQ(Rows{{"unit name"}}, db_.Rows("select unit_name from sys_unit"));
  EXPECT_EQ(Rows{{"Jane Doe"}}, db_.Rows("select emp_name from sys_emp"));

  db_.Exec("delete from sys_unit; delete from sys_emp");
  for (const char* table : {"sys_dept", "sys_unit", "sys_emp"}) RefuseAllWrites(db_, table);
  records.dept->dept_name = "dept name";
  InsertComputer("comp-1");
  // All organisation writes fail here, and the result is still 0 because the computer was found
  // and rewritten.
  EXPECT_EQ(0, records.Store());
  EXPECT_EQ(Rows{ComputerRow(RecordOf(records.computer))}, ComputerRows());
  EXPECT_EQ(Rows{}, OrganisationRows());

  RefuseWrites(db_, "update", "sys_computer");
  EXPECT_EQ(-1, records.Store());
  // The trigger is dropped so that the next -1 can come only from the NUL byte in the hostname.
  AllowWrites(db_, "update", "sys_computer");
  records.computer->hostname = std::string("host\0name", 9);
  EXPECT_EQ(-1, records.Store());
  // This is the hostname written by the successful call above. Neither of the two failed calls
  // changed it.
  EXPECT_EQ("host-a", db_.Value("select hostname from sys_computer"));
}

// An empty unit, department or employee handle throws where its record is
// first needed, with the earlier steps' writes kept; where a failed look-up
// skips its step, the record is not needed there.
TEST_F(SysInforTest, AnEmptyOrganisationHandleThrowsWhereItsRecordIsNeeded) {
  enum Empty { kUnit, kDept, kEmployee };
  // The department is the one record that is needed even when its own look-up fails, because the
  // unit's look-up takes its key from it. The unit and the employee records serve their own step
  // alone, so skipping that step avoids the exception.
  const struct {
    const char* label;
    Empty empty;
    const char* missing_table;  // its look-up fails
    bool throws;
    Rows written;  // the computer's hostname, then the organisation's names
  } kCases[] = {
      {"department", kDept, "", true, {{"host-a"}}},
      {"department, its look-up failing", kDept, "sys_dept", true, {{"host-a"}}},
      {"unit", kUnit, "", true, {{"host-a"}, {"dept name"}}},
      {"unit, its look-up failing",
       kUnit,
       "sys_unit",
       false,
       {{"host-a"}, {"dept name"}, {"Jane Doe"}}},
      {"employee", kEmployee, "", true, {{"host-a"}, {"dept name"}, {"unit name"}}},
      {"employee, its look-up failing",
       kEmployee,
       "sys_emp",
       false,
       {{"host-a"}, {"dept name"}, {"unit name"}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.label);
    // Each case gets a new database, so neither a renamed table nor rows written before an
    // exception carry over to the next.
    TestDatabase db;
    db.Exec("insert into sys_computer(computer_guid, hostname) values('comp-1','stored')");
    if (*c.missing_table != '\0') {
      db.Exec(std::string("alter table ") + c.missing_table + " rename to elsewhere");
    }
    Organisation records;
    if (c.empty == kUnit) records.unit = KtHandle<SysUnit>();
    if (c.empty == kDept) records.dept = KtHandle<SysDept>();
    if (c.empty == kEmployee) records.employee = KtHandle<SysEmp>();
    if (c.throws) {
      EXPECT_THROW(records.Store(), KtNullHandleException);
    } else {
      // The computer was found and rewritten, so the result is 0 even though a later look-up
      // failed.
      EXPECT_EQ(0, records.Store());
    }
    Rows written = db.Rows("select hostname from sys_computer");
    for (const auto& name :
         {std::make_pair("sys_dept", "dept_name"), std::make_pair("sys_unit", "unit_name"),
          std::make_pair("sys_emp", "emp_name")}) {
      // This table was renamed away and can't be read under its own name.
      if (std::string(name.first) == c.missing_table) continue;
      for (const auto& row :
           db.Rows(std::string("select ") + name.second + " from " + name.first)) {
        // The names are added in the order department, unit, employee, which is the order that
        // `written` uses in the cases above.
        written.push_back(row);
      }
    }
    EXPECT_EQ(c.written, written);
  }
}

// Each look-up's value, and what each needs stored.
TEST_F(SysInforTest, TheLookUpsByComputerGuidFollowTheComputersOrganisation) {
  const struct {
    const char* name;
    std::string (*get)(const std::string&);
  } kLookUps[] = {
      {"unit", &SYS_INFOR::GetUnitNameByComputerGuid},
      {"dept", &SYS_INFOR::GetDeptNameByComputerGuid},
      {"name", &SYS_INFOR::GetUserNameByComputerGuid},
      {"tel", &SYS_INFOR::GetUserTelByComputerGuid},
      {"office", &SYS_INFOR::GetUserOfficeByComputerGuid},
      {"email", &SYS_INFOR::GetUserEmailByComputerGuid},
  };
  // Each case shows which tables a look-up joins. The unit is reached through the department, so
  // removing the department empties both names, while removing the unit leaves the department's.
  // All six need the computer's row. A NULL column reads as an empty text.
  const struct {
    const char* removed;              // what is taken away from the stored organisation
    std::vector<std::string> values;  // in the order of kLookUps
  } kCases[] = {
      {"", {"Head Office", "Sales", "Ann", "tel-1", "office-1", "ann@x"}},
      {"delete from sys_unit", {"", "Sales", "Ann", "tel-1", "office-1", "ann@x"}},
      {"delete from sys_dept", {"", "", "Ann", "tel-1", "office-1", "ann@x"}},
      {"delete from sys_emp", {"Head Office", "Sales", "", "", "", ""}},
      {"delete from sys_computer", {"", "", "", "", "", ""}},
      {"update sys_emp set emp_tel = NULL",
       {"Head Office", "Sales", "Ann", "", "office-1", "ann@x"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.removed);
    TestDatabase db;
    // This computer comes first but has no department, unit or employee stored. The look-ups must
    // return empty texts for it and must not pick up its neighbour's values.
    db.Exec("insert into sys_computer(computer_guid, dept_guid) values('comp-2','dept-2')");
    // Two employees share the computer, and the expected values are those of the first one stored.
    db.Exec(
        "insert into sys_computer(computer_guid, dept_guid) values('o''brien','dept-1');"
        "insert into sys_dept values('dept-1','Sales',1,'dt','unit-1');"
        "insert into sys_unit values('unit-1','Head Office','ut');"
        "insert into sys_emp values('e1','Ann',0,'tel-1','office-1','ann@x','et','memo','au','pw',"
        "'title','o''brien');"
        "insert into sys_emp values('e2','Bob',1,'tel-2','office-2','bob@x','et','memo','bu','pw',"
        "'title','o''brien')");
    if (*c.removed != '\0') db.Exec(c.removed);
    for (std::size_t i = 0; i < std::size(kLookUps); ++i) {
      EXPECT_EQ(c.values[i], kLookUps[i].get("o'brien")) << kLookUps[i].name;
      EXPECT_EQ("", kLookUps[i].get("comp-2")) << kLookUps[i].name;
    }
  }
}

// The readers' statements as other parts of the client know them.
TEST_F(SysInforTest, TheReadersRunTheirStatementsAsWritten) {
  const std::string guid = "o'brien";
  std::string label;
  // The tables are empty in this test, so the calls find nothing and only their statement texts
  // matter. The quote in the guid shows where each condition doubles it.
  const struct {
    std::function<void()> call;
    const char* statement;
  } kReaders[] = {
      {[] { SYS_INFOR::GetInstallMode(); }, "select install_mode from sys_computer"},
      {[] { SYS_INFOR::GetComputerGuid(); }, "select computer_guid from sys_computer"},
      {[&] { SYS_INFOR::GetComputerInfor(guid); },
       "select * from sys_computer where computer_guid='o''brien'"},
      {[&] { SYS_INFOR::GetUnitNameByComputerGuid(guid); },
       "select unit_name from sys_computer,sys_dept,sys_unit where sys_dept.dept_guid = "
       "sys_computer.dept_guid and sys_dept.unit_guid = sys_unit.unit_guid and "
       "sys_computer.computer_guid='o''brien'"},
      {[&] { SYS_INFOR::GetDeptNameByComputerGuid(guid); },
       "select dept_name from sys_computer,sys_dept where sys_dept.dept_guid = "
       "sys_computer.dept_guid and sys_computer.computer_guid='o''brien'"},
      {[&] { SYS_INFOR::GetUserNameByComputerGuid(guid); },
       "select emp_name from sys_computer,sys_emp where sys_emp.computer_guid = "
       "sys_computer.computer_guid and sys_computer.computer_guid='o''brien'"},
      {[&] { SYS_INFOR::GetUserTelByComputerGuid(guid); },
       "select emp_tel from sys_computer,sys_emp where sys_emp.computer_guid = "
       "sys_computer.computer_guid and sys_computer.computer_guid='o''brien'"},
      {[&] { SYS_INFOR::GetUserOfficeByComputerGuid(guid); },
       "select emp_office from sys_computer,sys_emp where sys_emp.computer_guid = "
       "sys_computer.computer_guid and sys_computer.computer_guid='o''brien'"},
      {[&] { SYS_INFOR::GetUserEmailByComputerGuid(guid); },
       "select emp_email from sys_computer,sys_emp where sys_emp.computer_guid = "
       "sys_computer.computer_guid and sys_computer.computer_guid='o''brien'"},
      {[&] { SYS_INFOR::GetUserNameWithComputerGuidStr(label); },
       "select emp_user_name, computer_guid from sys_emp"},
  };
  StatementRecorder recorder;
  for (const auto& reader : kReaders) {
    reader.call();
    // Take empties the list each time, so a reader that ran a second statement would fail its own
    // check and not the next one's.
    EXPECT_EQ(Statements{reader.statement}, recorder.Take());
  }
}

TEST_F(SysInforTest, TheLabelIsTheFirstEmployeesUserNameAndItsComputersCrc) {
  std::string label = "kept";
  // With no employee stored, the call still returns 1 and leaves the label alone, so a caller
  // can't tell from the code whether the label was set.
  EXPECT_EQ(1, SYS_INFOR::GetUserNameWithComputerGuidStr(label));
  EXPECT_EQ("kept", label);

  const std::string top_bit_guid = "402881b62b326a6f012b326a6fe50002";
  // Makes sure that the sample really has a CRC with its top bit set. Such a value would look
  // negative if it were handled as signed, so it tests that the label prints it as unsigned.
  ASSERT_NE(0u, ReferenceCrc32(top_bit_guid) & 0x80000000u);
  char reference[16];
  std::snprintf(reference, sizeof(reference), "[%x]", ReferenceCrc32(top_bit_guid));
  // The CRC is printed in lower-case hexadecimal without leading zeros: "ae" gives six digits, and
  // the empty guid, whose CRC is 0, gives a single one.
  const struct {
    std::string computer_guid;
    const char* user_name;  // NULL reads as an empty name
    std::string label;
  } kCases[] = {
      {"123456789", "'jdoe'", "jdoe[cbf43926]"},
      {"ae", "'ae user'", "ae user[e7ddce]"},
      {"", "''", "[0]"},
      {top_bit_guid, "NULL", reference},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.label);
    db_.Exec("delete from sys_emp");
    // The first employee's display name differs from the user name, which shows which of the two
    // the label takes. The second row must not affect it.
    db_.Exec(std::string("insert into sys_emp(emp_name, emp_user_name, computer_guid) "
                         "values('Display Name', ") +
             c.user_name + ", '" + c.computer_guid + "'), ('Second', 'second', 'other')");
    label = "kept";
    EXPECT_EQ(1, SYS_INFOR::GetUserNameWithComputerGuidStr(label));
    EXPECT_EQ(c.label, label);
  }
}

// Every text column of the organisation tables through
// UpdateComputerInforDetail, each stored by a first call and found again by
// a second. A column that a look-up reads is read back through it; one
// that a look-up matches on is set together with a column that the look-up
// then reads; a column that nothing reads is checked as stored.
TEST_F(SysInforTest, AwkwardTextsRoundTripThroughEveryOrganisationColumn) {
  Organisation records;
  const auto unit_name = [] { return SYS_INFOR::GetUnitNameByComputerGuid("comp-1"); };
  // Reads the guid from the records at the time of the call, because the last column below puts
  // the awkward text into the computer's guid.
  const auto dept_name = [&] {
    return SYS_INFOR::GetDeptNameByComputerGuid(records.computer->computer_guid);
  };
  const auto emp_name = [&] {
    return SYS_INFOR::GetUserNameByComputerGuid(records.computer->computer_guid);
  };
  const auto user_name = [] {
    std::string label;
    SYS_INFOR::GetUserNameWithComputerGuidStr(label);
    // Cuts at the last bracket, since the awkward name may hold brackets itself while the
    // hexadecimal digits after it can't.
    return label.substr(0, label.rfind('['));
  };
  // `set` puts the awkward text in each record that has to agree on it. Where the column is a key,
  // it also goes into the name that the look-up returns, so that what is read back can be compared
  // with the same text.
  const struct {
    const char* column;  // table.column
    std::function<void(Organisation&, const std::string&)> set;
    std::function<std::string()> read;  // null: nothing reads it
  } kColumns[] = {
      {"sys_unit.unit_guid",
       [](Organisation& r, const std::string& v) {
         // The department's guid is what the unit is looked up by and the unit's own is what gets
         // written, so both need the text, or the second call would not find the first one's row.
         r.unit->unit_guid = r.dept->unit_guid = r.unit->unit_name = v;
       },
       unit_name},
      {"sys_unit.unit_name", [](Organisation& r, const std::string& v) { r.unit->unit_name = v; },
       unit_name},
      {"sys_unit.unit_reg_time",
       [](Organisation& r, const std::string& v) { r.unit->unit_reg_time = v; }, nullptr},
      {"sys_dept.dept_guid",
       [](Organisation& r, const std::string& v) { r.computer->dept_guid = r.dept->dept_name = v; },
       dept_name},
      {"sys_dept.dept_name", [](Organisation& r, const std::string& v) { r.dept->dept_name = v; },
       dept_name},
      {"sys_dept.dept_reg_time",
       [](Organisation& r, const std::string& v) { r.dept->dept_reg_time = v; }, nullptr},
      {"sys_dept.unit_guid",
       [](Organisation& r, const std::string& v) {
         r.unit->unit_guid = r.dept->unit_guid = r.unit->unit_name = v;
       },
       unit_name},
      {"sys_emp.emp_guid", [](Organisation& r, const std::string& v) { r.employee->emp_guid = v; },
       nullptr},
      {"sys_emp.emp_name", [](Organisation& r, const std::string& v) { r.employee->emp_name = v; },
       emp_name},
      {"sys_emp.emp_tel", [](Organisation& r, const std::string& v) { r.employee->emp_tel = v; },
       [] { return SYS_INFOR::GetUserTelByComputerGuid("comp-1"); }},
      {"sys_emp.emp_office",
       [](Organisation& r, const std::string& v) { r.employee->emp_office = v; },
       [] { return SYS_INFOR::GetUserOfficeByComputerGuid("comp-1"); }},
      {"sys_emp.emp_email",
       [](Organisation& r, const std::string& v) { r.employee->emp_email = v; },
       [] { return SYS_INFOR::GetUserEmailByComputerGuid("comp-1"); }},
      {"sys_emp.emp_reg_time",
       [](Organisation& r, const std::string& v) { r.employee->emp_reg_time = v; }, nullptr},
      {"sys_emp.emp_memo", [](Organisation& r, const std::string& v) { r.employee->emp_memo = v; },
       nullptr},
      {"sys_emp.emp_user_name",
       [](Organisation& r, const std::string& v) { r.employee->emp_user_name = v; }, user_name},
      {"sys_emp.emp_user_pwd",
       [](Organisation& r, const std::string& v) { r.employee->emp_user_pwd = v; }, nullptr},
      {"sys_emp.job_title_guid",
       [](Organisation& r, const std::string& v) { r.employee->job_title_guid = v; }, nullptr},
      {"sys_emp.computer_guid",
       [](Organisation& r, const std::string& v) {
         // The computer and its employee have to carry the same guid to be joined, and the
         // employee's name takes the text because that is what emp_name reads.
         r.computer->computer_guid = r.employee->computer_guid = r.employee->emp_name = v;
       },
       emp_name},
  };
  for (const auto& column : kColumns) {
    const std::string name = column.column;
    // Splits the name at the dot, so "sys_unit.unit_guid" becomes "select unit_guid from
    // sys_unit".
    const std::string stored_sql =
        "select " + name.substr(name.find('.') + 1) + " from " + name.substr(0, name.find('.'));
    const auto stored = [&] { return db_.Value(stored_sql); };
    // For a column without a reader, `stored` stands in for it, so the same bytes are checked
    // twice.
    ExpectAwkwardRoundTrip(
        db_, name,
        [&](const std::string& value) {
          db_.Exec(
              "delete from sys_computer; delete from sys_dept; delete from sys_unit;"
              "delete from sys_emp");
          // Fresh records for each value, so nothing that `set` changed for an earlier value
          // remains.
          records = Organisation();
          column.set(records, value);
          // The detail function does not insert a computer, so it is stored first. The two calls
          // after it then return 0, the first inserting the organisation and the second rewriting
          // it.
          EXPECT_EQ(1, CLIENT_SETUP::SaveComputerInfo(records.computer));
          EXPECT_EQ(0, records.Store());
          EXPECT_EQ(0, records.Store());
        },
        stored, column.read ? column.read : std::function<std::string()>(stored));
  }
}

// The secret key and the user's password are stored as given and never
// shown: no call writes anything to the debugger output, whether its
// statements succeed or fail.
TEST_F(SysInforTest, SecretsAreStoredAsGivenAndNeverShown) {
  // Set up before the first call, so that it covers the successful writes as well as the failing
  // ones.
  DebugOutputCapture debugger;
  Organisation records;
  records.computer->secret_key = "s3cret-key";
  records.employee->emp_user_pwd = "s3cret-pwd";
  EXPECT_EQ(1, CLIENT_SETUP::SaveComputerInfo(records.computer));
  EXPECT_EQ(0, records.Store());
  EXPECT_EQ(1, SYS_INFOR::UpdateComputerInforByComputerGuid(records.computer));
  EXPECT_EQ("s3cret-key", SYS_INFOR::GetComputerInfor("comp-1")->secret_key);
  EXPECT_EQ("s3cret-pwd", db_.Value("select emp_user_pwd from sys_emp"));
  // From here on the writes to both tables holding a secret fail, which takes the calls through
  // their error handling too. SaveComputerInfo reports that with 0 and the other two with -1.
  for (const char* table : {"sys_computer", "sys_emp"}) RefuseAllWrites(db_, table);
  EXPECT_EQ(0, CLIENT_SETUP::SaveComputerInfo(records.computer));
  EXPECT_EQ(-1, records.Store());
  EXPECT_EQ(-1, SYS_INFOR::UpdateComputerInforByComputerGuid(records.computer));
  EXPECT_EQ(std::vector<std::string>{}, debugger.Take());
}

TEST_F(SysInforTest, DeptTypeAndEmpSexAreStoredOverTheirWholeRange) {
  for (const int number : {INT_MIN, -1, 0, INT_MAX}) {
    // The rows must be gone before each number: updating a department that was found does not
    // write dept_type, so the number from the round before would remain.
    db_.Exec("delete from sys_dept; delete from sys_emp");
    Organisation records;
    records.dept->dept_type = number;
    records.employee->emp_sex = number;
    // No computer is stored, hence the 1; the department and the employee are inserted all the
    // same.
    EXPECT_EQ(1, records.Store());
    const Rows expected = {{std::to_string(number)}};
    EXPECT_EQ(expected, db_.Rows("select dept_type from sys_dept"));
    EXPECT_EQ(expected, db_.Rows("select emp_sex from sys_emp"));
  }
}

}  // namespace
