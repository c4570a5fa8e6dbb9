/*
 * Supplies labelled byte strings that carry quotes, format conversions, backslashes, non-ASCII
 * bytes and control characters, and a comparison that reports lengths and a position instead of
 * content. A test stores each text, reads it back and passes both to SameBytes, with the label to
 * name the case.
 */
#ifndef LORVEX_TESTS_AWKWARD_VALUES_H_
#define LORVEX_TESTS_AWKWARD_VALUES_H_

// Texts that a statement built from a format could mangle, for round trips
// through every text column that a store writes.

#include <cstddef>
#include <string>
#include <vector>

#include <gtest/gtest.h>

struct AwkwardValue {
  const char* label;
  std::string text;
};

inline std::vector<AwkwardValue> AwkwardValues() {
  std::string big;
  // The pattern is 16 bytes long, so 65536 copies make exactly 1 MiB; the resize keeps that size
  // if the pattern's length changes.
  const std::string pattern = "ab'c\"d%_e\\f\xd6\xd0\xce\xc4\n";
  while (big.size() < (std::size_t{1} << 20)) big += pattern;
  big.resize(std::size_t{1} << 20);
  return {
      {"empty", ""},
      {"single quotes", "it's 'quoted' ''"},
      {"lone quote", "'"},
      {"double quotes", "say \"hi\" \"\""},
      {"percent and underscore", "100% _x_ %s %d %I64d %% %n"},
      {"backslashes", "C:\\Windows\\System32\\ \\' \\\\"},
      {"GBK", "\xd6\xd0\xce\xc4\xb2\xe2\xca\xd4 \x81\x5c\x81\x40"},
      {"UTF-8", "\xe4\xb8\xad\xe6\x96\x87 \xe2\x9c\x93 \xf0\x9f\x94\x92"},
      {"column name", "computer_guid"},
      {"SQL fragment", "'); drop table sec_event; --"},
      {"SQL condition", "' or '1'='1"},
      {"blanks and controls", "  padded \t line\r\nnext  "},
      {"1 MiB", big},
  };
}

// Compares two byte strings without printing megabytes on a mismatch.
inline ::testing::AssertionResult SameBytes(const std::string& expected,
                                            const std::string& actual) {
  if (expected == actual) return ::testing::AssertionSuccess();
  // When one string is a prefix of the other, this stops at the shorter length: "abc" against "ab"
  // reports byte 2.
  std::size_t at = 0;
  while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) ++at;
  return ::testing::AssertionFailure() << "expected " << expected.size() << " bytes, got "
                                       << actual.size() << "; first difference at byte " << at;
}

#endif  // LORVEX_TESTS_AWKWARD_VALUES_H_
