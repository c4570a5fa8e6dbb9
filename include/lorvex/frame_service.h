#ifndef LORVEX_FRAME_SERVICE_H_
#define LORVEX_FRAME_SERVICE_H_

// The service framework's register of the client's modules (table
// loc_module) and of the services that run in them (table loc_service), and
// the modules' run parameters (table sys_run_param).
//
// Values are stored and returned as the callers give them; nothing here
// starts a module or a service, and rows come back in the engine's order. A
// service names its module by mod_id, but nothing holds the two together: a
// service may name a module without a row, and deleting a module leaves its
// services and run parameters. No insert looks for an existing row first,
// so ids are unique only if the tables make them so. Each call opens the
// database for itself and runs each statement under the machine-wide mutex,
// without transactions: another process may write between two statements of
// one call.

#include <map>
#include <string>
#include <vector>

#include "lorvex/local_db.h"

namespace Local_DB {

// One service of loc_service, identified by svc_id; mod_id names its module.
// A flag reads as true when its stored value is greater than 0.
struct LORVEX_EXPORT LocService : public KtObject {
  static constexpr const char kRecordName[] = "Local_DB::LocService";
  ~LocService() override;

  int svc_id = 0;
  int mod_id = 0;
  std::string svc_name;
  bool must_alive = false;
  bool start_init = false;
  int svc_load_seq = 0;
  std::string run_param;
  std::string entry_name;
  bool print_log = false;
};

// One module of loc_module, identified by mod_id.
struct LORVEX_EXPORT LocModule : public KtObject {
  static constexpr const char kRecordName[] = "Local_DB::LocModule";
  ~LocModule() override;

  int mod_id = 0;
  bool if_load = false;
  bool if_must_load = false;
  int mod_load_seq = 0;
  std::string image_name;
  int mod_type = 0;
};

}  // namespace Local_DB

namespace FRAME_SERVICE {

// The list readers EMPTY the caller's vector first, before the database is
// opened, and then append one element per row. They return the number of
// rows (0 when there is none), -2 when the database cannot be opened and -1
// when the query fails; the vector is empty after -2 and -1.
//
// Every service, as a new record per row.
LORVEX_EXPORT int GetAllService(std::vector<KtHandle<Local_DB::LocService>>& services);
// Every module, as a new record per row.
LORVEX_EXPORT int GetAllModule(std::vector<KtHandle<Local_DB::LocModule>>& modules);
// The svc_id of every service of module `mod_id`.
LORVEX_EXPORT int EnumServiceID(int mod_id, std::vector<int>& svc_ids);

// Insert the record as a new row, every field in its column. Return 1 when
// inserted, -3 when the handle is empty (the database is not opened), -2
// when the database cannot be opened, -1 when the insert fails (no row is
// added), which includes a text field holding a NUL byte.
LORVEX_EXPORT int AddLocService(const KtHandle<Local_DB::LocService>& service);
LORVEX_EXPORT int AddLocModule(const KtHandle<Local_DB::LocModule>& module);

// Delete every service with `svc_id`, every module with `mod_id`. Return 1
// when the statement ran, also when no row matched; -2 when the database
// cannot be opened, -1 when the delete fails.
LORVEX_EXPORT int DelLocService(int svc_id);
LORVEX_EXPORT int DelLocModule(int mod_id);

// One value of the first row the engine gives for the id: the name of
// service `svc_id`, the image name of module `mod_id`, the mod_id of service
// `svc_id`. The output is preset before the database is opened, to "" (the
// names) or -1 (`mod_id`), and keeps the preset unless the result is 1.
// Return 1 when read (a NULL name reads as ""), 0 when no row has the id,
// -2 when the database cannot be opened, -1 when the query fails.
LORVEX_EXPORT int GetServiceName(int svc_id, std::string& svc_name);
LORVEX_EXPORT int GetModuleImageName(int mod_id, std::string& image_name);
LORVEX_EXPORT int GetModuleID(int svc_id, int& mod_id);

// Fill the caller's record from the first row the engine gives for the id;
// the record's own id field is set to the argument. Return 1 when filled, 0
// when no row has the id, -3 when the handle is empty (the database is not
// opened), -2 when the database cannot be opened, -1 when the query fails;
// on every result but 1 the record is untouched.
LORVEX_EXPORT int GetLocServiceById(int svc_id, KtHandle<Local_DB::LocService>& service);
LORVEX_EXPORT int GetLocModuleById(int mod_id, KtHandle<Local_DB::LocModule>& module);

// Run parameters. A row of sys_run_param is one parameter set, identified
// by param_id, with the integer parameters pi1 to pi10, the text parameters
// ps1 to ps10 and the mod_id of its module.
//
// A map names parameters by its keys, taken in the map's order. Only the
// column keys (pi1 to pi10, ps1 to ps10 and mod_id, exactly so written)
// reach a statement; param_id never does.
//
// A key starting with "ps" is a text, any other an integer. An integer
// travels as decimal text: it is written as C atoi reads it (leading
// blanks, a sign, digits, the rest ignored; 0 without digits), clamped to
// the int range, and read as its decimal text.

// Sets the value of every column key of `params` from the one row with
// `param_id` (a NULL integer reads as "0", a NULL text as ""). No key is
// added or removed.
//
// Each key is read by a query of its own. A key that is not a column key,
// whose query fails or that finds no row or several, keeps its value and
// counts as failed, without stopping the others.
//
// Returns the number of keys read, -3 when `params` is empty (the database
// is not opened), -2 when the database cannot be opened.
LORVEX_EXPORT int GetRunParam(int param_id, std::map<std::string, std::string>& params);

// Writes the parameters of `params` into the set `param_id`.
//
// Without a row, it inserts one with the twenty parameters, those that
// `params` lacks as 0 or "" (other keys, mod_id among them, are not
// stored), and returns the number of keys in `params`.
//
// With one or more rows, each column key is written by its own look-up and
// update, without a transaction, and the result is the number of keys
// written. A key counts as failed, without stopping the others, when it is
// not a column key, when its look-up fails or finds no row or several (so
// every key when the set has two rows), or when its update fails.
//
// Returns -3 when `params` is empty (the database is not opened), -2 when
// the database cannot be opened, -1 when the first look-up or the insert
// fails (nothing is written).
//
// A text holding a NUL byte is never stored cut short: its update counts as
// failed, its insert gives -1.
LORVEX_EXPORT int SetRunParam(int param_id, const std::map<std::string, std::string>& params);

// Writes "sssssss" to the debugger output, then writes the parameters of
// `params` into the set `param_id` in one statement: without a row, one
// insert of param_id and the given columns (the others take the table's
// defaults); otherwise one update of every row with `param_id`.
//
// Returns 1 when the insert or update ran. Returns 0, with nothing written,
// when `params` is empty or holds a key that is not a column key (the
// database is not opened), when the database cannot be opened, or when a
// statement fails, which includes a text holding a NUL byte.
LORVEX_EXPORT int SetModRunParam(int param_id, const std::map<std::string, std::string>& params);

// Matches `key` and `name` against the policy elements listed in ps1 of the
// first row with `param_id`: spans from a '<' to the first '>' after it,
// such as <usb name="x" plcyId="7"/>. Matching is by case-sensitive
// substring; an empty `key` or `name` is in every text.
//
// Only the first element that holds `key` is looked at: the result is 2
// when it holds `name`, 1 when it does not. Without an element that holds
// `key`, the result is 3 when `name` occurs in ps1 and 0 when it does not.
//
// Returns 0 also when ps1 is empty, no row has `param_id`, the database
// cannot be opened or the query fails, or when `name` or `key` is null.
//
// On 2, when that element holds both plcyId=" and "/>, `policy_id` receives
// the number after the first plcyId=" as a 32-bit atol reads it (beyond the
// 32-bit range clamped to its limit), as the unsigned 32 bits of that value
// ("-1" gives 4294967295). Otherwise `policy_id` is untouched.
LORVEX_EXPORT int GetModRunParam(int param_id, const char* name, const char* key,
                                 unsigned long& policy_id);

// Copies ps1 of the first row with `param_id`, with its terminating NUL,
// into `buffer`, which holds `size` bytes. Returns 1 when copied; 0, leaving
// every byte of `buffer` untouched, when `buffer` is null, ps1 and its NUL
// need more than `size` bytes, ps1 is empty, no row has `param_id`, the
// database cannot be opened or the query fails. `size` is never written.
LORVEX_EXPORT int GetNetDocSafePolicy(int param_id, char* const buffer, unsigned long& size);

// Deletes every parameter set of module `mod_id`. Returns 1 when the
// statement ran, also when no row matched; -2 when the database cannot be
// opened, -1 when the delete fails.
LORVEX_EXPORT int ClearModRunParam(int mod_id);

}  // namespace FRAME_SERVICE

#endif  // LORVEX_FRAME_SERVICE_H_
