#include "client_setup.h"

#include <cstdio>
#include <string>
#include <vector>

#include "test_database.h"
#include <gtest/gtest.h>

namespace {

using Local_DB::SecPolicy;

KtHandle<SecPolicy> MakeRunPolicy(const std::string& computer_guid, const std::string& content) {
  KtHandle<SecPolicy> policy(new SecPolicy);
  policy->pol_guid = "run";
  policy->policy_content = content;
  policy->computer_guid = computer_guid;
  policy->network_guid = "net-1";
  policy->mod_id = 4;
  return policy;
}

using ClientSetupTest = DatabaseTest;

TEST_F(ClientSetupTest, SaveRunPolicyInsertsThenUpdatesTheRowOfTheRecordsComputer) {
  db_.Exec(
      "insert into sec_policy(pol_guid,computer_guid,network_guid,mod_id,policy_content) "
      "values('other','comp-b','net-1',4,'kept')");
  const KtHandle<SecPolicy> policy = MakeRunPolicy("comp-a", "first");
  ASSERT_EQ(1, CLIENT_SETUP::SaveRunPolicy(policy));
  policy->policy_content = "second";
  ASSERT_EQ(1, CLIENT_SETUP::SaveRunPolicy(policy));
  EXPECT_EQ((std::vector<std::vector<std::string>>{{"comp-b", "kept"}, {"comp-a", "second"}}),
            db_.Rows("select computer_guid, policy_content from sec_policy"));
}

TEST_F(ClientSetupTest, SaveRunPolicyPassesOnTheStoresFailures) {
  const KtHandle<SecPolicy> policy = MakeRunPolicy("comp-a", "content");
  db_.Exec("drop table sec_policy");
  EXPECT_EQ(-1, CLIENT_SETUP::SaveRunPolicy(policy));
  ASSERT_EQ(0, std::remove(db_.Path().c_str()));
  EXPECT_EQ(-2, CLIENT_SETUP::SaveRunPolicy(policy));
}

TEST_F(ClientSetupTest, SaveRunPolicyWithAnEmptyHandleThrows) {
  const KtHandle<SecPolicy> empty;
  EXPECT_THROW(CLIENT_SETUP::SaveRunPolicy(empty), KtNullHandleException);
  EXPECT_EQ("0", db_.Value("select count(*) from sec_policy"));
}

}  // namespace
