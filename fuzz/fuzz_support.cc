/*
 * Backs the fuzz targets with input decoding, byte-exact comparison and a database to run against.
 * SchemaDatabase ties the set-up together: it makes the scratch directory, runs the schema through
 * a RawConnection, then names the file to the library. Failed checks and set-up steps end in
 * FuzzFailure, which aborts, so callers get no error codes to test.
 */
#include "fuzz_support.h"

#include <sqlite3.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <lorvex/db_oper.h>

std::string FuzzInput::TakeBytes(std::size_t count) {
  // Without this clamp the read would pass the end of the input and Skip would wrap the unsigned
  // m_size.
  if (count > m_size) count = m_size;
  std::string bytes(reinterpret_cast<const char*>(m_data), count);
  Skip(count);
  return bytes;
}

std::string FuzzInput::TakeShortText(std::size_t max_length) {
  // The modulo maps the length byte into 0..max_length: with a maximum of 15, a byte of 18 gives
  // 18 % 16 = 2.
  return TakeBytes(TakeByte() % (max_length + 1));
}

void FuzzFailure(const std::string& what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what.c_str());
  std::fflush(stderr);
  std::abort();
}

void FuzzExpectSame(const std::string& what, const std::string& expected,
                    const std::string& actual) {
  if (expected == actual) return;
  FuzzFailure(what + "\n  expected: \"" + Printable(expected) + "\"\n  actual:   \"" +
              Printable(actual) + "\"");
}

std::string Printable(const std::string& bytes) {
  std::string text;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    // A backslash is escaped too, so that a literal "\x0a" in the input cannot be mistaken for an
    // escaped newline.
    if (byte >= 0x20 && byte < 0x7f && byte != '\\') {
      text += c;
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof(escaped), "\\x%02x", byte);
      text += escaped;
    }
  }
  return text;
}

namespace {

class Scratch {
 public:
  Scratch() {
    std::string pattern = (std::filesystem::temp_directory_path() / "lorvex-fuzz-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's, so pattern must be writable and holds the real
    // path afterwards.
    if (mkdtemp(&pattern[0]) == nullptr) FuzzFailure("cannot make " + pattern);
    m_path = pattern;
  }
  ~Scratch() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  const std::string& Path() const { return m_path; }

 private:
  std::string m_path;
};

}  // namespace

const std::string& ScratchDirectory() {
  static const Scratch scratch;
  return scratch.Path();
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Flushing brings out errors of buffered writes here; a failed open shows up too.
  if (!out.flush()) FuzzFailure("cannot write " + path);
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) FuzzFailure("cannot read " + path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

RawConnection::RawConnection(const std::string& path, bool create) {
  const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
  if (sqlite3_open_v2(path.c_str(), &m_db, flags, nullptr) != SQLITE_OK) {
    FuzzFailure("cannot open " + path);
  }
}

RawConnection::~RawConnection() { sqlite3_close(m_db); }

void RawConnection::Exec(const std::string& sql) const {
  char* message = nullptr;
  const int result = sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &message);
  const std::string why = message != nullptr ? message : "";
  sqlite3_free(message);
  if (result != SQLITE_OK) FuzzFailure("statement failed: " + why);
}

const std::string& SchemaDatabase() {
  static const std::string path = [] {
    const std::string made = ScratchDirectory() + "/client.db";
    // The temporary connection closes at the end of this statement, before the library is given
    // the path.
    RawConnection(made, true).Exec(ReadFileBytes(LORVEX_FUZZ_SCHEMA));
    if (DB_OPER::SetDBFilePath(made) != 1) FuzzFailure("the library refused " + made);
    return made;
  }();
  return path;
}
