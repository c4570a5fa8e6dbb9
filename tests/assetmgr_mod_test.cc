/*
 * Checks the asset inventory calls against a real database: the statements they send, the rows and
 * records they leave, and the codes they return. Rows are mostly planted and read back through the
 * fixture's own connection, so a fault in the library's writing cannot be hidden by a matching
 * fault in its reading. Programs and overviews carry a distinct value in each field, which makes a
 * swapped or skipped column show up as a wrong row. Write calls return 1 after a committed
 * transaction and 0 otherwise, and the later tests force failures midway and at the commit to show
 * that nothing of a failed call stays. The last tests send awkward texts through the text columns
 * and check the codes of failing calls.
 */
#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <lorvex/assetmgr_mod.h>

#include "assetmgr_fixture.h"
#include "core/record_of.h"
#include "core/sqlite_db.h"
#include "store_test_support.h"

namespace {

// A default record must be fully initialised, because QueryHardWareInfo and GetSoftWareInfoByGuid
// leave or restore these defaults for NULL columns.
TEST(AssetRecords, StartEmptyAndAnEmptyHandleNamesTheRecord) {
  const KtHandle<SysSoftwareInfo> program(new SysSoftwareInfo);
  const std::vector<std::string> program_values = Values(RecordOf(program));
  // Values puts the nine texts first and sync last, so the range without its last element is the
  // texts alone.
  EXPECT_EQ(std::vector<std::string>(9, ""),
            std::vector<std::string>(program_values.begin(), program_values.end() - 1));
  EXPECT_EQ("0", program_values.back());
  const KtHandle<SysInfoOverview> overview(new SysInfoOverview);
  for (const auto& field : kOverviewFields) {
    if (field.text != nullptr) {
      EXPECT_EQ("", RecordOf(overview).*field.text) << field.column;
    } else {
      EXPECT_EQ(0, RecordOf(overview).*field.number) << field.column;
    }
  }

  // Reading through an empty handle must throw rather than return a reference, and the exception's
  // function text must contain the record type, for example "HandleBase<struct
  // Local_DB::SysInfoOverview>". The lambda is generic because the two handles are different
  // types.
  const auto named = [](const auto& empty, const char* record) {
    try {
      RecordOf(empty);
      ADD_FAILURE() << "no exception";
    } catch (const KtNullHandleException& e) {
      EXPECT_NE(std::string::npos,
                e.Function().find(std::string("HandleBase<struct ") + record + ">"));
    }
  };
  named(KtHandle<SysSoftwareInfo>(), "Local_DB::SysSoftwareInfo");
  named(KtHandle<SysInfoOverview>(), "Local_DB::SysInfoOverview");
}

TEST_F(AssetmgrModTest, StatementsReachTheEngineAsWritten) {
  using Statements = std::vector<std::string>;
  // This row is stored before the recorder exists, and it makes "old" a known id for the save
  // below.
  StoreRawProgram("old", "0");
  StatementRecorder recorder;

  // One unknown and one stored id take both branches of a save: each item is looked up first, then
  // inserted or updated inside the one transaction. The update leaves software_id out of its set
  // list, since that is the column it matches on.
  Programs programs = {Program("new", "1", 1), Program("old", "2", 2)};
  ASSERT_EQ(1, ASSETMGR_MOD::AddSoftWareInfo(programs));
  EXPECT_EQ(
      (Statements{"begin transaction;",
                  "select software_id from sys_software_info where software_id = 'new'",
                  "insert into sys_software_info(computer_guid,software_id,software_name,publisher,"
                  "uninstall_cmd,software_version,internet_site,install_dir,install_date,sync) "
                  "values('computer_guid 1','new','software_name 1','publisher 1',"
                  "'uninstall_cmd 1','software_version 1','internet_site 1','install_dir 1',"
                  "'install_date 1',1)",
                  "select software_id from sys_software_info where software_id = 'old'",
                  "update sys_software_info set computer_guid='computer_guid 2',"
                  "software_name='software_name 2',publisher='publisher 2',"
                  "uninstall_cmd='uninstall_cmd 2',software_version='software_version 2',"
                  "internet_site='internet_site 2',install_dir='install_dir 2',"
                  "install_date='install_date 2',sync=2 where software_id = 'old'",
                  "commit transaction;"}),
      recorder.Take());

  // Take hands over the statements gathered since the previous Take, so each expectation covers
  // just the call before it. The reading calls run a single select with no transaction around it.
  std::vector<std::string> ids;
  ASSERT_EQ(1, ASSETMGR_MOD::GetAllInstalledSoftWareGuid(ids));
  EXPECT_EQ(Statements{"select software_id from sys_software_info"}, recorder.Take());

  ASSERT_FALSE(ASSETMGR_MOD::GetSoftWareInfoByGuid("old").IsEmpty());
  EXPECT_EQ(Statements{"select * from sys_software_info where software_id = 'old'"},
            recorder.Take());

  // "gone" is not stored, yet its delete is still sent: ids are not looked up before they are
  // removed.
  std::vector<std::string> removed = {"new", "gone"};
  ASSERT_EQ(1, ASSETMGR_MOD::RemoveUninstalledSoft(removed));
  EXPECT_EQ((Statements{
                "begin transaction;", "delete from sys_software_info where software_id = 'new'",
                "delete from sys_software_info where software_id = 'gone'", "commit transaction;"}),
            recorder.Take());

  // Overview counts its numbers up from the base in field order, so base 10 gives memory_size 11,
  // memory_count 12 and so on up to sync 17. Numbers appear in the statement without quotes.
  KtHandle<SysInfoOverview> first = Overview("1", 10);
  ASSERT_EQ(1, ASSETMGR_MOD::UpdateHardWareInfo(first));
  EXPECT_EQ((Statements{"begin transaction;", "select computer_guid from sys_info_overview",
                        "insert into sys_info_overview(computer_guid,os_name,os_version,"
                        "os_install_date,ie_version,cpu,mainboard,memory_size,memory_count,"
                        "memory_type,harddisk_size,harddisk_type,displaycard_name,"
                        "displaycard_size,monitor_display,sysinfo_content,sync) "
                        "values('computer_guid 1','os_name 1','os_version 1',"
                        "'os_install_date 1','ie_version 1','cpu 1','mainboard 1',11,12,13,14,"
                        "15,'displaycard_name 1',16,'monitor_display 1','sysinfo_content 1',17)",
                        "commit transaction;"}),
            recorder.Take());
  // The guid in the restriction is the one read from the table, 'computer_guid 1', while the set
  // list writes the new 'computer_guid 2'. Matching on the new guid would find no row and lose the
  // update.
  KtHandle<SysInfoOverview> second = Overview("2", 20);
  ASSERT_EQ(1, ASSETMGR_MOD::UpdateHardWareInfo(second));
  EXPECT_EQ((Statements{"begin transaction;", "select computer_guid from sys_info_overview",
                        "update sys_info_overview set computer_guid='computer_guid 2',"
                        "os_name='os_name 2',os_version='os_version 2',"
                        "os_install_date='os_install_date 2',ie_version='ie_version 2',"
                        "cpu='cpu 2',mainboard='mainboard 2',memory_size=21,memory_count=22,"
                        "memory_type=23,harddisk_size=24,harddisk_type=25,"
                        "displaycard_name='displaycard_name 2',displaycard_size=26,"
                        "monitor_display='monitor_display 2',sysinfo_content='sysinfo_content 2',"
                        "sync=27 where computer_guid = 'computer_guid 1'",
                        "commit transaction;"}),
            recorder.Take());

  // The record passed earlier as input serves here just as a place to read into.
  ASSERT_EQ(1, ASSETMGR_MOD::QueryHardWareInfo(first));
  EXPECT_EQ(Statements{"select * from sys_info_overview"}, recorder.Take());
}

// The caller's list is added to and never cleared, so a caller that reuses a list keeps its
// earlier entries.
TEST_F(AssetmgrModTest, GetAllInstalledSoftWareGuidAppendsEveryNonEmptyId) {
  std::vector<std::string> ids = {"held"};
  // An empty table counts as success, not as a failure to find anything.
  EXPECT_EQ(1, ASSETMGR_MOD::GetAllInstalledSoftWareGuid(ids));
  EXPECT_EQ(std::vector<std::string>{"held"}, ids);

  StoreRawProgram("a", "1");
  // A row without an id, whether NULL or empty text, is skipped without failing the call; b,
  // stored after both, must still be found.
  db_.Exec("insert into sys_software_info(software_id) values(NULL)");
  db_.Exec("insert into sys_software_info(software_id) values('')");
  StoreRawProgram("b", "1");
  EXPECT_EQ(1, ASSETMGR_MOD::GetAllInstalledSoftWareGuid(ids));
  EXPECT_EQ((std::vector<std::string>{"held", "a", "b"}), ids);
}

TEST_F(AssetmgrModTest, GetSoftWareInfoByGuidReturnsANewRecordOfTheFirstMatchingRow) {
  EXPECT_TRUE(ASSETMGR_MOD::GetSoftWareInfoByGuid("none").IsEmpty());

  // A row with another id comes first, so returning simply the first row of the table would fail.
  // The two rows that share "id" differ in their tag, which tells which of them was read: tag 1 is
  // the earlier one.
  StoreRawProgram("other", "0", 1);
  StoreRawProgram("id", "1", 1);  // its sync is not read back
  StoreRawProgram("id", "2", 1);
  const KtHandle<SysSoftwareInfo> found = ASSETMGR_MOD::GetSoftWareInfoByGuid("id");
  ASSERT_FALSE(found.IsEmpty());
  EXPECT_EQ(ProgramRow("id", "1", 0), Values(RecordOf(found)));
  // The first handle still holds its record while the second call runs, so equal addresses could
  // only mean that both calls gave out one shared record.
  EXPECT_NE(&RecordOf(found), &RecordOf(ASSETMGR_MOD::GetSoftWareInfoByGuid("id")));

  // All other columns of this row are NULL. They must come back as empty texts and a sync of 0,
  // not as a failed read.
  db_.Exec("insert into sys_software_info(software_id) values('bare')");
  const KtHandle<SysSoftwareInfo> bare = ASSETMGR_MOD::GetSoftWareInfoByGuid("bare");
  ASSERT_FALSE(bare.IsEmpty());
  std::vector<std::string> expected(9, "");
  // Index 1 is software_id, the second entry of kProgramTexts.
  expected[1] = "bare";
  expected.push_back("0");
  EXPECT_EQ(expected, Values(RecordOf(bare)));
}

// Ids are not unique in the table, so one id may remove several rows, and an id that matches none
// is no failure.
TEST_F(AssetmgrModTest, RemoveUninstalledSoftDeletesEveryRowOfEachId) {
  StoreRawProgram("keep", "1");
  StoreRawProgram("dup", "1");
  StoreRawProgram("dup", "2");
  StoreRawProgram("one", "1");
  std::vector<std::string> ids = {"dup", "never stored", "one"};
  EXPECT_EQ(1, ASSETMGR_MOD::RemoveUninstalledSoft(ids));
  EXPECT_EQ(Rows{ProgramRow("keep", "1")}, SoftwareTable());
  // The list is passed as a modifiable vector, but the call must leave it as the caller filled it.
  EXPECT_EQ((std::vector<std::string>{"dup", "never stored", "one"}), ids);

  // An empty list still runs its (empty) transaction.
  std::vector<std::string> none;
  StatementRecorder recorder;
  EXPECT_EQ(1, ASSETMGR_MOD::RemoveUninstalledSoft(none));
  EXPECT_EQ((std::vector<std::string>{"begin transaction;", "commit transaction;"}),
            recorder.Take());
  EXPECT_EQ(Rows{ProgramRow("keep", "1")}, SoftwareTable());
}

// An empty list is treated differently here than in RemoveUninstalledSoft: this call returns 0 and
// sends nothing, while the other returns 1 after an empty transaction.
TEST_F(AssetmgrModTest, AddSoftWareInfoRefusesAnEmptyListWithoutATransaction) {
  Programs none;
  StatementRecorder recorder;
  EXPECT_EQ(0, ASSETMGR_MOD::AddSoftWareInfo(none));
  EXPECT_TRUE(recorder.Take().empty());
}

TEST_F(AssetmgrModTest, AddSoftWareInfoInsertsNewIdsAndRewritesEveryRowOfStoredOnes) {
  StoreRawProgram("stored", "0", 1);
  StoreRawProgram("dup", "0", 1);
  StoreRawProgram("dup", "0", 1);
  // The sync numbers 1 to 5 tell which item wrote each row. Item 5 must see the row that item 4
  // inserted in the same still open transaction, otherwise "twice" would end up with two rows.
  Programs programs = {Program("new", "1", 1), Program("stored", "1", 2), Program("dup", "1", 3),
                       Program("twice", "1", 4), Program("twice", "2", 5)};
  // Copying the list copies the handles, not the records, so the addresses can be compared after
  // the call to show that no item was replaced.
  const Programs kept = programs;
  ASSERT_EQ(1, ASSETMGR_MOD::AddSoftWareInfo(programs));
  // Every other column is rewritten, computer_guid included; an id listed
  // twice is inserted by its first item and rewritten by its second.
  EXPECT_EQ(
      (Rows{ProgramRow("stored", "1", 2), ProgramRow("dup", "1", 3), ProgramRow("dup", "1", 3),
            ProgramRow("new", "1", 1), ProgramRow("twice", "2", 5)}),
      SoftwareTable());

  ASSERT_EQ(kept.size(), programs.size());
  for (std::size_t i = 0; i < programs.size(); ++i) {
    EXPECT_EQ(&RecordOf(kept[i]), &RecordOf(programs[i]));
  }
  // The records themselves must be unchanged too; the last item is checked as a sample.
  EXPECT_EQ(ProgramRow("twice", "2", 5), Values(RecordOf(programs[4])));
}

TEST_F(AssetmgrModTest, AddSoftWareInfoStoresSingleQuotesForDoubleOnesInTheFreeTextFields) {
  KtHandle<SysSoftwareInfo> program(new SysSoftwareInfo);
  for (const auto& field : kProgramTexts) {
    // Each text holds both kinds of quotes. For publisher, "publisher" 'as is' is stored as
    // 'publisher' 'as is', while software_id keeps its double quotes; the single quotes also have
    // to survive being put into an SQL text.
    RecordOf(program).*field.member = std::string("\"") + field.column + "\" 'as is'";
  }
  Programs programs = {program};
  ASSERT_EQ(1, ASSETMGR_MOD::AddSoftWareInfo(programs));

  const Rows rows = SoftwareTable();
  ASSERT_EQ(1u, rows.size());
  // The table's columns follow the order of kProgramTexts, so index i names the same field in the
  // row and in the record.
  for (std::size_t i = 0; i < std::size(kProgramTexts); ++i) {
    const auto& field = kProgramTexts[i];
    // Read after the save, so that a replacement made in the caller's record instead of a copy
    // would be noticed.
    const std::string given = RecordOf(program).*field.member;
    EXPECT_EQ(field.single_quoted ? WithSingleQuotes(given) : given, rows[0][i]) << field.column;
    // The caller's record keeps its double quotes.
    EXPECT_EQ(std::string("\"") + field.column + "\" 'as is'", given) << field.column;
  }
  // The id is stored as given, so the program is found by it.
  EXPECT_FALSE(ASSETMGR_MOD::GetSoftWareInfoByGuid("\"software_id\" 'as is'").IsEmpty());
}

TEST_F(AssetmgrModTest, QueryHardWareInfoFillsTheCallersRecordFromTheLastRow) {
  // An empty table leaves the record alone and accepts an empty handle.
  KtHandle<SysInfoOverview> overview = Overview("caller", 100);
  EXPECT_EQ(1, ASSETMGR_MOD::QueryHardWareInfo(overview));
  EXPECT_EQ(OverviewRow("caller", 100), Values(RecordOf(overview)));
  KtHandle<SysInfoOverview> empty;
  EXPECT_EQ(1, ASSETMGR_MOD::QueryHardWareInfo(empty));

  StoreRawOverview("1", 10);
  // The same empty handle that was accepted without rows is refused once there is a row to put
  // into it.
  EXPECT_EQ(0, ASSETMGR_MOD::QueryHardWareInfo(empty));
  // The address is kept to show that the call writes into the caller's record and does not put a
  // new one into the handle.
  const auto held = &RecordOf(overview);
  EXPECT_EQ(1, ASSETMGR_MOD::QueryHardWareInfo(overview));
  EXPECT_EQ(held, &RecordOf(overview));
  EXPECT_EQ(OverviewRow("1", 10), Values(RecordOf(overview)));

  // With a second row of NULLs, nothing of the first stays.
  db_.Exec("insert into sys_info_overview(sync) values(NULL)");
  // Rows are read in turn into the same record and the last one wins, so its NULL columns must
  // reset fields to empty or 0. Skipping them would leave a mix of two rows.
  EXPECT_EQ(1, ASSETMGR_MOD::QueryHardWareInfo(overview));
  EXPECT_EQ(Values(SysInfoOverview()), Values(RecordOf(overview)));
}

// The table is meant to hold a single overview: the first save finds no guid and inserts, later
// ones rewrite what is there.
TEST_F(AssetmgrModTest, UpdateHardWareInfoInsertsTheFirstRowAndRewritesItAfterwards) {
  KtHandle<SysInfoOverview> first = Overview("1", 10);
  ASSERT_EQ(1, ASSETMGR_MOD::UpdateHardWareInfo(first));
  EXPECT_EQ(Rows{OverviewRow("1", 10)}, OverviewTable());
  KtHandle<SysInfoOverview> read(new SysInfoOverview);
  ASSERT_EQ(1, ASSETMGR_MOD::QueryHardWareInfo(read));
  EXPECT_EQ(OverviewRow("1", 10), Values(RecordOf(read)));

  // Another computer_guid replaces the stored one; still one row.
  KtHandle<SysInfoOverview> second = Overview("2", 20);
  ASSERT_EQ(1, ASSETMGR_MOD::UpdateHardWareInfo(second));
  EXPECT_EQ(Rows{OverviewRow("2", 20)}, OverviewTable());
  // The save must not write the stored guid or anything else back into the caller's record.
  EXPECT_EQ(OverviewRow("2", 20), Values(RecordOf(second)));
}

TEST_F(AssetmgrModTest, UpdateHardWareInfoChoosesTheRowsByTheLastStoredGuid) {
  // Two rows of other guids: only those of the last row's guid change.
  StoreRawOverview("a", 10);
  // Both b rows carry the guid "computer_guid b", which is the last one read. The update matches
  // on it and rewrites the two of them, so the new overview appears twice, and the a row stays.
  StoreRawOverview("b", 20);
  StoreRawOverview("b", 30);
  KtHandle<SysInfoOverview> overview = Overview("new", 40);
  ASSERT_EQ(1, ASSETMGR_MOD::UpdateHardWareInfo(overview));
  EXPECT_EQ((Rows{OverviewRow("a", 10), OverviewRow("new", 40), OverviewRow("new", 40)}),
            OverviewTable());

  // A last row without a guid makes the record a further row.
  for (const char* guid : {"NULL", "''"}) {
    // The table is emptied for each form of missing guid, as the save of the previous round has
    // left a row with a usable guid at its end.
    db_.Exec("delete from sys_info_overview");
    StoreRawOverview("a", 10);
    db_.Exec(std::string("insert into sys_info_overview(computer_guid) values(") + guid + ")");
    ASSERT_EQ(1, ASSETMGR_MOD::UpdateHardWareInfo(overview)) << guid;
    const Rows rows = OverviewTable();
    // The three rows are a, the one without a guid, and the new overview. The earlier guid of a is
    // not used in place of the missing one, so a is not rewritten.
    ASSERT_EQ(3u, rows.size()) << guid;
    EXPECT_EQ(OverviewRow("a", 10), rows[0]) << guid;
    EXPECT_EQ(OverviewRow("new", 40), rows[2]) << guid;
  }
}

// Both refusals come before any statement, so a wrong argument cannot leave a transaction open.
// Only the guid is required; it is what a later save matches on.
TEST_F(AssetmgrModTest, UpdateHardWareInfoRefusesAnEmptyHandleOrGuidWithoutOpening) {
  KtHandle<SysInfoOverview> empty;
  KtHandle<SysInfoOverview> no_guid = Overview("1", 10);
  no_guid->computer_guid.clear();
  StatementRecorder recorder;
  EXPECT_EQ(0, ASSETMGR_MOD::UpdateHardWareInfo(empty));
  EXPECT_EQ(0, ASSETMGR_MOD::UpdateHardWareInfo(no_guid));
  EXPECT_TRUE(recorder.Take().empty());
  EXPECT_TRUE(OverviewTable().empty());
}

// Each obstacle makes a save fail at an item in the middle, or at its
// commit; the database must then be byte for byte as before, and the same
// call must succeed once the obstacle is gone.
TEST_F(AssetmgrModTest, AFailedSaveLeavesTheDatabaseAsItWasAndSavesOnceTheObstacleIsGone) {
  // Programs p1 and p3 and one overview are stored before each call.
  const auto reset = [this] {
    // Rows are deleted and stored again for each case, because the successful second call of the
    // case before has changed them.
    db_.Exec("delete from sys_software_info");
    db_.Exec("delete from sys_info_overview");
    StoreRawProgram("p1", "old");
    StoreRawProgram("p3", "old");
    StoreRawOverview("old", 10);
  };
  // The calls and obstacles below capture these variables by reference. They are empty while the
  // table of cases is built and get their contents anew in each round of the loop.
  Programs programs;
  const auto add = [&] { return ASSETMGR_MOD::AddSoftWareInfo(programs); };
  // Rewritten rows keep their place and new ones follow, so p1 and p3 come before p0, p2 and p4,
  // although the list of programs is in number order.
  const Rows added = {ProgramRow("p1", "new"), ProgramRow("p3", "new"), ProgramRow("p0", "new"),
                      ProgramRow("p2", "new"), ProgramRow("p4", "new")};
  std::vector<std::string> ids;
  const auto remove = [&] { return ASSETMGR_MOD::RemoveUninstalledSoft(ids); };
  const Rows removed = {};
  KtHandle<SysInfoOverview> overview;
  const auto update = [&] { return ASSETMGR_MOD::UpdateHardWareInfo(overview); };

  std::unique_ptr<CSQLiteDB> reader;
  // The inner lambda copies the table name, since the parameter is gone when the obstacle is
  // placed, but refers to the reader, which must outlive it until stop_reading closes the
  // connection.
  const auto read_on = [&](const char* table) {
    return [&reader, table] {
      reader = std::make_unique<CSQLiteDB>();
      RecordSet rows;
      ASSERT_EQ(0, reader->Open());
      // The explicit transaction keeps SQLite's shared lock after the select has finished. That
      // lock lets another connection prepare its changes but blocks their commit; without the
      // transaction the lock would end with the select and the save would succeed.
      ASSERT_EQ(0, reader->Execute("begin transaction;"));
      ASSERT_EQ(0, reader->Query(std::string("select * from ") + table, rows));
    };
  };
  const auto stop_reading = [&] { reader.reset(); };
  const auto refuse = [this](const char* kind, const char* table, const char* when) {
    return [this, kind, table, when] { RefuseWrites(db_, kind, table, when); };
  };
  const auto allow = [this](const char* kind, const char* table) {
    return [this, kind, table] { AllowWrites(db_, kind, table); };
  };

  const struct {
    const char* name;
    std::function<int()> call;
    std::function<void()> place;
    std::function<void()> remove;
    // Tells at which point the call has to stop: at its commit, or at an item before the commit is
    // tried.
    bool fails_at_commit;
    Rows programs_after;
    Rows overviews_after;
  } kCases[] = {
      {"AddSoftWareInfo, a refused insert of the middle item",
       add,
       refuse("insert", "sys_software_info", "new.software_id = 'p2'"),
       allow("insert", "sys_software_info"),
       false,
       added,
       {OverviewRow("old", 10)}},
      {"AddSoftWareInfo, a refused update of the fourth item",
       add,
       refuse("update", "sys_software_info", "old.software_id = 'p3'"),
       allow("update", "sys_software_info"),
       false,
       added,
       {OverviewRow("old", 10)}},
      {"AddSoftWareInfo, an empty handle in the middle",
       add,
       [&] { programs[2] = KtHandle<SysSoftwareInfo>(); },
       [&] { programs[2] = Program("p2", "new"); },
       false,
       added,
       {OverviewRow("old", 10)}},
      {"AddSoftWareInfo, a NUL byte in a text of the middle item",
       add,
       [&] { programs[2]->install_date = std::string("cut\0short", 9); },
       [&] { programs[2] = Program("p2", "new"); },
       false,
       added,
       {OverviewRow("old", 10)}},
      {"AddSoftWareInfo, another connection reading",
       add,
       read_on("sys_software_info"),
       stop_reading,
       true,
       added,
       {OverviewRow("old", 10)}},
      {"RemoveUninstalledSoft, a refused delete of the middle id",
       remove,
       refuse("delete", "sys_software_info", "old.software_id = 'p3'"),
       allow("delete", "sys_software_info"),
       false,
       removed,
       {OverviewRow("old", 10)}},
      {"RemoveUninstalledSoft, another connection reading",
       remove,
       read_on("sys_software_info"),
       stop_reading,
       true,
       removed,
       {OverviewRow("old", 10)}},
      {"UpdateHardWareInfo, a refused update",
       update,
       refuse("update", "sys_info_overview", ""),
       allow("update", "sys_info_overview"),
       false,
       {ProgramRow("p1", "old"), ProgramRow("p3", "old")},
       {OverviewRow("new", 20)}},
      {"UpdateHardWareInfo, another connection reading",
       update,
       read_on("sys_info_overview"),
       stop_reading,
       true,
       {ProgramRow("p1", "old"), ProgramRow("p3", "old")},
       {OverviewRow("new", 20)}},
  };
  for (const auto& c : kCases) {
    reset();
    // Even numbers are new and odd ones stored. When p2 is refused, p0 has been inserted and p1
    // updated already, and when p3 is refused, p2 as well, so the unchanged file shows that both
    // kinds of change are undone.
    programs = {Program("p0", "new"), Program("p1", "new"), Program("p2", "new"),
                Program("p3", "new"), Program("p4", "new")};
    // p1 is deleted before the refused p3. p4 is not stored, which must not matter to the
    // successful second call.
    ids = {"p1", "p3", "p4"};
    overview = Overview("new", 20);
    // Placed after the arguments are filled, because some obstacles replace or alter the middle
    // program.
    c.place();
    // Taken with the obstacle in place, so that whatever placing it wrote does not count as a
    // change made by the call.
    const std::string before = ReadFileBytes(db_.Path());
    StatementRecorder recorder;
    EXPECT_EQ(0, c.call()) << c.name;
    const std::vector<std::string> run = recorder.Take();
    EXPECT_EQ(before, ReadFileBytes(db_.Path())) << c.name;
    if (c.fails_at_commit) {
      // With a reader in the way, the items all succeed and just the commit fails, so it must be
      // the last statement recorded.
      EXPECT_EQ("commit transaction;", run.back()) << c.name;
    } else {
      EXPECT_EQ(0, std::count(run.begin(), run.end(), "commit transaction;")) << c.name;
    }

    c.remove();
    // The same arguments now succeed, which also shows that the failed call left neither a lock
    // nor an unfinished transaction behind.
    EXPECT_EQ(1, c.call()) << c.name;
    EXPECT_EQ(c.programs_after, SoftwareTable()) << c.name;
    EXPECT_EQ(c.overviews_after, OverviewTable()) << c.name;
  }
}

TEST_F(AssetmgrModTest, AwkwardValuesRoundTripThroughEveryProgramText) {
  for (const auto& field : kProgramTexts) {
    // When the id itself is under test, the value must serve as the program's id for the lookup as
    // well; for the other fields a plain "id" finds the row.
    const bool is_id = field.member == &SysSoftwareInfo::software_id;
    // Holds the value of the current round. The storing lambdas set it, and the ones that compare
    // or look up by it read it afterwards.
    std::string given;
    const auto save = [&](const std::string& value, int sync) {
      KtHandle<SysSoftwareInfo> program = Program(is_id ? value : "id", "1", sync);
      RecordOf(program).*field.member = value;
      Programs programs = {program};
      EXPECT_EQ(1, ASSETMGR_MOD::AddSoftWareInfo(programs)) << field.column;
    };
    // A single-quoted field holds the value with single quotes for double
    // ones; exactly that form counts as the value given.
    const auto as_given = [&](const std::string& bytes) {
      // For example, a"b given to publisher may be stored as a'b, and this hands back a"b. Other
      // bytes pass through unchanged, so that a difference stays visible.
      return field.single_quoted && bytes == WithSingleQuotes(given) ? given : bytes;
    };
    const auto stored = [&] {
      // No restriction is needed, as the table is emptied before each value and holds one program.
      return as_given(db_.Value(std::string("select ") + field.column + " from sys_software_info"));
    };
    const auto read = [&] {
      const KtHandle<SysSoftwareInfo> found =
          ASSETMGR_MOD::GetSoftWareInfoByGuid(is_id ? given : "id");
      // The marker keeps a missing record apart from a record whose text is empty.
      return found.IsEmpty() ? std::string("<no record>") : as_given(RecordOf(found).*field.member);
    };

    ExpectAwkwardRoundTrip(
        db_, std::string(field.column) + " inserted",
        [&](const std::string& value) {
          given = value;
          db_.Exec("delete from sys_software_info");
          save(value, 1);
        },
        stored, read);
    // The second save finds the row by its id and rewrites it.
    ExpectAwkwardRoundTrip(
        db_, std::string(field.column) + " updated",
        [&](const std::string& value) {
          given = value;
          db_.Exec("delete from sys_software_info");
          // An id has to be the same in both saves, or the second would insert another row. Other
          // fields start as "earlier", so a skipped update would leave the wrong text.
          save(is_id ? value : "earlier", 1);
          save(value, 2);
          // The first save wrote sync 1, so 2 proves that the second one reached the row.
          EXPECT_EQ("2", db_.Value("select sync from sys_software_info"));
        },
        stored, read);
  }
}

TEST_F(AssetmgrModTest, AwkwardValuesRoundTripThroughEveryOverviewText) {
  for (const auto& field : kOverviewFields) {
    if (field.text == nullptr) continue;
    const bool is_guid = field.text == &SysInfoOverview::computer_guid;
    // An empty computer_guid is refused, and the table then stays empty.
    const auto save = [&](const std::string& value, int sync) {
      KtHandle<SysInfoOverview> overview = Overview("1", 10);
      RecordOf(overview).*field.text = value;
      overview->sync = sync;
      // The expected code is 0 just for an empty computer_guid; other texts may be empty.
      EXPECT_EQ(is_guid && value.empty() ? 0 : 1, ASSETMGR_MOD::UpdateHardWareInfo(overview))
          << field.column;
    };
    const auto stored = [&] {
      const Rows rows = db_.Rows(std::string("select ") + field.column + " from sys_info_overview");
      // No row reads as an empty text, which fits the refused empty guid. More than one row gives
      // a marker instead, so an insert in place of a rewrite is noticed.
      return rows.empty() ? std::string() : rows.size() == 1 ? rows[0][0] : "<rows>";
    };
    const auto read = [&] {
      // A fresh record is used for each read. After a refused guid the table is empty and the
      // query leaves the record alone, so its text is the empty default.
      KtHandle<SysInfoOverview> overview(new SysInfoOverview);
      EXPECT_EQ(1, ASSETMGR_MOD::QueryHardWareInfo(overview));
      return RecordOf(overview).*field.text;
    };

    ExpectAwkwardRoundTrip(
        db_, std::string(field.column) + " inserted",
        [&](const std::string& value) {
          db_.Exec("delete from sys_info_overview");
          save(value, 1);
        },
        stored, read);
    // The second save rewrites the row that the first stored; a guid is
    // matched by the update's restriction.
    ExpectAwkwardRoundTrip(
        db_, std::string(field.column) + " updated",
        [&](const std::string& value) {
          db_.Exec("delete from sys_info_overview");
          // With the awkward guid already stored, the second save has to read it back and quote it
          // correctly in its restriction, or it would match no row.
          save(is_guid ? value : "earlier", 1);
          save(value, 2);
          // For the empty guid both saves are refused and there is no sync to read.
          if (!OverviewTable().empty()) {
            EXPECT_EQ("2", db_.Value("select sync from sys_info_overview"));
          }
        },
        stored, read);
  }
}

TEST_F(AssetmgrModTest, FailureCodes) {
  // Both tables hold a row, so a call that wrongly went ahead would have something to read, change
  // or delete.
  StoreRawProgram("p1", "old");
  StoreRawOverview("old", 10);
  ExpectCallCodes(
      db_, {"sys_software_info", "sys_info_overview"},
      {
          {"GetAllInstalledSoftWareGuid",
           [] {
             // The entry already in the list shows whether a failing call clears or extends it; in
             // either case the disturbed result is returned instead of the code.
             std::vector<std::string> ids = {"held"};
             const int code = ASSETMGR_MOD::GetAllInstalledSoftWareGuid(ids);
             return ids == std::vector<std::string>{"held"} ? code : kOutputDisturbed;
           },
           0, 0},
          {"GetSoftWareInfoByGuid",
           [] { return ASSETMGR_MOD::GetSoftWareInfoByGuid("p1").IsEmpty() ? 0 : 1; }, 0, 0},
          {"RemoveUninstalledSoft",
           [] {
             std::vector<std::string> ids = {"p1"};
             return ASSETMGR_MOD::RemoveUninstalledSoft(ids);
           },
           0, 0},
          {"AddSoftWareInfo",
           [] {
             // One stored and one new program, so that an update as well as an insert is due.
             Programs programs = {Program("p1", "new"), Program("p2", "new")};
             return ASSETMGR_MOD::AddSoftWareInfo(programs);
           },
           0, 0},
          {"QueryHardWareInfo",
           [] {
             // The caller's values, counted from 100, differ from the stored ones, counted from
             // 10, so even a partly filled record is told apart from an untouched one.
             KtHandle<SysInfoOverview> overview = Overview("caller", 100);
             const int code = ASSETMGR_MOD::QueryHardWareInfo(overview);
             return Values(RecordOf(overview)) == OverviewRow("caller", 100) ? code
                                                                             : kOutputDisturbed;
           },
           0, 0},
          {"UpdateHardWareInfo",
           [] {
             KtHandle<SysInfoOverview> overview = Overview("new", 20);
             return ASSETMGR_MOD::UpdateHardWareInfo(overview);
           },
           0, 0},
      });
}

}  // namespace
