#include "KtUtil/Handle"

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "local_db.h"

namespace Local_DB {

// A record of the common shape that counts its destructions.
struct SysComputer : public KtObject {
  static constexpr const char kRecordName[] = "Local_DB::SysComputer";
  explicit SysComputer(int* destroyed = nullptr) : m_destroyed(destroyed) {}
  ~SysComputer() override {
    if (m_destroyed != nullptr) ++*m_destroyed;
  }
  std::string computer_guid;
  int setup_client = 0;
  __int64 ip_long = 0;
  bool flag = false;
  int* m_destroyed;
};

}  // namespace Local_DB

namespace {

using Local_DB::SysComputer;

TEST(KtHandle, CountsEveryHandleThatHoldsTheRecord) {
  int destroyed = 0;
  auto* record = new SysComputer(&destroyed);
  EXPECT_EQ(0, record->GetRef());
  {
    KtHandle<SysComputer> first(record);
    EXPECT_EQ(1, record->GetRef());
    std::vector<KtHandle<SysComputer>> records;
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
  KtHandle<SysComputer> a(new SysComputer(&destroyed_a));
  KtHandle<SysComputer> b(new SysComputer(&destroyed_b));
  KtHandle<SysComputer> same = a;

  a = a;
  a = same;
  EXPECT_EQ(2, a->GetRef());
  EXPECT_EQ(0, destroyed_a);

  b = a;  // b's old record loses its only reference
  EXPECT_EQ(1, destroyed_b);
  EXPECT_EQ(3, a->GetRef());

  KtHandle<SysComputer> empty;
  a = empty;
  b = empty;
  same = empty;
  EXPECT_EQ(1, destroyed_a);
  EXPECT_TRUE(a.IsEmpty());
}

TEST(KtHandle, EmptyHandlesCallNothingAndThrowOnDereference) {
  KtHandle<SysComputer> empty;
  const KtHandle<SysComputer> copy = empty;
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_TRUE(copy.IsEmpty());
  KtHandle<SysComputer> from_null(static_cast<SysComputer*>(nullptr));
  EXPECT_TRUE(from_null.IsEmpty());

  try {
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
  const KtHandle<SysComputer> record(new SysComputer);
  EXPECT_EQ("", record->computer_guid);
  EXPECT_EQ(0, record->setup_client);
  EXPECT_EQ(0, record->ip_long);
  EXPECT_FALSE(record->flag);
  record->computer_guid = "c1";
  EXPECT_EQ("c1", record->computer_guid);
}

TEST(KtRef, CopyingARecordDoesNotCopyItsCountAndNoDeleteKeepsIt) {
  int destroyed = 0;
  SysComputer* original = new SysComputer(&destroyed);
  KtHandle<SysComputer> handle(original);
  SysComputer copy(*original);
  EXPECT_EQ(0, copy.GetRef());

  original->SetNoDelete(true);
  handle = KtHandle<SysComputer>();
  EXPECT_EQ(0, destroyed);
  EXPECT_EQ(0, original->GetRef());
  delete original;
  EXPECT_EQ(1, destroyed);
}

TEST(KtHandle, CopiesOnManyThreadsKeepAnExactCount) {
  int destroyed = 0;
  const KtHandle<SysComputer> shared(new SysComputer(&destroyed));
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&shared] {
      for (int i = 0; i < 20000; ++i) {
        KtHandle<SysComputer> copy = shared;
        KtHandle<SysComputer> another;
        another = copy;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(1, shared->GetRef());
  EXPECT_EQ(0, destroyed);
}

TEST(KtObject, ComparesByIdentity) {
  SysComputer a;
  SysComputer b;
  const KtObject& first = a;
  EXPECT_TRUE(first == a);
  EXPECT_FALSE(first == b);
  EXPECT_NE(a < b, b < a);
}

}  // namespace
