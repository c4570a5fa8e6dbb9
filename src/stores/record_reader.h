#ifndef LORVEX_STORES_RECORD_READER_H_
#define LORVEX_STORES_RECORD_READER_H_

// Reading the rows of a query into records and values, by column name.

#include <cstddef>
#include <string>
#include <vector>

#include "KtUtil/Handle"
#include "core/record_of.h"
#include "stores/column_binding.h"
#include "stores/statement.h"
#include "stores/store_connection.h"

namespace record_reader_internal {

inline void ReadField(StoreConnection& db, const CStringA& column, std::string& text) {
  text = db.GetFieldValue(column).GetStdString();
}
inline void ReadField(StoreConnection& db, const CStringA& column, int& number) {
  number = db.GetFieldInt(column);
}
inline void ReadField(StoreConnection& db, const CStringA& column, bool& flag) {
  flag = db.GetFieldInt(column) > 0;
}
inline void ReadField(StoreConnection& db, const CStringA& column, __int64& number) {
  number = db.GetFieldInt64(column);
}

}  // namespace record_reader_internal

// Sets every bound member of `record` from the connection's current row.
template <typename Record, std::size_t N>
void ReadRecord(StoreConnection& db, const ColumnBinding<Record> (&columns)[N], Record& record) {
  for (const ColumnBinding<Record>& binding : columns) {
    const CStringA column(binding.column);
    VisitBoundField(binding, record,
                    [&](auto& field) { record_reader_internal::ReadField(db, column, field); });
  }
}

// Calls `visit()` once for each row of the connection's last Query, with
// the cursor on that row, from the first to the last. After a Query that
// failed part-way these are the rows it delivered before the failure.
template <typename Visit>
void ForEachRow(StoreConnection& db, Visit&& visit) {
  while (db.GetRowCount() != 0 && !db.IsAtEnd()) {
    visit();
    db.MoveNext();
  }
}

// For each row of the last Query: makes a new record, reads it through
// `columns` and hands its handle to `take`.
template <typename Record, std::size_t N, typename Take>
void ForEachNewRecord(StoreConnection& db, const ColumnBinding<Record> (&columns)[N], Take&& take) {
  ForEachRow(db, [&] {
    KtHandle<Record> record(new Record);
    ReadRecord(db, columns, RecordOf(record));
    take(record);
  });
}

// Appends one new record per row of the last Query to `records`.
template <typename Record, std::size_t N>
void AppendNewRecords(StoreConnection& db, const ColumnBinding<Record> (&columns)[N],
                      std::vector<KtHandle<Record>>& records) {
  ForEachNewRecord(db, columns,
                   [&records](const KtHandle<Record>& record) { records.push_back(record); });
}

// Runs `sql` and appends one new record per result row to `records`, in the
// engine's order, the handles already in `records` staying in front.
// Returns -1 when the query failed (nothing appended), otherwise the number
// of records appended (0 for no row).
template <typename Record, std::size_t N>
int QueryNewRecords(StoreConnection& db, const Statement& sql,
                    const ColumnBinding<Record> (&columns)[N],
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
int QueryFirstRow(StoreConnection& db, const Statement& sql, Read&& read) {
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
int QueryFirstRow(StoreConnection& db, const Statement& sql,
                  const ColumnBinding<Record> (&columns)[N], const KtHandle<Record>& record) {
  return QueryFirstRow(db, sql, [&] { ReadRecord(db, columns, RecordOf(record)); });
}

// As above, with `column` of the first row as the value: its text into
// `text`, or its number (GetFieldInt) into `number`. On -1 and 0 the
// out-argument is untouched.
inline int QueryFirstText(StoreConnection& db, const Statement& sql, const char* column,
                          std::string& text) {
  return QueryFirstRow(db, sql, [&] { text = db.GetFieldValue(column).GetStdString(); });
}
inline int QueryFirstInt(StoreConnection& db, const Statement& sql, const char* column,
                         int& number) {
  return QueryFirstRow(db, sql, [&] { number = db.GetFieldInt(column); });
}

// A new record read through `columns` from the first row of `sql`, or an
// empty handle when the query failed or gave no row. `finish(record)` runs
// on the new record before it is returned, for members that do not come
// from the row; the record is only returned once it is complete.
template <typename Record, std::size_t N, typename Finish>
KtHandle<Record> QueryNewRecord(StoreConnection& db, const Statement& sql,
                                const ColumnBinding<Record> (&columns)[N], Finish&& finish) {
  KtHandle<Record> found;
  QueryFirstRow(db, sql, [&] {
    KtHandle<Record> record(new Record);
    ReadRecord(db, columns, RecordOf(record));
    finish(RecordOf(record));
    found = record;
  });
  return found;
}

template <typename Record, std::size_t N>
KtHandle<Record> QueryNewRecord(StoreConnection& db, const Statement& sql,
                                const ColumnBinding<Record> (&columns)[N]) {
  return QueryNewRecord(db, sql, columns, [](Record&) {});
}

#endif  // LORVEX_STORES_RECORD_READER_H_
