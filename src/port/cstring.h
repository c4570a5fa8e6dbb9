#ifndef LORVEX_PORT_CSTRING_H_
#define LORVEX_PORT_CSTRING_H_

// Stands in for the class library's byte string (CStringA) and wide string
// (CStringW).
//
// CStringA holds bytes in the system's code page, NULs included, and
// compares them byte by byte. Format takes the printf-style formats that the
// statements are written in, the original platform's "%I64d" for 64-bit
// integers included, writes values of any length without truncating, and
// accepts only numbers and C strings as arguments: anything else is a
// compile error. A format whose conversions do not match its arguments in
// number or kind is a programming error and throws std::invalid_argument;
// "%d" of a wider integer writes the low 32 bits as a signed value, as the
// original did.

#include <cstddef>
#include <string>
#include <type_traits>

namespace cstring_internal {

// One argument of Format, reduced to the kinds that a conversion can take.
struct FormatArg {
  enum Kind { kSigned, kUnsigned, kFloating, kText } kind;
  union {
    long long signed_value;
    unsigned long long unsigned_value;
    double floating_value;
    const char* text;
  };

  template <typename T>
  static FormatArg From(const T& value) {
    using Decayed = std::decay_t<T>;
    static_assert(std::is_arithmetic<Decayed>::value || std::is_same<Decayed, const char*>::value ||
                      std::is_same<Decayed, char*>::value,
                  "CStringA::Format takes only numbers and C strings");
    FormatArg arg;
    if constexpr (std::is_same<Decayed, const char*>::value ||
                  std::is_same<Decayed, char*>::value) {
      arg.kind = kText;
      arg.text = value;
    } else if constexpr (std::is_floating_point<Decayed>::value) {
      arg.kind = kFloating;
      arg.floating_value = static_cast<double>(value);
    } else if constexpr (std::is_signed<Decayed>::value) {
      arg.kind = kSigned;
      arg.signed_value = static_cast<long long>(value);
    } else {
      arg.kind = kUnsigned;
      arg.unsigned_value = static_cast<unsigned long long>(value);
    }
    return arg;
  }
};

void AppendFormatted(std::string& out, const char* format, const FormatArg* args,
                     std::size_t count);

}  // namespace cstring_internal

class CStringW;

class CStringA {
 public:
  CStringA() = default;
  CStringA(const char* text) : m_str(text != nullptr ? text : "") {}  // NOLINT: implicit by design
  CStringA(const char* text, std::size_t length) : m_str(text, length) {}
  CStringA(const std::string& text) : m_str(text) {}        // NOLINT: implicit by design
  CStringA(std::string&& text) : m_str(std::move(text)) {}  // NOLINT: implicit by design
  // Converts with the system's code page; a character it cannot hold
  // becomes '?'.
  explicit CStringA(const CStringW& wide);

  int GetLength() const { return static_cast<int>(m_str.size()); }
  bool IsEmpty() const { return m_str.empty(); }
  void Empty() { m_str.clear(); }
  const char* GetString() const { return m_str.c_str(); }
  const std::string& GetStdString() const { return m_str; }

  // Index of the first (last) byte equal to `ch`, or -1.
  int Find(char ch, int start = 0) const;
  int ReverseFind(char ch) const;
  // The first `count` bytes (all of them when there are fewer).
  CStringA Left(int count) const;

  template <typename... Args>
  void Format(const char* format, const Args&... args) {
    m_str.clear();
    AppendFormat(format, args...);
  }

  template <typename... Args>
  void AppendFormat(const char* format, const Args&... args) {
    const cstring_internal::FormatArg packed[sizeof...(Args) + 1] = {
        cstring_internal::FormatArg::From(args)..., cstring_internal::FormatArg::From(0)};
    cstring_internal::AppendFormatted(m_str, format, packed, sizeof...(Args));
  }

  CStringA& operator+=(const CStringA& text) {
    m_str += text.m_str;
    return *this;
  }
  CStringA& operator+=(const char* text) {
    if (text != nullptr) m_str += text;
    return *this;
  }
  CStringA& operator+=(char ch) {
    m_str += ch;
    return *this;
  }

  friend CStringA operator+(CStringA left, const CStringA& right) { return left += right; }
  friend CStringA operator+(CStringA left, const char* right) { return left += right; }
  friend CStringA operator+(const char* left, const CStringA& right) {
    return CStringA(left) += right;
  }

  friend bool operator==(const CStringA& a, const CStringA& b) { return a.m_str == b.m_str; }
  friend bool operator!=(const CStringA& a, const CStringA& b) { return a.m_str != b.m_str; }
  friend bool operator<(const CStringA& a, const CStringA& b) { return a.m_str < b.m_str; }
  friend bool operator==(const CStringA& a, const char* b) { return a.m_str == (b ? b : ""); }
  friend bool operator!=(const CStringA& a, const char* b) { return !(a == b); }

 private:
  std::string m_str;
};

class CStringW {
 public:
  CStringW() = default;
  CStringW(const wchar_t* text)
      : m_str(text != nullptr ? text : L"") {}  // NOLINT: implicit by design

  int GetLength() const { return static_cast<int>(m_str.size()); }
  bool IsEmpty() const { return m_str.empty(); }
  const wchar_t* GetString() const { return m_str.c_str(); }

  friend bool operator==(const CStringW& a, const CStringW& b) { return a.m_str == b.m_str; }

 private:
  std::wstring m_str;
};

#endif  // LORVEX_PORT_CSTRING_H_
