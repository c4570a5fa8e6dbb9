#ifndef LORVEX_STORES_STORE_FRAME_H_
#define LORVEX_STORES_STORE_FRAME_H_

// The shapes that the stores share: reading the rows of a query into
// records by column name.

#include <cstddef>
#include <string>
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

#endif  // LORVEX_STORES_STORE_FRAME_H_
