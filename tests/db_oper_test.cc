#include "db_oper.h"

#include <gtest/gtest.h>

#include "test_database.h"

TEST(DbOperSmoke, Runs) {
  TestDatabase db;
  EXPECT_EQ(0, DB_OPER::ExecuteSqlCmd("insert into sec_policy(pol_guid) values('a')"));
  EXPECT_EQ("a", db.Value("select pol_guid from sec_policy"));
}
