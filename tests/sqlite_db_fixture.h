#ifndef LORVEX_TESTS_SQLITE_DB_FIXTURE_H_
#define LORVEX_TESTS_SQLITE_DB_FIXTURE_H_

// The fixture of the connection's tests: three policies whose values read
// in awkward ways (NULL, digits followed by letters, a number beyond int)
// and a connection open on their database.

#include <gtest/gtest.h>

#include "core/sqlite_db.h"
#include "test_database.h"

class SQLiteDBTest : public DatabaseTest {
 protected:
  void SetUp() override {
    db_.Exec(
        "insert into sec_policy(pol_guid, policy_type, enable) values('p1', 1, NULL);"
        "insert into sec_policy(pol_guid, policy_type, enable) values('p2', 2, '12abc');"
        "insert into sec_policy(pol_guid, policy_type, enable) values('p3', -5000000000, 'x');");
    ASSERT_EQ(0, connection_.Open());
  }

  // Queries the three policies, in the order stored, into rows_; the text
  // is made once, so that a query allocates only for its rows.
  int QueryPolicies() { return connection_.Query(select_policies_, rows_); }

  const CStringA select_policies_ =
      "select pol_guid, policy_type, enable from sec_policy order by rowid";
  CSQLiteDB connection_;
  RecordSet rows_;
};

#endif  // LORVEX_TESTS_SQLITE_DB_FIXTURE_H_
