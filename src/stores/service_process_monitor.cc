/*
 * Loads and saves the lists of reported services and processes, which differ only in table, key
 * and columns. Those differences sit in two constant ReportedListTable values, and one pair of
 * templates does the work for both: GetLastUploadList turns matching rows into new records,
 * SaveUploadList stores a whole list through SaveListInTransaction, item by item. The public
 * functions just pick the table. Every call returns 1 for success and 0 for failure, and
 * exceptions end as 0 too.
 */
#include "lorvex/service_process_monitor.h"

#include <cstddef>
#include <string>
#include <vector>

#include "core/record_of.h"
#include "stores/lookup.h"
#include "stores/record_reader.h"
#include "stores/statement.h"
#include "stores/store_connection.h"
#include "stores/transaction.h"

namespace Local_DB {

SysClientServiceSummary::~SysClientServiceSummary() = default;
SysClientProcessSummary::~SysClientProcessSummary() = default;

}  // namespace Local_DB

namespace {

using Local_DB::SysClientProcessSummary;
using Local_DB::SysClientServiceSummary;

// A table of reported rows, one row per guid: its statements and columns.
// reported_success is a column of the table but not a field of the record:
// the call gives it.
template <typename Record, std::size_t N>
struct ReportedListTable {
  // Placed in the statements unquoted and unescaped, as is guid_column, so both have to be names
  // written in the source.
  const char* name;
  SqlLiteral select_by_reported_success;  // format of the readers: %d
  SqlLiteral look_up_guid;                // format of a saver's look-up: '%s'
  // Begins with a space because ColumnValues::Update appends it directly after the last assigned
  // value.
  SqlLiteral where_guid;                  // restriction of a saver's update: '%s'
  const char* guid_column;
  std::string Record::*guid;
  // The guid is kept out so that an update does not assign the key it searches by; readers and
  // inserts therefore handle it separately. N must equal the number of entries, as reading and
  // writing walk all N.
  ColumnBinding<Record> columns[N];  // every other field, in the record's order
};

const ReportedListTable<SysClientServiceSummary, 5> kServiceTable = {
    "sys_client_service_summary",
    "select * from sys_client_service_summary where reported_success = %d",
    "select service_guid from sys_client_service_summary where service_guid = '%s'",
    " where service_guid = '%s'",
    "service_guid",
    &SysClientServiceSummary::service_guid,
    {
        {"service_name", &SysClientServiceSummary::service_name},
        {"service_display_name", &SysClientServiceSummary::service_display_name},
        {"service_desc", &SysClientServiceSummary::service_desc},
        {"report_time", &SysClientServiceSummary::report_time},
        {"report_computer_guid", &SysClientServiceSummary::report_computer_guid},
    },
};

// A further field needs one more entry here and 7 instead of 6; the reader, the update and the
// insert then all follow.
const ReportedListTable<SysClientProcessSummary, 6> kProcessTable = {
    "sys_client_process_summary",
    "select * from sys_client_process_summary where reported_success = %d",
    "select process_guid from sys_client_process_summary where process_guid = '%s'",
    " where process_guid = '%s'",
    "process_guid",
    &SysClientProcessSummary::process_guid,
    {
        {"process_name", &SysClientProcessSummary::process_name},
        {"source_file_name", &SysClientProcessSummary::source_file_name},
        {"product_name", &SysClientProcessSummary::product_name},
        {"company_name", &SysClientProcessSummary::company_name},
        {"report_time", &SysClientProcessSummary::report_time},
        {"report_computer_guid", &SysClientProcessSummary::report_computer_guid},
    },
};

// Returns 1 even when no row matches, so success does not mean that `records` grew. New records go
// behind those already there.
template <typename Record, std::size_t N>
int GetLastUploadList(const ReportedListTable<Record, N>& table,
                      std::vector<KtHandle<Record>>& records, int reported_success) {
  try {
    const Statement select = FormatSql(table.select_by_reported_success, reported_success);
    StoreConnection db;
    if (db.Open() != 0) return 0;
    RecordSet rows;
    // A query can fail after delivering some rows; leaving here keeps such a partial result out of
    // `records`.
    if (db.Query(select, rows) != 0) return 0;
    ForEachNewRecord(db, table.columns, [&](const KtHandle<Record>& record) {
      // The cursor is still on the record's row during this call, so the guid can be read from the
      // connection after the bound columns.
      RecordOf(record).*table.guid = db.GetFieldValue(table.guid_column).GetStdString();
      records.push_back(record);
    });
    return 1;
  } catch (...) {
    // Records appended before the exception stay in the caller's vector.
    return 0;
  }
}

// The look-up of one item by its guid, then its update or its insert.
template <typename Record, std::size_t N>
bool StoreReportedItem(StoreConnection& db, const ReportedListTable<Record, N>& table,
                       const Record& item, int reported_success) {
  const std::string& guid = item.*table.guid;
  const auto update = [&] {
    return ColumnValues()
        .Fields(table.columns, item)
        .Int("reported_success", reported_success)
        .Update(table.name, FormatSql(table.where_guid, guid));
  };
  // For a service this names 7 columns: the guid, the 5 bound ones and reported_success.
  const auto insert = [&] {
    return ColumnValues()
        .Text(table.guid_column, guid)
        .Fields(table.columns, item)
        .Int("reported_success", reported_success)
        .Insert(table.name);
  };
  return Written(UpdateOrInsert(db, FormatSql(table.look_up_guid, guid), update, insert));
}

template <typename Record, std::size_t N>
int SaveUploadList(const ReportedListTable<Record, N>& table,
                   const std::vector<KtHandle<Record>>& items, int reported_success) {
  try {
    // An empty list counts as not saved: it gives 0 without opening a connection.
    if (items.empty()) return 0;
    StoreConnection db;
    if (db.Open() != 0) return 0;
    // The callback's false marks an item as failed. Any outcome other than kCommitted is reported
    // as 0, without saying which item caused it.
    const SaveOutcome saved = SaveListInTransaction(
        db, items, OnItemFailure::kAbandon, [&](const KtHandle<Record>& item) {
          return StoreReportedItem(db, table, RecordOf(item), reported_success);
        });
    return saved == SaveOutcome::kCommitted ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

}  // namespace

namespace SERVICE_PROCESS_MONITOR {

// `reported_success` is the filter here; the records do not carry it, so the caller has to
// remember which value it asked for.
int GetLastUploadServList(std::vector<KtHandle<SysClientServiceSummary>>& services,
                          int reported_success) {
  return GetLastUploadList(kServiceTable, services, reported_success);
}

// All items are stored with the same `reported_success`, also those whose row held another value
// before.
int SaveUploadServList(std::vector<KtHandle<SysClientServiceSummary>>& services,
                       int reported_success) {
  return SaveUploadList(kServiceTable, services, reported_success);
}

int GetLastUploadProcList(std::vector<KtHandle<SysClientProcessSummary>>& processes,
                          int reported_success) {
  return GetLastUploadList(kProcessTable, processes, reported_success);
}

int SaveUploadProcList(std::vector<KtHandle<SysClientProcessSummary>>& processes,
                       int reported_success) {
  return SaveUploadList(kProcessTable, processes, reported_success);
}

}  // namespace SERVICE_PROCESS_MONITOR
