/*
 * Runs one set of checks over two kinds of uploaded list, services and processes, whose savers
 * insert or rewrite rows by guid and whose readers select rows by reported_success. ServiceList
 * and ProcessList describe the two kinds: table, columns, calls and expected SQL. ReportedListTest
 * builds records and expected rows from such a description, so each typed test runs for both. A
 * save is expected to be one transaction: it either stores the whole list or leaves the database
 * file as it was. A last, untyped test checks the codes of the four calls when they fail.
 */
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <lorvex/service_process_monitor.h>

#include "core/record_of.h"
#include "core/sqlite_db.h"
#include "store_test_support.h"

namespace {

using Local_DB::SysClientProcessSummary;
using Local_DB::SysClientServiceSummary;

// A column's name with the pointer to the member that holds its value, so one loop can fill or
// read the fields of either record type.
template <typename Record>
using TextField = std::pair<const char*, std::string Record::*>;
using Rows = std::vector<std::vector<std::string>>;
// `List` is ServiceList or ProcessList, not a container; its Record gives the element type.
template <typename List>
using Handles = std::vector<KtHandle<typename List::Record>>;

// What the tests know of the service list: its table, its fields with
// their columns (the guid first), its two calls and the statements of one
// save and one read as they must reach the engine.
struct ServiceList {
  using Record = SysClientServiceSummary;
  static constexpr const char kTable[] = "sys_client_service_summary";
  // The order matters twice: element 0 is taken as the guid throughout the tests, and StoreRaw
  // inserts by position, so the rest must follow the table's columns. reported_success is not
  // listed because it is an argument of the save and not a field of the record.
  static std::vector<TextField<Record>> Fields() {
    return {{"service_guid", &Record::service_guid},
            {"service_name", &Record::service_name},
            {"service_display_name", &Record::service_display_name},
            {"service_desc", &Record::service_desc},
            {"report_time", &Record::report_time},
            {"report_computer_guid", &Record::report_computer_guid}};
  }
  // The same name and signature in both descriptions let a typed test call either saver.
  static int Save(std::vector<KtHandle<Record>>& list, int reported_success) {
    return SERVICE_PROCESS_MONITOR::SaveUploadServList(list, reported_success);
  }
  static int Read(std::vector<KtHandle<Record>>& list, int reported_success) {
    return SERVICE_PROCESS_MONITOR::GetLastUploadServList(list, reported_success);
  }
  // Saving Make("new", "1") and Make("old", "2") with 7, "old" stored.
  static std::vector<std::string> SaveStatements() {
    // Each item is looked up by its guid first. "new" is not found and is inserted with its guid;
    // "old" is found and updated, with the guid just in the restriction. The 7 is the call's
    // argument and goes into both rows.
    return {"begin transaction;",
            "select service_guid from sys_client_service_summary where service_guid = 'new'",
            "insert into sys_client_service_summary(service_guid,service_name,"
            "service_display_name,service_desc,report_time,report_computer_guid,reported_success) "
            "values('new','service_name 1','service_display_name 1','service_desc 1',"
            "'report_time 1','report_computer_guid 1',7)",
            "select service_guid from sys_client_service_summary where service_guid = 'old'",
            "update sys_client_service_summary set service_name='service_name 2',"
            "service_display_name='service_display_name 2',service_desc='service_desc 2',"
            "report_time='report_time 2',report_computer_guid='report_computer_guid 2',"
            "reported_success=7 where service_guid = 'old'",
            "commit transaction;"};
  }
  // No order is asked for, so a reader returns the rows as the table yields them and not in the
  // order they were last saved.
  static constexpr const char kReadStatement[] =
      "select * from sys_client_service_summary where reported_success = 7";
};

// Must offer the same member names as ServiceList, since the typed tests reach both through the
// template parameter. It has seven text fields where the service list has six, so tests must take
// the count from Fields().
struct ProcessList {
  using Record = SysClientProcessSummary;
  static constexpr const char kTable[] = "sys_client_process_summary";
  static std::vector<TextField<Record>> Fields() {
    return {{"process_guid", &Record::process_guid},
            {"process_name", &Record::process_name},
            {"source_file_name", &Record::source_file_name},
            {"product_name", &Record::product_name},
            {"company_name", &Record::company_name},
            {"report_time", &Record::report_time},
            {"report_computer_guid", &Record::report_computer_guid}};
  }
  static int Save(std::vector<KtHandle<Record>>& list, int reported_success) {
    return SERVICE_PROCESS_MONITOR::SaveUploadProcList(list, reported_success);
  }
  static int Read(std::vector<KtHandle<Record>>& list, int reported_success) {
    return SERVICE_PROCESS_MONITOR::GetLastUploadProcList(list, reported_success);
  }
  // The same pattern as for services: look-up and insert for "new", look-up and update for "old",
  // all between one begin and one commit.
  static std::vector<std::string> SaveStatements() {
    return {"begin transaction;",
            "select process_guid from sys_client_process_summary where process_guid = 'new'",
            "insert into sys_client_process_summary(process_guid,process_name,source_file_name,"
            "product_name,company_name,report_time,report_computer_guid,reported_success) "
            "values('new','process_name 1','source_file_name 1','product_name 1',"
            "'company_name 1','report_time 1','report_computer_guid 1',7)",
            "select process_guid from sys_client_process_summary where process_guid = 'old'",
            "update sys_client_process_summary set process_name='process_name 2',"
            "source_file_name='source_file_name 2',product_name='product_name 2',"
            "company_name='company_name 2',report_time='report_time 2',"
            "report_computer_guid='report_computer_guid 2',reported_success=7 "
            "where process_guid = 'old'",
            "commit transaction;"};
  }
  static constexpr const char kReadStatement[] =
      "select * from sys_client_process_summary where reported_success = 7";
};

template <typename List>
class ReportedListTest : public DatabaseTest {
 protected:
  using Record = typename List::Record;

  // A record of `guid` whose every other field is its column and `tag`.
  static KtHandle<Record> Make(const std::string& guid, const std::string& tag) {
    // Make("new", "1") for a service gives service_guid "new", service_name "service_name 1" and
    // so on. As the column name is part of each value, two swapped columns would show.
    KtHandle<Record> record(new Record);
    for (const auto& [column, member] : List::Fields()) {
      RecordOf(record).*member = std::string(column) + " " + tag;
    }
    // Comes after the loop, which has also filled the guid with its column name and the tag; the
    // other way round the guid would be lost.
    RecordOf(record).*List::Fields()[0].second = guid;
    return record;
  }
  // The row that saving Make(guid, tag) with `reported_success` leaves.
  static std::vector<std::string> Row(const std::string& guid, const std::string& tag,
                                      int reported_success) {
    std::vector<std::string> row = {guid};
    // Starts at 1 because the guid is already in the row. reported_success goes last, as in the
    // table.
    for (std::size_t i = 1; i < List::Fields().size(); ++i) {
      row.push_back(std::string(List::Fields()[i].first) + " " + tag);
    }
    row.push_back(std::to_string(reported_success));
    return row;
  }
  // Follows the order of Fields(), so the results for two records can be compared as a whole.
  static std::vector<std::string> Values(const Record& record) {
    std::vector<std::string> values;
    for (const auto& field : List::Fields()) values.push_back(record.*field.second);
    return values;
  }
  static std::vector<std::string> Values(const KtHandle<Record>& record) {
    return Values(RecordOf(record));
  }

  Rows Table() const { return db_.Rows(std::string("select * from ") + List::kTable); }
  std::string Count() const {
    return db_.Value(std::string("select count(*) from ") + List::kTable);
  }
  // Stores rows through the engine alone, bypassing the saver.
  void StoreRaw(const std::string& guid, const std::string& tag, int reported_success) {
    // The values are quoted but not escaped, so `guid` and `tag` must not contain a single quote.
    std::string insert = std::string("insert into ") + List::kTable + " values(";
    for (const std::string& value : Row(guid, tag, reported_success)) insert += "'" + value + "',";
    // Each value was followed by a comma; the last comma becomes the closing bracket.
    insert.back() = ')';
    db_.Exec(insert);
  }
};

struct ListName {
  template <typename List>
  static std::string GetName(int) {
    // The table's name in the test name tells which of the two lists failed.
    return List::kTable;
  }
};

using Lists = ::testing::Types<ServiceList, ProcessList>;
// Has to stand after the fixture and before the first TYPED_TEST. Each test below then runs once
// with ServiceList and once with ProcessList as TypeParam.
TYPED_TEST_SUITE(ReportedListTest, Lists, ListName);

TYPED_TEST(ReportedListTest, RecordsStartEmptyAndAnEmptyHandleNamesTheRecord) {
  using Item = typename TestFixture::Record;
  const KtHandle<Item> record(new Item);
  for (const std::string& value : TestFixture::Values(record)) EXPECT_EQ("", value);
  try {
    // Must throw; if it returns, the next line reports the failure.
    RecordOf(KtHandle<Item>());
    ADD_FAILURE() << "no exception";
  } catch (const KtNullHandleException& e) {
    // Just this part of the function's text is checked, the rest is left open. It has to name the
    // record type, so a message from one list cannot pass for the other.
    EXPECT_NE(std::string::npos,
              e.Function().find(std::string("HandleBase<struct ") + Item::kRecordName + ">"));
  }
}

TYPED_TEST(ReportedListTest, StatementsReachTheEngineAsWritten) {
  // Stored with 0, so the read with 7 below would miss "old" had the save not rewritten its value.
  this->StoreRaw("old", "0", 0);
  Handles<TypeParam> list = {this->Make("new", "1"), this->Make("old", "2")};
  StatementRecorder recorder;
  ASSERT_EQ(1, TypeParam::Save(list, 7));
  EXPECT_EQ(TypeParam::SaveStatements(), recorder.Take());

  Handles<TypeParam> read;
  // Take also empties the recording, so the check after this call sees the read's statement alone.
  ASSERT_EQ(1, TypeParam::Read(read, 7));
  EXPECT_EQ(std::vector<std::string>{TypeParam::kReadStatement}, recorder.Take());
}

TYPED_TEST(ReportedListTest, SavesInsertNewGuidsAndRewriteStoredOnesWithTheCallsValue) {
  Handles<TypeParam> first = {this->Make("a", "1"), this->Make("b", "1"), this->Make("c", "1")};
  // Copied before the call. A copied handle refers to the same record, so the addresses can be
  // compared afterwards.
  const Handles<TypeParam> kept = first;
  ASSERT_EQ(1, TypeParam::Save(first, 0));
  EXPECT_EQ((Rows{this->Row("a", "1", 0), this->Row("b", "1", 0), this->Row("c", "1", 0)}),
            this->Table());
  // The list and its records are the caller's, unchanged.
  ASSERT_EQ(3u, first.size());
  for (std::size_t i = 0; i < first.size(); ++i) {
    EXPECT_EQ(&RecordOf(kept[i]), &RecordOf(first[i]));
    // The comparison is with a freshly made record, because `kept` shares its records with the
    // list and would show a change on both sides. Index 0 gives guid "a", 1 gives "b".
    EXPECT_EQ(this->Values(this->Make(std::string(1, static_cast<char>('a' + i)), "1")),
              this->Values(first[i]));
  }

  // A later list without "a" rewrites the others; "a" keeps its old values.
  Handles<TypeParam> second = {this->Make("c", "2"), this->Make("b", "2")};
  // "c" is saved before "b", yet the rows stay in the order a, b, c: a stored row is rewritten in
  // place and not deleted and inserted again.
  ASSERT_EQ(1, TypeParam::Save(second, 1));
  EXPECT_EQ((Rows{this->Row("a", "1", 0), this->Row("b", "2", 1), this->Row("c", "2", 1)}),
            this->Table());

  // Readers append exactly the rows of their value after what the vector held.
  Handles<TypeParam> read = {this->Make("held", "0")};
  // The record's address, not the handle's: the vector may move its handles as it grows, while the
  // record must stay the same one.
  const auto held = &RecordOf(read[0]);
  ASSERT_EQ(1, TypeParam::Read(read, 1));
  // The held record and the two rows saved with 1; "a" still carries 0 and is left out.
  ASSERT_EQ(3u, read.size());
  EXPECT_EQ(held, &RecordOf(read[0]));
  EXPECT_EQ(this->Values(this->Make("b", "2")), this->Values(read[1]));
  EXPECT_EQ(this->Values(this->Make("c", "2")), this->Values(read[2]));
  ASSERT_EQ(1, TypeParam::Read(read, 0));
  ASSERT_EQ(4u, read.size());
  EXPECT_EQ(this->Values(this->Make("a", "1")), this->Values(read[3]));
  // No row has 5. Finding nothing is still a success and adds nothing.
  EXPECT_EQ(1, TypeParam::Read(read, 5));
  EXPECT_EQ(4u, read.size());
}

TYPED_TEST(ReportedListTest, EachItemSeesTheItemsBeforeItAndEveryRowOfItsGuid) {
  // Twice in one list, with no row before: one row, of the second item.
  Handles<TypeParam> twice = {this->Make("twice", "1"), this->Make("twice", "2")};
  // The look-up for the second item has to find the row that the first one inserted in the same,
  // still open transaction. Otherwise the guid would end up in two rows.
  ASSERT_EQ(1, TypeParam::Save(twice, 3));
  EXPECT_EQ(Rows{this->Row("twice", "2", 3)}, this->Table());

  // A guid stored in two rows has both rewritten.
  this->db_.Exec(std::string("delete from ") + TypeParam::kTable);
  // A save cannot produce this state, since it updates a guid that it finds; the rows are stored
  // past it.
  this->StoreRaw("dup", "1", 0);
  this->StoreRaw("dup", "2", 0);
  Handles<TypeParam> dup = {this->Make("dup", "3")};
  ASSERT_EQ(1, TypeParam::Save(dup, 4));
  EXPECT_EQ((Rows{this->Row("dup", "3", 4), this->Row("dup", "3", 4)}), this->Table());
}

TYPED_TEST(ReportedListTest, ReadersGiveNullAsEmptyText) {
  // Names the guid and reported_success alone, so the reader meets the other text columns without
  // a value.
  this->db_.Exec(std::string("insert into ") + TypeParam::kTable + "(" +
                 TypeParam::Fields()[0].first + ", reported_success) values('bare', 2)");
  Handles<TypeParam> read;
  ASSERT_EQ(1, TypeParam::Read(read, 2));
  ASSERT_EQ(1u, read.size());
  std::vector<std::string> expected(TypeParam::Fields().size(), "");
  expected[0] = "bare";
  EXPECT_EQ(expected, this->Values(read[0]));
}

// The refusal comes before the begin, so there is no transaction to end.
TYPED_TEST(ReportedListTest, AnEmptyListIsRefusedWithoutATransaction) {
  Handles<TypeParam> empty;
  StatementRecorder recorder;
  EXPECT_EQ(0, TypeParam::Save(empty, 0));
  EXPECT_TRUE(recorder.Take().empty());
}

// Each obstacle makes a save of five items fail, without a commit or at it;
// the database must then be byte for byte as before, and the same list must
// save once the obstacle is gone.
TYPED_TEST(ReportedListTest, AFailedSaveLeavesTheDatabaseAsItWasAndSavesOnceTheObstacleIsGone) {
  const std::string table = TypeParam::kTable;
  const std::string guid_column = TypeParam::Fields()[0].first;
  // Items 1 and 3 are stored already: the others are inserted, they updated.
  const auto list = [this] {
    // Makes new records on each call, so what one obstacle did to a record does not reach the
    // next.
    return Handles<TypeParam>{this->Make("g0", "new"), this->Make("g1", "new"),
                              this->Make("g2", "new"), this->Make("g3", "new"),
                              this->Make("g4", "new")};
  };
  // `items` and `reader` are declared ahead of the table because its functions capture them by
  // reference and work on whatever they hold when called.
  Handles<TypeParam> items;
  std::unique_ptr<CSQLiteDB> reader;
  const struct {
    const char* name;
    std::function<void()> place;
    std::function<void()> remove;
    // True when the statements of the items all succeed and the commit is what fails.
    bool fails_at_commit;
  } kObstacles[] = {
      {"a refused insert of the middle item",
       [&] { RefuseWrites(this->db_, "insert", table, "new." + guid_column + " = 'g2'"); },
       [&] { AllowWrites(this->db_, "insert", table); }, false},
      {"a refused update of the fourth item",
       [&] { RefuseWrites(this->db_, "update", table, "old." + guid_column + " = 'g3'"); },
       [&] { AllowWrites(this->db_, "update", table); }, false},
      {"an empty handle in the middle",
       [&] { items[2] = KtHandle<typename TestFixture::Record>(); },
       [&] { items[2] = this->Make("g2", "new"); }, false},
      {"a NUL byte in a text of the middle item",
       [&] { RecordOf(items[2]).*TypeParam::Fields()[1].second = std::string("cut\0short", 9); },
       [&] { items[2] = this->Make("g2", "new"); }, false},
      {"another connection reading",
       [&] {
         // The open transaction keeps its read lock after the query. In SQLite's rollback-journal
         // mode another connection can still prepare its changes, but it cannot commit them past
         // that lock. `reader` lives outside this function so that the lock lasts until it is
         // reset.
         reader = std::make_unique<CSQLiteDB>();
         RecordSet rows;
         ASSERT_EQ(0, reader->Open());
         ASSERT_EQ(0, reader->Execute("begin transaction;"));
         ASSERT_EQ(0, reader->Query("select * from " + table, rows));
       },
       [&] { reader.reset(); }, true},
  };
  for (const auto& obstacle : kObstacles) {
    // Each obstacle starts from the same two rows, whatever the one before left behind.
    this->db_.Exec("delete from " + table);
    this->StoreRaw("g1", "old", 0);
    this->StoreRaw("g3", "old", 0);
    items = list();
    // Has to follow the assignment above, which would otherwise replace the altered item with a
    // good one.
    obstacle.place();
    // Taken after place(), so what an obstacle itself writes to the database belongs to the state
    // that must be kept.
    const std::string before = ReadFileBytes(this->db_.Path());
    StatementRecorder recorder;
    EXPECT_EQ(0, TypeParam::Save(items, 1)) << obstacle.name;
    // Taken before the second save, whose successful commit must not be among these statements.
    const std::vector<std::string> run = recorder.Take();
    // By the time g2 fails, g0 has been inserted and g1 updated in the transaction; neither may be
    // left in the file.
    EXPECT_EQ(before, ReadFileBytes(this->db_.Path())) << obstacle.name;
    if (obstacle.fails_at_commit) {
      // The commit was tried and is the last statement recorded.
      EXPECT_EQ("commit transaction;", run.back()) << obstacle.name;
    } else {
      EXPECT_EQ(0, std::count(run.begin(), run.end(), "commit transaction;")) << obstacle.name;
    }

    obstacle.remove();
    // The same vector is saved again, so the failed call must have left the list usable.
    EXPECT_EQ(1, TypeParam::Save(items, 1)) << obstacle.name;
    // g1 and g3 come first because they were stored before the save and are rewritten in place;
    // g0, g2 and g4 follow in the order of their insertion.
    EXPECT_EQ((Rows{this->Row("g1", "new", 1), this->Row("g3", "new", 1), this->Row("g0", "new", 1),
                    this->Row("g2", "new", 1), this->Row("g4", "new", 1)}),
              this->Table())
        << obstacle.name;
  }
}

TYPED_TEST(ReportedListTest, AwkwardValuesRoundTripThroughEveryTextColumn) {
  const std::string table = TypeParam::kTable;
  for (const auto& field : TypeParam::Fields()) {
    const std::string column = field.first;
    const auto member = field.second;
    // The guid needs different handling below: it is the key by which a save finds its row.
    const bool is_guid = member == TypeParam::Fields()[0].second;
    // Other columns use the fixed guid "g". For the guid column the value itself is the guid.
    const auto item = [&](const std::string& value, const std::string& tag) {
      KtHandle<typename TestFixture::Record> record = this->Make(is_guid ? value : "g", tag);
      RecordOf(record).*member = value;
      return Handles<TypeParam>{record};
    };
    // Needs no restriction, because each write below leaves one row in the table.
    const auto stored = [&] { return this->db_.Value("select " + column + " from " + table); };
    const auto read = [&] {
      Handles<TypeParam> records;
      EXPECT_EQ(1, TypeParam::Read(records, 2));
      // A missing or extra row becomes a text mismatch instead of an access to an element that is
      // not there.
      return records.size() == 1 ? RecordOf(records[0]).*member : std::string("<no record>");
    };

    // Inserted: the table is empty before each value.
    ExpectAwkwardRoundTrip(
        this->db_, column + " inserted",
        [&](const std::string& value) {
          // With no row to find, the save must take the insert.
          this->db_.Exec("delete from " + table);
          Handles<TypeParam> list = item(value, "1");
          EXPECT_EQ(1, TypeParam::Save(list, 2));
        },
        stored, read);

    // Updated: a first save stores the row, a second rewrites it. A guid
    // is matched by the look-up and the update's restriction.
    ExpectAwkwardRoundTrip(
        this->db_, column + " updated",
        [&](const std::string& value) {
          this->db_.Exec("delete from " + table);
          // A guid must be the same in both saves, or the second would insert another row instead
          // of rewriting this one. Other columns start as "earlier", so an update that skipped the
          // column would show.
          Handles<TypeParam> earlier = item(is_guid ? value : "earlier", "1");
          EXPECT_EQ(1, TypeParam::Save(earlier, 1));
          Handles<TypeParam> later = item(value, "2");
          EXPECT_EQ(1, TypeParam::Save(later, 2));
          // The value went from 1 to 2, which shows that the second save rewrote the row; `read`
          // also looks for 2.
          EXPECT_EQ("2", this->db_.Value("select reported_success from " + table));
        },
        stored, read);
  }
}

// The four calls must report failure with 0. The rows stored first match what the calls look for,
// so a call that got through would have a row to read or to rewrite.
TEST(ServiceProcessMonitor, FailureCodes) {
  TestDatabase db;
  db.Exec("insert into sys_client_service_summary(service_guid, reported_success) values('s', 1)");
  db.Exec("insert into sys_client_process_summary(process_guid, reported_success) values('p', 1)");
  // Builds a new list for each call, so nothing a call does to its list carries over to the next.
  const auto one_service = [] {
    KtHandle<SysClientServiceSummary> service(new SysClientServiceSummary);
    service->service_guid = "s";
    service->service_name = "changed";
    return std::vector<KtHandle<SysClientServiceSummary>>{service};
  };
  const auto one_process = [] {
    KtHandle<SysClientProcessSummary> process(new SysClientProcessSummary);
    process->process_guid = "p";
    process->process_name = "changed";
    return std::vector<KtHandle<SysClientProcessSummary>>{process};
  };
  ExpectCallCodes(
      db, {"sys_client_service_summary", "sys_client_process_summary"},
      {
          {"GetLastUploadServList",
           [&] {
             auto services = one_service();
             const int code = SERVICE_PROCESS_MONITOR::GetLastUploadServList(services, 1);
             // A reader that fails must leave the caller's vector alone. If the element is gone,
             // replaced or joined by another, the special code is returned and matches neither
             // expected 0.
             return services.size() == 1 && services[0]->service_name == "changed"
                        ? code
                        : kOutputDisturbed;
           },
           0, 0},
          {"SaveUploadServList",
           [&] {
             auto services = one_service();
             return SERVICE_PROCESS_MONITOR::SaveUploadServList(services, 1);
           },
           0, 0},
          {"GetLastUploadProcList",
           [&] {
             auto processes = one_process();
             const int code = SERVICE_PROCESS_MONITOR::GetLastUploadProcList(processes, 1);
             // The stored row has no process_name of "changed", so a record read from the table
             // cannot pass for the caller's own.
             return processes.size() == 1 && processes[0]->process_name == "changed"
                        ? code
                        : kOutputDisturbed;
           },
           0, 0},
          {"SaveUploadProcList",
           [&] {
             // The guid "p" is stored, so this save is headed for an update and not an insert.
             auto processes = one_process();
             return SERVICE_PROCESS_MONITOR::SaveUploadProcList(processes, 1);
           },
           0, 0},
      });
}

}  // namespace
