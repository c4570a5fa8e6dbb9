// CStringA::Format against the C library's snprintf on the same arguments.
//
// The input is decoded into a format of literal bytes and up to four
// conversions of the kinds that the stores write: %d of an int and of an
// unsigned int (its 32 bits as a signed value), %I64d of a 64-bit value
// (%lld for snprintf), %s of a text and %x/%X of a byte, each with fuzzed
// flags, width and precision where the C library defines them. Format must
// write exactly what snprintf writes, also when it reuses a string, and
// AppendFormat must append it.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "port/cstring.h"

namespace {

constexpr std::size_t kMaxConversions = 4;

enum class Kind { kInt, kUnsigned, kInt64, kText, kByte };

struct Conversion {
  Kind kind;
  long long number;
  std::string text;  // without NUL bytes
};

struct Formats {
  std::string format;         // as the stores write it
  std::string printf_format;  // the same for snprintf
  std::vector<Conversion> conversions;
};

void AppendBoth(Formats& formats, const std::string& piece) {
  formats.format += piece;
  formats.printf_format += piece;
}

// Flags from `allowed`, each present or not by a bit of the next byte, then
// a width of up to three digits and a precision of up to two, each present
// or not.
std::string TakeFieldFlags(FuzzInput& input, const char* allowed) {
  const std::uint8_t choice = input.TakeByte();
  std::string field;
  for (int i = 0; allowed[i] != '\0'; ++i) {
    if ((choice >> i) & 1) field += allowed[i];
  }
  if (choice & 0x40) field += std::to_string(input.TakeInteger<std::uint16_t>() % 1000);
  if (choice & 0x80) field += "." + std::to_string(input.TakeByte() % 100);
  return field;
}

std::string TakeText(FuzzInput& input) {
  std::string text;
  for (const char c : input.TakeShortText(255)) {
    if (c != '\0') text += c;
  }
  return text;
}

void TakeConversion(FuzzInput& input, Formats& formats) {
  const std::uint8_t choice = input.TakeByte();
  Conversion conversion{static_cast<Kind>((choice & 0x7f) % 5), 0, std::string()};
  // Flags that the C library leaves undefined for a conversion ('#' for d,
  // '0' for s) are never chosen.
  switch (conversion.kind) {
    case Kind::kInt: {
      const std::string field = TakeFieldFlags(input, "-+ 0");
      AppendBoth(formats, "%" + field + "d");
      conversion.number = input.TakeInteger<std::int32_t>();
      break;
    }
    case Kind::kUnsigned: {
      const std::string field = TakeFieldFlags(input, "-+ 0");
      AppendBoth(formats, "%" + field + "d");
      conversion.number = input.TakeInteger<std::uint32_t>();
      break;
    }
    case Kind::kInt64: {
      const std::string field = TakeFieldFlags(input, "-+ 0");
      formats.format += "%" + field + "I64d";
      formats.printf_format += "%" + field + "lld";
      conversion.number = input.TakeInteger<std::int64_t>();
      break;
    }
    case Kind::kText:
      AppendBoth(formats, "%" + TakeFieldFlags(input, "-") + "s");
      conversion.text = TakeText(input);
      break;
    case Kind::kByte:
      AppendBoth(formats, "%" + TakeFieldFlags(input, "-#0") + ((choice & 0x80) ? "X" : "x"));
      conversion.number = input.TakeByte();
      break;
  }
  formats.conversions.push_back(std::move(conversion));
}

// Literal bytes of the format: a '%' among them is written "%%".
void TakeLiteral(FuzzInput& input, Formats& formats) {
  for (const char c : input.TakeShortText(15)) {
    if (c == '%') {
      AppendBoth(formats, "%%");
    } else if (c != '\0') {
      AppendBoth(formats, std::string(1, c));
    }
  }
}

Formats TakeFormats(FuzzInput& input) {
  Formats formats;
  while (!input.IsEmpty() && formats.conversions.size() < kMaxConversions) {
    if (input.TakeByte() % 2 == 0) {
      TakeLiteral(input, formats);
    } else {
      TakeConversion(input, formats);
    }
  }
  return formats;
}

// The argument as snprintf takes it for the conversion that the stores
// write for it.
int PrintfArgument(int value) { return value; }
int PrintfArgument(unsigned int value) { return static_cast<int>(value); }
long long PrintfArgument(long long value) { return value; }
unsigned int PrintfArgument(unsigned char value) { return value; }
const char* PrintfArgument(const char* value) { return value; }

// The trailing 0 is an argument that no conversion takes, which the C
// library ignores; it keeps a format without conversions from being taken
// for a non-literal format without arguments.
template <typename... Args>
std::string Printf(const char* format, const Args&... args) {
  const int needed = std::snprintf(nullptr, 0, format, PrintfArgument(args)..., 0);
  if (needed < 0) FuzzFailure(std::string("snprintf refused ") + format);
  std::string text(static_cast<std::size_t>(needed) + 1, '\0');
  std::snprintf(&text[0], text.size(), format, PrintfArgument(args)..., 0);
  text.resize(static_cast<std::size_t>(needed));
  return text;
}

template <typename... Args>
void Compare(const Formats& formats, const Args&... args) {
  const std::string what = "format \"" + Printable(formats.format) + "\"";
  const std::string expected = Printf(formats.printf_format.c_str(), args...);
  try {
    CStringA text("left over from an earlier use");
    text.Format(formats.format.c_str(), args...);
    FuzzExpectSame(what, expected, text.GetStdString());
    text.AppendFormat(formats.format.c_str(), args...);
    FuzzExpectSame(what + " appended", expected + expected, text.GetStdString());
  } catch (const std::invalid_argument& error) {
    FuzzFailure(what + " threw: " + error.what());
  }
}

// Calls Compare with one argument per conversion, each of its own type.
template <typename... Args>
void CompareWithArguments(const Formats& formats, const Args&... args) {
  constexpr std::size_t next = sizeof...(Args);
  if constexpr (next == kMaxConversions) {
    Compare(formats, args...);
  } else {
    if (next == formats.conversions.size()) {
      Compare(formats, args...);
      return;
    }
    const Conversion& conversion = formats.conversions[next];
    switch (conversion.kind) {
      case Kind::kInt:
        return CompareWithArguments(formats, args..., static_cast<int>(conversion.number));
      case Kind::kUnsigned:
        return CompareWithArguments(formats, args..., static_cast<unsigned int>(conversion.number));
      case Kind::kInt64:
        return CompareWithArguments(formats, args..., conversion.number);
      case Kind::kText:
        return CompareWithArguments(formats, args..., conversion.text.c_str());
      case Kind::kByte:
        return CompareWithArguments(formats, args...,
                                    static_cast<unsigned char>(conversion.number));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput input(data, size);
  CompareWithArguments(TakeFormats(input));
  return 0;
}
