// The field getters' reading of value texts (GetFieldInt as atoi,
// GetFieldInt64 as _atoi64, saturating outside the type's range) against a
// reference written here from the rules: blanks, a sign, the digits up to
// the first other character.
//
// The input is the value text; the getters see it up to its first NUL, as
// the engine's row texts end there.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include <lorvex/port/win_types.h>

#include "core/decimal_text.h"
#include "fuzz_support.h"

namespace {

template <typename Integer>
Integer ReferenceDecimal(const char* text) {
  while (*text != '\0' && std::strchr(" \t\n\v\f\r", *text) != nullptr) ++text;
  bool negative = false;
  if (*text == '-' || *text == '+') negative = *text++ == '-';
  // The magnitude stops growing once it is past every limit of Integer.
  constexpr unsigned long long kBeyond =
      static_cast<unsigned long long>(std::numeric_limits<Integer>::max()) + 2;
  unsigned long long magnitude = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    magnitude = magnitude > kBeyond / 10
                    ? kBeyond
                    : magnitude * 10 + static_cast<unsigned long long>(*text - '0');
  }
  const unsigned long long max = std::numeric_limits<Integer>::max();
  if (!negative)
    return magnitude > max ? std::numeric_limits<Integer>::max() : static_cast<Integer>(magnitude);
  if (magnitude > max) return std::numeric_limits<Integer>::min();
  return static_cast<Integer>(-static_cast<Integer>(magnitude));
}

template <typename Integer>
void Compare(const char* name, const std::string& text) {
  const Integer expected = ReferenceDecimal<Integer>(text.c_str());
  const Integer actual = ReadDecimal<Integer>(text.c_str());
  if (expected != actual) {
    FuzzFailure(std::string(name) + " of \"" + Printable(text) + "\": expected " +
                std::to_string(expected) + ", read " + std::to_string(actual));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  Compare<int>("GetFieldInt", text);
  Compare<__int64>("GetFieldInt64", text);
  return 0;
}
