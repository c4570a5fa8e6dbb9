#include "port/named_mutex.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace {

constexpr std::uint32_t kBlockMagic = 0x4C584D31;  // "LXM1"
constexpr const char kShmDirectory[] = "/dev/shm/";

struct SharedBlock {
  std::uint32_t magic;
  pthread_mutex_t mutex;
};

struct MutexHandle {
  pthread_mutex_t* mutex;  // in the process's mapping of the shared block
};

// "Global\SQLiteDBMutex" -> "/dev/shm/lorvex-mutex.Global.SQLiteDBMutex".
std::string ShmPathFor(const char* name) {
  std::string path = std::string(kShmDirectory) + "lorvex-mutex.";
  for (const char* p = name; *p != '\0'; ++p) path += (*p == '\\' || *p == '/') ? '.' : *p;
  return path;
}

SharedBlock* MapBlock(int fd) {
  void* address = mmap(nullptr, sizeof(SharedBlock), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  return address == MAP_FAILED ? nullptr : static_cast<SharedBlock*>(address);
}

SharedBlock* MapExisting(const std::string& path) {
  const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return nullptr;
  struct stat info;
  SharedBlock* block = nullptr;
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
      info.st_size >= static_cast<off_t>(sizeof(SharedBlock))) {
    block = MapBlock(fd);
  }
  close(fd);
  if (block != nullptr && block->magic != kBlockMagic) {
    munmap(block, sizeof(SharedBlock));
    block = nullptr;
  }
  return block;
}

// Builds a fully initialised block under a temporary name and links it in
// place, so another process never sees a half-made mutex; a process that
// loses the race drops its block and uses the winner's.
bool CreateBlockFile(const std::string& path) {
  std::string temp = std::string(kShmDirectory) + ".lorvex-mutex-XXXXXX";
  const int fd = mkostemp(&temp[0], O_CLOEXEC);
  if (fd < 0) return false;
  bool made = fchmod(fd, 0666) == 0 && ftruncate(fd, sizeof(SharedBlock)) == 0;
  SharedBlock* block = made ? MapBlock(fd) : nullptr;
  close(fd);
  if (block != nullptr) {
    pthread_mutexattr_t attributes;
    made = pthread_mutexattr_init(&attributes) == 0;
    made = made && pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED) == 0 &&
           pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST) == 0 &&
           pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE) == 0 &&
           pthread_mutex_init(&block->mutex, &attributes) == 0;
    pthread_mutexattr_destroy(&attributes);
    block->magic = kBlockMagic;
    munmap(block, sizeof(SharedBlock));
  }
  made = made && block != nullptr && (link(temp.c_str(), path.c_str()) == 0 || errno == EEXIST);
  unlink(temp.c_str());
  return made;
}

// The blocks that this process has mapped, one per name, kept until the
// library is unloaded so that a connection does not map it anew.
class BlockRegistry {
 public:
  ~BlockRegistry() {
    for (auto& entry : m_blocks) munmap(entry.second, sizeof(SharedBlock));
  }

  SharedBlock* Find(const std::string& path, bool create) {
    std::lock_guard<std::mutex> lock(m_lock);
    auto found = m_blocks.find(path);
    if (found != m_blocks.end()) return found->second;
    SharedBlock* block = MapExisting(path);
    if (block == nullptr && create && CreateBlockFile(path)) block = MapExisting(path);
    if (block != nullptr) m_blocks.emplace(path, block);
    return block;
  }

 private:
  std::mutex m_lock;
  std::map<std::string, SharedBlock*> m_blocks;
};

BlockRegistry& Registry() {
  static BlockRegistry registry;
  return registry;
}

HANDLE HandleFor(const char* name, bool create) {
  if (name == nullptr || *name == '\0') return nullptr;
  SharedBlock* block = Registry().Find(ShmPathFor(name), create);
  return block == nullptr ? nullptr : new MutexHandle{&block->mutex};
}

__attribute__((noinline)) int LockBefore(pthread_mutex_t* mutex, DWORD milliseconds) {
  struct timespec deadline;
  clock_gettime(CLOCK_REALTIME, &deadline);
  deadline.tv_sec += milliseconds / 1000;
  deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1000000000L;
  }
  return pthread_mutex_timedlock(mutex, &deadline);
}

__attribute__((noinline, cold)) DWORD UnusualWaitResult(pthread_mutex_t* mutex, int result) {
  switch (result) {
    case EOWNERDEAD:
      // We own it now; mark it usable again so it can be released normally.
      pthread_mutex_consistent(mutex);
      return WAIT_ABANDONED;
    case ETIMEDOUT:
      return WAIT_TIMEOUT;
    default:
      return WAIT_FAILED;
  }
}

}  // namespace

HANDLE OpenMutexA(DWORD /*desired_access*/, BOOL /*inherit_handle*/, const char* name) {
  return HandleFor(name, false);
}

HANDLE CreateMutexA(void* security_attributes, BOOL initial_owner, const char* name) {
  if (security_attributes != nullptr || initial_owner) return nullptr;
  return HandleFor(name, true);
}

DWORD WaitForSingleObject(HANDLE mutex, DWORD milliseconds) {
  if (mutex == nullptr) return WAIT_FAILED;
  pthread_mutex_t* native = static_cast<MutexHandle*>(mutex)->mutex;
  // Every statement waits here: keep the uncontended wait to the lock call.
  const int result =
      milliseconds == INFINITE ? pthread_mutex_lock(native) : LockBefore(native, milliseconds);
  if (__builtin_expect(result == 0, 1)) return WAIT_OBJECT_0;
  return UnusualWaitResult(native, result);
}

BOOL ReleaseMutex(HANDLE mutex) {
  if (mutex == nullptr) return FALSE;
  return pthread_mutex_unlock(static_cast<MutexHandle*>(mutex)->mutex) == 0 ? TRUE : FALSE;
}

BOOL CloseHandle(HANDLE mutex) {
  if (mutex == nullptr) return FALSE;
  delete static_cast<MutexHandle*>(mutex);
  return TRUE;
}
