#ifndef LORVEX_TESTS_TEST_DATABASE_H_
#define LORVEX_TESTS_TEST_DATABASE_H_

// A fresh database for one test, made from the schema fixture in a private
// temporary directory and named with DB_OPER::SetDBFilePath; removed again
// when the test ends. Raw reads and writes go through the engine directly,
// independent of the library under test.

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

class TestDatabase {
 public:
  TestDatabase();
  ~TestDatabase();
  TestDatabase(const TestDatabase&) = delete;
  TestDatabase& operator=(const TestDatabase&) = delete;

  const std::string& Path() const { return m_path; }
  const std::string& Directory() const { return m_directory; }
  // The file of the machine-wide mutex "Global\<name>" beside the database.
  std::string MutexFile(const std::string& name = "SQLiteDBMutex") const {
    return m_directory + "/lorvex-mutex.Global." + name;
  }

  // Runs `sql` on a connection of its own; fails the test on an error.
  void Exec(const std::string& sql) const;
  // The rows of `sql`, each value as text ("NULL" for NULL).
  std::vector<std::vector<std::string>> Rows(const std::string& sql) const;
  // The single value of `sql` ("NULL" for NULL); fails the test unless
  // there is exactly one row.
  std::string Value(const std::string& sql) const;
  // The schema as the engine reports it (sqlite_master).
  std::string Schema() const;

 private:
  std::string m_directory;
  std::string m_path;
};

// Test fixture that owns a TestDatabase.
class DatabaseTest : public ::testing::Test {
 protected:
  TestDatabase db_;
};

// Runs `body` in a child process and returns the child's pid; the child
// exits with the value that `body` returns, without running any destructor
// or test clean-up of this process.
pid_t ForkChild(const std::function<int()>& body);
// Waits for `child` and returns its exit status, or -1 when it did not
// exit normally.
int WaitChild(pid_t child);

// Sets the local time zone (TZ) for one test and restores the earlier one.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone);
  ~ScopedTimeZone();
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  bool m_had;
  std::string m_old;
};

// Reads the whole file `path` as bytes.
std::string ReadFileBytes(const std::string& path);
// Writes `bytes` to `path`, replacing it.
void WriteFileBytes(const std::string& path, const std::string& bytes);

#endif  // LORVEX_TESTS_TEST_DATABASE_H_
