#ifndef LORVEX_POLICY_H_
#define LORVEX_POLICY_H_

// The security policies of the computer (table sec_policy) and the client's
// own configuration (table sec_client_config).
//
// Values are stored and returned as the callers give them: the library
// never interprets a policy's or the configuration's content and never fills
// in a time or a user. Each call opens the database for itself, runs each
// statement under the machine-wide mutex and uses no transaction, so another
// process may write between the look-up and the write of a Set function.

#include <string>
#include <vector>

#include "lorvex/local_db.h"

namespace Local_DB {

// One policy of a client module (mod_id) for a network (network_guid) and a
// computer (computer_guid); those three locate it. The rows whose
// network_guid is "402881b62b326a6f012b326a6fe50000" are the offline
// policies.
struct LORVEX_EXPORT SecPolicy : public KtObject {
  static constexpr const char kRecordName[] = "Local_DB::SecPolicy";
  ~SecPolicy() override;

  std::string pol_guid;
  int policy_type = 0;
  int enable = 0;  // any integer, kept as stored
  std::string change_user;
  std::string change_time;
  std::string policy_content;
  std::string computer_guid;
  std::string dept_guid;
  std::string network_guid;
  std::string template_guid;
  int mod_id = 0;
};

// The client's configuration: the one row of sec_client_config, identified
// by its id.
struct LORVEX_EXPORT SecClientConfig : public KtObject {
  static constexpr const char kRecordName[] = "Local_DB::SecClientConfig";
  ~SecClientConfig() override;

  std::string id;
  std::string change_user;
  std::string change_time;
  std::string conf_content;
  std::string computer_guid;
  std::string dept_guid;
};

}  // namespace Local_DB

namespace POLICY {

// The readers of several policies append one new record per matching row to
// `policies`, in the engine's order, after the handles it already holds; the
// vector is not emptied first. They return the number of records appended,
// 0 when no row matches, -2 when the database cannot be opened and -1 when
// the query fails; on -2 and -1 nothing is appended.
//
// The policies of module `mod_id` for computer `computer_guid`, whatever
// their network.
LORVEX_EXPORT int GetPolicyByModId(unsigned int mod_id, const std::string& computer_guid,
                                   std::vector<KtHandle<Local_DB::SecPolicy>>& policies);
// The offline policies, of every module and computer.
LORVEX_EXPORT int GetOfflinePolicy(std::vector<KtHandle<Local_DB::SecPolicy>>& policies);

// Fills the caller's `policy` from the first row that the engine gives for
// module `mod_id`, network `network_guid` and computer `computer_guid`.
// Returns 1 when filled, 0 when no row matches, -3 when `policy` is empty
// (the database is not opened), -2 when the database cannot be opened, -1
// when the query fails; on every result but 1 the record is untouched.
LORVEX_EXPORT int GetPolicyByNetWorkID(unsigned int mod_id, const std::string& computer_guid,
                                       std::string network_guid,
                                       KtHandle<Local_DB::SecPolicy>& policy);

// Stores `policy` for computer `computer_guid`. The rows of the record's
// mod_id and network_guid that belong to `computer_guid` are rewritten from
// the record (every column but mod_id and network_guid, computer_guid
// taking the record's); when there is none, the record is inserted with its
// own computer_guid. Rows of other computers stay as they were. Returns 1
// when written, -3 when `policy` is empty (the database is not opened), -2
// when the database cannot be opened, -1 when the look-up or the write
// fails; the table is then as it was.
LORVEX_EXPORT int SetPolicy(const KtHandle<Local_DB::SecPolicy>& policy,
                            const std::string& computer_guid);

// Fills the caller's `config` from the first row of sec_client_config.
// Returns 1 when filled, 0 when the table is empty, -3 when `config` is empty
// (the database is not opened), -2 when the database cannot be opened, -1
// when the query fails; on every result but 1 the record is untouched.
LORVEX_EXPORT int GetClientConfig(KtHandle<Local_DB::SecClientConfig>& config);

// Stores `config`: inserts it, its id included, when the table is empty,
// otherwise rewrites every column but the id of the row with the record's
// id. Returns 1 when written, -3 when `config` is empty (the database is not
// opened), -2 when the database cannot be opened, -1 when the look-up or the
// write fails or when the stored row carries another id than the record
// (nothing is written then); on every result but 1 the table is as it was.
LORVEX_EXPORT int SetClientConfig(const KtHandle<Local_DB::SecClientConfig>& config);

}  // namespace POLICY

#endif  // LORVEX_POLICY_H_
