#ifndef LORVEX_STORES_LOOKUP_H_
#define LORVEX_STORES_LOOKUP_H_

// Look-ups whose rows decide what a store writes next.

#include "stores/statement.h"
#include "stores/store_connection.h"

// What a look-up query found. `rows` is the connection's row count after
// the query: the rows it delivered, also when it failed part-way, and 0
// when it failed before delivering any. The cursor stands on the first row.
struct LookUp {
  bool failed;
  int rows;

  bool Found() const { return rows != 0; }
  bool FoundOne() const { return !failed && rows == 1; }
};

inline LookUp RunLookUp(StoreConnection& db, const Statement& sql) {
  RecordSet rows;
  const bool failed = db.Query(sql, rows) != 0;
  return LookUp{failed, db.GetRowCount()};
}

// Whether `sql` runs and gives exactly one row, on which the cursor stands.
inline bool QueryExactlyOneRow(StoreConnection& db, const Statement& sql) {
  return RunLookUp(db, sql).FoundOne();
}

// How a look-up followed by an update or an insert ended.
enum class WriteOutcome {
  kLookUpFailed,  // nothing written
  kRowRefused,    // the row found did not fit; nothing written
  kWriteFailed,   // the update or insert failed; nothing written
  kUpdated,
  kInserted,
};

inline bool Written(WriteOutcome outcome) {
  return outcome == WriteOutcome::kUpdated || outcome == WriteOutcome::kInserted;
}

// Runs the look-up `lookup`, then the statement that `insert()` gives when
// it gave no row and the one that `update()` gives when it gave one or
// more; only the statement that runs is made. The two are separate
// statements, with no transaction around them. When `row_fits()`, asked
// with the cursor on the first row found, says false, nothing is written.
template <typename MakeUpdate, typename MakeInsert, typename RowFits>
WriteOutcome UpdateOrInsert(StoreConnection& db, const Statement& lookup, MakeUpdate&& update,
                            MakeInsert&& insert, RowFits&& row_fits) {
  const LookUp found = RunLookUp(db, lookup);
  if (found.failed) return WriteOutcome::kLookUpFailed;
  if (found.Found() && !row_fits()) return WriteOutcome::kRowRefused;
  if (db.Execute(found.Found() ? update() : insert()) != 0) {
    return WriteOutcome::kWriteFailed;
  }
  return found.Found() ? WriteOutcome::kUpdated : WriteOutcome::kInserted;
}

template <typename MakeUpdate, typename MakeInsert>
WriteOutcome UpdateOrInsert(StoreConnection& db, const Statement& lookup, MakeUpdate&& update,
                            MakeInsert&& insert) {
  return UpdateOrInsert(db, lookup, update, insert, [] { return true; });
}

#endif  // LORVEX_STORES_LOOKUP_H_
