/*
 * Joins statements and builds inserts and updates from named values. ColumnValues grows three
 * parallel lists, so one sequence of added values can yield either statement. A text with a NUL
 * byte marks the result refused, and joining passes that mark on.
 */
#include "stores/statement.h"

Statement& Statement::operator+=(const Statement& piece) {
  m_refused = m_refused || piece.m_refused;
  if (m_refused) {
    // Drops the text gathered so far: a refused statement must hold none.
    m_text.Empty();
  } else {
    m_text += piece.m_text;
  }
  return *this;
}

// Room for the statements of a typical record, so that they rarely grow.
constexpr std::size_t kTypicalListLength = 512;

ColumnValues::ColumnValues() {
  m_columns.reserve(kTypicalListLength);
  m_values.reserve(kTypicalListLength);
  m_assignments.reserve(kTypicalListLength);
}

ColumnValues& ColumnValues::Text(const char* column, const std::string& value) {
  // Checked on the whole string, because c_str() below is read only up to the first NUL.
  m_cutShort = m_cutShort || statement_internal::HoldsNul(value);
  const std::size_t start = BeginValue(column);
  m_values += '\'';
  AppendEscapedSqlText(value.c_str(), '\'', m_values);
  m_values += '\'';
  EndValue(start);
  return *this;
}

ColumnValues& ColumnValues::Int(const char* column, int value) {
  const std::size_t start = BeginValue(column);
  m_values += std::to_string(value);
  EndValue(start);
  return *this;
}

ColumnValues& ColumnValues::Int64(const char* column, __int64 value) {
  const std::size_t start = BeginValue(column);
  m_values += std::to_string(value);
  EndValue(start);
  return *this;
}

std::size_t ColumnValues::BeginValue(const char* column) {
  if (!m_columns.empty()) {
    m_columns += ',';
    m_values += ',';
    m_assignments += ',';
  }
  m_columns += column;
  m_assignments += column;
  m_assignments += '=';
  return m_values.size();
}

// With m_values at "'a'", the next BeginValue adds a comma and returns 4; after 5 is appended,
// only "5" is copied.
void ColumnValues::EndValue(std::size_t start) { m_assignments.append(m_values, start); }

Statement ColumnValues::Insert(const char* table) const {
  std::string sql = "insert into ";
  sql.reserve(sql.size() + std::char_traits<char>::length(table) + m_columns.size() +
              m_values.size() + 12);
  sql += table;
  sql += '(';
  sql += m_columns;
  sql += ") values(";
  sql += m_values;
  sql += ')';
  return Statement(std::move(sql), m_cutShort);
}

Statement ColumnValues::Update(const char* table, const Statement& where) const {
  const std::string& condition = where.GetText().GetStdString();
  std::string sql = "update ";
  sql.reserve(sql.size() + std::char_traits<char>::length(table) + m_assignments.size() +
              condition.size() + 6);
  sql += table;
  sql += " set ";
  sql += m_assignments;
  sql += condition;
  // A refused `where` has empty text; without its mark the update would run unrestricted and
  // change every row.
  return Statement(std::move(sql), m_cutShort || where.IsRefused());
}
