/*
 * Builds CStringA's formatted text and holds its conversion from wide text and its searches.
 * AppendFormatted copies literal text, has ParseDirective read what follows a '%', and passes the
 * resulting Directive with the next argument to AppendOne. That checks the argument's kind before
 * the C library sees the value, since a vararg of the wrong type is undefined behaviour.
 * Mismatches end in Fail, which throws; text appended before that stays in the output.
 */
#include "port/cstring.h"

#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace cstring_internal {
namespace {

enum class Length { kDefault, kChar, kShort, kLong, kLongLong };

struct Directive {
  std::string flags_width_precision;  // as written, between '%' and the length
  Length length = Length::kDefault;
  char conversion = 0;
};

[[noreturn]] void Fail(const char* format, const char* why) {
  throw std::invalid_argument(std::string("CStringA::Format(\"") + format + "\"): " + why);
}

// Parses the conversion that starts after the '%' at `*cursor` and leaves
// `*cursor` behind it.
Directive ParseDirective(const char* format, const char** cursor) {
  Directive directive;
  const char* p = *cursor;
  const char* start = p;
  while (*p != '\0' && std::strchr("-+ #0", *p) != nullptr) ++p;
  while (*p >= '0' && *p <= '9') ++p;
  if (*p == '.') {
    ++p;
    while (*p >= '0' && *p <= '9') ++p;
  }
  directive.flags_width_precision.assign(start, p);
  // Two-letter lengths are tried before their one-letter forms: were 'l' tested first, "%lld"
  // would leave the second 'l' to be rejected as a conversion.
  if (std::strncmp(p, "I64", 3) == 0) {
    directive.length = Length::kLongLong;
    p += 3;
  } else if (std::strncmp(p, "I32", 3) == 0) {
    // The length stays kDefault, which reads the value as an int.
    p += 3;
  } else if (std::strncmp(p, "ll", 2) == 0) {
    directive.length = Length::kLongLong;
    p += 2;
  } else if (std::strncmp(p, "hh", 2) == 0) {
    directive.length = Length::kChar;
    p += 2;
  } else if (*p == 'h') {
    directive.length = Length::kShort;
    ++p;
  } else if (*p == 'l') {
    directive.length = Length::kLong;
    ++p;
  }
  // strchr also finds the terminating NUL, so the end of the format is tested first. A trailing
  // '%' fails here, as does "%*d", because '*' is not taken as a width.
  if (*p == '\0' || std::strchr("diouxXcsfFeEgG", *p) == nullptr) {
    Fail(format, "unsupported conversion");
  }
  directive.conversion = *p++;
  *cursor = p;
  return directive;
}

// The integer argument cut to the width that `length` gives and read as
// `Sign` (std::make_signed or std::make_unsigned) makes an integer of that
// width, as the C library reads a vararg of that length.
template <template <typename> class Sign>
typename Sign<long long>::type AsLength(const FormatArg& arg, Length length) {
  // Both kinds become the same 64-bit pattern, so the casts below depend only on length and sign:
  // 4294967295 under "%d" gives -1, -1 under "%u" gives 4294967295, and 300 under "%hhu" gives 44.
  const unsigned long long bits = arg.kind == FormatArg::kSigned
                                      ? static_cast<unsigned long long>(arg.signed_value)
                                      : arg.unsigned_value;
  switch (length) {
    case Length::kChar:
      return static_cast<typename Sign<char>::type>(bits);
    case Length::kShort:
      return static_cast<typename Sign<short>::type>(bits);
    case Length::kDefault:
      return static_cast<typename Sign<int>::type>(bits);
    case Length::kLong:
      return static_cast<typename Sign<long>::type>(bits);
    case Length::kLongLong:
      break;
  }
  return static_cast<typename Sign<long long>::type>(bits);
}

// Formats one value with the C library, for conversions with flags, a
// width or a precision; the buffer grows to whatever the value needs.
template <typename T>
void AppendWithPrintf(std::string& out, const std::string& printf_directive, T value) {
  char small[64];
  const int needed = std::snprintf(small, sizeof(small), printf_directive.c_str(), value);
  if (needed < 0)
    throw std::invalid_argument(
        std::string("CStringA::Format: bad conversion ").append(printf_directive));
  // The count from snprintf leaves out the NUL, hence the strict comparison: 63 characters fit in
  // the small buffer, 64 do not.
  if (static_cast<size_t>(needed) < sizeof(small)) {
    out.append(small, static_cast<size_t>(needed));
    return;
  }
  const size_t old_size = out.size();
  // The extra byte is room for the NUL that snprintf writes, and the last resize drops it: 100
  // characters grow the string by 101, then leave it 100 longer.
  out.resize(old_size + static_cast<size_t>(needed) + 1);
  std::snprintf(&out[old_size], static_cast<size_t>(needed) + 1, printf_directive.c_str(), value);
  out.resize(old_size + static_cast<size_t>(needed));
}

void AppendOne(std::string& out, const char* format, const Directive& directive,
               const FormatArg& arg) {
  const bool plain = directive.flags_width_precision.empty();
  // The length as written is left out, because AsLength has already narrowed the value and returns
  // a long long. "%-5hd" is therefore printed with "%-5lld".
  const std::string prefix = std::string(1, '%').append(directive.flags_width_precision);
  switch (directive.conversion) {
    case 'd':
    case 'i': {
      if (arg.kind != FormatArg::kSigned && arg.kind != FormatArg::kUnsigned) {
        Fail(format, "integer conversion of a non-integer argument");
      }
      const long long value = AsLength<std::make_signed>(arg, directive.length);
      if (plain) {
        // The longest value, -9223372036854775808, takes 20 characters. to_chars writes no NUL, so
        // the end pointer bounds the append.
        char digits[24];
        const auto result = std::to_chars(digits, digits + sizeof(digits), value);
        out.append(digits, result.ptr);
      } else {
        AppendWithPrintf(out, prefix + "lld", value);
      }
      return;
    }
    case 'o':
    case 'u':
    case 'x':
    case 'X':
      if (arg.kind != FormatArg::kSigned && arg.kind != FormatArg::kUnsigned) {
        Fail(format, "integer conversion of a non-integer argument");
      }
      AppendWithPrintf(out, prefix + "ll" + directive.conversion,
                       AsLength<std::make_unsigned>(arg, directive.length));
      return;
    case 'c':
      if (arg.kind != FormatArg::kSigned && arg.kind != FormatArg::kUnsigned) {
        Fail(format, "character conversion of a non-integer argument");
      }
      // The result is appended by count, so a value of 0 adds one NUL byte instead of ending the
      // text.
      AppendWithPrintf(out, prefix + "c",
                       static_cast<int>(AsLength<std::make_signed>(arg, Length::kDefault)));
      return;
    case 's': {
      if (arg.kind != FormatArg::kText) Fail(format, "text conversion of a number");
      // A null text prints as empty, but a width still applies: "%5s" gives five spaces.
      const char* text = arg.text != nullptr ? arg.text : "";
      if (plain) {
        out.append(text);
      } else {
        AppendWithPrintf(out, prefix + "s", text);
      }
      return;
    }
    default:  // the floating conversions
      if (arg.kind != FormatArg::kFloating) Fail(format, "floating conversion of another kind");
      AppendWithPrintf(out, prefix + directive.conversion, arg.floating_value);
      return;
  }
}

}  // namespace

void AppendFormatted(std::string& out, const char* format, const FormatArg* args,
                     std::size_t count) {
  if (format == nullptr) Fail("", "null format");
  std::size_t next = 0;
  const char* p = format;
  while (*p != '\0') {
    const char* percent = std::strchr(p, '%');
    if (percent == nullptr) {
      out.append(p);
      break;
    }
    out.append(p, percent);
    p = percent + 1;
    // "%%" uses up no argument and must be caught here, since ParseDirective rejects '%' as a
    // conversion.
    if (*p == '%') {
      out += '%';
      ++p;
      continue;
    }
    const Directive directive = ParseDirective(format, &p);
    // Tested before args is indexed, so no element at or past `count` is read.
    if (next == count) Fail(format, "more conversions than arguments");
    AppendOne(out, format, directive, args[next++]);
  }
  // Surplus arguments show only once the whole format has been written, so `out` already holds
  // that text when this throws.
  if (next != count) Fail(format, "more arguments than conversions");
}

}  // namespace cstring_internal

CStringA::CStringA(const CStringW& wide) {
  std::mbstate_t state{};
  char bytes[MB_LEN_MAX];
  for (const wchar_t* p = wide.GetString(); *p != L'\0'; ++p) {
    const size_t n = std::wcrtomb(bytes, *p, &state);
    // After a failed conversion the shift state is unspecified, so it is reset before the next
    // character.
    if (n == static_cast<size_t>(-1)) {
      m_str += '?';
      state = std::mbstate_t{};
    } else {
      m_str.append(bytes, n);
    }
  }
}

int CStringA::Find(char ch, int start) const {
  // A start equal to the length also gives -1, so an empty string finds nothing.
  if (start < 0 || static_cast<size_t>(start) >= m_str.size()) return -1;
  const size_t at = m_str.find(ch, static_cast<size_t>(start));
  return at == std::string::npos ? -1 : static_cast<int>(at);
}

int CStringA::ReverseFind(char ch) const {
  const size_t at = m_str.rfind(ch);
  return at == std::string::npos ? -1 : static_cast<int>(at);
}

CStringA CStringA::Left(int count) const {
  // Without this test a negative count would turn into a huge size_t and return the whole string.
  if (count <= 0) return CStringA();
  return CStringA(m_str.substr(0, static_cast<size_t>(count)));
}
