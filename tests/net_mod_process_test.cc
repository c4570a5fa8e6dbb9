#include <sqlite3.h>
#include <sys/types.h>

#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <lorvex/net_mod.h>

#include "test_database.h"

using Local_DB::LocDownload;
using TaskList = std::vector<KtHandle<LocDownload>>;

namespace {

// Exit codes of the child processes.
constexpr int kChildOk = 0;
constexpr int kUnexpectedResult = 10;  // a call returned a code it does not name
constexpr int kBadRecord = 11;         // a handed-out record was not read as waiting
constexpr int kGaveUp = 12;            // a call kept failing long after the writers stopped
constexpr int kChildRetryLimit = 1000000;

// A number read from the database through a connection of the test's own
// that waits for locks, or -1 when the query fails.
long long RawNumber(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  long long value = -1;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(db, 30000);
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
      value = sqlite3_column_int64(statement, 0);
    }
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
  return value;
}

// Adds `count` tasks with lurl "/queue/<first + i>", retrying each after
// a failed insert; counts those failures in `failures`.
int AddTasks(int first, int count, long long& failures) {
  for (int i = first; i < first + count; ++i) {
    KtHandle<LocDownload> task(new LocDownload);
    task->lurl = "/queue/" + std::to_string(i);
    task->retry = 1;
    int attempts = 0;
    for (;;) {
      const int result = NET_MOD::AddDownTask(task);
      if (result == 1) break;
      if (result != -1 && result != -2) return kUnexpectedResult;
      ++failures;
      if (++attempts == kChildRetryLimit) return kGaveUp;
    }
  }
  return kChildOk;
}

// Finishes task `id`, retrying after failures (ResetDownStatus gives 0 both
// for a failed statement and for a failed stamp of stop).
int FinishTask(int id, long long& failures) {
  for (int attempts = 0; attempts < kChildRetryLimit; ++attempts) {
    if (NET_MOD::ResetDownStatus(static_cast<unsigned int>(id), 3) == 1) return kChildOk;
    ++failures;
  }
  return kGaveUp;
}

// Writes on a connection of its own without the library's mutex, in short
// write transactions, so that the library's statements meet its locks.
int WriteAround(const std::string& path, int transactions) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) return 1;
  const auto Retry = [db](const std::string& sql) {
    for (int attempts = 0; attempts < kChildRetryLimit; ++attempts) {
      if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK) return true;
    }
    return false;
  };
  for (int i = 0; i < transactions; ++i) {
    if (!Retry("begin immediate") ||
        !Retry("insert into noise values(" + std::to_string(i) + ")") || !Retry("commit")) {
      sqlite3_close(db);
      return kGaveUp;
    }
  }
  sqlite3_close(db);
  return kChildOk;
}

// What one process that hands out tasks did: the ids it was given, in
// order, and how many of its calls failed on a lock (or another failure
// that the call reports).
struct WorkerLog {
  std::vector<int> ids;
  long long failures = 0;
};

void SaveLog(const std::string& file, const WorkerLog& log) {
  std::ostringstream out;
  out << log.failures << "\n";
  for (const int id : log.ids) out << id << "\n";
  WriteFileBytes(file, out.str());
}

WorkerLog LoadLog(const std::string& file) {
  WorkerLog log;
  std::istringstream in(ReadFileBytes(file));
  in >> log.failures;
  for (int id; in >> id;) log.ids.push_back(id);
  return log;
}

// Takes up to `limit` tasks at a time and finishes each, until all `total`
// tasks exist and none waits.
int HandOutAndFinish(const std::string& path, int total, int limit, const std::string& logFile) {
  WorkerLog log;
  for (int rounds = 0; rounds < kChildRetryLimit; ++rounds) {
    TaskList tasks;
    const int result = NET_MOD::GetRealTask(limit, tasks);
    if (result == -1 || result == -2) {
      ++log.failures;
      continue;
    }
    if (result != static_cast<int>(tasks.size()) || result > limit) return kUnexpectedResult;
    for (const KtHandle<LocDownload>& task : tasks) {
      if (task->status != 0 || task->lurl.compare(0, 7, "/queue/") != 0) return kBadRecord;
      log.ids.push_back(task->id);
      const int finished = FinishTask(task->id, log.failures);
      if (finished != kChildOk) return finished;
    }
    if (tasks.empty() && RawNumber(path, "select count(*) from loc_download") == total &&
        RawNumber(path, "select count(*) from loc_download where status = 0") == 0) {
      SaveLog(logFile, log);
      return kChildOk;
    }
  }
  return kGaveUp;
}

class NetModProcessTest : public DatabaseTest {
 protected:
  std::string File(const std::string& name) const { return db_.Directory() + "/" + name; }

  // Every task finished, once each, with its own lurl: `total` of them.
  void ExpectEveryTaskFinished(int total) const {
    const auto rows = db_.Rows("select id, lurl, status, ifnull(stop, '') from loc_download");
    ASSERT_EQ(static_cast<size_t>(total), rows.size());
    std::set<std::string> lurls;
    for (const auto& row : rows) {
      EXPECT_EQ("3", row[2]) << "task " << row[0];
      EXPECT_EQ(19u, row[3].size()) << "task " << row[0] << " stop " << row[3];
      lurls.insert(row[1]);
    }
    std::set<std::string> expected;
    for (int i = 0; i < total; ++i) expected.insert("/queue/" + std::to_string(i));
    EXPECT_EQ(expected, lurls);
  }
};

// GetRealTask marks each task on a second connection while its own stays
// open, and ResetDownStatus stamps stop on a third; both nestings hold
// while another process keeps writing to the same table.
TEST_F(NetModProcessTest, NestedCallsWorkWhileAnotherProcessWrites) {
  constexpr int kTasks = 120;
  const std::string path = db_.Path();
  const pid_t writer = ForkChild([&] {
    long long failures = 0;
    const int added = AddTasks(0, kTasks, failures);
    if (added != kChildOk) return added;
    // Counting failures touches rows that are being handed out meanwhile.
    long long counted = 0;
    for (int id = 1; id <= kTasks; ++id) {
      for (int attempts = 0; NET_MOD::IncFailTimes(static_cast<unsigned int>(id)) != 1;
           ++attempts) {
        ++failures;
        if (attempts == kChildRetryLimit) return kGaveUp;
      }
      ++counted;
    }
    WriteFileBytes(File("writer"), std::to_string(counted) + " " + std::to_string(failures));
    return kChildOk;
  });

  std::map<int, int> handedOut;
  long long failures = 0;
  for (int rounds = 0; rounds < kChildRetryLimit; ++rounds) {
    TaskList tasks;
    const int result = NET_MOD::GetRealTask(4, tasks);
    ASSERT_TRUE(result == -1 || result == -2 || result == static_cast<int>(tasks.size())) << result;
    if (result < 0) {
      ++failures;
      continue;
    }
    for (const KtHandle<LocDownload>& task : tasks) {
      ++handedOut[task->id];
      EXPECT_EQ(0, task->status);
      EXPECT_EQ(
          "1", db_.Value("select status from loc_download where id = " + std::to_string(task->id)));
      ASSERT_EQ(kChildOk, FinishTask(task->id, failures));
      EXPECT_EQ(
          "3", db_.Value("select status from loc_download where id = " + std::to_string(task->id)));
    }
    if (tasks.empty() && RawNumber(path, "select count(*) from loc_download") == kTasks &&
        RawNumber(path, "select count(*) from loc_download where status = 0") == 0) {
      break;
    }
  }
  EXPECT_EQ(kChildOk, WaitChild(writer));

  ExpectEveryTaskFinished(kTasks);
  EXPECT_EQ(static_cast<size_t>(kTasks), handedOut.size());
  for (const auto& entry : handedOut) EXPECT_EQ(1, entry.second) << "task " << entry.first;
  std::istringstream writerLog(ReadFileBytes(File("writer")));
  long long counted = 0;
  long long writerFailures = 0;
  writerLog >> counted >> writerFailures;
  EXPECT_EQ(kTasks, counted);
  EXPECT_EQ(std::to_string(kTasks), db_.Value("select sum(fail) from loc_download"));
  RecordProperty("failed_calls", std::to_string(failures + writerFailures));
  std::printf("calls that failed and were retried: %lld\n", failures + writerFailures);
}

// Several processes take and finish tasks while one adds more and another
// writes around the library without its mutex. A task may be handed out
// twice (two selects before either marking); none may be lost or stay
// unfinished.
TEST_F(NetModProcessTest, SeveralWorkersHandOutAndFinishEveryTask) {
  constexpr int kFirstTasks = 150;
  constexpr int kLaterTasks = 150;
  constexpr int kTotal = kFirstTasks + kLaterTasks;
  constexpr int kWorkers = 4;
  db_.Exec("create table noise(value integer)");
  long long parentFailures = 0;
  ASSERT_EQ(kChildOk, AddTasks(0, kFirstTasks, parentFailures));

  const std::string path = db_.Path();
  std::vector<pid_t> children;
  for (int w = 0; w < kWorkers; ++w) {
    const std::string logFile = File("worker-" + std::to_string(w));
    children.push_back(ForkChild([=] { return HandOutAndFinish(path, kTotal, 1 + w, logFile); }));
  }
  children.push_back(ForkChild([&] {
    long long failures = 0;
    const int added = AddTasks(kFirstTasks, kLaterTasks, failures);
    WriteFileBytes(File("producer"), std::to_string(failures));
    return added;
  }));
  children.push_back(ForkChild([&] { return WriteAround(path, 300); }));
  for (const pid_t child : children) EXPECT_EQ(kChildOk, WaitChild(child));

  ExpectEveryTaskFinished(kTotal);
  std::map<int, int> handedOut;
  long long failures = std::stoll(ReadFileBytes(File("producer")));
  for (int w = 0; w < kWorkers; ++w) {
    const WorkerLog log = LoadLog(File("worker-" + std::to_string(w)));
    failures += log.failures;
    for (const int id : log.ids) ++handedOut[id];
  }
  EXPECT_EQ(static_cast<size_t>(kTotal), handedOut.size());
  int twice = 0;
  for (const auto& entry : handedOut) twice += entry.second > 1 ? 1 : 0;
  RecordProperty("failed_calls", std::to_string(failures));
  RecordProperty("handed_out_more_than_once", std::to_string(twice));
  std::printf("calls that failed and were retried: %lld; tasks handed out more than once: %d\n",
              failures, twice);
}

}  // namespace
