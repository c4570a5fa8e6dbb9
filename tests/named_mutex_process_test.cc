// The machine-wide mutex between real processes and threads.
#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/sqlite_db.h"
#include "port/named_mutex.h"
#include "test_database.h"

namespace {

// Shared between the processes of one test; mapped before they fork.
struct SharedCounters {
  std::atomic<int> inside;
  std::atomic<int> overlaps;
  long count;  // changed only under the mutex, on purpose not atomically
};

SharedCounters* MapCounters() {
  void* memory = mmap(nullptr, sizeof(SharedCounters), PROT_READ | PROT_WRITE,
                      MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  EXPECT_NE(MAP_FAILED, memory);
  return new (memory) SharedCounters{{0}, {0}, 0};
}

void CountUnderMutex(HANDLE mutex, SharedCounters* counters, int rounds) {
  for (int i = 0; i < rounds; ++i) {
    if (WaitForSingleObject(mutex, INFINITE) != WAIT_OBJECT_0) continue;
    if (counters->inside.fetch_add(1) != 0) counters->overlaps.fetch_add(1);
    const long seen = counters->count;
    if (i % 16 == 0) std::this_thread::yield();
    counters->count = seen + 1;
    counters->inside.fetch_sub(1);
    ReleaseMutex(mutex);
  }
}

// A child's part: `threads` threads each count `rounds` times under `mutex`,
// which it then closes. 0, or 2 when it has no handle.
int CountInThreads(HANDLE mutex, SharedCounters* counters, int threads, int rounds) {
  if (mutex == nullptr) return 2;
  std::vector<std::thread> counting;
  for (int t = 0; t < threads; ++t) counting.emplace_back(CountUnderMutex, mutex, counters, rounds);
  for (auto& thread : counting) thread.join();
  CloseHandle(mutex);
  return 0;
}

TEST(NamedMutexProcesses, ProcessesCreatingItAtOnceShareOneMutexAndLoseNoIncrement) {
  TestDatabase db;
  const MutexAccess access = {db.Path().c_str()};
  const std::string name = "Global\\LorvexCountTest" + std::to_string(getpid());
  constexpr int kProcesses = 8;
  constexpr int kThreads = 4;
  constexpr int kRounds = 2000;
  SharedCounters* counters = MapCounters();

  int start[2];
  ASSERT_EQ(0, pipe(start));
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    children.push_back(ForkChild([&] {
      close(start[1]);
      char go;
      if (read(start[0], &go, 1) != 0) return 3;  // released together when the pipe closes
      return CountInThreads(CreateMutexA(&access, FALSE, name.c_str()), counters, kThreads,
                            kRounds);
    }));
  }
  close(start[0]);
  close(start[1]);
  for (pid_t child : children) EXPECT_EQ(0, WaitChild(child));

  EXPECT_EQ(0, counters->overlaps.load());
  EXPECT_EQ(static_cast<long>(kProcesses) * kThreads * kRounds, counters->count);
  munmap(counters, sizeof(SharedCounters));
}

// Processes that name one database by different paths share one mutex,
// the file beside the database itself.
TEST(NamedMutexProcesses, ProcessesNamingTheDatabaseByDifferentPathsShareOneMutex) {
  TestDatabase db;
  const std::string links = db.Directory() + "/links";
  ASSERT_EQ(0, mkdir(links.c_str(), 0700));
  ASSERT_EQ(0, symlink(db.Path().c_str(), (links + "/to-file.db").c_str()));
  ASSERT_EQ(0, symlink(db.Directory().c_str(), (links + "/to-directory").c_str()));
  const struct {
    const char* directory;  // the process's working directory, or null
    std::string path;
  } kSpellings[] = {
      {nullptr, db.Path()},
      {db.Directory().c_str(), "client.db"},
      {links.c_str(), "../client.db"},
      {nullptr, links + "/to-file.db"},
      {nullptr, links + "/to-directory/client.db"},
      {nullptr, db.Directory() + "/./links/../client.db"},
  };
  constexpr int kThreads = 2;
  constexpr int kRounds = 2000;
  SharedCounters* counters = MapCounters();
  int start[2];
  ASSERT_EQ(0, pipe(start));
  std::vector<pid_t> children;
  for (const auto& spelling : kSpellings) {
    children.push_back(ForkChild([&] {
      close(start[1]);
      char go;
      if (read(start[0], &go, 1) != 0) return 3;
      if (spelling.directory != nullptr && chdir(spelling.directory) != 0) return 4;
      const MutexAccess access = {spelling.path.c_str()};
      return CountInThreads(CreateMutexA(&access, FALSE, "Global\\SQLiteDBMutex"), counters,
                            kThreads, kRounds);
    }));
  }
  close(start[0]);
  close(start[1]);
  for (pid_t child : children) EXPECT_EQ(0, WaitChild(child));

  EXPECT_EQ(0, counters->overlaps.load());
  EXPECT_EQ(static_cast<long>(std::size(kSpellings)) * kThreads * kRounds, counters->count);
  EXPECT_EQ(0, access(db.MutexFile().c_str(), F_OK));
  std::vector<std::string> beside_links;
  for (const auto& entry : std::filesystem::directory_iterator(links)) {
    beside_links.push_back(entry.path().filename().string());
  }
  std::sort(beside_links.begin(), beside_links.end());
  EXPECT_EQ((std::vector<std::string>{"to-directory", "to-file.db"}), beside_links);
  munmap(counters, sizeof(SharedCounters));
}

// The kernel hands a killed holder's mutex on while the holder's process is
// still being torn down, before its files are closed and with them the
// engine's locks that it held. A holder with a write transaction of its own
// and a large address space (a long teardown) shows it: the statement after
// the abandoned one must not meet those locks.
TEST(NamedMutexProcesses, HolderKilledMakesExactlyTheNextStatementFail) {
  TestDatabase db;
  const MutexAccess access = {db.Path().c_str()};
  int held[2];
  ASSERT_EQ(0, pipe(held));
  const pid_t holder = ForkChild([&] {
    std::vector<char> ballast(512u << 20, 1);
    sqlite3* raw = nullptr;
    if (sqlite3_open_v2(db.Path().c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
        sqlite3_exec(raw, "begin exclusive; insert into sec_policy(pol_guid) values('dead')",
                     nullptr, nullptr, nullptr) != SQLITE_OK) {
      return 2;
    }
    HANDLE mutex = CreateMutexA(&access, FALSE, "Global\\SQLiteDBMutex");
    if (mutex == nullptr || WaitForSingleObject(mutex, INFINITE) != WAIT_OBJECT_0) return 3;
    if (write(held[1], "h", 1) != 1) return 4;
    for (;;) pause();
  });
  char signal_byte;
  ASSERT_EQ(1, read(held[0], &signal_byte, 1));
  ASSERT_EQ(0, kill(holder, SIGKILL));

  CSQLiteDB connection;
  ASSERT_EQ(0, connection.Open());
  EXPECT_EQ(1, connection.Execute("insert into sec_policy(pol_guid) values('lost')"));
  EXPECT_EQ(kMsgWaitUnknown, connection.GetError());
  EXPECT_EQ(0, connection.Execute("insert into sec_policy(pol_guid) values('stored')"));
  EXPECT_EQ("", connection.GetError());
  EXPECT_EQ(-1, WaitChild(holder));
  // The dead holder's transaction was rolled back.
  EXPECT_EQ("stored", db.Value("select group_concat(pol_guid) from sec_policy"));

  // The same through a query.
  const pid_t second = ForkChild([&] {
    HANDLE mutex = CreateMutexA(&access, FALSE, "Global\\SQLiteDBMutex");
    if (mutex == nullptr || WaitForSingleObject(mutex, INFINITE) != WAIT_OBJECT_0) return 2;
    _exit(0);  // ends without releasing it
  });
  EXPECT_EQ(0, WaitChild(second));
  RecordSet rows;
  EXPECT_EQ(1, connection.Query("select * from sec_policy", rows));
  EXPECT_EQ(kMsgWaitUnknown, connection.GetError());
  EXPECT_TRUE(rows.empty());
  EXPECT_EQ(0, connection.Query("select * from sec_policy", rows));
  EXPECT_EQ(1u, rows.size());
}

constexpr char kHolderVariable[] = "LORVEX_MUTEX_HOLDER";

// The holder's side: "<database>\n<name>\n<descriptor>" names the mutex and
// where to say that it is held; it is held until the process is killed.
int HoldMutex(const std::string& holder) {
  const std::size_t first = holder.find('\n');
  const std::size_t second = holder.find('\n', first + 1);
  const std::string database = holder.substr(0, first);
  const std::string name = holder.substr(first + 1, second - first - 1);
  const int said = std::atoi(holder.c_str() + second + 1);
  const MutexAccess access = {database.c_str()};
  HANDLE mutex = CreateMutexA(&access, FALSE, name.c_str());
  if (mutex == nullptr || WaitForSingleObject(mutex, INFINITE) != WAIT_OBJECT_0) return 2;
  if (write(said, "h", 1) != 1) return 3;
  for (;;) pause();
}

// Every way in which the name stops giving the file that a process has
// mapped moves that process's next handle (its next connection) to the file
// that the name gives then: it waits for a process that holds that file's
// mutex, one that never mapped another (this test, run again).
TEST(NamedMutexProcesses, TheNextHandleFollowsTheNameHoweverItLeftTheMappedFile) {
  if (const char* holder = getenv(kHolderVariable)) _exit(HoldMutex(holder));
  TestDatabase db;
  const MutexAccess access = {db.Path().c_str()};
  const std::string test_name = "LorvexMoveTest";
  const std::string name = "Global\\" + test_name;
  const std::string path = db.MutexFile(test_name);
  const std::string elsewhere = path + ".elsewhere";
  typedef int (*Change)(const std::string& path, const std::string& elsewhere);
  static const struct {
    const char* what;
    Change change;
  } kChanges[] = {
      {"removed", [](const std::string& p, const std::string&) { return unlink(p.c_str()); }},
      {"renamed away",
       [](const std::string& p, const std::string& e) { return rename(p.c_str(), e.c_str()); }},
      {"linked elsewhere, then removed",
       [](const std::string& p, const std::string& e) {
         return link(p.c_str(), e.c_str()) == 0 ? unlink(p.c_str()) : -1;
       }},
      {"replaced by a copy renamed over it",
       [](const std::string& p, const std::string& e) {
         WriteFileBytes(e, ReadFileBytes(p));
         return rename(e.c_str(), p.c_str());
       }},
  };
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string filter =
      std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
  for (const auto& c : kChanges) {
    SCOPED_TRACE(c.what);
    HANDLE earlier = CreateMutexA(&access, FALSE, name.c_str());
    ASSERT_NE(nullptr, earlier);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(earlier, INFINITE));
    ASSERT_TRUE(ReleaseMutex(earlier));
    CloseHandle(earlier);
    ASSERT_EQ(0, c.change(path, elsewhere));

    int held[2];
    ASSERT_EQ(0, pipe(held));
    const std::string holder_text = db.Path() + "\n" + name + "\n" + std::to_string(held[1]);
    const pid_t holder = ForkChild([&] {
      const int quiet = open("/dev/null", O_WRONLY);
      if (quiet < 0 || dup2(quiet, STDOUT_FILENO) < 0 ||
          setenv(kHolderVariable, holder_text.c_str(), 1) != 0) {
        return 90;
      }
      char* const argv[] = {const_cast<char*>("holder"), const_cast<char*>(filter.c_str()),
                            nullptr};
      execv("/proc/self/exe", argv);
      return 91;
    });
    close(held[1]);
    char said;
    ASSERT_EQ(1, read(held[0], &said, 1));
    close(held[0]);
    HANDLE mutex = CreateMutexA(&access, FALSE, name.c_str());
    ASSERT_NE(nullptr, mutex);
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(mutex, 100));

    ASSERT_EQ(0, kill(holder, SIGKILL));
    EXPECT_EQ(-1, WaitChild(holder));
    EXPECT_EQ(WAIT_ABANDONED, WaitForSingleObject(mutex, INFINITE));
    EXPECT_TRUE(ReleaseMutex(mutex));
    CloseHandle(mutex);
    unlink(path.c_str());
    unlink(elsewhere.c_str());
  }
}

TEST(NamedMutexThreads, ExclusiveBetweenThreadsAndAbandonedByAThreadThatEnds) {
  TestDatabase db;
  const MutexAccess access = {db.Path().c_str()};
  HANDLE mutex = CreateMutexA(&access, FALSE, "Global\\SQLiteDBMutex");
  ASSERT_NE(nullptr, mutex);
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(mutex, INFINITE));
  std::thread other([mutex] {
    EXPECT_FALSE(ReleaseMutex(mutex));  // not its owner: does nothing
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(mutex, 50));
  });
  other.join();
  EXPECT_TRUE(ReleaseMutex(mutex));

  std::thread quitter([mutex] { EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(mutex, INFINITE)); });
  quitter.join();
  EXPECT_EQ(WAIT_ABANDONED, WaitForSingleObject(mutex, INFINITE));
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(mutex, INFINITE));
  EXPECT_TRUE(ReleaseMutex(mutex));
  CloseHandle(mutex);
}

}  // namespace
