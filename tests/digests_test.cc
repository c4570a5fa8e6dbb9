/*
 * Checks the library's CRC-32, MD5 and SHA-1 against known test vectors and against reference
 * implementations from the test support. Most cases write content into a temporary directory made
 * for the test, run all three digests over its path with DigestsOfFile, and hand the result to
 * ExpectDigestsOf or ExpectFailureValues. The remaining cases call one digest at a time, some of
 * them on a CFile that is already open or was never opened. A failure has no channel of its own:
 * it shows as a CRC of 0 and as empty text for the other two.
 */
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "core/crc32.h"
#include "core/md5_checksum.h"
#include "core/sha1.h"
#include "port/file.h"
#include "store_test_support.h"
#include "test_database.h"

namespace {

// MD5 is expected in lower case and SHA-1 in upper case; the comparisons are exact, so they fix
// the letter case as well.
const char kEmptyMd5[] = "d41d8cd98f00b204e9800998ecf8427e";
const char kEmptySha1[] = "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709";

// The CRC-32's bits as the signed int that the library gives.
int ReferenceSignedCrc32(const std::string& bytes) {
  // From 0x80000000 up the value wraps to a negative one: 0xCBF43926 becomes -873187034.
  return static_cast<int>(ReferenceCrc32(bytes));
}

std::string RandomBytes(std::size_t size, std::uint32_t seed) {
  // The output of mt19937 for a given seed is fixed by the C++ standard, so a failing size can be
  // run again with the same bytes.
  std::mt19937 generator(seed);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(generator() & 0xFF);
  return bytes;
}

// The three digests of the file `path`, as the transfer queue takes them.
struct FileDigests {
  int crc32;
  std::string md5;
  std::string sha1;
};

FileDigests DigestsOfFile(const std::string& path) {
  Ccrc32 crc;
  return {crc.GetFileCRC32(path), CMD5Checksum::GetFileMD5(path).GetStdString(),
          GetFileSHA1(path).GetStdString()};
}

void ExpectFailureValues(const FileDigests& digests) {
  // An empty file has a CRC of 0 too, so the two empty texts below are what tells a failure apart.
  EXPECT_EQ(0, digests.crc32);
  EXPECT_EQ("", digests.md5);
  EXPECT_EQ("", digests.sha1);
}

void ExpectDigestsOf(const std::string& bytes, const FileDigests& digests) {
  EXPECT_EQ(ReferenceSignedCrc32(bytes), digests.crc32);
  EXPECT_EQ(ReferenceMd5(bytes), digests.md5);
  EXPECT_EQ(ReferenceSha1(bytes), digests.sha1);
}

// Files in a private temporary directory, removed with it.
class DigestsTest : public ::testing::Test {
 protected:
  DigestsTest() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "lorvex-digests-XXXXXX").string();
    // ADD_FAILURE is used because the ASSERT macros return from the function, which a constructor
    // does not allow.
    if (mkdtemp(&pattern[0]) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    dir_ = pattern;
  }
  ~DigestsTest() override {
    // With an error_code, remove_all reports a failure instead of throwing it out of the
    // destructor, which would end the test program.
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  std::string WriteFile(const std::string& name, const std::string& bytes) const {
    const std::string path = dir_ + "/" + name;
    WriteFileBytes(path, bytes);
    return path;
  }

  std::string dir_;
};

TEST_F(DigestsTest, Crc32OfTextAndFileGivesStandardValues) {
  const struct {
    std::string bytes;
    std::uint32_t crc;
    const char* printed;  // as the transfer queue stores it, with "%d"
  } kCases[] = {
      {"123456789", 0xCBF43926u, "-873187034"},
      {"", 0u, "0"},
      {"a", 0xE8B7BE43u, "-390611389"},
      {"abc", 0x352441C2u, "891568578"},
      {std::string("a\0b", 3), ReferenceCrc32(std::string("a\0b", 3)), nullptr},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.bytes);
    Ccrc32 crc;
    const int from_text = crc.GetStringCRC32(c.bytes);
    // The text and the file go through the same object, so the second result also shows that the
    // first calculation left nothing behind.
    EXPECT_EQ(static_cast<int>(c.crc), from_text);
    EXPECT_EQ(static_cast<int>(c.crc), crc.GetFileCRC32(WriteFile("content", c.bytes)));
    // The case with a NUL byte has no printed form. It is there to show that all 3 bytes count,
    // not just the "a" before the NUL.
    if (c.printed != nullptr) {
      CStringA text;
      text.Format("%d", from_text);
      EXPECT_EQ(c.printed, text);
    }
  }
}

TEST_F(DigestsTest, Md5OfFileMatchesRfc1321Suite) {
  static const struct {
    const char* content;
    const char* md5;
  } kCases[] = {
      {"", kEmptyMd5},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.content);
    EXPECT_EQ(c.md5, CMD5Checksum::GetFileMD5(WriteFile("content", c.content)));
  }
}

TEST_F(DigestsTest, Sha1OfFileMatchesRfc3174Suite) {
  static const struct {
    std::string piece;
    int repeat;
    const char* sha1;
  } kCases[] = {
      {"", 1, kEmptySha1},
      {"abc", 1, "A9993E364706816ABA3E25717850C26C9CD0D89D"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", 1,
       "84983E441C3BD26EBAAE4AA1F95129E5E54670F1"},
      {"a", 1000000, "34AA973CD4C4DAA4F61EEB2BDBAD27316534016F"},
      {"0123456701234567012345670123456701234567012345670123456701234567", 10,
       "DEA356A2CDDD90C7A7ECEDC5EBB563934F460452"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.piece + " x" + std::to_string(c.repeat));
    std::string content;
    // The last case is 10 pieces of 64 bytes, 640 in all, so the message ends exactly on a digest
    // block and the padding needs a block of its own.
    for (int i = 0; i < c.repeat; ++i) content += c.piece;
    EXPECT_EQ(c.sha1, GetFileSHA1(WriteFile("content", content)));
  }
}

// Sizes around the 64-byte digest blocks (padding spills into a second
// block from 56 bytes on) and the 1024-byte read blocks.
TEST_F(DigestsTest, FileDigestsMatchIndependentImplementations) {
  // Padding takes at least 9 bytes: 55 + 9 = 64 still fits one block, 56 + 9 = 65 does not. 100007
  // is a multiple of neither block size: it ends with 679 bytes after 97 reads of 1024.
  static const std::size_t kSizes[] = {0,    1,    55,   56,   63,   64,   65,    1023,
                                       1024, 1025, 2047, 2048, 2049, 4096, 100007};
  for (const std::size_t size : kSizes) {
    SCOPED_TRACE(size);
    const std::string bytes = RandomBytes(size, static_cast<std::uint32_t>(size));
    ExpectDigestsOf(bytes, DigestsOfFile(WriteFile("random", bytes)));
  }
}

TEST_F(DigestsTest, EmptyFileGivesDigestsOfEmptyMessage) {
  const FileDigests digests = DigestsOfFile(WriteFile("empty", ""));
  EXPECT_EQ(0, digests.crc32);
  EXPECT_EQ(kEmptyMd5, digests.md5);
  EXPECT_EQ(kEmptySha1, digests.sha1);
}

TEST_F(DigestsTest, OpenFileIsDigestedFromItsPositionToItsEnd) {
  const std::string bytes = RandomBytes(3000, 7);
  const std::string path = WriteFile("random", bytes);
  const std::string rest = bytes.substr(100);
  // Opens the file and reads its first 100 bytes.
  const auto open_past_start = [&](CFile& file) {
    char skipped[100];
    ASSERT_TRUE(file.Open(path.c_str(), CFile::modeRead | CFile::shareDenyNone));
    ASSERT_EQ(100, file.Read(skipped, sizeof(skipped)));
  };

  // Each digest reads its file to the end, so each gets a CFile of its own, placed 100 bytes in.
  CFile for_crc;
  open_past_start(for_crc);
  Ccrc32 crc;
  EXPECT_EQ(ReferenceSignedCrc32(rest), crc.GetCRC32(for_crc));

  CFile for_md5;
  open_past_start(for_md5);
  EXPECT_EQ(ReferenceMd5(rest), CMD5Checksum::GetMD5(for_md5));

  CFile for_sha1;
  open_past_start(for_sha1);
  EXPECT_EQ(ReferenceSha1(rest), GetSHA1(for_sha1));
}

TEST_F(DigestsTest, FailedReadGivesFailureValues) {
  CFile never_opened;  // every read of it fails
  Ccrc32 crc;
  EXPECT_EQ(0, crc.GetCRC32(never_opened));
  EXPECT_EQ("", CMD5Checksum::GetMD5(never_opened));
  EXPECT_EQ("", GetSHA1(never_opened));
}

// A path must fit the 260-byte path buffer with its terminating NUL.
TEST_F(DigestsTest, PathOf259BytesIsReadAndOf260BytesIsRefused) {
  const std::string deep = dir_ + "/" + std::string(200, 'd');
  // Leaves room for the slash and a file name. With a directory path of 230 bytes, the stem is 230
  // + 1 + 28 = 259 bytes.
  ASSERT_LT(deep.size() + 2, 259u) << "temporary directory too deep for this test";
  std::filesystem::create_directory(deep);
  const std::string stem = deep + "/" + std::string(259 - deep.size() - 1, 'f');
  ASSERT_EQ(259u, stem.size());
  const std::string longer = stem + "g";

  const std::string bytes = RandomBytes(1500, 259);
  WriteFileBytes(stem, bytes);
  WriteFileBytes(longer, bytes);
  // Reading the longer path back by other means shows that the file is there, so the failure
  // expected below comes from the length of the path.
  ASSERT_EQ(bytes, ReadFileBytes(longer));

  ExpectDigestsOf(bytes, DigestsOfFile(stem));
  ExpectFailureValues(DigestsOfFile(longer));
}

TEST_F(DigestsTest, UnreadablePathsGiveFailureValues) {
  const std::string existing = WriteFile("existing", "content");
  const std::string fifo = dir_ + "/fifo";
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));  // no writer: opening it must not wait for one

  const struct {
    const char* what;
    // A std::string can carry the NUL case whole. Cut at the NUL, that path would name the
    // existing file and give real digests instead of the failure values.
    std::string path;
  } kCases[] = {
      {"missing file", dir_ + "/missing"},
      {"directory", dir_},
      {"fifo", fifo},
      {"empty path", ""},
      {"NUL inside the path", existing + std::string("\0x", 2)},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    ExpectFailureValues(DigestsOfFile(c.path));
  }
}

}  // namespace
