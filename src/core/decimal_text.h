#ifndef LORVEX_CORE_DECIMAL_TEXT_H_
#define LORVEX_CORE_DECIMAL_TEXT_H_

// Decimal text read as the C runtime's atoi, atol and _atoi64 read it.

#include <cctype>
#include <limits>

// The leading decimal integer of `text`: blanks are skipped, then an
// optional sign and the digits up to the first other character; the rest is
// ignored, and text without digits gives 0. Where those functions leave the
// result undefined, a number beyond the range of `Integer` saturates at its
// nearer limit. `text` must not be null.
template <typename Integer>
Integer ReadDecimal(const char* text) {
  while (std::isspace(static_cast<unsigned char>(*text))) ++text;
  const bool negative = *text == '-';
  if (*text == '-' || *text == '+') ++text;
  // Accumulate towards the negative side, whose range is the wider one.
  constexpr Integer kMin = std::numeric_limits<Integer>::min();
  constexpr Integer kMax = std::numeric_limits<Integer>::max();
  Integer value = 0;
  bool overflow = false;
  for (; *text >= '0' && *text <= '9'; ++text) {
    const Integer digit = static_cast<Integer>(*text - '0');
    if (value < (kMin + digit) / 10) {
      overflow = true;
      continue;
    }
    value = static_cast<Integer>(value * 10 - digit);
  }
  if (negative) return overflow ? kMin : value;
  if (overflow || value == kMin) return kMax;
  return static_cast<Integer>(-value);
}

#endif  // LORVEX_CORE_DECIMAL_TEXT_H_
