#include "port/file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

BOOL PathFileExistsA(const char* path) {
  struct stat info;
  return path != nullptr && stat(path, &info) == 0 ? TRUE : FALSE;
}

CFile::~CFile() { Close(); }

BOOL CFile::Open(const char* path, unsigned flags) {
  Close();
  if (path == nullptr || (flags & 0x3) != modeRead) return FALSE;
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return FALSE;
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return FALSE;
  }
  m_fd = fd;
  return TRUE;
}

int CFile::Read(void* buffer, unsigned count) {
  if (m_fd < 0) return -1;
  for (;;) {
    const ssize_t n = read(m_fd, buffer, count);
    if (n >= 0) return static_cast<int>(n);
    if (errno != EINTR) return -1;
  }
}

void CFile::Close() {
  if (m_fd >= 0) {
    close(m_fd);
    m_fd = -1;
  }
}
