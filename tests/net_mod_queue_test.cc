/*
 * Checks the transfer queue calls of NET_MOD against the rows of loc_download, which the tests
 * also read and change directly through the fixture. A task is added with status 0, GetRealTask or
 * GetRetryTask hands it out and marks its row 1, and ResetDownStatus or ResetFinishTime ends it
 * with status 3 and a stop time. The handed-out records keep the status that was read, so the
 * tests check record and row separately. One test pins the exact SQL text and order of the
 * statements; others cover quoting, limits, failed marking and calls that must leave the caller's
 * data alone.
 */
#include <time.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <lorvex/net_mod.h>

#include "core/record_of.h"
#include "net_mod_fixture.h"
#include "store_test_support.h"
#include "test_database.h"

namespace {

// Pairs a column name with the member that carries it, so that one loop can set the member, read
// the column by SQL and read the member back.
const struct {
  const char* column;
  std::string LocDownload::*member;
} kWrittenTextColumns[] = {
    {"down", &LocDownload::down},         {"upload", &LocDownload::upload},
    {"lurl", &LocDownload::lurl},         {"rurl", &LocDownload::rurl},
    {"proto", &LocDownload::proto},       {"ip", &LocDownload::ip},
    {"port", &LocDownload::port},         {"user", &LocDownload::user},
    {"pass", &LocDownload::pass},         {"guid", &LocDownload::guid},
    {"filename", &LocDownload::filename}, {"sha1", &LocDownload::sha1},
    {"md5", &LocDownload::md5},           {"UserName", &LocDownload::UserName},
    {"TaskGuid", &LocDownload::TaskGuid}, {"ClientGUID", &LocDownload::ClientGUID},
};

TEST_F(NetModTest, AddDownTaskStoresTheCallersValuesAsANewWaitingTask) {
  InsertRawTask();  // id 41: the new task must get an id of its own
  const KtHandle<LocDownload> task = FullTask();
  // The library stamps start during the call, and the clock may tick meanwhile. Any second from
  // `from` to `to` is therefore accepted.
  const time_t from = time(nullptr);
  ASSERT_EQ(1, NET_MOD::AddDownTask(task));
  const time_t to = time(nullptr);

  const auto rows = db_.Rows(
      "select id, down, upload, lurl, rurl, type, proto, retry, delay, status, start, stop, fail, "
      "proxy, ip, port, user, pass, sid, tid, guid, ipc, filename, sha1, md5, crc32, WindowHandle, "
      "WindowMessage, SessionId, UserName, TaskGuid, ClientGUID, MsgType from loc_download "
      "where id <> 41");
  ASSERT_EQ(1u, rows.size());
  // Id, status, start and stop do not come from the caller: 77 becomes 42 (one above the raw
  // task's 41), status 5 becomes 0, start is the time of the call and stop stays NULL. The other
  // columns repeat FullTask.
  const std::vector<std::string> expected = {"42",
                                             "down-1",
                                             "upload-1",
                                             "/data/file-1.bin",
                                             "ftp://server/file-1.bin",
                                             "2",
                                             "ftp",
                                             "3",
                                             "4",
                                             "0",
                                             rows[0][10] /* start, checked below */,
                                             "NULL",
                                             "6",
                                             "7",
                                             "10.1.2.3",
                                             "2121",
                                             "operator",
                                             "s3cret",
                                             "8",
                                             "9",
                                             "guid-1",
                                             "10",
                                             "file-1.bin",
                                             "SHA1TEXT",
                                             "md5text",
                                             "-11",
                                             "12",
                                             "13",
                                             "14",
                                             "user name",
                                             "task-guid",
                                             "client-guid",
                                             "15"};
  EXPECT_EQ(expected, rows[0]);
  EXPECT_TRUE(IsTimeTextBetween(rows[0][10], from, to)) << rows[0][10];
  // Values are stored as their kinds: numbers as integers, texts as text.
  EXPECT_EQ("integer", db_.Value("select typeof(crc32) from loc_download where id = 42"));
  // The port "2121" looks like a number, yet it must stay text.
  EXPECT_EQ("text", db_.Value("select typeof(port) from loc_download where id = 42"));

  // The caller's record keeps its own values.
  EXPECT_EQ(77, task->id);
  // The row got status 0 and a new start, but these must not be written back into the caller's
  // record.
  EXPECT_EQ(5, task->status);
  EXPECT_EQ("caller's start", task->start);
  EXPECT_EQ("caller's stop", task->stop);
}

// Compares the exact text and order of the SQL, spaces and tabs included. The steps share one task
// with id 1, and each relies on the status the step before left, so they cannot be reordered
// freely. Times appear as '<now>' in the recorded text.
TEST_F(NetModTest, StatementsReachTheEngineAsTheQueueWritesThem) {
  using Statements = std::vector<std::string>;
  StatementRecorder recorder;
  // The recorded insert names neither id nor stop: the database assigns the id, and stop stays
  // NULL until the task is finished.
  ASSERT_EQ(1, NET_MOD::AddDownTask(FullTask()));
  EXPECT_EQ(Statements{"insert into loc_download(down, upload, lurl, rurl, type, proto, retry, "
                       "delay, status, start, fail, proxy, ip, port, user, pass, sid, tid, guid, "
                       "filename, sha1, md5, crc32, ipc, WindowHandle, WindowMessage, SessionId, "
                       "UserName, TaskGuid, ClientGUID, MsgType) \t\t\t\t\t  "
                       "values('down-1', 'upload-1', '/data/file-1.bin', "
                       "'ftp://server/file-1.bin', 2, 'ftp', 3, 4, 0, '<now>', 6, 7, '10.1.2.3', "
                       "'2121', 'operator', 's3cret', 8, 9, 'guid-1', 'file-1.bin', 'SHA1TEXT', "
                       "'md5text', -11, 10, 12, 13, 14, 'user name', 'task-guid', 'client-guid', "
                       "15)"},
            recorder.Take());

  TaskList tasks;
  // Handing out one task takes three statements: the select of waiting tasks, a lookup that the
  // row exists, and the update that marks it.
  ASSERT_EQ(1, NET_MOD::GetRealTask(5, tasks));
  EXPECT_EQ((Statements{"select * from loc_download where status = 0 limit 5",
                        "select status from loc_download where id = 1 ",
                        "Update loc_download Set status=1 where id=1"}),
            recorder.Take());

  // Puts the task from status 1 back to 0. Without this GetRetryTask below would find nothing
  // waiting.
  ASSERT_EQ(1, NET_MOD::ResetDbStatus());
  EXPECT_EQ(Statements{"update loc_download set status = 0 where status <> 0 and status <> 3"},
            recorder.Take());

  // FullTask has retry 3, so it meets retry > 0. SQLite takes a negative limit as no limit. The
  // result is 1 and not 2 because the vector is cleared first.
  ASSERT_EQ(1, NET_MOD::GetRetryTask(-1, tasks));
  EXPECT_EQ((Statements{"select * from loc_download where retry > 0 and status = 0 limit -1",
                        "select status from loc_download where id = 1 ",
                        "Update loc_download Set status=1 where id=1"}),
            recorder.Take());

  KtHandle<LocDownload> task(new LocDownload);
  // The task was just marked 1, so nothing waits and the call gives -1 after its single select.
  EXPECT_EQ(-1, NET_MOD::GetDownTaskByTime(task));
  EXPECT_EQ(Statements{"select * from loc_download where status=0 order by id desc limit 1"},
            recorder.Take());

  // This lookup has no condition on status and finds the task although it is handed out.
  ASSERT_EQ(1, NET_MOD::GetTaskByID(1, task));
  EXPECT_EQ(Statements{"select * from loc_download where id = 1 limit 1"}, recorder.Take());

  ASSERT_EQ(1, NET_MOD::DecRetryTimes(1));
  EXPECT_EQ((Statements{"select retry from loc_download where id = 1 ",
                        "Update loc_download Set retry=retry-1 where id = 1"}),
            recorder.Take());

  ASSERT_EQ(1, NET_MOD::IncFailTimes(1));
  EXPECT_EQ((Statements{"select fail from loc_download where id = 1 ",
                        "Update loc_download Set fail=fail+1 where id = 1"}),
            recorder.Take());

  // Setting status 3 also stamps stop, through the same two statements that ResetFinishTime sends
  // on its own below. The status is therefore written twice.
  ASSERT_EQ(1, NET_MOD::ResetDownStatus(1, 3));
  EXPECT_EQ((Statements{"select status from loc_download where id = 1 ",
                        "Update loc_download Set status=3 where id=1",
                        "select * from loc_download where id = 1 ",
                        "Update loc_download Set stop='<now>', status=3 where id=1"}),
            recorder.Take());

  ASSERT_EQ(1, NET_MOD::ResetFinishTime(1));
  EXPECT_EQ((Statements{"select * from loc_download where id = 1 ",
                        "Update loc_download Set stop='<now>', status=3 where id=1"}),
            recorder.Take());

  // The unsigned id goes into the SQL as a signed number, so 0xFFFFFFFF becomes -1. No row
  // matches, the call returns 0, and no update follows the lookup.
  EXPECT_EQ(0, NET_MOD::ResetDownStatus(0xFFFFFFFFu, 2));
  EXPECT_EQ(Statements{"select status from loc_download where id = -1 "}, recorder.Take());

  EXPECT_EQ(1, NET_MOD::GetDownTaskByPriority(tasks));
  EXPECT_EQ(Statements{}, recorder.Take());
}

TEST_F(NetModTest, TextValuesRoundTripThroughEveryTextColumn) {
  // Values that break careless SQL building: lone and paired quotes, a statement hidden in a text,
  // format directives, bytes that are not valid UTF-8, and 5000 quotes that take 10000 characters
  // once each is doubled.
  const std::string kValues[] = {
      "it's",
      "''",
      "'",
      "'); drop table loc_download; --",
      "\"double\" and `back`",
      "back\\slash",
      "%s %d %I64d %%",
      "line\nbreak\tand tab",
      "\xC4\xE3\xBA\xC3 GBK",
      "\xE4\xBD\xA0\xE5\xA5\xBD UTF-8",
      "",
      std::string(5000, '\''),
  };
  for (const auto& column : kWrittenTextColumns) {
    for (const std::string& value : kValues) {
      KtHandle<LocDownload> task(new LocDownload);
      // Sets one member at a time, so a mismatch points to one column. 16 columns with 12 values
      // each make 192 tasks.
      RecordOf(task).*column.member = value;
      const int id = Add(task);
      // Reads the column directly before reading it through the library. A fault in writing that
      // the library's reader happened to undo would otherwise go unnoticed.
      EXPECT_EQ(value, Column(id, column.column)) << column.column << ": " << value;

      KtHandle<LocDownload> read(new LocDownload);
      ASSERT_EQ(1, NET_MOD::GetTaskByID(id, read));
      EXPECT_EQ(value, RecordOf(read).*column.member) << column.column << ": " << value;
    }
  }
  // One of the values holds a drop table statement; the table must still be there after it was
  // stored in each column.
  EXPECT_EQ("table", db_.Value("select type from sqlite_master where name = 'loc_download'"));
}

TEST_F(NetModTest, AddDownTaskRefusesATextThatHoldsANulByte) {
  for (const auto& column : kWrittenTextColumns) {
    KtHandle<LocDownload> task(new LocDownload);
    // The explicit length 8 keeps the NUL and what follows it. Built from the literal alone, the
    // string would end at "cut" and be accepted.
    RecordOf(task).*column.member = std::string("cut\0here", 8);
    EXPECT_EQ(-1, NET_MOD::AddDownTask(task)) << column.column;
  }
  // The refusal must come without a row, not with a text cut at the NUL.
  EXPECT_EQ("0", db_.Value("select count(*) from loc_download"));
}

TEST_F(NetModTest, ReadersFillEveryMemberFromTheRow) {
  InsertRawTask();
  KtHandle<LocDownload> byId(new LocDownload);
  ASSERT_EQ(1, NET_MOD::GetTaskByID(41, byId));
  ExpectRawTask(RecordOf(byId));

  KtHandle<LocDownload> newest(new LocDownload);
  ASSERT_EQ(1, NET_MOD::GetDownTaskByTime(newest));
  ExpectRawTask(RecordOf(newest));

  TaskList tasks;
  // The two reads above leave the task waiting, while this one marks its row 1. ExpectRawTask
  // still wants status 0, because the record holds the row as it was before the marking.
  ASSERT_EQ(1, NET_MOD::GetRealTask(1, tasks));
  ExpectRawTask(RecordOf(tasks[0]));
  // GetRetryTask selects only status 0, so the mark left by GetRealTask has to be undone first.
  SetStatus(41, 0);
  ASSERT_EQ(1, NET_MOD::GetRetryTask(1, tasks));
  ExpectRawTask(RecordOf(tasks[0]));
}

TEST_F(NetModTest, GetRealTaskHandsOutUpToLimitWaitingTasks) {
  const int first = AddWaiting();
  const int second = AddWaiting();
  const int third = AddWaiting();
  TaskList tasks;
  ASSERT_EQ(2, NET_MOD::GetRealTask(2, tasks));
  ASSERT_EQ(2u, tasks.size());
  EXPECT_EQ(first, tasks[0]->id);
  EXPECT_EQ(second, tasks[1]->id);
  // The records carry the status read; the rows are marked handed out.
  EXPECT_EQ(0, tasks[0]->status);
  EXPECT_EQ(0, tasks[1]->status);
  EXPECT_EQ(1, Status(first));
  EXPECT_EQ(1, Status(second));
  EXPECT_EQ(0, Status(third));

  // Appends without clearing, and counts what was there before.
  ASSERT_EQ(3, NET_MOD::GetRealTask(5, tasks));
  EXPECT_EQ(third, tasks[2]->id);
  // The result is the size of the vector, not the number of new tasks: 3 here although this call
  // adds none. A caller that passes a filled vector must compare the sizes itself.
  EXPECT_EQ(3, NET_MOD::GetRealTask(5, tasks));  // nothing is waiting any more
}

TEST_F(NetModTest, GetRealTaskTakesOnlyWaitingTasks) {
  int ids[5];
  // The waiting task comes last, so taking the first row without looking at its status would hand
  // out the wrong one.
  const int kStatuses[] = {1, 2, 3, 7, 0};
  for (int i = 0; i < 5; ++i) {
    ids[i] = AddWaiting();
    SetStatus(ids[i], kStatuses[i]);
  }
  TaskList tasks;
  // Without a limit, the four other tasks can be left out only because of their status.
  ASSERT_EQ(1, NET_MOD::GetRealTask(-1, tasks));
  EXPECT_EQ(ids[4], tasks[0]->id);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(kStatuses[i], Status(ids[i]));
}

TEST_F(NetModTest, LimitZeroHandsOutNothingAndANegativeLimitEverything) {
  for (int i = 0; i < 4; ++i) AddWaiting();
  // Starts with two empty handles to show the difference: GetRealTask keeps them and returns 2,
  // GetRetryTask clears them and returns 0.
  TaskList tasks(2);
  EXPECT_EQ(2, NET_MOD::GetRealTask(0, tasks));
  EXPECT_EQ(0, NET_MOD::GetRetryTask(0, tasks));
  EXPECT_TRUE(tasks.empty());
  EXPECT_EQ("4", db_.Value("select count(*) from loc_download where status = 0"));

  // The vector was emptied by GetRetryTask above, so the 4 counts only tasks handed out by this
  // call.
  EXPECT_EQ(4, NET_MOD::GetRealTask(-1, tasks));
  EXPECT_EQ("4", db_.Value("select count(*) from loc_download where status = 1"));
}

TEST_F(NetModTest, GetRetryTaskClearsTheVectorAndTakesOnlyTasksWithRetriesLeft) {
  const int none = Add(TaskWithRetry(0));
  const int negative = Add(TaskWithRetry(-2));
  const int one = Add(TaskWithRetry(1));
  const int finished = Add(TaskWithRetry(5));
  // This task has 5 retries left but is finished, so only its status can keep it out.
  SetStatus(finished, 3);

  // Three handles are in the vector beforehand; a result of 1 shows that they were dropped and not
  // counted.
  TaskList tasks(3);
  ASSERT_EQ(1, NET_MOD::GetRetryTask(10, tasks));
  ASSERT_EQ(1u, tasks.size());
  EXPECT_EQ(one, tasks[0]->id);
  EXPECT_EQ(0, tasks[0]->status);
  EXPECT_EQ(1, Status(one));
  EXPECT_EQ(0, Status(none));
  EXPECT_EQ(0, Status(negative));
  EXPECT_EQ(3, Status(finished));

  // The task with no retries left still goes out through GetRealTask.
  EXPECT_EQ(0, NET_MOD::GetRetryTask(10, tasks));
  EXPECT_TRUE(tasks.empty());
  // The two are the tasks with retry 0 and -2, since GetRealTask does not look at retry.
  EXPECT_EQ(2, NET_MOD::GetRealTask(10, tasks));
}

TEST_F(NetModTest, ATaskWhoseMarkingFailsIsNotHandedOut) {
  AddWaiting();
  AddWaiting();
  // Selects and inserts still work under this trigger; only the update that marks a task as handed
  // out is refused.
  db_.Exec(
      "create trigger refuse_update before update on loc_download "
      "begin select raise(abort, 'refused'); end");
  const auto before = Table();
  TaskList tasks(1);
  // The 1 is the handle already in the vector. Both waiting tasks were selected, but neither was
  // appended because its row could not be marked.
  EXPECT_EQ(1, NET_MOD::GetRealTask(10, tasks));
  EXPECT_EQ(0, NET_MOD::GetRetryTask(10, tasks));
  // Retry 2 makes sure that GetRetryTask has a task that meets its conditions, so the 0 that
  // follows comes from the failed marking and not from an empty selection.
  Add(TaskWithRetry(2));
  EXPECT_EQ(0, NET_MOD::GetRetryTask(10, tasks));
  EXPECT_TRUE(tasks.empty());
  EXPECT_EQ("0", db_.Value("select count(*) from loc_download where status <> 0"));
  // Compares ids 1 and 2 only, because the task added after the snapshot has id 3.
  EXPECT_EQ(before, db_.Rows("select * from loc_download where id <= 2 order by id"));
}

TEST_F(NetModTest, GetDownTaskByTimeCopiesTheNewestWaitingTaskAndLeavesItWaiting) {
  // Starting from a record with every member filled shows both that a failed call changes nothing
  // and that a successful one overwrites old values, even with "".
  KtHandle<LocDownload> task = FullTask();
  EXPECT_EQ(-1, NET_MOD::GetDownTaskByTime(task));
  EXPECT_EQ("down-1", task->down);  // untouched
  EXPECT_EQ(77, task->id);

  AddWaiting();
  const int newest = Add(TaskWithRetry(9));
  const int handedOut = AddWaiting();
  // Gives the highest id a status other than 0. Newest means the highest id among waiting tasks,
  // so of ids 1, 2 and 3 the call must choose 2.
  SetStatus(handedOut, 1);
  ASSERT_EQ(1, NET_MOD::GetDownTaskByTime(task));
  EXPECT_EQ(newest, task->id);
  EXPECT_EQ(9, task->retry);
  EXPECT_EQ("", task->down);
  EXPECT_EQ("", task->stop);  // never finished: NULL reads as ""
  // Unlike GetRealTask, this call does not mark the row, so the same task can be returned again or
  // handed out later.
  EXPECT_EQ(0, Status(newest));
}

TEST_F(NetModTest, GetTaskByIdReadsATaskInAnyStatus) {
  const int id = Add(TaskWithRetry(4));
  // Finishes the task without handing it out first, which gives it status 3 and a stop time.
  ASSERT_EQ(1, NET_MOD::ResetFinishTime(static_cast<unsigned int>(id)));
  KtHandle<LocDownload> task = FullTask();
  ASSERT_EQ(1, NET_MOD::GetTaskByID(id, task));
  EXPECT_EQ(id, task->id);
  EXPECT_EQ(3, task->status);
  EXPECT_EQ(4, task->retry);
  EXPECT_NE("", task->stop);

  KtHandle<LocDownload> untouched = FullTask();
  // A missing id gives 0, where GetDownTaskByTime gives -1 when it finds nothing. In both cases
  // the caller's record keeps its values.
  EXPECT_EQ(0, NET_MOD::GetTaskByID(id + 1, untouched));
  EXPECT_EQ(77, untouched->id);
  EXPECT_EQ("caller's stop", untouched->stop);
}

TEST_F(NetModTest, GetDownTaskByPriorityDoesNothing) {
  AddWaiting();
  // Takes the database away while a task is waiting, so the result 1 cannot depend on reading the
  // queue.
  RemoveDatabaseFile(db_);
  const KtHandle<LocDownload> kept = FullTask();
  TaskList tasks = {kept, KtHandle<LocDownload>()};
  EXPECT_EQ(1, NET_MOD::GetDownTaskByPriority(tasks));
  ASSERT_EQ(2u, tasks.size());
  // Compares addresses, not values: the handle must still refer to the very same record, and the
  // empty handle beside it must stay empty.
  EXPECT_EQ(&RecordOf(kept), &RecordOf(tasks[0]));
  EXPECT_TRUE(tasks[1].IsEmpty());
}

}  // namespace
