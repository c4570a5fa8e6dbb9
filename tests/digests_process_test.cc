#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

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

}  // namespace
