#ifndef LORVEX_STORES_STATEMENT_H_
#define LORVEX_STORES_STATEMENT_H_

// Statement texts of the stores.
//
// A text goes into a statement between single quotes, escaped with
// EscapeSqlText for the single quote, so that it is stored and matched as
// the caller holds it, byte for byte. The engine reads SQL text only up to
// its first NUL byte, so a text that holds one cannot be placed whole: the
// statement then ends in a NUL byte, which CSQLiteDB refuses, and the call
// fails rather than store or match the text cut short.
//
// Statements whose exact text other parts of the client rely on are written
// as literal formats with FormatSql. Inserts and updates of many named
// columns are built with ColumnValues, from a record's column bindings or
// from explicit columns and values.

#include <cstddef>
#include <optional>
#include <string>
#include <type_traits>

#include "core/sqlite_db.h"
#include "stores/record_reader.h"

// A column name that a statement may place unquoted. Only FromList makes
// one, and only for a name on the list it is given, so the text placed is
// always the list's own, never a caller's.
class ColumnName {
 public:
  // The entry of `allowed` equal to `name`, if there is one.
  template <std::size_t N>
  static std::optional<ColumnName> FromList(const std::string& name,
                                            const char* const (&allowed)[N]) {
    for (const char* column : allowed) {
      if (name == column) return ColumnName(column);
    }
    return std::nullopt;
  }

  const char* GetString() const { return m_name; }

 private:
  explicit ColumnName(const char* name) : m_name(name) {}
  const char* m_name;
};

namespace statement_internal {

inline bool HoldsNul(const std::string& text) { return text.find('\0') != std::string::npos; }

template <typename Value>
bool HoldsNul(const Value&) {
  return false;
}

inline CStringA EscapeText(const std::string& text) { return EscapeSqlText(text.c_str(), '\''); }
inline const char* EscapeText(const ColumnName& column) { return column.GetString(); }

template <typename Number>
Number EscapeText(Number number) {
  static_assert(std::is_arithmetic<Number>::value,
                "statement values are std::string texts, column names or numbers");
  return number;
}

inline const char* FormatValue(const CStringA& escaped) { return escaped.GetString(); }

template <typename Value>
Value FormatValue(Value value) {
  return value;
}

template <typename... Values>
CStringA FormatEscaped(const char* format, const Values&... values) {
  CStringA sql;
  sql.Format(format, FormatValue(values)...);
  return sql;
}

inline void RefuseWhen(bool cut_short, CStringA& sql) {
  if (cut_short) sql += '\0';
}

}  // namespace statement_internal

// The statement of `format` with `values`: each std::string value is a text
// that the format places between single quotes (`'%s'`) and is escaped for
// it; a ColumnName is placed as it is (`%s`); numbers are formatted as they
// are ("%d", "%I64d").
template <typename... Values>
CStringA FormatSql(const char* format, const Values&... values) {
  namespace internal = statement_internal;
  CStringA sql = internal::FormatEscaped(format, internal::EscapeText(values)...);
  internal::RefuseWhen((internal::HoldsNul(values) || ... || false), sql);
  return sql;
}

// The columns and values of one insert or update, in the order added: texts
// as '%s' (escaped), int and bool values as %d (bools as 0 or 1), __int64
// values as %I64d.
class ColumnValues {
 public:
  ColumnValues();

  ColumnValues& Text(const char* column, const std::string& value);
  ColumnValues& Int(const char* column, int value);
  ColumnValues& Flag(const char* column, bool value) { return Int(column, value ? 1 : 0); }
  ColumnValues& Int64(const char* column, __int64 value);

  // Every bound member of `record`, in the order of `columns`.
  template <typename Record, std::size_t N>
  ColumnValues& Fields(const ColumnBinding<Record> (&columns)[N], const Record& record) {
    for (const ColumnBinding<Record>& binding : columns) {
      if (const auto text = std::get_if<std::string Record::*>(&binding.member)) {
        Text(binding.column, record.**text);
      } else if (const auto number = std::get_if<int Record::*>(&binding.member)) {
        Int(binding.column, record.**number);
      } else if (const auto flag = std::get_if<bool Record::*>(&binding.member)) {
        Flag(binding.column, record.**flag);
      } else {
        Int64(binding.column, record.*std::get<__int64 Record::*>(binding.member));
      }
    }
    return *this;
  }

  // "insert into <table>(<c1>,<c2>,...) values(<v1>,<v2>,...)".
  CStringA Insert(const char* table) const;
  // "update <table> set <c1>=<v1>,<c2>=<v2>,... <where>", where `where` is a
  // statement piece built with FormatSql (" where id = '...'").
  CStringA Update(const char* table, const CStringA& where) const;

 private:
  // Adds `column` to the lists and returns where its value begins in
  // m_values; the value is then appended there, and EndValue copies it into
  // m_assignments.
  std::size_t BeginValue(const char* column);
  void EndValue(std::size_t start);

  std::string m_columns;      // "c1,c2,..."
  std::string m_values;       // "v1,v2,..."
  std::string m_assignments;  // "c1=v1,c2=v2,..."
  bool m_cutShort = false;
};

#endif  // LORVEX_STORES_STATEMENT_H_
