#ifndef LORVEX_SERVICE_PROCESS_MONITOR_H_
#define LORVEX_SERVICE_PROCESS_MONITOR_H_

// The service and process lists that the client's monitor has reported:
// one row per service in sys_client_service_summary and one row per process
// in sys_client_process_summary, each identified by its guid.
//
// A list is saved with a reported_success value of the caller's, which
// every row that the save writes carries; the readers return the rows that
// carry a given value. reported_success is not a field of the records. No
// call deletes a row: a table holds every service or process ever saved,
// with the values and the reported_success of its last save. Values are
// stored and returned as the monitor gives them; the library never fills in
// a time.
//
// Each call opens the database for itself and runs each statement under the
// machine-wide mutex, which is never held across a save. A save is one
// transaction: it commits every item, or none of them stays. No statement
// waits for another connection's lock, so a save that meets one fails at
// once. A statement cannot carry a text that holds a NUL byte: such a value
// makes its statement fail rather than be cut short. Every function catches
// every exception, that of an empty handle included, and reports it as a
// failure.

#include <string>
#include <vector>

#include "lorvex/local_db.h"

namespace Local_DB {

// One service of sys_client_service_summary.
struct LORVEX_EXPORT SysClientServiceSummary : public KtObject {
  static constexpr const char kRecordName[] = "Local_DB::SysClientServiceSummary";
  ~SysClientServiceSummary() override;

  std::string service_guid;  // identifies the service
  std::string service_name;
  std::string service_display_name;
  std::string service_desc;
  std::string report_time;           // when the list was reported, in the caller's form
  std::string report_computer_guid;  // the computer that reported it
};

// One process of sys_client_process_summary.
struct LORVEX_EXPORT SysClientProcessSummary : public KtObject {
  static constexpr const char kRecordName[] = "Local_DB::SysClientProcessSummary";
  ~SysClientProcessSummary() override;

  std::string process_guid;  // identifies the process
  std::string process_name;
  std::string source_file_name;
  std::string product_name;
  std::string company_name;
  std::string report_time;           // when the list was reported, in the caller's form
  std::string report_computer_guid;  // the computer that reported it
};

}  // namespace Local_DB

namespace SERVICE_PROCESS_MONITOR {

// The readers append one new record per row whose reported_success equals
// `reported_success` to `services` or `processes`, in the engine's order,
// after the handles it already holds; a NULL value reads as "". They return
// 1 when done, also when no row matches; 0 when the database cannot be
// opened or the query fails (nothing is appended) or an exception arises
// (the records appended before it stay).
LORVEX_EXPORT int GetLastUploadServList(
    std::vector<KtHandle<Local_DB::SysClientServiceSummary>>& services, int reported_success);
LORVEX_EXPORT int GetLastUploadProcList(
    std::vector<KtHandle<Local_DB::SysClientProcessSummary>>& processes, int reported_success);

// The savers store `services` or `processes` in order, in one transaction,
// each with `reported_success`: every row of a guid already stored is
// rewritten with the item's other values, and an item whose guid is not
// stored is inserted. Each item sees the items before it, so a guid listed
// twice ends with the values of its last item. Rows of guids that the list
// does not hold stay as they were.
//
// They return 1 when every item was stored and the transaction committed.
// They return 0 for an empty list (the database is not opened), and when
// the database cannot be opened, a statement fails, a handle in the list is
// empty or an exception arises: both tables then keep none of the call's
// changes.
//
// The list and its records are not changed.
LORVEX_EXPORT int SaveUploadServList(
    std::vector<KtHandle<Local_DB::SysClientServiceSummary>>& services, int reported_success);
LORVEX_EXPORT int SaveUploadProcList(
    std::vector<KtHandle<Local_DB::SysClientProcessSummary>>& processes, int reported_success);

}  // namespace SERVICE_PROCESS_MONITOR

#endif  // LORVEX_SERVICE_PROCESS_MONITOR_H_
