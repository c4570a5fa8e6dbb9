/*
 * Checks the two save functions of CLIENT_SETUP against a real database file. A test prepares rows
 * with plain SQL through db_, calls the function with a record held by a KtHandle, and reads the
 * table back through db_, so the result is not judged by the code under test alone. Where the
 * statements themselves matter, a StatementRecorder captures their text. The two functions report
 * failure differently: SaveRunPolicy returns negative codes or throws on an empty handle, while
 * SaveComputerInfo returns 0 for each failure tried here.
 */
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <lorvex/client_setup.h>

#include "core/record_of.h"
#include "store_records.h"
#include "store_test_support.h"
#include "test_database.h"

namespace {

using Local_DB::SecPolicy;
using Local_DB::SysComputer;
// A query result as text: one inner vector per row, in the order of the selected columns.
typedef std::vector<std::vector<std::string>> Rows;
typedef std::vector<std::string> Statements;

using ClientSetupTest = DatabaseTest;

// The row of comp-b is there to show that neither save touches another computer. Two saves for
// comp-a must leave one row with the later content; a second insert would show as a third row.
TEST_F(ClientSetupTest, SaveRunPolicyInsertsThenUpdatesTheRowOfTheRecordsComputer) {
  db_.Exec(
      "insert into sec_policy(pol_guid,computer_guid,network_guid,mod_id,policy_content) "
      "values('other','comp-b','net-1',4,'kept')");
  const KtHandle<SecPolicy> policy = MakeRunPolicy("comp-a", "first");
  ASSERT_EQ(1, CLIENT_SETUP::SaveRunPolicy(policy));
  // The handle is const but the record behind it is not, so the second call saves the same object
  // with new content.
  policy->policy_content = "second";
  ASSERT_EQ(1, CLIENT_SETUP::SaveRunPolicy(policy));
  EXPECT_EQ((std::vector<std::vector<std::string>>{{"comp-b", "kept"}, {"comp-a", "second"}}),
            db_.Rows("select computer_guid, policy_content from sec_policy"));
}

// -1 means that the database opened but the statement failed, here for want of the table; -2 means
// that it could not be opened. The table has to be dropped first, since that step still needs the
// file.
TEST_F(ClientSetupTest, SaveRunPolicyPassesOnTheStoresFailures) {
  const KtHandle<SecPolicy> policy = MakeRunPolicy("comp-a", "content");
  db_.Exec("drop table sec_policy");
  EXPECT_EQ(-1, CLIENT_SETUP::SaveRunPolicy(policy));
  ASSERT_EQ(0, std::remove(db_.Path().c_str()));
  EXPECT_EQ(-2, CLIENT_SETUP::SaveRunPolicy(policy));
}

// The exception comes from using the empty handle, and it must leave the table without a new row.
TEST_F(ClientSetupTest, SaveRunPolicyWithAnEmptyHandleThrows) {
  const KtHandle<SecPolicy> empty;
  EXPECT_THROW(CLIENT_SETUP::SaveRunPolicy(empty), KtNullHandleException);
  EXPECT_EQ("0", db_.Value("select count(*) from sec_policy"));
}

// The stored row of version `n` of computer `guid`, with `install_mode`.
std::vector<std::string> ComputerRow(const std::string& guid, int n, int install_mode) {
  const std::string v = std::to_string(n);
  // The values stand in the column order of sys_computer, because they are compared with a "select
  // *". Each number column has its own base, so swapped columns show up: n = 1 gives 11, 21 and
  // 31. The ip_long value for n = 1 is -5000000001, which does not fit in 32 bits, so a narrowed
  // value would show too.
  return {guid,
          "ip-" + v,
          "host-" + v,
          "mac-" + v,
          std::to_string(-5000000000LL - n),
          "net-" + v,
          "mask-" + v,
          std::to_string(10 + n),
          "ver-" + v,
          "setup-" + v,
          "reg-" + v,
          "memo-" + v,
          std::to_string(20 + n),
          "key-" + v,
          "dept-" + v,
          "os-" + v,
          std::to_string(30 + n),
          std::to_string(install_mode)};
}

// Adds direct access to sys_computer, so that rows can exist before a save and be compared after
// it.
class SaveComputerInfoTest : public DatabaseTest {
 protected:
  // Columns that are not named get the table's defaults. The guid goes into the statement
  // unescaped, so it must not hold a single quote.
  void InsertRaw(const std::string& guid, int install_mode) const {
    db_.Exec("insert into sys_computer(computer_guid, hostname, install_mode) values('" + guid +
             "', 'stored', " + std::to_string(install_mode) + ")");
  }
  Rows ComputerRows() const { return db_.Rows("select * from sys_computer"); }
};

// The save first looks the guid up and then chooses: no row leads to an insert of all 18 columns,
// an existing row to an update. The update does not list install_mode, which is why the 41 written
// by the insert is still there after version 2 is saved.
TEST_F(SaveComputerInfoTest, InsertsANewComputerThenRewritesItKeepingItsInstallMode) {
  InsertRaw("comp-other", 9);
  StatementRecorder recorder;
  ASSERT_EQ(1, CLIENT_SETUP::SaveComputerInfo(MakeComputer("comp-1", 1)));
  EXPECT_EQ((Statements{
                "select * from sys_computer where computer_guid = 'comp-1'",
                "insert into sys_computer(computer_guid,ip,hostname,mac,ip_long,netaddress,"
                "netmask,setup_client,client_version,client_setup_time,computer_reg_time,"
                "computer_memo,approval_status,secret_key,dept_guid,os_type_guid,sec_level,"
                "install_mode) values('comp-1','ip-1','host-1','mac-1',-5000000001,'net-1',"
                "'mask-1',11,'ver-1','setup-1','reg-1','memo-1',21,'key-1','dept-1','os-1',31,"
                "41)",
            }),
            recorder.Take());
  // Read between the two saves, so the comparison at the end shows that the update's where clause
  // spared the other computer.
  const Rows other = db_.Rows("select * from sys_computer where computer_guid = 'comp-other'");
  EXPECT_EQ(Rows{ComputerRow("comp-1", 1, 41)},
            db_.Rows("select * from sys_computer where computer_guid = 'comp-1'"));

  // Drops whatever was recorded since the last Take, so that the next comparison sees the second
  // save alone.
  recorder.Take();
  ASSERT_EQ(1, CLIENT_SETUP::SaveComputerInfo(MakeComputer("comp-1", 2)));
  EXPECT_EQ((Statements{
                "select * from sys_computer where computer_guid = 'comp-1'",
                "update sys_computer set ip='ip-2',hostname='host-2',mac='mac-2',"
                "ip_long=-5000000002,netaddress='net-2',netmask='mask-2',setup_client=12,"
                "client_version='ver-2',client_setup_time='setup-2',computer_reg_time='reg-2',"
                "computer_memo='memo-2',approval_status=22,secret_key='key-2',dept_guid='dept-2',"
                "os_type_guid='os-2',sec_level=32 where computer_guid='comp-1'",
            }),
            recorder.Take());
  EXPECT_EQ(Rows{ComputerRow("comp-1", 2, 41)},
            db_.Rows("select * from sys_computer where computer_guid = 'comp-1'"));
  EXPECT_EQ(other, db_.Rows("select * from sys_computer where computer_guid = 'comp-other'"));
}

// Two rows of one guid are both rewritten, each keeping its install_mode,
// instead of being left as they were while the call reported success.
TEST_F(SaveComputerInfoTest, RewritesEveryRowOfTheGuid) {
  // The row of another computer lies between the two of comp-1, so an update reaching too far
  // would be noticed.
  InsertRaw("comp-1", 7);
  InsertRaw("comp-other", 9);
  InsertRaw("comp-1", 8);
  const Rows other = db_.Rows("select * from sys_computer where computer_guid = 'comp-other'");
  // The result is a success flag and not a row count: it is 1 although two rows change.
  ASSERT_EQ(1, CLIENT_SETUP::SaveComputerInfo(MakeComputer("comp-1", 3)));
  // Both rows take the values of version 3 and differ only in the 7 and 8 that they were inserted
  // with.
  EXPECT_EQ((Rows{ComputerRow("comp-1", 3, 7), ComputerRow("comp-1", 3, 8)}),
            db_.Rows("select * from sys_computer where computer_guid = 'comp-1'"));
  EXPECT_EQ(other, db_.Rows("select * from sys_computer where computer_guid = 'comp-other'"));
}

TEST_F(SaveComputerInfoTest, AnEmptyHandleIsRefusedBeforeTheDatabaseIsOpened) {
  StatementRecorder recorder;
  // Other failures return 0 as well, so it is the empty recorder that shows the refusal came
  // before any statement.
  EXPECT_EQ(0, CLIENT_SETUP::SaveComputerInfo(KtHandle<SysComputer>()));
  EXPECT_EQ(Statements{}, recorder.Take());
  RemoveDatabaseFile(db_);
  EXPECT_EQ(0, CLIENT_SETUP::SaveComputerInfo(KtHandle<SysComputer>()));
}

// A refused write, or a text holding a NUL byte, fails the call and leaves
// the table as it was.
TEST_F(SaveComputerInfoTest, AWriteThatFailsIsReportedAndChangesNothing) {
  InsertRaw("comp-1", 7);
  const Rows before = ComputerRows();
  KtHandle<SysComputer> cut_secret = MakeComputer("comp-1", 1);
  // The explicit length of 8 keeps the NUL and the four bytes after it; without it the string
  // would end at "key".
  cut_secret->secret_key = std::string("key\0rest", 8);
  KtHandle<SysComputer> new_cut_secret = MakeComputer("comp-2", 1);
  new_cut_secret->secret_key = cut_secret->secret_key;
  // Since comp-1 is stored and comp-2 is not, the guid decides whether a case takes the update or
  // the insert path. The last guid is "comp-1" plus a NUL, 7 bytes: cut at the NUL it would match
  // the stored row and overwrite it.
  const struct {
    const char* label;
    KtHandle<SysComputer> computer;
    const char* refused;  // the kind of write refused, if any
  } kCases[] = {
      {"refused update", MakeComputer("comp-1", 1), "update"},
      {"refused insert", MakeComputer("comp-2", 1), "insert"},
      {"NUL in an update", cut_secret, nullptr},
      {"NUL in an insert", new_cut_secret, nullptr},
      {"NUL in the guid", MakeComputer(std::string("comp-1\0", 7), 1), nullptr},
  };
  for (const auto& c : kCases) {
    if (c.refused != nullptr) RefuseWrites(db_, c.refused, "sys_computer");
    EXPECT_EQ(0, CLIENT_SETUP::SaveComputerInfo(c.computer)) << c.label;
    EXPECT_EQ(before, ComputerRows()) << c.label;
    // The refusal must be lifted before the next case, or the NUL cases could fail because of it
    // and prove nothing about the NUL.
    if (c.refused != nullptr) AllowWrites(db_, c.refused, "sys_computer");
  }
}

TEST_F(ClientSetupTest, EveryFunctionReportsItsFailures) {
  db_.Exec(
      "insert into sec_policy(pol_guid,computer_guid,network_guid,mod_id) "
      "values('run','comp-a','net-1',4);"
      "insert into sys_computer(computer_guid, install_mode) values('comp-1', 7)");
  // The two numbers after each call are its expected codes, first for a database that cannot be
  // opened, then for a failing statement. The lambdas build a new record on each call, so no run
  // depends on what an earlier one did to it.
  ExpectCallCodes(
      db_, {"sec_policy", "sys_computer"},
      {
          {"SaveRunPolicy",
           [] { return CLIENT_SETUP::SaveRunPolicy(MakeRunPolicy("comp-a", "x")); }, -2, -1},
          {"SaveComputerInfo",
           [] { return CLIENT_SETUP::SaveComputerInfo(MakeComputer("comp-1", 1)); }, 0, 0},
      });
}

}  // namespace
