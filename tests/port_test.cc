// The platform stand-ins that are not covered with the code that uses them.
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "port/debug_output.h"
#include "port/file.h"
#include "port/named_mutex.h"
#include "test_database.h"

namespace {

// Uses the directory of the test database as a place for its own files.
class PortTest : public DatabaseTest {};

TEST_F(PortTest, PathFileExistsIsTrueForAnythingUnderThePath) {
  const std::string fifo = db_.Directory() + "/fifo";
  // A FIFO has no writer here, so a check that opened it for reading in the usual way would block;
  // the answer has to come without that.
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  EXPECT_TRUE(PathFileExistsA(db_.Path().c_str()));
  EXPECT_TRUE(PathFileExistsA(db_.Directory().c_str()));
  EXPECT_TRUE(PathFileExistsA(fifo.c_str()));
  EXPECT_FALSE(PathFileExistsA((db_.Directory() + "/none").c_str()));
  EXPECT_FALSE(PathFileExistsA(""));
  EXPECT_FALSE(PathFileExistsA(nullptr));
}

TEST_F(PortTest, CFileReadsRegularFilesOnly) {
  const std::string path = db_.Directory() + "/data";
  WriteFileBytes(path, "0123456789");
  CFile file;
  ASSERT_TRUE(file.Open(path.c_str(), CFile::modeRead | CFile::shareDenyNone));
  // Smaller than the file on purpose: the 10 bytes arrive as 4, 4 and 2, and the next read returns
  // 0.
  char buffer[4];
  std::string read;
  for (int n; (n = file.Read(buffer, sizeof(buffer))) > 0;) read.append(buffer, n);
  EXPECT_EQ("0123456789", read);
  EXPECT_EQ(0, file.Read(buffer, sizeof(buffer)));
  file.Close();
  // A closed file gives -1, which keeps it apart from the 0 at the end of the data.
  EXPECT_EQ(-1, file.Read(buffer, sizeof(buffer)));

  const std::string fifo = db_.Directory() + "/fifo";
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  for (const std::string& refused : {fifo, db_.Directory(), db_.Directory() + "/none"}) {
    EXPECT_FALSE(file.Open(refused.c_str(), CFile::modeRead | CFile::shareDenyNone)) << refused;
  }
  EXPECT_FALSE(file.Open(path.c_str(), 0x1));  // writing is not offered
}

// Copies the text into the vector behind context, so the pointer need not stay valid after the
// call.
void Collect(const char* text, void* context) {
  static_cast<std::vector<std::string>*>(context)->push_back(text);
}

TEST(DebugOutput, GoesUnchangedToTheInstalledSinkOnly) {
  OutputDebugStringA("dropped");
  std::vector<std::string> seen;
  SetDebugOutputSink(&Collect, &seen);
  OutputDebugStringA("sssssss");
  // These bytes are not valid UTF-8 and must arrive without any conversion.
  OutputDebugStringA("\xc4\xe3 open fail");
  // The sink holds a pointer to seen, so it is removed before that vector goes out of scope.
  SetDebugOutputSink(nullptr, nullptr);
  OutputDebugStringA("dropped too");
  EXPECT_EQ((std::vector<std::string>{"sssssss", "\xc4\xe3 open fail"}), seen);
}

TEST_F(PortTest, NamedMutexCreatedOnceAndRefusingWhatItCannotDo) {
  ASSERT_EQ(0, chmod(db_.Path().c_str(), 0644));
  const MutexAccess access = {db_.Path().c_str()};
  const std::string missing_file = db_.Directory() + "/missing";
  const MutexAccess missing = {missing_file.c_str()};
  // Creation is refused without a MutexAccess, with one whose file does not exist, and further
  // down when initial ownership is asked for.
  EXPECT_EQ(nullptr, CreateMutexA(nullptr, FALSE, "Global\\LorvexTestMutex"));
  EXPECT_EQ(nullptr, CreateMutexA(&missing, FALSE, "Global\\LorvexTestMutex"));
  HANDLE created = CreateMutexA(&access, FALSE, "Global\\LorvexTestMutex");
  ASSERT_NE(nullptr, created);
  // The same name gives a second handle to the same mutex: below, a wait on either one adds to one
  // count of ownership.
  HANDLE opened = CreateMutexA(&access, FALSE, "Global\\LorvexTestMutex");
  ASSERT_NE(nullptr, opened);
  EXPECT_EQ(nullptr, CreateMutexA(&access, TRUE, "Global\\LorvexTestMutex"));

  // Recursive for its owner, as the original's mutexes are.
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(created, INFINITE));
  // Owned twice by now, so two releases succeed and the third fails.
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(opened, 0));
  EXPECT_TRUE(ReleaseMutex(opened));
  EXPECT_TRUE(ReleaseMutex(created));
  EXPECT_FALSE(ReleaseMutex(created));  // not owned any more

  EXPECT_EQ(WAIT_FAILED, WaitForSingleObject(nullptr, INFINITE));
  EXPECT_FALSE(ReleaseMutex(nullptr));
  EXPECT_TRUE(CloseHandle(opened));
  EXPECT_TRUE(CloseHandle(created));

  // Only the owner of the database (0644) may write it, so only it may use
  // the mutex.
  struct stat info;
  ASSERT_EQ(0, stat(db_.MutexFile("LorvexTestMutex").c_str(), &info));
  // The mask drops the file type bits. Of 0644 only the owner's part allows writing, which leaves
  // 0600 for the mutex file.
  EXPECT_EQ(0600u, info.st_mode & 0777u);
}

}  // namespace
