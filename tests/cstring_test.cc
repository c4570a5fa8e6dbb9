/*
 * Pins down the string classes that the statements are built with: formatting, joining, comparing
 * and searching of byte strings, and conversion from wide text. The format tests go through one
 * helper that fills a fresh CStringA and hands back its bytes. Together they fix that arguments
 * are checked against the format at run time and that length is never cut.
 */
#include "port/cstring.h"

#include <climits>
#include <cstdint>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

namespace {

template <typename... Args>
std::string Formatted(const char* format, const Args&... args) {
  // A fresh object per call keeps one expectation from affecting the next; an exception from
  // Format passes through to the caller.
  CStringA text;
  text.Format(format, args...);
  return text.GetStdString();
}

TEST(CStringAFormat, WritesTheConversionsOfTheStatements) {
  const char* quoted = "it''s";
  EXPECT_EQ("select * from t where id = 7", Formatted("select * from t where id = %d", 7));
  EXPECT_EQ("x = -1, y = 'it''s'", Formatted("x = %d, y = '%s'", -1, quoted));
  EXPECT_EQ("9223372036854775807", Formatted("%I64d", INT64_MAX));
  EXPECT_EQ("-9223372036854775808", Formatted("%I64d", INT64_MIN));
  EXPECT_EQ("-9223372036854775808", Formatted("%lld", INT64_MIN));
  EXPECT_EQ("100%", Formatted("%d%%", 100));
  // 255 is padded with zeros to four digits and 7 with blanks to three.
  EXPECT_EQ("00ff|  7|ABC", Formatted("%04x|%3u|%X", 255, 7u, 0xabc));
  // The precision cuts "abc" to "ab" before the width pads it to five.
  EXPECT_EQ("[ab   ][  abc]", Formatted("[%-5.2s][%5s]", "abc", "abc"));
  // The 0 stands before the percent sign, so it is plain text and not a padding flag.
  EXPECT_EQ("0a", Formatted("0%x", 10));
  EXPECT_EQ("no conversions", Formatted("no conversions"));
  // A null C string is written as nothing.
  EXPECT_EQ("", Formatted("%s", static_cast<const char*>(nullptr)));
}

TEST(CStringAFormat, PercentDWritesTheLow32BitsAsSigned) {
  EXPECT_EQ("-1", Formatted("%d", 0xFFFFFFFFu));
  EXPECT_EQ("-2147483648", Formatted("%d", 2147483648u));
  // 0xCBF43926 is 3421780262; less 2^32 that is -873187034, so an unsigned 32-bit checksum is
  // written as a negative number.
  EXPECT_EQ("-873187034", Formatted("%d", static_cast<std::uint32_t>(0xCBF43926u)));
  EXPECT_EQ("1", Formatted("%d", (INT64_C(1) << 32) + 1));
  EXPECT_EQ("4294967295", Formatted("%u", -1));
}

TEST(CStringAFormat, NeverTruncatesLongValues) {
  const std::string big(1 << 20, 'q');
  EXPECT_EQ("'" + big + "'", Formatted("'%s'", big.c_str()));
  // A width is a minimum only: the 1048576 bytes pass through a "%10s" whole.
  EXPECT_EQ(big + "|", Formatted("%10s|", big.c_str()));
  CStringA text("head ");
  text.AppendFormat("%s and %d", big.c_str(), 5);
  EXPECT_EQ("head " + big + " and 5", text.GetStdString());
}

// The cases are a missing argument, one too many, the wrong kind in both directions, an
// unsupported conversion and a format ending in a bare percent sign.
TEST(CStringAFormat, ArgumentsThatDoNotMatchTheFormatThrow) {
  EXPECT_THROW(Formatted("%d"), std::invalid_argument);
  EXPECT_THROW(Formatted("%d", 1, 2), std::invalid_argument);
  EXPECT_THROW(Formatted("%s", 1), std::invalid_argument);
  EXPECT_THROW(Formatted("%d", "text"), std::invalid_argument);
  EXPECT_THROW(Formatted("%p", 1), std::invalid_argument);
  EXPECT_THROW(Formatted("%", 1), std::invalid_argument);
}

TEST(CStringA, ConcatenatesComparesAndSearchesBytes) {
  CStringA text("ab");
  text += "c";
  text += CStringA("d");
  text += 'e';
  EXPECT_EQ("abcde", text);
  EXPECT_EQ("xabcde!", "x" + text + "!");
  EXPECT_EQ(5, text.GetLength());
  EXPECT_TRUE(CStringA("ab") < CStringA("b"));
  EXPECT_FALSE(CStringA("Ab") == CStringA("ab"));
  EXPECT_TRUE(CStringA("\xc4\xe3") != CStringA("\xc4\xe4"));

  // The text has 22 bytes with commas at 9 and 20, so Left(20) removes the trailing comma and
  // blank of a column list.
  const CStringA list("md5 = 'x', crc32 = 5, ");
  EXPECT_EQ(list.GetLength() - 2, list.ReverseFind(','));
  EXPECT_EQ("md5 = 'x', crc32 = 5", list.Left(list.ReverseFind(',')));
  EXPECT_EQ(9, list.Find(','));
  EXPECT_EQ(-1, list.Find('#'));
  // A negative count gives an empty string and one beyond the end gives the whole text.
  EXPECT_EQ("", list.Left(-1));
  EXPECT_EQ(list, list.Left(1000));

  // With a length given, the NUL counts as an ordinary byte.
  const CStringA with_nul("a\0b", 3);
  EXPECT_EQ(3, with_nul.GetLength());
  EXPECT_EQ(1, with_nul.Find('\0'));
  CStringA emptied("x");
  emptied.Empty();
  EXPECT_TRUE(emptied.IsEmpty());
  EXPECT_EQ("", CStringA(static_cast<const char*>(nullptr)));
}

TEST(CStringW, ConvertsToTheByteString) {
  EXPECT_EQ("2013-03-01 09:05:00", CStringA(CStringW(L"2013-03-01 09:05:00")));
  EXPECT_EQ("", CStringA(CStringW()));
}

}  // namespace
