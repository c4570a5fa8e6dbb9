#ifndef LORVEX_FUZZ_FUZZ_SUPPORT_H_
#define LORVEX_FUZZ_FUZZ_SUPPORT_H_

// What the fuzz targets share: typed values taken from the fuzzer's bytes,
// a failure that keeps the input, a scratch directory and databases made
// through the engine directly, independent of the library under test.
//
// A target is one source file that defines LLVMFuzzerTestOneInput. Built
// with libFuzzer it is fuzzed; built with replay_main.cc it replays its
// seed corpus and the inputs kept from earlier crashes as a test.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

struct sqlite3;

// The fuzzer's bytes, taken from the front. Once they run out every value
// taken is 0 or empty, so that any input decodes to something.
class FuzzInput {
 public:
  FuzzInput(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

  bool IsEmpty() const { return m_size == 0; }

  std::uint8_t TakeByte() { return TakeInteger<std::uint8_t>(); }
  // The next sizeof(Integer) bytes in the machine's order, missing bytes 0.
  template <typename Integer>
  Integer TakeInteger() {
    static_assert(std::is_integral<Integer>::value, "integers only");
    Integer value = 0;
    const std::size_t count = m_size < sizeof(value) ? m_size : sizeof(value);
    std::memcpy(&value, m_data, count);
    Skip(count);
    return value;
  }
  // A text of up to `max_length` bytes, its length given by the next byte
  // (shorter when the input ends first).
  std::string TakeShortText(std::size_t max_length);

 private:
  std::string TakeBytes(std::size_t count);
  void Skip(std::size_t count) {
    m_data += count;
    m_size -= count;
  }

  const std::uint8_t* m_data;
  std::size_t m_size;
};

// Prints `what` and aborts, so that the fuzzer keeps the input as a crash.
[[noreturn]] void FuzzFailure(const std::string& what);
// FuzzFailure unless `actual` equals `expected`, byte for byte; the
// message shows both with every byte that is not printable escaped.
void FuzzExpectSame(const std::string& what, const std::string& expected,
                    const std::string& actual);
// `bytes` with every byte that is not printable ASCII as \xNN.
std::string Printable(const std::string& bytes);

// A directory of this process's own under TMPDIR, made on first use and
// removed when the process exits normally.
const std::string& ScratchDirectory();

// Writes `bytes` to the file `path`, replacing it.
void WriteFileBytes(const std::string& path, const std::string& bytes);
// The whole content of the file `path` (FuzzFailure when it cannot be read).
std::string ReadFileBytes(const std::string& path);

// A connection of the engine's own to the database file `path`, which it
// makes when `create` is set; FuzzFailure when it cannot be opened.
class RawConnection {
 public:
  RawConnection(const std::string& path, bool create);
  ~RawConnection();
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  sqlite3* Get() const { return m_db; }
  // Runs `sql`; FuzzFailure when a statement fails.
  void Exec(const std::string& sql) const;

 private:
  sqlite3* m_db = nullptr;
};
// The path of a database made once per process from the schema fixture and
// named for the library with DB_OPER::SetDBFilePath.
const std::string& SchemaDatabase();

#endif  // LORVEX_FUZZ_FUZZ_SUPPORT_H_
