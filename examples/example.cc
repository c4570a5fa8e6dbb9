// Names a database made by the client's set-up and runs a few calls,
// printing what each returned.
//
//   lorvex_example <database file>

#include <lorvex.h>

#include <cstdio>
#include <string>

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
  return 0;
}
