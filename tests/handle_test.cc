/*
 * Exercises KtHandle, a reference-counting smart pointer, on records that carry their own count.
 * Each test puts a CountedRecord behind handles, or compares records directly, then checks the
 * count, the destructions or the exception. A record reports its destruction through a pointer to
 * an int in the test, so that int is declared before the handles and outlives them.
 */
#include "KtUtil/Handle"

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <lorvex/local_db.h>

namespace {

// A record of the common shape that counts its destructions. It names
// itself as the computer record does, whose null-handle text callers know.
struct CountedRecord : public KtObject {
  static constexpr const char kRecordName[] = "Local_DB::SysComputer";
  explicit CountedRecord(int* destroyed = nullptr) : m_destroyed(destroyed) {}
  ~CountedRecord() override {
    if (m_destroyed != nullptr) ++*m_destroyed;
  }
  std::string computer_guid;
  int setup_client = 0;
  __int64 ip_long = 0;
  bool flag = false;
  int* m_destroyed;
};

TEST(KtHandle, CountsEveryHandleThatHoldsTheRecord) {
  int destroyed = 0;
  auto* record = new CountedRecord(&destroyed);
  EXPECT_EQ(0, record->GetRef());
  {
    KtHandle<CountedRecord> first(record);
    EXPECT_EQ(1, record->GetRef());
    // The vector holds its own handles, so two copies beside first make 3. Clearing it returns the
    // count to 1, and the record dies only when first leaves the scope.
    std::vector<KtHandle<CountedRecord>> records;
    records.push_back(first);
    records.push_back(first);
    EXPECT_EQ(3, record->GetRef());
    records.clear();
    EXPECT_EQ(1, record->GetRef());
    EXPECT_EQ(0, destroyed);
  }
  EXPECT_EQ(1, destroyed);
}

TEST(KtHandle, AssignmentMovesOneReference) {
  int destroyed_a = 0;
  int destroyed_b = 0;
  KtHandle<CountedRecord> a(new CountedRecord(&destroyed_a));
  KtHandle<CountedRecord> b(new CountedRecord(&destroyed_b));
  KtHandle<CountedRecord> same = a;

  // Self-assignment, and assignment from a handle to the same record, must leave the count at 2 (a
  // and same). Releasing the last reference before taking the new one would destroy the record.
  a = a;
  a = same;
  EXPECT_EQ(2, a->GetRef());
  EXPECT_EQ(0, destroyed_a);

  b = a;  // b's old record loses its only reference
  EXPECT_EQ(1, destroyed_b);
  EXPECT_EQ(3, a->GetRef());

  KtHandle<CountedRecord> empty;
  a = empty;
  b = empty;
  same = empty;
  EXPECT_EQ(1, destroyed_a);
  EXPECT_TRUE(a.IsEmpty());
}

TEST(KtHandle, EmptyHandlesCallNothingAndThrowOnDereference) {
  KtHandle<CountedRecord> empty;
  const KtHandle<CountedRecord> copy = empty;
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_TRUE(copy.IsEmpty());
  KtHandle<CountedRecord> from_null(static_cast<CountedRecord*>(nullptr));
  EXPECT_TRUE(from_null.IsEmpty());

  try {
    // The arrow operator throws before the write happens. The expected text says
    // Local_DB::SysComputer although the type is CountedRecord, so it depends on kRecordName.
    copy->setup_client = 1;
    FAIL() << "no exception";
  } catch (const KtNullHandleException& e) {
    EXPECT_EQ("Include/KtUtil/Handle", e.File());
    EXPECT_EQ(37, e.Line());
    EXPECT_EQ(
        "struct Local_DB::SysComputer *__thiscall "
        "HandleBase<struct Local_DB::SysComputer>::operator ->(void) const",
        e.Function());
    EXPECT_NE(std::string::npos, std::string(e.what()).find("Local_DB::SysComputer"));
  }
  // It is a KtException and a std::exception too.
  EXPECT_THROW(copy->flag = true, KtException);
  EXPECT_THROW(copy->flag = true, std::exception);
}

TEST(KtHandle, RecordsStartEmptyAndChangeThroughTheHandle) {
  const KtHandle<CountedRecord> record(new CountedRecord);
  EXPECT_EQ("", record->computer_guid);
  EXPECT_EQ(0, record->setup_client);
  EXPECT_EQ(0, record->ip_long);
  EXPECT_FALSE(record->flag);
  record->computer_guid = "c1";
  EXPECT_EQ("c1", record->computer_guid);
}

TEST(KtRef, CopyingARecordDoesNotCopyItsCountAndNoDeleteKeepsIt) {
  int destroyed = 0;
  CountedRecord* original = new CountedRecord(&destroyed);
  KtHandle<CountedRecord> handle(original);
  // The copy starts at 0 because no handle holds it. It does share m_destroyed, so its own
  // destruction also adds one, but only at the end of the test, after the last check.
  CountedRecord copy(*original);
  EXPECT_EQ(0, copy.GetRef());

  original->SetNoDelete(true);
  // Dropping the only handle brings the count to 0, yet the record stays readable, so the test
  // must delete it itself.
  handle = KtHandle<CountedRecord>();
  EXPECT_EQ(0, destroyed);
  EXPECT_EQ(0, original->GetRef());
  delete original;
  EXPECT_EQ(1, destroyed);
}

TEST(KtHandle, CopiesOnManyThreadsKeepAnExactCount) {
  int destroyed = 0;
  const KtHandle<CountedRecord> shared(new CountedRecord(&destroyed));
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&shared] {
      for (int i = 0; i < 20000; ++i) {
        // Each pass takes two references and drops both, 320000 of each over 8 threads. One lost
        // update would leave a count other than 1.
        KtHandle<CountedRecord> copy = shared;
        KtHandle<CountedRecord> another;
        another = copy;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(1, shared->GetRef());
  EXPECT_EQ(0, destroyed);
}

TEST(KtObject, ComparesByIdentity) {
  CountedRecord a;
  CountedRecord b;
  const KtObject& first = a;
  EXPECT_TRUE(first == a);
  EXPECT_FALSE(first == b);
  // Both records hold equal fields, yet exactly one must order before the other.
  EXPECT_NE(a < b, b < a);
}

}  // namespace
