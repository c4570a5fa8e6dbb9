#include <fcntl.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <lorvex/db_oper.h>
#include <lorvex/net_mod.h>
#include <lorvex/service_process_monitor.h>

#include "core/crc32.h"
#include "core/md5_checksum.h"
#include "core/sha1.h"
#include "test_database.h"

namespace {

// The transfer queue digests files that the network module may still hold
// open for writing in another process.
TEST(DigestsProcessTest, FileHeldOpenForWritingByAnotherProcessIsDigested) {
  std::string dir = (std::filesystem::temp_directory_path() / "lorvex-digests-XXXXXX").string();
  ASSERT_NE(nullptr, mkdtemp(&dir[0]));
  const std::string path = dir + "/held";

  int ready[2];
  int release[2];
  ASSERT_EQ(0, pipe(ready));
  ASSERT_EQ(0, pipe(release));
  const pid_t writer = ForkChild([&] {
    close(ready[0]);
    close(release[1]);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || write(fd, "abc", 3) != 3) return 1;
    close(ready[1]);  // the content is written and the file stays open
    char ignored;
    (void)read(release[0], &ignored, 1);  // until the reader is done
    close(fd);
    return 0;
  });
  ASSERT_GT(writer, 0);
  close(ready[1]);
  close(release[0]);
  char ignored;
  EXPECT_EQ(0, read(ready[0], &ignored, 1));

  Ccrc32 crc;
  EXPECT_EQ(static_cast<int>(0x352441C2u), crc.GetFileCRC32(path));
  EXPECT_EQ("900150983cd24fb0d6963f7d28e17f72", CMD5Checksum::GetFileMD5(path));
  EXPECT_EQ("A9993E364706816ABA3E25717850C26C9CD0D89D", GetFileSHA1(path));

  close(release[1]);
  close(ready[0]);
  EXPECT_EQ(0, WaitChild(writer));
  std::filesystem::remove_all(dir);
}

// Whether some process holds the engine's write lock on `path` (its
// reserved byte), as the kernel tells another process; F_GETLK does not
// report a process's own locks, and a forked child's engine would answer
// from the locks it copied.
bool WriteLockHeld(const std::string& path) {
  return WaitChild(ForkChild([&] {
           const int fd = open(path.c_str(), O_RDONLY);
           struct flock lock = {};
           lock.l_type = F_WRLCK;
           lock.l_whence = SEEK_SET;
           lock.l_start = 0x40000001;  // the engine's reserved byte
           lock.l_len = 1;
           if (fd < 0 || fcntl(fd, F_GETLK, &lock) != 0) return 2;
           return lock.l_type == F_UNLCK ? 1 : 0;
         })) == 0;
}

// Closing a file drops every lock that the process holds on it: whatever
// the library reads of the database while one of this process's
// connections holds the write lock must leave that lock in place.
TEST(DigestsProcessTest, ReadingTheDatabaseKeepsTheLocksOfTheProcess) {
  TestDatabase db;
  const std::string named_like_the_mutex = db.MutexFile();
  ASSERT_TRUE(std::filesystem::copy_file(db.Path(), named_like_the_mutex));
  static const struct {
    const char* what;
    bool named_like_the_mutex;
    std::function<void(const std::string& path)> read;
  } kReads[] = {
      {"MD5", false, [](const std::string& p) { CMD5Checksum::GetFileMD5(p.c_str()); }},
      {"SHA-1", false, [](const std::string& p) { GetFileSHA1(p.c_str()); }},
      {"CRC-32", false, [](const std::string& p) { Ccrc32().GetFileCRC32(p.c_str()); }},
      {"the header check of SetDBFilePath", false,
       [](const std::string& p) { EXPECT_EQ(1, DB_OPER::SetDBFilePath(p)); }},
      // Its mutex would be the database itself: it is not opened as one.
      {"a call on a database named like the mutex's file", true,
       [](const std::string& p) {
         EXPECT_EQ(1, DB_OPER::SetDBFilePath(p));
         EXPECT_EQ(1, DB_OPER::ExecuteSqlCmd("select 1"));
       }},
  };
  for (const auto& r : kReads) {
    SCOPED_TRACE(r.what);
    const std::string path = r.named_like_the_mutex ? named_like_the_mutex : db.Path();
    sqlite3* writer = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open_v2(path.c_str(), &writer, SQLITE_OPEN_READWRITE, nullptr));
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(writer, "begin immediate", nullptr, nullptr, nullptr));
    ASSERT_TRUE(WriteLockHeld(path));
    r.read(path);
    EXPECT_TRUE(WriteLockHeld(path));
    EXPECT_EQ(SQLITE_OK, sqlite3_exec(writer, "rollback", nullptr, nullptr, nullptr));
    sqlite3_close(writer);
    EXPECT_FALSE(WriteLockHeld(path));
  }
  EXPECT_EQ(1, DB_OPER::SetDBFilePath(db.Path()));
}

// Saves that returned 1, by saver; shared with the saving process.
struct SavedRounds {
  static constexpr int kMax = 100000;
  std::atomic<int> count;
  int rounds[kMax];
};

template <typename Record>
std::vector<KtHandle<Record>> ListOfRound(const char* saver, int round, std::string Record::*guid) {
  std::vector<KtHandle<Record>> list;
  for (int i = 0; i < 10; ++i) {
    Record* item = new Record;
    item->*guid = std::string(saver) + "-" + std::to_string(round) + "-" + std::to_string(i);
    list.push_back(KtHandle<Record>(item));
  }
  return list;
}

// Saves lists until `until`, each round's list in one transaction; notes
// the rounds that returned 1.
template <typename Record>
void SaveUntil(std::chrono::steady_clock::time_point until, const char* saver,
               std::string Record::*guid, int (*save)(std::vector<KtHandle<Record>>&, int),
               SavedRounds& saved) {
  for (int round = 0; std::chrono::steady_clock::now() < until && round < SavedRounds::kMax;
       ++round) {
    std::vector<KtHandle<Record>> list = ListOfRound(saver, round, guid);
    if (save(list, 1) == 1) saved.rounds[saved.count++] = round;
  }
}

// A client that uploads its own database digests it while its other
// threads and other processes save lists into it: the digest must not let
// another process write between the statements of a transaction.
TEST(DigestsProcessTest, DigestsOfTheDatabaseBesideSavesLoseAndCorruptNothing) {
  using Local_DB::SysClientProcessSummary;
  using Local_DB::SysClientServiceSummary;
  TestDatabase db;
  db.Exec("insert into loc_download(id, lurl) values(1, '" + db.Path() + "')");
  void* memory = mmap(nullptr, 2 * sizeof(SavedRounds), PROT_READ | PROT_WRITE,
                      MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(MAP_FAILED, memory);
  SavedRounds* by_thread = static_cast<SavedRounds*>(memory);
  SavedRounds* by_process = by_thread + 1;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(6);

  const pid_t process = ForkChild([&] {
    SaveUntil(until, "process", &SysClientServiceSummary::service_guid,
              &SERVICE_PROCESS_MONITOR::SaveUploadServList, *by_process);
    return 0;
  });
  std::thread thread([&] {
    SaveUntil(until, "thread", &SysClientProcessSummary::process_guid,
              &SERVICE_PROCESS_MONITOR::SaveUploadProcList, *by_thread);
  });
  long marks = 0;
  while (std::chrono::steady_clock::now() < until) {
    if (NET_MOD::SetFileMark(1, 1, 1, 1) == 3) ++marks;
  }
  thread.join();
  EXPECT_EQ(0, WaitChild(process));

  EXPECT_EQ("ok", db.Value("pragma integrity_check"));
  EXPECT_GT(marks, 0);
  EXPECT_GT(by_thread->count.load(), 0);
  EXPECT_GT(by_process->count.load(), 0);
  const auto guids = [&](const std::string& sql) {
    std::set<std::string> found;
    for (const auto& row : db.Rows(sql)) found.insert(row[0]);
    return found;
  };
  const std::set<std::string> services =
      guids("select service_guid from sys_client_service_summary");
  const std::set<std::string> processes =
      guids("select process_guid from sys_client_process_summary");
  long missing = 0;
  for (int i = 0; i < by_process->count.load(); ++i) {
    for (const auto& item :
         ListOfRound("process", by_process->rounds[i], &SysClientServiceSummary::service_guid)) {
      missing += services.count(item->service_guid) == 0 ? 1 : 0;
    }
  }
  for (int i = 0; i < by_thread->count.load(); ++i) {
    for (const auto& item :
         ListOfRound("thread", by_thread->rounds[i], &SysClientProcessSummary::process_guid)) {
      missing += processes.count(item->process_guid) == 0 ? 1 : 0;
    }
  }
  EXPECT_EQ(0, missing) << "items of saves that returned 1";
  munmap(memory, 2 * sizeof(SavedRounds));
}

}  // namespace
