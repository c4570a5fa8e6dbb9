#include "port/file.h"

#include <sqlite3.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

BOOL PathFileExistsA(const char* path) {
  struct stat info;
  return path != nullptr && stat(path, &info) == 0 ? TRUE : FALSE;
}

bool IsRegularFile(const char* path) {
  struct stat info;
  return path != nullptr && stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

std::string ResolvedPath(const char* path) {
  // Owned at once, so that copying it out (which may throw) cannot leak it.
  const std::unique_ptr<char, decltype(&free)> resolved(realpath(path, nullptr), &free);
  return resolved == nullptr ? std::string() : std::string(resolved.get());
}

CFile::~CFile() { Close(); }

BOOL CFile::Open(const char* path, unsigned flags) {
  Close();
  if (path == nullptr || (flags & 0x3) != modeRead) return FALSE;
  // The engine opens no symbolic link, and reads names of databases up to a
  // second NUL.
  m_name = ResolvedPath(path);
  if (m_name.empty()) return FALSE;
  m_name.push_back('\0');
  // Opened as a main database, the file shares the engine's record of the
  // locks that this process holds on it.
  sqlite3_vfs* const vfs = sqlite3_vfs_find(nullptr);
  if (IsRegularFile(m_name.c_str()) && vfs != nullptr) {
    m_file = static_cast<sqlite3_file*>(sqlite3_malloc(vfs->szOsFile));
  }
  if (m_file != nullptr) {
    std::memset(m_file, 0, static_cast<std::size_t>(vfs->szOsFile));
    if (vfs->xOpen(vfs, m_name.c_str(), m_file, SQLITE_OPEN_READONLY | SQLITE_OPEN_MAIN_DB,
                   nullptr) == SQLITE_OK) {
      return TRUE;
    }
  }
  Close();
  return FALSE;
}

int CFile::Read(void* buffer, unsigned count) {
  if (m_file == nullptr) return -1;
  const auto read = [&](int amount) {
    return m_file->pMethods->xRead(m_file, buffer, amount, m_offset);
  };
  // The engine reads all that is asked, or reports a short read with the
  // bytes that are there and no count (the rest zeroed; its size of a file
  // of one byte is 0). The count is then found by halving: `there` bytes
  // are there, `short_of` are not.
  int short_of = static_cast<int>(std::min<unsigned>(count, INT_MAX));
  if (short_of == 0) return 0;
  int result = read(short_of);
  if (result == SQLITE_OK) {
    m_offset += short_of;
    return short_of;
  }
  int there = 0;
  while (result == SQLITE_IOERR_SHORT_READ && short_of - there > 1) {
    const int half = there + (short_of - there) / 2;
    result = read(half);
    if (result == SQLITE_OK) there = half;
    if (result == SQLITE_IOERR_SHORT_READ) short_of = half;
  }
  if (result != SQLITE_OK && result != SQLITE_IOERR_SHORT_READ) return -1;
  m_offset += there;
  return there;
}

void CFile::Close() {
  if (m_file != nullptr) {
    // A file whose open failed may have its methods set, and is closed then.
    if (m_file->pMethods != nullptr) m_file->pMethods->xClose(m_file);
    sqlite3_free(m_file);
    m_file = nullptr;
  }
  m_name.clear();
  m_offset = 0;
}
