#ifndef LORVEX_EVENT_LOG_H_
#define LORVEX_EVENT_LOG_H_

// The security events that wait to be reported to the server (table
// sec_event) and the catalogue of event types (table sec_event_type).
//
// An event's sync says where it is in the upload cycle: 0 waits for upload,
// 1 has been delivered; other values belong to no cycle of this library. The
// cycle: modules add events; the reporting side takes every waiting event,
// delivers it, marks it by its evt_id and deletes the marked ones. Only
// marked events are deleted, so an event added during a cycle is handed out
// by the next one. Each call opens the database for itself and runs each
// statement under the machine-wide mutex; no statement waits for another
// connection's lock, so a call that meets one fails with its statement code.

#include <string>
#include <vector>

#include "lorvex/local_db.h"

namespace Local_DB {

// One row of sec_event. The table gives each new row its evt_id and
// ldap_account_name; every other column is stored as the record holds it.
// reserved1, reserved2 and reserved3 are kept in the record only: no
// statement stores or reads them.
struct LORVEX_EXPORT SecEvent : public KtObject {
  static constexpr const char kRecordName[] = "Local_DB::SecEvent";
  ~SecEvent() override;

  int evt_id = 0;
  std::string unit_guid;
  std::string unit_name;
  std::string dept_guid;
  std::string reserved1;
  std::string dept_name;
  std::string emp_name;
  std::string emp_tel;
  std::string emp_email;
  std::string emp_office;
  std::string computer_guid;
  std::string ip;
  std::string hostname;
  std::string mac;
  std::string client_version;
  std::string evt_time;
  std::string evt_content;
  int evt_type_id = 0;
  __int64 pl1 = 0;
  __int64 pl2 = 0;
  std::string pd1;
  std::string pd2;
  int pi1 = 0;
  int pi2 = 0;
  int pi3 = 0;
  int pi4 = 0;
  int pi5 = 0;
  int pi6 = 0;
  int pi7 = 0;
  int pi8 = 0;
  std::string ps1;
  std::string ps2;
  std::string ps3;
  std::string ps4;
  std::string ps5;
  std::string ps6;
  std::string reserved2;
  std::string reserved3;
  int sync = 0;
  std::string system_account_name;
  std::string ldap_account_name;
};

// One event type of sec_event_type, identified by its evt_type_id alone.
struct LORVEX_EXPORT SecEventType : public KtObject {
  static constexpr const char kRecordName[] = "Local_DB::SecEventType";
  ~SecEventType() override;

  int evt_type_id = 0;
  std::string type_name;
  std::string type_memo;
  int mod_id = 0;
  int sec_level = 0;
};

}  // namespace Local_DB

namespace EVENT_LOG {

// Adds `event` as a new row with every column of the record but evt_id and
// ldap_account_name; its sync is the record's (0 for a new record).
// `mod_id` has no effect. Returns 1 when added, -3 when `event` is empty
// (the database is not opened), -2 when the database cannot be opened, -1
// when the insert fails (no row is added).
LORVEX_EXPORT int AddSecEventByModID(unsigned int mod_id,
                                     const KtHandle<Local_DB::SecEvent>& event);

// Appends one new record per event waiting for upload (sync 0) to `events`,
// in the engine's order, after the handles it already holds; the rows stay
// as they are, so every later call hands them out again until they are
// marked. Returns 0 when no event waits, otherwise the number of handles in
// `events` after appending, those it held before the call included; -2 when
// the database cannot be opened and -1 when the query fails, appending
// nothing.
LORVEX_EXPORT int GetSecEventNoUpload(std::vector<KtHandle<Local_DB::SecEvent>>& events);

// Marks the event `evt_id` as delivered (sync 1); an evt_id that no row has
// changes nothing. Returns 0 when the statement ran, -2 when the database
// cannot be opened, -1 when the update fails.
LORVEX_EXPORT int UpdateSecEventStatus(int evt_id);

// Deletes every delivered event (sync 1). Returns 0 when the statement ran,
// -2 when the database cannot be opened, -1 when the delete fails (the
// table is then as it was).
LORVEX_EXPORT int DeleteSecEventUploaded();

// Sets `exists` to whether sec_event_type holds any row. Returns 0 when set,
// -2 when the database cannot be opened, -1 when the query fails; `exists`
// is untouched then.
LORVEX_EXPORT int CheckExistEvtType(bool& exists);

// Saves `types` in order, each by its evt_type_id: a stored type gets the
// record's type_name, type_memo, mod_id and sec_level; a new one is inserted
// with "N/A" in the table's two reserve columns.
//
// There is no transaction: each type is saved by itself, and one that fails
// stops the call with the types before it saved and nothing undone. An
// empty handle in `types` throws KtNullHandleException out of the call, the
// types before it saved and those after it untouched.
//
// Returns 0 when every type was saved, -3 when `types` is empty (the
// database is not opened), -2 when the database cannot be opened, -1 when a
// look-up or a write failed.
LORVEX_EXPORT int UpdateSecEventType(const std::vector<KtHandle<Local_DB::SecEventType>>& types);

// The name and the security level of the type `evt_type_id` of module
// `mod_id` (note the order: module first). Both return 0 with the output
// set, -2 when the database cannot be opened, -1 when the query fails or no
// such type is stored; the output is untouched then. A NULL name reads as
// "", a NULL level as 0.
LORVEX_EXPORT int GetEventTypeName(int mod_id, int evt_type_id, std::string& type_name);
LORVEX_EXPORT int GetEventTypeSecLevel(int mod_id, int evt_type_id, int& sec_level);

}  // namespace EVENT_LOG

#endif  // LORVEX_EVENT_LOG_H_
