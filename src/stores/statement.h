#ifndef LORVEX_STORES_STATEMENT_H_
#define LORVEX_STORES_STATEMENT_H_

// Statement texts of the stores.
//
// The stores' connection (StoreConnection) runs nothing but a Statement,
// and only string literals, FormatSql and ColumnValues make one: a caller's
// text reaches a statement only escaped, between single quotes.
//
// A text goes into a statement between single quotes, escaped with
// EscapeSqlText for the single quote, so that it is stored and matched as
// the caller holds it, byte for byte. The engine reads SQL text only up to
// its first NUL byte, so a text that holds one cannot be placed whole: its
// statement is refused, and running it fails rather than store or match the
// text cut short.
//
// Statements whose exact text other parts of the client rely on are written
// as literal formats with FormatSql. Inserts and updates of many named
// columns are built with ColumnValues, from a record's column bindings or
// from explicit columns and values.

#include <cstddef>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "core/sqlite_db.h"
#include "stores/column_binding.h"

// A text written in the source: a whole statement, or the format of one.
// Only an array of constant characters makes one (a string literal, or a
// constant initialised from one), never a pointer or a writable array, so
// it holds no caller's text.
class SqlLiteral {
 public:
  template <std::size_t N>
  constexpr SqlLiteral(const char (&text)[N]) : m_text(text) {}  // NOLINT: implicit by design
  template <std::size_t N>
  SqlLiteral(char (&text)[N]) = delete;

  constexpr const char* GetString() const { return m_text; }

 private:
  const char* m_text;
};

// A statement for the stores' connection. A refused statement holds no
// text, and every statement joined with it is refused too.
class Statement {
 public:
  Statement() = default;
  template <std::size_t N>
  Statement(const char (&literal)[N])  // NOLINT: implicit by design
      : Statement(SqlLiteral(literal)) {}
  template <std::size_t N>
  Statement(char (&text)[N]) = delete;
  Statement(SqlLiteral literal) : m_text(literal.GetString()) {}  // NOLINT: implicit by design

  bool IsRefused() const { return m_refused; }
  // The text as it reaches the engine; "" when refused.
  const CStringA& GetText() const { return m_text; }

  // Appends `piece`, for statements joined from pieces.
  Statement& operator+=(const Statement& piece);
  friend Statement operator+(Statement left, const Statement& right) { return left += right; }

 private:
  friend class ColumnValues;
  template <typename... Values>
  friend Statement FormatSql(SqlLiteral format, const Values&... values);

  Statement(CStringA text, bool refused)
      : m_text(refused ? CStringA() : std::move(text)), m_refused(refused) {}

  CStringA m_text;
  bool m_refused = false;
};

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

}  // namespace statement_internal

// The statement of `format` with `values`: each std::string value is a text
// that the format places between single quotes (`'%s'`) and is escaped for
// it; a ColumnName is placed as it is (`%s`); numbers are formatted as they
// are ("%d", "%I64d"). Refused when a text holds a NUL byte.
template <typename... Values>
Statement FormatSql(SqlLiteral format, const Values&... values) {
  namespace internal = statement_internal;
  CStringA sql = internal::FormatEscaped(format.GetString(), internal::EscapeText(values)...);
  return Statement(std::move(sql), (internal::HoldsNul(values) || ... || false));
}

// The columns and values of one insert or update, in the order added: texts
// as '%s' (escaped), int and bool values as %d (bools as 0 or 1), __int64
// values as %I64d. The statements are refused when a text holds a NUL byte.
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
      VisitBoundField(binding, record, [&](const auto& field) { Value(binding.column, field); });
    }
    return *this;
  }

  // "insert into <table>(<c1>,<c2>,...) values(<v1>,<v2>,...)".
  Statement Insert(const char* table) const;
  // "update <table> set <c1>=<v1>,<c2>=<v2>,... <where>", where `where` is a
  // statement piece built with FormatSql (" where id = '...'").
  Statement Update(const char* table, const Statement& where) const;

 private:
  // The value of a bound member, by its type.
  void Value(const char* column, const std::string& text) { Text(column, text); }
  void Value(const char* column, int number) { Int(column, number); }
  void Value(const char* column, bool flag) { Flag(column, flag); }
  void Value(const char* column, __int64 number) { Int64(column, number); }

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
