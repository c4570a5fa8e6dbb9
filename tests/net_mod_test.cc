#include "net_mod.h"

#include <dlfcn.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include "test_database.h"

using Local_DB::LocDownload;
using TaskList = std::vector<KtHandle<LocDownload>>;

namespace {

std::string TimeText(time_t seconds, bool local) {
  struct tm broken;
  if (local) {
    localtime_r(&seconds, &broken);
  } else {
    gmtime_r(&seconds, &broken);
  }
  char text[32];
  strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", &broken);
  return text;
}

// Whether `text` is the local (or UTC) time text of a second in [from, to].
bool IsTimeTextBetween(const std::string& text, time_t from, time_t to, bool local = true) {
  for (time_t t = from; t <= to; ++t) {
    if (TimeText(t, local) == text) return true;
  }
  return false;
}

// Records the text of every statement that connections opened while it
// lives run, with each local time text replaced by "<now>". It hooks into
// each new connection of the engine, so it sees the library's statements
// exactly as they reach the engine.
class StatementRecorder {
 public:
  StatementRecorder() {
    s_statements.clear();
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(&TraceConnection));
  }
  ~StatementRecorder() {
    sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&TraceConnection));
  }
  StatementRecorder(const StatementRecorder&) = delete;
  StatementRecorder& operator=(const StatementRecorder&) = delete;

  std::vector<std::string> Take() {
    std::vector<std::string> statements;
    statements.swap(s_statements);
    return statements;
  }

 private:
  static int TraceConnection(sqlite3* db, const char**, const sqlite3_api_routines*) {
    sqlite3_trace_v2(db, SQLITE_TRACE_STMT, &Trace, nullptr);
    return SQLITE_OK;
  }
  static int Trace(unsigned, void*, void*, void* text) {
    static const std::regex kTime("\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}");
    s_statements.push_back(std::regex_replace(static_cast<const char*>(text), kTime, "<now>"));
    return 0;
  }

  static std::vector<std::string> s_statements;
};

std::vector<std::string> StatementRecorder::s_statements;

// A task whose every member holds a value of its own, including the four
// that AddDownTask does not take from the caller.
KtHandle<LocDownload> FullTask() {
  KtHandle<LocDownload> task(new LocDownload);
  LocDownload& t = *task.operator->();
  t.id = 77;
  t.down = "down-1";
  t.upload = "upload-1";
  t.lurl = "/data/file-1.bin";
  t.rurl = "ftp://server/file-1.bin";
  t.type = 2;
  t.proto = "ftp";
  t.retry = 3;
  t.delay = 4;
  t.status = 5;
  t.start = "caller's start";
  t.stop = "caller's stop";
  t.fail = 6;
  t.proxy = 7;
  t.ip = "10.1.2.3";
  t.port = "2121";
  t.user = "operator";
  t.pass = "s3cret";
  t.sid = 8;
  t.tid = 9;
  t.guid = "guid-1";
  t.ipc = 10;
  t.filename = "file-1.bin";
  t.sha1 = "SHA1TEXT";
  t.md5 = "md5text";
  t.crc32 = -11;
  t.WindowHandle = 12;
  t.WindowMessage = 13;
  t.SessionId = 14;
  t.UserName = "user name";
  t.TaskGuid = "task-guid";
  t.ClientGUID = "client-guid";
  t.MsgType = 15;
  return task;
}

KtHandle<LocDownload> TaskWithRetry(int retry) {
  KtHandle<LocDownload> task(new LocDownload);
  task->retry = retry;
  return task;
}

// The text members that AddDownTask writes, with their columns.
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

class NetModTest : public DatabaseTest {
 protected:
  // Adds `task` and returns the id the database gave it.
  int Add(const KtHandle<LocDownload>& task) {
    EXPECT_EQ(1, NET_MOD::AddDownTask(task));
    return std::stoi(db_.Value("select max(id) from loc_download"));
  }
  int AddWaiting() { return Add(KtHandle<LocDownload>(new LocDownload)); }

  std::string Column(int id, const std::string& column) const {
    return db_.Value("select " + column + " from loc_download where id = " + std::to_string(id));
  }
  int Status(int id) const { return std::stoi(Column(id, "status")); }
  void SetStatus(int id, int status) const {
    db_.Exec("update loc_download set status = " + std::to_string(status) +
             " where id = " + std::to_string(id));
  }
  // Every column of the table, for "nothing changed" checks.
  std::vector<std::vector<std::string>> Table() const {
    return db_.Rows("select * from loc_download order by id");
  }

  void InsertRawTask() const {
    db_.Exec(
        "insert into loc_download(id, down, upload, lurl, rurl, type, proto, retry, delay, status, "
        "start, stop, fail, proxy, ip, port, user, pass, sid, tid, guid, ipc, filename, sha1, md5, "
        "crc32, WindowHandle, WindowMessage, SessionId, UserName, TaskGuid, ClientGUID, MsgType) "
        "values(41, 'd', 'u', '/l', 'r://x', 2, 'ftp', 4, 5, 0, '2013-03-01 09:05:00', "
        "'2013-03-01 10:00:00', 6, 7, '10.0.0.1', '21', 'usr', 'pw', 8, 9, 'g', 10, 'f.bin', 'S', "
        "'m', -11, 12, 13, 14, 'un', 'tg', 'cg', 15)");
  }
};

// Every member as InsertRawTask stored it.
void ExpectRawTask(const LocDownload& t) {
  EXPECT_EQ(41, t.id);
  EXPECT_EQ("d", t.down);
  EXPECT_EQ("u", t.upload);
  EXPECT_EQ("/l", t.lurl);
  EXPECT_EQ("r://x", t.rurl);
  EXPECT_EQ(2, t.type);
  EXPECT_EQ("ftp", t.proto);
  EXPECT_EQ(4, t.retry);
  EXPECT_EQ(5, t.delay);
  EXPECT_EQ(0, t.status);
  EXPECT_EQ("2013-03-01 09:05:00", t.start);
  EXPECT_EQ("2013-03-01 10:00:00", t.stop);
  EXPECT_EQ(6, t.fail);
  EXPECT_EQ(7, t.proxy);
  EXPECT_EQ("10.0.0.1", t.ip);
  EXPECT_EQ("21", t.port);
  EXPECT_EQ("usr", t.user);
  EXPECT_EQ("pw", t.pass);
  EXPECT_EQ(8, t.sid);
  EXPECT_EQ(9, t.tid);
  EXPECT_EQ("g", t.guid);
  EXPECT_EQ(10, t.ipc);
  EXPECT_EQ("f.bin", t.filename);
  EXPECT_EQ("S", t.sha1);
  EXPECT_EQ("m", t.md5);
  EXPECT_EQ(-11, t.crc32);
  EXPECT_EQ(12, t.WindowHandle);
  EXPECT_EQ(13, t.WindowMessage);
  EXPECT_EQ(14, t.SessionId);
  EXPECT_EQ("un", t.UserName);
  EXPECT_EQ("tg", t.TaskGuid);
  EXPECT_EQ("cg", t.ClientGUID);
  EXPECT_EQ(15, t.MsgType);
}

TEST(LocDownloadRecord, StartsEmpty) {
  const KtHandle<LocDownload> task(new LocDownload);
  const KtHandle<LocDownload> empty;
  EXPECT_EQ(0, task->id);
  EXPECT_EQ("", task->lurl);
  EXPECT_EQ("", task->pass);
  EXPECT_EQ(0, task->crc32);
  EXPECT_EQ(0, task->MsgType);
  EXPECT_EQ("", task->ClientGUID);
  try {
    empty.operator->();
    ADD_FAILURE() << "no exception";
  } catch (const KtNullHandleException& e) {
    EXPECT_NE(std::string::npos, e.Function().find("HandleBase<struct Local_DB::LocDownload>"));
  }
}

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

TEST_F(NetModTest, AddDownTaskStoresTheCallersValuesAsANewWaitingTask) {
  InsertRawTask();  // id 41: the new task must get an id of its own
  const KtHandle<LocDownload> task = FullTask();
  const time_t from = time(nullptr);
  ASSERT_EQ(1, NET_MOD::AddDownTask(task));
  const time_t to = time(nullptr);

  const auto rows = db_.Rows(
      "select id, down, upload, lurl, rurl, type, proto, retry, delay, status, start, stop, fail, "
      "proxy, ip, port, user, pass, sid, tid, guid, ipc, filename, sha1, md5, crc32, WindowHandle, "
      "WindowMessage, SessionId, UserName, TaskGuid, ClientGUID, MsgType from loc_download "
      "where id <> 41");
  ASSERT_EQ(1u, rows.size());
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
  EXPECT_EQ("text", db_.Value("select typeof(port) from loc_download where id = 42"));

  // The caller's record keeps its own values.
  EXPECT_EQ(77, task->id);
  EXPECT_EQ(5, task->status);
  EXPECT_EQ("caller's start", task->start);
  EXPECT_EQ("caller's stop", task->stop);
}

TEST_F(NetModTest, StatementsReachTheEngineAsTheQueueWritesThem) {
  using Statements = std::vector<std::string>;
  StatementRecorder recorder;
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
  ASSERT_EQ(1, NET_MOD::GetRealTask(5, tasks));
  EXPECT_EQ((Statements{"select * from loc_download where status = 0 limit 5",
                        "select status from loc_download where id = 1 ",
                        "Update loc_download Set status=1 where id=1"}),
            recorder.Take());

  ASSERT_EQ(1, NET_MOD::ResetDbStatus());
  EXPECT_EQ(Statements{"update loc_download set status = 0 where status <> 0 and status <> 3"},
            recorder.Take());

  ASSERT_EQ(1, NET_MOD::GetRetryTask(-1, tasks));
  EXPECT_EQ((Statements{"select * from loc_download where retry > 0 and status = 0 limit -1",
                        "select status from loc_download where id = 1 ",
                        "Update loc_download Set status=1 where id=1"}),
            recorder.Take());

  KtHandle<LocDownload> task(new LocDownload);
  EXPECT_EQ(-1, NET_MOD::GetDownTaskByTime(task));
  EXPECT_EQ(Statements{"select * from loc_download where status=0 order by id desc limit 1"},
            recorder.Take());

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

  EXPECT_EQ(0, NET_MOD::ResetDownStatus(0xFFFFFFFFu, 2));
  EXPECT_EQ(Statements{"select status from loc_download where id = -1 "}, recorder.Take());

  EXPECT_EQ(1, NET_MOD::GetDownTaskByPriority(tasks));
  EXPECT_EQ(Statements{}, recorder.Take());
}

TEST_F(NetModTest, AnEmptyHandleIsAnsweredBeforeTheDatabaseIsTouched) {
  std::remove(db_.Path().c_str());  // any touch of the database would fail with another code
  KtHandle<LocDownload> empty;
  EXPECT_EQ(-3, NET_MOD::AddDownTask(empty));
  EXPECT_EQ(0, NET_MOD::GetDownTaskByTime(empty));
  EXPECT_EQ(0, NET_MOD::GetTaskByID(1, empty));
}

TEST_F(NetModTest, TextValuesRoundTripThroughEveryTextColumn) {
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
      task.operator->()->*column.member = value;
      const int id = Add(task);
      EXPECT_EQ(value, Column(id, column.column)) << column.column << ": " << value;

      KtHandle<LocDownload> read(new LocDownload);
      ASSERT_EQ(1, NET_MOD::GetTaskByID(id, read));
      EXPECT_EQ(value, read.operator->()->*column.member) << column.column << ": " << value;
    }
  }
  EXPECT_EQ("table", db_.Value("select type from sqlite_master where name = 'loc_download'"));
}

TEST_F(NetModTest, AddDownTaskRefusesATextThatHoldsANulByte) {
  for (const auto& column : kWrittenTextColumns) {
    KtHandle<LocDownload> task(new LocDownload);
    task.operator->()->*column.member = std::string("cut\0here", 8);
    EXPECT_EQ(-1, NET_MOD::AddDownTask(task)) << column.column;
  }
  EXPECT_EQ("0", db_.Value("select count(*) from loc_download"));
}

TEST_F(NetModTest, ReadersFillEveryMemberFromTheRow) {
  InsertRawTask();
  KtHandle<LocDownload> byId(new LocDownload);
  ASSERT_EQ(1, NET_MOD::GetTaskByID(41, byId));
  ExpectRawTask(*byId.operator->());

  KtHandle<LocDownload> newest(new LocDownload);
  ASSERT_EQ(1, NET_MOD::GetDownTaskByTime(newest));
  ExpectRawTask(*newest.operator->());

  TaskList tasks;
  ASSERT_EQ(1, NET_MOD::GetRealTask(1, tasks));
  ExpectRawTask(*tasks[0].operator->());
  SetStatus(41, 0);
  ASSERT_EQ(1, NET_MOD::GetRetryTask(1, tasks));
  ExpectRawTask(*tasks[0].operator->());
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
  EXPECT_EQ(3, NET_MOD::GetRealTask(5, tasks));  // nothing is waiting any more
}

TEST_F(NetModTest, GetRealTaskTakesOnlyWaitingTasks) {
  int ids[5];
  const int kStatuses[] = {1, 2, 3, 7, 0};
  for (int i = 0; i < 5; ++i) {
    ids[i] = AddWaiting();
    SetStatus(ids[i], kStatuses[i]);
  }
  TaskList tasks;
  ASSERT_EQ(1, NET_MOD::GetRealTask(-1, tasks));
  EXPECT_EQ(ids[4], tasks[0]->id);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(kStatuses[i], Status(ids[i]));
}

TEST_F(NetModTest, LimitZeroHandsOutNothingAndANegativeLimitEverything) {
  for (int i = 0; i < 4; ++i) AddWaiting();
  TaskList tasks(2);
  EXPECT_EQ(2, NET_MOD::GetRealTask(0, tasks));
  EXPECT_EQ(0, NET_MOD::GetRetryTask(0, tasks));
  EXPECT_TRUE(tasks.empty());
  EXPECT_EQ("4", db_.Value("select count(*) from loc_download where status = 0"));

  EXPECT_EQ(4, NET_MOD::GetRealTask(-1, tasks));
  EXPECT_EQ("4", db_.Value("select count(*) from loc_download where status = 1"));
}

TEST_F(NetModTest, GetRetryTaskClearsTheVectorAndTakesOnlyTasksWithRetriesLeft) {
  const int none = Add(TaskWithRetry(0));
  const int negative = Add(TaskWithRetry(-2));
  const int one = Add(TaskWithRetry(1));
  const int finished = Add(TaskWithRetry(5));
  SetStatus(finished, 3);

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
  EXPECT_EQ(2, NET_MOD::GetRealTask(10, tasks));
}

TEST_F(NetModTest, ATaskWhoseMarkingFailsIsNotHandedOut) {
  AddWaiting();
  AddWaiting();
  db_.Exec(
      "create trigger refuse_update before update on loc_download "
      "begin select raise(abort, 'refused'); end");
  const auto before = Table();
  TaskList tasks(1);
  EXPECT_EQ(1, NET_MOD::GetRealTask(10, tasks));
  EXPECT_EQ(0, NET_MOD::GetRetryTask(10, tasks));
  Add(TaskWithRetry(2));
  EXPECT_EQ(0, NET_MOD::GetRetryTask(10, tasks));
  EXPECT_TRUE(tasks.empty());
  EXPECT_EQ("0", db_.Value("select count(*) from loc_download where status <> 0"));
  EXPECT_EQ(before, db_.Rows("select * from loc_download where id <= 2 order by id"));
}

TEST_F(NetModTest, GetDownTaskByTimeCopiesTheNewestWaitingTaskAndLeavesItWaiting) {
  KtHandle<LocDownload> task = FullTask();
  EXPECT_EQ(-1, NET_MOD::GetDownTaskByTime(task));
  EXPECT_EQ("down-1", task->down);  // untouched
  EXPECT_EQ(77, task->id);

  AddWaiting();
  const int newest = Add(TaskWithRetry(9));
  const int handedOut = AddWaiting();
  SetStatus(handedOut, 1);
  ASSERT_EQ(1, NET_MOD::GetDownTaskByTime(task));
  EXPECT_EQ(newest, task->id);
  EXPECT_EQ(9, task->retry);
  EXPECT_EQ("", task->down);
  EXPECT_EQ("", task->stop);  // never finished: NULL reads as ""
  EXPECT_EQ(0, Status(newest));
}

TEST_F(NetModTest, GetTaskByIdReadsATaskInAnyStatus) {
  const int id = Add(TaskWithRetry(4));
  ASSERT_EQ(1, NET_MOD::ResetFinishTime(static_cast<unsigned int>(id)));
  KtHandle<LocDownload> task = FullTask();
  ASSERT_EQ(1, NET_MOD::GetTaskByID(id, task));
  EXPECT_EQ(id, task->id);
  EXPECT_EQ(3, task->status);
  EXPECT_EQ(4, task->retry);
  EXPECT_NE("", task->stop);

  KtHandle<LocDownload> untouched = FullTask();
  EXPECT_EQ(0, NET_MOD::GetTaskByID(id + 1, untouched));
  EXPECT_EQ(77, untouched->id);
  EXPECT_EQ("caller's stop", untouched->stop);
}

TEST_F(NetModTest, GetDownTaskByPriorityDoesNothing) {
  AddWaiting();
  std::remove(db_.Path().c_str());
  const KtHandle<LocDownload> kept = FullTask();
  TaskList tasks = {kept, KtHandle<LocDownload>()};
  EXPECT_EQ(1, NET_MOD::GetDownTaskByPriority(tasks));
  ASSERT_EQ(2u, tasks.size());
  EXPECT_EQ(kept.operator->(), tasks[0].operator->());
  EXPECT_TRUE(tasks[1].IsEmpty());
}

TEST_F(NetModTest, ResetDownStatusWritesAnyStatusToAnExistingTask) {
  const int id = AddWaiting();
  const unsigned int uid = static_cast<unsigned int>(id);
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
  EXPECT_EQ(0, NET_MOD::DecRetryTimes(uid));
  EXPECT_EQ("0", Column(id, "retry"));
  EXPECT_EQ(0, Status(id));
}

TEST_F(NetModTest, DecRetryTimesWritesNothingWithoutARetryLeft) {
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

  const int kBefore[] = {0, 1, 2, 3, 7, -1};
  const int kAfter[] = {0, 0, 0, 3, 0, 0};
  int ids[6];
  for (int i = 0; i < 6; ++i) {
    ids[i] = Add(TaskWithRetry(i));
    db_.Exec("update loc_download set status = " + std::to_string(kBefore[i]) +
             ", stop = 'stop', fail = 4 where id = " + std::to_string(ids[i]));
  }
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
struct FailureCase {
  const char* name;
  int (*call)();
  int openFailed;
  int statementFailed;
};

int CallAdd() { return NET_MOD::AddDownTask(FullTask()); }
int CallGetReal() {
  TaskList tasks(2);
  const int result = NET_MOD::GetRealTask(5, tasks);
  return tasks.size() == 2 ? result : 100;  // the vector must stay as it was
}
int CallGetRetry() {
  TaskList tasks(2);
  const int result = NET_MOD::GetRetryTask(5, tasks);
  return tasks.empty() ? result : 100;  // cleared on every path
}
int CallByTime() {
  KtHandle<LocDownload> task = FullTask();
  const int result = NET_MOD::GetDownTaskByTime(task);
  return task->id == 77 && task->down == "down-1" ? result : 100;
}
int CallById() {
  KtHandle<LocDownload> task = FullTask();
  const int result = NET_MOD::GetTaskByID(1, task);
  return task->id == 77 && task->down == "down-1" ? result : 100;
}
int CallResetStatus() { return NET_MOD::ResetDownStatus(1, 3); }
int CallFinish() { return NET_MOD::ResetFinishTime(1); }
int CallDecRetry() { return NET_MOD::DecRetryTimes(1); }
int CallIncFail() { return NET_MOD::IncFailTimes(1); }
int CallResetDb() { return NET_MOD::ResetDbStatus(); }
int CallSetFileMark() { return NET_MOD::SetFileMark(1, 1, 1, 1); }

const FailureCase kFailureCases[] = {
    {"AddDownTask", CallAdd, -2, -1},         {"GetRealTask", CallGetReal, -2, -1},
    {"GetRetryTask", CallGetRetry, -2, -1},   {"GetDownTaskByTime", CallByTime, -2, -1},
    {"GetTaskByID", CallById, -2, 0},         {"ResetDownStatus", CallResetStatus, 0, 0},
    {"ResetFinishTime", CallFinish, 0, 0},    {"DecRetryTimes", CallDecRetry, 0, 0},
    {"IncFailTimes", CallIncFail, 0, 0},      {"ResetDbStatus", CallResetDb, 0, 0},
    {"SetFileMark", CallSetFileMark, -2, -1},
};

TEST_F(NetModTest, EveryCallReportsAFailedOpen) {
  Add(TaskWithRetry(3));
  std::remove(db_.Path().c_str());
  for (const FailureCase& c : kFailureCases) EXPECT_EQ(c.openFailed, c.call()) << c.name;
}

TEST_F(NetModTest, EveryCallReportsAFailedStatement) {
  Add(TaskWithRetry(3));
  db_.Exec("alter table loc_download rename to loc_download_elsewhere");
  for (const FailureCase& c : kFailureCases) EXPECT_EQ(c.statementFailed, c.call()) << c.name;
  db_.Exec("alter table loc_download_elsewhere rename to loc_download");
  EXPECT_EQ("0|3|NULL", db_.Value("select status || '|' || retry || '|' || ifnull(stop, 'NULL') "
                                  "from loc_download"));
}

TEST_F(NetModTest, UpdatesThatFailReportFailureAndChangeNothing) {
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

// The digests of `data` as an independent implementation gives them, in the
// forms the queue stores: MD5 lower-case, SHA-1 upper-case hexadecimal, the
// CRC-32's 32 bits as a signed decimal.
std::string Hex(const std::string& data, const EVP_MD* algorithm, bool upper) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(data.data(), data.size(), digest, &length, algorithm, nullptr);
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    char pair[3];
    std::snprintf(pair, sizeof(pair), upper ? "%02X" : "%02x", digest[i]);
    hex += pair;
  }
  return hex;
}
std::string Md5Of(const std::string& data) { return Hex(data, EVP_md5(), false); }
std::string Sha1Of(const std::string& data) { return Hex(data, EVP_sha1(), true); }
std::uint32_t Crc32Of(const std::string& data) {
  return static_cast<std::uint32_t>(
      ::crc32(0L, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}
std::string SignedText(std::uint32_t bits) {
  return std::to_string(static_cast<std::int32_t>(bits));
}

std::string Bytes(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + 7) % 256);
  return bytes;
}

class SetFileMarkTest : public NetModTest {
 protected:
  // A task for the file `lurl` whose digest columns hold earlier values.
  int AddTaskFor(const std::string& lurl) {
    KtHandle<LocDownload> task(new LocDownload);
    task->lurl = lurl;
    task->md5 = "earlier md5";
    task->sha1 = "earlier sha1";
    task->crc32 = 99;
    return Add(task);
  }
  std::string File(const std::string& name, const std::string& bytes) const {
    const std::string path = db_.Directory() + "/" + name;
    WriteFileBytes(path, bytes);
    return path;
  }
  std::string Marks(int id) const {
    return db_.Value("select md5 || '|' || sha1 || '|' || crc32 from loc_download where id = " +
                     std::to_string(id));
  }
};

TEST_F(SetFileMarkTest, StoresTheDigestsOfTheWholeFile) {
  const size_t kSizes[] = {0, 1, 1023, 1024, 1025, 2048, 5000};
  for (const size_t size : kSizes) {
    const std::string bytes = Bytes(size);
    const int id = AddTaskFor(File("file-" + std::to_string(size), bytes));
    EXPECT_EQ(3, NET_MOD::SetFileMark(id, 1, 1, 1)) << size;
    EXPECT_EQ(Md5Of(bytes) + "|" + Sha1Of(bytes) + "|" + SignedText(Crc32Of(bytes)), Marks(id))
        << size;
  }
  // The empty file: the digests of the empty message and a CRC-32 of 0.
  EXPECT_EQ("d41d8cd98f00b204e9800998ecf8427e|DA39A3EE5E6B4B0D3255BFEF95601890AFD80709|0",
            Marks(1));
}

TEST_F(SetFileMarkTest, WritesOnlyTheChosenDigestsAndCountsThem) {
  const std::string bytes = Bytes(100);
  const std::string path = File("chosen", bytes);
  const std::string md5 = Md5Of(bytes);
  const std::string sha1 = Sha1Of(bytes);
  const std::string crc = SignedText(Crc32Of(bytes));
  const struct {
    int md5, sha1, crc32;
    int written;
    std::string marks;
  } kCases[] = {
      {1, 0, 0, 1, md5 + "|earlier sha1|99"},          {0, 1, 0, 1, "earlier md5|" + sha1 + "|99"},
      {0, 0, 1, 1, "earlier md5|earlier sha1|" + crc}, {5, 0, -1, 2, md5 + "|earlier sha1|" + crc},
      {0, 1, 1, 2, "earlier md5|" + sha1 + "|" + crc}, {-7, 2, 0, 2, md5 + "|" + sha1 + "|99"},
      {1, 1, 1, 3, md5 + "|" + sha1 + "|" + crc},
  };
  for (const auto& c : kCases) {
    const int id = AddTaskFor(path);
    SetStatus(id, 1);
    const auto others =
        db_.Rows("select status, start, stop, retry, fail, lurl from loc_download where id = " +
                 std::to_string(id));
    EXPECT_EQ(c.written, NET_MOD::SetFileMark(id, c.md5, c.sha1, c.crc32)) << c.marks;
    EXPECT_EQ(c.marks, Marks(id));
    EXPECT_EQ(others, db_.Rows("select status, start, stop, retry, fail, lurl from loc_download "
                               "where id = " +
                               std::to_string(id)));
  }
}

TEST_F(SetFileMarkTest, BuildsOneUpdateEndingWithTheLastValue) {
  const std::string bytes = "123456789";
  const std::string path = File("digits", bytes);
  for (int i = 0; i < 7; ++i) AddTaskFor(path);
  StatementRecorder recorder;
  EXPECT_EQ(2, NET_MOD::SetFileMark(7, 0, 1, 1));
  EXPECT_EQ((std::vector<std::string>{"select lurl from loc_download where id = 7 ",
                                      "update loc_download set sha1 = '" + Sha1Of(bytes) +
                                          "', crc32 = -873187034 where id = 7"}),
            recorder.Take());
  EXPECT_EQ(1, NET_MOD::SetFileMark(7, 0, 0, 1));
  EXPECT_EQ((std::vector<std::string>{"select lurl from loc_download where id = 7 ",
                                      "update loc_download set crc32 = -873187034 where id = 7"}),
            recorder.Take());
  EXPECT_EQ(1, NET_MOD::SetFileMark(7, 1, 0, 0));
  EXPECT_EQ((std::vector<std::string>{
                "select lurl from loc_download where id = 7 ",
                "update loc_download set md5 = '" + Md5Of(bytes) + "' where id = 7"}),
            recorder.Take());
}

TEST_F(SetFileMarkTest, ACrcWithItsTopBitSetIsStoredNegativeAndReadsBackAsTheSameBits) {
  const std::string bytes = "123456789";
  ASSERT_EQ(0xCBF43926u, Crc32Of(bytes));
  const int id = AddTaskFor(File("digits", bytes));
  EXPECT_EQ(1, NET_MOD::SetFileMark(id, 0, 0, 1));
  EXPECT_EQ("-873187034", Column(id, "crc32"));
  KtHandle<LocDownload> task(new LocDownload);
  ASSERT_EQ(1, NET_MOD::GetTaskByID(id, task));
  EXPECT_EQ(0xCBF43926u, static_cast<std::uint32_t>(task->crc32));
}

TEST_F(SetFileMarkTest, AFileThatCannotBeReadIsMarkedEmpty) {
  const std::string directory = db_.Directory() + "/a-directory";
  ASSERT_EQ(0, mkdir(directory.c_str(), 0700));
  const std::string fifo = db_.Directory() + "/a-fifo";
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  const std::string kPaths[] = {
      db_.Directory() + "/no-such-file",
      directory,
      fifo,  // opening it for reading must not wait for a writer
      "/" + std::string(300, 'x'),
  };
  for (const std::string& path : kPaths) {
    const int id = AddTaskFor(path);
    EXPECT_EQ(3, NET_MOD::SetFileMark(id, 1, 1, 1)) << path;
    EXPECT_EQ("||0", Marks(id)) << path;
  }
}

TEST_F(SetFileMarkTest, ThePathGoesToTheFileUnchanged) {
  const std::string bytes = Bytes(3000);
  const int id = AddTaskFor(File("it's \"quoted\" %s.bin", bytes));
  EXPECT_EQ(3, NET_MOD::SetFileMark(id, 1, 1, 1));
  EXPECT_EQ(Md5Of(bytes) + "|" + Sha1Of(bytes) + "|" + SignedText(Crc32Of(bytes)), Marks(id));
}

TEST_F(SetFileMarkTest, WritesNothingWithoutATaskOrAFile) {
  const int named = AddTaskFor(File("some", "x"));
  const int empty = AddTaskFor("");
  db_.Exec("insert into loc_download(id, md5) values(50, 'earlier md5')");  // lurl NULL
  const auto before = Table();
  EXPECT_EQ(0, NET_MOD::SetFileMark(empty, 1, 1, 1));
  EXPECT_EQ(0, NET_MOD::SetFileMark(50, 1, 1, 1));
  EXPECT_EQ(0, NET_MOD::SetFileMark(named + 100, 1, 1, 1));
  EXPECT_EQ(-3, NET_MOD::SetFileMark(named, 0, 0, 0));
  EXPECT_EQ(before, Table());

  db_.Exec(
      "create trigger refuse_update before update on loc_download "
      "begin select raise(abort, 'refused'); end");
  EXPECT_EQ(-1, NET_MOD::SetFileMark(named, 1, 1, 1));
  EXPECT_EQ(before, Table());

  std::remove(db_.Path().c_str());
  EXPECT_EQ(-3, NET_MOD::SetFileMark(named, 0, 0, 0));  // answered before any open
}

}  // namespace
