// Reading many rows: the library's bulk readers against
//   (a) the design's floor: sqlite3_exec with a callback that builds each
//       row as a map of column name to text, the rows copied once more,
//       then the same records (and, for tasks, the same per-row marking:
//       a connection of its own that looks the task up and sets it handed
//       out);
//   (b) what a caller would otherwise write: one prepared statement on an
//       open connection reading the columns into plain structs (and the
//       marks as one prepared update per task in one transaction).
// Also the peak heap per row of a bulk read against the floor's.
#include <sqlite3.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <lorvex/event_log.h>
#include <lorvex/frame_service.h>
#include <lorvex/net_mod.h>
#include <lorvex/service_process_monitor.h>

#include "bench_support.h"
#include "core/record_of.h"
#include "port/cstring.h"

namespace {

// Every row repeats the column names as its own keys, which is part of the floor's time and
// memory.
typedef std::vector<std::map<std::string, std::string>> MapRows;

// Called by sqlite3_exec once per row, with the fourth argument of that call as rows. A NULL
// column becomes an empty string, so the two can't be told apart later. Returning 0 lets the query
// go on; anything else would abort it.
int CollectRow(void* rows, int count, char** values, char** names) {
  std::map<std::string, std::string> row;
  for (int i = 0; i < count; ++i) row.emplace(names[i], values[i] != nullptr ? values[i] : "");
  static_cast<MapRows*>(rows)->push_back(std::move(row));
  return 0;
}

// Ties a column name to one member of Record. Exactly one of the four member pointers is set, and
// FloorRead picks the conversion by testing which; it takes big when the other three are null.
template <typename Record>
struct Field {
  const char* column;
  std::string Record::*text;
  int Record::*number;
  __int64 Record::*big;
  bool Record::*flag;  // true when the number is greater than 0
};

// This and the three helpers below fill the pointers by position (text, number, big, flag), so a
// change to the order of Field's members must be made in all four. Record is deduced from the
// member pointer.
template <typename Record>
Field<Record> Text(const char* column, std::string Record::*member) {
  return {column, member, nullptr, nullptr, nullptr};
}
template <typename Record>
Field<Record> Int(const char* column, int Record::*member) {
  return {column, nullptr, member, nullptr, nullptr};
}
template <typename Record>
Field<Record> Big(const char* column, __int64 Record::*member) {
  return {column, nullptr, nullptr, member, nullptr};
}
template <typename Record>
Field<Record> Flag(const char* column, bool Record::*member) {
  return {column, nullptr, nullptr, nullptr, member};
}

using Local_DB::LocDownload;
using Local_DB::LocService;
using Local_DB::SecEvent;
using Local_DB::SysClientServiceSummary;

// Built on the first call and shared from then on. FloorRead finds columns by name, so the order
// here need not match the table's, but a misspelt name would quietly yield an empty string or 0.
const std::vector<Field<SecEvent>>& EventFields() {
  static const std::vector<Field<SecEvent>> fields = {
      Int("evt_id", &SecEvent::evt_id),
      Text("unit_guid", &SecEvent::unit_guid),
      Text("unit_name", &SecEvent::unit_name),
      Text("dept_guid", &SecEvent::dept_guid),
      Text("dept_name", &SecEvent::dept_name),
      Text("emp_name", &SecEvent::emp_name),
      Text("emp_tel", &SecEvent::emp_tel),
      Text("emp_email", &SecEvent::emp_email),
      Text("emp_office", &SecEvent::emp_office),
      Text("computer_guid", &SecEvent::computer_guid),
      Text("ip", &SecEvent::ip),
      Text("hostname", &SecEvent::hostname),
      Text("mac", &SecEvent::mac),
      Text("client_version", &SecEvent::client_version),
      Text("evt_time", &SecEvent::evt_time),
      Text("evt_content", &SecEvent::evt_content),
      Int("evt_type_id", &SecEvent::evt_type_id),
      Big("pl1", &SecEvent::pl1),
      Big("pl2", &SecEvent::pl2),
      Text("pd1", &SecEvent::pd1),
      Text("pd2", &SecEvent::pd2),
      Int("pi1", &SecEvent::pi1),
      Int("pi2", &SecEvent::pi2),
      Int("pi3", &SecEvent::pi3),
      Int("pi4", &SecEvent::pi4),
      Int("pi5", &SecEvent::pi5),
      Int("pi6", &SecEvent::pi6),
      Int("pi7", &SecEvent::pi7),
      Int("pi8", &SecEvent::pi8),
      Text("ps1", &SecEvent::ps1),
      Text("ps2", &SecEvent::ps2),
      Text("ps3", &SecEvent::ps3),
      Text("ps4", &SecEvent::ps4),
      Text("ps5", &SecEvent::ps5),
      Text("ps6", &SecEvent::ps6),
      Int("sync", &SecEvent::sync),
      Text("system_account_name", &SecEvent::system_account_name),
      Text("ldap_account_name", &SecEvent::ldap_account_name)};
  return fields;
}

// The id column is also read straight from the row by FloorRead when it marks tasks, so the query
// must return it.
const std::vector<Field<LocDownload>>& TaskFields() {
  static const std::vector<Field<LocDownload>> fields = {
      Int("id", &LocDownload::id),
      Text("down", &LocDownload::down),
      Text("upload", &LocDownload::upload),
      Text("lurl", &LocDownload::lurl),
      Text("rurl", &LocDownload::rurl),
      Int("type", &LocDownload::type),
      Text("proto", &LocDownload::proto),
      Int("retry", &LocDownload::retry),
      Int("delay", &LocDownload::delay),
      Int("status", &LocDownload::status),
      Text("start", &LocDownload::start),
      Text("stop", &LocDownload::stop),
      Int("fail", &LocDownload::fail),
      Int("proxy", &LocDownload::proxy),
      Text("ip", &LocDownload::ip),
      Text("port", &LocDownload::port),
      Text("user", &LocDownload::user),
      Text("pass", &LocDownload::pass),
      Int("sid", &LocDownload::sid),
      Int("tid", &LocDownload::tid),
      Text("guid", &LocDownload::guid),
      Int("ipc", &LocDownload::ipc),
      Text("filename", &LocDownload::filename),
      Text("sha1", &LocDownload::sha1),
      Text("md5", &LocDownload::md5),
      Int("crc32", &LocDownload::crc32),
      Int("WindowHandle", &LocDownload::WindowHandle),
      Int("WindowMessage", &LocDownload::WindowMessage),
      Int("SessionId", &LocDownload::SessionId),
      Text("UserName", &LocDownload::UserName),
      Text("TaskGuid", &LocDownload::TaskGuid),
      Text("ClientGUID", &LocDownload::ClientGUID),
      Int("MsgType", &LocDownload::MsgType)};
  return fields;
}

// The three flags are numbers in the table and become bool through the greater-than-0 test in
// FloorRead.
const std::vector<Field<LocService>>& ServiceFields() {
  static const std::vector<Field<LocService>> fields = {
      Int("svc_id", &LocService::svc_id),          Int("mod_id", &LocService::mod_id),
      Text("svc_name", &LocService::svc_name),     Flag("must_alive", &LocService::must_alive),
      Flag("start_init", &LocService::start_init), Int("svc_load_seq", &LocService::svc_load_seq),
      Text("run_param", &LocService::run_param),   Text("entry_name", &LocService::entry_name),
      Flag("print_log", &LocService::print_log)};
  return fields;
}

// The reported_success column, which the benchmark's query filters on, is not copied into the
// records.
const std::vector<Field<SysClientServiceSummary>>& ServiceSummaryFields() {
  static const std::vector<Field<SysClientServiceSummary>> fields = {
      Text("service_guid", &SysClientServiceSummary::service_guid),
      Text("service_name", &SysClientServiceSummary::service_name),
      Text("service_display_name", &SysClientServiceSummary::service_display_name),
      Text("service_desc", &SysClientServiceSummary::service_desc),
      Text("report_time", &SysClientServiceSummary::report_time),
      Text("report_computer_guid", &SysClientServiceSummary::report_computer_guid)};
  return fields;
}

const std::string& ValueOf(const std::map<std::string, std::string>& row, const char* column) {
  // A static string, so that the returned reference stays valid when the column is absent. A found
  // value is a reference into row and lives only as long as the row does.
  static const std::string kEmpty;
  const auto found = row.find(column);
  return found != row.end() ? found->second : kEmpty;
}

// Baseline (a): the rows as maps, copied once more, then the records.
template <typename Record>
void FloorRead(const std::string& path, const char* sql, const std::vector<Field<Record>>& fields,
               std::vector<KtHandle<Record>>& records, bool mark_each) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  MapRows rows;
  // The whole result is in memory before the first record is built. The query has also finished by
  // then, so this connection holds no read open when the marking connections write.
  sqlite3_exec(db, sql, &CollectRow, &rows, nullptr);
  // The copy and the original both stay alive until the function returns, so the floor's peak heap
  // includes two sets of maps as well as the records.
  const MapRows copy = rows;
  for (const auto& row : copy) {
    KtHandle<Record> record(new Record);
    // Each field costs a map lookup by name, with a temporary string made for the key; that is
    // part of what the floor measures.
    for (const Field<Record>& field : fields) {
      const std::string& value = ValueOf(row, field.column);
      if (field.text != nullptr) {
        RecordOf(record).*field.text = value;
      } else if (field.number != nullptr) {
        // Empty text, and therefore NULL, converts to 0.
        RecordOf(record).*field.number = std::atoi(value.c_str());
      } else if (field.flag != nullptr) {
        // "1" and "2" give true; "0", "-1" and an empty string give false.
        RecordOf(record).*field.flag = std::atoi(value.c_str()) > 0;
      } else {
        // Needs the 64-bit conversion: the benchmark's events hold values such as 5000000007,
        // which do not fit an int.
        RecordOf(record).*field.big = std::atoll(value.c_str());
      }
    }
    if (mark_each) {
      const int id = std::atoi(ValueOf(row, "id").c_str());
      CStringA select;
      // For task 7 this reads "select status from loc_download where id = 7 ". The result is not
      // used; the lookup is made for its cost.
      select.Format("select status from loc_download where id = %d ", id);
      CStringA update;
      update.Format("Update loc_download Set status=%d where id=%d", 1, id);
      sqlite3* marker = nullptr;
      // Opened and closed once per task. The update runs outside an explicit transaction, so each
      // task also pays for a commit of its own.
      sqlite3_open_v2(path.c_str(), &marker, SQLITE_OPEN_READWRITE, nullptr);
      MapRows found;
      sqlite3_exec(marker, select.GetString(), &CollectRow, &found, nullptr);
      sqlite3_exec(marker, update.GetString(), nullptr, nullptr, nullptr);
      sqlite3_close(marker);
    }
    records.push_back(record);
  }
  sqlite3_close(db);
}

// Baseline (b): a prepared statement on an open connection into plain
// structs, the integers and texts of each row in column order.
struct PlainRow {
  long long numbers[16];
  std::string texts[32];
};

// Both statements must be prepared on db. A null mark means read only: then there is no
// transaction and no update.
void PlainRead(sqlite3* db, sqlite3_stmt* select, sqlite3_stmt* mark, std::vector<PlainRow>& rows) {
  // One transaction around all the marks, so they share a single commit where FloorRead makes one
  // per task.
  if (mark != nullptr) sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
  while (sqlite3_step(select) == SQLITE_ROW) {
    PlainRow row;
    int number = 0;
    int text = 0;
    for (int i = 0; i < sqlite3_column_count(select); ++i) {
      // The declared type of the table's column, not the type of the stored value; it is null for
      // an expression. The test is for a capital I, so INTEGER and INT go to numbers, and all
      // else, including a type written in lower case, is read as text.
      const char* declared = sqlite3_column_decltype(select, i);
      if (declared != nullptr && declared[0] == 'I') {
        row.numbers[number++] = sqlite3_column_int64(select, i);
      } else {
        const auto* value = reinterpret_cast<const char*>(sqlite3_column_text(select, i));
        // Copied into the row because SQLite's pointer is good only until the next step. NULL
        // becomes an empty string, as in CollectRow.
        row.texts[text++] = value != nullptr ? value : "";
      }
    }
    if (mark != nullptr) {
      // numbers[0] is the first integer column of the row. For the update to hit the right task,
      // that has to be id.
      sqlite3_bind_int64(mark, 1, row.numbers[0]);
      sqlite3_step(mark);
      sqlite3_reset(mark);
    }
    rows.push_back(std::move(row));
  }
  // Rewinds the query so that the next iteration can run the same prepared statement.
  sqlite3_reset(select);
  if (mark != nullptr) sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
}

// Carries the figures of the 1000-row runs over to the 100000-row runs of the same label. It lives
// as long as the process, since each size is a separate benchmark run.
std::map<std::string, double>& PerRowAtThousand() {
  static std::map<std::string, double> per_row;
  return per_row;
}

// Times the library's reader, (a) and (b) in turn; `reset` puts the table
// back between runs (outside the timing).
template <typename Record, typename Call, typename Reset>
void CompareBulkRead(benchmark::State& state, const BenchDatabase& db, const std::string& label,
                     const char* sql, const std::vector<Field<Record>>& fields, bool mark_each,
                     Call&& call, Reset&& reset) {
  const int rows = static_cast<int>(state.range(0));
  // Opened and prepared before the loop, so baseline (b) pays for neither in its timing.
  sqlite3* open_db = nullptr;
  sqlite3_open_v2(db.Path().c_str(), &open_db, SQLITE_OPEN_READWRITE, nullptr);
  sqlite3_stmt* select = nullptr;
  sqlite3_prepare_v2(open_db, sql, -1, &select, nullptr);
  sqlite3_stmt* mark = nullptr;
  if (mark_each) {
    sqlite3_prepare_v2(open_db, "update loc_download set status = 1 where id = ?", -1, &mark,
                       nullptr);
  }
  // Both sets get the same library time in an iteration; they differ in what it is compared with.
  RunTimes against_floor;
  RunTimes against_plain;
  int iteration = 0;
  for (auto _ : state) {
    double library = 0;
    double floor = 0;
    const auto run_library = [&] {
      // Declared outside the timed stretch and cleared after the time is taken, so freeing the
      // records is not counted.
      std::vector<KtHandle<Record>> records;
      Stopwatch watch;
      benchmark::DoNotOptimize(call(records));
      library = watch.Seconds();
      // The framework reports this time alone; the baselines, the reset and the heap settling stay
      // out of it. It takes effect because the benchmarks that come here are registered with
      // UseManualTime.
      state.SetIterationTime(library);
      // Guards the comparison: a reader that returns fewer or more rows than were stored would be
      // timed for different work.
      if (static_cast<int>(records.size()) != rows) state.SkipWithError("wrong row count");
      // The records are freed first and the heap settled last, so that SettleHeap merges what both
      // the records and the reset left behind.
      records.clear();
      reset();
      SettleHeap();
    };
    // Takes the same steps around the call as run_library, so that neither run leaves the other a
    // different table or heap.
    const auto run_floor = [&] {
      std::vector<KtHandle<Record>> records;
      Stopwatch watch;
      FloorRead(db.Path(), sql, fields, records, mark_each);
      floor = watch.Seconds();
      records.clear();
      reset();
      SettleHeap();
    };
    // The counter starts at 0, so the library goes first in the first iteration and the floor in
    // the second. An even number of iterations gives both the first place equally often.
    RunInTurn(iteration++, run_library, run_floor);
    std::vector<PlainRow> plain_rows;
    Stopwatch watch;
    // Always the last of the three. If it marks tasks, the reset below puts them back for the next
    // iteration.
    PlainRead(open_db, select, mark, plain_rows);
    against_floor.Add(library, floor);
    against_plain.Add(library, watch.Seconds());
    plain_rows.clear();
    reset();
    SettleHeap();
  }
  // Both statements go before the connection, as sqlite3_close refuses to close one that still has
  // statements. Finalizing a null mark does nothing.
  sqlite3_finalize(select);
  sqlite3_finalize(mark);
  sqlite3_close(open_db);

  // Median seconds turned into microseconds per row: 0.005 s for 1000 rows is 5.
  const double per_row_us = against_floor.Library() * 1e6 / rows;
  const double floor_per_row_us = against_floor.Floor() * 1e6 / rows;
  state.counters["us_per_row"] = per_row_us;
  state.counters["floor_us_per_row"] = floor_per_row_us;
  state.counters["ratio_a"] = against_floor.Ratio();
  state.counters["ratio_b"] = against_plain.Ratio();
  // Only baseline (a) has a goal, at most 1.2 times its time. The ratio to (b) appears just as a
  // counter.
  RecordGoal("2 bulk: " + label + " / floor (a), " + std::to_string(rows) + " rows",
             against_floor.Ratio(), 1.2, true);
  // Kept for the growth figures below. The label includes the storage where a benchmark uses more
  // than one, so figures from disk and /dev/shm do not mix.
  if (rows == 1000) {
    PerRowAtThousand()[label] = per_row_us;
    PerRowAtThousand()[label + " floor"] = floor_per_row_us;
  }
  // The 1000-row run may have been filtered out. Without this test, operator[] would insert a 0
  // and the growth would be a division by it.
  if (rows == 100000 && PerRowAtThousand().count(label) != 0) {
    const double growth = per_row_us / PerRowAtThousand()[label];
    const double floor_growth = floor_per_row_us / PerRowAtThousand()[label + " floor"];
    state.counters["growth"] = growth;
    state.counters["floor_growth"] = floor_growth;
    // Growth is judged relative to the floor's, so that what slows both at the larger size cancels
    // out. If the library goes from 5 to 5.5 us and the floor from 4 to 4.4, both grow by 1.1 and
    // the result is 1.0, within the 1.05 allowed.
    RecordGoal("2 bulk: " + label + " per-row growth 100000/1000, / floor (a)'s",
               growth / floor_growth, 1.05, true);
  }
}

void BM_GetSecEventNoUpload(benchmark::State& state) {
  state.SetLabel(StorageName(Storage::kDisk));
  // Every event is inserted with sync 0, so the query and the row count check both expect all of
  // them. The run marks nothing, hence the empty reset.
  BenchDatabase db(Storage::kDisk, static_cast<int>(state.range(0)), 0);
  CompareBulkRead<SecEvent>(
      state, db, "GetSecEventNoUpload", "select * from sec_event where sync = 0", EventFields(),
      false,
      [](std::vector<KtHandle<SecEvent>>& events) {
        return EVENT_LOG::GetSecEventNoUpload(events);
      },
      [] {});
}

void BM_GetRealTask(benchmark::State& state) {
  const Storage storage = StorageArg(state, 1);
  BenchDatabase db(storage, 0, static_cast<int>(state.range(0)));
  // A limit of -1 means no limit in SQLite, so the floor reads every waiting task, as the library
  // is asked to with -1. The reset sets every status back to 0; without it the next run would find
  // no waiting tasks and the row count check would fail.
  CompareBulkRead<LocDownload>(
      state, db, std::string("GetRealTask(-1) (") + StorageName(storage) + ")",
      "select * from loc_download where status = 0 limit -1", TaskFields(), true,
      [](std::vector<KtHandle<LocDownload>>& tasks) { return NET_MOD::GetRealTask(-1, tasks); },
      [&db] { db.Exec("update loc_download set status = 0"); });
}

void BM_GetAllService(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  state.SetLabel(StorageName(Storage::kDisk));
  BenchDatabase db(Storage::kDisk);
  // The recursive query counts i from 1 to rows in a single statement. Values go in by position,
  // so they depend on the table's column order: row 41 gets 41, then 41 % 40 = 1, 'Service41' and
  // 41 % 2 = 1. The table must start empty, or the row count check in CompareBulkRead fails.
  db.Exec("with recursive n(i) as (select 1 union all select i + 1 from n where i < " +
          std::to_string(rows) +
          ") insert into loc_service select i, i % 40, 'Service' || i, i % 2, 1, i, "
          "'-run --with parameters ' || i, 'ServiceMain', 0 from n");
  CompareBulkRead<LocService>(
      state, db, "GetAllService", "select * from loc_service", ServiceFields(), false,
      [](std::vector<KtHandle<LocService>>& services) {
        return FRAME_SERVICE::GetAllService(services);
      },
      [] {});
}

void BM_GetLastUploadServList(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  state.SetLabel(StorageName(Storage::kDisk));
  BenchDatabase db(Storage::kDisk);
  // The printf pads i to twelve digits, so row 7 ends in 000000000007 and each row has its own
  // guid. The closing 1 has to land in reported_success, as the query keeps only rows where that
  // is 1.
  db.Exec("with recursive n(i) as (select 1 union all select i + 1 from n where i < " +
          std::to_string(rows) +
          ") insert into sys_client_service_summary select "
          "printf('{3A9E77C4-7D2E-4C1A-9B3F-%012d}', i), 'Service' || i, "
          "'The Display Name of Service ' || i, "
          "'What service ' || i || ' does for the computer, in one sentence.', "
          "'2026-12-27 10:00:00', '{C0FFEE00-1234-4321-ABCD-00000000002A}', 1 from n");
  CompareBulkRead<SysClientServiceSummary>(
      state, db, "GetLastUploadServList",
      "select * from sys_client_service_summary where reported_success = 1", ServiceSummaryFields(),
      false,
      [](std::vector<KtHandle<SysClientServiceSummary>>& services) {
        return SERVICE_PROCESS_MONITOR::GetLastUploadServList(services, 1);
      },
      [] {});
}

// Peak heap of one bulk read per row read, against the floor's.
void BM_BulkReadPeakHeap(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  BenchDatabase db(Storage::kDisk, rows, 0);
  double library_bytes = 0;
  double floor_bytes = 0;
  for (auto _ : state) {
    {
      // Declared before the watch, so the records outlive it and are freed at the end of this
      // scope. That has to happen before the second watch zeroes the total, or their frees would
      // be taken from the floor's count.
      std::vector<KtHandle<SecEvent>> events;
      const HeapWatch heap;
      EVENT_LOG::GetSecEventNoUpload(events);
      // Only memory from operator new is counted; what SQLite allocates for itself is in neither
      // figure.
      library_bytes = static_cast<double>(heap.Peak());
    }
    {
      std::vector<KtHandle<SecEvent>> events;
      const HeapWatch heap;
      FloorRead(db.Path(), "select * from sec_event where sync = 0", EventFields(), events, false);
      floor_bytes = static_cast<double>(heap.Peak());
    }
  }
  state.counters["bytes_per_row"] = library_bytes / rows;
  state.counters["floor_bytes_per_row"] = floor_bytes / rows;
  state.counters["ratio"] = library_bytes / floor_bytes;
  // The library may use at most one and a half times the floor's peak, which includes both sets of
  // row maps.
  RecordGoal(
      "3 memory: GetSecEventNoUpload peak heap / floor (a), " + std::to_string(rows) + " rows",
      library_bytes / floor_bytes, 1.5, true);
}

// One size of a bulk read. The larger sizes run a fixed number of
// iterations: enough, at 10,000 rows, that the median stands when one run
// meets a heap that the run before it left fragmented; few enough, at
// 100,000, to keep them to seconds.
template <int kRows>
void BulkRows(benchmark::internal::Benchmark* benchmark) {
  // The size is a template parameter because Apply takes a function whose one argument is the
  // benchmark. At 1000 rows the framework chooses the number of iterations itself.
  benchmark->ArgName("rows")->Arg(kRows);
  if (kRows == 10000) benchmark->Iterations(8);
  if (kRows >= 100000) benchmark->Iterations(4);
  // Manual time goes with the SetIterationTime call in CompareBulkRead; without it the table would
  // show the whole loop, baselines included.
  benchmark->UseManualTime()->Unit(benchmark::kMillisecond);
}

// The 1000-row size is registered first because the 100000-row run looks up its figures in
// PerRowAtThousand. The same order holds for the other readers.
BENCHMARK(BM_GetSecEventNoUpload)->Apply(BulkRows<1000>);
BENCHMARK(BM_GetSecEventNoUpload)->Apply(BulkRows<10000>);
BENCHMARK(BM_GetSecEventNoUpload)->Apply(BulkRows<100000>);
// Every task handed out is marked on a connection of its own: a write per
// row, so these run on /dev/shm, and once on disk at the smallest size.
BENCHMARK(BM_GetRealTask)
    ->ArgNames({"rows", "storage"})
    ->Args({1000, static_cast<int>(Storage::kShm)})
    ->Args({10000, static_cast<int>(Storage::kShm)})
    ->Args({100000, static_cast<int>(Storage::kShm)})
    ->Args({1000, static_cast<int>(Storage::kDisk)})
    ->UseManualTime()
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);
// These read from the page cache: disk only.
BENCHMARK(BM_GetAllService)->Apply(BulkRows<1000>);
BENCHMARK(BM_GetAllService)->Apply(BulkRows<10000>);
BENCHMARK(BM_GetAllService)->Apply(BulkRows<100000>);
BENCHMARK(BM_GetLastUploadServList)->Apply(BulkRows<1000>);
BENCHMARK(BM_GetLastUploadServList)->Apply(BulkRows<10000>);
BENCHMARK(BM_GetLastUploadServList)->Apply(BulkRows<100000>);
// One iteration is enough: the result is a peak in bytes, not a time, and a later iteration would
// just overwrite it.
BENCHMARK(BM_BulkReadPeakHeap)->ArgName("rows")->Arg(100000)->Iterations(1);

}  // namespace
