// EscapeSqlText: a text escaped for a quote character and placed between
// that quote in a statement reaches the engine as the text itself, byte for
// byte.
//
// The input is the text, placed two ways:
// - between single quotes as the stores place every text value
//   (FormatSql): "select '<text>' as v" must give the text as v. A text
//   that holds a NUL byte cannot be placed whole, so the statement must be
//   refused instead;
// - between double quotes as a column name: "select 1 as \"<text>\"" must
//   name its one column with the text (texts without NUL bytes only: a C
//   string ends at the first).

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/sqlite_db.h"
#include "fuzz_support.h"
#include "stores/statement.h"
#include "stores/store_connection.h"

namespace {

void CheckBetweenSingleQuotes(const std::string& text) {
  StoreConnection db;
  if (db.Open() != 0) FuzzFailure("open failed: " + db.GetError().GetStdString());
  RecordSet rows;
  const int result = db.Query(FormatSql("select '%s' as v", text), rows);
  if (text.find('\0') != std::string::npos) {
    if (result != 1 || db.GetError() != kMsgExecuteFailed || !rows.empty()) {
      FuzzFailure("a text with a NUL byte was not refused: \"" + Printable(text) + "\"");
    }
    return;
  }
  if (result != 0 || rows.size() != 1) {
    FuzzFailure("the statement of \"" + Printable(text) +
                "\" failed: " + db.GetError().GetStdString());
  }
  FuzzExpectSame("text between single quotes", text, db.GetFieldValue("v").GetStdString());
}

void CheckBetweenDoubleQuotes(const std::string& text) {
  CSQLiteDB db;
  if (db.Open() != 0) FuzzFailure("open failed: " + db.GetError().GetStdString());
  CStringA sql;
  sql.Format("select 1 as \"%s\"", EscapeSqlText(text.c_str(), '"').GetString());
  RecordSet rows;
  if (db.Query(sql, rows) != 0 || rows.size() != 1 || rows[0].size() != 1) {
    FuzzFailure("the statement of \"" + Printable(text) +
                "\" failed: " + db.GetError().GetStdString());
  }
  FuzzExpectSame("column name between double quotes", text, rows[0].begin()->first.GetStdString());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  SchemaDatabase();
  const std::string text(reinterpret_cast<const char*>(data), size);
  CheckBetweenSingleQuotes(text);
  if (text.find('\0') == std::string::npos) CheckBetweenDoubleQuotes(text);
  return 0;
}
