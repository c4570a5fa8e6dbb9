#ifndef LORVEX_PORT_FILE_H_
#define LORVEX_PORT_FILE_H_

// Stands in for the original platform's file functions.
//
// File names are bytes here: a path reaches the file system exactly as the
// caller gave it, so the original's code-page conversion of paths is the
// identity.
//
// On this platform, closing any descriptor of a file drops every lock that
// the process holds on it, the engine's locks on the database included; on
// the original, closing one handle leaves the others' locks alone. So no
// function here closes a descriptor that it opened for reading a file.

#include <string>

#include "lorvex/port/win_types.h"

struct sqlite3_file;

// Whether anything (a file, a directory, ...) exists under `path`. It is a
// stat, never an open.
BOOL PathFileExistsA(const char* path);

// Whether `path` names a regular file (through symbolic links). It is a
// stat, never an open: opening a FIFO waits for a writer.
bool IsRegularFile(const char* path);

// `path` made absolute with every symbolic link resolved; "" when that
// fails (nothing under it, a part that may not be searched).
std::string ResolvedPath(const char* path);

// A file opened for reading. Open fails for anything but a regular file
// (following symbolic links), and does not wait on a FIFO: the file's kind
// is looked at before it is opened. Other processes may read and write the
// file while it is open. The file is read through the engine's file layer,
// which keeps its descriptor open past Close while the engine holds locks
// on the same file in this process, so reading the database does not drop
// them. The file is closed on destruction.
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
  std::string m_name;              // the resolved path, as the engine was given it
  sqlite3_file* m_file = nullptr;  // the engine's open file, null while closed
  long long m_offset = 0;
};

#endif  // LORVEX_PORT_FILE_H_
