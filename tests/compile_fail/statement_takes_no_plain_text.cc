// Must compile as it stands, and must not compile with any one of the
// STATEMENT_FROM_* macros defined: the stores hand the connection only
// statements made from string literals, FormatSql and ColumnValues, so a
// caller's text cannot reach it unescaped.
#include <string>

#include "stores/statement.h"

int RunStatements(CSQLiteDB& db, const std::string& name) {
  int result = ExecuteStatement(db, "delete from t");
  result += ExecuteStatement(db, FormatSql("delete from t where name = '%s'", name));
  result += ExecuteStatement(db, ColumnValues().Text("name", name).Insert("t"));
  constexpr char kConstant[] = "delete from t where id = %d";
  result += ExecuteStatement(db, FormatSql(kConstant, 1));
#if defined(STATEMENT_FROM_CSTRINGA)
  CStringA sql;
  sql.Format("delete from t where name = '%s'", name.c_str());
  result += ExecuteStatement(db, sql);
#elif defined(STATEMENT_FROM_CHAR_POINTER)
  const char* sql = name.c_str();
  result += ExecuteStatement(db, sql);
#elif defined(STATEMENT_FROM_WRITABLE_CHAR_ARRAY)
  char sql[32] = "delete from t";
  result += ExecuteStatement(db, sql);
#elif defined(STATEMENT_FROM_STD_STRING)
  result += ExecuteStatement(db, "delete from t where name = '" + name + "'");
#elif defined(STATEMENT_FROM_FORMAT_IN_A_CHAR_POINTER)
  const char* format = name.c_str();
  result += ExecuteStatement(db, FormatSql(format));
#endif
  return result;
}
