#include "stores/statement.h"

ColumnValues& ColumnValues::Text(const char* column, const std::string& value) {
  m_cutShort = m_cutShort || statement_internal::HoldsNul(value);
  CStringA quoted("'");
  quoted += statement_internal::EscapeText(value);
  quoted += '\'';
  Add(column, quoted);
  return *this;
}

ColumnValues& ColumnValues::Int(const char* column, int value) {
  CStringA number;
  number.Format("%d", value);
  Add(column, number);
  return *this;
}

ColumnValues& ColumnValues::Int64(const char* column, __int64 value) {
  CStringA number;
  number.Format("%I64d", value);
  Add(column, number);
  return *this;
}

void ColumnValues::Add(const char* column, const CStringA& value) {
  if (!m_columns.IsEmpty()) {
    m_columns += ',';
    m_values += ',';
    m_assignments += ',';
  }
  m_columns += column;
  m_values += value;
  m_assignments += column;
  m_assignments += '=';
  m_assignments += value;
}

CStringA ColumnValues::Insert(const char* table) const {
  CStringA sql;
  sql.Format("insert into %s(%s) values(%s)", table, m_columns.GetString(), m_values.GetString());
  statement_internal::RefuseWhen(m_cutShort, sql);
  return sql;
}

CStringA ColumnValues::Update(const char* table, const CStringA& where) const {
  CStringA sql;
  sql.Format("update %s set %s", table, m_assignments.GetString());
  sql += where;
  statement_internal::RefuseWhen(m_cutShort, sql);
  return sql;
}
