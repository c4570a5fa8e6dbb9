#ifndef LORVEX_CORE_MD5_CHECKSUM_H_
#define LORVEX_CORE_MD5_CHECKSUM_H_

// MD5 (RFC 1321) of a file's content, as 32 lower-case hexadecimal digits.

#include <cstdint>

#include "port/cstring.h"
#include "port/file.h"

class CMD5Checksum {
 public:
  virtual ~CMD5Checksum();

  // "" when the path has 260 bytes or more, or the file cannot be opened
  // or read. The file is read in blocks of 1024 bytes.
  static CStringA GetFileMD5(const CStringA& path);
  // The MD5 of an open file from its position to its end; "" when a read
  // fails.
  static CStringA GetMD5(CFile& file);

 protected:
  CMD5Checksum();

  void Update(const unsigned char* input, std::uint32_t length);
  CStringA Final();
  void Transform(const unsigned char block[64]);
  static void Decode(std::uint32_t* output, const unsigned char* input, std::uint32_t length);

 private:
  unsigned char m_block[64];
  std::uint32_t m_bitCount[2];  // low word first
  std::uint32_t m_state[4];
};

#endif  // LORVEX_CORE_MD5_CHECKSUM_H_
