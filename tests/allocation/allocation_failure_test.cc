// The connection when memory runs out while it collects a query's rows.
// This binary replaces the global operator new, so it holds no other test.
#include <atomic>
#include <cstdlib>
#include <new>

#include <gtest/gtest.h>

#include "core/sqlite_db.h"
#include "test_database.h"

// Lets a test make the next allocations of the process fail.
static std::atomic<int> g_allocationsBeforeFailure{-1};
static std::atomic<long> g_allocations{0};

void* operator new(std::size_t size) {
  ++g_allocations;
  if (g_allocationsBeforeFailure.load() >= 0 && g_allocationsBeforeFailure.fetch_sub(1) == 0) {
    throw std::bad_alloc();
  }
  void* memory = std::malloc(size != 0 ? size : 1);
  if (memory == nullptr) throw std::bad_alloc();
  return memory;
}
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
#pragma GCC diagnostic pop

namespace {

class AllocationFailureTest : public DatabaseTest {
 protected:
  void SetUp() override {
    db_.Exec(
        "insert into sec_policy(pol_guid, policy_type, enable) values('p1', 1, NULL);"
        "insert into sec_policy(pol_guid, policy_type, enable) values('p2', 2, '12abc');"
        "insert into sec_policy(pol_guid, policy_type, enable) values('p3', -5000000000, 'x');");
    ASSERT_EQ(0, connection_.Open());
  }

  CSQLiteDB connection_;
  RecordSet rows_;
};

TEST_F(AllocationFailureTest, WhileCollectingRowsLeavesNothingLocked) {
  const CStringA sql("select pol_guid, policy_type, enable from sec_policy order by rowid");
  ASSERT_EQ(0, connection_.Query(sql, rows_));
  const long before = g_allocations;
  ASSERT_EQ(0, connection_.Query(sql, rows_));
  const int allocations_per_query = static_cast<int>(g_allocations - before);
  ASSERT_GT(allocations_per_query, 4);

  // The first allocations happen inside the engine's row callback, the
  // last ones while the rows are copied out to the caller.
  for (int failing : {0, allocations_per_query / 2, allocations_per_query - 1}) {
    g_allocationsBeforeFailure = failing;
    bool thrown = false;
    try {
      connection_.Query(sql, rows_);
    } catch (const std::bad_alloc&) {
      thrown = true;
    }
    g_allocationsBeforeFailure = -1;
    EXPECT_TRUE(thrown) << failing;

    // The mutex was released and the engine finished the statement: other
    // connections and this one run statements again.
    CSQLiteDB other;
    ASSERT_EQ(0, other.Open());
    EXPECT_EQ(0, other.Execute("update sec_policy set enable = enable"));
    EXPECT_EQ(0, connection_.Query(sql, rows_));
    EXPECT_EQ(3, connection_.GetRowCount());
  }
}

}  // namespace
