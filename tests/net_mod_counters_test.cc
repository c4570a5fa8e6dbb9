/*
 * Exercises the NET_MOD calls that change a download task's status, retry, fail and stop columns,
 * checking both the return value and the row left in loc_download. Tests add rows through the
 * fixture or plain SQL, call by id, then read the columns back; whole-table snapshots show that a
 * refused call wrote nothing. The calls by id return 1 when the row was written and 0 when no row
 * qualified or a statement failed, whereas ResetDbStatus also returns 1 when there is nothing to
 * change.
 */
#include <time.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <lorvex/net_mod.h>

#include "net_mod_fixture.h"
#include "store_test_support.h"
#include "test_database.h"

namespace {

TEST_F(NetModTest, ResetDownStatusWritesAnyStatusToAnExistingTask) {
  const int id = AddWaiting();
  const unsigned int uid = static_cast<unsigned int>(id);
  // Status 3 is left out because it also writes stop, which must still be NULL after the loop. The
  // values 7 and -4 show that no range is enforced.
  const int kStatuses[] = {1, 7, 0, -4, 2};
  for (const int status : kStatuses) {
    EXPECT_EQ(1, NET_MOD::ResetDownStatus(uid, status)) << status;
    EXPECT_EQ(status, Status(id));
  }
  EXPECT_EQ("NULL", Column(id, "stop"));

  const auto before = Table();
  EXPECT_EQ(0, NET_MOD::ResetDownStatus(uid + 1, 3));
  EXPECT_EQ(0, NET_MOD::ResetFinishTime(uid + 1));
  EXPECT_EQ(before, Table());
}

TEST_F(NetModTest, FinishingSetsStatusThreeAndStopInLocalTime) {
  // In a POSIX zone string a minus sign means east of UTC, so local time is 5 h 30 min ahead. A
  // stop written in UTC would therefore fail the first check below and pass the second.
  ScopedTimeZone zone("LVX-05:30");
  const int byStatus = AddWaiting();
  const int byFinish = AddWaiting();
  SetStatus(byFinish, 7);
  const time_t from = time(nullptr);
  EXPECT_EQ(1, NET_MOD::ResetDownStatus(static_cast<unsigned int>(byStatus), 3));
  EXPECT_EQ(1, NET_MOD::ResetFinishTime(static_cast<unsigned int>(byFinish)));
  const time_t to = time(nullptr);
  for (const int id : {byStatus, byFinish}) {
    EXPECT_EQ(3, Status(id));
    const std::string stop = Column(id, "stop");
    EXPECT_TRUE(IsTimeTextBetween(stop, from, to)) << stop;
    EXPECT_FALSE(IsTimeTextBetween(stop, from, to, /*local=*/false)) << stop;
  }
}

TEST_F(NetModTest, AFailedStopLeavesStatusThreeWrittenAndReportsFailure) {
  const int id = AddWaiting();
  // The trigger fires only for updates that set stop, so the status update gets through and stays
  // written although the call returns 0. Status 1 succeeds afterwards because it leaves stop
  // alone.
  db_.Exec(
      "create trigger refuse_stop before update of stop on loc_download "
      "begin select raise(abort, 'refused'); end");
  EXPECT_EQ(0, NET_MOD::ResetDownStatus(static_cast<unsigned int>(id), 3));
  EXPECT_EQ(3, Status(id));
  EXPECT_EQ("NULL", Column(id, "stop"));
  EXPECT_EQ(1, NET_MOD::ResetDownStatus(static_cast<unsigned int>(id), 1));
  EXPECT_EQ(1, Status(id));
}

TEST_F(NetModTest, IdsWithTheTopBitSetAreWrittenAsTheSignedValueOfTheSameBits) {
  db_.Exec("insert into loc_download(id, status, retry, fail) values(-1, 0, 1, 0)");
  db_.Exec("insert into loc_download(id, status, retry, fail) values(-2147483648, 0, 1, 0)");
  // The same 32 bits read as signed: 0xFFFFFFFF is -1 and 0x80000000 is -2147483648. Each row
  // starts with retry 1 and fail 0, so one call of each kind gives "2|0|1".
  const struct {
    unsigned int id;
    const char* row;
  } kCases[] = {{0xFFFFFFFFu, "-1"}, {0x80000000u, "-2147483648"}};
  for (const auto& c : kCases) {
    EXPECT_EQ(1, NET_MOD::ResetDownStatus(c.id, 2)) << c.row;
    EXPECT_EQ(1, NET_MOD::DecRetryTimes(c.id)) << c.row;
    EXPECT_EQ(1, NET_MOD::IncFailTimes(c.id)) << c.row;
    EXPECT_EQ("2|0|1", db_.Value(std::string("select status || '|' || retry || '|' || fail ") +
                                 "from loc_download where id = " + c.row));
    EXPECT_EQ(1, NET_MOD::ResetFinishTime(c.id)) << c.row;
    EXPECT_EQ("3", db_.Value(std::string("select status from loc_download where id = ") + c.row));
  }
  KtHandle<LocDownload> task(new LocDownload);
  ASSERT_EQ(1, NET_MOD::GetTaskByID(-1, task));
  EXPECT_EQ(-1, task->id);
}

TEST_F(NetModTest, DecRetryTimesCountsDownToZeroAndNoFurther) {
  const int id = Add(TaskWithRetry(2));
  const unsigned int uid = static_cast<unsigned int>(id);
  EXPECT_EQ(1, NET_MOD::DecRetryTimes(uid));
  EXPECT_EQ("1", Column(id, "retry"));
  EXPECT_EQ(1, NET_MOD::DecRetryTimes(uid));
  EXPECT_EQ("0", Column(id, "retry"));
  // At zero the call returns 0 and leaves the count there, so retry never becomes negative.
  EXPECT_EQ(0, NET_MOD::DecRetryTimes(uid));
  EXPECT_EQ("0", Column(id, "retry"));
  EXPECT_EQ(0, Status(id));
}

TEST_F(NetModTest, DecRetryTimesWritesNothingWithoutARetryLeft) {
  // The first member is pasted in as an SQL literal, the second is the text read back. A bare
  // "retry > 0" would accept 'abc', since SQLite sorts text above numbers, and '0.9' too; neither
  // holds a whole retry, so both must be refused.
  const struct {
    const char* retry;
    const char* stored;
  } kCases[] = {{"-3", "-3"}, {"'abc'", "abc"}, {"NULL", "NULL"}, {"'0.9'", "0.9"}};
  for (const auto& c : kCases) {
    const int id = AddWaiting();
    db_.Exec(std::string("update loc_download set retry = ") + c.retry +
             " where id = " + std::to_string(id));
    EXPECT_EQ(0, NET_MOD::DecRetryTimes(static_cast<unsigned int>(id))) << c.retry;
    EXPECT_EQ(c.stored, Column(id, "retry"));
  }
  EXPECT_EQ(0, NET_MOD::DecRetryTimes(9999));
  EXPECT_EQ(0, NET_MOD::IncFailTimes(9999));
}

TEST_F(NetModTest, IncFailTimesCountsEachCall) {
  const int id = AddWaiting();
  SetStatus(id, 1);
  EXPECT_EQ(1, NET_MOD::IncFailTimes(static_cast<unsigned int>(id)));
  EXPECT_EQ(1, NET_MOD::IncFailTimes(static_cast<unsigned int>(id)));
  EXPECT_EQ("2", Column(id, "fail"));
  EXPECT_EQ(1, Status(id));
}

TEST_F(NetModTest, ResetDbStatusPutsUnfinishedTasksBackToWaiting) {
  EXPECT_EQ(1, NET_MOD::ResetDbStatus());  // empty table

  // Paired by index: only 3 survives, and even the unusual values 7 and -1 return to 0.
  const int kBefore[] = {0, 1, 2, 3, 7, -1};
  const int kAfter[] = {0, 0, 0, 3, 0, 0};
  int ids[6];
  for (int i = 0; i < 6; ++i) {
    ids[i] = Add(TaskWithRetry(i));
    db_.Exec("update loc_download set status = " + std::to_string(kBefore[i]) +
             ", stop = 'stop', fail = 4 where id = " + std::to_string(ids[i]));
  }
  // Status is left out of this snapshot because it is the one column that may change.
  const auto others = db_.Rows("select id, start, stop, retry, fail from loc_download");
  EXPECT_EQ(1, NET_MOD::ResetDbStatus());
  for (int i = 0; i < 6; ++i) EXPECT_EQ(kAfter[i], Status(ids[i])) << kBefore[i];
  EXPECT_EQ(others, db_.Rows("select id, start, stop, retry, fail from loc_download"));

  const auto settled = Table();
  EXPECT_EQ(1, NET_MOD::ResetDbStatus());
  EXPECT_EQ(settled, Table());
}

// Every export that opens the database, with what it returns when the open
// fails and when its statements fail.

TEST_F(NetModTest, UpdatesThatFailReportFailureAndChangeNothing) {
  // The row trigger fires only if an update reaches a row, so the task needs retries left for
  // DecRetryTimes and an unfinished status for ResetDbStatus. With an empty table ResetDbStatus
  // would return 1.
  Add(TaskWithRetry(3));
  SetStatus(1, 1);
  db_.Exec(
      "create trigger refuse_update before update on loc_download "
      "begin select raise(abort, 'refused'); end");
  const auto before = Table();
  EXPECT_EQ(0, NET_MOD::ResetDownStatus(1, 2));
  EXPECT_EQ(0, NET_MOD::ResetFinishTime(1));
  EXPECT_EQ(0, NET_MOD::DecRetryTimes(1));
  EXPECT_EQ(0, NET_MOD::IncFailTimes(1));
  EXPECT_EQ(0, NET_MOD::ResetDbStatus());
  EXPECT_EQ(before, Table());
}

// One task's whole life, checked on the rows after every step.

}  // namespace
