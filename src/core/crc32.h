#ifndef LORVEX_CORE_CRC32_H_
#define LORVEX_CORE_CRC32_H_

// CRC-32 of ISO 3309 / ITU-T V.42 (reflected polynomial 0xEDB88320, start
// 0xFFFFFFFF, final complement) over a file's content or a text's bytes.
// The value is returned as the 32 bits of an int; callers print it. A
// Ccrc32 is built on the caller's stack for one use; its table is filled
// when it is made.

#include <cstddef>
#include <cstdint>
#include <string>

#include "port/cstring.h"
#include "port/file.h"

class Ccrc32 {
 public:
  Ccrc32();
  virtual ~Ccrc32();

  // The CRC-32 of the content of the file `path`, read from its start in
  // blocks of 1024 bytes. 0 when the path has 260 bytes or more (the file
  // is then not touched) or holds a NUL byte, when the file cannot be
  // opened (missing, a directory, a FIFO, ...) and when a read fails; an
  // empty file gives 0 as well. Throws nothing.
  int GetFileCRC32(const CStringA& path);
  // The CRC-32 of the text's bytes (its length in bytes, no terminating
  // NUL).
  int GetStringCRC32(const std::string& text);
  // The CRC-32 of the open `file` from its position to its end; 0 when a
  // read fails. The file stays open.
  int GetCRC32(CFile& file);

 private:
  void InitTable();
  // `crc` with `count` more bytes folded in (no start value, no final
  // complement).
  std::uint32_t FoldBytes(std::uint32_t crc, const unsigned char* bytes, std::size_t count) const;

  std::uint32_t m_table[256];
};

#endif  // LORVEX_CORE_CRC32_H_
