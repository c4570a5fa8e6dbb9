// Uses the library as a client module does, through the umbrella header:
// makes a record, calls into the namespaces and catches the library's
// exception, all of which needs the exported classes to link.
#include <cstdio>

#include <lorvex/lorvex.h>

static_assert(LORVEX_VERSION_MAJOR == 1, "built against the headers of another major version");

int main() {
  KtHandle<Local_DB::SecEvent> event(new Local_DB::SecEvent);
  event->evt_content = "consumer";
  const KtHandle<Local_DB::SecEvent> empty;
  bool caught = false;
  try {
    empty->sync = 1;
  } catch (const KtNullHandleException&) {
    caught = true;
  }
  // No database is named yet: opening fails, and an empty handle is refused
  // before any database work.
  const int executed = DB_OPER::ExecuteSqlCmd("select 1");
  const int refused = DB_OPER::SetDBFilePath("");
  const int added = EVENT_LOG::AddSecEventByModID(1, event);
  const int empty_added = EVENT_LOG::AddSecEventByModID(1, empty);
  if (!caught || executed != -1 || refused != 0 || added != -2 || empty_added != -3) {
    std::printf("unexpected results: %d %d %d %d %d\n", caught, executed, refused, added,
                empty_added);
    return 1;
  }
  std::printf("consumer ok\n");
  return DllMain(nullptr, 0, nullptr) == TRUE ? 0 : 1;
}
