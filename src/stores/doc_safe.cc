/*
 * Keeps authorized files with their links to computers, the menu settings, and the mutual-visit
 * lists of departments and computers in the local database. A file is spread over two rows, in
 * doc_authorization_file and doc_authorization_file_link_computer: SaveAuthFile writes both and
 * GetAllAuthFileInfor joins them again. The mutual-visit calls pass one of two MutualVisitList
 * constants to shared helpers. Each call opens its own connection, and result codes differ between
 * calls; where negative ones are used, -3 is an empty input list, -2 a connection that did not
 * open and -1 a later failure.
 */
#include "lorvex/doc_safe.h"

#include <string>
#include <vector>

#include "core/record_of.h"
#include "port/debug_output.h"
#include "stores/lookup.h"
#include "stores/record_reader.h"
#include "stores/statement.h"
#include "stores/store_connection.h"
#include "stores/transaction.h"

namespace Local_DB {

DocAuthorizationFile::~DocAuthorizationFile() = default;
DocUserConfig::~DocUserConfig() = default;

}  // namespace Local_DB

namespace {

using DOC_SAFE::AuthFileList;
using Local_DB::DocAuthorizationFile;
using Local_DB::DocUserConfig;

// The columns of doc_authorization_file in the table's order: the key by
// which a file is found, then the 22 columns that rewriting a file sets.
const ColumnBinding<DocAuthorizationFile> kAuthFileKeyColumn[] = {
    {"file_guid", &DocAuthorizationFile::file_guid},
};
// Kept apart from the key so that the update can set these columns without naming file_guid, while
// the insert chains both tables. SaveAuthFile and GetAllAuthFileInfor share it, so a column added
// here is both written and read.
const ColumnBinding<DocAuthorizationFile> kAuthFileValueColumns[] = {
    {"file_name", &DocAuthorizationFile::file_name},
    {"file_level", &DocAuthorizationFile::file_level},
    {"file_path", &DocAuthorizationFile::file_path},
    {"server_file_path", &DocAuthorizationFile::server_file_path},
    {"file_size", &DocAuthorizationFile::file_size},
    {"encrypt_algorithm", &DocAuthorizationFile::encrypt_algorithm},
    {"encrypt_identity", &DocAuthorizationFile::encrypt_identity},
    {"original_file_identity", &DocAuthorizationFile::original_file_identity},
    {"password", &DocAuthorizationFile::password},
    {"auth_time", &DocAuthorizationFile::auth_time},
    {"computer_guid", &DocAuthorizationFile::computer_guid},
    {"flag_clipboard", &DocAuthorizationFile::flag_clipboard},
    {"flag_use_day", &DocAuthorizationFile::flag_use_day},
    {"flag_destroy", &DocAuthorizationFile::flag_destroy},
    {"flag_modify", &DocAuthorizationFile::flag_modify},
    {"flag_open", &DocAuthorizationFile::flag_open},
    {"flag_print", &DocAuthorizationFile::flag_print},
    {"flag_print_count", &DocAuthorizationFile::flag_print_count},
    {"use_count", &DocAuthorizationFile::use_count},
    {"begin_work_time", &DocAuthorizationFile::begin_work_time},
    {"upload_file_identity", &DocAuthorizationFile::upload_file_identity},
    {"dept_guid", &DocAuthorizationFile::dept_guid},
};

const ColumnBinding<DocUserConfig> kDocUserConfigColumns[] = {
    {"item_name", &DocUserConfig::item_name},
    {"item_value", &DocUserConfig::item_value},
};

constexpr const char kAuthFileTable[] = "doc_authorization_file";

// The library adds links as not yet received and never reads the status.
constexpr int kNotReceived = 0;

// Writes one file row and then its link row, each by its own look-up.
// Returns false at the first look-up or write that failed.
bool SaveAuthFile(StoreConnection& db, const DocAuthorizationFile& file, bool revoked) {
  const Statement file_lookup = FormatSql(
      "select file_guid from doc_authorization_file where file_guid = '%s'", file.file_guid);
  const auto file_update = [&] {
    return ColumnValues()
        .Fields(kAuthFileValueColumns, file)
        .Update(kAuthFileTable, FormatSql(" where file_guid = '%s'", file.file_guid));
  };
  const auto file_insert = [&] {
    return ColumnValues()
        .Fields(kAuthFileKeyColumn, file)
        .Fields(kAuthFileValueColumns, file)
        .Insert(kAuthFileTable);
  };
  // The link is written only after the file row. A file row without a link does not show up in
  // GetAllAuthFileInfor, whose join needs both.
  if (!Written(UpdateOrInsert(db, file_lookup, file_update, file_insert))) return false;

  const int revocation_status = revoked ? 1 : 0;
  // The link is looked up by file_guid alone. A file saved first for computer "A" and later for
  // "B" has its link moved to "B", which keeps the link's computer_guid equal to the file row's,
  // as the join in GetAllAuthFileInfor requires. The update also sets receive_status back to
  // kNotReceived.
  const Statement link_lookup =
      FormatSql("select file_guid from doc_authorization_file_link_computer where file_guid = '%s'",
                file.file_guid);
  const auto link_update = [&] {
    return FormatSql(
        "update doc_authorization_file_link_computer set computer_guid = '%s', receive_status = "
        "%d, revocation_status = %d where file_guid = '%s'",
        file.computer_guid, kNotReceived, revocation_status, file.file_guid);
  };
  const auto link_insert = [&] {
    return FormatSql(
        "insert into doc_authorization_file_link_computer(file_guid, computer_guid, "
        "receive_status, revocation_status) values('%s', '%s', %d, %d)",
        file.file_guid, file.computer_guid, kNotReceived, revocation_status);
  };
  return Written(UpdateOrInsert(db, link_lookup, link_update, link_insert));
}

// One mutual-visit list: its table's statements, with the group_guid and
// then the member placed in the check and the insert, and its member column.
struct MutualVisitList {
  SqlLiteral check;
  SqlLiteral insert;
  SqlLiteral list;
  SqlLiteral clear;
  // Must name a column of the rows that `list` selects, since GetMutualVisits reads it from each
  // of them.
  const char* member_column;
};

const MutualVisitList kDeptMutualVisits = {
    "select * from doc_mutual_visit_dept where group_guid = '%s' and dept_guid = '%s'",
    "insert into doc_mutual_visit_dept(group_guid, dept_guid) values('%s','%s')",
    "select * from doc_mutual_visit_dept",
    "delete from doc_mutual_visit_dept",
    "dept_guid",
};

const MutualVisitList kComputerMutualVisits = {
    "select * from doc_mutual_visit_computer where group_guid = '%s' and computer_guid = '%s'",
    "insert into doc_mutual_visit_computer(group_guid, computer_guid) values('%s','%s')",
    "select * from doc_mutual_visit_computer",
    "delete from doc_mutual_visit_computer",
    "computer_guid",
};

// Returns 1 for a pair that was not listed yet, 0 for one that was, -1 when the check or the
// insert failed, and -2 when the connection did not open.
int SaveMutualVisit(const MutualVisitList& list, const std::string& group_guid,
                    const std::string& member) {
  const Statement check = FormatSql(list.check, group_guid, member);
  const Statement insert = FormatSql(list.insert, group_guid, member);
  StoreConnection db;
  if (db.Open() != 0) return -2;
  // A check that failed part-way may have delivered the pair: still -1.
  const LookUp found = RunLookUp(db, check);
  // Only a failed insert changes this value afterwards: when the check failed and the insert
  // succeeds, the pair is stored and the result is still -1.
  int result = found.failed ? -1 : found.Found() ? 0 : 1;
  // The pair is added whatever the check found.
  if (db.Execute(insert) != 0) result = -1;
  return result;
}

// Appends to `members` without clearing it. The group is not part of the answer, so a member
// stored under two groups appears twice.
int GetMutualVisits(const MutualVisitList& list, std::vector<std::string>& members) {
  StoreConnection db;
  if (db.Open() != 0) return -2;
  RecordSet rows;
  // The result is settled before the rows are walked, and the walk runs in either case, so
  // `members` may have grown although the call returns -1.
  const int result = db.Query(list.list, rows) == 0 ? 1 : -1;
  ForEachRow(db, [&] { members.push_back(db.GetFieldValue(list.member_column).GetStdString()); });
  return result;
}

int ClearMutualVisits(const MutualVisitList& list) {
  StoreConnection db;
  if (db.Open() != 0) return -2;
  return db.Execute(list.clear) == 0 ? 1 : -1;
}

}  // namespace

namespace DOC_SAFE {

int SaveAuthFilesInfor(const AuthFileList& files) {
  if (files.empty()) return -3;
  // An exception leaves the transaction uncommitted; the connection's
  // destructor closes it on the way out, which discards the call's writes.
  try {
    StoreConnection db;
    if (db.Open() != 0) return -2;
    // With kCommitAnyway a -1 does not mean that nothing was stored: files saved beside a failed
    // one may be in the database.
    const SaveOutcome outcome = SaveListInTransaction(
        db, files, OnItemFailure::kCommitAnyway, [&db](const AuthFileList::value_type& item) {
          return SaveAuthFile(db, RecordOf(item.first), item.second);
        });
    return outcome == SaveOutcome::kCommitted ? 1 : -1;
  } catch (...) {
    return -1;
  }
}

// The argument is ignored, so files of all computers come back. An empty list can mean no files,
// no connection or a failed query, and an exception part-way leaves the files read so far.
AuthFileList GetAllAuthFileInfor(const std::string& /*unused*/) {
  AuthFileList files;
  try {
    StoreConnection db;
    if (db.Open() != 0) return files;
    RecordSet rows;
    if (db.Query("select * from doc_authorization_file, doc_authorization_file_link_computer    "
                 "where doc_authorization_file.file_guid = "
                 "doc_authorization_file_link_computer.file_guid    "
                 "and doc_authorization_file.computer_guid = "
                 "doc_authorization_file_link_computer.computer_guid",
                 rows) != 0) {
      return files;
    }
    // Both tables have file_guid and computer_guid; a row keeps the first
    // value of a name, the file row's, which the join makes the link's too.
    ForEachNewRecord(db, kAuthFileKeyColumn, [&](const KtHandle<DocAuthorizationFile>& file) {
      ReadRecord(db, kAuthFileValueColumns, RecordOf(file));
      files.emplace_back(file, db.GetFieldInt("revocation_status") != 0);
    });
  } catch (...) {
  }
  return files;
}

// To the caller a failed open or query looks like a computer without files, an empty list; only
// the debug output tells them apart.
std::vector<std::string> GetAllAuthFileIdentify(const std::string& computer_guid) {
  std::vector<std::string> identities;
  try {
    const Statement sql = FormatSql(
        "select original_file_identity from doc_authorization_file where computer_guid = '%s'",
        computer_guid);
    StoreConnection db;
    if (db.Open() != 0) {
      OutputDebugStringA("open fail");
      return identities;
    }
    RecordSet rows;
    if (db.Query(sql, rows) != 0) {
      OutputDebugStringA("auth fail");
      return identities;
    }
    ForEachRow(db, [&] {
      const CStringA identity = db.GetFieldValue("original_file_identity");
      OutputDebugStringA(identity.GetString());
      identities.push_back(identity.GetStdString());
    });
  } catch (...) {
  }
  return identities;
}

// The results are zeroed first, so that a connection that does not open leaves zeros and not the
// caller's old values. The identity is matched as plain decimal text: 42 looks for '42' and does
// not find a stored "042".
int GetAuthFileRightsByFID(__int64& identity, int& clipboard, int& print, int& print_count) {
  clipboard = 0;
  print = 0;
  print_count = 0;
  // The identity is compared as the text that original_file_identity holds.
  const Statement sql = FormatSql(
      "select flag_clipboard, flag_print, flag_print_count from doc_authorization_file "
      "where original_file_identity = '%I64d'",
      identity);
  try {
    StoreConnection db;
    if (db.Open() != 0) return 0;
    return QueryFirstRow(db, sql,
                         [&] {
                           clipboard = db.GetFieldInt("flag_clipboard");
                           print = db.GetFieldInt("flag_print");
                           print_count = db.GetFieldInt("flag_print_count");
                         }) == 1
               ? 1
               : 0;
  } catch (...) {
    return 0;
  }
}

// Returns 1 only when at least one item was read, so 0 covers both an empty result and a failure.
// The pattern needs a character after "menu": "menu_open" and "MenuXopen" match, "menu" alone does
// not.
int GetMenuConfig(std::vector<KtHandle<DocUserConfig>>& items) {
  StoreConnection db;
  if (db.Open() != 0) return 0;
  // LIKE: "_" stands for any one character and letters match in either case.
  return QueryNewRecords(db, "select * from doc_user_config where item_name like 'menu_%' ",
                         kDocUserConfigColumns, items) > 0
             ? 1
             : 0;
}

// Returns how many items were updated, counted down from the list's size: three items of which one
// has no row give 2. A failed item does not stop those after it, and no transaction is opened
// here.
int UpdateMenuConfig(const std::vector<KtHandle<DocUserConfig>>& items) {
  if (items.empty()) return -3;
  int updated = static_cast<int>(items.size());
  StoreConnection db;
  if (db.Open() != 0) return -2;
  for (const KtHandle<DocUserConfig>& handle : items) {
    const DocUserConfig& item = RecordOf(handle);
    const Statement lookup =
        FormatSql("select * from doc_user_config where item_name = '%s' ", item.item_name);
    const Statement update =
        FormatSql("update doc_user_config set item_value = '%s' where item_name='%s' ",
                  item.item_value, item.item_name);
    // The look-up is what detects a missing name, because an SQL update that matches no row is not
    // an error. The update runs only when a row was found.
    const LookUp found = RunLookUp(db, lookup);
    if (found.failed || !found.Found() || db.Execute(update) != 0) --updated;
  }
  return updated;
}

int SaveDepMutualVisitList(const std::string& group_guid, const std::string& dept_guid) {
  return SaveMutualVisit(kDeptMutualVisits, group_guid, dept_guid);
}

int SaveComputerMutualVisitList(const std::string& group_guid, const std::string& computer_guid) {
  return SaveMutualVisit(kComputerMutualVisits, group_guid, computer_guid);
}

int GetDepMutualVisitList(std::vector<std::string>& members) {
  return GetMutualVisits(kDeptMutualVisits, members);
}

int GetComputerMutualVisitList(std::vector<std::string>& members) {
  return GetMutualVisits(kComputerMutualVisits, members);
}

// Deletes the pairs of all groups, since the statement has no condition. The computer list is in a
// table of its own and stays as it is.
int ClearDepMutualVisitList() { return ClearMutualVisits(kDeptMutualVisits); }

int ClearComputerMutualVisitList() { return ClearMutualVisits(kComputerMutualVisits); }

}  // namespace DOC_SAFE
