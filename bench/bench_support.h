#ifndef LORVEX_BENCH_BENCH_SUPPORT_H_
#define LORVEX_BENCH_BENCH_SUPPORT_H_

// What the benchmarks share: databases of a given size on disk or in
// memory-backed /dev/shm, clocks, the heap counter and the goals table.

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

struct sqlite3;

// Where a benchmark's database lives. Disk files sit in the build tree, so
// every commit reaches the device (real fsync); /dev/shm keeps the engine's
// work and drops the device's.
enum class Storage { kDisk, kShm };
const char* StorageName(Storage storage);
// The storage that argument `index` of the benchmark names; the benchmark's
// line in the table is labelled with it.
Storage StorageArg(benchmark::State& state, int index);

// A database made from the schema fixture, filled with `events` rows of
// sec_event (waiting for upload) and `tasks` rows of loc_download
// (waiting), named with DB_OPER::SetDBFilePath; removed on destruction.
class BenchDatabase {
 public:
  explicit BenchDatabase(Storage storage, int events = 0, int tasks = 0);
  ~BenchDatabase();
  BenchDatabase(const BenchDatabase&) = delete;
  BenchDatabase& operator=(const BenchDatabase&) = delete;

  const std::string& Path() const { return m_path; }
  // Runs `sql` on a connection of its own (outside any timing).
  void Exec(const std::string& sql) const;

 private:
  std::string m_path;
};

// Fills the statement's columns of an event or a task as the benchmarks
// store them.
void InsertEvents(sqlite3* db, int count);
void InsertTasks(sqlite3* db, int count);

// The text of the file `path`.
std::string ReadFile(const char* path);

// Records the text of every statement that the connections opened while it
// lives run, in order, and how many connections were opened.
class StatementRecorder {
 public:
  StatementRecorder();
  ~StatementRecorder();
  StatementRecorder(const StatementRecorder&) = delete;
  StatementRecorder& operator=(const StatementRecorder&) = delete;

  std::vector<std::string> Take();
  int Connections() const;
};

// The floor of a call: opens `path` with sqlite3_open_v2, runs each of
// `statements` in turn with sqlite3_exec and closes it; the seconds taken.
double RunStatements(const std::string& path, const std::vector<std::string>& statements);

// The seconds of the library's run and its floor's in each iteration of one
// benchmark. A figure is the median over the iterations, so that a burst of
// the machine's other work during one iteration does not move it; a ratio
// is the median of the iterations' own ratios, each of two runs made side
// by side.
class RunTimes {
 public:
  void Add(double library, double floor);
  double Library() const;
  double Floor() const;
  double Ratio() const;

 private:
  std::vector<double> m_library;
  std::vector<double> m_floor;
};

// Runs `library` and `floor`, the library first when `iteration` is even:
// the run that follows a large free meets a cold heap, so each goes first
// in turn.
template <typename Library, typename Floor>
void RunInTurn(int iteration, Library&& library, Floor&& floor) {
  if (iteration % 2 == 0) {
    library();
    floor();
  } else {
    floor();
    library();
  }
}

class Stopwatch {
 public:
  Stopwatch() : m_start(std::chrono::steady_clock::now()) {}
  double Seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
  }

 private:
  std::chrono::steady_clock::time_point m_start;
};

// Makes the allocator merge the small blocks freed so far, as it does at the
// next request of a large block; called between runs, outside the timing,
// so that a run does not pay for what the run before it freed.
void SettleHeap();

// Counts the heap that operator new hands out while it lives (one at a
// time): Peak() is the most that was in use at once of what was allocated
// since it began. Outside a watch the heap is not counted, so that the
// timings pay nothing for it.
class HeapWatch {
 public:
  HeapWatch();
  ~HeapWatch();
  HeapWatch(const HeapWatch&) = delete;
  HeapWatch& operator=(const HeapWatch&) = delete;

  std::size_t Peak() const;
};

// Records a measured ratio with its goal for the summary printed after
// the run; `at_most` false means the goal is a floor.
void RecordGoal(const std::string& name, double measured, double goal, bool at_most);
// Records a figure without a goal, printed beside the goals for reference.
void RecordFigure(const std::string& name, double measured);
// A line printed under the goals table, once however often it is recorded.
void RecordNote(const std::string& note);
void PrintGoals();

#endif  // LORVEX_BENCH_BENCH_SUPPORT_H_
