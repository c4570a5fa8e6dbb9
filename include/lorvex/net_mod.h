#ifndef LORVEX_NET_MOD_H_
#define LORVEX_NET_MOD_H_

// The queue of file transfer tasks of the client's network module (table
// loc_download, one row per task).
//
// A task's status is 0 while it waits, 1 once it has been handed out and 3
// when it is finished; any other value is a state of the caller's own. Every
// call opens its own connection, runs its statements one by one (each takes
// effect on its own; there are no transactions) and closes it again. Taking
// tasks is a select followed by a marking of each task by id, so two callers
// that select at the same moment may both be handed the same task. No call
// removes a row.
//
// Ids are the database's: AddDownTask leaves them to it, and a larger id is
// a newer task.

#include <string>
#include <vector>

#include "lorvex/local_db.h"

namespace Local_DB {

// One transfer task, one member per column of loc_download. Members marked
// "for the caller" are stored when the task is added and given back
// unchanged; the queue never looks at them. user and pass are stored and
// returned exactly as given (the transfer needs them back); the library
// never writes them anywhere else.
struct LORVEX_EXPORT LocDownload : public KtObject {
  static constexpr const char kRecordName[] = "Local_DB::LocDownload";
  ~LocDownload() override;

  int id = 0;              // given by the database
  std::string down;        // for the caller
  std::string upload;      // for the caller
  std::string lurl;        // path of the local file that SetFileMark digests
  std::string rurl;        // for the caller
  int type = 0;            // for the caller
  std::string proto;       // for the caller
  int retry = 0;           // retries left; GetRetryTask takes only tasks above 0
  int delay = 0;           // for the caller
  int status = 0;          // 0 waiting, 1 handed out, 3 finished, else the caller's own
  std::string start;       // local time the task was added, "%Y-%m-%d %H:%M:%S"
  std::string stop;        // local time the task finished; "" until then
  int fail = 0;            // failures counted
  int proxy = 0;           // for the caller
  std::string ip;          // for the caller
  std::string port;        // for the caller (text, not a number)
  std::string user;        // for the caller
  std::string pass;        // for the caller
  int sid = 0;             // for the caller
  int tid = 0;             // for the caller
  std::string guid;        // for the caller
  int ipc = 0;             // for the caller
  std::string filename;    // for the caller
  std::string sha1;        // SHA-1 of the local file, 40 upper-case hex digits
  std::string md5;         // MD5 of the local file, 32 lower-case hex digits
  int crc32 = 0;           // CRC-32 of the local file, its 32 bits as a signed int
  int WindowHandle = 0;    // for the caller
  int WindowMessage = 0;   // for the caller
  int SessionId = 0;       // for the caller
  std::string UserName;    // for the caller
  std::string TaskGuid;    // for the caller
  std::string ClientGUID;  // for the caller
  int MsgType = 0;         // for the caller
};

}  // namespace Local_DB

namespace NET_MOD {

// Queues `task` as a new waiting task: every member but id, status, start
// and stop is stored as given; status becomes 0, start the current local
// time, stop stays unset and the database gives the id. The caller's record
// is not changed and the new id is not returned.
// Returns 1 when added; -3 for an empty handle (nothing else happens); -2
// when the database cannot be opened; -1 when the insert fails, which
// includes a text member holding a NUL byte (a statement cannot carry it).
LORVEX_EXPORT int AddDownTask(const KtHandle<Local_DB::LocDownload>& task);

// Hand out waiting tasks, at most `limit` of them (a negative limit means
// no limit), in the order in which the database returns them. Each task is
// marked handed out (status 1, through ResetDownStatus) before it is
// returned; its record still shows the status read, 0. A task whose marking
// fails is not returned and its row is not changed.
//
// GetRealTask takes every waiting task and APPENDS to `tasks` without
// clearing it; it returns the size of `tasks` afterwards (earlier elements
// included).
// GetRetryTask takes only waiting tasks whose retry is above 0; it CLEARS
// `tasks` first, on every path, and returns the number handed out.
// Both return -2 when the database cannot be opened and -1 when the select
// fails, leaving `tasks` as it was (GetRetryTask: empty).
LORVEX_EXPORT int GetRealTask(int limit, std::vector<KtHandle<Local_DB::LocDownload>>& tasks);
LORVEX_EXPORT int GetRetryTask(int limit, std::vector<KtHandle<Local_DB::LocDownload>>& tasks);

// Copies the newest waiting task (the highest id with status 0) into the
// record that `task` holds, without changing its status. Returns 1 when
// copied; 0 for an empty handle; -2 when the database cannot be opened; -1
// when the select fails or no task waits. On every failure the record is
// left as it was.
LORVEX_EXPORT int GetDownTaskByTime(KtHandle<Local_DB::LocDownload>& task);

// Kept for callers that ask for tasks by priority, which the queue does not
// keep: returns 1 and touches neither the database nor `tasks`.
LORVEX_EXPORT int GetDownTaskByPriority(std::vector<KtHandle<Local_DB::LocDownload>>& tasks);

// Copies the task `id`, whatever its status, into the record that `task`
// holds. Returns 1 when copied; -2 when the database cannot be opened; 0
// for an empty handle, a failed select or no task with that id, leaving the
// record as it was.
LORVEX_EXPORT int GetTaskByID(int id, KtHandle<Local_DB::LocDownload>& task);

// Sets the status of task `id` to `status`, whatever it was. For status 3
// it then sets stop as ResetFinishTime does; when that fails the call
// returns 0 with status 3 already written and stop unset.
// Returns 1 when written; 0 when the database cannot be opened, no task has
// that id (nothing is written) or a statement fails.
LORVEX_EXPORT int ResetDownStatus(unsigned int id, int status);

// Finishes task `id`: status 3 and stop the current local time, whatever
// its status was. Returns 1 when written; 0 when the database cannot be
// opened, no task has that id (nothing is written) or the update fails.
LORVEX_EXPORT int ResetFinishTime(unsigned int id);

// Uses up one retry of task `id`, if it has one left (retry at least 1).
// Returns 1 when retry went down by one; 0 when the database cannot be
// opened, the select fails, no task has that id, retry is below 1 (nothing
// is written) or the update fails. The test and the decrement are separate
// statements: two callers racing for a task's last retry may both succeed.
LORVEX_EXPORT int DecRetryTimes(unsigned int id);

// Counts one more failure of task `id` (fail goes up by one, in one
// statement, so concurrent calls each count). Returns 1 when counted; 0
// when the database cannot be opened, the select fails, no task has that id
// or the update fails.
LORVEX_EXPORT int IncFailTimes(unsigned int id);

// Puts every task that is neither waiting nor finished (handed out, or in a
// state of the caller's own) back to waiting; nothing but status changes.
// Returns 1 when the statement ran, also when it changed no row; 0 when the
// database cannot be opened or the statement fails.
LORVEX_EXPORT int ResetDbStatus();

// Stores digests of the local file of task `id` (its lurl) in the task's
// row: the MD5 when `md5` is non-zero, the SHA-1 when `sha1` is non-zero
// and the CRC-32 when `crc32` is non-zero, in one update; the other columns
// keep their values. A file that cannot be read (none, a directory, a FIFO,
// a path of 260 bytes or more) is no failure: its digests are "", "" and 0
// and are stored and counted like any others.
// Returns the number of digests written (1 to 3); -3 when all three flags
// are 0 (nothing else happens); -2 when the database cannot be opened; -1
// when the select or the update fails; 0 when no task has that id or its
// lurl is empty. Nothing is written on any of these.
LORVEX_EXPORT int SetFileMark(int id, int md5, int sha1, int crc32);

}  // namespace NET_MOD

#endif  // LORVEX_NET_MOD_H_
