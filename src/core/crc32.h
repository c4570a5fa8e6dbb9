#ifndef LORVEX_CORE_CRC32_H_
#define LORVEX_CORE_CRC32_H_

// CRC-32 of ISO 3309 / ITU-T V.42 (reflected polynomial 0xEDB88320, start
// 0xFFFFFFFF, final complement) over a file's content or a text's bytes.
// The value is returned as the 32 bits of an int; callers print it.

#include <cstdint>
#include <string>

#include "port/cstring.h"
#include "port/file.h"

class Ccrc32 {
 public:
  Ccrc32();  // fills the table
  virtual ~Ccrc32();

  // The CRC-32 of the file's content, read in blocks of 1024 bytes; 0 when
  // the path has 260 bytes or more, or the file cannot be opened or read.
  int GetFileCRC32(const CStringA& path);
  // The CRC-32 of the text's bytes (no terminating NUL).
  int GetStringCRC32(const std::string& text);
  // The CRC-32 of an open file from its position to its end; 0 when a read
  // fails.
  int GetCRC32(CFile& file);

 private:
  void InitTable();

  std::uint32_t m_table[256];
};

#endif  // LORVEX_CORE_CRC32_H_
