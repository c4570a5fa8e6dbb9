// Uses the library as a client module does, through the umbrella header.
#include <lorvex.h>

#include <cstdio>

int main() {
  // No database is named yet: opening must fail, and an empty handle is
  // refused before any database work.
  const int executed = DB_OPER::ExecuteSqlCmd("select 1");
  const int refused = DB_OPER::SetDBFilePath("");
  if (executed != -1 || refused != 0) {
    std::printf("unexpected results: %d %d\n", executed, refused);
    return 1;
  }
  std::printf("consumer ok\n");
  return DllMain(nullptr, 0, nullptr) == TRUE ? 0 : 1;
}
