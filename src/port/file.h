#ifndef LORVEX_PORT_FILE_H_
#define LORVEX_PORT_FILE_H_

// Stands in for the original platform's file functions.
//
// File names are bytes here: a path reaches the file system exactly as the
// caller gave it, so the original's code-page conversion of paths is the
// identity.

#include "lorvex/port/win_types.h"

// Whether anything (a file, a directory, ...) exists under `path`. It is a
// stat, never an open: closing any descriptor of the database file would
// drop the locks that the engine holds on it in this process.
BOOL PathFileExistsA(const char* path);

// A file opened for reading. Open fails for anything but a regular file, and
// never blocks (a FIFO fails at once). Other processes may read and write
// the file while it is open. The file is closed on destruction.
class CFile {
 public:
  enum OpenFlags : unsigned { modeRead = 0x0000, shareDenyNone = 0x0040 };

  CFile() = default;
  ~CFile();
  CFile(const CFile&) = delete;
  CFile& operator=(const CFile&) = delete;

  // Only modeRead (with any share mode) is supported. FALSE on failure.
  BOOL Open(const char* path, unsigned flags);
  // The number of bytes read into `buffer`, 0 at the end, -1 on failure.
  int Read(void* buffer, unsigned count);
  void Close();

 private:
  int m_fd = -1;
};

#endif  // LORVEX_PORT_FILE_H_
