// Names a database made by the client's set-up and runs a few calls: the
// event upload cycle, then a transfer task that is queued, handed out,
// marked with its file's digests and finished. Each line gives the call,
// what it returned and what that means; the last line says whether every
// call went as this example expects, which the exit status repeats.
//
//   lorvex_example <database file>
//
// The database should be fresh: the example expects to find only what it
// stored itself. It writes the transfer's local file beside the database.

#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include <lorvex/lorvex.h>

namespace {

// One result code of a call and what it means.
struct Outcome {
  int code;
  const char* meaning;
};

// What `result` means among the call's `outcomes`.
std::string MeaningOf(int result, std::initializer_list<Outcome> outcomes) {
  for (const Outcome& outcome : outcomes) {
    if (outcome.code == result) return outcome.meaning;
  }
  return "a code this call does not give";
}

// Prints one line per call and counts those that did not go as expected.
class Report {
 public:
  void Call(const std::string& call, int result, int expected, const std::string& meaning) {
    Check(call + " = " + std::to_string(result), result == expected,
          meaning + (result == expected ? "" : " (expected " + std::to_string(expected) + ")"));
  }

  // A value read back, with what it should be.
  void Check(const std::string& what, bool as_expected, const std::string& meaning) {
    ++m_checks;
    if (!as_expected) ++m_unexpected;
    std::printf("%s%s: %s\n", as_expected ? "" : "UNEXPECTED: ", what.c_str(), meaning.c_str());
  }

  // The closing line; the exit status.
  int Close() const {
    if (m_unexpected == 0) {
      std::printf("all %d results went as the example expects\n", m_checks);
      return 0;
    }
    std::printf("%d of %d results did not go as the example expects\n", m_unexpected, m_checks);
    return 1;
  }

 private:
  int m_checks = 0;
  int m_unexpected = 0;
};

// The standard check values of the digests, for the text "123456789".
constexpr char kTransferText[] = "123456789";
constexpr char kTransferMd5[] = "25f9e794323b453885f5181f1b624d0b";
constexpr char kTransferSha1[] = "F7C3BC1D808E04732ADF679965CCC34CA7AE3441";
constexpr int kTransferCrc32 = -873187034;  // 0xCBF43926, its 32 bits as a signed int

// "1 task", "3 tasks".
std::string Count(int count, const std::string& noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <database file>\n", argv[0]);
    return 2;
  }
  const std::string path = argv[1];
  const std::string transfer = path + ".transfer";
  if (!(std::ofstream(transfer, std::ios::binary) << kTransferText)) {
    std::fprintf(stderr, "cannot write %s\n", transfer.c_str());
    return 2;
  }
  const char* const kCannotOpen = "the database cannot be opened";
  Report report;

  const int named = DB_OPER::SetDBFilePath(path);
  report.Call("DB_OPER::SetDBFilePath(\"" + path + "\")", named, 1,
              MeaningOf(named, {{1, "taken: every later call of this process opens this file"},
                                {0, "refused: the path is empty or names nothing"}}));
  const int deleted = DB_OPER::ExecuteSqlCmd("delete from sec_event");
  report.Call(
      "DB_OPER::ExecuteSqlCmd(\"delete from sec_event\")", deleted, 0,
      MeaningOf(deleted,
                {{0, "the statement ran"}, {1, "the statement failed"}, {-1, kCannotOpen}}));
  const int missing = DB_OPER::ExecuteSqlCmd("select * from no_such_table");
  report.Call("DB_OPER::ExecuteSqlCmd(\"select * from no_such_table\")", missing, 1,
              MeaningOf(missing, {{0, "the statement ran"},
                                  {1, "failed as intended, because the table does not exist"},
                                  {-1, kCannotOpen}}));

  // The event upload cycle: a module adds an event, the reporting side takes
  // every waiting event, delivers it, marks it and deletes the marked ones.
  KtHandle<Local_DB::SecEvent> event(new Local_DB::SecEvent);
  event->evt_type_id = 101;
  event->evt_time = "2024-05-06 07:08:09";
  event->evt_content = "USB storage device can't be mounted";
  event->pl2 = 5000000000LL;
  const std::initializer_list<Outcome> kAddOutcomes = {
      {1, "stored"},
      {-3, "refused as intended, because the handle holds no event"},
      {-2, kCannotOpen},
      {-1, "the insert failed"}};
  const int added = EVENT_LOG::AddSecEventByModID(3, event);
  report.Call("EVENT_LOG::AddSecEventByModID(3, event)", added, 1, MeaningOf(added, kAddOutcomes));
  const int refused = EVENT_LOG::AddSecEventByModID(3, KtHandle<Local_DB::SecEvent>());
  report.Call("EVENT_LOG::AddSecEventByModID(3, empty handle)", refused, -3,
              MeaningOf(refused, kAddOutcomes));

  const std::initializer_list<Outcome> kTakeOutcomes = {
      {0, "found none: no event waits for upload"}, {-2, kCannotOpen}, {-1, "the query failed"}};
  std::vector<KtHandle<Local_DB::SecEvent>> waiting;
  const int found = EVENT_LOG::GetSecEventNoUpload(waiting);
  report.Call("EVENT_LOG::GetSecEventNoUpload(waiting)", found, 1,
              found > 0 ? "found " + Count(found, "event") + " waiting for upload"
                        : MeaningOf(found, kTakeOutcomes));
  for (const KtHandle<Local_DB::SecEvent>& e : waiting) {
    // Deliver e to the server here; mark it only once it was delivered.
    const int marked = EVENT_LOG::UpdateSecEventStatus(e->evt_id);
    report.Call(
        "EVENT_LOG::UpdateSecEventStatus(" + std::to_string(e->evt_id) + ") for \"" +
            e->evt_content + "\"",
        marked, 0,
        MeaningOf(marked,
                  {{0, "marked as delivered"}, {-2, kCannotOpen}, {-1, "the update failed"}}));
  }
  const int cleared = EVENT_LOG::DeleteSecEventUploaded();
  report.Call("EVENT_LOG::DeleteSecEventUploaded()", cleared, 0,
              MeaningOf(cleared, {{0, "every event marked as delivered is deleted"},
                                  {-2, kCannotOpen},
                                  {-1, "the delete failed"}}));
  std::vector<KtHandle<Local_DB::SecEvent>> left;
  const int left_count = EVENT_LOG::GetSecEventNoUpload(left);
  report.Call("EVENT_LOG::GetSecEventNoUpload(left)", left_count, 0,
              left_count > 0 ? "found " + Count(left_count, "event") + " still waiting"
                             : MeaningOf(left_count, kTakeOutcomes));

  // A transfer task: queued, handed out, its file marked, finished.
  KtHandle<Local_DB::LocDownload> task(new Local_DB::LocDownload);
  task->lurl = transfer;
  task->rurl = "https://server.example/upload/report.bin";
  task->retry = 3;
  const int queued = NET_MOD::AddDownTask(task);
  report.Call("NET_MOD::AddDownTask(task)", queued, 1,
              MeaningOf(queued, {{1, "queued, waiting to be handed out"},
                                 {-3, "refused: the handle holds no task"},
                                 {-2, kCannotOpen},
                                 {-1, "the insert failed"}}));

  std::vector<KtHandle<Local_DB::LocDownload>> tasks;
  const int taken = NET_MOD::GetRealTask(1, tasks);
  report.Call("NET_MOD::GetRealTask(1, tasks)", taken, 1,
              taken > 0 ? "handed out " + Count(taken, "task") + ", marked as handed out"
                        : MeaningOf(taken, {{0, "found none: no task waits"},
                                            {-2, kCannotOpen},
                                            {-1, "the query failed"}}));
  if (taken < 1) return report.Close();
  const int id = tasks[0]->id;
  const std::string id_text = std::to_string(id);

  const int digests = NET_MOD::SetFileMark(id, 1, 1, 1);
  report.Call("NET_MOD::SetFileMark(" + id_text + ", 1, 1, 1)", digests, 3,
              MeaningOf(digests, {{3, "three digests of the task's file written"},
                                  {2, "two digests written"},
                                  {1, "one digest written"},
                                  {0, "no task has that id, or its file name is empty"},
                                  {-3, "refused: no digest was asked for"},
                                  {-2, kCannotOpen},
                                  {-1, "a statement failed"}}));
  const int finished = NET_MOD::ResetDownStatus(static_cast<unsigned int>(id), 3);
  report.Call("NET_MOD::ResetDownStatus(" + id_text + ", 3)", finished, 1,
              MeaningOf(finished, {{1, "finished: status 3 and the time it stopped written"},
                                   {0, "not written: no such task, or a statement failed"}}));

  KtHandle<Local_DB::LocDownload> done(new Local_DB::LocDownload);
  const int read = NET_MOD::GetTaskByID(id, done);
  report.Call("NET_MOD::GetTaskByID(" + id_text + ", done)", read, 1,
              MeaningOf(read, {{1, "found and copied into the record"},
                               {0, "not found, or the query failed"},
                               {-2, kCannotOpen}}));
  report.Check("  status " + std::to_string(done->status) + ", stop \"" + done->stop + "\"",
               done->status == 3 && !done->stop.empty(), "finished, with the time it stopped");
  report.Check(
      "  md5 " + done->md5 + ", sha1 " + done->sha1 + ", crc32 " + std::to_string(done->crc32),
      done->md5 == kTransferMd5 && done->sha1 == kTransferSha1 && done->crc32 == kTransferCrc32,
      std::string("the digests of the file's text \"") + kTransferText + "\"");
  return report.Close();
}
