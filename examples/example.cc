// Names a database made by the client's set-up and runs a few calls,
// printing what each returned: the event upload cycle, then a transfer task
// that is queued, taken, marked with its file's digests and finished.
//
//   lorvex_example <database file> <local file of the transfer>

#include <cstdio>
#include <string>
#include <vector>

#include <lorvex/lorvex.h>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <database file> <local file of the transfer>\n", argv[0]);
    return 2;
  }
  const std::string path = argv[1];

  std::printf("DB_OPER::SetDBFilePath(\"%s\") = %d\n", path.c_str(), DB_OPER::SetDBFilePath(path));
  std::printf("DB_OPER::ExecuteSqlCmd(\"delete from sec_event\") = %d\n",
              DB_OPER::ExecuteSqlCmd("delete from sec_event"));
  std::printf("DB_OPER::ExecuteSqlCmd(\"select * from no_such_table\") = %d\n",
              DB_OPER::ExecuteSqlCmd("select * from no_such_table"));

  // The event upload cycle: a module adds an event, the reporting side takes
  // every waiting event, delivers it, marks it and deletes the marked ones.
  KtHandle<Local_DB::SecEvent> event(new Local_DB::SecEvent);
  event->evt_type_id = 101;
  event->evt_time = "2024-05-06 07:08:09";
  event->evt_content = "USB storage device can't be mounted";
  event->pl2 = 5000000000LL;
  std::printf("EVENT_LOG::AddSecEventByModID(3, event) = %d\n",
              EVENT_LOG::AddSecEventByModID(3, event));

  std::vector<KtHandle<Local_DB::SecEvent>> waiting;
  std::printf("EVENT_LOG::GetSecEventNoUpload(waiting) = %d\n",
              EVENT_LOG::GetSecEventNoUpload(waiting));
  for (const KtHandle<Local_DB::SecEvent>& e : waiting) {
    // Deliver e to the server here; mark it only once it was delivered.
    std::printf("  evt_id %d \"%s\": EVENT_LOG::UpdateSecEventStatus = %d\n", e->evt_id,
                e->evt_content.c_str(), EVENT_LOG::UpdateSecEventStatus(e->evt_id));
  }
  std::printf("EVENT_LOG::DeleteSecEventUploaded() = %d\n", EVENT_LOG::DeleteSecEventUploaded());

  // A transfer task: queued, handed out, its file marked, finished.
  KtHandle<Local_DB::LocDownload> task(new Local_DB::LocDownload);
  task->lurl = argv[2];
  task->rurl = "https://server.example/upload/report.bin";
  task->retry = 3;
  std::printf("NET_MOD::AddDownTask(task) = %d\n", NET_MOD::AddDownTask(task));

  std::vector<KtHandle<Local_DB::LocDownload>> tasks;
  const int taken = NET_MOD::GetRealTask(1, tasks);
  std::printf("NET_MOD::GetRealTask(1, tasks) = %d\n", taken);
  if (taken < 1) return 1;
  const int id = tasks[0]->id;
  std::printf("NET_MOD::SetFileMark(%d, 1, 1, 1) = %d\n", id, NET_MOD::SetFileMark(id, 1, 1, 1));
  std::printf("NET_MOD::ResetDownStatus(%d, 3) = %d\n", id,
              NET_MOD::ResetDownStatus(static_cast<unsigned int>(id), 3));

  KtHandle<Local_DB::LocDownload> done(new Local_DB::LocDownload);
  const int found = NET_MOD::GetTaskByID(id, done);
  std::printf("NET_MOD::GetTaskByID(%d, done) = %d: status %d, md5 %s, crc32 %d, stop %s\n", id,
              found, done->status, done->md5.c_str(), done->crc32, done->stop.c_str());
  return 0;
}
