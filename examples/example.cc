// Names a database made by the client's set-up and runs a few calls,
// printing what each returned.
//
//   lorvex_example <database file>

#include <lorvex.h>

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <database file>\n", argv[0]);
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
  return 0;
}
