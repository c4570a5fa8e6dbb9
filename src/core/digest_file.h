#ifndef LORVEX_CORE_DIGEST_FILE_H_
#define LORVEX_CORE_DIGEST_FILE_H_

// How the digests read a file: the caller's path is opened for reading
// while other processes may go on reading and writing it, and the content
// is fed to the digest in blocks of up to 1024 bytes, so memory use does not
// grow with the file.

#include <cstddef>
#include <cstring>

#include "port/cstring.h"
#include "port/file.h"

// The client's paths fit a buffer of 260 bytes with its terminating NUL.
constexpr int kDigestPathBufferSize = 260;
constexpr unsigned kDigestBlockSize = 1024;

// Opens the file `path` for shared reading. Returns false, without touching
// the file system, when the path does not fit the path buffer (260 bytes or
// more) or holds a NUL byte, which would name another file; returns false
// when the file cannot be opened (missing, not a regular file, no access).
inline bool OpenDigestFile(const CStringA& path, CFile& file) {
  if (path.GetLength() >= kDigestPathBufferSize) return false;
  if (std::memchr(path.GetString(), '\0', static_cast<std::size_t>(path.GetLength())) != nullptr) {
    return false;
  }
  return file.Open(path.GetString(), CFile::modeRead | CFile::shareDenyNone) != FALSE;
}

// Reads `file` from its position until a read gives no byte and hands each
// block to `consume(const unsigned char* bytes, unsigned count)`, in order.
// Returns false when a read fails; the blocks before it have been consumed.
template <typename Consume>
bool ReadDigestBlocks(CFile& file, Consume&& consume) {
  unsigned char block[kDigestBlockSize];
  for (;;) {
    const int count = file.Read(block, kDigestBlockSize);
    if (count < 0) return false;
    if (count == 0) return true;
    consume(block, static_cast<unsigned>(count));
  }
}

#endif  // LORVEX_CORE_DIGEST_FILE_H_
