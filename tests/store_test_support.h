#ifndef LORVEX_TESTS_STORE_TEST_SUPPORT_H_
#define LORVEX_TESTS_STORE_TEST_SUPPORT_H_

// What the tests of every store share: the statements as they reach the
// engine, writes that the engine refuses, the failures that every call must
// report with its own code, the awkward-value round trip, independent
// reference digests and what reaches the debugger output.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "awkward_values.h"
#include "test_database.h"

// Records the text of every statement that connections opened while it
// lives run, with each local time text replaced by "<now>". It hooks into
// each new connection of the engine, so it sees the library's statements
// exactly as they reach the engine.
class StatementRecorder {
 public:
  StatementRecorder();
  ~StatementRecorder();
  StatementRecorder(const StatementRecorder&) = delete;
  StatementRecorder& operator=(const StatementRecorder&) = delete;

  // The statements recorded since the last Take, in the order run.
  std::vector<std::string> Take();
};

// Collects what the library writes to the debugger output while it lives.
class DebugOutputCapture {
 public:
  DebugOutputCapture();
  ~DebugOutputCapture();
  DebugOutputCapture(const DebugOutputCapture&) = delete;
  DebugOutputCapture& operator=(const DebugOutputCapture&) = delete;

  // The texts written since the last Take, in order.
  std::vector<std::string> Take();

 private:
  static void Append(const char* text, void* capture);
  std::vector<std::string> m_texts;
};

// Makes the engine refuse every `kind` ("insert", "update" or "delete") of
// `table` for which the SQL condition `when` holds (every one when it is
// empty), through a trigger named after the table and kind.
void RefuseWrites(const TestDatabase& db, const std::string& kind, const std::string& table,
                  const std::string& when = "");
// The same for inserts, updates and deletes of `table`.
void RefuseAllWrites(const TestDatabase& db, const std::string& table,
                     const std::string& when = "");
// Removes the trigger that RefuseWrites made.
void AllowWrites(const TestDatabase& db, const std::string& kind, const std::string& table);

// Removes the database file, so that every open fails.
void RemoveDatabaseFile(const TestDatabase& db);

// The ways a test makes a call fail: four when the database is opened (the
// last two put in the file's place after the path was taken), one (the
// call's tables renamed away) at its first statement.
enum class Obstacle { kPathUnset, kFileMissing, kDirectoryInPlace, kFifoInPlace, kTablesMissing };

// One exported call and the codes it gives when the open fails and when its
// statements fail. The call itself checks what it passed for output (a
// vector, a string, a record) against the function's contract and returns
// kOutputDisturbed when that was not kept.
struct CallCodes {
  const char* name;
  std::function<int()> call;
  int open_failed;
  int statement_failed;
};
constexpr int kOutputDisturbed = 1000;

// Runs every call under each obstacle in turn on `db`, whose `tables` the
// calls use, and expects its code; each obstacle is undone before the next,
// so the rows are checked as unchanged at the end.
void ExpectCallCodes(const TestDatabase& db, const std::vector<std::string>& tables,
                     const std::vector<CallCodes>& calls);

// For each awkward value: `store(value)` writes it through the library,
// then the bytes the engine holds (`stored()`) and the text the library
// reads back (`read()`) must both equal it. The schema must be unchanged
// afterwards. `what` names the column in failure messages.
void ExpectAwkwardRoundTrip(const TestDatabase& db, const std::string& what,
                            const std::function<void(const std::string&)>& store,
                            const std::function<std::string()>& stored,
                            const std::function<std::string()>& read);

// Digests of `bytes` by independent implementations (OpenSSL, zlib): MD5
// in lower-case, SHA-1 in upper-case hexadecimal, the CRC-32's bits.
std::string ReferenceMd5(const std::string& bytes);
std::string ReferenceSha1(const std::string& bytes);
std::uint32_t ReferenceCrc32(const std::string& bytes);

#endif  // LORVEX_TESTS_STORE_TEST_SUPPORT_H_
