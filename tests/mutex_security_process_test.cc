// Who may use the machine-wide mutex: the accounts that may write the
// database, and no other. The tests run as root and probe with other
// accounts; each probe is a fresh process (this test, run again), so that it
// opens the mutex's file itself rather than inheriting a mapping.
#include <fcntl.h>
#include <grp.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <lorvex/db_oper.h>

#include "core/sqlite_db.h"
#include "port/named_mutex.h"
#include "test_database.h"

namespace {

constexpr uid_t kOtherUid = 65534;   // nobody
constexpr gid_t kOtherGid = 65534;   // nogroup
constexpr gid_t kSharedGid = 12345;  // a group that only these tests give
constexpr char kProbeVariable[] = "LORVEX_MUTEX_PROBE";
constexpr char kMutexFile[] = "/dev/shm/lorvex-mutex.Global.SQLiteDBMutex";

// A probe's exit status.
enum ProbeResult {
  kRan = 0,         // the statement ran (or the mutex was made and taken)
  kWaitFailed = 1,  // the statement failed with the wait-failed message
  kRefused = 2,     // every attempt to change the mutex's file was refused
  kAltered = 3,     // some attempt succeeded
  kOtherFailure = 4,
};

// The probe's side, as the other account.
int RunProbe(const std::string& action, const std::string& path) {
  if (action == "statement") {
    if (DB_OPER::SetDBFilePath(path) != 1) return kOtherFailure;
    CSQLiteDB connection;
    RecordSet rows;
    if (connection.Open() != 0) return kOtherFailure;
    if (connection.Query("select count(*) from sec_policy", rows) == 0) return kRan;
    return connection.GetError() == kMsgWaitFailed ? kWaitFailed : kOtherFailure;
  }
  if (action == "alter") {
    const bool refused = open(kMutexFile, O_RDWR) < 0 && open(kMutexFile, O_WRONLY) < 0 &&
                         chmod(kMutexFile, 0666) != 0 && unlink(kMutexFile) != 0;
    return refused ? kRefused : kAltered;
  }
  if (action == "plant") {
    // Makes the mutex for a file of the account's own and abandons it.
    const MutexAccess access = {path.c_str()};
    HANDLE mutex = CreateMutexA(&access, FALSE, "Global\\SQLiteDBMutex");
    return mutex != nullptr && WaitForSingleObject(mutex, INFINITE) == WAIT_OBJECT_0
               ? kRan
               : kOtherFailure;
  }
  return kOtherFailure;
}

class MutexSecurityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* probe = getenv(kProbeVariable)) {
      const std::string text = probe;
      const size_t colon = text.find(':');
      _exit(RunProbe(text.substr(0, colon), text.substr(colon + 1)));
    }
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as other accounts";
    db_ = std::make_unique<TestDatabase>();
    ASSERT_EQ(0, chmod(db_->Directory().c_str(), 0755));
    unlink(kMutexFile);
  }
  // The mutex's file made here suits only this test's database.
  void TearDown() override {
    if (db_ != nullptr) unlink(kMutexFile);
  }

  // Sets the database's group and mode.
  void SetDatabaseAccess(gid_t group, mode_t mode) const {
    ASSERT_EQ(0, chown(db_->Path().c_str(), 0, group));
    ASSERT_EQ(0, chmod(db_->Path().c_str(), mode));
  }

  // Runs `action` on `path` in a fresh process of this test as the other
  // account, with `groups` as its supplementary groups.
  static int Probe(const std::string& action, const std::string& path,
                   const std::vector<gid_t>& groups) {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter =
        std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    const std::string probe = action + ":" + path;
    return WaitChild(ForkChild([&] {
      const int quiet = open("/dev/null", O_WRONLY);
      if (quiet < 0 || dup2(quiet, STDOUT_FILENO) < 0) return 90;
      if (setgroups(groups.size(), groups.data()) != 0 || setgid(kOtherGid) != 0 ||
          setuid(kOtherUid) != 0 || setenv(kProbeVariable, probe.c_str(), 1) != 0) {
        return 91;
      }
      char* const argv[] = {const_cast<char*>("probe"), const_cast<char*>(filter.c_str()), nullptr};
      execv("/proc/self/exe", argv);
      return 92;
    }));
  }

  // A statement of this process (root) through the library.
  static int RootStatement() {
    CSQLiteDB connection;
    RecordSet rows;
    if (connection.Open() != 0) return -1;
    return connection.Query("select count(*) from sec_policy", rows);
  }

  std::unique_ptr<TestDatabase> db_;
};

TEST_F(MutexSecurityTest, OnlyAccountsThatMayWriteTheDatabaseMayUseTheMutex) {
  static const struct {
    mode_t mode;
    gid_t group;
    bool other_in_group;  // the other account is a member of the database's group
    bool other_makes_it;  // its probe runs before root has made the mutex
    int other_statement;
    mode_t mutex_mode;
  } kCases[] = {
      {0644, 0, false, false, kWaitFailed, 0600},
      {0644, 0, false, true, kWaitFailed, 0600},  // it may not make it either
      {0664, kSharedGid, false, false, kWaitFailed, 0660},
      {0664, kSharedGid, true, false, kRan, 0660},
      {0664, kSharedGid, true, true, kRan, 0660},
      {0666, 0, false, false, kRan, 0666},
      {0666, 0, false, true, kRan, 0666},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::Message() << std::oct << "mode 0" << c.mode << std::dec << ", group "
                                      << c.group << (c.other_in_group ? ", member" : "")
                                      << (c.other_makes_it ? ", the other makes it" : ""));
    unlink(kMutexFile);
    SetDatabaseAccess(c.group, c.mode);
    std::vector<gid_t> groups;
    if (c.other_in_group) groups.push_back(c.group);
    if (!c.other_makes_it) {
      ASSERT_EQ(0, RootStatement());
    }

    EXPECT_EQ(c.other_statement, Probe("statement", db_->Path(), groups));
    EXPECT_EQ(0, RootStatement());
    if (c.other_statement == kWaitFailed) {
      EXPECT_EQ(kRefused, Probe("alter", db_->Path(), groups));
    }

    struct stat mutex_file;
    ASSERT_EQ(0, stat(kMutexFile, &mutex_file));
    EXPECT_EQ(c.mutex_mode, mutex_file.st_mode & 07777);
    const bool made_by_other = c.other_makes_it && c.other_statement == kRan;
    EXPECT_EQ(made_by_other ? kOtherUid : 0, mutex_file.st_uid);
    if (c.group == kSharedGid) {
      EXPECT_EQ(c.group, mutex_file.st_gid);
    }
  }
}

// A mutex's file that an account which may not write the database owns or
// may write is not used: the statements fail with the wait-failed message,
// rather than hang on an owner that the account wrote into it, and the file
// is left as it is.
TEST_F(MutexSecurityTest, AMutexFilePlantedByAnotherAccountIsNotUsed) {
  SetDatabaseAccess(0, 0644);
  // The other account's own file, for which its mutex is fit.
  const std::string own = db_->Directory() + "/own";
  WriteFileBytes(own, "");
  ASSERT_EQ(0, chown(own.c_str(), kOtherUid, kOtherGid));
  ASSERT_EQ(0, chmod(own.c_str(), 0600));
  ASSERT_EQ(kRan, Probe("plant", own, {}));
  const std::string block = ReadFileBytes(kMutexFile);

  static const struct {
    const char* what;
    uid_t owner;
    mode_t mode;
  } kPlanted[] = {
      {"made and abandoned by the other account", kOtherUid, 0600},
      {"owned by root but writable by every account", 0, 0666},
  };
  for (const auto& planted : kPlanted) {
    SCOPED_TRACE(planted.what);
    if (planted.owner == 0) {
      ASSERT_EQ(0, unlink(kMutexFile));
      WriteFileBytes(kMutexFile, block);
      ASSERT_EQ(0, chmod(kMutexFile, planted.mode));
    }
    struct stat before;
    ASSERT_EQ(0, stat(kMutexFile, &before));
    ASSERT_EQ(planted.owner, before.st_uid);

    CSQLiteDB connection;
    ASSERT_EQ(0, connection.Open());
    EXPECT_EQ(1, connection.Execute("insert into sec_policy(pol_guid) values('x')"));
    EXPECT_EQ(kMsgWaitFailed, connection.GetError());

    struct stat after;
    ASSERT_EQ(0, stat(kMutexFile, &after));
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(before.st_mode, after.st_mode);
    EXPECT_EQ(block, ReadFileBytes(kMutexFile));
  }
  EXPECT_EQ("0", db_->Value("select count(*) from sec_policy"));

  // Once it is removed, the library makes its own again.
  ASSERT_EQ(0, unlink(kMutexFile));
  EXPECT_EQ(0, DB_OPER::ExecuteSqlCmd("insert into sec_policy(pol_guid) values('y')"));
}

}  // namespace
