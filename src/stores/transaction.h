#ifndef LORVEX_STORES_TRANSACTION_H_
#define LORVEX_STORES_TRANSACTION_H_

// Saving a list as one transaction of the call's connection.
//
// The transaction begins with "begin transaction;" and is committed with
// "commit transaction;", each a statement of its own under the machine-wide
// mutex. An abandoned transaction sends no further statement: it stays open
// until the connection closes, and closing discards it, so the tables keep
// none of the call's writes. An exception that leaves the save leaves it
// without a commit, abandoned in the same way.

#include "stores/statement.h"
#include "stores/store_connection.h"

// What a save does at the first item that fails.
enum class OnItemFailure {
  kAbandon,       // stop, never commit: nothing of the call stays
  kCommitAnyway,  // stop and commit: the items before the failure stay
};

enum class SaveOutcome {
  kBeginFailed,   // nothing written
  kItemFailed,    // an item failed (after kCommitAnyway the commit ran too)
  kCommitFailed,  // every item was written, but the commit failed: nothing stays
  kCommitted,
};

// Runs `save(item)` for each item of `items` in order inside one
// transaction of `db`; `save` returns false when the item's statements
// failed, which ends the walk as `on_failure` says.
template <typename Items, typename Save>
SaveOutcome SaveListInTransaction(StoreConnection& db, const Items& items, OnItemFailure on_failure,
                                  Save&& save) {
  if (db.Execute("begin transaction;") != 0) return SaveOutcome::kBeginFailed;
  bool item_failed = false;
  for (const auto& item : items) {
    if (!save(item)) {
      item_failed = true;
      break;
    }
  }
  if (item_failed && on_failure == OnItemFailure::kAbandon) return SaveOutcome::kItemFailed;
  const bool committed = db.Execute("commit transaction;") == 0;
  if (item_failed) return SaveOutcome::kItemFailed;
  return committed ? SaveOutcome::kCommitted : SaveOutcome::kCommitFailed;
}

#endif  // LORVEX_STORES_TRANSACTION_H_
