// The connection and the machine-wide mutex under several writer processes
// (on a WAL database, and while the mutex's file is removed under them), on
// a full file system, and with a FIFO for the database.
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <lorvex/db_oper.h>
#include <lorvex/event_log.h>

#include "core/sqlite_db.h"
#include "test_database.h"

namespace {

// Shared between a test and its writer processes; mapped before they fork.
struct WriterCounts {
  std::atomic<long> failures;
  std::atomic<int> removed;  // the mutex file has been removed
  std::atomic<int> moved;    // early writers that finished a call begun after that
};

class ReliabilityProcessTest : public DatabaseTest {
 protected:
  void SetUp() override {
    void* memory = mmap(nullptr, sizeof(WriterCounts), PROT_READ | PROT_WRITE,
                        MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(MAP_FAILED, memory);
    counts_ = new (memory) WriterCounts{{0}, {0}, {0}};
  }
  void TearDown() override {
    if (counts_ != nullptr) munmap(counts_, sizeof(WriterCounts));
  }

  WriterCounts* counts_ = nullptr;
};

int Insert(int writer) {
  return DB_OPER::ExecuteSqlCmd("insert into sec_policy(pol_guid, mod_id) values('w', " +
                                std::to_string(writer) + ")");
}

// The last connection to close a WAL database checkpoints it under an
// exclusive lock; with the close outside the mutex, the statements of the
// mutex's holder met that lock and failed.
TEST_F(ReliabilityProcessTest, WalDatabaseUnderSeveralWritersFailsNoCall) {
  constexpr int kWriters = 8;
  constexpr int kRounds = 150;
  ASSERT_EQ(0, DB_OPER::ExecuteSqlCmd("pragma journal_mode = wal"));
  ASSERT_EQ("wal", db_.Value("pragma journal_mode"));

  int start[2];
  ASSERT_EQ(0, pipe(start));
  std::vector<pid_t> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.push_back(ForkChild([&, w] {
      close(start[1]);
      char go;
      if (read(start[0], &go, 1) != 0) return 3;  // released together when the pipe closes
      for (int round = 0; round < kRounds; ++round) {
        if (Insert(w) != 0) ++counts_->failures;
        CSQLiteDB connection;
        RecordSet rows;
        if (connection.Open() != 0 ||
            connection.Query("select count(*) from sec_policy", rows) != 0) {
          ++counts_->failures;
        }
      }
      return 0;
    }));
  }
  close(start[0]);
  close(start[1]);
  for (const pid_t writer : writers) EXPECT_EQ(0, WaitChild(writer));

  EXPECT_EQ(0, counts_->failures.load());
  EXPECT_EQ(std::to_string(kWriters * kRounds), db_.Value("select count(*) from sec_policy"));
  EXPECT_EQ("wal", db_.Value("pragma journal_mode"));
}

// Early writers have mapped the mutex's file when it is removed; late ones
// start after that and make a new one. Once every early writer has finished
// one call begun after the removal, all of them use the new file: no call
// that starts from then on may fail.
TEST_F(ReliabilityProcessTest, MutexFileRemovedUnderRunningWritersExcludesAgainAfterOneCallEach) {
  constexpr int kEarly = 4;
  constexpr int kLate = 4;
  constexpr int kJudgedCalls = 150;
  constexpr int kMaxCalls = 1000000;
  // Whatever file this process mapped before is not the early writers'.
  unlink(db_.MutexFile().c_str());
  int running[2];
  ASSERT_EQ(0, pipe(running));
  const auto Writer = [&](int id, bool early) {
    bool moved = !early;
    int judged = 0;
    for (int call = 0; call < kMaxCalls && judged < kJudgedCalls; ++call) {
      const bool removed = counts_->removed.load() != 0;
      const bool judge = counts_->moved.load() == kEarly;
      const int result = Insert(id);
      if (judge) {
        ++judged;
        if (result != 0) ++counts_->failures;
      }
      if (early && call == 2 && write(running[1], "r", 1) == 1) close(running[1]);
      if (removed && !moved) {
        moved = true;
        ++counts_->moved;
      }
    }
    return judged == kJudgedCalls ? 0 : 1;
  };

  std::vector<pid_t> writers;
  for (int w = 0; w < kEarly; ++w) writers.push_back(ForkChild([&, w] { return Writer(w, true); }));
  close(running[1]);
  char ready;
  for (int w = 0; w < kEarly; ++w) ASSERT_EQ(1, read(running[0], &ready, 1));
  close(running[0]);
  ASSERT_EQ(0, unlink(db_.MutexFile().c_str()));
  counts_->removed = 1;
  for (int w = kEarly; w < kEarly + kLate; ++w) {
    writers.push_back(ForkChild([&, w] { return Writer(w, false); }));
  }
  for (const pid_t writer : writers) EXPECT_EQ(0, WaitChild(writer));

  EXPECT_EQ(0, counts_->failures.load());
}

// The steps of the full file system, each with its exit code.
enum FullFileSystemStep {
  kFilled = 0,
  kNoPrivateMount = 1,
  kNotFilled = 2,
  kPathRefused = 3,
  kCallRan = 4,         // a call succeeded with no room for the mutex
  kNotWaitFailed = 5,   // a statement failed, but not with the wait-failed message
  kFileLeft = 6,        // a mutex file or a temporary one stayed behind
  kFailedWithRoom = 7,  // a call failed once room was made
  kNoMutexFile = 8,
};

// The file system that holds the database (and so the mutex's file) is
// full before the mutex is made: each call fails with its code, no signal
// kills the process and no temporary file stays; once there is room, the
// next call works. Runs in a child with a mount namespace of its own.
TEST_F(ReliabilityProcessTest, FullFileSystemFailsTheCallsUntilThereIsRoom) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to mount a small file system";
  const std::string mount_point = db_.Directory() + "/small";
  ASSERT_EQ(0, mkdir(mount_point.c_str(), 0755));
  const int status = WaitChild(ForkChild([&] {
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", mount_point.c_str(), "tmpfs", 0, "size=512k") != 0) {
      return kNoPrivateMount;
    }
    const std::string database = mount_point + "/client.db";
    std::filesystem::copy_file(db_.Path(), database);
    const std::string filler = mount_point + "/filler";
    {
      std::ofstream fill(filler, std::ios::binary);
      const std::string block(4096, 'x');
      while (fill.write(block.data(), block.size()) && fill.flush()) {
      }
    }
    if (std::filesystem::space(mount_point).available != 0) return kNotFilled;
    if (DB_OPER::SetDBFilePath(database) != 1) return kPathRefused;

    for (int call = 0; call < 3; ++call) {
      CSQLiteDB connection;
      RecordSet rows;
      if (connection.Open() != 0) return kCallRan;
      if (connection.Query("select count(*) from sec_event", rows) == 0) return kCallRan;
      if (connection.GetError() != kMsgWaitFailed) return kNotWaitFailed;
      if (DB_OPER::ExecuteSqlCmd("select 1") != 1) return kCallRan;
      if (EVENT_LOG::UpdateSecEventStatus(1) != -1) return kCallRan;
    }
    for (const auto& entry : std::filesystem::directory_iterator(mount_point)) {
      const std::string name = entry.path().filename().string();
      if (name != "client.db" && name != "filler") return kFileLeft;
    }

    std::filesystem::remove(filler);
    if (DB_OPER::ExecuteSqlCmd("insert into sec_policy(pol_guid) values('room')") != 0 ||
        EVENT_LOG::UpdateSecEventStatus(1) != 0) {
      return kFailedWithRoom;
    }
    struct stat mutex_file;
    if (stat((mount_point + "/lorvex-mutex.Global.SQLiteDBMutex").c_str(), &mutex_file) != 0) {
      return kNoMutexFile;
    }
    return kFilled;
  }));
  EXPECT_EQ(kFilled, status) << "-1: killed by a signal";
  ASSERT_EQ(1, DB_OPER::SetDBFilePath(db_.Path()));
}

// Opening a FIFO for reading waits for a writer: SetDBFilePath refuses one
// without opening it, and one put in the database's place after the path
// was taken fails the calls at once. A child that still waits after ten
// seconds is ended by its alarm.
TEST_F(ReliabilityProcessTest, FifoForTheDatabaseMakesNoCallWait) {
  const std::string fifo = db_.Directory() + "/fifo.db";
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  EXPECT_EQ(0, WaitChild(ForkChild([&] {
              alarm(10);
              if (DB_OPER::SetDBFilePath(fifo) != 0) return 1;
              if (DB_OPER::SetDBFilePath(db_.Path()) != 1) return 2;
              if (rename(db_.Path().c_str(), (db_.Path() + ".away").c_str()) != 0 ||
                  mkfifo(db_.Path().c_str(), 0600) != 0) {
                return 3;
              }
              if (DB_OPER::ExecuteSqlCmd("select 1") != -1) return 4;
              if (EVENT_LOG::UpdateSecEventStatus(1) != -2) return 5;
              return 0;
            })));
}

}  // namespace
