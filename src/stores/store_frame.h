#ifndef LORVEX_STORES_STORE_FRAME_H_
#define LORVEX_STORES_STORE_FRAME_H_

// The shapes that the stores share: building statements from their fixed
// formats, reading the rows of a query into records by column name, and
// looking a row up before updating or inserting it.

#include <cstddef>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "KtUtil/Handle"
#include "core/sqlite_db.h"

// One column of a record's table and the member that holds it. Text members
// are read with GetFieldValue, int members with GetFieldInt, bool members
// with GetFieldInt (true when greater than 0), __int64 members with
// GetFieldInt64.
template <typename Record>
struct ColumnBinding {
  const char* column;
  std::variant<std::string Record::*, int Record::*, bool Record::*, __int64 Record::*> member;
};

// Sets every bound member of `record` from the connection's current row.
template <typename Record, std::size_t N>
void ReadRecord(CSQLiteDB& db, const ColumnBinding<Record> (&columns)[N], Record& record) {
  for (const ColumnBinding<Record>& binding : columns) {
    const CStringA column(binding.column);
    if (const auto text = std::get_if<std::string Record::*>(&binding.member)) {
      record.**text = db.GetFieldValue(column).GetStdString();
    } else if (const auto number = std::get_if<int Record::*>(&binding.member)) {
      record.**number = db.GetFieldInt(column);
    } else if (const auto flag = std::get_if<bool Record::*>(&binding.member)) {
      record.**flag = db.GetFieldInt(column) > 0;
    } else {
      record.*std::get<__int64 Record::*>(binding.member) = db.GetFieldInt64(column);
    }
  }
}

// Calls `visit()` once for each row of the connection's last Query, with
// the cursor on that row, from the first to the last.
template <typename Visit>
void ForEachRow(CSQLiteDB& db, Visit&& visit) {
  while (db.GetRowCount() != 0 && !db.IsAtEnd()) {
    visit();
    db.MoveNext();
  }
}

// For each row of the last Query: makes a new record, reads it through
// `columns` and hands its handle to `take`.
template <typename Record, std::size_t N, typename Take>
void ForEachNewRecord(CSQLiteDB& db, const ColumnBinding<Record> (&columns)[N], Take&& take) {
  ForEachRow(db, [&] {
    KtHandle<Record> record(new Record);
    ReadRecord(db, columns, *record.operator->());
    take(record);
  });
}

// Appends one new record per row of the last Query to `records`.
template <typename Record, std::size_t N>
void AppendNewRecords(CSQLiteDB& db, const ColumnBinding<Record> (&columns)[N],
                      std::vector<KtHandle<Record>>& records) {
  ForEachNewRecord(db, columns,
                   [&records](const KtHandle<Record>& record) { records.push_back(record); });
}

// Runs `sql` and appends one new record per result row to `records`, in the
// engine's order, the handles already in `records` staying in front.
// Returns -1 when the query failed (nothing appended), otherwise the number
// of records appended (0 for no row).
template <typename Record, std::size_t N>
int QueryNewRecords(CSQLiteDB& db, const CStringA& sql, const ColumnBinding<Record> (&columns)[N],
                    std::vector<KtHandle<Record>>& records) {
  RecordSet rows;
  if (db.Query(sql, rows) != 0) return -1;
  AppendNewRecords(db, columns, records);
  return db.GetRowCount();
}

// Runs `sql` and, when it gives a row, calls `read()` with the cursor on the
// first one; later rows are not looked at. Returns -1 when the query failed,
// 0 when it gave no row (`read` not called), 1 when the row was read.
template <typename Read>
int QueryFirstRow(CSQLiteDB& db, const CStringA& sql, Read&& read) {
  RecordSet rows;
  if (db.Query(sql, rows) != 0) return -1;
  if (db.GetRowCount() == 0) return 0;
  read();
  return 1;
}

// As above, setting every bound member of the caller's `record` from the
// first row; on -1 and 0 the record is untouched. The handle must not be
// empty.
template <typename Record, std::size_t N>
int QueryFirstRow(CSQLiteDB& db, const CStringA& sql, const ColumnBinding<Record> (&columns)[N],
                  const KtHandle<Record>& record) {
  return QueryFirstRow(db, sql, [&] { ReadRecord(db, columns, *record.operator->()); });
}

// Runs the look-up `lookup`, then `insert` when it gave no row and `update`
// when it gave one or more; the two are separate statements, with no
// transaction around them. When `row_fits()`, asked with the cursor on the
// first row found, says false, nothing is written. Returns -1 when the
// look-up or the write failed or the row did not fit (the table is then as
// it was), 1 when the write ran.
template <typename RowFits>
int UpdateOrInsert(CSQLiteDB& db, const CStringA& lookup, const CStringA& update,
                   const CStringA& insert, RowFits&& row_fits) {
  RecordSet rows;
  if (db.Query(lookup, rows) != 0) return -1;
  const bool found = db.GetRowCount() != 0;
  if (found && !row_fits()) return -1;
  return db.Execute(found ? update : insert) == 0 ? 1 : -1;
}

inline int UpdateOrInsert(CSQLiteDB& db, const CStringA& lookup, const CStringA& update,
                          const CStringA& insert) {
  return UpdateOrInsert(db, lookup, update, insert, [] { return true; });
}

// Statements.
//
// A text goes into a statement between single quotes, escaped with
// EscapeSqlText for the single quote, so that it is stored and matched as
// the caller holds it, byte for byte. The engine reads SQL text only up to
// its first NUL byte, so a text that holds one cannot be placed whole: the
// statement then ends in a NUL byte, which CSQLiteDB refuses, and the call
// fails rather than store or match the text cut short.

namespace store_frame_internal {

inline bool HoldsNul(const std::string& text) { return text.find('\0') != std::string::npos; }

template <typename Number>
bool HoldsNul(Number) {
  return false;
}

inline CStringA EscapeText(const std::string& text) { return EscapeSqlText(text.c_str(), '\''); }

template <typename Number>
Number EscapeText(Number number) {
  static_assert(std::is_arithmetic<Number>::value,
                "statement values are std::string texts or numbers");
  return number;
}

inline const char* FormatValue(const CStringA& escaped) { return escaped.GetString(); }

template <typename Number>
Number FormatValue(Number number) {
  return number;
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

}  // namespace store_frame_internal

// The statement of `format` with `values`: each std::string value is a text
// that the format places between single quotes (`'%s'`) and is escaped for
// it; numbers are formatted as they are ("%d", "%I64d").
template <typename... Values>
CStringA FormatSql(const char* format, const Values&... values) {
  namespace internal = store_frame_internal;
  CStringA sql = internal::FormatEscaped(format, internal::EscapeText(values)...);
  internal::RefuseWhen((internal::HoldsNul(values) || ... || false), sql);
  return sql;
}

// "insert into <table>(<columns>) values(<values>)" for the bound members of
// `record`: the column names in the order of `columns`, separated by commas,
// and one value per column in the same order, texts as '%s', int and bool
// members as %d, __int64 members as %I64d.
template <typename Record, std::size_t N>
CStringA FormatInsert(const char* table, const ColumnBinding<Record> (&columns)[N],
                      const Record& record) {
  namespace internal = store_frame_internal;
  CStringA names;
  CStringA values;
  bool cut_short = false;
  for (const ColumnBinding<Record>& binding : columns) {
    if (!names.IsEmpty()) {
      names += ',';
      values += ',';
    }
    names += binding.column;
    if (const auto text = std::get_if<std::string Record::*>(&binding.member)) {
      values.AppendFormat("'%s'", internal::EscapeText(record.**text).GetString());
      cut_short = cut_short || internal::HoldsNul(record.**text);
    } else if (const auto number = std::get_if<int Record::*>(&binding.member)) {
      values.AppendFormat("%d", record.**number);
    } else if (const auto flag = std::get_if<bool Record::*>(&binding.member)) {
      values.AppendFormat("%d", record.**flag ? 1 : 0);
    } else {
      values.AppendFormat("%I64d", record.*std::get<__int64 Record::*>(binding.member));
    }
  }
  CStringA sql;
  sql.Format("insert into %s(%s) values(%s)", table, names.GetString(), values.GetString());
  internal::RefuseWhen(cut_short, sql);
  return sql;
}

#endif  // LORVEX_STORES_STORE_FRAME_H_
