#ifndef LORVEX_CORE_SHA1_H_
#define LORVEX_CORE_SHA1_H_

// SHA-1 (RFC 3174) of a file's content, as 40 upper-case hexadecimal digits.

#include <cstdint>

#include "port/cstring.h"
#include "port/file.h"

// The state of one SHA-1 computation, as RFC 3174 defines it.
struct SHA1Context {
  std::uint32_t Intermediate_Hash[5];
  std::uint32_t Length_Low;   // message length in bits
  std::uint32_t Length_High;
  int_least16_t Message_Block_Index;
  std::uint8_t Message_Block[64];
  int Computed;
  int Corrupted;
};

// "" when the path has 260 bytes or more, or the file cannot be opened or
// read. The file is read in blocks of 1024 bytes.
CStringA GetFileSHA1(const CStringA& path);
// The SHA-1 of an open file from its position to its end; "" when a read
// fails.
CStringA GetSHA1(CFile& file);

// The steps of RFC 3174; each returns 0 (shaSuccess) or an error code.
int SHA1Reset(SHA1Context* context);
int SHA1Input(SHA1Context* context, const std::uint8_t* message, unsigned length);
int SHA1Result(SHA1Context* context, std::uint8_t digest[20]);

#endif  // LORVEX_CORE_SHA1_H_
