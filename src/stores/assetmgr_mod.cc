/*
 * Keeps the installed programs (sys_software_info) and the hardware overview (sys_info_overview)
 * in the local database. Each call of ASSETMGR_MOD opens its own StoreConnection, so the calls
 * share nothing here but the tables. Reads run a query and walk its rows through the same
 * connection; writes go through SaveListInTransaction, whose callback stores or deletes one item,
 * and report success only for kCommitted. Exceptions end at these calls, as 0 or, from
 * GetSoftWareInfoByGuid, as a default-made handle.
 */
#include "lorvex/assetmgr_mod.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/record_of.h"
#include "stores/lookup.h"
#include "stores/record_reader.h"
#include "stores/statement.h"
#include "stores/store_connection.h"
#include "stores/transaction.h"

namespace Local_DB {

SysSoftwareInfo::~SysSoftwareInfo() = default;
SysInfoOverview::~SysInfoOverview() = default;

}  // namespace Local_DB

namespace {

using Local_DB::SysInfoOverview;
using Local_DB::SysSoftwareInfo;

// The columns that a program is read back from: its software_id is the one
// asked for, and sync is not read back.
const ColumnBinding<SysSoftwareInfo> kSysSoftwareInfoReadColumns[] = {
    {"computer_guid", &SysSoftwareInfo::computer_guid},
    {"software_name", &SysSoftwareInfo::software_name},
    {"publisher", &SysSoftwareInfo::publisher},
    {"uninstall_cmd", &SysSoftwareInfo::uninstall_cmd},
    {"software_version", &SysSoftwareInfo::software_version},
    {"internet_site", &SysSoftwareInfo::internet_site},
    {"install_dir", &SysSoftwareInfo::install_dir},
    {"install_date", &SysSoftwareInfo::install_date},
};

// QueryHardWareInfo reads through this table and StoreOverview writes through it, so a column
// added here joins the read, the insert and the update at once. It includes computer_guid, which
// lets an update give a row a new guid.
const ColumnBinding<SysInfoOverview> kSysInfoOverviewColumns[] = {
    {"computer_guid", &SysInfoOverview::computer_guid},
    {"os_name", &SysInfoOverview::os_name},
    {"os_version", &SysInfoOverview::os_version},
    {"os_install_date", &SysInfoOverview::os_install_date},
    {"ie_version", &SysInfoOverview::ie_version},
    {"cpu", &SysInfoOverview::cpu},
    {"mainboard", &SysInfoOverview::mainboard},
    {"memory_size", &SysInfoOverview::memory_size},
    {"memory_count", &SysInfoOverview::memory_count},
    {"memory_type", &SysInfoOverview::memory_type},
    {"harddisk_size", &SysInfoOverview::harddisk_size},
    {"harddisk_type", &SysInfoOverview::harddisk_type},
    {"displaycard_name", &SysInfoOverview::displaycard_name},
    {"displaycard_size", &SysInfoOverview::displaycard_size},
    {"monitor_display", &SysInfoOverview::monitor_display},
    {"sysinfo_content", &SysInfoOverview::sysinfo_content},
    {"sync", &SysInfoOverview::sync},
};

// `text` with each double quote replaced by a single quote.
std::string WithSingleQuotes(std::string text) {
  // The change is not undone on reading: an uninstall_cmd saved as "a.exe" /u comes back as
  // 'a.exe' /u.
  std::replace(text.begin(), text.end(), '"', '\'');
  return text;
}

// The values that a program is stored with: the update locates its rows by
// software_id and sets every other column, the insert names software_id
// second. The five free-text fields carry single quotes for double ones.
ColumnValues StoredProgramValues(const SysSoftwareInfo& program, bool with_software_id) {
  ColumnValues values;
  values.Text("computer_guid", program.computer_guid);
  if (with_software_id) values.Text("software_id", program.software_id);
  return values.Text("software_name", WithSingleQuotes(program.software_name))
      .Text("publisher", WithSingleQuotes(program.publisher))
      .Text("uninstall_cmd", WithSingleQuotes(program.uninstall_cmd))
      .Text("software_version", program.software_version)
      .Text("internet_site", WithSingleQuotes(program.internet_site))
      .Text("install_dir", WithSingleQuotes(program.install_dir))
      .Text("install_date", program.install_date)
      .Int("sync", program.sync);
}

// The look-up, then the update or the insert, of one program.
bool StoreProgram(StoreConnection& db, const SysSoftwareInfo& program) {
  const Statement lookup = FormatSql(
      "select software_id from sys_software_info where software_id = '%s'", program.software_id);
  // Both lambdas hold `program` by reference and build their statement only when called, so they
  // must not outlive this call.
  const auto update = [&] {
    return StoredProgramValues(program, false)
        .Update("sys_software_info", FormatSql(" where software_id = '%s'", program.software_id));
  };
  const auto insert = [&] {
    return StoredProgramValues(program, true).Insert("sys_software_info");
  };
  return Written(UpdateOrInsert(db, lookup, update, insert));
}

// The look-up of the stored overview, then the update of the rows of the
// last one's computer_guid or, without one, the insert.
bool StoreOverview(StoreConnection& db, const SysInfoOverview& overview) {
  // A failed look-up has to end the save: taken for an empty table, it would lead to an insert
  // beside a row that is already stored.
  if (RunLookUp(db, "select computer_guid from sys_info_overview").failed) return false;
  std::string stored_guid;
  // Each row overwrites the guid, so with rows "A" and then "B" the write below goes by "B".
  ForEachRow(db, [&] { stored_guid = db.GetFieldValue("computer_guid").GetStdString(); });

  const ColumnValues values = ColumnValues().Fields(kSysInfoOverviewColumns, overview);
  // The where clause takes the stored guid, not the new one. With "A" stored and "B" in the
  // record, the row of "A" is rewritten and then carries "B", so a changed computer_guid does not
  // add a second row.
  const Statement write =
      stored_guid.empty() ? values.Insert("sys_info_overview")
                          : values.Update("sys_info_overview",
                                          FormatSql(" where computer_guid = '%s'", stored_guid));
  return db.Execute(write) == 0;
}

}  // namespace

namespace ASSETMGR_MOD {

// Appends the stored ids to what `ids` already holds and returns 1, also when the table has no
// rows. A 0 can still come with ids added, when an exception ends the loop part-way.
int GetAllInstalledSoftWareGuid(std::vector<std::string>& ids) {
  try {
    StoreConnection db;
    if (db.Open() != 0) return 0;
    RecordSet rows;
    if (db.Query("select software_id from sys_software_info", rows) != 0) return 0;
    ForEachRow(db, [&] {
      const CStringA id = db.GetFieldValue("software_id");
      if (!id.IsEmpty()) ids.push_back(id.GetStdString());
    });
    return 1;
  } catch (...) {
    return 0;
  }
}

KtHandle<SysSoftwareInfo> GetSoftWareInfoByGuid(const std::string& software_id) {
  try {
    const Statement select =
        FormatSql("select * from sys_software_info where software_id = '%s'", software_id);
    StoreConnection db;
    if (db.Open() != 0) return KtHandle<SysSoftwareInfo>();
    // The callback fills in software_id, which the column table does not bind.
    return QueryNewRecord(db, select, kSysSoftwareInfoReadColumns,
                          [&](SysSoftwareInfo& program) { program.software_id = software_id; });
  } catch (...) {
    // Never a record with only some fields set.
    return KtHandle<SysSoftwareInfo>();
  }
}

int RemoveUninstalledSoft(std::vector<std::string>& ids) {
  try {
    StoreConnection db;
    if (db.Open() != 0) return 0;
    // The callback reports a failed delete as false, and only a committed list gives 1, so after a
    // 0 the caller cannot count on the ids being gone.
    const SaveOutcome removed =
        SaveListInTransaction(db, ids, OnItemFailure::kAbandon, [&](const std::string& id) {
          return db.Execute(
                     FormatSql("delete from sys_software_info where software_id = '%s'", id)) == 0;
        });
    return removed == SaveOutcome::kCommitted ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

int AddSoftWareInfo(std::vector<KtHandle<SysSoftwareInfo>>& programs) {
  try {
    // An empty list gives 0 before a connection is opened, whereas RemoveUninstalledSoft passes an
    // empty list on.
    if (programs.empty()) return 0;
    StoreConnection db;
    if (db.Open() != 0) return 0;
    const SaveOutcome saved = SaveListInTransaction(db, programs, OnItemFailure::kAbandon,
                                                    [&](const KtHandle<SysSoftwareInfo>& program) {
                                                      return StoreProgram(db, RecordOf(program));
                                                    });
    return saved == SaveOutcome::kCommitted ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

// Fills the record that the caller's handle refers to. A 1 means that the query ran, not that a
// row was found: with an empty table the record stays as it was.
int QueryHardWareInfo(KtHandle<SysInfoOverview>& overview) {
  try {
    StoreConnection db;
    if (db.Open() != 0) return 0;
    RecordSet rows;
    if (db.Query("select * from sys_info_overview", rows) != 0) return 0;
    // Each row overwrites every field: the last one stays.
    ForEachRow(db, [&] { ReadRecord(db, kSysInfoOverviewColumns, RecordOf(overview)); });
    return 1;
  } catch (...) {
    return 0;
  }
}

int UpdateHardWareInfo(KtHandle<SysInfoOverview>& overview) {
  try {
    const SysInfoOverview& record = RecordOf(overview);
    // StoreOverview takes an empty stored guid for a missing row, so a row saved without a guid
    // would be followed by another insert at the next save.
    if (record.computer_guid.empty()) return 0;
    StoreConnection db;
    if (db.Open() != 0) return 0;
    // One item, saved as the lists are.
    const SysInfoOverview* const items[] = {&record};
    const SaveOutcome saved = SaveListInTransaction(
        db, items, OnItemFailure::kAbandon,
        [&](const SysInfoOverview* item) { return StoreOverview(db, *item); });
    return saved == SaveOutcome::kCommitted ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

}  // namespace ASSETMGR_MOD
