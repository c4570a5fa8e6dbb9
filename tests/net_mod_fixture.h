#ifndef LORVEX_TESTS_NET_MOD_FIXTURE_H_
#define LORVEX_TESTS_NET_MOD_FIXTURE_H_

// What the tests of the transfer task queue share: tasks with a value in
// every member, a raw task stored past the library, and the fixture that
// adds and inspects tasks.

#include <time.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <lorvex/net_mod.h>

#include "core/record_of.h"
#include "test_database.h"

using Local_DB::LocDownload;
using TaskList = std::vector<KtHandle<LocDownload>>;

inline std::string TimeText(time_t seconds, bool local) {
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
inline bool IsTimeTextBetween(const std::string& text, time_t from, time_t to, bool local = true) {
  for (time_t t = from; t <= to; ++t) {
    if (TimeText(t, local) == text) return true;
  }
  return false;
}

// A task with a value of its own in every member, none of them 0 or "".
inline KtHandle<LocDownload> FullTask() {
  KtHandle<LocDownload> task(new LocDownload);
  LocDownload& t = RecordOf(task);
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

inline KtHandle<LocDownload> TaskWithRetry(int retry) {
  KtHandle<LocDownload> task(new LocDownload);
  task->retry = retry;
  return task;
}

// Adds tasks through the library; reads and writes the rows of loc_download
// past it.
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
inline void ExpectRawTask(const LocDownload& t) {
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

#endif  // LORVEX_TESTS_NET_MOD_FIXTURE_H_
