// What one call costs beside the engine work it must do: each library call
// is timed against the bare work of the same call (open the same file with
// sqlite3_open_v2, run the same SQL text with sqlite3_exec, close), the two
// interleaved in one loop on a table of 10,000 rows.
#include <sqlite3.h>

#include <string>

#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "event_log.h"
#include "net_mod.h"
#include "port/cstring.h"

namespace {

constexpr int kRows = 10000;

double BareWork(const std::string& path, const CStringA& sql) {
  Stopwatch watch;
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  sqlite3_exec(db, sql.GetString(), nullptr, nullptr, nullptr);
  sqlite3_close(db);
  return watch.Seconds();
}

// Runs `call` and the bare work of `sql_for(i)` alternately, reporting the
// library's time as the benchmark's and the ratio as a counter.
template <typename Call, typename SqlFor>
void Interleave(benchmark::State& state, const BenchDatabase& db, const std::string& goal,
                Call&& call, SqlFor&& sql_for) {
  double library = 0;
  double bare = 0;
  int i = 0;
  for (auto _ : state) {
    const CStringA sql = sql_for(i);
    double library_once;
    if (i % 2 == 0) {
      Stopwatch watch;
      benchmark::DoNotOptimize(call(i));
      library_once = watch.Seconds();
      bare += BareWork(db.Path(), sql);
    } else {
      bare += BareWork(db.Path(), sql);
      Stopwatch watch;
      benchmark::DoNotOptimize(call(i));
      library_once = watch.Seconds();
    }
    library += library_once;
    state.SetIterationTime(library_once);
    ++i;
  }
  state.counters["bare_us"] = benchmark::Counter(bare * 1e6 / i);
  state.counters["ratio"] = benchmark::Counter(library / bare);
  RecordGoal(goal, library / bare, 1.10, true);
}

void BM_UpdateSecEventStatus(benchmark::State& state) {
  const Storage storage = StorageArg(state, 0);
  BenchDatabase db(storage, kRows, 0);
  Interleave(
      state, db,
      std::string("1 per call: UpdateSecEventStatus / bare (") + StorageName(storage) + ")",
      [](int i) { return EVENT_LOG::UpdateSecEventStatus(i % kRows + 1); },
      [](int i) {
        CStringA sql;
        sql.Format("update sec_event set sync = 1 where evt_id = %d", i % kRows + 1);
        return sql;
      });
}

void BM_GetTaskByID(benchmark::State& state) {
  const Storage storage = StorageArg(state, 0);
  BenchDatabase db(storage, 0, kRows);
  KtHandle<Local_DB::LocDownload> task(new Local_DB::LocDownload);
  Interleave(
      state, db, std::string("1 per call: GetTaskByID / bare (") + StorageName(storage) + ")",
      [&task](int i) { return NET_MOD::GetTaskByID(i % kRows + 1, task); },
      [](int i) {
        CStringA sql;
        sql.Format("select * from loc_download where id = %d limit 1", i % kRows + 1);
        return sql;
      });
}

// The event that the benchmark adds, and the insert that the library
// writes for it.
KtHandle<Local_DB::SecEvent> SampleEvent() {
  KtHandle<Local_DB::SecEvent> event(new Local_DB::SecEvent);
  for (std::string* text : {&event->unit_guid,
                            &event->unit_name,
                            &event->dept_guid,
                            &event->dept_name,
                            &event->emp_name,
                            &event->emp_tel,
                            &event->emp_email,
                            &event->emp_office,
                            &event->computer_guid,
                            &event->ip,
                            &event->hostname,
                            &event->mac,
                            &event->client_version,
                            &event->evt_time,
                            &event->evt_content,
                            &event->pd1,
                            &event->pd2,
                            &event->ps1,
                            &event->ps2,
                            &event->ps3,
                            &event->ps4,
                            &event->ps5,
                            &event->ps6,
                            &event->system_account_name}) {
    *text = "a typical value of some length";
  }
  event->evt_type_id = 7;
  event->pl1 = 5000000000LL;
  event->pi1 = 3;
  return event;
}

CStringA SampleEventInsert(const Local_DB::SecEvent& e) {
  const char* t = "a typical value of some length";
  CStringA sql;
  sql.Format(
      "insert into sec_event(unit_guid,unit_name,dept_guid,dept_name,emp_name,emp_tel,emp_email,"
      "emp_office,computer_guid,ip,hostname,mac,client_version,evt_time,evt_content,evt_type_id,"
      "pl1,pl2,pd1,pd2,pi1,pi2,pi3,pi4,pi5,pi6,pi7,pi8,ps1,ps2,ps3,ps4,ps5,ps6,sync,"
      "system_account_name) values('%s','%s','%s','%s','%s','%s','%s','%s','%s','%s','%s','%s',"
      "'%s','%s','%s',%d,%I64d,%I64d,'%s','%s',%d,%d,%d,%d,%d,%d,%d,%d,'%s','%s','%s','%s','%s',"
      "'%s',%d,'%s')",
      t, t, t, t, t, t, t, t, t, t, t, t, t, t, t, e.evt_type_id, e.pl1, e.pl2, t, t, e.pi1, e.pi2,
      e.pi3, e.pi4, e.pi5, e.pi6, e.pi7, e.pi8, t, t, t, t, t, t, e.sync, t);
  return sql;
}

void BM_AddSecEventByModID(benchmark::State& state) {
  const Storage storage = StorageArg(state, 0);
  BenchDatabase db(storage, kRows, 0);
  const KtHandle<Local_DB::SecEvent> event = SampleEvent();
  const CStringA insert = SampleEventInsert(*event.operator->());
  Interleave(
      state, db,
      std::string("1 per call: AddSecEventByModID / bare (") + StorageName(storage) + ")",
      [&event](int) { return EVENT_LOG::AddSecEventByModID(1, event); },
      [&insert](int) { return insert; });
}

void Storages(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgName("storage")->Arg(static_cast<int>(Storage::kDisk));
  benchmark->Arg(static_cast<int>(Storage::kShm));
  benchmark->UseManualTime()->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_UpdateSecEventStatus)->Apply(Storages);
BENCHMARK(BM_GetTaskByID)->Apply(Storages);
BENCHMARK(BM_AddSecEventByModID)->Apply(Storages);

}  // namespace
