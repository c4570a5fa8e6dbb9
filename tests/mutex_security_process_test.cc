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

// A probe's exit status.
enum ProbeResult {
  kRan = 0,         // the statement ran (or the mutex was made and taken)
  kWaitFailed = 1,  // the statement failed with the wait-failed message
  kRefused = 2,     // every attempt to change the mutex's file was refused
  kAltered = 3,     // some attempt succeeded
  kOtherFailure = 4,
};

// The mutex's file beside the database `path`.
std::string MutexFileBeside(const std::string& path) {
  return path.substr(0, path.rfind('/')) + "/lorvex-mutex.Global.SQLiteDBMutex";
}

// Tries every way to put something under `name`: a file, a file of
// garbage, a symbolic link to `target`, a FIFO, a directory, a hard link to
// `target`, a file of the account's own renamed there. Each that takes
// place is undone before the next; returns how many took place.
int SquatsMade(const std::string& name, const std::string& target) {
  const std::string own = "/dev/shm/lorvex-squat-" + std::to_string(getpid());
  typedef bool (*Squat)(const std::string& name, const std::string& target, const std::string& own);
  static const Squat kSquats[] = {
      [](const std::string& n, const std::string&, const std::string&) {
        const int fd = open(n.c_str(), O_RDWR | O_CREAT | O_EXCL, 0666);
        return fd >= 0 && close(fd) == 0;
      },
      [](const std::string& n, const std::string&, const std::string&) {
        const int fd = open(n.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        return fd >= 0 && write(fd, "LXM2 garbage", 12) == 12 && close(fd) == 0;
      },
      [](const std::string& n, const std::string& t, const std::string&) {
        return symlink(t.c_str(), n.c_str()) == 0;
      },
      [](const std::string& n, const std::string&, const std::string&) {
        return mkfifo(n.c_str(), 0666) == 0;
      },
      [](const std::string& n, const std::string&, const std::string&) {
        return mkdir(n.c_str(), 0777) == 0;
      },
      [](const std::string& n, const std::string& t, const std::string&) {
        return link(t.c_str(), n.c_str()) == 0;
      },
      [](const std::string& n, const std::string&, const std::string& o) {
        const int fd = open(o.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        return fd >= 0 && close(fd) == 0 && rename(o.c_str(), n.c_str()) == 0;
      },
  };
  int made = 0;
  for (const Squat squat : kSquats) {
    if (!squat(name, target, own)) continue;
    ++made;
    if (unlink(name.c_str()) != 0) rmdir(name.c_str());
  }
  unlink(own.c_str());
  return made;
}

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
    const std::string file = MutexFileBeside(path);
    const bool refused = open(file.c_str(), O_RDWR) < 0 && open(file.c_str(), O_WRONLY) < 0 &&
                         chmod(file.c_str(), 0666) != 0 && unlink(file.c_str()) != 0 &&
                         rename(file.c_str(), (file + ".away").c_str()) != 0 &&
                         SquatsMade(file, path) == 0;
    return refused ? kRefused : kAltered;
  }
  if (action == "squat") {
    // Before any trusted process has made the mutex: its name beside the
    // database and a temporary file's name there must be refused; the name
    // in /dev/shm, where every account may write, is squatted every way and
    // left holding garbage.
    const std::string file = MutexFileBeside(path);
    const std::string temp = path.substr(0, path.rfind('/')) + "/.lorvex-mutex-squat";
    if (SquatsMade(file, path) != 0 || SquatsMade(temp, path) != 0) return kAltered;
    const std::string shm = "/dev/shm/lorvex-mutex.Global.SQLiteDBMutex";
    if (SquatsMade(shm, path) == 0) return kOtherFailure;
    const int fd = open(shm.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    return fd >= 0 && write(fd, "garbage", 7) == 7 ? kRefused : kOtherFailure;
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
    mutex_file_ = db_->MutexFile();
    SetDatabaseAccess(0, 0644, 0755);
  }

  // Sets the group and mode of the database and of its directory.
  void SetDatabaseAccess(gid_t group, mode_t mode, mode_t directory_mode) const {
    ASSERT_EQ(0, chown(db_->Path().c_str(), 0, group));
    ASSERT_EQ(0, chmod(db_->Path().c_str(), mode));
    ASSERT_EQ(0, chown(db_->Directory().c_str(), 0, group));
    ASSERT_EQ(0, chmod(db_->Directory().c_str(), directory_mode));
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
  std::string mutex_file_;
};

// The directory of each case lets the accounts that may write the database
// write in it too, as a client's data directory does.
TEST_F(MutexSecurityTest, OnlyAccountsThatMayWriteTheDatabaseMayUseTheMutex) {
  static const struct {
    mode_t mode;
    mode_t directory_mode;
    gid_t group;
    bool other_in_group;  // the other account is a member of the database's group
    bool other_makes_it;  // its probe runs before root has made the mutex
    int other_statement;
    mode_t mutex_mode;
  } kCases[] = {
      {0644, 0755, 0, false, false, kWaitFailed, 0600},
      {0644, 0755, 0, false, true, kWaitFailed, 0600},  // it may not make it either
      {0664, 0775, kSharedGid, false, false, kWaitFailed, 0660},
      {0664, 0775, kSharedGid, true, false, kRan, 0660},
      {0664, 0775, kSharedGid, true, true, kRan, 0660},
      {0666, 0777, 0, false, false, kRan, 0666},
      {0666, 0777, 0, false, true, kRan, 0666},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::Message() << std::oct << "mode 0" << c.mode << std::dec << ", group "
                                      << c.group << (c.other_in_group ? ", member" : "")
                                      << (c.other_makes_it ? ", the other makes it" : ""));
    unlink(mutex_file_.c_str());
    SetDatabaseAccess(c.group, c.mode, c.directory_mode);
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
    ASSERT_EQ(0, stat(mutex_file_.c_str(), &mutex_file));
    EXPECT_EQ(c.mutex_mode, mutex_file.st_mode & 07777);
    const bool made_by_other = c.other_makes_it && c.other_statement == kRan;
    EXPECT_EQ(made_by_other ? kOtherUid : 0, mutex_file.st_uid);
    if (c.group == kSharedGid) {
      EXPECT_EQ(c.group, mutex_file.st_gid);
    }
  }
}

// An account that may write the database but not its directory cannot make
// the mutex (nor the engine its journal); once a process that may has made
// it, the account uses it.
TEST_F(MutexSecurityTest, AnAccountThatMayNotWriteTheDirectoryUsesTheMutexOnceMade) {
  SetDatabaseAccess(0, 0666, 0755);
  EXPECT_EQ(kWaitFailed, Probe("statement", db_->Path(), {}));
  EXPECT_NE(0, access(mutex_file_.c_str(), F_OK));
  EXPECT_EQ(0, RootStatement());
  EXPECT_EQ(kRan, Probe("statement", db_->Path(), {}));
}

// Before the first trusted process, an account that may not write the
// database squats every name it can: none beside the database, the name in
// /dev/shm every way. The calls of root on its 0660 database in a 0755
// directory then succeed all the same, with a mutex of its own.
TEST_F(MutexSecurityTest, SquattingByAnAccountThatMayNotWriteTheDatabaseLocksNoCallOut) {
  SetDatabaseAccess(0, 0660, 0755);
  const std::string shm = "/dev/shm/lorvex-mutex.Global.SQLiteDBMutex";
  unlink(shm.c_str());
  ASSERT_EQ(kRefused, Probe("squat", db_->Path(), {}));
  EXPECT_EQ("garbage", ReadFileBytes(shm));

  EXPECT_EQ(0, DB_OPER::ExecuteSqlCmd("insert into sec_policy(pol_guid) values('root')"));
  EXPECT_EQ(0, RootStatement());
  EXPECT_EQ("root", db_->Value("select group_concat(pol_guid) from sec_policy"));
  struct stat mutex_file;
  ASSERT_EQ(0, lstat(mutex_file_.c_str(), &mutex_file));
  EXPECT_TRUE(S_ISREG(mutex_file.st_mode));
  EXPECT_EQ(0u, mutex_file.st_uid);
  EXPECT_EQ(0660u, mutex_file.st_mode & 07777);
  EXPECT_EQ(kRefused, Probe("alter", db_->Path(), {}));
  EXPECT_EQ("garbage", ReadFileBytes(shm));
  unlink(shm.c_str());
}

// A mutex's file that an account which may not write the database owns or
// may write is not used: the statements fail with the wait-failed message,
// rather than hang on an owner that the account wrote into it, and the file
// is left as it is. The account makes one beside a file of its own; it is
// moved beside the database, as if the account once could write there.
TEST_F(MutexSecurityTest, AMutexFilePlantedByAnotherAccountIsNotUsed) {
  const std::string own_directory = db_->Directory() + "/own";
  ASSERT_EQ(0, mkdir(own_directory.c_str(), 0755));
  ASSERT_EQ(0, chown(own_directory.c_str(), kOtherUid, kOtherGid));
  // The other account's own file, for which its mutex is fit.
  const std::string own = own_directory + "/own";
  WriteFileBytes(own, "");
  ASSERT_EQ(0, chown(own.c_str(), kOtherUid, kOtherGid));
  ASSERT_EQ(0, chmod(own.c_str(), 0600));
  ASSERT_EQ(kRan, Probe("plant", own, {}));
  ASSERT_EQ(0, rename(MutexFileBeside(own).c_str(), mutex_file_.c_str()));
  const std::string block = ReadFileBytes(mutex_file_);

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
      ASSERT_EQ(0, unlink(mutex_file_.c_str()));
      WriteFileBytes(mutex_file_, block);
      ASSERT_EQ(0, chmod(mutex_file_.c_str(), planted.mode));
    }
    struct stat before;
    ASSERT_EQ(0, stat(mutex_file_.c_str(), &before));
    ASSERT_EQ(planted.owner, before.st_uid);

    CSQLiteDB connection;
    ASSERT_EQ(0, connection.Open());
    EXPECT_EQ(1, connection.Execute("insert into sec_policy(pol_guid) values('x')"));
    EXPECT_EQ(kMsgWaitFailed, connection.GetError());

    struct stat after;
    ASSERT_EQ(0, stat(mutex_file_.c_str(), &after));
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(before.st_mode, after.st_mode);
    EXPECT_EQ(block, ReadFileBytes(mutex_file_));
  }
  EXPECT_EQ("0", db_->Value("select count(*) from sec_policy"));

  // Once it is removed, the library makes its own again.
  ASSERT_EQ(0, unlink(mutex_file_.c_str()));
  EXPECT_EQ(0, DB_OPER::ExecuteSqlCmd("insert into sec_policy(pol_guid) values('y')"));
}

}  // namespace
