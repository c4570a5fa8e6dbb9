/*
 * Keeps events in the table sec_event and the types they refer to in sec_event_type. An event's
 * sync column drives its path: rows with sync 0 are read out as not yet uploaded,
 * UpdateSecEventStatus sets one row to 1 by its evt_id, and DeleteSecEventUploaded then removes
 * the rows at 1. Every operation opens its own connection and returns -2 when that fails, so
 * nothing but the tables carries state from one call to the next.
 */
#include "lorvex/event_log.h"

#include "core/record_of.h"
#include "stores/lookup.h"
#include "stores/record_reader.h"
#include "stores/statement.h"
#include "stores/store_connection.h"

namespace Local_DB {

SecEvent::~SecEvent() = default;
SecEventType::~SecEventType() = default;

}  // namespace Local_DB

namespace {

using Local_DB::SecEvent;
using Local_DB::SecEventType;

// The columns that an added event writes, in the order of the insert.
const ColumnBinding<SecEvent> kSecEventStoredColumns[] = {
    {"unit_guid", &SecEvent::unit_guid},
    {"unit_name", &SecEvent::unit_name},
    {"dept_guid", &SecEvent::dept_guid},
    {"dept_name", &SecEvent::dept_name},
    {"emp_name", &SecEvent::emp_name},
    {"emp_tel", &SecEvent::emp_tel},
    {"emp_email", &SecEvent::emp_email},
    {"emp_office", &SecEvent::emp_office},
    {"computer_guid", &SecEvent::computer_guid},
    {"ip", &SecEvent::ip},
    {"hostname", &SecEvent::hostname},
    {"mac", &SecEvent::mac},
    {"client_version", &SecEvent::client_version},
    {"evt_time", &SecEvent::evt_time},
    {"evt_content", &SecEvent::evt_content},
    {"evt_type_id", &SecEvent::evt_type_id},
    {"pl1", &SecEvent::pl1},
    {"pl2", &SecEvent::pl2},
    {"pd1", &SecEvent::pd1},
    {"pd2", &SecEvent::pd2},
    {"pi1", &SecEvent::pi1},
    {"pi2", &SecEvent::pi2},
    {"pi3", &SecEvent::pi3},
    {"pi4", &SecEvent::pi4},
    {"pi5", &SecEvent::pi5},
    {"pi6", &SecEvent::pi6},
    {"pi7", &SecEvent::pi7},
    {"pi8", &SecEvent::pi8},
    {"ps1", &SecEvent::ps1},
    {"ps2", &SecEvent::ps2},
    {"ps3", &SecEvent::ps3},
    {"ps4", &SecEvent::ps4},
    {"ps5", &SecEvent::ps5},
    {"ps6", &SecEvent::ps6},
    {"sync", &SecEvent::sync},
    {"system_account_name", &SecEvent::system_account_name},
};

// The two columns that the table fills in itself for a new row.
const ColumnBinding<SecEvent> kSecEventTableColumns[] = {
    {"evt_id", &SecEvent::evt_id},
    {"ldap_account_name", &SecEvent::ldap_account_name},
};

// Looks up the type `evt_type_id` of module `mod_id`, as both readers of a
// type do, and calls `read(db)` with the cursor on its row. Returns 0 when
// read, -2 when the database cannot be opened, -1 when the query failed or
// found no such type.
template <typename Read>
int ReadEventType(int mod_id, int evt_type_id, Read&& read) {
  // Both ids must match, so a type stored under another module counts as not found.
  const Statement sql = FormatSql(
      "select * from sec_event_type where evt_type_id = %d and mod_id = %d", evt_type_id, mod_id);
  StoreConnection db;
  if (db.Open() != 0) return -2;
  return QueryFirstRow(db, sql, [&] { read(db); }) == 1 ? 0 : -1;
}

}  // namespace

namespace EVENT_LOG {

// Returns 1 when stored and -3 for an empty handle. The event's own sync value is written: with 0
// GetSecEventNoUpload will find it, with 1 it counts as uploaded and the next clean-up deletes it.
int AddSecEventByModID(unsigned int /*mod_id*/, const KtHandle<SecEvent>& event) {
  if (event.IsEmpty()) return -3;
  StoreConnection db;
  if (db.Open() != 0) return -2;
  const Statement insert =
      ColumnValues().Fields(kSecEventStoredColumns, RecordOf(event)).Insert("sec_event");
  return db.Execute(insert) == 0 ? 1 : -1;
}

int GetSecEventNoUpload(std::vector<KtHandle<SecEvent>>& events) {
  StoreConnection db;
  if (db.Open() != 0) return -2;
  RecordSet rows;
  if (db.Query("select * from sec_event where sync = 0", rows) != 0) return -1;
  // No pending row is a success, and `events` is left as it was.
  if (db.GetRowCount() == 0) return 0;
  ForEachNewRecord(db, kSecEventStoredColumns, [&](const KtHandle<SecEvent>& event) {
    // The stored columns leave out evt_id, which the caller needs to mark the event through
    // UpdateSecEventStatus, so the table's own columns are read in a second pass over the same
    // row.
    ReadRecord(db, kSecEventTableColumns, RecordOf(event));
    events.push_back(event);
  });
  // This is the size of the whole vector, so it equals the number of events read only when the
  // caller passes an empty one.
  return static_cast<int>(events.size());
}

// Success is 0 here, not 1 as in AddSecEventByModID. It means that the statement ran; an evt_id
// matching no row is no error.
int UpdateSecEventStatus(int evt_id) {
  const Statement sql = FormatSql("update sec_event set sync = 1 where evt_id = %d", evt_id);
  StoreConnection db;
  if (db.Open() != 0) return -2;
  return db.Execute(sql) == 0 ? 0 : -1;
}

int DeleteSecEventUploaded() {
  StoreConnection db;
  if (db.Open() != 0) return -2;
  return db.Execute("delete from sec_event where sync = 1") == 0 ? 0 : -1;
}

// Asks whether the type table holds a row of any module; `exists` is set only when 0 is returned.
int CheckExistEvtType(bool& exists) {
  StoreConnection db;
  if (db.Open() != 0) return -2;
  RecordSet rows;
  if (db.Query("select evt_type_id from sec_event_type", rows) != 0) return -1;
  exists = db.GetRowCount() != 0;
  return 0;
}

// Types are written one by one, and the first failure ends the loop: if the second of three fails,
// the first stays written and the third is not tried.
int UpdateSecEventType(const std::vector<KtHandle<SecEventType>>& types) {
  if (types.empty()) return -3;
  StoreConnection db;
  if (db.Open() != 0) return -2;
  for (const KtHandle<SecEventType>& handle : types) {
    const SecEventType& type = RecordOf(handle);
    // The look-up goes by evt_type_id alone, so a type known under another module is updated and
    // moves to the new mod_id.
    const Statement lookup =
        FormatSql("select * from sec_event_type where evt_type_id = %d", type.evt_type_id);
    const auto update = [&] {
      return FormatSql(
          "update sec_event_type set type_name = '%s',type_memo = '%s',mod_id = %d,sec_level = "
          "%d where evt_type_id = %d",
          type.type_name, type.type_memo, type.mod_id, type.sec_level, type.evt_type_id);
    };
    // The insert names no columns, so its seven values must follow the table's column order. The
    // two 'N/A' columns are set only here; the update leaves them alone.
    const auto insert = [&] {
      return FormatSql("insert into sec_event_type values(%d,'%s','%s','N/A','N/A',%d,%d)",
                       type.evt_type_id, type.type_name, type.type_memo, type.mod_id,
                       type.sec_level);
    };
    if (!Written(UpdateOrInsert(db, lookup, update, insert))) return -1;
  }
  return 0;
}

// `type_name` is assigned only when a row was found, so on -1 or -2 it keeps the caller's value.
int GetEventTypeName(int mod_id, int evt_type_id, std::string& type_name) {
  return ReadEventType(mod_id, evt_type_id, [&](StoreConnection& db) {
    type_name = db.GetFieldValue("type_name").GetStdString();
  });
}

int GetEventTypeSecLevel(int mod_id, int evt_type_id, int& sec_level) {
  return ReadEventType(mod_id, evt_type_id,
                       [&](StoreConnection& db) { sec_level = db.GetFieldInt("sec_level"); });
}

}  // namespace EVENT_LOG
