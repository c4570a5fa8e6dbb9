/*
 * Tests how a database path is accepted and how raw SQL is run against it. SetDBFilePath returns 1
 * and stores the path in the global g_strDBFilePath, or returns 0 and leaves the stored path
 * alone; ExecuteSqlCmd then opens whatever that path names at the time of the call. It returns 0
 * when the whole text ran, 1 when the text failed and -1 when the database could not be opened.
 * Because the path is shared by the process, tests that move the file or change the path put
 * things back. The last test loads the shared library separately to see its state start afresh.
 */
#include <dlfcn.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>
#include <lorvex/db_oper.h>

#include "core/sqlite_db.h"
#include "test_database.h"

namespace {

class DbOperTest : public DatabaseTest {};

TEST_F(DbOperTest, SetDBFilePathRefusesWhatDoesNotExistAndKeepsTheEarlierPath) {
  const std::string missing = db_.Directory() + "/missing.db";
  // Read as a C string this would end at the NUL and name the existing database, so the refusal
  // shows that the whole text is examined. The length of 5 counts the NUL and ".tmp".
  const std::string with_nul = db_.Path() + std::string("\0.tmp", 5);
  for (const std::string& refused : {std::string(), missing, with_nul}) {
    EXPECT_EQ(0, DB_OPER::SetDBFilePath(refused));
    EXPECT_EQ(db_.Path(), g_strDBFilePath.GetStdString());
  }
  // A call that works after the three refusals shows that the earlier path is still the one being
  // opened.
  EXPECT_EQ(0, DB_OPER::ExecuteSqlCmd("insert into sec_policy(pol_guid) values('kept')"));
  EXPECT_EQ("kept", db_.Value("select pol_guid from sec_policy"));
}

TEST_F(DbOperTest, PathIsTakenByteForByteAndResolvedAtEachOpen) {
  // These bytes are not valid UTF-8, so any conversion of the path on its way to the file system
  // would miss the directory.
  const std::string directory = db_.Directory() + "/\xc4\xe3\xba\xc3 dir";
  ASSERT_EQ(0, mkdir(directory.c_str(), 0700));
  const std::string odd = directory + "/client \xb5\xc8.db";
  ASSERT_EQ(0, rename(db_.Path().c_str(), odd.c_str()));
  ASSERT_EQ(1, DB_OPER::SetDBFilePath(odd));
  EXPECT_EQ(0, DB_OPER::ExecuteSqlCmd("delete from sec_event"));

  char cwd[4096];
  ASSERT_NE(nullptr, getcwd(cwd, sizeof(cwd)));
  ASSERT_EQ(0, chdir(directory.c_str()));
  // The relative path is accepted against the current directory and stored as given, not made
  // absolute. That is why the same path fails once the directory changes below.
  EXPECT_EQ(1, DB_OPER::SetDBFilePath("client \xb5\xc8.db"));
  EXPECT_EQ(0, DB_OPER::ExecuteSqlCmd("delete from sec_event"));
  ASSERT_EQ(0, chdir(db_.Directory().c_str()));
  EXPECT_EQ(-1, DB_OPER::ExecuteSqlCmd("delete from sec_event"));  // relative to the new directory
  ASSERT_EQ(0, chdir(cwd));
  // The file goes back to its first name before the path is set, since a path that does not exist
  // would be refused.
  ASSERT_EQ(0, rename(odd.c_str(), db_.Path().c_str()));
  ASSERT_EQ(1, DB_OPER::SetDBFilePath(db_.Path()));
}

TEST_F(DbOperTest, ExecuteSqlCmdResults) {
  // An empty text counts as a failure, while a select that yields no rows is a success.
  EXPECT_EQ(1, DB_OPER::ExecuteSqlCmd(""));
  EXPECT_EQ(0, DB_OPER::ExecuteSqlCmd("select * from sec_policy"));
  EXPECT_EQ(1, DB_OPER::ExecuteSqlCmd("select * from no_such_table"));
  // A text of several statements stops at the first that fails; the ones
  // before it stay done.
  EXPECT_EQ(1, DB_OPER::ExecuteSqlCmd("insert into sec_policy(pol_guid) values('a');"
                                      "insert into no_such_table values(1);"
                                      "insert into sec_policy(pol_guid) values('b')"));
  // Had the third statement run, this would give "a,b".
  EXPECT_EQ("a", db_.Value("select group_concat(pol_guid) from sec_policy"));
}

// Texts are bytes in the system's code page; a UTF-16 database would
// replace those that are not UTF-8, so it is refused.
TEST_F(DbOperTest, SetDBFilePathRefusesAUtf16DatabaseOnly) {
  static const struct {
    const char* file;
    const char* encoding;  // null: an empty file
    int expected;
  } kCases[] = {
      {"utf16le.db", "UTF-16le", 0},
      {"utf16be.db", "UTF-16be", 0},
      {"utf8.db", "UTF-8", 1},
      {"empty.db", nullptr, 1},
  };
  for (const auto& c : kCases) {
    const std::string path = db_.Directory() + "/" + c.file;
    // The file must be new and empty, because the engine accepts a change of encoding only before
    // the database has content.
    WriteFileBytes(path, "");
    if (c.encoding != nullptr) {
      sqlite3* raw = nullptr;
      ASSERT_EQ(SQLITE_OK, sqlite3_open(path.c_str(), &raw));
      ASSERT_EQ(SQLITE_OK, sqlite3_exec(raw,
                                        (std::string("pragma encoding = '") + c.encoding +
                                         "'; create table sec_policy(pol_guid text)")
                                            .c_str(),
                                        nullptr, nullptr, nullptr));
      sqlite3_close(raw);
    }
    EXPECT_EQ(c.expected, DB_OPER::SetDBFilePath(path)) << c.file;
    // An accepted path replaces the stored one, and a refused one leaves the path of the fixture's
    // database in place.
    EXPECT_EQ(c.expected == 1 ? path : db_.Path(), g_strDBFilePath.GetStdString()) << c.file;
    // Gives the next case the same starting path, which its check relies on if it is refused.
    ASSERT_EQ(1, DB_OPER::SetDBFilePath(db_.Path()));
  }
}

// Closing the connection discards a transaction that the text left open,
// so such a text did not run.
TEST_F(DbOperTest, ExecuteSqlCmdFailsATextThatLeavesATransactionOpen) {
  // A savepoint outside a transaction opens one, so it is treated like "begin". The last two texts
  // end their transaction themselves and succeed, but only the commit leaves a row: a result of 0
  // says that the text ran, not that something was stored.
  static const struct {
    const char* sql;
    int expected;
    const char* stored;
  } kCases[] = {
      {"begin; insert into sec_policy(pol_guid) values('a')", 1, "0"},
      {"savepoint s; insert into sec_policy(pol_guid) values('a')", 1, "0"},
      {"begin; insert into sec_policy(pol_guid) values('a'); insert into no_such_table values(1)",
       1, "0"},
      {"begin; insert into sec_policy(pol_guid) values('a'); rollback", 0, "0"},
      {"begin transaction; insert into sec_policy(pol_guid) values('a'); commit transaction", 0,
       "1"},
  };
  for (const auto& c : kCases) {
    // Each case counts all rows, so those of an earlier case have to go first.
    db_.Exec("delete from sec_policy");
    EXPECT_EQ(c.expected, DB_OPER::ExecuteSqlCmd(c.sql)) << c.sql;
    EXPECT_EQ(c.stored, db_.Value("select count(*) from sec_policy")) << c.sql;
  }
}

// Every connection is defensive: no text can rewrite the schema table.
TEST_F(DbOperTest, ExecuteSqlCmdCannotWriteTheSchemaTable) {
  // Taken before the attempts and compared afterwards, since the result code alone would not show
  // a partial change.
  const std::string schema = db_.Schema();
  // A defensive connection ignores the attempt to turn writable_schema on, so the write to
  // sqlite_master is what fails. Had it gone through, the broken table definition would make the
  // schema unreadable.
  EXPECT_EQ(1, DB_OPER::ExecuteSqlCmd("pragma writable_schema = 1; update sqlite_master set sql = "
                                      "'create table sec_policy(' where name = 'sec_policy'"));
  EXPECT_EQ(1, DB_OPER::ExecuteSqlCmd("pragma writable_schema = on; "
                                      "delete from sqlite_master where name = 'sec_event'"));
  EXPECT_EQ(schema, db_.Schema());
  EXPECT_EQ("ok", db_.Value("pragma integrity_check"));
  EXPECT_EQ(0, DB_OPER::ExecuteSqlCmd("insert into sec_policy(pol_guid) values('still works')"));
}

// Anything but a regular file is refused without being opened; one put in
// the file's place after the path was taken fails every open.
TEST_F(DbOperTest, SetDBFilePathRefusesAnythingButARegularFile) {
  // A plain open of a FIFO for reading waits for a writer, so opening before checking the type
  // could hang here.
  const std::string fifo = db_.Directory() + "/fifo";
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  const std::string socket_path = db_.Directory() + "/socket";
  const int socket_fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(socket_fd, 0);
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", socket_path.c_str());
  // Binding is what creates the socket's entry in the directory.
  ASSERT_EQ(0, bind(socket_fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)));
  // A link is judged by what it leads to: this one is refused, while the link to the database
  // further down is accepted.
  const std::string link_to_fifo = db_.Directory() + "/link-to-fifo";
  ASSERT_EQ(0, symlink(fifo.c_str(), link_to_fifo.c_str()));
  for (const std::string& refused :
       {db_.Directory(), fifo, socket_path, std::string("/dev/null"), link_to_fifo}) {
    EXPECT_EQ(0, DB_OPER::SetDBFilePath(refused)) << refused;
    EXPECT_EQ(db_.Path(), g_strDBFilePath.GetStdString()) << refused;
  }
  close(socket_fd);

  const std::string link_to_database = db_.Directory() + "/link.db";
  ASSERT_EQ(0, symlink(db_.Path().c_str(), link_to_database.c_str()));
  EXPECT_EQ(1, DB_OPER::SetDBFilePath(link_to_database));
  EXPECT_EQ(0, DB_OPER::ExecuteSqlCmd("select * from sec_policy"));

  // The path in force is still the link, which now leads to a directory. The type is therefore
  // checked again at each open, and once the file is back the same path works without being set
  // anew.
  ASSERT_EQ(0, rename(db_.Path().c_str(), (db_.Path() + ".away").c_str()));
  ASSERT_EQ(0, mkdir(db_.Path().c_str(), 0700));
  EXPECT_EQ(-1, DB_OPER::ExecuteSqlCmd("select 1"));
  ASSERT_EQ(0, rmdir(db_.Path().c_str()));
  ASSERT_EQ(0, rename((db_.Path() + ".away").c_str(), db_.Path().c_str()));
  EXPECT_EQ(0, DB_OPER::ExecuteSqlCmd("select 1"));
}

TEST_F(DbOperTest, FilesThatAreNoDatabase) {
  const std::string text_file = db_.Directory() + "/notes.txt";
  WriteFileBytes(text_file, std::string(4096, 'x'));
  // A file without a database header is still accepted as a path; the failure comes with the first
  // statement that needs a table, hence 1 and not -1.
  ASSERT_EQ(1, DB_OPER::SetDBFilePath(text_file));
  EXPECT_EQ(1, DB_OPER::ExecuteSqlCmd("select 1 from sec_policy"));
  // The failed attempt must leave the foreign file as it was, byte for byte.
  EXPECT_EQ(std::string(4096, 'x'), ReadFileBytes(text_file));
}

TEST(DbOperNoPath, EveryOpenFailsUntilAPathIsAccepted) {
  // A fresh load of the library starts without a path; g_strDBFilePath is
  // cleared here to stand for one within this process.
  g_strDBFilePath.Empty();
  EXPECT_EQ(-1, DB_OPER::ExecuteSqlCmd("select 1"));
  // Opens a connection directly to see the message behind the -1, which the result code does not
  // carry.
  CSQLiteDB connection;
  EXPECT_EQ(1, connection.Open());
  EXPECT_EQ(kMsgNoDatabaseFile, connection.GetError());
}

TEST(DllMain, SucceedsForEveryReason) {
  // 0 to 3 are the reasons that Windows defines for attaching and detaching processes and threads;
  // 99 stands for an unknown one.
  for (DWORD reason : {0u, 1u, 2u, 3u, 99u}) EXPECT_EQ(TRUE, DllMain(nullptr, reason, nullptr));
}

// The shared library itself: loading it again after an unload starts with
// an empty path, so it must really unload.
TEST(SharedLibrary, UnloadAndReloadStartWithAnEmptyPath) {
  TestDatabase db;
  // The mangled names looked up below do not include the return type, so these types must be kept
  // in step with the declarations by hand.
  typedef int (*SetPathFunction)(const std::string&);
  typedef int (*ExecuteFunction)(const std::string&);
  // dlsym needs the mangled C++ names. They encode the namespace, the function and a const
  // reference to the std::string of libstdc++'s newer ABI, so a change to any of these makes the
  // lookup return null.
  const char* set_path_name =
      "_ZN7DB_OPER13SetDBFilePathERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE";
  const char* execute_name =
      "_ZN7DB_OPER13ExecuteSqlCmdERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE";

  for (int load = 0; load < 2; ++load) {
    // RTLD_LOCAL keeps the library's symbols out of the global scope, so the functions are reached
    // through this handle.
    void* library = dlopen(LORVEX_SHARED_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, library) << dlerror();
    auto set_path = reinterpret_cast<SetPathFunction>(dlsym(library, set_path_name));
    auto execute = reinterpret_cast<ExecuteFunction>(dlsym(library, execute_name));
    ASSERT_NE(nullptr, set_path);
    ASSERT_NE(nullptr, execute);
    ASSERT_NE(nullptr, dlsym(library, "DllMain"));

    // In the second round this fails if the path set in the first one survived the unload.
    EXPECT_EQ(-1, execute("select 1")) << "load " << load;
    EXPECT_EQ(1, set_path(db.Path()));
    EXPECT_EQ(0, execute("select 1"));
    ASSERT_EQ(0, dlclose(library));

    // A dlclose that returns 0 may still leave the library mapped, so the process's own memory map
    // is searched for its file name.
    std::ifstream maps("/proc/self/maps");
    const std::string mapped((std::istreambuf_iterator<char>(maps)),
                             std::istreambuf_iterator<char>());
    EXPECT_EQ(std::string::npos, mapped.find(LORVEX_SHARED_LIBRARY)) << "still mapped";
  }
}

}  // namespace
