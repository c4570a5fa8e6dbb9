// What one call costs beside the engine work it must do: each library call
// is timed against the bare work of the same call (open the same file with
// sqlite3_open_v2, run the same SQL texts with sqlite3_exec, close), the two
// interleaved in one loop. The one-statement calls run on a table of 10,000
// rows; the calls of several statements run those that the call ran,
// recorded once from the engine, on tables of the size a client has.
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <lorvex/event_log.h>
#include <lorvex/frame_service.h>
#include <lorvex/net_mod.h>
#include <lorvex/sys_infor.h>

#include "bench_support.h"
#include "core/record_of.h"
#include "port/cstring.h"

namespace {

constexpr int kRows = 10000;

// Runs `call` and the bare work of `statements_for(i)` in turn, reporting
// the library's time as the benchmark's and the ratio as a counter.
template <typename Call, typename StatementsFor>
void Interleave(benchmark::State& state, const BenchDatabase& db, const std::string& goal,
                Call&& call, StatementsFor&& statements_for) {
  RunTimes times;
  int i = 0;
  for (auto _ : state) {
    const std::vector<std::string> statements = statements_for(i);
    double library = 0;
    double bare = 0;
    RunInTurn(
        i,
        [&] {
          Stopwatch watch;
          benchmark::DoNotOptimize(call(i));
          library = watch.Seconds();
        },
        [&] { bare = RunStatements(db.Path(), statements); });
    times.Add(library, bare);
    state.SetIterationTime(library);
    ++i;
  }
  state.counters["bare_us"] = benchmark::Counter(times.Floor() * 1e6);
  state.counters["ratio"] = benchmark::Counter(times.Ratio());
  RecordGoal(goal, times.Ratio(), 1.10, true);
}

void BM_UpdateSecEventStatus(benchmark::State& state) {
  const Storage storage = StorageArg(state, 0);
  BenchDatabase db(storage, kRows, 0);
  // The two mark different events: marking one again changes nothing, and
  // the engine then writes no page (on disk: no journal and no sync).
  Interleave(
      state, db,
      std::string("1 per call: UpdateSecEventStatus / bare (") + StorageName(storage) + ")",
      [](int i) { return EVENT_LOG::UpdateSecEventStatus(2 * i % kRows + 1); },
      [](int i) {
        CStringA sql;
        sql.Format("update sec_event set sync = 1 where evt_id = %d", (2 * i + 1) % kRows + 1);
        return std::vector<std::string>{sql.GetStdString()};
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
        return std::vector<std::string>{sql.GetStdString()};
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
  const std::vector<std::string> insert = {SampleEventInsert(RecordOf(event)).GetStdString()};
  Interleave(
      state, db,
      std::string("1 per call: AddSecEventByModID / bare (") + StorageName(storage) + ")",
      [&event](int) { return EVENT_LOG::AddSecEventByModID(1, event); },
      [&insert](int) { return insert; });
}

// The statements of one `call()`, recorded from the engine; empty when the
// call gave another result than `expected` or opened more than one
// connection.
template <typename Call>
std::vector<std::string> RecordCall(Call&& call, int expected) {
  StatementRecorder recorder;
  const int result = call();
  std::vector<std::string> statements = recorder.Take();
  if (result != expected || recorder.Connections() != 1) statements.clear();
  return statements;
}

// Interleaves `call()` with the statements that it runs.
template <typename Call>
void CompareWithRecorded(benchmark::State& state, const BenchDatabase& db, const std::string& goal,
                         Call&& call, int expected) {
  const std::vector<std::string> statements = RecordCall(call, expected);
  if (statements.empty()) {
    state.SkipWithError("the call failed");
    return;
  }
  state.counters["statements"] = static_cast<double>(statements.size());
  Interleave(
      state, db, goal, [&call](int) { return call(); }, [&statements](int) { return statements; });
}

constexpr int kParamId = 7;
constexpr int kParameterSets = 20;

// All twenty parameters of a set, with values of their kind.
std::map<std::string, std::string> AllParameters() {
  std::map<std::string, std::string> params;
  for (int i = 1; i <= 10; ++i) {
    params["pi" + std::to_string(i)] = std::to_string(100 + i);
    params["ps" + std::to_string(i)] =
        "a parameter text of some length, number " + std::to_string(i);
  }
  return params;
}

// `call(params)` with all twenty parameters on one of a module's parameter
// sets (one row each), the set it names.
template <typename Call>
void CompareRunParam(benchmark::State& state, const char* name, Call&& call) {
  const Storage storage = StorageArg(state, 0);
  BenchDatabase db(storage);
  db.Exec(
      "with recursive n(i) as (select 1 union all select i + 1 from n where i < " +
      std::to_string(kParameterSets) +
      ") insert into sys_run_param select i, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 'ps1', 'ps2', 'ps3', "
      "'ps4', 'ps5', 'ps6', 'ps7', 'ps8', 'ps9', 'ps10', i from n");
  std::map<std::string, std::string> params = AllParameters();
  CompareWithRecorded(
      state, db,
      std::string("1 per call: ") + name + ", 20 keys / floor (" + StorageName(storage) + ")",
      [&] { return call(params); }, 20);
}

void BM_SetRunParam(benchmark::State& state) {
  CompareRunParam(state, "SetRunParam", [](const std::map<std::string, std::string>& params) {
    return FRAME_SERVICE::SetRunParam(kParamId, params);
  });
}

void BM_GetRunParam(benchmark::State& state) {
  CompareRunParam(state, "GetRunParam", [](std::map<std::string, std::string>& params) {
    return FRAME_SERVICE::GetRunParam(kParamId, params);
  });
}

// The computer, its department, unit and employee as a client holds them,
// each already stored.
void BM_UpdateComputerInforDetail(benchmark::State& state) {
  const Storage storage = StorageArg(state, 0);
  BenchDatabase db(storage);
  KtHandle<Local_DB::SysUnit> unit(new Local_DB::SysUnit);
  unit->unit_guid = "{0A1B2C3D-0000-4000-8000-000000000001}";
  unit->unit_name = "The Head Office";
  unit->unit_reg_time = "2026-01-05 09:00:00";
  KtHandle<Local_DB::SysDept> department(new Local_DB::SysDept);
  department->dept_name = "Accounts";
  department->dept_type = 1;
  department->dept_reg_time = "2026-01-05 09:00:00";
  department->unit_guid = unit->unit_guid;
  KtHandle<Local_DB::SysComputer> computer(new Local_DB::SysComputer);
  computer->computer_guid = "{C0FFEE00-1234-4321-ABCD-00000000002A}";
  computer->ip = "10.20.30.40";
  computer->hostname = "ACCOUNTS-PC-017";
  computer->mac = "00-1A-2B-3C-4D-5E";
  computer->ip_long = 169090600;
  computer->netaddress = "10.20.30.0";
  computer->netmask = "255.255.255.0";
  computer->setup_client = 1;
  computer->client_version = "5.2.0.1187";
  computer->client_setup_time = "2026-01-05 09:10:00";
  computer->computer_reg_time = "2026-01-05 09:12:00";
  computer->computer_memo = "second floor";
  computer->secret_key = "{5EC2E7C0-0000-4000-8000-00000000BEEF}";
  computer->dept_guid = "{DE9A0000-0000-4000-8000-000000000011}";
  computer->os_type_guid = "{05000000-0000-4000-8000-000000000007}";
  computer->sec_level = 2;
  KtHandle<Local_DB::SysEmp> employee(new Local_DB::SysEmp);
  employee->emp_guid = "{E3900000-0000-4000-8000-000000000042}";
  employee->emp_name = "A. Clerk";
  employee->emp_tel = "+86 10 5555 0142";
  employee->emp_office = "2.17";
  employee->emp_email = "a.clerk@office.example";
  employee->emp_reg_time = "2026-01-05 09:00:00";
  employee->emp_user_name = "aclerk";
  employee->job_title_guid = "{70B00000-0000-4000-8000-000000000003}";
  employee->computer_guid = computer->computer_guid;
  KtHandle<Local_DB::SysEmpJobTitle> job_title(new Local_DB::SysEmpJobTitle);
  const auto call = [&] {
    return SYS_INFOR::UpdateComputerInforDetail(unit, computer, department, employee, job_title);
  };
  // The first call stores the department, unit and employee; the computer's
  // row is the set-up's.
  db.Exec("insert into sys_computer(computer_guid) values('" + computer->computer_guid + "')");
  call();
  CompareWithRecorded(state, db,
                      std::string("1 per call: UpdateComputerInforDetail, stored / floor (") +
                          StorageName(storage) + ")",
                      call, 0);
}

void Storages(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgName("storage")->Arg(static_cast<int>(Storage::kDisk));
  benchmark->Arg(static_cast<int>(Storage::kShm));
  benchmark->UseManualTime()->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_UpdateSecEventStatus)->Apply(Storages);
BENCHMARK(BM_GetTaskByID)->Apply(Storages);
BENCHMARK(BM_AddSecEventByModID)->Apply(Storages);
BENCHMARK(BM_SetRunParam)->Apply(Storages);
BENCHMARK(BM_GetRunParam)->Apply(Storages);
BENCHMARK(BM_UpdateComputerInforDetail)->Apply(Storages);

}  // namespace
