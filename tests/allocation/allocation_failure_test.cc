// The connection and the run-parameter readers when memory runs out.
#include <cstring>
#include <new>

#include <gtest/gtest.h>
#include <lorvex/frame_service.h>

#include "core/sqlite_db.h"
#include "failing_allocation.h"
#include "sqlite_db_fixture.h"
#include "test_database.h"

namespace {

using AllocationFailureTest = SQLiteDBTest;

TEST_F(AllocationFailureTest, WhileCollectingRowsLeavesNothingLocked) {
  ASSERT_EQ(0, QueryPolicies());
  const long before = AllocationCount();
  ASSERT_EQ(0, QueryPolicies());
  const long allocations_per_query = AllocationCount() - before;
  ASSERT_GT(allocations_per_query, 4);

  // The first allocations happen inside the engine's row callback, the
  // last ones while the rows are copied out to the caller.
  for (long failing : {0L, allocations_per_query / 2, allocations_per_query - 1}) {
    bool thrown = false;
    try {
      const FailingAllocation failure(failing);
      QueryPolicies();
    } catch (const std::bad_alloc&) {
      thrown = true;
    }
    EXPECT_TRUE(thrown) << failing;

    // The mutex was released and the engine finished the statement: other
    // connections and this one run statements again.
    CSQLiteDB other;
    ASSERT_EQ(0, other.Open());
    EXPECT_EQ(0, other.Execute("update sec_policy set enable = enable"));
    EXPECT_EQ(0, QueryPolicies());
    EXPECT_EQ(3, connection_.GetRowCount());
  }
}

// Runs `call` once to count its allocations, then again with each of them
// failing in turn; `call` returns whether it reported the failure as it
// should, and must not throw.
template <typename Call>
void FailEachAllocation(const char* what, Call call) {
  const long before = AllocationCount();
  call();
  const long allocations = AllocationCount() - before;
  ASSERT_GT(allocations, 2) << what;
  for (long failing = 0; failing < allocations; ++failing) {
    bool reported = false;
    bool thrown = false;
    bool failed = false;
    {
      const FailingAllocation failure(failing);
      try {
        reported = call();
      } catch (...) {
        thrown = true;
      }
      failed = failure.Failed();
    }
    EXPECT_TRUE(failed && reported && !thrown) << what << ", allocation " << failing;
  }
}

// The two calls that hand out ps1 catch every exception: memory running out
// gives 0 and leaves the caller's output alone.
TEST(AllocationFailure, ThePs1ReadersReportItWithZero) {
  TestDatabase db;
  db.Exec("insert into sys_run_param(param_id, ps1) values(7, '<net name=\"a\" plcyId=\"5\"/>')");
  unsigned long policy_id = 99;
  ASSERT_EQ(2, FRAME_SERVICE::GetModRunParam(7, "a", "net", policy_id));
  ASSERT_EQ(5u, policy_id);
  FailEachAllocation("GetModRunParam", [] {
    unsigned long id = 99;
    return FRAME_SERVICE::GetModRunParam(7, "a", "net", id) == 0 && id == 99;
  });

  char untouched[64];
  std::memset(untouched, '#', sizeof(untouched));
  FailEachAllocation("GetNetDocSafePolicy", [&] {
    char buffer[sizeof(untouched)];
    std::memcpy(buffer, untouched, sizeof(buffer));
    unsigned long size = sizeof(buffer);
    return FRAME_SERVICE::GetNetDocSafePolicy(7, buffer, size) == 0 &&
           std::memcmp(buffer, untouched, sizeof(buffer)) == 0;
  });
}

}  // namespace
