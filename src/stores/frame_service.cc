#include "lorvex/frame_service.h"

#include <cstddef>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/decimal_text.h"
#include "core/record_of.h"
#include "port/debug_output.h"
#include "stores/lookup.h"
#include "stores/policy_element_scan.h"
#include "stores/record_reader.h"
#include "stores/statement.h"
#include "stores/store_connection.h"

using Local_DB::LocModule;
using Local_DB::LocService;

namespace Local_DB {

LocService::~LocService() = default;
LocModule::~LocModule() = default;

}  // namespace Local_DB

namespace {

typedef std::map<std::string, std::string> ParamMap;

const ColumnBinding<LocService> kLocServiceColumns[] = {
    {"svc_id", &LocService::svc_id},         {"mod_id", &LocService::mod_id},
    {"svc_name", &LocService::svc_name},     {"must_alive", &LocService::must_alive},
    {"start_init", &LocService::start_init}, {"svc_load_seq", &LocService::svc_load_seq},
    {"run_param", &LocService::run_param},   {"entry_name", &LocService::entry_name},
    {"print_log", &LocService::print_log},
};

const ColumnBinding<LocModule> kLocModuleColumns[] = {
    {"mod_id", &LocModule::mod_id},
    {"if_load", &LocModule::if_load},
    {"if_must_load", &LocModule::if_must_load},
    {"mod_load_seq", &LocModule::mod_load_seq},
    {"image_name", &LocModule::image_name},
    {"mod_type", &LocModule::mod_type},
};

// The keys of a parameter map that may name a column of sys_run_param: the
// twenty parameters in the table's column order, then mod_id.
const char* const kColumnKeys[] = {
    "pi1", "pi2", "pi3", "pi4", "pi5", "pi6", "pi7", "pi8", "pi9",  "pi10",   "ps1",
    "ps2", "ps3", "ps4", "ps5", "ps6", "ps7", "ps8", "ps9", "ps10", "mod_id",
};
constexpr std::size_t kParameterCount = 20;

// Opens the database and runs `sql`: 1 when it ran, -2 when the database
// cannot be opened, -1 when the statement failed.
int OpenAndExecute(const Statement& sql) {
  StoreConnection db;
  if (db.Open() != 0) return -2;
  return db.Execute(sql) == 0 ? 1 : -1;
}

// The register's readers and writers, alike for services and modules.
template <typename Record, std::size_t N>
int GetAllRecords(SqlLiteral select, const ColumnBinding<Record> (&columns)[N],
                  std::vector<KtHandle<Record>>& records) {
  records.clear();
  StoreConnection db;
  if (db.Open() != 0) return -2;
  return QueryNewRecords(db, select, columns, records);
}

template <typename Record, std::size_t N>
int AddRecord(const char* table, const ColumnBinding<Record> (&columns)[N],
              const KtHandle<Record>& record) {
  if (record.IsEmpty()) return -3;
  return OpenAndExecute(ColumnValues().Fields(columns, RecordOf(record)).Insert(table));
}

// Fills the caller's record from the first row of `select`, its `id_field`
// from `id` rather than from the row.
template <typename Record, std::size_t N>
int GetRecordById(SqlLiteral select, const ColumnBinding<Record> (&columns)[N],
                  int Record::*id_field, int id, const KtHandle<Record>& record) {
  if (record.IsEmpty()) return -3;
  StoreConnection db;
  if (db.Open() != 0) return -2;
  Record& r = RecordOf(record);
  return QueryFirstRow(db, FormatSql(select, id), [&] {
    ReadRecord(db, columns, r);
    r.*id_field = id;
  });
}

bool IsTextParameter(const std::string& key) { return key.compare(0, 2, "ps") == 0; }

// An integer parameter as the map carries it, in decimal text.
int IntegerValue(const std::string& text) { return ReadDecimal<int>(text.c_str()); }

// The column that `key` names, when it is a column key and the set has
// exactly one row, on which the cursor then stands.
std::optional<ColumnName> QueryParameter(StoreConnection& db, int param_id,
                                         const std::string& key) {
  const auto column = ColumnName::FromList(key, kColumnKeys);
  if (!column) return std::nullopt;
  const Statement select =
      FormatSql("select %s from sys_run_param where param_id = %d ", *column, param_id);
  if (!QueryExactlyOneRow(db, select)) return std::nullopt;
  return column;
}

// The first row of the parameter set, with its ps1 in `ps1`: false when the
// query fails or finds no row.
bool ReadFirstPs1(StoreConnection& db, int param_id, std::string& ps1) {
  return QueryFirstText(db, FormatSql("select * from sys_run_param where param_id = %d", param_id),
                        "ps1", ps1) == 1;
}

// The insert of SetRunParam: every parameter, from its entry when the map
// has one, else 0 or "".
Statement InsertAllParameters(int param_id, const ParamMap& params) {
  ColumnValues values;
  values.Int("param_id", param_id);
  for (std::size_t i = 0; i < kParameterCount; ++i) {
    const char* const name = kColumnKeys[i];
    const auto entry = params.find(name);
    const bool given = entry != params.end();
    if (IsTextParameter(name)) {
      values.Text(name, given ? entry->second : std::string());
    } else {
      values.Int(name, given ? IntegerValue(entry->second) : 0);
    }
  }
  return values.Insert("sys_run_param");
}

// Runs the look-up and the update of one map entry for SetRunParam; false
// when the entry counts as failed.
bool UpdateParameter(StoreConnection& db, int param_id, const std::string& key,
                     const std::string& value) {
  const auto column = QueryParameter(db, param_id, key);
  if (!column) return false;
  const Statement update = IsTextParameter(key)
                               ? FormatSql("update sys_run_param set %s='%s' where param_id = %d",
                                           *column, value, param_id)
                               : FormatSql("update sys_run_param set %s=%d where param_id = %d",
                                           *column, IntegerValue(value), param_id);
  return db.Execute(update) == 0;
}

}  // namespace

namespace FRAME_SERVICE {

int GetAllService(std::vector<KtHandle<LocService>>& services) {
  return GetAllRecords("select * from loc_service", kLocServiceColumns, services);
}

int GetAllModule(std::vector<KtHandle<LocModule>>& modules) {
  return GetAllRecords("select * from loc_module", kLocModuleColumns, modules);
}

int EnumServiceID(int mod_id, std::vector<int>& svc_ids) {
  svc_ids.clear();
  StoreConnection db;
  if (db.Open() != 0) return -2;
  RecordSet rows;
  if (db.Query(FormatSql("select svc_id from loc_service where mod_id=%d", mod_id), rows) != 0) {
    return -1;
  }
  ForEachRow(db, [&] { svc_ids.push_back(db.GetFieldInt("svc_id")); });
  return db.GetRowCount();
}

int AddLocService(const KtHandle<LocService>& service) {
  return AddRecord("loc_service", kLocServiceColumns, service);
}

int AddLocModule(const KtHandle<LocModule>& module) {
  return AddRecord("loc_module", kLocModuleColumns, module);
}

int DelLocService(int svc_id) {
  return OpenAndExecute(FormatSql("delete  from loc_service where svc_id = %d", svc_id));
}

int DelLocModule(int mod_id) {
  return OpenAndExecute(FormatSql("delete  from loc_module where mod_id = %d", mod_id));
}

int GetServiceName(int svc_id, std::string& svc_name) {
  svc_name.clear();
  StoreConnection db;
  if (db.Open() != 0) return -2;
  return QueryFirstText(db, FormatSql("select svc_name from loc_service where svc_id = %d", svc_id),
                        "svc_name", svc_name);
}

int GetModuleImageName(int mod_id, std::string& image_name) {
  image_name.clear();
  StoreConnection db;
  if (db.Open() != 0) return -2;
  return QueryFirstText(db,
                        FormatSql("select image_name from loc_module where mod_id = %d", mod_id),
                        "image_name", image_name);
}

int GetModuleID(int svc_id, int& mod_id) {
  mod_id = -1;
  StoreConnection db;
  if (db.Open() != 0) return -2;
  return QueryFirstInt(db, FormatSql("select mod_id from loc_service where svc_id = %d", svc_id),
                       "mod_id", mod_id);
}

int GetLocServiceById(int svc_id, KtHandle<LocService>& service) {
  return GetRecordById("select * from loc_service where svc_id=%d", kLocServiceColumns,
                       &LocService::svc_id, svc_id, service);
}

int GetLocModuleById(int mod_id, KtHandle<LocModule>& module) {
  return GetRecordById("select * from loc_module where mod_id=%d", kLocModuleColumns,
                       &LocModule::mod_id, mod_id, module);
}

int GetRunParam(int param_id, ParamMap& params) {
  if (params.empty()) return -3;
  int result = static_cast<int>(params.size());
  StoreConnection db;
  if (db.Open() != 0) return -2;
  for (auto& [key, value] : params) {
    const auto column = QueryParameter(db, param_id, key);
    if (!column) {
      --result;
      continue;
    }
    const char* const name = column->GetString();
    value = IsTextParameter(key) ? db.GetFieldValue(name).GetStdString()
                                 : std::to_string(db.GetFieldInt(name));
  }
  return result;
}

int SetRunParam(int param_id, const ParamMap& params) {
  if (params.empty()) return -3;
  int result = static_cast<int>(params.size());
  const Statement insert = InsertAllParameters(param_id, params);
  StoreConnection db;
  if (db.Open() != 0) return -2;
  const LookUp found =
      RunLookUp(db, FormatSql("select * from sys_run_param where param_id = %d", param_id));
  if (found.failed) return -1;
  if (!found.Found()) return db.Execute(insert) == 0 ? result : -1;
  for (const auto& [key, value] : params) {
    if (!UpdateParameter(db, param_id, key, value)) --result;
  }
  return result;
}

int SetModRunParam(int param_id, const ParamMap& params) {
  OutputDebugStringA("sssssss");
  if (params.empty()) return 0;
  // Both statements are joined from their pieces, entry by entry. A text
  // holding a NUL byte refuses its piece, and so the statement.
  Statement columns("insert into sys_run_param(param_id");
  Statement values = FormatSql(" values(%d, ", param_id);
  Statement assignments("update sys_run_param set ");
  for (auto entry = params.begin(); entry != params.end(); ++entry) {
    const auto column = ColumnName::FromList(entry->first, kColumnKeys);
    if (!column) return 0;
    const Statement value = IsTextParameter(entry->first)
                                ? FormatSql("'%s'", entry->second)
                                : FormatSql("%d", IntegerValue(entry->second));
    const Statement separator = entry == params.begin() ? Statement() : Statement(", ");
    columns += FormatSql(",%s", *column);
    values += separator + value;
    assignments += separator + FormatSql("%s=", *column) + value;
  }
  const Statement insert = columns + ")" + values + ")";
  const Statement update = assignments + FormatSql(" where param_id = %d", param_id);

  StoreConnection db;
  if (db.Open() != 0) return 0;
  return Written(UpdateOrInsert(
             db, FormatSql("select param_id from sys_run_param where param_id = %d", param_id),
             [&] { return update; }, [&] { return insert; }))
             ? 1
             : 0;
}

int GetModRunParam(int param_id, const char* name, const char* key, unsigned long& policy_id) {
  if (name == nullptr || key == nullptr) return 0;
  // Nothing after the scan can throw, so an exception always comes before
  // any result but 0 is reached.
  try {
    StoreConnection db;
    std::string ps1;
    if (db.Open() != 0 || !ReadFirstPs1(db, param_id, ps1) || ps1.empty()) return 0;
    const PolicyElementMatch match = ScanPolicyElements(ps1, name, key);
    if (match.policy_id) policy_id = *match.policy_id;
    return match.result;
  } catch (...) {
    return 0;
  }
}

int GetNetDocSafePolicy(int param_id, char* const buffer, unsigned long& size) {
  if (buffer == nullptr) return 0;
  try {
    StoreConnection db;
    std::string ps1;
    if (db.Open() != 0 || !ReadFirstPs1(db, param_id, ps1) || ps1.empty()) return 0;
    // ps1 comes from a C string of the engine, so it holds no NUL itself.
    if (ps1.size() >= size) return 0;
    std::memcpy(buffer, ps1.c_str(), ps1.size() + 1);
    return 1;
  } catch (...) {
    return 0;
  }
}

int ClearModRunParam(int mod_id) {
  return OpenAndExecute(FormatSql("delete  from sys_run_param where mod_id = %d", mod_id));
}

}  // namespace FRAME_SERVICE
