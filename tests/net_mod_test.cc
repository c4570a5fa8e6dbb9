#include <dlfcn.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <lorvex/net_mod.h>

#include "net_mod_fixture.h"
#include "store_test_support.h"
#include "test_database.h"

namespace {

// A caller makes the records it passes in, so constructing and destroying
// one must link against the library alone.
TEST(LocDownloadRecord, ExportsWhatACallerNeedsToMakeOne) {
  void* library = dlopen(LORVEX_SHARED_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(nullptr, library) << dlerror();
  const char* const kSymbols[] = {
      "_ZTVN8Local_DB11LocDownloadE",   // vtable
      "_ZTTN8Local_DB11LocDownloadE",   // VTT
      "_ZTIN8Local_DB11LocDownloadE",   // typeinfo
      "_ZN8Local_DB11LocDownloadD1Ev",  // destructor
      "_ZN8Local_DB11LocDownloadD0Ev",  // deleting destructor
  };
  for (const char* symbol : kSymbols) EXPECT_NE(nullptr, dlsym(library, symbol)) << symbol;
  dlclose(library);
}

TEST_F(NetModTest, AnEmptyHandleIsAnsweredBeforeTheDatabaseIsTouched) {
  RemoveDatabaseFile(db_);  // any touch of the database would fail with another code
  KtHandle<LocDownload> empty;
  EXPECT_EQ(-3, NET_MOD::AddDownTask(empty));
  EXPECT_EQ(0, NET_MOD::GetDownTaskByTime(empty));
  EXPECT_EQ(0, NET_MOD::GetTaskByID(1, empty));
}

// Every export that opens the database, with what it returns when the open
// fails and when its statements fail.
const std::vector<CallCodes> kCallCodes = {
    {"AddDownTask", [] { return NET_MOD::AddDownTask(FullTask()); }, -2, -1},
    {"GetRealTask",
     [] {
       TaskList tasks(2);
       const int result = NET_MOD::GetRealTask(5, tasks);
       return tasks.size() == 2 ? result : kOutputDisturbed;  // the vector stays as it was
     },
     -2, -1},
    {"GetRetryTask",
     [] {
       TaskList tasks(2);
       const int result = NET_MOD::GetRetryTask(5, tasks);
       return tasks.empty() ? result : kOutputDisturbed;  // cleared on every path
     },
     -2, -1},
    {"GetDownTaskByTime",
     [] {
       KtHandle<LocDownload> task = FullTask();
       const int result = NET_MOD::GetDownTaskByTime(task);
       return task->id == 77 && task->down == "down-1" ? result : kOutputDisturbed;
     },
     -2, -1},
    {"GetTaskByID",
     [] {
       KtHandle<LocDownload> task = FullTask();
       const int result = NET_MOD::GetTaskByID(1, task);
       return task->id == 77 && task->down == "down-1" ? result : kOutputDisturbed;
     },
     -2, 0},
    {"ResetDownStatus", [] { return NET_MOD::ResetDownStatus(1, 3); }, 0, 0},
    {"ResetFinishTime", [] { return NET_MOD::ResetFinishTime(1); }, 0, 0},
    {"DecRetryTimes", [] { return NET_MOD::DecRetryTimes(1); }, 0, 0},
    {"IncFailTimes", [] { return NET_MOD::IncFailTimes(1); }, 0, 0},
    {"ResetDbStatus", [] { return NET_MOD::ResetDbStatus(); }, 0, 0},
    {"SetFileMark", [] { return NET_MOD::SetFileMark(1, 1, 1, 1); }, -2, -1},
};

TEST_F(NetModTest, EveryCallReportsAFailedOpenAndAFailedStatement) {
  Add(TaskWithRetry(3));
  ExpectCallCodes(db_, {"loc_download"}, kCallCodes);
  EXPECT_EQ("0|3|NULL", db_.Value("select status || '|' || retry || '|' || ifnull(stop, 'NULL') "
                                  "from loc_download"));
}

TEST_F(NetModTest, ATaskLivesFromAddedToFinishedAndSurvivesARecovery) {
  ScopedTimeZone zone("LVX-05:30");
  const auto Row = [this](int id) {
    return db_.Value(
        "select status || '|' || retry || '|' || fail || '|' || ifnull(stop, 'NULL') "
        "from loc_download where id = " +
        std::to_string(id));
  };

  // Added: waiting, start now in local time, no stop.
  KtHandle<LocDownload> first = TaskWithRetry(1);
  first->lurl = "/data/a.bin";
  KtHandle<LocDownload> second = TaskWithRetry(0);
  second->lurl = "/data/b.bin";
  const time_t added = time(nullptr);
  const int a = Add(first);
  const int b = Add(second);
  const time_t addedEnd = time(nullptr);
  const std::string startA = Column(a, "start");
  EXPECT_TRUE(IsTimeTextBetween(startA, added, addedEnd)) << startA;
  EXPECT_FALSE(IsTimeTextBetween(startA, added, addedEnd, /*local=*/false)) << startA;
  EXPECT_EQ("0|1|0|NULL", Row(a));
  EXPECT_EQ("0|0|0|NULL", Row(b));

  // Handed out for a retry: only the task with retries left.
  TaskList tasks;
  ASSERT_EQ(1, NET_MOD::GetRetryTask(10, tasks));
  EXPECT_EQ(a, tasks[0]->id);
  EXPECT_EQ("/data/a.bin", tasks[0]->lurl);
  EXPECT_EQ("1|1|0|NULL", Row(a));
  EXPECT_EQ("0|0|0|NULL", Row(b));

  // It fails; one retry is used up, and there is none after it.
  EXPECT_EQ(1, NET_MOD::IncFailTimes(static_cast<unsigned int>(a)));
  EXPECT_EQ(1, NET_MOD::DecRetryTimes(static_cast<unsigned int>(a)));
  EXPECT_EQ(0, NET_MOD::DecRetryTimes(static_cast<unsigned int>(a)));
  EXPECT_EQ("1|0|1|NULL", Row(a));

  // The client restarts: unfinished tasks go back to waiting.
  EXPECT_EQ(1, NET_MOD::ResetDbStatus());
  EXPECT_EQ("0|0|1|NULL", Row(a));
  EXPECT_EQ("0|0|0|NULL", Row(b));

  // No retries are left, so only GetRealTask hands them out again.
  EXPECT_EQ(0, NET_MOD::GetRetryTask(10, tasks));
  ASSERT_EQ(2, NET_MOD::GetRealTask(10, tasks));
  EXPECT_EQ("1|0|1|NULL", Row(a));
  EXPECT_EQ("1|0|0|NULL", Row(b));

  // Both finish, one way each; stop is the local time of the finish.
  const time_t finished = time(nullptr);
  EXPECT_EQ(1, NET_MOD::ResetDownStatus(static_cast<unsigned int>(b), 3));
  EXPECT_EQ(1, NET_MOD::ResetFinishTime(static_cast<unsigned int>(a)));
  const time_t finishedEnd = time(nullptr);
  for (const int id : {a, b}) {
    EXPECT_EQ(3, Status(id));
    EXPECT_TRUE(IsTimeTextBetween(Column(id, "stop"), finished, finishedEnd));
  }

  // Finished tasks stay finished through a recovery and are not handed out.
  const auto done = Table();
  EXPECT_EQ(1, NET_MOD::ResetDbStatus());
  EXPECT_EQ(0, NET_MOD::GetRetryTask(10, tasks));
  EXPECT_EQ(-1, NET_MOD::GetDownTaskByTime(first));
  EXPECT_EQ(done, Table());
  EXPECT_EQ(startA, Column(a, "start"));
}

}  // namespace
