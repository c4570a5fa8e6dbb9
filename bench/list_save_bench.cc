// Saving lists: each saver's call, one transaction that looks every item up
// and then updates or inserts it, against its floor: the statements that the
// call ran, recorded once from the engine, in the same order, with
// sqlite3_open_v2 + sqlite3_exec + sqlite3_close on the same file. Half of
// each list is stored before every save, so both the update and the insert
// run; the rows that a save added are removed after it (outside the timing).
// The database is the schema fixture plus bench/lookup_indexes.sql.
//
// Also the heap that the library allocates during a save, beyond the
// caller's list, at 1,000 and at 100,000 items.
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>
#include <lorvex/assetmgr_mod.h>
#include <lorvex/doc_safe.h>
#include <lorvex/service_process_monitor.h>

#include "bench_support.h"

namespace {

using Local_DB::DocAuthorizationFile;
using Local_DB::SysClientServiceSummary;
using Local_DB::SysSoftwareInfo;

constexpr const char kComputerGuid[] = "{C0FFEE00-1234-4321-ABCD-00000000002A}";

// The guid of item `i` of a list of `kind`.
std::string Guid(const char* kind, int i) {
  char text[48];
  std::snprintf(text, sizeof(text), "{%s-7D2E-4C1A-9B3F-%012d}", kind, i);
  return text;
}

std::vector<KtHandle<SysSoftwareInfo>> Programs(int count) {
  std::vector<KtHandle<SysSoftwareInfo>> programs;
  for (int i = 0; i < count; ++i) {
    KtHandle<SysSoftwareInfo> program(new SysSoftwareInfo);
    const std::string number = std::to_string(i);
    program->computer_guid = kComputerGuid;
    program->software_id = Guid("5F0C1B2A", i);
    program->software_name = "Office Program " + number;
    program->publisher = "A Maker of Office Software Ltd.";
    program->uninstall_cmd = "C:\\Program Files\\Maker\\Program " + number + "\\uninstall.exe /q";
    program->software_version = "12.4.1." + number;
    program->internet_site = "http://www.maker.example/support/program-" + number;
    program->install_dir = "C:\\Program Files\\Maker\\Program " + number;
    program->install_date = "20260315";
    programs.push_back(program);
  }
  return programs;
}

std::vector<KtHandle<SysClientServiceSummary>> Services(int count) {
  std::vector<KtHandle<SysClientServiceSummary>> services;
  for (int i = 0; i < count; ++i) {
    KtHandle<SysClientServiceSummary> service(new SysClientServiceSummary);
    const std::string number = std::to_string(i);
    service->service_guid = Guid("3A9E77C4", i);
    service->service_name = "Service" + number;
    service->service_display_name = "The Display Name of Service " + number;
    service->service_desc = "What service " + number + " does for the computer, in one sentence.";
    service->report_time = "2026-12-27 10:00:00";
    service->report_computer_guid = kComputerGuid;
    services.push_back(service);
  }
  return services;
}

DOC_SAFE::AuthFileList AuthFiles(int count) {
  DOC_SAFE::AuthFileList files;
  for (int i = 0; i < count; ++i) {
    KtHandle<DocAuthorizationFile> file(new DocAuthorizationFile);
    const std::string number = std::to_string(i);
    file->file_guid = Guid("9C41D0E6", i);
    file->file_name = "report-" + number + ".docx";
    file->file_level = 2;
    file->file_path = "D:\\Documents\\Reports\\report-" + number + ".docx";
    file->server_file_path = "/srv/files/reports/report-" + number + ".docx";
    file->file_size = 1048576 + i;
    file->encrypt_algorithm = "AES-256";
    file->encrypt_identity = Guid("E0E0E0E0", i);
    file->original_file_identity = std::to_string(7000000000LL + i);
    file->upload_file_identity = Guid("F1F1F1F1", i);
    file->password = "a password of the file";
    file->auth_time = "2026-12-27 10:00:00";
    file->computer_guid = kComputerGuid;
    file->dept_guid = Guid("DE9A0000", i % 20);
    file->flag_print = 1;
    file->flag_print_count = 3;
    file->begin_work_time = "2026-12-27 08:00:00";
    files.emplace_back(file, i % 4 == 0);
  }
  return files;
}

// A list saver of the library, the items it is given and the tables it
// writes.
template <typename List>
struct Saver {
  const char* name;
  List (*make)(int count);
  int (*save)(List& items);  // 1 when every item is stored
  std::vector<const char*> tables;
};

const Saver<std::vector<KtHandle<SysSoftwareInfo>>> kAddSoftWareInfo = {
    "AddSoftWareInfo",
    &Programs,
    [](std::vector<KtHandle<SysSoftwareInfo>>& items) {
      return ASSETMGR_MOD::AddSoftWareInfo(items);
    },
    {"sys_software_info"}};

const Saver<std::vector<KtHandle<SysClientServiceSummary>>> kSaveUploadServList = {
    "SaveUploadServList",
    &Services,
    [](std::vector<KtHandle<SysClientServiceSummary>>& items) {
      return SERVICE_PROCESS_MONITOR::SaveUploadServList(items, 1);
    },
    {"sys_client_service_summary"}};

const Saver<DOC_SAFE::AuthFileList> kSaveAuthFilesInfor = {
    "SaveAuthFilesInfor",
    &AuthFiles,
    [](DOC_SAFE::AuthFileList& items) { return DOC_SAFE::SaveAuthFilesInfor(items); },
    {"doc_authorization_file", "doc_authorization_file_link_computer"}};

// A database of the fixture and the look-up indexes that holds every other
// item of `items`, the first among them.
template <typename List>
class SaverDatabase {
 public:
  SaverDatabase(Storage storage, const Saver<List>& saver, const List& items)
      : m_db(storage), m_stored(false) {
    m_db.Exec(ReadFile(LORVEX_BENCH_LOOKUP_INDEXES));
    List half;
    for (std::size_t i = 0; i < items.size(); i += 2) half.push_back(items[i]);
    m_stored = saver.save(half) == 1;
    // The stored rows were the first of their empty tables.
    for (const char* table : saver.tables) {
      m_reset += std::string("delete from ") + table + " where rowid > " +
                 std::to_string(half.size()) + ";";
    }
    RecordNote(
        "The list savers' database: tests/fixtures/schema.sql plus bench/lookup_indexes.sql (an "
        "index on each look-up column), the same file for the library and its floor.");
  }

  const BenchDatabase& Database() const { return m_db; }
  bool Stored() const { return m_stored; }
  // Removes the rows that a save of the whole list added.
  void Reset() const { m_db.Exec(m_reset); }

 private:
  BenchDatabase m_db;
  bool m_stored;
  std::string m_reset;
};

std::map<std::string, std::pair<double, double>>& PerItemAtThousand() {
  static std::map<std::string, std::pair<double, double>> per_item;
  return per_item;
}

template <typename List>
void CompareListSave(benchmark::State& state, const Saver<List>& saver) {
  const int count = static_cast<int>(state.range(0));
  const Storage storage = StorageArg(state, 1);
  List items = saver.make(count);
  const SaverDatabase<List> db(storage, saver, items);
  std::vector<std::string> statements;
  {
    StatementRecorder recorder;
    const bool saved = saver.save(items) == 1;
    statements = recorder.Take();
    if (!db.Stored() || !saved || recorder.Connections() != 1) {
      state.SkipWithError("the saves of the set-up failed");
      return;
    }
  }
  db.Reset();

  RunTimes times;
  int iteration = 0;
  for (auto _ : state) {
    double library = 0;
    double floor = 0;
    const auto run_library = [&] {
      Stopwatch watch;
      const int saved = saver.save(items);
      library = watch.Seconds();
      state.SetIterationTime(library);
      if (saved != 1) state.SkipWithError("the save failed");
      db.Reset();
      SettleHeap();
    };
    const auto run_floor = [&] {
      floor = RunStatements(db.Database().Path(), statements);
      db.Reset();
      SettleHeap();
    };
    RunInTurn(iteration++, run_library, run_floor);
    times.Add(library, floor);
  }

  const double per_item_us = times.Library() * 1e6 / count;
  const double floor_per_item_us = times.Floor() * 1e6 / count;
  state.counters["us_per_item"] = per_item_us;
  state.counters["floor_us_per_item"] = floor_per_item_us;
  state.counters["statements"] = static_cast<double>(statements.size());
  state.counters["ratio"] = times.Ratio();
  const std::string where = std::string(" (") + StorageName(storage) + ")";
  RecordGoal("5 save: " + std::string(saver.name) + " / floor, " + std::to_string(count) +
                 " items" + where,
             times.Ratio(), 1.10, true);
  const std::string key = saver.name + where;
  if (count == 1000) PerItemAtThousand()[key] = {per_item_us, floor_per_item_us};
  if (count == 100000 && PerItemAtThousand().count(key) != 0) {
    const double growth = per_item_us / PerItemAtThousand()[key].first;
    const double floor_growth = floor_per_item_us / PerItemAtThousand()[key].second;
    state.counters["growth"] = growth;
    state.counters["floor_growth"] = floor_growth;
    RecordGoal(
        "5 save: " + std::string(saver.name) + " per-item growth 100000/1000, / floor's" + where,
        growth / floor_growth, 1.05, true);
  }
}

// The most heap that the library's save held at once of what it allocated
// itself (the caller's list was made before it), at 1,000 and at 100,000
// items.
template <typename List>
void MeasureSaveHeap(benchmark::State& state, const Saver<List>& saver) {
  double bytes[2] = {0, 0};
  for (auto _ : state) {
    const int counts[2] = {1000, 100000};
    for (int size = 0; size < 2; ++size) {
      List items = saver.make(counts[size]);
      const SaverDatabase<List> db(Storage::kShm, saver, items);
      bool saved;
      {
        const HeapWatch heap;
        saved = saver.save(items) == 1;
        bytes[size] = static_cast<double>(heap.Peak());
      }
      if (!db.Stored() || !saved) state.SkipWithError("a save failed");
    }
  }
  state.SetLabel(StorageName(Storage::kShm));
  state.counters["bytes_1000"] = bytes[0];
  state.counters["bytes_100000"] = bytes[1];
  RecordGoal("3 memory: " + std::string(saver.name) + " heap, 100000 - 1000 items, KiB",
             (bytes[1] - bytes[0]) / 1024, 64, true);
}

void BM_AddSoftWareInfo(benchmark::State& state) { CompareListSave(state, kAddSoftWareInfo); }
void BM_SaveUploadServList(benchmark::State& state) { CompareListSave(state, kSaveUploadServList); }
void BM_SaveAuthFilesInfor(benchmark::State& state) { CompareListSave(state, kSaveAuthFilesInfor); }
void BM_AddSoftWareInfoHeap(benchmark::State& state) { MeasureSaveHeap(state, kAddSoftWareInfo); }
void BM_SaveUploadServListHeap(benchmark::State& state) {
  MeasureSaveHeap(state, kSaveUploadServList);
}
void BM_SaveAuthFilesInforHeap(benchmark::State& state) {
  MeasureSaveHeap(state, kSaveAuthFilesInfor);
}

// Each size on disk and on /dev/shm, the larger ones with iterations that
// keep them to seconds (each still runs the library first once and the
// floor first once).
template <int kItems>
void OnBothStorages(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgNames({"items", "storage"});
  benchmark->Args({kItems, static_cast<int>(Storage::kDisk)});
  benchmark->Args({kItems, static_cast<int>(Storage::kShm)});
  if (kItems >= 100000) benchmark->Iterations(4);
  if (kItems == 10000) benchmark->Iterations(6);
  benchmark->UseManualTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_AddSoftWareInfo)->Apply(OnBothStorages<1000>);
BENCHMARK(BM_AddSoftWareInfo)->Apply(OnBothStorages<10000>);
BENCHMARK(BM_AddSoftWareInfo)->Apply(OnBothStorages<100000>);
BENCHMARK(BM_SaveUploadServList)->Apply(OnBothStorages<1000>);
BENCHMARK(BM_SaveUploadServList)->Apply(OnBothStorages<10000>);
BENCHMARK(BM_SaveUploadServList)->Apply(OnBothStorages<100000>);
BENCHMARK(BM_SaveAuthFilesInfor)->Apply(OnBothStorages<1000>);
BENCHMARK(BM_SaveAuthFilesInfor)->Apply(OnBothStorages<10000>);
BENCHMARK(BM_SaveAuthFilesInfor)->Apply(OnBothStorages<100000>);
BENCHMARK(BM_AddSoftWareInfoHeap)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveUploadServListHeap)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveAuthFilesInforHeap)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
