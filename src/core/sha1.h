#ifndef LORVEX_CORE_SHA1_H_
#define LORVEX_CORE_SHA1_H_

// SHA-1 (RFC 3174) of a file's content, as 40 upper-case hexadecimal digits.

#include <cstdint>

#include "port/cstring.h"
#include "port/file.h"

// The results of the SHA-1 steps, as RFC 3174 names them.
enum {
  shaSuccess = 0,
  shaNull,          // a null context or message
  shaInputTooLong,  // the message passed 2^64 - 1 bits
  shaStateError     // input after SHA1Result
};

// The state of one SHA-1 computation, as RFC 3174 defines it.
struct SHA1Context {
  std::uint32_t Intermediate_Hash[5];
  std::uint32_t Length_Low;  // message length in bits
  std::uint32_t Length_High;
  int_least16_t Message_Block_Index;  // bytes of Message_Block in use
  std::uint8_t Message_Block[64];
  int Computed;   // SHA1Result has run
  int Corrupted;  // the first error met, or shaSuccess
};

// The SHA-1 of the content of the file `path`, read from its start in
// blocks of 1024 bytes. "" when the path has 260 bytes or more (the file is
// then not touched) or holds a NUL byte, when the file cannot be opened
// (missing, a directory, a FIFO, ...) and when a read fails. Throws nothing.
CStringA GetFileSHA1(const CStringA& path);
// The SHA-1 of the open `file` from its position to its end; "" when a read
// fails. The file stays open.
CStringA GetSHA1(CFile& file);

// Starts a computation over no bytes. shaNull for a null context.
int SHA1Reset(SHA1Context* context);
// Feeds `length` more bytes of the message. shaNull for a null context or
// message (unless `length` is 0); shaStateError after SHA1Result; the
// context's earlier error when it is corrupted; shaInputTooLong when the
// message grows past the limit; else shaSuccess.
int SHA1Input(SHA1Context* context, const std::uint8_t* message, unsigned length);
// Pads the message and writes its 20-byte digest; may be repeated. shaNull
// for a null context or digest; the context's error when it is corrupted.
int SHA1Result(SHA1Context* context, std::uint8_t digest[20]);

#endif  // LORVEX_CORE_SHA1_H_
