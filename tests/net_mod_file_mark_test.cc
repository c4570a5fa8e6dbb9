/*
 * Runs NET_MOD::SetFileMark on real files and checks the digest columns it writes to loc_download.
 * A test stores a task whose lurl names a file, chooses digests by integer flags, and compares the
 * row with reference digests computed in the test. The digest columns start out with earlier
 * values, so a column left alone can be told from one rewritten or blanked. The result is the
 * number of digests written, 0 without a task or a path, -1 when the update fails and -3 when no
 * digest is chosen.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include <gtest/gtest.h>
#include <lorvex/net_mod.h>

#include "net_mod_fixture.h"
#include "store_test_support.h"
#include "test_database.h"

namespace {

// The column holds the CRC as a signed 32-bit number, so an expected value must be converted
// before it is compared: 0xCBF43926 becomes "-873187034".
std::string SignedText(std::uint32_t bits) {
  return std::to_string(static_cast<std::int32_t>(bits));
}

std::string Bytes(size_t size) {
  std::string bytes(size, '\0');
  // 131 is odd, so 256 bytes in a row take all 256 values (7, 138, 13, ...). Zero bytes are among
  // them, and a digest that stopped at a NUL would not match.
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + 7) % 256);
  return bytes;
}

class SetFileMarkTest : public NetModTest {
 protected:
  // A task for the file `lurl` whose digest columns hold earlier values.
  int AddTaskFor(const std::string& lurl) {
    KtHandle<LocDownload> task(new LocDownload);
    task->lurl = lurl;
    task->md5 = "earlier md5";
    task->sha1 = "earlier sha1";
    task->crc32 = 99;
    return Add(task);
  }
  std::string File(const std::string& name, const std::string& bytes) const {
    const std::string path = db_.Directory() + "/" + name;
    WriteFileBytes(path, bytes);
    return path;
  }
  // Joins the three columns into one text. In SQL a NULL operand makes the whole concatenation
  // NULL, so a NULL digest cannot pass for an empty one.
  std::string Marks(int id) const {
    return db_.Value("select md5 || '|' || sha1 || '|' || crc32 from loc_download where id = " +
                     std::to_string(id));
  }
};

TEST_F(SetFileMarkTest, StoresTheDigestsOfTheWholeFile) {
  // Sizes just below, at and above 1024 show a partial last block that is dropped or read twice.
  // Size 0 must stay first: its task gets id 1, which Marks(1) reads after the loop.
  const size_t kSizes[] = {0, 1, 1023, 1024, 1025, 2048, 5000};
  for (const size_t size : kSizes) {
    const std::string bytes = Bytes(size);
    const int id = AddTaskFor(File("file-" + std::to_string(size), bytes));
    EXPECT_EQ(3, NET_MOD::SetFileMark(id, 1, 1, 1)) << size;
    EXPECT_EQ(
        ReferenceMd5(bytes) + "|" + ReferenceSha1(bytes) + "|" + SignedText(ReferenceCrc32(bytes)),
        Marks(id))
        << size;
  }
  // The empty file: the digests of the empty message and a CRC-32 of 0.
  EXPECT_EQ("d41d8cd98f00b204e9800998ecf8427e|DA39A3EE5E6B4B0D3255BFEF95601890AFD80709|0",
            Marks(1));
}

TEST_F(SetFileMarkTest, WritesOnlyTheChosenDigestsAndCountsThem) {
  const std::string bytes = Bytes(100);
  const std::string path = File("chosen", bytes);
  const std::string md5 = ReferenceMd5(bytes);
  const std::string sha1 = ReferenceSha1(bytes);
  const std::string crc = SignedText(ReferenceCrc32(bytes));
  // A flag counts as chosen when it is not 0, negative values included: {5, 0, -1} writes md5 and
  // crc32, returns 2 and keeps "earlier sha1".
  const struct {
    int md5, sha1, crc32;
    int written;
    std::string marks;
  } kCases[] = {
      {1, 0, 0, 1, md5 + "|earlier sha1|99"},          {0, 1, 0, 1, "earlier md5|" + sha1 + "|99"},
      {0, 0, 1, 1, "earlier md5|earlier sha1|" + crc}, {5, 0, -1, 2, md5 + "|earlier sha1|" + crc},
      {0, 1, 1, 2, "earlier md5|" + sha1 + "|" + crc}, {-7, 2, 0, 2, md5 + "|" + sha1 + "|99"},
      {1, 1, 1, 3, md5 + "|" + sha1 + "|" + crc},
  };
  for (const auto& c : kCases) {
    // A new task for each case, since marks written by the case before would hide a column that
    // was wrongly left alone.
    const int id = AddTaskFor(path);
    // Status 1 differs from the 0 of a new task, so an update that reset the status would show in
    // `others`.
    SetStatus(id, 1);
    const auto others =
        db_.Rows("select status, start, stop, retry, fail, lurl from loc_download where id = " +
                 std::to_string(id));
    EXPECT_EQ(c.written, NET_MOD::SetFileMark(id, c.md5, c.sha1, c.crc32)) << c.marks;
    EXPECT_EQ(c.marks, Marks(id));
    EXPECT_EQ(others, db_.Rows("select status, start, stop, retry, fail, lurl from loc_download "
                               "where id = " +
                               std::to_string(id)));
  }
}

TEST_F(SetFileMarkTest, BuildsOneUpdateEndingWithTheLastValue) {
  const std::string bytes = "123456789";
  const std::string path = File("digits", bytes);
  // Seven tasks make id 7 exist. They are added before the recorder starts, which keeps their
  // inserts out of the recorded statements.
  for (int i = 0; i < 7; ++i) AddTaskFor(path);
  StatementRecorder recorder;
  EXPECT_EQ(2, NET_MOD::SetFileMark(7, 0, 1, 1));
  EXPECT_EQ((std::vector<std::string>{"select lurl from loc_download where id = 7 ",
                                      "update loc_download set sha1 = '" + ReferenceSha1(bytes) +
                                          "', crc32 = -873187034 where id = 7"}),
            recorder.Take());
  // With one digest chosen the set list must have no comma at either end; the two-digest call
  // above needs exactly one, between the values.
  EXPECT_EQ(1, NET_MOD::SetFileMark(7, 0, 0, 1));
  EXPECT_EQ((std::vector<std::string>{"select lurl from loc_download where id = 7 ",
                                      "update loc_download set crc32 = -873187034 where id = 7"}),
            recorder.Take());
  EXPECT_EQ(1, NET_MOD::SetFileMark(7, 1, 0, 0));
  EXPECT_EQ((std::vector<std::string>{
                "select lurl from loc_download where id = 7 ",
                "update loc_download set md5 = '" + ReferenceMd5(bytes) + "' where id = 7"}),
            recorder.Take());
}

TEST_F(SetFileMarkTest, ACrcWithItsTopBitSetIsStoredNegativeAndReadsBackAsTheSameBits) {
  const std::string bytes = "123456789";
  // Checks the reference itself against the well-known CRC-32 check value for these nine digits
  // before the stored number is judged by it.
  ASSERT_EQ(0xCBF43926u, ReferenceCrc32(bytes));
  const int id = AddTaskFor(File("digits", bytes));
  EXPECT_EQ(1, NET_MOD::SetFileMark(id, 0, 0, 1));
  EXPECT_EQ("-873187034", Column(id, "crc32"));
  KtHandle<LocDownload> task(new LocDownload);
  ASSERT_EQ(1, NET_MOD::GetTaskByID(id, task));
  EXPECT_EQ(0xCBF43926u, static_cast<std::uint32_t>(task->crc32));
}

TEST_F(SetFileMarkTest, AFileThatCannotBeReadIsMarkedEmpty) {
  const std::string directory = db_.Directory() + "/a-directory";
  ASSERT_EQ(0, mkdir(directory.c_str(), 0700));
  const std::string fifo = db_.Directory() + "/a-fifo";
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  // The last path has a name of 300 characters, longer than the 255 that common file systems
  // allow, so opening it fails even though the text is a well-formed path.
  const std::string kPaths[] = {
      db_.Directory() + "/no-such-file",
      directory,
      fifo,  // opening it for reading must not wait for a writer
      "/" + std::string(300, 'x'),
  };
  for (const std::string& path : kPaths) {
    const int id = AddTaskFor(path);
    // The result is still 3, so it does not tell whether the file was read. The blank md5 and sha1
    // do: a readable empty file gets the digests of the empty message instead.
    EXPECT_EQ(3, NET_MOD::SetFileMark(id, 1, 1, 1)) << path;
    EXPECT_EQ("||0", Marks(id)) << path;
  }
}

TEST_F(SetFileMarkTest, ThePathGoesToTheFileUnchanged) {
  const std::string bytes = Bytes(3000);
  // The name passes through an SQL literal on its way into lurl and back out. A quote left doubled
  // or a %s expanded would name another file, and the marks would come out empty.
  const int id = AddTaskFor(File("it's \"quoted\" %s.bin", bytes));
  EXPECT_EQ(3, NET_MOD::SetFileMark(id, 1, 1, 1));
  EXPECT_EQ(
      ReferenceMd5(bytes) + "|" + ReferenceSha1(bytes) + "|" + SignedText(ReferenceCrc32(bytes)),
      Marks(id));
}

TEST_F(SetFileMarkTest, WritesNothingWithoutATaskOrAFile) {
  const int named = AddTaskFor(File("some", "x"));
  const int empty = AddTaskFor("");
  db_.Exec("insert into loc_download(id, md5) values(50, 'earlier md5')");  // lurl NULL
  const auto before = Table();
  EXPECT_EQ(0, NET_MOD::SetFileMark(empty, 1, 1, 1));
  EXPECT_EQ(0, NET_MOD::SetFileMark(50, 1, 1, 1));
  // The ids in the table are 1, 2 and 50, so named + 100 matches no row.
  EXPECT_EQ(0, NET_MOD::SetFileMark(named + 100, 1, 1, 1));
  EXPECT_EQ(-3, NET_MOD::SetFileMark(named, 0, 0, 0));
  EXPECT_EQ(before, Table());

  // The trigger aborts updates only. The lookup of lurl still succeeds, and the -1 below comes
  // from the failed write.
  db_.Exec(
      "create trigger refuse_update before update on loc_download "
      "begin select raise(abort, 'refused'); end");
  EXPECT_EQ(-1, NET_MOD::SetFileMark(named, 1, 1, 1));
  EXPECT_EQ(before, Table());

  RemoveDatabaseFile(db_);
  EXPECT_EQ(-3, NET_MOD::SetFileMark(named, 0, 0, 0));  // answered before any open
}

}  // namespace
