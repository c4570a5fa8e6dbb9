#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <lorvex/doc_safe.h>

#include "core/record_of.h"
#include "test_database.h"

// One process saves the authorized files again and again while others read
// them: one through the library, one through the engine directly, as a part
// of the client that takes no machine-wide mutex. The saver stores every
// file of a round in one transaction. The library's reader never meets the
// commit, since both run under the mutex; the direct reader does: a commit
// that meets it in the middle of a select fails at once, and the round is
// discarded. With a single saver nothing but the commit can meet a lock, so
// a round is stored whole or not at all, and every read sees one round
// whole, and only a round that the saver reported stored.

namespace {

using DOC_SAFE::AuthFileList;
using Local_DB::DocAuthorizationFile;

constexpr int kFilesPerRound = 25;
constexpr int kRounds = 300;

// Round `round` of the files: each carries the round in use_count and in
// its name, and is revoked in odd rounds.
AuthFileList Round(int round) {
  AuthFileList files;
  for (int i = 0; i < kFilesPerRound; ++i) {
    KtHandle<DocAuthorizationFile> file(new DocAuthorizationFile);
    file->file_guid = "file-" + std::to_string(i);
    file->file_name = "round " + std::to_string(round);
    file->computer_guid = "comp-1";
    file->password = "pw-" + std::to_string(i);
    file->use_count = round;
    files.emplace_back(file, round % 2 == 1);
  }
  return files;
}

// The round that `files` shows whole, or -1 when they are not one round.
int WholeRound(const AuthFileList& files) {
  if (files.size() != static_cast<std::size_t>(kFilesPerRound)) return -1;
  const int round = files[0].first->use_count;
  std::set<std::string> guids;
  for (const auto& item : files) {
    const DocAuthorizationFile& file = RecordOf(item.first);
    if (file.use_count != round || file.file_name != "round " + std::to_string(round) ||
        item.second != (round % 2 == 1) || file.computer_guid != "comp-1") {
      return -1;
    }
    guids.insert(file.file_guid);
  }
  return guids.size() == files.size() ? round : -1;
}

// Reads use_count of every file row through the engine directly, stepping
// row by row, until `done` exists, then once more; logs the round of each
// read that completed. Exits 2 at a read that is not one round whole.
int ReadDirectly(const std::string& path, const std::string& done, const std::string& log_path) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) return 1;
  std::ofstream log(log_path);
  for (;;) {
    const bool last = std::filesystem::exists(done);
    sqlite3_stmt* select = nullptr;
    if (sqlite3_prepare_v2(db, "select use_count from doc_authorization_file", -1, &select,
                           nullptr) == SQLITE_OK) {
      std::set<int> rounds;
      int rows = 0;
      int step = SQLITE_ROW;
      while ((step = sqlite3_step(select)) == SQLITE_ROW) {
        rounds.insert(sqlite3_column_int(select, 0));
        ++rows;
      }
      if (step == SQLITE_DONE && rows != 0) {
        if (rows != kFilesPerRound || rounds.size() != 1) return 2;
        log << *rounds.begin() << ' ' << 1 << '\n';
      }
    }
    sqlite3_finalize(select);
    if (last) break;
  }
  sqlite3_close(db);
  log.close();
  return log ? 0 : 1;
}

std::map<int, int> ReadResults(const std::string& path) {
  std::map<int, int> results;
  std::ifstream log(path);
  int round = 0;
  int result = 0;
  while (log >> round >> result) results[round] = result;
  return results;
}

using DocSafeProcessTest = DatabaseTest;

TEST_F(DocSafeProcessTest, AReaderInAnotherProcessSeesEveryRoundWholeOrNotAtAll) {
  const std::string saver_log = db_.Directory() + "/saver.log";
  const std::string reader_log = db_.Directory() + "/reader.log";
  const std::string direct_log = db_.Directory() + "/direct.log";
  const std::string saver_done = db_.Directory() + "/saver-done";

  // Reads until the saver is done, then once more; logs the round of each
  // read that succeeded. Exits 2 at a read that is not one round whole.
  const pid_t reader = ForkChild([&] {
    std::ofstream log(reader_log);
    for (;;) {
      const bool last = std::filesystem::exists(saver_done);
      const AuthFileList files = DOC_SAFE::GetAllAuthFileInfor("");
      if (!files.empty()) {
        const int round = WholeRound(files);
        if (round < 0) return 2;
        log << round << ' ' << 1 << '\n';
      }
      if (last) break;
    }
    log.close();
    return log ? 0 : 1;
  });
  const pid_t direct_reader =
      ForkChild([&] { return ReadDirectly(db_.Path(), saver_done, direct_log); });
  const pid_t saver = ForkChild([&] {
    std::ofstream log(saver_log);
    for (int round = 1; round <= kRounds; ++round) {
      const int result = DOC_SAFE::SaveAuthFilesInfor(Round(round));
      if (result != 1 && result != -1) return 2;
      log << round << ' ' << result << '\n';
    }
    log.close();
    return log ? 0 : 1;
  });
  ASSERT_EQ(0, WaitChild(saver));
  std::ofstream(saver_done).put('\n');
  ASSERT_EQ(0, WaitChild(reader));
  ASSERT_EQ(0, WaitChild(direct_reader));

  const std::map<int, int> saved = ReadResults(saver_log);
  ASSERT_EQ(static_cast<std::size_t>(kRounds), saved.size());
  int last_saved = 0;
  int failed = 0;
  for (const auto& entry : saved) {
    if (entry.second == 1) last_saved = entry.first;
    failed += entry.second == 1 ? 0 : 1;
  }

  // Every round read was one that the saver reported stored.
  const std::map<int, int> read = ReadResults(reader_log);
  const std::map<int, int> read_directly = ReadResults(direct_log);
  for (const auto& log : {read, read_directly}) {
    for (const auto& entry : log) {
      EXPECT_EQ(1, saved.at(entry.first)) << "round " << entry.first << " was read";
    }
  }

  // The table holds the last round reported stored, each file with one link.
  if (last_saved == 0) {
    EXPECT_EQ("0", db_.Value("select count(*) from doc_authorization_file"));
  } else {
    EXPECT_EQ(last_saved, WholeRound(DOC_SAFE::GetAllAuthFileInfor("")));
    EXPECT_EQ(1u, read.count(last_saved)) << "the reader's last read";
    EXPECT_EQ(1u, read_directly.count(last_saved)) << "the direct reader's last read";
    EXPECT_EQ(std::to_string(kFilesPerRound),
              db_.Value("select count(*) from doc_authorization_file"));
  }
  EXPECT_EQ(
      db_.Value("select count(*) from doc_authorization_file"),
      db_.Value("select count(distinct file_guid) from doc_authorization_file_link_computer"));
  EXPECT_EQ(db_.Value("select count(*) from doc_authorization_file"),
            db_.Value("select count(*) from doc_authorization_file_link_computer"));
  RecordProperty("failed_saves", failed);
  RecordProperty("rounds_read", static_cast<int>(read.size()));
  RecordProperty("rounds_read_directly", static_cast<int>(read_directly.size()));
}

}  // namespace
