/*
 * Runs a queue of transfer tasks in the table loc_download, with each row's status as the shared
 * state. A task is added as waiting, marked as handed out when GetRealTask or GetRetryTask returns
 * it, and ends as finished with its stop time stamped; ResetDbStatus puts unfinished tasks back to
 * waiting. GetDownTaskByTime and GetTaskByID only read, and leave the status alone. Functions that
 * touch the table open their own connection, so when one calls another, two are open and the outer
 * one must be idle.
 */
#include "lorvex/net_mod.h"

#include <string>
#include <vector>

#include "core/crc32.h"
#include "core/md5_checksum.h"
#include "core/record_of.h"
#include "core/sha1.h"
#include "core/time_text.h"
#include "stores/lookup.h"
#include "stores/record_reader.h"
#include "stores/statement.h"
#include "stores/store_connection.h"

using Local_DB::LocDownload;

namespace Local_DB {

LocDownload::~LocDownload() = default;

}  // namespace Local_DB

namespace {

// The code here names three states, but ResetDownStatus stores whatever status its caller passes.
// ResetDbStatus treats any value other than 0 and 3 as unfinished.
constexpr int kWaiting = 0;
constexpr int kHandedOut = 1;
constexpr int kFinished = 3;

// Used for reading only. The insert has its own list of 31 columns, these 33 without id and stop,
// so a new column has to be added in both places.
const ColumnBinding<LocDownload> kLocDownloadColumns[] = {
    {"id", &LocDownload::id},
    {"down", &LocDownload::down},
    {"upload", &LocDownload::upload},
    {"lurl", &LocDownload::lurl},
    {"rurl", &LocDownload::rurl},
    {"type", &LocDownload::type},
    {"proto", &LocDownload::proto},
    {"retry", &LocDownload::retry},
    {"delay", &LocDownload::delay},
    {"status", &LocDownload::status},
    {"start", &LocDownload::start},
    {"stop", &LocDownload::stop},
    {"fail", &LocDownload::fail},
    {"proxy", &LocDownload::proxy},
    {"ip", &LocDownload::ip},
    {"port", &LocDownload::port},
    {"user", &LocDownload::user},
    {"pass", &LocDownload::pass},
    {"sid", &LocDownload::sid},
    {"tid", &LocDownload::tid},
    {"guid", &LocDownload::guid},
    {"ipc", &LocDownload::ipc},
    {"filename", &LocDownload::filename},
    {"sha1", &LocDownload::sha1},
    {"md5", &LocDownload::md5},
    {"crc32", &LocDownload::crc32},
    {"WindowHandle", &LocDownload::WindowHandle},
    {"WindowMessage", &LocDownload::WindowMessage},
    {"SessionId", &LocDownload::SessionId},
    {"UserName", &LocDownload::UserName},
    {"TaskGuid", &LocDownload::TaskGuid},
    {"ClientGUID", &LocDownload::ClientGUID},
    {"MsgType", &LocDownload::MsgType},
};

// Readers of the queue keep this exact text: the gap of TABs and blanks
// before "values" is part of it.
constexpr const char kInsertTask[] =
    "insert into loc_download(down, upload, lurl, rurl, type, proto, retry, delay, status, start, "
    "fail, proxy, ip, port, user, pass, sid, tid, guid, filename, sha1, md5, crc32, ipc, "
    "WindowHandle, WindowMessage, SessionId, UserName, TaskGuid, ClientGUID, MsgType) "
    "\t\t\t\t\t  "
    "values('%s', '%s', '%s', '%s', %d, '%s', %d, %d, %d, '%s', %d, %d, '%s', '%s', '%s', '%s', "
    "%d, %d, '%s', '%s', '%s', '%s', %d, %d, %d, %d, %d, '%s', '%s', '%s', %d)";

// Runs `sql` and, when it gives exactly one task, copies it into the record
// that `task` holds; otherwise leaves the record alone.
bool ReadSingleTask(StoreConnection& db, const Statement& sql, KtHandle<LocDownload>& task) {
  // Two or more rows are refused just like none, and a failed query looks the same to the caller.
  if (!QueryExactlyOneRow(db, sql)) return false;
  ReadRecord(db, kLocDownloadColumns, RecordOf(task));
  return true;
}

// Hands out the tasks that `select` finds: each is marked through
// NET_MOD::ResetDownStatus, on a connection of its own while this one is
// idle (its query has run to completion, so it holds no lock), and appended
// to `tasks` only when that marking succeeded.
int HandOutTasks(const Statement& select, std::vector<KtHandle<LocDownload>>& tasks) {
  StoreConnection db;
  if (db.Open() != 0) return -2;
  RecordSet rows;
  if (db.Query(select, rows) != 0) return -1;
  ForEachNewRecord(db, kLocDownloadColumns, [&tasks](const KtHandle<LocDownload>& task) {
    // The record was read before the marking, so its status field still says waiting while the row
    // says handed out. A task whose marking fails is left out of the result.
    if (NET_MOD::ResetDownStatus(static_cast<unsigned int>(task->id), kHandedOut) == 1) {
      tasks.push_back(task);
    }
  });
  // Counts the whole vector, including tasks that the caller already had in it.
  return static_cast<int>(tasks.size());
}

}  // namespace

namespace NET_MOD {

// The caller's status and start are ignored: a new task is stored as waiting, with the current
// time as start.
int AddDownTask(const KtHandle<LocDownload>& task) {
  if (task.IsEmpty()) return -3;
  const LocDownload& t = RecordOf(task);
  // The arguments follow the column list of kInsertTask, not the order of kLocDownloadColumns;
  // ipc, for example, comes after crc32 here.
  const Statement insert = FormatSql(
      kInsertTask, t.down, t.upload, t.lurl, t.rurl, t.type, t.proto, t.retry, t.delay, kWaiting,
      GetCurrentTimeStr().GetStdString(), t.fail, t.proxy, t.ip, t.port, t.user, t.pass, t.sid,
      t.tid, t.guid, t.filename, t.sha1, t.md5, t.crc32, t.ipc, t.WindowHandle, t.WindowMessage,
      t.SessionId, t.UserName, t.TaskGuid, t.ClientGUID, t.MsgType);

  StoreConnection db;
  if (db.Open() != 0) return -2;
  // A text holding a NUL byte makes the statement one that is refused.
  if (db.Execute(insert) != 0) return -1;
  return 1;
}

// Appends to `tasks` without clearing it, and sets no order, so the database chooses which waiting
// tasks fall within the limit.
int GetRealTask(int limit, std::vector<KtHandle<LocDownload>>& tasks) {
  const Statement select =
      FormatSql("select * from loc_download where status = %d limit %d", kWaiting, limit);
  return HandOutTasks(select, tasks);
}

// Takes only waiting tasks with retries left. Handing one out does not use up a retry;
// DecRetryTimes does that.
int GetRetryTask(int limit, std::vector<KtHandle<LocDownload>>& tasks) {
  tasks.clear();
  const Statement select = FormatSql(
      "select * from loc_download where retry > 0 and status = %d limit %d", kWaiting, limit);
  return HandOutTasks(select, tasks);
}

// Gives the waiting task with the highest id. Since it is not marked, a second call can give the
// same one. -1 stands for a failed query as well as for an empty queue.
int GetDownTaskByTime(KtHandle<LocDownload>& task) {
  if (task.IsEmpty()) return 0;
  const Statement select =
      FormatSql("select * from loc_download where status=%d order by id desc limit 1", kWaiting);
  StoreConnection db;
  if (db.Open() != 0) return -2;
  return ReadSingleTask(db, select, task) ? 1 : -1;
}

int GetDownTaskByPriority(std::vector<KtHandle<LocDownload>>& /*tasks*/) { return 1; }

// Finds the task whatever its status. 0 covers an empty handle, an unknown id and a failed query.
int GetTaskByID(int id, KtHandle<LocDownload>& task) {
  if (task.IsEmpty()) return 0;
  const Statement select = FormatSql("select * from loc_download where id = %d limit 1", id);
  StoreConnection db;
  if (db.Open() != 0) return -2;
  return ReadSingleTask(db, select, task) ? 1 : 0;
}

// Returns 1 or 0. The look-up comes first because an update that matches no row still succeeds,
// and an unknown id would then pass as changed.
int ResetDownStatus(unsigned int id, int status) {
  const Statement select =
      FormatSql("select status from loc_download where id = %d ", static_cast<int>(id));
  StoreConnection db;
  if (db.Open() != 0 || !QueryExactlyOneRow(db, select)) return 0;

  // The status is stored before the stop time is stamped, so with status 3 a result of 0 can also
  // mean that the row is already finished but its stop was not written.
  const Statement update =
      FormatSql("Update loc_download Set status=%d where id=%d", status, static_cast<int>(id));
  if (db.Execute(update) != 0) return 0;
  // Finishing also stamps stop; this connection stays open but idle meanwhile.
  if (status == kFinished && ResetFinishTime(id) == 0) return 0;
  return 1;
}

// Writes the finished status along with stop, so calling it on its own also finishes a task.
int ResetFinishTime(unsigned int id) {
  const Statement select =
      FormatSql("select * from loc_download where id = %d ", static_cast<int>(id));
  StoreConnection db;
  if (db.Open() != 0 || !QueryExactlyOneRow(db, select)) return 0;

  const Statement update =
      FormatSql("Update loc_download Set stop='%s', status=%d where id=%d",
                GetCurrentTimeStr().GetStdString(), kFinished, static_cast<int>(id));
  return db.Execute(update) == 0 ? 1 : 0;
}

// Never takes retry below zero through this test: a task with 1 goes to 0 and returns 1, and the
// next call returns 0 and changes nothing. At 0 GetRetryTask no longer picks it.
int DecRetryTimes(unsigned int id) {
  const Statement select =
      FormatSql("select retry from loc_download where id = %d ", static_cast<int>(id));
  StoreConnection db;
  if (db.Open() != 0 || !QueryExactlyOneRow(db, select)) return 0;
  if (db.GetFieldInt("retry") < 1) return 0;

  // The database takes one off the value stored now; the one read above is
  // only the test.
  const Statement update =
      FormatSql("Update loc_download Set retry=retry-1 where id = %d", static_cast<int>(id));
  return db.Execute(update) == 0 ? 1 : 0;
}

int IncFailTimes(unsigned int id) {
  const Statement select =
      FormatSql("select fail from loc_download where id = %d ", static_cast<int>(id));
  StoreConnection db;
  if (db.Open() != 0 || !QueryExactlyOneRow(db, select)) return 0;

  // The addition is done by the database on the stored value, with no upper limit.
  const Statement update =
      FormatSql("Update loc_download Set fail=fail+1 where id = %d", static_cast<int>(id));
  return db.Execute(update) == 0 ? 1 : 0;
}

// Of tasks with status 0, 1 and 3, only the one with 1 changes, and it can then be handed out
// again. Having nothing to reset is still a success.
int ResetDbStatus() {
  const Statement update =
      FormatSql("update loc_download set status = %d where status <> %d and status <> %d", kWaiting,
                kWaiting, kFinished);
  StoreConnection db;
  if (db.Open() != 0) return 0;
  return db.Execute(update) == 0 ? 1 : 0;
}

// The three numbers are switches, not digests: each nonzero one asks for that digest of the file
// named by lurl to be computed and stored.
int SetFileMark(int id, int md5, int sha1, int crc32) {
  if (md5 == 0 && sha1 == 0 && crc32 == 0) return -3;
  const Statement select = FormatSql("select lurl from loc_download where id = %d ", id);
  StoreConnection db;
  if (db.Open() != 0) return -2;
  RecordSet rows;
  if (db.Query(select, rows) != 0) return -1;
  const CStringA path = db.GetFieldValue("lurl");
  // An unknown id and a task without a local path both end here, before any file is read.
  if (path.IsEmpty() || db.GetRowCount() != 1) return 0;

  // The file is read once per digest, with this connection idle. The
  // assignments are joined with ", ".
  Statement assignments;
  // Only the first assignment goes in without a separator. With md5 and crc32 asked for, the text
  // becomes "md5 = '...', crc32 = ...".
  const auto assign = [&assignments](const Statement& assignment) {
    if (!assignments.GetText().IsEmpty()) assignments += ", ";
    assignments += assignment;
  };
  if (md5 != 0) {
    assign(FormatSql("md5 = '%s'", CMD5Checksum::GetFileMD5(path).GetStdString()));
  }
  if (sha1 != 0) {
    assign(FormatSql("sha1 = '%s'", GetFileSHA1(path).GetStdString()));
  }
  if (crc32 != 0) {
    Ccrc32 crc;
    assign(FormatSql("crc32 = %d", crc.GetFileCRC32(path)));
  }
  // The test at the top ensures at least one assignment, so the set list is not empty. All digests
  // go into one update and are stored together or not at all.
  const Statement update =
      "update loc_download set " + assignments + FormatSql(" where id = %d", id);
  if (db.Execute(update) != 0) return -1;
  // Counts the digests written, not the switch values: md5 = 1, sha1 = 0 and crc32 = 5 give 2.
  return (md5 != 0 ? 1 : 0) + (sha1 != 0 ? 1 : 0) + (crc32 != 0 ? 1 : 0);
}

}  // namespace NET_MOD
