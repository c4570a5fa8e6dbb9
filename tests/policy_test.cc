/*
 * Runs the POLICY calls against a database file and checks their return codes and what they leave
 * in sec_policy, sec_client_config and the caller's records. Rows are planted with raw SQL when a
 * look-up is tested by itself, or written through the library when a round trip is the point, and
 * db_ reads the tables directly. The expected codes are a positive number for rows found or a
 * write done, 0 for no match, -1 for a failed statement or a refused value, -2 for a failed open
 * and -3 for an empty handle.
 */
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <lorvex/policy.h>

#include "awkward_values.h"
#include "core/record_of.h"
#include "store_records.h"
#include "store_test_support.h"
#include "test_database.h"

namespace {

using Local_DB::SecClientConfig;
using Local_DB::SecPolicy;

// The network_guid by which GetOfflinePolicy picks its rows. The match is exact: the same text
// with one more character is not an offline row.
constexpr char kOfflineNetwork[] = "402881b62b326a6f012b326a6fe50000";

class PolicyTest : public DatabaseTest {
 protected:
  // Stores a row as another part of the client would, past the library.
  void InsertRaw(int mod_id, const std::string& network_guid, const std::string& computer_guid,
                 const std::string& pol_guid) {
    // The texts are joined into the statement as they are, so they must not hold a single quote.
    // The columns without a parameter get fixed values, such as policy_type 3 and enable 1, which
    // tests below compare against.
    db_.Exec(
        "insert into sec_policy(pol_guid,policy_type,enable,change_user,change_time,"
        "policy_content,computer_guid,dept_guid,network_guid,template_guid,mod_id) values('" +
        pol_guid + "',3,1,'u','t','c','" + computer_guid + "','d','" + network_guid + "','tp'," +
        std::to_string(mod_id) + ")");
  }

  // pol_guid and computer_guid of every row, in the engine's order.
  std::vector<std::vector<std::string>> PolicyRows() {
    // There is no order by, and the expected lists below are in insertion order, so they also
    // check that an update leaves a row in its place.
    return db_.Rows("select pol_guid, computer_guid from sec_policy");
  }
};

// The key is module and computer; the network plays no part, so p3 on the offline network counts
// too. Of five rows three match, and the result is the number appended (3), not the new size (2 +
// 3 = 5).
TEST_F(PolicyTest, GetPolicyByModIdAppendsMatchingRowsBehindExistingHandles) {
  InsertRaw(7, "net-1", "comp-a", "p1");
  InsertRaw(7, "net-2", "comp-b", "other-computer");
  InsertRaw(7, "net-2", "comp-a", "p2");
  InsertRaw(8, "net-1", "comp-a", "other-module");
  InsertRaw(7, kOfflineNetwork, "comp-a", "p3");

  const KtHandle<SecPolicy> first(new SecPolicy);
  const KtHandle<SecPolicy> second(new SecPolicy);
  std::vector<KtHandle<SecPolicy>> policies = {first, second};
  ASSERT_EQ(3, POLICY::GetPolicyByModId(7, "comp-a", policies));
  ASSERT_EQ(5u, policies.size());
  // Compared by address: the handles that were there must still refer to the same records, not to
  // equal copies.
  EXPECT_EQ(&RecordOf(first), &RecordOf(policies[0]));
  EXPECT_EQ(&RecordOf(second), &RecordOf(policies[1]));
  EXPECT_EQ("p1", policies[2]->pol_guid);
  EXPECT_EQ("p2", policies[3]->pol_guid);
  EXPECT_EQ("p3", policies[4]->pol_guid);
  // Each appended record is held by the vector alone.
  EXPECT_EQ(1, policies[2]->GetRef());

  // The text fields all hold different values, so a reader that swapped two text columns would
  // fail here. p2 is checked because its network differs from that of p1 and p3.
  SecPolicy expected;
  expected.pol_guid = "p2";
  expected.policy_type = 3;
  expected.enable = 1;
  expected.change_user = "u";
  expected.change_time = "t";
  expected.policy_content = "c";
  expected.computer_guid = "comp-a";
  expected.dept_guid = "d";
  expected.network_guid = "net-2";
  expected.template_guid = "tp";
  expected.mod_id = 7;
  ExpectSamePolicy(expected, RecordOf(policies[3]));
}

// Each call misses on one key, first the computer and then the module. No match is 0 rather than
// an error, and the vector is not cleared.
TEST_F(PolicyTest, GetPolicyByModIdWithoutMatchLeavesVector) {
  InsertRaw(7, "net-1", "comp-a", "p1");
  std::vector<KtHandle<SecPolicy>> policies = {KtHandle<SecPolicy>(new SecPolicy)};
  EXPECT_EQ(0, POLICY::GetPolicyByModId(7, "comp-b", policies));
  EXPECT_EQ(0, POLICY::GetPolicyByModId(9, "comp-a", policies));
  EXPECT_EQ(1u, policies.size());
}

// The caller passes an unsigned id, but the column holds signed numbers. 0xFFFFFFFF must be looked
// up as -1; written as 4294967295 it would miss the row.
TEST_F(PolicyTest, ModIdIsFormattedAsSignedDecimal) {
  InsertRaw(-1, "net-1", "comp-a", "p1");
  std::vector<KtHandle<SecPolicy>> policies;
  ASSERT_EQ(1, POLICY::GetPolicyByModId(0xFFFFFFFFu, "comp-a", policies));
  EXPECT_EQ(-1, policies[0]->mod_id);
}

TEST_F(PolicyTest, GetOfflinePolicyReturnsOfflineRowsOfEveryModuleAndComputer) {
  InsertRaw(1, kOfflineNetwork, "comp-a", "off-1");
  InsertRaw(2, "net-1", "comp-a", "online");
  InsertRaw(3, kOfflineNetwork, "comp-b", "off-2");
  // The offline guid with one character added: a prefix match would return 3 instead of 2.
  InsertRaw(3, std::string(kOfflineNetwork) + "0", "comp-b", "near-miss");

  std::vector<KtHandle<SecPolicy>> policies;
  ASSERT_EQ(2, POLICY::GetOfflinePolicy(policies));
  ASSERT_EQ(2u, policies.size());
  EXPECT_EQ("off-1", policies[0]->pol_guid);
  EXPECT_EQ(1, policies[0]->mod_id);
  EXPECT_EQ("off-2", policies[1]->pol_guid);
  EXPECT_EQ("comp-b", policies[1]->computer_guid);

  // With the offline rows gone the call finds nothing, and the two handles from the first call
  // stay in the vector.
  db_.Exec("delete from sec_policy where network_guid = '" + std::string(kOfflineNetwork) + "'");
  EXPECT_EQ(0, POLICY::GetOfflinePolicy(policies));
  EXPECT_EQ(2u, policies.size());
}

// Both rows fit all three keys, yet the result is 1 and the record holds the row inserted first.
TEST_F(PolicyTest, GetPolicyByNetWorkIdFillsTheCallersRecordFromTheFirstRow) {
  InsertRaw(7, "net-1", "comp-a", "first");
  InsertRaw(7, "net-1", "comp-a", "second");
  // Only the first row gets these numbers, so reading 5 and -4 proves which row was used and that
  // the sign survives.
  db_.Exec("update sec_policy set enable = 5, policy_type = -4 where pol_guid = 'first'");

  KtHandle<SecPolicy> policy(new SecPolicy);
  // Taken before the call to show that the record is filled in place and the handle is not pointed
  // at a new one.
  SecPolicy* const record = &RecordOf(policy);
  ASSERT_EQ(1, POLICY::GetPolicyByNetWorkID(7, "comp-a", "net-1", policy));
  EXPECT_EQ(record, &RecordOf(policy));
  EXPECT_EQ("first", policy->pol_guid);
  EXPECT_EQ(5, policy->enable);
  EXPECT_EQ(-4, policy->policy_type);
  EXPECT_EQ("net-1", policy->network_guid);
  EXPECT_EQ("comp-a", policy->computer_guid);
  EXPECT_EQ(7, policy->mod_id);
}

TEST_F(PolicyTest, GetPolicyByNetWorkIdWithoutMatchLeavesTheRecord) {
  InsertRaw(7, "net-1", "comp-a", "p1");
  // A second record with the same content. The call could change policy in place, so the final
  // comparison needs a copy that was never passed in.
  const KtHandle<SecPolicy> kept = MakePolicy(1, "n", "c", "kept");
  KtHandle<SecPolicy> policy = MakePolicy(1, "n", "c", "kept");
  // The three keys each differ in turn.
  EXPECT_EQ(0, POLICY::GetPolicyByNetWorkID(8, "comp-a", "net-1", policy));
  EXPECT_EQ(0, POLICY::GetPolicyByNetWorkID(7, "comp-b", "net-1", policy));
  EXPECT_EQ(0, POLICY::GetPolicyByNetWorkID(7, "comp-a", "net-2", policy));
  // The arguments are computer, then network.
  EXPECT_EQ(0, POLICY::GetPolicyByNetWorkID(7, "net-1", "comp-a", policy));
  ExpectSamePolicy(RecordOf(kept), RecordOf(policy));
}

TEST_F(PolicyTest, EmptyHandlesAreRefusedBeforeTheDatabaseIsOpened) {
  // With the file gone an attempt to open it would give -2, so -3 shows that the handle is checked
  // first.
  RemoveDatabaseFile(db_);
  KtHandle<SecPolicy> no_policy;
  KtHandle<SecClientConfig> no_config;
  EXPECT_EQ(-3, POLICY::GetPolicyByNetWorkID(7, "comp-a", "net-1", no_policy));
  EXPECT_EQ(-3, POLICY::SetPolicy(no_policy, "comp-a"));
  EXPECT_EQ(-3, POLICY::GetClientConfig(no_config));
  EXPECT_EQ(-3, POLICY::SetClientConfig(no_config));
}

// Every POLICY function, with its codes for a failed open and a failed
// statement; the caller's vector and records must stay as they were.
const std::vector<CallCodes> kCallCodes = {
    {"GetPolicyByModId",
     [] {
       // Starts with one handle, so that both a cleared vector and an appended row would change
       // the size.
       std::vector<KtHandle<SecPolicy>> policies = {KtHandle<SecPolicy>(new SecPolicy)};
       const int result = POLICY::GetPolicyByModId(7, "comp-a", policies);
       // A changed output replaces the real code with kOutputDisturbed, so one returned number
       // covers both the code and the untouched vector.
       return policies.size() == 1 ? result : kOutputDisturbed;
     },
     -2, -1},
    {"GetOfflinePolicy",
     [] {
       std::vector<KtHandle<SecPolicy>> policies = {KtHandle<SecPolicy>(new SecPolicy)};
       const int result = POLICY::GetOfflinePolicy(policies);
       return policies.size() == 1 ? result : kOutputDisturbed;
     },
     -2, -1},
    {"GetPolicyByNetWorkID",
     [] {
       KtHandle<SecPolicy> policy = MakePolicy(7, "net-1", "comp-a", "p1");
       const int result = POLICY::GetPolicyByNetWorkID(7, "comp-a", "net-1", policy);
       // pol_guid stands for the whole record here: a row copied into it would be expected to
       // overwrite this field along with the others.
       return policy->pol_guid == "p1" ? result : kOutputDisturbed;
     },
     -2, -1},
    {"SetPolicy",
     [] { return POLICY::SetPolicy(MakePolicy(7, "net-1", "comp-a", "p1"), "comp-a"); }, -2, -1},
    {"GetClientConfig",
     [] {
       KtHandle<SecClientConfig> config = MakeClientConfig("cfg", "content");
       const int result = POLICY::GetClientConfig(config);
       return config->conf_content == "content" ? result : kOutputDisturbed;
     },
     -2, -1},
    {"SetClientConfig", [] { return POLICY::SetClientConfig(MakeClientConfig("cfg", "content")); },
     -2, -1},
};

TEST_F(PolicyTest, EveryFunctionReportsAFailedOpenAndAFailedQuery) {
  // Both tables are named because the cases are split between them: the last two calls use
  // sec_client_config, the others sec_policy.
  ExpectCallCodes(db_, {"sec_policy", "sec_client_config"}, kCallCodes);
}

// The argument's computer serves only to look up a row, while the row written takes the computer
// of the record. The two differ here, so the second call misses the row that the first one stored
// and inserts another, which gives the count of 2.
TEST_F(PolicyTest, SetPolicyInsertsWithTheRecordsComputerWhenNoRowMatches) {
  const KtHandle<SecPolicy> policy = MakePolicy(7, "net-1", "comp-record", "p1");
  ASSERT_EQ(1, POLICY::SetPolicy(policy, "comp-argument"));

  KtHandle<SecPolicy> stored(new SecPolicy);
  ASSERT_EQ(1, POLICY::GetPolicyByNetWorkID(7, "comp-record", "net-1", stored));
  ExpectSamePolicy(RecordOf(policy), RecordOf(stored));

  // The look-up asks for the argument's computer again and finds nothing.
  ASSERT_EQ(1, POLICY::SetPolicy(policy, "comp-argument"));
  EXPECT_EQ("2", db_.Value("select count(*) from sec_policy where computer_guid = 'comp-record'"));
}

// The look-up takes module and network from the record and the computer from the argument. Each of
// the other three rows differs from old-a in just one of these keys, so an update that dropped a
// key would rewrite one of them too.
TEST_F(PolicyTest, SetPolicyRewritesOnlyTheRowsOfTheComputerLookedUp) {
  InsertRaw(7, "net-1", "comp-a", "old-a");
  InsertRaw(7, "net-1", "comp-b", "old-b");
  InsertRaw(7, "net-2", "comp-a", "other-network");
  InsertRaw(8, "net-1", "comp-a", "other-module");

  KtHandle<SecPolicy> policy = MakePolicy(7, "net-1", "comp-a", "new-a");
  // InsertRaw stores enable as 1, so the comparison below also shows that the numbers are
  // rewritten, not just the texts.
  policy->enable = 5;
  ASSERT_EQ(1, POLICY::SetPolicy(policy, "comp-a"));

  // Four rows before and after, with new-a in the place of old-a: the row was updated, not added.
  EXPECT_EQ((std::vector<std::vector<std::string>>{{"new-a", "comp-a"},
                                                   {"old-b", "comp-b"},
                                                   {"other-network", "comp-a"},
                                                   {"other-module", "comp-a"}}),
            PolicyRows());
  KtHandle<SecPolicy> stored(new SecPolicy);
  ASSERT_EQ(1, POLICY::GetPolicyByNetWorkID(7, "comp-a", "net-1", stored));
  ExpectSamePolicy(RecordOf(policy), RecordOf(stored));
  ASSERT_EQ(1, POLICY::GetPolicyByNetWorkID(7, "comp-b", "net-1", stored));
  EXPECT_EQ("old-b", stored->pol_guid);
  EXPECT_EQ(3, stored->policy_type);
}

// The look-up finds old-a through comp-a, and the update then writes the record's comp-c into that
// row, so no row of comp-a is left.
TEST_F(PolicyTest, SetPolicyMovesTheRowsLookedUpToTheRecordsComputer) {
  InsertRaw(7, "net-1", "comp-a", "old-a");
  InsertRaw(7, "net-1", "comp-b", "old-b");
  ASSERT_EQ(1, POLICY::SetPolicy(MakePolicy(7, "net-1", "comp-c", "moved"), "comp-a"));
  EXPECT_EQ((std::vector<std::vector<std::string>>{{"moved", "comp-c"}, {"old-b", "comp-b"}}),
            PolicyRows());
}

// Two rows share all three keys and both are rewritten. The result is still 1, so it means success
// and is not a count of rows.
TEST_F(PolicyTest, SetPolicyRewritesEveryRowLookedUpWhenThereAreSeveral) {
  InsertRaw(7, "net-1", "comp-a", "twin-1");
  InsertRaw(7, "net-1", "comp-a", "twin-2");
  InsertRaw(7, "net-1", "comp-b", "old-b");
  ASSERT_EQ(1, POLICY::SetPolicy(MakePolicy(7, "net-1", "comp-a", "new"), "comp-a"));
  EXPECT_EQ((std::vector<std::vector<std::string>>{
                {"new", "comp-a"}, {"new", "comp-a"}, {"old-b", "comp-b"}}),
            PolicyRows());
}

TEST_F(PolicyTest, SetPolicyWhoseWriteFailsLeavesTheTable) {
  InsertRaw(7, "net-1", "comp-a", "old-a");
  // Reading still works after this, so SetPolicy gets past its look-up: comp-a finds a row and
  // fails in the update, comp-z finds none and fails in the insert.
  RefuseAllWrites(db_, "sec_policy");
  EXPECT_EQ(-1, POLICY::SetPolicy(MakePolicy(7, "net-1", "comp-a", "update"), "comp-a"));
  EXPECT_EQ(-1, POLICY::SetPolicy(MakePolicy(7, "net-1", "comp-z", "insert"), "comp-z"));
  EXPECT_EQ((std::vector<std::vector<std::string>>{{"old-a", "comp-a"}}), PolicyRows());
}

TEST_F(PolicyTest, ATextHoldingANulByteIsRefusedNotCutShort) {
  InsertRaw(7, "net-1", "comp-a", "p1");
  // The length is given because a string built from the literal alone would end at the NUL: 6
  // bytes, the NUL and 4 more make 11.
  const std::string with_nul("comp-a\0tail", 11);

  std::vector<KtHandle<SecPolicy>> policies;
  // Cut at the NUL the text would be comp-a, which has a row, and the call would return 1. The -1
  // shows that the text was refused as a whole.
  EXPECT_EQ(-1, POLICY::GetPolicyByModId(7, with_nul, policies));
  EXPECT_TRUE(policies.empty());
  KtHandle<SecPolicy> policy = MakePolicy(7, "net-1", "comp-a", "p2");
  EXPECT_EQ(-1, POLICY::GetPolicyByNetWorkID(7, with_nul, "net-1", policy));
  EXPECT_EQ("p2", policy->pol_guid);

  // 6 + 1 + 5 = 12 bytes. The bad text is now in a written column and not in a key, and the two
  // calls below take it through the update (comp-a has a row) and the insert (comp-new has none).
  policy->policy_content = std::string("before\0after", 12);
  EXPECT_EQ(-1, POLICY::SetPolicy(policy, "comp-a"));
  EXPECT_EQ(-1, POLICY::SetPolicy(policy, "comp-new"));
  EXPECT_EQ((std::vector<std::vector<std::string>>{{"p1", "comp-a"}}), PolicyRows());

  const KtHandle<SecClientConfig> config = MakeClientConfig("cfg", std::string("a\0b", 3));
  EXPECT_EQ(-1, POLICY::SetClientConfig(config));
  EXPECT_EQ("0", db_.Value("select count(*) from sec_client_config"));
}

// Every text column that SetPolicy writes, with a value as the column's
// only unusual one: stored by the insert, found again by the look-up (the
// keys included), rewritten by the update, and read back byte for byte.
TEST_F(PolicyTest, AwkwardTextsRoundTripThroughEveryPolicyColumn) {
  // Pairs the column's name, used in the SQL, with the member that holds it in the record, so one
  // loop body serves all columns.
  static const struct {
    const char* column;
    std::string SecPolicy::*member;
  } kTextColumns[] = {
      {"pol_guid", &SecPolicy::pol_guid},           {"change_user", &SecPolicy::change_user},
      {"change_time", &SecPolicy::change_time},     {"policy_content", &SecPolicy::policy_content},
      {"computer_guid", &SecPolicy::computer_guid}, {"dept_guid", &SecPolicy::dept_guid},
      {"network_guid", &SecPolicy::network_guid},   {"template_guid", &SecPolicy::template_guid},
  };
  // Compared again at the end: a value that was run as SQL instead of stored could have changed a
  // table.
  const std::string schema = db_.Schema();
  for (const AwkwardValue& value : AwkwardValues()) {
    for (const auto& column : kTextColumns) {
      SCOPED_TRACE(std::string(column.column) + " = " + value.label);
      // Each round starts empty, so the first SetPolicy must insert and a row count of 1 has a
      // clear meaning.
      db_.Exec("delete from sec_policy");
      KtHandle<SecPolicy> policy = MakePolicy(7, "net-1", "comp-a", "p1");
      RecordOf(policy).*column.member = value.text;
      // Read after the value is put in. When the column under test is computer_guid or
      // network_guid, the look-ups below must use the awkward text as their key.
      const std::string computer = policy->computer_guid;
      const std::string network = policy->network_guid;

      ASSERT_EQ(1, POLICY::SetPolicy(policy, computer));
      // Marks the second write. One row holding 9 proves that the look-up found the first row and
      // updated it; a miss would have left two rows.
      policy->policy_type = 9;
      ASSERT_EQ(1, POLICY::SetPolicy(policy, computer));
      const auto rows =
          db_.Rows(std::string("select ") + column.column + ", policy_type" + " from sec_policy");
      ASSERT_EQ(1u, rows.size());
      EXPECT_TRUE(SameBytes(value.text, rows[0][0]));
      EXPECT_EQ("9", rows[0][1]);

      KtHandle<SecPolicy> stored(new SecPolicy);
      ASSERT_EQ(1, POLICY::GetPolicyByNetWorkID(7, computer, network, stored));
      EXPECT_TRUE(SameBytes(value.text, RecordOf(stored).*column.member));
      std::vector<KtHandle<SecPolicy>> policies;
      ASSERT_EQ(1, POLICY::GetPolicyByModId(7, computer, policies));
      EXPECT_TRUE(SameBytes(value.text, RecordOf(policies[0]).*column.member));
    }
  }
  EXPECT_EQ(schema, db_.Schema());
}

TEST_F(PolicyTest, GetClientConfigOnAnEmptyTableLeavesTheRecord) {
  KtHandle<SecClientConfig> config = MakeClientConfig("kept-id", "kept-content");
  // An empty table gives 0, not an error, and the fields keep what MakeClientConfig gave them,
  // comp-1 included.
  EXPECT_EQ(0, POLICY::GetClientConfig(config));
  EXPECT_EQ("kept-id", config->id);
  EXPECT_EQ("kept-content", config->conf_content);
  EXPECT_EQ("comp-1", config->computer_guid);
}

TEST_F(PolicyTest, GetClientConfigFillsTheRecordFromTheFirstRow) {
  // GetClientConfig takes no key, so with two rows the first must win. The values go in by
  // position, and the NULL lands in dept_guid.
  db_.Exec(
      "insert into sec_client_config values('id-1','user-1','time-1','conf-1','comp-1',NULL);"
      "insert into sec_client_config values('id-2','user-2','time-2','conf-2','comp-2','d');");
  KtHandle<SecClientConfig> config = MakeClientConfig("x", "x");
  ASSERT_EQ(1, POLICY::GetClientConfig(config));
  EXPECT_EQ("id-1", config->id);
  EXPECT_EQ("user-1", config->change_user);
  EXPECT_EQ("time-1", config->change_time);
  EXPECT_EQ("conf-1", config->conf_content);
  EXPECT_EQ("comp-1", config->computer_guid);
  // The NULL is read as an empty string and replaces the department that MakeClientConfig had set,
  // so no old value stays behind.
  EXPECT_EQ("", config->dept_guid);
}

// The first call finds no row and inserts; the second finds one and updates it. Both tables of
// expected rows hold a single row.
TEST_F(PolicyTest, SetClientConfigInsertsIntoAnEmptyTableThenRewritesThatRow) {
  KtHandle<SecClientConfig> config = MakeClientConfig("cfg", "first");
  ASSERT_EQ(1, POLICY::SetClientConfig(config));
  EXPECT_EQ((std::vector<std::vector<std::string>>{
                {"cfg", "admin", "2024-05-06 07:08:09", "first", "comp-1", "dept-1"}}),
            db_.Rows("select * from sec_client_config"));

  // Everything but the id changes, as the id is the key by which the update finds its row.
  config->change_user = "operator";
  config->change_time = "2024-06-01 00:00:00";
  config->conf_content = "second";
  config->computer_guid = "comp-2";
  config->dept_guid = "dept-2";
  ASSERT_EQ(1, POLICY::SetClientConfig(config));
  EXPECT_EQ((std::vector<std::vector<std::string>>{
                {"cfg", "operator", "2024-06-01 00:00:00", "second", "comp-2", "dept-2"}}),
            db_.Rows("select * from sec_client_config"));

  KtHandle<SecClientConfig> stored(new SecClientConfig);
  ASSERT_EQ(1, POLICY::GetClientConfig(stored));
  EXPECT_EQ("cfg", stored->id);
  EXPECT_EQ("second", stored->conf_content);
  EXPECT_EQ("operator", stored->change_user);
}

// A stored row makes the call an update keyed by id, so a record with another id matches nothing.
// It is answered with -1 and is not added as a second row.
TEST_F(PolicyTest, SetClientConfigRefusesARecordOfAnotherId) {
  ASSERT_EQ(1, POLICY::SetClientConfig(MakeClientConfig("stored-id", "stored")));
  const auto before = db_.Rows("select * from sec_client_config");
  EXPECT_EQ(-1, POLICY::SetClientConfig(MakeClientConfig("other-id", "other")));
  EXPECT_EQ(before, db_.Rows("select * from sec_client_config"));
}

TEST_F(PolicyTest, SetClientConfigWhoseWriteFailsLeavesTheTable) {
  // Stored before writes are blocked, and under the same id as the next record, so the write
  // itself is what fails and not the match of the id.
  ASSERT_EQ(1, POLICY::SetClientConfig(MakeClientConfig("cfg", "stored")));
  RefuseAllWrites(db_, "sec_client_config");
  EXPECT_EQ(-1, POLICY::SetClientConfig(MakeClientConfig("cfg", "changed")));
  EXPECT_EQ("stored", db_.Value("select conf_content from sec_client_config"));
}

// Every column that SetClientConfig writes, the id (the update's key)
// included: inserted, rewritten and read back byte for byte.
TEST_F(PolicyTest, AwkwardTextsRoundTripThroughEveryClientConfigColumn) {
  static const struct {
    const char* column;
    std::string SecClientConfig::*member;
  } kTextColumns[] = {
      {"id", &SecClientConfig::id},
      {"change_user", &SecClientConfig::change_user},
      {"change_time", &SecClientConfig::change_time},
      {"conf_content", &SecClientConfig::conf_content},
      {"computer_guid", &SecClientConfig::computer_guid},
      {"dept_guid", &SecClientConfig::dept_guid},
  };
  // As for the policies, the schema must be the same after all values have been stored.
  const std::string schema = db_.Schema();
  for (const AwkwardValue& value : AwkwardValues()) {
    for (const auto& column : kTextColumns) {
      SCOPED_TRACE(std::string(column.column) + " = " + value.label);
      db_.Exec("delete from sec_client_config");
      KtHandle<SecClientConfig> config = MakeClientConfig("cfg", "content");
      RecordOf(config).*column.member = value.text;
      ASSERT_EQ(1, POLICY::SetClientConfig(config));
      // change_time marks the second write. When it is the column under test it keeps the awkward
      // text, since a new value would replace what the round is checking.
      if (column.member != &SecClientConfig::change_time) config->change_time = "rewritten";
      ASSERT_EQ(1, POLICY::SetClientConfig(config));

      const auto rows =
          db_.Rows(std::string("select ") + column.column + ", change_time from sec_client_config");
      ASSERT_EQ(1u, rows.size());
      EXPECT_TRUE(SameBytes(value.text, rows[0][0]));
      // The expected text is rewritten, or the awkward value itself in the change_time round.
      EXPECT_TRUE(SameBytes(config->change_time, rows[0][1]));
      KtHandle<SecClientConfig> stored(new SecClientConfig);
      ASSERT_EQ(1, POLICY::GetClientConfig(stored));
      EXPECT_TRUE(SameBytes(value.text, RecordOf(stored).*column.member));
    }
  }
  EXPECT_EQ(schema, db_.Schema());
}

}  // namespace
