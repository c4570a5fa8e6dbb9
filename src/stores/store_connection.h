#ifndef LORVEX_STORES_STORE_CONNECTION_H_
#define LORVEX_STORES_STORE_CONNECTION_H_

// The connection of a store's call.
//
// A CSQLiteDB that runs nothing but a Statement: its Query and Execute take
// no other text, and the CSQLiteDB behind it is out of the stores' reach,
// so a caller's text reaches the engine only as FormatSql and ColumnValues
// place it. Everything else is CSQLiteDB's own, with its contracts.

#include "core/sqlite_db.h"
#include "stores/statement.h"

class StoreConnection : private CSQLiteDB {
 public:
  using CSQLiteDB::Open;

  // CSQLiteDB::Query and CSQLiteDB::Execute of `statement`. A refused
  // statement fails as a text holding a NUL byte fails there (1,
  // kMsgExecuteFailed) and never reaches the engine: the mutex is not
  // waited for, and the rows, count and cursor of the last Query stay as
  // they were.
  int Query(const Statement& statement, RecordSet& rows) {
    return statement.IsRefused() ? RefuseStatement() : CSQLiteDB::Query(statement.GetText(), rows);
  }
  int Execute(const Statement& statement) {
    return statement.IsRefused() ? RefuseStatement() : CSQLiteDB::Execute(statement.GetText());
  }

  using CSQLiteDB::GetFieldInt;
  using CSQLiteDB::GetFieldInt64;
  using CSQLiteDB::GetFieldValue;
  using CSQLiteDB::GetRowCount;
  using CSQLiteDB::IsAtEnd;
  using CSQLiteDB::MoveNext;
  // The stores never read it; for the tests, to hold a failure's message
  // against the connection's own.
  using CSQLiteDB::GetError;
};

#endif  // LORVEX_STORES_STORE_CONNECTION_H_
