#ifndef LORVEX_ASSETMGR_MOD_H_
#define LORVEX_ASSETMGR_MOD_H_

// The asset inventory of the client's asset-management module: the
// installed programs (table sys_software_info, one row per program,
// identified by its software_id) and the overview of the computer's
// hardware and operating system (table sys_info_overview, one row).
//
// Values are stored and returned as the callers give them, with one
// exception: AddSoftWareInfo stores software_name, publisher,
// uninstall_cmd, internet_site and install_dir with each double quote
// replaced by a single quote, the form that stored rows and the server
// already hold.
//
// Each call opens the database for itself and runs each statement under the
// machine-wide mutex, which is never held across a transaction. A call that
// writes runs as one transaction: it commits every change, or none of them
// stays. No statement waits for another connection's lock, so a write that
// meets one fails at once. A statement cannot carry a text that holds a NUL
// byte: such a value makes its statement fail rather than be cut short.
// Every function catches every exception, that of an empty handle included,
// and reports it as a failure.

#include <string>
#include <vector>

#include "lorvex/local_db.h"

namespace Local_DB {

// One installed program of sys_software_info.
struct LORVEX_EXPORT SysSoftwareInfo : public KtObject {
  static constexpr const char kRecordName[] = "Local_DB::SysSoftwareInfo";
  ~SysSoftwareInfo() override;

  std::string computer_guid;
  std::string software_id;  // identifies the program
  std::string software_name;
  std::string publisher;
  std::string uninstall_cmd;
  std::string software_version;
  std::string internet_site;
  std::string install_dir;
  std::string install_date;
  int sync = 0;  // the caller's; stored, never read back
};

// The overview of sys_info_overview. The sizes, counts and types are in
// whatever unit or code the caller uses; the library only stores them.
struct LORVEX_EXPORT SysInfoOverview : public KtObject {
  static constexpr const char kRecordName[] = "Local_DB::SysInfoOverview";
  ~SysInfoOverview() override;

  std::string computer_guid;  // the computer the overview describes
  std::string os_name;
  std::string os_version;
  std::string os_install_date;
  std::string ie_version;
  std::string cpu;
  std::string mainboard;
  int memory_size = 0;
  int memory_count = 0;
  int memory_type = 0;
  int harddisk_size = 0;
  int harddisk_type = 0;
  std::string displaycard_name;
  int displaycard_size = 0;
  std::string monitor_display;
  std::string sysinfo_content;
  int sync = 0;
};

}  // namespace Local_DB

namespace ASSETMGR_MOD {

// Appends the software_id of every stored program to `ids`, in the engine's
// order, after the strings it already holds; a NULL or empty software_id
// adds nothing. Returns 1 when done, also for an empty table; 0 when the
// database cannot be opened or the query fails (nothing is appended) or an
// exception arises (the ids appended before it stay).
LORVEX_EXPORT int GetAllInstalledSoftWareGuid(std::vector<std::string>& ids);

// A new record of the first program that the engine returns for
// `software_id`: software_id holds the argument's text, sync is 0 (it is not
// read back) and every other field holds the row's value, "" for NULL. An
// empty handle when the database cannot be opened, the query fails, no row
// matches or an exception arises; a record is returned only complete.
LORVEX_EXPORT KtHandle<Local_DB::SysSoftwareInfo> GetSoftWareInfoByGuid(
    const std::string& software_id);

// Deletes every row of each software_id in `ids`, in one transaction; an id
// without a row deletes nothing. Returns 1 when every delete ran and the
// transaction was committed, also for an empty list; 0 when the database
// cannot be opened, a statement fails or an exception arises, and then no
// row is deleted. `ids` is not changed.
LORVEX_EXPORT int RemoveUninstalledSoft(std::vector<std::string>& ids);

// Stores `programs` in order, in one transaction: every row of a software_id
// already stored is rewritten with the item's other nine values (no row is
// restricted by computer_guid: it is rewritten too), and an item whose
// software_id is not stored is inserted. Each item sees the items before it,
// so a software_id listed twice ends with the values of its last item.
//
// Returns 1 when every item was stored and the transaction committed. Returns
// 0 for an empty list (the database is not opened), and when the database
// cannot be opened, a statement fails, a handle in the list is empty or an
// exception arises: the table then keeps none of the call's changes.
//
// The list and its records are not changed.
LORVEX_EXPORT int AddSoftWareInfo(std::vector<KtHandle<Local_DB::SysSoftwareInfo>>& programs);

// Fills the caller's `overview` from the stored overview: every field from
// the last row that the engine returns, "" or 0 for NULL. Returns 1 when
// filled, and also when the table is empty: the record is then not touched,
// and an empty handle is accepted. Returns 0 when the database cannot be
// opened or the query fails (the record is not touched), or an exception
// arises (an empty handle while a row is stored included).
LORVEX_EXPORT int QueryHardWareInfo(KtHandle<Local_DB::SysInfoOverview>& overview);

// Stores `overview`, in one transaction. The stored row that the engine
// returns last decides how: when its computer_guid is not empty, every row
// with that computer_guid is rewritten with the record's seventeen values,
// its computer_guid included, so a new computer_guid replaces the old one;
// when the table is empty or that computer_guid is NULL or empty, the
// record is inserted as a new row.
//
// Returns 1 when stored and committed. Returns 0 for an empty handle or an
// empty computer_guid in the record (the database is not opened), and when
// the database cannot be opened, a statement fails or an exception arises:
// the table is then as it was.
//
// The record is not changed.
LORVEX_EXPORT int UpdateHardWareInfo(KtHandle<Local_DB::SysInfoOverview>& overview);

}  // namespace ASSETMGR_MOD

#endif  // LORVEX_ASSETMGR_MOD_H_
