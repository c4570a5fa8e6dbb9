/*
 * Reads and writes the rows of sec_policy and sec_client_config. Each call opens its own
 * connection, runs its statement there and moves row values into records through the two binding
 * tables below; the two setters look a row up first and then update or insert. Outcomes come back
 * as numbers: -3 for an empty handle, found before a connection is opened, -2 when the connection
 * does not open, -1 when the query or the write fails.
 */
#include "lorvex/policy.h"

#include "core/record_of.h"
#include "stores/lookup.h"
#include "stores/record_reader.h"
#include "stores/statement.h"
#include "stores/store_connection.h"

namespace Local_DB {

SecPolicy::~SecPolicy() = default;
SecClientConfig::~SecClientConfig() = default;

}  // namespace Local_DB

namespace {

using Local_DB::SecClientConfig;
using Local_DB::SecPolicy;

// Fields are read by column name, so the order here is free and `select *` may return further
// columns. SetPolicy does not use this table: a new field has to be added to its update and its
// insert as well.
const ColumnBinding<SecPolicy> kSecPolicyColumns[] = {
    {"pol_guid", &SecPolicy::pol_guid},
    {"policy_type", &SecPolicy::policy_type},
    {"enable", &SecPolicy::enable},
    {"change_user", &SecPolicy::change_user},
    {"change_time", &SecPolicy::change_time},
    {"policy_content", &SecPolicy::policy_content},
    {"computer_guid", &SecPolicy::computer_guid},
    {"dept_guid", &SecPolicy::dept_guid},
    {"network_guid", &SecPolicy::network_guid},
    {"template_guid", &SecPolicy::template_guid},
    {"mod_id", &SecPolicy::mod_id},
};

const ColumnBinding<SecClientConfig> kSecClientConfigColumns[] = {
    {"id", &SecClientConfig::id},
    {"change_user", &SecClientConfig::change_user},
    {"change_time", &SecClientConfig::change_time},
    {"conf_content", &SecClientConfig::conf_content},
    {"computer_guid", &SecClientConfig::computer_guid},
    {"dept_guid", &SecClientConfig::dept_guid},
};

// The look-up of one policy, shared by the reader and the writer.
Statement FormatPolicyLookup(unsigned int mod_id, const std::string& network_guid,
                             const std::string& computer_guid) {
  // A NUL byte in either guid makes the statement refused, so GetPolicyByNetWorkID returns -1
  // instead of matching a shortened guid.
  return FormatSql(
      "select * from sec_policy where mod_id = %d and network_guid = '%s' and computer_guid = '%s'",
      mod_id, network_guid, computer_guid);
}

}  // namespace

namespace POLICY {

// Returns the number of records appended, 0 when no row matches. With 2 handles already in
// `policies` and 3 matching rows it returns 3 and leaves 5, the old ones in front.
int GetPolicyByModId(unsigned int mod_id, const std::string& computer_guid,
                     std::vector<KtHandle<SecPolicy>>& policies) {
  const Statement sql = FormatSql(
      "select * from sec_policy where mod_id = %d and computer_guid = '%s'", mod_id, computer_guid);
  StoreConnection db;
  if (db.Open() != 0) return -2;
  return QueryNewRecords(db, sql, kSecPolicyColumns, policies);
}

// Selects by one fixed network_guid alone, so the result can mix rows of several modules and
// computers.
int GetOfflinePolicy(std::vector<KtHandle<SecPolicy>>& policies) {
  StoreConnection db;
  if (db.Open() != 0) return -2;
  return QueryNewRecords(
      db, "select * from sec_policy where network_guid = '402881b62b326a6f012b326a6fe50000'",
      kSecPolicyColumns, policies);
}

int GetPolicyByNetWorkID(unsigned int mod_id, const std::string& computer_guid,
                         std::string network_guid, KtHandle<SecPolicy>& policy) {
  // The row is read into the caller's own record, so there must be one. It stays untouched on -1
  // and when no row matches (0).
  if (policy.IsEmpty()) return -3;
  StoreConnection db;
  if (db.Open() != 0) return -2;
  return QueryFirstRow(db, FormatPolicyLookup(mod_id, network_guid, computer_guid),
                       kSecPolicyColumns, policy);
}

// The look-up takes network and module from the record but the computer from `computer_guid`. The
// record's own computer_guid is only a value to store, in the update as in the insert.
int SetPolicy(const KtHandle<SecPolicy>& policy, const std::string& computer_guid) {
  if (policy.IsEmpty()) return -3;
  const SecPolicy& p = RecordOf(policy);
  // The update rewrites exactly the rows that the look-up found: those of
  // the computer named in the call. Rows of other computers for the same
  // network and module are their own policies and stay.
  const auto update = [&] {
    // Values meet their placeholders by position alone, so a column added to the text needs its
    // value at the same place in the list. network_guid and mod_id are not assigned because the
    // where clause already holds them to the record's values.
    return FormatSql(
        "update sec_policy set pol_guid='%s',policy_type=%d,enable=%d,change_user='%s',"
        "change_time='%s',policy_content='%s',template_guid='%s',computer_guid='%s',dept_guid='%s' "
        "where network_guid='%s' and mod_id=%d and computer_guid='%s'",
        p.pol_guid, p.policy_type, p.enable, p.change_user, p.change_time, p.policy_content,
        p.template_guid, p.computer_guid, p.dept_guid, p.network_guid, p.mod_id, computer_guid);
  };
  const auto insert = [&] {
    return FormatSql(
        "insert into sec_policy(pol_guid,policy_type,enable,change_user,change_time,"
        "policy_content,mod_id,template_guid,computer_guid,dept_guid,network_guid) "
        "values('%s',%d,%d,'%s','%s','%s',%d,'%s','%s','%s','%s')",
        p.pol_guid, p.policy_type, p.enable, p.change_user, p.change_time, p.policy_content,
        p.mod_id, p.template_guid, p.computer_guid, p.dept_guid, p.network_guid);
  };
  StoreConnection db;
  if (db.Open() != 0) return -2;
  // 1 does not tell an update from an insert.
  return Written(UpdateOrInsert(db, FormatPolicyLookup(p.mod_id, p.network_guid, computer_guid),
                                update, insert))
             ? 1
             : -1;
}

int GetClientConfig(KtHandle<SecClientConfig>& config) {
  if (config.IsEmpty()) return -3;
  StoreConnection db;
  if (db.Open() != 0) return -2;
  // With no where clause and no order, this takes whichever row the engine gives first.
  return QueryFirstRow(db, "select * from sec_client_config limit 1", kSecClientConfigColumns,
                       config);
}

int SetClientConfig(const KtHandle<SecClientConfig>& config) {
  if (config.IsEmpty()) return -3;
  const SecClientConfig& c = RecordOf(config);
  // id only selects the row and is not assigned, so an update leaves the stored id unchanged.
  const auto update = [&] {
    return FormatSql(
        "update sec_client_config set change_time='%s',conf_content='%s',change_user='%s',"
        "computer_guid='%s',dept_guid='%s' where id='%s'",
        c.change_time, c.conf_content, c.change_user, c.computer_guid, c.dept_guid, c.id);
  };
  const auto insert = [&] {
    return FormatSql(
        "insert into sec_client_config(id,change_time,conf_content,change_user,computer_guid,"
        "dept_guid) values('%s','%s','%s','%s','%s','%s')",
        c.id, c.change_time, c.conf_content, c.change_user, c.computer_guid, c.dept_guid);
  };
  StoreConnection db;
  if (db.Open() != 0) return -2;
  // The update only reaches the row of the record's id: a stored row of
  // another id would be left as it is while the call reported it written.
  return Written(UpdateOrInsert(db, "select * from sec_client_config limit 1", update, insert,
                                [&] { return db.GetFieldValue("id").GetStdString() == c.id; }))
             ? 1
             : -1;
}

}  // namespace POLICY
