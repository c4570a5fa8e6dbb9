// A process killed while it saves a long list: whatever moment the kill
// lands on, the database stays sound and the table holds either the rows
// from before the save or the whole new list, never a part of it.
#include <signal.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <lorvex/assetmgr_mod.h>
#include <lorvex/db_oper.h>
#include <lorvex/service_process_monitor.h>

#include "core/record_of.h"
#include "test_database.h"

namespace {

using Local_DB::SysClientServiceSummary;
using Local_DB::SysSoftwareInfo;
using Rows = std::vector<std::vector<std::string>>;

constexpr int kItems = 10000;
constexpr int kStoredBefore = kItems / 2;  // items 0 to 4999 are rewritten, the rest inserted

// Every save runs "begin transaction;", a look-up and a write per item, and
// "commit transaction;": statement 1 is the begin, 2 + 2i the look-up of
// item i, 3 + 2i its write, kCommit the commit.
constexpr int kCommit = 2 * kItems + 2;

// Where the saving process is killed: at the start or the end of its
// statement number `statement`. A child that stops there waits inside the
// statement, holding the machine-wide mutex, until it is killed; one that
// runs on is killed wherever it has got to once the test has heard of it.
// With `small_cache` the child's connection keeps few pages in memory, so
// the transaction writes into the database file long before its commit and
// a kill leaves the file half rewritten, with the journal to undo it.
struct KillPoint {
  const char* name;
  int statement;
  bool at_end;
  bool stops;
  enum { kBefore, kAfter, kEither } leaves;
  bool small_cache;
};

const KillPoint kKillPoints[] = {
    {"AtTheBegin", 1, false, true, KillPoint::kBefore, false},
    {"AfterTheFirstWrite", 3, true, true, KillPoint::kBefore, false},
    {"HalfWay", kItems + 1, false, true, KillPoint::kBefore, false},
    {"HalfWayWithTheFileHalfRewritten", kItems + 1, false, true, KillPoint::kBefore, true},
    {"AfterTheLastWrite", kCommit - 1, true, true, KillPoint::kBefore, false},
    {"AtTheCommit", kCommit, false, true, KillPoint::kBefore, false},
    {"AfterTheCommit", kCommit, true, true, KillPoint::kAfter, false},
    {"RunningOnFromTheFirstLookUp", 2, false, false, KillPoint::kEither, false},
    {"RunningOnFromHalfWay", kItems, false, false, KillPoint::kEither, false},
    {"RunningOnFromHalfWayWithTheFileHalfRewritten", kItems, false, false, KillPoint::kEither,
     true},
    {"RunningOnThroughTheCommit", kCommit, false, false, KillPoint::kEither, false},
};

// In the child: the kill point and where to report reaching it.
KillPoint g_killPoint;
int g_reportFd = -1;
int g_statementsStarted = 0;

void Report(char what) {
  if (write(g_reportFd, &what, 1) != 1) _exit(3);
}

int TraceStatement(unsigned event, void*, void*, void*) {
  if (event == SQLITE_TRACE_STMT) ++g_statementsStarted;
  if (g_statementsStarted != g_killPoint.statement) return 0;
  if ((event == SQLITE_TRACE_PROFILE) != g_killPoint.at_end) return 0;
  Report('k');
  while (g_killPoint.stops) pause();
  return 0;
}

int TraceConnection(sqlite3* db, const char**, const sqlite3_api_routines*) {
  if (g_killPoint.small_cache) sqlite3_exec(db, "pragma cache_size = 8", nullptr, nullptr, nullptr);
  sqlite3_trace_v2(db, SQLITE_TRACE_STMT | SQLITE_TRACE_PROFILE, &TraceStatement, nullptr);
  return SQLITE_OK;
}

std::string ItemGuid(int item) {
  char guid[16];
  std::snprintf(guid, sizeof(guid), "item-%05d", item);
  return guid;
}

// The value of `column` in item `item` of the new list.
std::string NewValue(const std::string& column, int item) {
  return column + " " + std::to_string(item) + " new";
}

template <typename Record>
using TextMembers = std::vector<std::pair<const char*, std::string Record::*>>;

const TextMembers<SysClientServiceSummary> kServiceTexts = {
    {"service_guid", &SysClientServiceSummary::service_guid},
    {"service_name", &SysClientServiceSummary::service_name},
    {"service_display_name", &SysClientServiceSummary::service_display_name},
    {"service_desc", &SysClientServiceSummary::service_desc},
    {"report_time", &SysClientServiceSummary::report_time},
    {"report_computer_guid", &SysClientServiceSummary::report_computer_guid},
};

const TextMembers<SysSoftwareInfo> kProgramTexts = {
    {"computer_guid", &SysSoftwareInfo::computer_guid},
    {"software_id", &SysSoftwareInfo::software_id},
    {"software_name", &SysSoftwareInfo::software_name},
    {"publisher", &SysSoftwareInfo::publisher},
    {"uninstall_cmd", &SysSoftwareInfo::uninstall_cmd},
    {"software_version", &SysSoftwareInfo::software_version},
    {"internet_site", &SysSoftwareInfo::internet_site},
    {"install_dir", &SysSoftwareInfo::install_dir},
    {"install_date", &SysSoftwareInfo::install_date},
};

// The texts of item `item` of the new list, in column order: ItemGuid for
// the guid column `guid`, NewValue for every other.
template <typename Record>
std::vector<std::string> NewTexts(const TextMembers<Record>& texts, std::size_t guid, int item) {
  std::vector<std::string> values;
  for (const auto& text : texts) values.push_back(NewValue(text.first, item));
  values[guid] = ItemGuid(item);
  return values;
}

// The new list of kItems records, their texts from NewTexts and their
// integer field 1.
template <typename Record>
std::vector<KtHandle<Record>> NewList(const TextMembers<Record>& texts, std::size_t guid,
                                      int Record::*number) {
  std::vector<KtHandle<Record>> records;
  for (int i = 0; i < kItems; ++i) {
    KtHandle<Record> record(new Record);
    const std::vector<std::string> values = NewTexts(texts, guid, i);
    for (std::size_t t = 0; t < texts.size(); ++t) RecordOf(record).*texts[t].second = values[t];
    if (number != nullptr) RecordOf(record).*number = 1;
    records.push_back(record);
  }
  return records;
}

// One of the savers, with the table it writes and the long list it saves.
struct Saver {
  const char* name;
  const char* table;
  // Stores rows for items 0 to kStoredBefore - 1 and one item that the new
  // list does not hold, through the engine alone.
  const char* store_before;
  std::function<int()> save_new_list;
  // The row of item `item` once the new list is saved.
  std::function<std::vector<std::string>(int item)> new_row;
};

const Saver kSavers[] = {
    {"Services", "sys_client_service_summary",
     "with recursive n(i) as (select 0 union all select i + 1 from n where i < 4999) "
     "insert into sys_client_service_summary select printf('item-%05d', i), 'name ' || i, "
     "'display ' || i, 'desc ' || i, 'time ' || i, 'computer ' || i, 0 from n "
     "union all select 'other', 'name', 'display', 'desc', 'time', 'computer', 0",
     [] {
       // reported_success is the call's: the records have no integer field.
       auto services = NewList<SysClientServiceSummary>(kServiceTexts, 0, nullptr);
       return SERVICE_PROCESS_MONITOR::SaveUploadServList(services, 1);
     },
     [](int i) {
       std::vector<std::string> row = NewTexts(kServiceTexts, 0, i);
       row.push_back("1");
       return row;
     }},
    {"Software", "sys_software_info",
     "with recursive n(i) as (select 0 union all select i + 1 from n where i < 4999) "
     "insert into sys_software_info select 'computer ' || i, printf('item-%05d', i), "
     "'name ' || i, 'publisher ' || i, 'uninstall ' || i, 'version ' || i, 'site ' || i, "
     "'dir ' || i, 'date ' || i, 0 from n "
     "union all select 'computer', 'other', 'name', 'publisher', 'uninstall', 'version', "
     "'site', 'dir', 'date', 0",
     [] {
       auto programs = NewList(kProgramTexts, 1, &SysSoftwareInfo::sync);
       return ASSETMGR_MOD::AddSoftWareInfo(programs);
     },
     [](int i) {
       std::vector<std::string> row = NewTexts(kProgramTexts, 1, i);
       row.push_back("1");
       return row;
     }},
};

void PrintTo(const Saver& saver, std::ostream* out) { *out << saver.name; }
void PrintTo(const KillPoint& point, std::ostream* out) { *out << point.name; }

Rows Sorted(Rows rows) {
  std::sort(rows.begin(), rows.end());
  return rows;
}

class KilledSaveTest : public DatabaseTest,
                       public ::testing::WithParamInterface<std::tuple<Saver, KillPoint>> {};

TEST_P(KilledSaveTest, LeavesTheRowsFromBeforeOrTheWholeNewList) {
  const Saver& saver = std::get<0>(GetParam());
  const KillPoint& point = std::get<1>(GetParam());
  const std::string select_all = std::string("select * from ") + saver.table;
  db_.Exec(saver.store_before);
  const Rows before = Sorted(db_.Rows(select_all));
  ASSERT_EQ(static_cast<std::size_t>(kStoredBefore + 1), before.size());
  Rows after;
  for (const auto& row : before) {
    if (std::find(row.begin(), row.end(), "other") != row.end()) after.push_back(row);
  }
  for (int i = 0; i < kItems; ++i) after.push_back(saver.new_row(i));
  after = Sorted(after);

  int report[2];
  ASSERT_EQ(0, pipe(report));
  const pid_t child = ForkChild([&]() -> int {
    close(report[0]);
    g_killPoint = point;
    g_reportFd = report[1];
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(&TraceConnection));
    const int saved = saver.save_new_list();
    Report(saved == 1 ? 's' : 'f');  // the kill point was never reached
    for (;;) pause();
  });
  close(report[1]);
  char reached = 0;
  ASSERT_EQ(1, read(report[0], &reached, 1));
  ASSERT_EQ(0, kill(child, SIGKILL));
  EXPECT_EQ(-1, WaitChild(child));
  close(report[0]);
  ASSERT_EQ('k', reached) << "the save ended without reaching the kill point";

  // A child killed inside a statement held the machine-wide mutex: the next
  // statement of the machine fails once. This call takes that failure.
  const int absorbing = DB_OPER::ExecuteSqlCmd(select_all);
  if (point.stops) {
    EXPECT_EQ(1, absorbing);
  }

  EXPECT_EQ("ok", db_.Value("pragma integrity_check"));
  const Rows rows = Sorted(db_.Rows(select_all));
  const bool kept_before = rows == before;
  const bool holds_after = rows == after;
  EXPECT_TRUE(kept_before || holds_after)
      << rows.size() << " rows, neither the " << before.size() << " from before nor the "
      << after.size() << " after the save";
  RecordProperty("left", kept_before ? "the rows from before" : "the whole new list");
  if (point.leaves == KillPoint::kBefore) {
    EXPECT_TRUE(kept_before);
  } else if (point.leaves == KillPoint::kAfter) {
    EXPECT_TRUE(holds_after);
  }

  // Statements succeed again.
  EXPECT_EQ(0, DB_OPER::ExecuteSqlCmd(select_all));
}

std::string KilledSaveName(const ::testing::TestParamInfo<KilledSaveTest::ParamType>& param) {
  return std::string(std::get<0>(param.param).name) + std::get<1>(param.param).name;
}

INSTANTIATE_TEST_SUITE_P(KillPoints, KilledSaveTest,
                         ::testing::Combine(::testing::ValuesIn(kSavers),
                                            ::testing::ValuesIn(kKillPoints)),
                         KilledSaveName);

}  // namespace
