// Must compile as it stands, and must not compile with any one of the
// STATEMENT_FROM_*, QUERY_FROM_* or CONNECTION_AS_* macros defined: the
// stores' connection runs only statements made from string literals,
// FormatSql and ColumnValues, and the connection behind it is out of reach,
// so a caller's text cannot reach the engine unescaped.
#include <string>

#include "stores/store_connection.h"

int RunStatements(StoreConnection& db, const std::string& name) {
  int result = db.Execute("delete from t");
  result += db.Execute(FormatSql("delete from t where name = '%s'", name));
  result += db.Execute(ColumnValues().Text("name", name).Insert("t"));
  constexpr char kConstant[] = "delete from t where id = %d";
  result += db.Execute(FormatSql(kConstant, 1));
  RecordSet rows;
  result += db.Query(FormatSql("select * from t where name = '%s'", name), rows);
#if defined(STATEMENT_FROM_CSTRINGA)
  CStringA sql;
  sql.Format("delete from t where name = '%s'", name.c_str());
  result += db.Execute(sql);
#elif defined(STATEMENT_FROM_CHAR_POINTER)
  const char* sql = name.c_str();
  result += db.Execute(sql);
#elif defined(STATEMENT_FROM_WRITABLE_CHAR_ARRAY)
  char sql[32] = "delete from t";
  result += db.Execute(sql);
#elif defined(STATEMENT_FROM_STD_STRING)
  result += db.Execute("delete from t where name = '" + name + "'");
#elif defined(STATEMENT_FROM_FORMAT_IN_A_CHAR_POINTER)
  const char* format = name.c_str();
  result += db.Execute(FormatSql(format));
#elif defined(QUERY_FROM_CSTRINGA)
  CStringA sql;
  sql.Format("select * from t where name = '%s'", name.c_str());
  result += db.Query(sql, rows);
#elif defined(QUERY_FROM_CHAR_POINTER)
  const char* sql = name.c_str();
  result += db.Query(sql, rows);
#elif defined(CONNECTION_AS_CSQLITEDB)
  CSQLiteDB& plain = db;
  result += plain.Execute(CStringA(name.c_str()));
#endif
  return result;
}
