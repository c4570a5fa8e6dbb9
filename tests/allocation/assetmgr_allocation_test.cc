// The asset inventory when memory runs out.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "assetmgr_fixture.h"
#include "core/record_of.h"
#include "failing_allocation.h"
#include "store_test_support.h"

namespace {

// Runs `call` with its `allocation`-th allocation (0 the first) failing;
// `failed` tells whether `call` reached it.
template <typename Call>
auto WithFailingAllocation(long allocation, bool& failed, Call&& call) {
  // The guard is armed before the call and lives until the return. With allocation 2 the counter
  // goes 2, 1, 0 and the third operator new throws, leaving it at -1; a negative counter fails
  // nothing more, so one allocation at most fails per call.
  const FailingAllocation failing(allocation);
  auto result = call();
  failed = failing.Failed();
  return result;
}

// Wherever the heap runs out, each call reports a failure, a writer leaves
// the database as it was, and GetSoftWareInfoByGuid never hands out a record
// with only some fields set.
TEST_F(AssetmgrModTest, RunningOutOfMemoryAnywhereIsAFailureThatChangesNothing) {
  // The rows are stored with sync 1, so the 0 expected from GetSoftWareInfoByGuid below shows that
  // this column is not read back.
  StoreRawProgram("p1", "old", 1);
  StoreRawProgram("p2", "old", 1);
  StoreRawOverview("old", 10);
  const struct {
    const char* name;
    std::function<int(long allocation, bool& failed)> call;
  } kCalls[] = {
      {"GetAllInstalledSoftWareGuid",
       [](long allocation, bool& failed) {
         std::vector<std::string> ids;
         const int code = WithFailingAllocation(
             allocation, failed, [&] { return ASSETMGR_MOD::GetAllInstalledSoftWareGuid(ids); });
         // The ids appended before a failure stay.
         const std::vector<std::string> all = {"p1", "p2"};
         // After a failure the list may be empty, hold p1, or hold both ids, but nothing else and
         // in no other order.
         const bool kept = code == 1 ? ids == all
                                     : ids.size() <= all.size() &&
                                           std::equal(ids.begin(), ids.end(), all.begin());
         return kept ? code : kOutputDisturbed;
       }},
      {"GetSoftWareInfoByGuid",
       [](long allocation, bool& failed) {
         const KtHandle<SysSoftwareInfo> found = WithFailingAllocation(
             allocation, failed, [] { return ASSETMGR_MOD::GetSoftWareInfoByGuid("p1"); });
         if (found.IsEmpty()) return 0;
         return Values(RecordOf(found)) == ProgramRow("p1", "old", 0) ? 1 : kOutputDisturbed;
       }},
      {"QueryHardWareInfo",
       [](long allocation, bool& failed) {
         // The argument is built before the failure is armed, so its own allocations are not among
         // those made to fail.
         KtHandle<SysInfoOverview> overview(new SysInfoOverview);
         return WithFailingAllocation(allocation, failed,
                                      [&] { return ASSETMGR_MOD::QueryHardWareInfo(overview); });
       }},
      {"AddSoftWareInfo",
       [](long allocation, bool& failed) {
         // p2 is stored and gets rewritten, p3 is new and gets inserted; a failure at p3 must
         // therefore undo the change to p2.
         Programs programs = {Program("p2", "new"), Program("p3", "new")};
         return WithFailingAllocation(allocation, failed,
                                      [&] { return ASSETMGR_MOD::AddSoftWareInfo(programs); });
       }},
      {"RemoveUninstalledSoft",
       [](long allocation, bool& failed) {
         // p3 is there to delete only because the AddSoftWareInfo entry above has already
         // succeeded, so the order of the entries matters.
         std::vector<std::string> ids = {"p1", "p3"};
         return WithFailingAllocation(allocation, failed,
                                      [&] { return ASSETMGR_MOD::RemoveUninstalledSoft(ids); });
       }},
      {"UpdateHardWareInfo",
       [](long allocation, bool& failed) {
         KtHandle<SysInfoOverview> overview = Overview("new", 20);
         return WithFailingAllocation(allocation, failed,
                                      [&] { return ASSETMGR_MOD::UpdateHardWareInfo(overview); });
       }},
  };
  for (const auto& c : kCalls) {
    // The failure moves one allocation further on each round until the call finishes without
    // reaching it. Failed rounds must leave the file unchanged, so each round starts from the same
    // rows.
    for (long allocation = 0;; ++allocation) {
      const std::string before = ReadFileBytes(db_.Path());
      bool failed = false;
      const int code = c.call(allocation, failed);
      if (!failed) {
        EXPECT_EQ(1, code) << c.name << " with every allocation granted";
        // Success in round 0 would mean that no failure was ever tried.
        EXPECT_GT(allocation, 0) << c.name;
        break;
      }
      EXPECT_EQ(0, code) << c.name << ", allocation " << allocation << " failed";
      EXPECT_EQ(before, ReadFileBytes(db_.Path())) << c.name << ", allocation " << allocation;
    }
  }
  EXPECT_EQ(Rows{ProgramRow("p2", "new")}, SoftwareTable());
  EXPECT_EQ(Rows{OverviewRow("new", 20)}, OverviewTable());
}

}  // namespace
