// The machine-wide mutex: an uncontended wait and release against a plain
// process-local pthread mutex (and, to show where the time goes, against a
// bare robust, process-shared, recursive pthread mutex: the kind the named
// mutex is made of), and eight processes adding events at once against one
// process adding the same total.
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "event_log.h"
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
  state.counters["ratio"] = named_seconds / plain_seconds;
  RecordGoal("4 mutex: named wait+release / pthread_mutex_t", named_seconds / plain_seconds, 3.0,
             true);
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

// Seconds until `processes` processes have added `total` events together.
double TimeConcurrentAdds(int processes, int total) {
  int start[2];
  if (pipe(start) != 0) return 0;
  std::vector<pid_t> children;
  for (int p = 0; p < processes; ++p) {
    const pid_t child = fork();
    if (child == 0) {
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

void BM_ConcurrentAdds(benchmark::State& state) {
  const Storage storage = StorageArg(state, 0);
  constexpr int kTotal = 2000;
  double one = 0;
  double eight = 0;
  for (auto _ : state) {
    {
      BenchDatabase db(storage, 0, 0);
      one = TimeConcurrentAdds(1, kTotal);
    }
    {
      BenchDatabase db(storage, 0, 0);
      eight = TimeConcurrentAdds(8, kTotal);
    }
    state.SetIterationTime(eight);
  }
  state.counters["one_process_adds_per_s"] = kTotal / one;
  state.counters["eight_processes_adds_per_s"] = kTotal / eight;
  state.counters["ratio"] = one / eight;
  RecordGoal(
      std::string("4 mutex: throughput of 8 processes / 1 process (") + StorageName(storage) + ")",
      one / eight, 0.7, false);
}

// One iteration is a batch of 1000 waits and releases.
BENCHMARK(BM_NamedMutexWaitRelease)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ConcurrentAdds)
    ->ArgName("storage")
    ->Arg(static_cast<int>(Storage::kDisk))
    ->Arg(static_cast<int>(Storage::kShm))
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
