#ifndef LORVEX_DOC_SAFE_H_
#define LORVEX_DOC_SAFE_H_

// The rules of the client's document-safety module: the authorized files
// with their computer links (tables doc_authorization_file and
// doc_authorization_file_link_computer), the menu items of the user
// configuration (doc_user_config) and the two mutual-visit lists
// (doc_mutual_visit_dept, doc_mutual_visit_computer).
//
// Every call opens its own connection and runs each statement under the
// machine-wide mutex. Only SaveAuthFilesInfor uses a transaction; every
// other statement takes effect on its own, so another process may write
// between a call's look-up and its write. No statement waits for another
// connection's lock: one that meets a lock fails at once with its call's
// failure code. A text that holds a NUL byte cannot be placed in a
// statement; the statement that would carry it fails instead.

#include <string>
#include <utility>
#include <vector>

#include "lorvex/local_db.h"

namespace Local_DB {

// One authorized file of doc_authorization_file, found by its file_guid.
// Every member is stored and returned exactly as the caller gives it: the
// library checks none and fills in none. password and the encryption
// members are stored in the clear, since the document-safety module reads
// them back; the library writes them nowhere else (no message, no log, no
// debugger output).
struct LORVEX_EXPORT DocAuthorizationFile : public KtObject {
  static constexpr const char kRecordName[] = "Local_DB::DocAuthorizationFile";
  ~DocAuthorizationFile() override;

  std::string file_guid;
  std::string file_name;
  int file_level = 0;
  std::string file_path;
  std::string server_file_path;
  __int64 file_size = 0;
  std::string encrypt_algorithm;
  std::string encrypt_identity;
  std::string original_file_identity;  // the number that GetAuthFileRightsByFID matches, as text
  std::string upload_file_identity;
  std::string password;
  std::string auth_time;
  std::string computer_guid;  // the computer the file is authorized for; its link names it too
  std::string dept_guid;
  int flag_clipboard = 0;
  int flag_use_day = 0;
  int flag_destroy = 0;
  int flag_modify = 0;
  int flag_open = 0;
  int flag_print = 0;
  int flag_print_count = 0;
  int use_count = 0;
  std::string begin_work_time;
};

// One named item of doc_user_config, found by its item_name.
struct LORVEX_EXPORT DocUserConfig : public KtObject {
  static constexpr const char kRecordName[] = "Local_DB::DocUserConfig";
  ~DocUserConfig() override;

  std::string item_name;
  std::string item_value;
};

}  // namespace Local_DB

namespace DOC_SAFE {

// Authorized files, each with its revocation flag: true when the file's
// authorization has been revoked on its computer.
typedef std::vector<std::pair<KtHandle<Local_DB::DocAuthorizationFile>, bool>> AuthFileList;

// Stores `files` in order, in one transaction. For each file, by its
// file_guid: the file row is rewritten (every column but file_guid) when one
// is stored, otherwise inserted; then its link row is rewritten with the
// record's computer_guid, receive_status 0 and the revocation flag (1 or 0)
// when the file has one, otherwise added. A file never gets a second link.
//
// Returns 1 when every file was written and committed; -3 when `files` is
// empty (the database is not opened); -2 when the database cannot be
// opened; -1 when a statement failed or an exception arose.
//
// At a failed look-up or write the walk stops and the transaction is still
// committed: the files before the failing one stay stored, and so does the
// failing file's row when it was its link that failed. When the begin or
// the commit fails, when a handle of `files` is empty or when any exception
// arises, nothing of the call stays stored.
LORVEX_EXPORT int SaveAuthFilesInfor(const AuthFileList& files);

// Every stored file whose link row names the same computer as the file row,
// with its revocation flag (true for any stored revocation_status but 0), in
// the engine's order; a file without a link, or whose link names another
// computer, is left out. `unused` is not read. Returns a new list, empty when
// the database cannot be opened or the query fails; should an exception
// arise, the files read before it.
LORVEX_EXPORT AuthFileList GetAllAuthFileInfor(const std::string& unused);

// The original_file_identity texts of the files of computer `computer_guid`,
// in the engine's order. Each is also written to the debugger output as it
// is read. Returns a new list, empty when the database cannot be opened
// (the debugger output then gets "open fail") or the query fails ("auth
// fail"); should an exception arise, the texts read before it.
LORVEX_EXPORT std::vector<std::string> GetAllAuthFileIdentify(const std::string& computer_guid);

// The rights of the file whose original_file_identity is the text of
// `identity` in decimal ("-5" for -5; "005" does not match 5): sets
// `clipboard`, `print` and `print_count` to 0, then from the first file
// found to its flag_clipboard, flag_print and flag_print_count. Returns 1
// when a file was found; 0 when none was, the database cannot be opened,
// the query fails or an exception arises, with the three left at 0.
// `identity` is only read.
LORVEX_EXPORT int GetAuthFileRightsByFID(__int64& identity, int& clipboard, int& print,
                                         int& print_count);

// Appends one new record per menu item to `items`, after what it holds: the
// items whose name is "menu" in any letter case followed by at least one
// more character (the name matches LIKE 'menu_%'). Returns 1 when at least
// one item was appended; 0 when there is none, the database cannot be
// opened or the query fails, `items` then left as it was.
LORVEX_EXPORT int GetMenuConfig(std::vector<KtHandle<Local_DB::DocUserConfig>>& items);

// Gives each item of `items` that is stored under exactly its item_name the
// record's item_value, in order, each update by itself; an item that is not
// stored is skipped, never added. Returns the number of items updated (an
// item given twice counts twice); -3 when `items` is empty (the database is
// not opened); -2 when the database cannot be opened. A failed look-up or
// update counts as an item not updated. An empty handle throws
// KtNullHandleException out of the call at that item, the items before it
// updated and those after it untouched.
LORVEX_EXPORT int UpdateMenuConfig(const std::vector<KtHandle<Local_DB::DocUserConfig>>& items);

// The mutual-visit lists: which departments (dept_guid) and which computers
// (computer_guid) belong to which group (group_guid), one row per pair. The
// department and computer functions do the same, each on its own list.
//
// Save* checks whether the pair of `group_guid` and the member is stored
// and then adds it in every case, so a pair saved twice is stored twice
// (unless the table refuses the second row). Returns 1 when the pair was
// not stored and has been added; 0 when it was stored already and has been
// added again; -1 when the check or the insert failed (the pair is stored
// when only the check failed); -2 when the database cannot be opened.
LORVEX_EXPORT int SaveDepMutualVisitList(const std::string& group_guid,
                                         const std::string& dept_guid);
LORVEX_EXPORT int SaveComputerMutualVisitList(const std::string& group_guid,
                                              const std::string& computer_guid);

// Get* appends the member of every row of the list to `members`, after
// what it holds, in the engine's order; repeats and empty values included,
// the groups left out. Returns 1 when done, also for an empty list; -2 when
// the database cannot be opened (nothing appended); -1 when the query
// failed, after appending the members of the rows that it delivered before
// it failed.
LORVEX_EXPORT int GetDepMutualVisitList(std::vector<std::string>& members);
LORVEX_EXPORT int GetComputerMutualVisitList(std::vector<std::string>& members);

// Clear* deletes every row of the list; the other list stays. Returns 1
// when done; -1 when the delete failed (the list is then as it was); -2
// when the database cannot be opened.
LORVEX_EXPORT int ClearDepMutualVisitList();
LORVEX_EXPORT int ClearComputerMutualVisitList();

}  // namespace DOC_SAFE

#endif  // LORVEX_DOC_SAFE_H_
