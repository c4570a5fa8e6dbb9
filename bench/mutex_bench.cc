// The machine-wide mutex: an uncontended wait and release against a bare
// robust, process-shared, recursive pthread mutex (the kind the named mutex
// is made of) and against a plain process-local pthread mutex, what a
// connection pays for its handle (where a removed file is noticed), and eight
// processes adding events at once against one process adding the same
// total, with the processes free to run on any core and all pinned to one.
#include <pthread.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <lorvex/event_log.h>

#include "bench_support.h"
#include "port/named_mutex.h"

namespace {

void BM_NamedMutexWaitRelease(benchmark::State& state) {
  constexpr int kBatch = 1000;
  BenchDatabase db(Storage::kShm, 0, 0);
  const MutexAccess access = {db.Path().c_str()};
  HANDLE named = CreateMutexA(&access, FALSE, "Global\\SQLiteDBMutex");
  pthread_mutex_t plain = PTHREAD_MUTEX_INITIALIZER;
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
  pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
  pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
  pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_t robust;
  pthread_mutex_init(&robust, &attributes);
  double named_seconds = 0;
  double plain_seconds = 0;
  double robust_seconds = 0;
  for (auto _ : state) {
    Stopwatch named_watch;
    for (int i = 0; i < kBatch; ++i) {
      WaitForSingleObject(named, INFINITE);
      ReleaseMutex(named);
    }
    const double batch = named_watch.Seconds();
    named_seconds += batch;
    state.SetIterationTime(batch);
    Stopwatch plain_watch;
    for (int i = 0; i < kBatch; ++i) {
      pthread_mutex_lock(&plain);
      benchmark::ClobberMemory();
      pthread_mutex_unlock(&plain);
    }
    plain_seconds += plain_watch.Seconds();
    Stopwatch robust_watch;
    for (int i = 0; i < kBatch; ++i) {
      pthread_mutex_lock(&robust);
      benchmark::ClobberMemory();
      pthread_mutex_unlock(&robust);
    }
    robust_seconds += robust_watch.Seconds();
  }
  pthread_mutex_destroy(&robust);
  pthread_mutexattr_destroy(&attributes);
  CloseHandle(named);
  const double operations = static_cast<double>(state.iterations()) * kBatch;
  state.counters["named_ns"] = named_seconds * 1e9 / operations;
  state.counters["plain_ns"] = plain_seconds * 1e9 / operations;
  state.counters["robust_ns"] = robust_seconds * 1e9 / operations;
  state.counters["robust_ratio"] = robust_seconds / plain_seconds;
  state.counters["ratio"] = named_seconds / robust_seconds;
  RecordGoal("4 mutex: named wait+release / robust recursive pthread mutex",
             named_seconds / robust_seconds, 1.10, true);
  RecordFigure("4 mutex: named wait+release / pthread_mutex_t", named_seconds / plain_seconds);
}

// What a connection pays for its handle: the database's directory resolved
// and the mutex's file looked at.
void BM_NamedMutexHandle(benchmark::State& state) {
  BenchDatabase db(Storage::kDisk, 0, 0);
  const MutexAccess access = {db.Path().c_str()};
  Stopwatch watch;
  for (auto _ : state) CloseHandle(CreateMutexA(&access, FALSE, "Global\\SQLiteDBMutex"));
  const double seconds = watch.Seconds();
  RecordFigure("4 mutex: a connection's handle made and closed, ns",
               seconds * 1e9 / static_cast<double>(state.iterations()));
}

// Adds `count` events, retrying the adds that meet another connection's
// lock (they fail at once: no busy time-out).
int AddEvents(int count) {
  KtHandle<Local_DB::SecEvent> event(new Local_DB::SecEvent);
  event->evt_content = "benchmark event";
  event->computer_guid = "computer";
  for (int added = 0; added < count;) {
    if (EVENT_LOG::AddSecEventByModID(1, event) == 1) ++added;
  }
  return 0;
}

// The lowest core that this process may run on.
int FirstAllowedCore() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof(allowed), &allowed) != 0) return 0;
  for (int core = 0; core < CPU_SETSIZE; ++core) {
    if (CPU_ISSET(core, &allowed)) return core;
  }
  return 0;
}

// Seconds until `processes` processes have added `total` events together,
// each pinned to `core` unless it is negative.
double TimeConcurrentAdds(int processes, int total, int core) {
  int start[2];
  if (pipe(start) != 0) return 0;
  std::vector<pid_t> children;
  for (int p = 0; p < processes; ++p) {
    const pid_t child = fork();
    if (child == 0) {
      if (core >= 0) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(core, &one);
        if (sched_setaffinity(0, sizeof(one), &one) != 0) _exit(3);
      }
      close(start[1]);
      char go;
      if (read(start[0], &go, 1) != 0) _exit(2);
      _exit(AddEvents(total / processes));
    }
    children.push_back(child);
  }
  close(start[0]);
  Stopwatch watch;
  close(start[1]);  // all children start now
  for (pid_t child : children) waitpid(child, nullptr, 0);
  return watch.Seconds();
}

// The figures are medians over the iterations of runs made side by side,
// so that a burst of the machine's other work during one run does not
// decide them.
void BM_ConcurrentAdds(benchmark::State& state) {
  const Storage storage = StorageArg(state, 0);
  constexpr int kTotal = 2000;
  const int core = FirstAllowedCore();
  const auto time_adds = [storage](int processes, int pin) {
    BenchDatabase db(storage);
    return TimeConcurrentAdds(processes, kTotal, pin);
  };
  // Recorded as (one process, eight processes): the ratio is one / eight.
  RunTimes unpinned;
  RunTimes pinned;
  int iteration = 0;
  for (auto _ : state) {
    double one = 0;
    double eight = 0;
    RunInTurn(
        iteration, [&] { one = time_adds(1, -1); }, [&] { eight = time_adds(8, -1); });
    unpinned.Add(one, eight);
    state.SetIterationTime(eight);
    RunInTurn(
        iteration, [&] { one = time_adds(1, core); }, [&] { eight = time_adds(8, core); });
    pinned.Add(one, eight);
    ++iteration;
  }
  state.counters["one_process_adds_per_s"] = kTotal / unpinned.Library();
  state.counters["eight_processes_adds_per_s"] = kTotal / unpinned.Floor();
  state.counters["ratio"] = unpinned.Ratio();
  state.counters["pinned_ratio"] = pinned.Ratio();
  const std::string where = std::string(" (") + StorageName(storage) + ")";
  RecordGoal("4 mutex: throughput of 8 processes / 1 process" + where, unpinned.Ratio(), 0.7,
             false);
  RecordFigure("4 mutex: the same, all processes on core " + std::to_string(core) + where,
               pinned.Ratio());
}

// One iteration is a batch of 1000 waits and releases.
BENCHMARK(BM_NamedMutexWaitRelease)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NamedMutexHandle)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ConcurrentAdds)
    ->ArgName("storage")
    ->Arg(static_cast<int>(Storage::kDisk))
    ->Arg(static_cast<int>(Storage::kShm))
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
