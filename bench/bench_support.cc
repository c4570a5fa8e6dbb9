/*
 * Builds throwaway databases, traces SQL statements, counts heap use and keeps the results table
 * for the benchmarks. A database is filled inside one transaction and then named to the library by
 * its path. The heap counter replaces the global operator new and delete for the whole program;
 * HeapWatch zeroes the totals and switches the counting on and off. The statement recorder also
 * works through globals, which SQLite callbacks fill. Benchmarks record goals and notes while they
 * run, and PrintGoals reads them afterwards.
 */
#include "bench_support.h"

#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <stdexcept>
#include <vector>

#include <lorvex/db_oper.h>

namespace {

// Atomic because operator new may run on several threads at once.
std::atomic<bool> g_heapCounted{false};
std::atomic<std::size_t> g_heapInUse{0};
std::atomic<std::size_t> g_heapPeak{0};

// What operator new puts in front of each block: its size, and whether a
// watch counted it.
struct alignas(alignof(std::max_align_t)) BlockHeader {
  std::size_t size;
  // Kept per block, so a block allocated before a watch and freed during it is not subtracted from
  // a total it was never added to.
  bool counted;
};

// Row and done count as success, so the result of sqlite3_step can be passed as well as that of
// open, prepare or exec.
void Check(int result, sqlite3* db, const char* what) {
  if (result != SQLITE_OK && result != SQLITE_DONE && result != SQLITE_ROW) {
    throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
  }
}

void ExecOn(sqlite3* db, const std::string& sql) {
  Check(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), db, sql.c_str());
}

struct Goal {
  std::string name;
  double measured;
  double goal;
  bool at_most;
  bool has_goal;
};

std::vector<Goal>& Goals() {
  static std::vector<Goal> goals;
  return goals;
}

std::vector<std::string>& Notes() {
  static std::vector<std::string> notes;
  return notes;
}

// Globals, because the SQLite callbacks below are plain functions with no recorder passed to them.
std::vector<std::string> g_statements;
int g_connections = 0;

int TraceStatement(unsigned, void*, void*, void* text) {
  // A trigger's program is traced as a comment; it is part of its statement.
  const char* sql = static_cast<const char*>(text);
  // Both dashes are needed to skip: "-- TRIGGER t" is dropped, "select 1" is kept. The text is
  // unexpanded, so bound parameters stay as question marks.
  if (sql[0] != '-' || sql[1] != '-') g_statements.emplace_back(sql);
  return 0;
}

// SQLite calls this for each connection opened while it is registered. A result other than
// SQLITE_OK would make that open fail.
int TraceConnection(sqlite3* db, const char**, const sqlite3_api_routines*) {
  ++g_connections;
  sqlite3_trace_v2(db, SQLITE_TRACE_STMT, &TraceStatement, nullptr);
  return SQLITE_OK;
}

}  // namespace

// The default array and nothrow forms of new forward here, so their blocks carry the header too.
void* operator new(std::size_t size) {
  void* memory = std::malloc(sizeof(BlockHeader) + size);
  if (memory == nullptr) throw std::bad_alloc();
  BlockHeader* header = static_cast<BlockHeader*>(memory);
  header->size = size;
  header->counted = g_heapCounted.load(std::memory_order_relaxed);
  if (header->counted) {
    // fetch_add returns the total before the addition, so size is added again: with 100 in use, a
    // block of 50 gives 150.
    const std::size_t now = g_heapInUse.fetch_add(size) + size;
    std::size_t peak = g_heapPeak.load();
    // A failed exchange reloads peak, so the loop ends once this thread stores its total or
    // another has stored one at least as high.
    while (now > peak && !g_heapPeak.compare_exchange_weak(peak, now)) {
    }
  }
  // The header's alignment makes its size a multiple of the strictest fundamental alignment, so
  // the address just after it suits any ordinary type.
  return header + 1;
}

void operator delete(void* memory) noexcept {
  if (memory == nullptr) return;
  // From the address: written as `memory - 1`, the compiler takes the block
  // for an array of the caller's type where it inlines this, and warns.
  BlockHeader* header = reinterpret_cast<BlockHeader*>(reinterpret_cast<std::uintptr_t>(memory) -
                                                       sizeof(BlockHeader));
  if (header->counted) g_heapInUse.fetch_sub(header->size);
  std::free(header);
}
void operator delete(void* memory, std::size_t) noexcept { operator delete(memory); }

void SettleHeap() {
  // Large enough to be no small-block request, small enough not to be mapped
  // on its own.
  void* block = std::malloc(64 * 1024);
  // Keeps the compiler from removing the malloc and free as a pair without effect.
  benchmark::DoNotOptimize(block);
  std::free(block);
}

HeapWatch::HeapWatch() {
  // The totals are zeroed before counting starts, so the first counted block adds to zero.
  g_heapInUse.store(0);
  g_heapPeak.store(0);
  g_heapCounted.store(true);
}

HeapWatch::~HeapWatch() { g_heapCounted.store(false); }

std::size_t HeapWatch::Peak() const { return g_heapPeak.load(); }

const char* StorageName(Storage storage) {
  return storage == Storage::kDisk ? "disk (build tree)" : "/dev/shm";
}

Storage StorageArg(benchmark::State& state, int index) {
  const Storage storage = static_cast<Storage>(state.range(index));
  state.SetLabel(StorageName(storage));
  return storage;
}

BenchDatabase::BenchDatabase(Storage storage, int events, int tasks) {
  const std::string directory = storage == Storage::kDisk ? LORVEX_BENCH_DISK_DIR : "/dev/shm";
  std::filesystem::create_directories(directory);
  std::string pattern = directory + "/lorvex-bench-XXXXXX";
  // mkstemp writes the chosen name over the X's in place and creates the file, hence the writable
  // buffer. SQLite can then open it without the create flag, an empty file being a valid empty
  // database.
  const int fd = mkstemp(&pattern[0]);
  if (fd < 0) throw std::runtime_error("cannot make " + pattern);
  close(fd);
  m_path = pattern;

  sqlite3* db = nullptr;
  Check(sqlite3_open_v2(m_path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), db, "open");
  ExecOn(db, ReadFile(LORVEX_BENCH_SCHEMA));
  // One transaction for all the rows; otherwise every insert would be a commit of its own, with
  // its own sync on disk.
  ExecOn(db, "begin");
  InsertEvents(db, events);
  InsertTasks(db, tasks);
  ExecOn(db, "commit");
  sqlite3_close(db);
  if (DB_OPER::SetDBFilePath(m_path) != 1) throw std::runtime_error("path refused");
}

BenchDatabase::~BenchDatabase() { std::remove(m_path.c_str()); }

void BenchDatabase::Exec(const std::string& sql) const {
  sqlite3* db = nullptr;
  Check(sqlite3_open_v2(m_path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), db, "open");
  ExecOn(db, sql);
  sqlite3_close(db);
}

std::string ReadFile(const char* path) {
  std::ifstream file(path);
  if (!file) throw std::runtime_error(std::string("cannot read ") + path);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The registration is process-wide but reaches new connections only; one already open is not
// traced.
StatementRecorder::StatementRecorder() {
  g_statements.clear();
  g_connections = 0;
  sqlite3_auto_extension(reinterpret_cast<void (*)()>(&TraceConnection));
}

StatementRecorder::~StatementRecorder() {
  sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&TraceConnection));
}

// Swapping leaves the global list empty, so a second call returns just what ran since the first.
// The connection count is not reset.
std::vector<std::string> StatementRecorder::Take() {
  std::vector<std::string> statements;
  statements.swap(g_statements);
  return statements;
}

int StatementRecorder::Connections() const { return g_connections; }

double RunStatements(const std::string& path, const std::vector<std::string>& statements) {
  // Started before the open and read after the close, so the cost of the connection is part of the
  // floor.
  Stopwatch watch;
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  for (const std::string& sql : statements)
    sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
  sqlite3_close(db);
  return watch.Seconds();
}

namespace {

// Takes a copy because nth_element reorders it. No values give 0.
double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  const std::size_t middle = values.size() / 2;
  std::nth_element(values.begin(), values.begin() + middle, values.end());
  if (values.size() % 2 != 0) return values[middle];
  // With an even count the lower middle value is the largest of those left of middle: for 4, 1, 3,
  // 2 it is 2, the upper one is 3, and the result is 2.5.
  return (values[middle] + *std::max_element(values.begin(), values.begin() + middle)) / 2;
}

}  // namespace

// Both lists grow together, so one index means one iteration in each; Ratio depends on that.
void RunTimes::Add(double library, double floor) {
  m_library.push_back(library);
  m_floor.push_back(floor);
}

double RunTimes::Library() const { return Median(m_library); }

double RunTimes::Floor() const { return Median(m_floor); }

// Not the same as Library() / Floor(): runs of 2, 9, 3 against 1, 3, 2 give ratios 2, 3, 1.5 and
// so 2, while the medians would give 3 / 2 = 1.5.
double RunTimes::Ratio() const {
  std::vector<double> ratios;
  for (std::size_t i = 0; i < m_library.size(); ++i) ratios.push_back(m_library[i] / m_floor[i]);
  return Median(ratios);
}

void InsertEvents(sqlite3* db, int count) {
  std::string sql =
      "insert into sec_event(unit_guid, unit_name, dept_guid, dept_name, emp_name, "
      "emp_tel, emp_email, emp_office, computer_guid, ip, hostname, mac, "
      "client_version, evt_time, evt_content, evt_type_id, pl1, pl2, pd1, pd2, pi1, "
      "pi2, pi3, pi4, pi5, pi6, pi7, pi8, ps1, ps2, ps3, ps4, ps5, ps6, sync, "
      "system_account_name, ldap_account_name) values(";
  for (int i = 0; i < 37; ++i) sql += i == 0 ? "?" : ",?";
  sql += ")";
  sqlite3_stmt* statement = nullptr;
  Check(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), db, "prepare events");
  for (int row = 0; row < count; ++row) {
    for (int column = 1; column <= 37; ++column) {
      // Parameters count from 1 in the order of the column list: 16 is evt_type_id and 21 to 28
      // are pi1 to pi8. Row 1005 puts 5 + 16 = 21 in evt_type_id.
      if (column == 16 || (column >= 21 && column <= 28)) {
        sqlite3_bind_int(statement, column, row % 1000 + column);
      } else if (column == 17 || column == 18) {
        // pl1 and pl2 get values beyond 32 bits, so a reader has to carry the full 64.
        sqlite3_bind_int64(statement, column, 5000000000LL + row);
      } else if (column == 35) {
        // sync stays 0, which is what the queries for events not yet uploaded select on.
        sqlite3_bind_int(statement, column, 0);
      } else {
        const std::string text = "value-" + std::to_string(column) + "-" + std::to_string(row);
        // SQLite must take its own copy, as text is gone before the statement is stepped.
        sqlite3_bind_text(statement, column, text.c_str(), -1, SQLITE_TRANSIENT);
      }
    }
    Check(sqlite3_step(statement), db, "insert event");
    // A stepped statement has to be reset before its parameters can be bound again.
    sqlite3_reset(statement);
  }
  sqlite3_finalize(statement);
}

void InsertTasks(sqlite3* db, int count) {
  const char* sql =
      "insert into loc_download(down, upload, lurl, rurl, type, proto, retry, delay, status, "
      "start, fail, proxy, ip, port, user, pass, sid, tid, guid, ipc, filename, sha1, md5, crc32, "
      "WindowHandle, WindowMessage, SessionId, UserName, TaskGuid, ClientGUID, MsgType) values("
      "'d', 'u', '/var/tmp/file-' || ?1, 'http://server/file-' || ?1, 1, 'http', 3, 0, 0, "
      "'2026-12-27 10:00:00', 0, 0, '10.0.0.1', '8080', 'user', 'pass', 1, 2, 'guid-' || ?1, 0, "
      "'file-' || ?1, '', '', 0, 0, 0, 1, 'UserName', 'TaskGuid-' || ?1, 'ClientGUID', 0)";
  sqlite3_stmt* statement = nullptr;
  Check(sqlite3_prepare_v2(db, sql, -1, &statement, nullptr), db, "prepare tasks");
  for (int row = 0; row < count; ++row) {
    // ?1 appears several times but is bound once: row 5 gives 'guid-5', '/var/tmp/file-5' and so
    // on. The status is the constant 0.
    sqlite3_bind_int(statement, 1, row);
    Check(sqlite3_step(statement), db, "insert task");
    sqlite3_reset(statement);
  }
  sqlite3_finalize(statement);
}

namespace {

// The name is the key, so two benchmarks must not share one. A replaced entry keeps its place in
// the table.
void Record(const Goal& goal) {
  // The framework runs a benchmark several times while it sizes the
  // iterations; the last run's figure stands.
  for (Goal& existing : Goals()) {
    if (existing.name == goal.name) {
      existing = goal;
      return;
    }
  }
  Goals().push_back(goal);
}

}  // namespace

void RecordGoal(const std::string& name, double measured, double goal, bool at_most) {
  Record({name, measured, goal, at_most, true});
}

void RecordFigure(const std::string& name, double measured) {
  // The 0 and true are fillers; PrintGoals looks at neither when has_goal is false.
  Record({name, measured, 0, true, false});
}

void RecordNote(const std::string& note) {
  for (const std::string& existing : Notes()) {
    if (existing == note) return;
  }
  Notes().push_back(note);
}

void PrintGoals() {
  // Without any goal or figure the notes are not printed either.
  if (Goals().empty()) return;
  std::printf("\n%-80s %9s %9s  %s\n", "goal", "measured", "target", "");
  for (const Goal& goal : Goals()) {
    if (!goal.has_goal) {
      std::printf("%-80s %9.3f %10s  %s\n", goal.name.c_str(), goal.measured, "", "(figure)");
      continue;
    }
    // The limit itself counts as met. The comparison uses the unrounded value, so 1.2004 against
    // at most 1.2 prints as 1.200 and MISSED.
    const bool met = goal.at_most ? goal.measured <= goal.goal : goal.measured >= goal.goal;
    std::printf("%-80s %9.3f %s%8.2f  %s\n", goal.name.c_str(), goal.measured,
                goal.at_most ? "<=" : ">=", goal.goal, met ? "met" : "MISSED");
  }
  for (const std::string& note : Notes()) std::printf("\n%s\n", note.c_str());
}
