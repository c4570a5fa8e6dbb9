#ifndef LORVEX_CORE_MD5_CHECKSUM_H_
#define LORVEX_CORE_MD5_CHECKSUM_H_

// MD5 (RFC 1321) of a file's content, as 32 lower-case hexadecimal digits.

#include <cstdint>

#include "port/cstring.h"
#include "port/file.h"

class CMD5Checksum {
 public:
  virtual ~CMD5Checksum();

  // The MD5 of the content of the file `path`, read from its start in
  // blocks of 1024 bytes. "" when the path has 260 bytes or more (the file
  // is then not touched) or holds a NUL byte, when the file cannot be
  // opened (missing, a directory, a FIFO, ...) and when a read fails.
  // Throws nothing.
  static CStringA GetFileMD5(const CStringA& path);
  // The MD5 of the open `file` from its position to its end; "" when a read
  // fails. The file stays open.
  static CStringA GetMD5(CFile& file);

 protected:
  // A computation over no bytes yet.
  CMD5Checksum();

  // Feeds `length` more bytes of the message.
  void Update(const unsigned char* input, std::uint32_t length);
  // Pads the message, appends its length and returns the digest text. The
  // object is spent afterwards.
  CStringA Final();
  // Runs one 64-byte block through the state.
  void Transform(const unsigned char block[64]);
  // Reads `length` bytes (a multiple of 4) of `input` as little-endian words.
  static void Decode(std::uint32_t* output, const unsigned char* input, std::uint32_t length);

 private:
  unsigned char m_block[64];    // bytes of the block not yet transformed
  std::uint32_t m_bitCount[2];  // message length in bits, low word first
  std::uint32_t m_state[4];
};

#endif  // LORVEX_CORE_MD5_CHECKSUM_H_
