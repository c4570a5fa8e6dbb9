/*
 * Checks the local-time text made from fixed second counts and from the current clock. Each test
 * sets TZ through ScopedTimeZone before converting, so the machine's own zone does not affect the
 * result.
 */
#include "core/time_text.h"

#include <time.h>

#include <cctype>
#include <string>

#include <gtest/gtest.h>

#include "test_database.h"

namespace {

std::string Text(__int64 seconds) { return CStringA(FormatTime(CTime(seconds))).GetStdString(); }

TEST(FormatTime, WritesTheLocalTimeInTheStoredForm) {
  // POSIX zone offsets count westward, so CST-8 is eight hours ahead of UTC: 1362099900 + 28800 =
  // 1362128700, the UTC0 value with the same text.
  static const struct {
    const char* zone;
    __int64 seconds;
    const char* expected;
  } kCases[] = {
      {"UTC0", 1362128700, "2013-03-01 09:05:00"},
      {"CST-8", 1362099900, "2013-03-01 09:05:00"},  // the same wall clock in UTC+8
      {"UTC0", 1388534399, "2013-12-31 23:59:59"},
      {"CST-8", 1388505599, "2013-12-31 23:59:59"},
      {"UTC0", 0, "1970-01-01 00:00:00"},
      // Daylight saving time by the zone's rules: UTC+2 in summer, UTC+1 in
      // winter.
      {"CET-1CEST,M3.5.0,M10.5.0/3", 1372680000, "2013-07-01 14:00:00"},
      {"CET-1CEST,M3.5.0,M10.5.0/3", 1357041600, "2013-01-01 13:00:00"},
  };
  for (const auto& c : kCases) {
    ScopedTimeZone zone(c.zone);
    EXPECT_EQ(c.expected, Text(c.seconds)) << c.zone << " " << c.seconds;
  }
}

TEST(FormatTime, TimeThatCannotBeConvertedGivesEmptyText) {
  ScopedTimeZone zone("UTC0");
  // INT64_MAX seconds lies hundreds of billions of years ahead, beyond what the int year in struct
  // tm can hold.
  EXPECT_EQ("", Text(INT64_MAX));
}

TEST(GetCurrentTimeStr, IsTheCurrentLocalTime) {
  ScopedTimeZone zone("CST-8");
  const time_t before = time(nullptr);
  const std::string text = GetCurrentTimeStr().GetStdString();
  const time_t after = time(nullptr);
  // Stops the test on a wrong length, so the loop below cannot index past the text.
  ASSERT_EQ(19u, text.size()) << text;
  const std::string shape = "dddd-dd-dd dd:dd:dd";
  for (size_t i = 0; i < shape.size(); ++i) {
    if (shape[i] == 'd') {
      EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(text[i]))) << text;
    } else {
      EXPECT_EQ(shape[i], text[i]) << text;
    }
  }
  // The second may tick over during the call, so either bound is accepted.
  EXPECT_TRUE(text == Text(before) || text == Text(after)) << text;
}

}  // namespace
