#include "port/named_mutex.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "port/file.h"

namespace {

constexpr std::uint32_t kBlockMagic = 0x4C584D32;  // "LXM2"
constexpr std::chrono::milliseconds kDeadHolderWait(2000);

struct SharedBlock {
  std::uint32_t magic;
  std::atomic<pid_t> holder;  // the process of the latest owner
  pthread_mutex_t mutex;
};

// Who may use a mutex file. The mutex is for the accounts that may write
// the guarded file (the database); an account that may not must be unable
// to freeze the mutex (write an owner into it that never ends) or to break
// it. So a file is fit only when every account that owns it or may write it
// may write the guarded file as well:
//  - its owner is root, the guarded file's owner, or an account that may
//    write the guarded file through the mutex file's group (a file carries
//    the guarded file's group only when its owner is a member of that
//    group: the kernel lets no other owner give it) or as every account may;
//  - it grants write to its group only when the members of that group may
//    write the guarded file (the same two ways), and to others only when
//    every account may.
// A mode that gives others more than the group counts as given to all.
// Access through ACLs or capabilities is not looked at: an account that may
// write the database only so can neither make the mutex nor use one that
// such an account made.
bool OthersMayWrite(const struct stat& guarded) { return (guarded.st_mode & S_IWOTH) != 0; }

bool GroupMayWrite(const struct stat& file, const struct stat& guarded) {
  return OthersMayWrite(guarded) ||
         ((guarded.st_mode & S_IWGRP) != 0 && file.st_gid == guarded.st_gid);
}

bool FitFor(const struct stat& file, const struct stat& guarded) {
  const bool owner_may_write =
      file.st_uid == 0 || file.st_uid == guarded.st_uid || GroupMayWrite(file, guarded);
  return owner_may_write && ((file.st_mode & S_IWGRP) == 0 || GroupMayWrite(file, guarded)) &&
         ((file.st_mode & S_IWOTH) == 0 || OthersMayWrite(guarded));
}

// A new file takes the guarded file's owner and group as far as this
// process may give them (root both, a member of the group the group; else
// it keeps this process's group), and read and write for each class whose
// accounts may write the guarded file.
bool TakeAccessOf(int fd, const struct stat& guarded) {
  static_cast<void>(fchown(fd, guarded.st_uid, guarded.st_gid) == 0 ||
                    fchown(fd, static_cast<uid_t>(-1), guarded.st_gid) == 0);
  struct stat info;
  if (fstat(fd, &info) != 0) return false;
  mode_t mode = S_IRUSR | S_IWUSR;
  if (GroupMayWrite(info, guarded)) mode |= S_IRGRP | S_IWGRP;
  if (OthersMayWrite(guarded)) mode |= S_IROTH | S_IWOTH;
  return fchmod(fd, mode) == 0 && fstat(fd, &info) == 0 && FitFor(info, guarded);
}

// One mapping of a mutex file in this process.
struct Mapping {
  SharedBlock* block;
  int fd;             // of the mapped file, kept open (close-on-exec) while it is mapped
  struct stat file;   // of the mapped file, when it was mapped
  Mapping* previous;  // the mapping that the name gave before this one
  // The file's change time (in nanoseconds) when the name last gave it.
  std::atomic<std::int64_t> confirmed_change;
  // The thread of this process that owns the mutex through this mapping
  // (its ThreadToken, 0 for none), and how many waits it has not
  // released yet; only the owner changes them.
  std::atomic<std::uint64_t> owner;
  std::atomic<unsigned> depth;
};

// A forked child is a process of its own: it learns its id anew, and its
// thread owns nothing that the parent's thread owned.
void OnForkChild();
const bool g_forkHandled = pthread_atfork(nullptr, nullptr, &OnForkChild) == 0;

std::atomic<std::uint64_t> g_nextThreadToken{1};
thread_local std::uint64_t t_threadToken = 0;

// A token for the calling thread, never given to another thread of this
// process.
std::uint64_t ThreadToken() {
  if (t_threadToken == 0) t_threadToken = g_nextThreadToken.fetch_add(1, std::memory_order_relaxed);
  return t_threadToken;
}

// This process's id, kept because getpid() is a system call and every wait
// records it.
std::atomic<pid_t> g_processId{0};

pid_t ProcessId() {
  pid_t pid = g_processId.load(std::memory_order_relaxed);
  if (pid == 0) {
    pid = getpid();
    if (g_forkHandled) g_processId.store(pid, std::memory_order_relaxed);
  }
  return pid;
}

void OnForkChild() {
  g_processId.store(0, std::memory_order_relaxed);
  t_threadToken = 0;
}

// Where a mutex's file lives. The original's machine-wide names can be made
// by privileged accounts only; in a directory that every account may write
// (/dev/shm), any account could take the name first with a file that the
// library rightly refuses, and so stop every client until someone removed
// it. So the file lives beside the guarded file, in its directory, as the
// engine keeps its journal there: an account that may make, replace or
// remove it there may remove the database as well. The directory is the
// guarded file's own with every symbolic link resolved, so that processes
// that name one database by different paths (relative, through a link)
// share one mutex. Clean-ups of shared memory (at logout) do not reach it
// there, so a removed file is looked for once per handle (per connection),
// not at each wait: that look is a system call, which costs many times the
// uncontended wait itself.
//
// "Global\SQLiteDBMutex" beside "/data/client.db" (resolved) ->
// "/data/lorvex-mutex.Global.SQLiteDBMutex".
std::string MutexFilePath(const std::string& resolved_guarded_file, const char* name) {
  std::string path = resolved_guarded_file.substr(0, resolved_guarded_file.rfind('/') + 1);
  path += "lorvex-mutex.";
  for (const char* p = name; *p != '\0'; ++p) path += (*p == '\\' || *p == '/') ? '.' : *p;
  return path;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::int64_t ChangeTime(const struct stat& info) {
  return static_cast<std::int64_t>(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
}

SharedBlock* MapBlock(int fd) {
  void* address = mmap(nullptr, sizeof(SharedBlock), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  return address == MAP_FAILED ? nullptr : static_cast<SharedBlock*>(address);
}

// The existing file `path` mapped, when it is fit for `guarded`; else null,
// with `missing` set when there is no such file.
Mapping* MapExisting(const std::string& path, const struct stat& guarded, bool& missing) {
  // The guarded file itself (a database given the mutex file's name) is
  // never opened: closing a descriptor of it would drop the locks that the
  // engine holds on it in this process.
  struct stat named;
  if (lstat(path.c_str(), &named) != 0) {
    missing = errno == ENOENT;
    return nullptr;
  }
  missing = false;
  if (SameFile(named, guarded)) return nullptr;
  const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  missing = fd < 0 && errno == ENOENT;
  if (fd < 0) return nullptr;
  struct stat info;
  SharedBlock* block = nullptr;
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
      info.st_size >= static_cast<off_t>(sizeof(SharedBlock)) && FitFor(info, guarded)) {
    block = MapBlock(fd);
  }
  if (block != nullptr && block->magic != kBlockMagic) {
    munmap(block, sizeof(SharedBlock));
    block = nullptr;
  }
  if (block == nullptr) {
    close(fd);
    return nullptr;
  }
  return new Mapping{block, fd, info, nullptr, {ChangeTime(info)}, {0}, {0}};
}

// Builds a fully initialised block under a temporary name and links it in
// place, so another process never sees a half-made mutex; a process that
// loses the race drops its block and uses the winner's.
bool CreateBlockFile(const std::string& path, const struct stat& guarded) {
  std::string temp = path.substr(0, path.rfind('/') + 1) + ".lorvex-mutex-XXXXXX";
  const int fd = mkostemp(&temp[0], O_CLOEXEC);
  if (fd < 0) return false;
  // The block's storage is reserved before it is written through the
  // mapping: on a full file system that write would raise SIGBUS.
  bool made = TakeAccessOf(fd, guarded) && posix_fallocate(fd, 0, sizeof(SharedBlock)) == 0;
  SharedBlock* block = made ? MapBlock(fd) : nullptr;
  close(fd);
  if (block != nullptr) {
    pthread_mutexattr_t attributes;
    made = pthread_mutexattr_init(&attributes) == 0;
    made = made && pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED) == 0 &&
           pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST) == 0 &&
           pthread_mutex_init(&block->mutex, &attributes) == 0;
    pthread_mutexattr_destroy(&attributes);
    block->magic = kBlockMagic;
    munmap(block, sizeof(SharedBlock));
  }
  made = made && block != nullptr && (link(temp.c_str(), path.c_str()) == 0 || errno == EEXIST);
  unlink(temp.c_str());
  return made;
}

// One name's mutex in this process: the mapping of the file that the name
// gives, and the earlier ones. Those stay mapped until the library is
// unloaded, because a handle may still use one of them, or a thread own the
// mutex through it, when the name moves on.
class NamedMutex {
 public:
  explicit NamedMutex(std::string path) : m_path(std::move(path)), m_current(nullptr) {}
  ~NamedMutex() {
    for (Mapping* mapping = m_current.load(); mapping != nullptr;) {
      Mapping* previous = mapping->previous;
      munmap(mapping->block, sizeof(SharedBlock));
      // The process may have closed the descriptor and got its number for
      // another file since.
      struct stat info;
      if (fstat(mapping->fd, &info) == 0 && SameFile(info, mapping->file)) close(mapping->fd);
      delete mapping;
      mapping = previous;
    }
  }
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;

  // The mapping of the file that the name gives now. A file that is not the
  // one mapped last (removed, or removed and made anew) is mapped first,
  // and made when there is none; null when that fails or the file is not
  // fit for `guarded`.
  Mapping* Current(const struct stat& guarded) {
    Mapping* current = m_current.load(std::memory_order_acquire);
    if (NameGives(current)) return current;
    std::lock_guard<std::mutex> lock(m_remapping);
    current = m_current.load(std::memory_order_acquire);
    if (NameGives(current)) return current;  // another thread moved on meanwhile
    bool missing = false;
    Mapping* fresh = MapExisting(m_path, guarded, missing);
    if (missing && CreateBlockFile(m_path, guarded)) fresh = MapExisting(m_path, guarded, missing);
    if (fresh == nullptr) return nullptr;
    fresh->previous = current;
    m_current.store(fresh, std::memory_order_release);
    return fresh;
  }

  // The mapping through which the calling thread owns the mutex, or null.
  Mapping* OwnedByCaller() const {
    const std::uint64_t caller = ThreadToken();
    for (Mapping* mapping = m_current.load(std::memory_order_acquire); mapping != nullptr;
         mapping = mapping->previous) {
      if (mapping->owner.load(std::memory_order_relaxed) == caller) return mapping;
    }
    return nullptr;
  }

 private:
  // Whether the name still gives the file of `mapping`: one fstat of the
  // kept descriptor per handle made, and a look-up of the name only when that
  // cannot tell. Removing the name, or renaming another file over it, leaves
  // the file without a link; every other change to the names of the file
  // (renaming it away, linking it elsewhere) sets its change time. So while
  // the file keeps a link and the change time it had when the name last gave
  // it, the name still gives it. A change time set otherwise (a change of
  // mode) costs one look-up, and a descriptor that the process closed one
  // look-up per handle.
  bool NameGives(Mapping* mapping) const {
    if (mapping == nullptr) return false;
    struct stat kept;
    const bool kept_known = fstat(mapping->fd, &kept) == 0 && SameFile(kept, mapping->file);
    if (kept_known && kept.st_nlink > 0 &&
        ChangeTime(kept) == mapping->confirmed_change.load(std::memory_order_relaxed)) {
      return true;
    }
    struct stat named;
    if (lstat(m_path.c_str(), &named) != 0 || !SameFile(named, mapping->file)) return false;
    // Taken before the look-up: a later change shows as a change again.
    if (kept_known) mapping->confirmed_change.store(ChangeTime(kept), std::memory_order_relaxed);
    return true;
  }

  const std::string m_path;
  std::mutex m_remapping;
  std::atomic<Mapping*> m_current;
};

// The mutex files that this process has used, and what the paths of the
// guarded files it was given resolved to, kept until the library is
// unloaded.
class MutexRegistry {
 public:
  NamedMutex& For(const std::string& path) {
    std::lock_guard<std::mutex> lock(m_lock);
    std::unique_ptr<NamedMutex>& mutex = m_mutexes[path];
    if (mutex == nullptr) mutex = std::make_unique<NamedMutex>(path);
    return *mutex;
  }

  // `guarded_file`, a path of the file `guarded`, with every symbolic link
  // resolved; "" when that fails. Resolving costs a system call per part of
  // the path, so the path resolved before is taken while it still names
  // that file: at once when it is `guarded_file` itself, else after a stat.
  std::string Resolved(const char* guarded_file, const struct stat& guarded) {
    std::string resolved;
    {
      std::lock_guard<std::mutex> lock(m_lock);
      const auto found = m_resolved.find(guarded_file);
      if (found != m_resolved.end()) resolved = found->second;
    }
    struct stat info;
    if (!resolved.empty() && (resolved == guarded_file ||
                              (stat(resolved.c_str(), &info) == 0 && SameFile(info, guarded)))) {
      return resolved;
    }
    resolved = ResolvedPath(guarded_file);
    if (resolved.empty()) return resolved;
    std::lock_guard<std::mutex> lock(m_lock);
    m_resolved[guarded_file] = resolved;
    return resolved;
  }

 private:
  std::mutex m_lock;
  std::map<std::string, std::unique_ptr<NamedMutex>> m_mutexes;
  std::map<std::string, std::string> m_resolved;
};

MutexRegistry& Registry() {
  static MutexRegistry registry;
  return registry;
}

// A handle keeps the mapping that the name gave when it was made.
struct MutexHandle {
  NamedMutex* mutex;
  Mapping* mapping;
};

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

// The kernel hands a dead holder's mutex on as the holder's thread exits,
// before its process has released its memory and closed its files; the
// locks that the engine held in that process stay until then (longer, the
// more memory it had), and a statement run at once would meet them. Waits,
// bounded, until that process has ended: its pidfd becomes readable then. A
// thread of this process that ended takes no files with it, and a process
// that is gone already has none left.
void AwaitEndOf(pid_t holder) {
  if (holder <= 0 || holder == ProcessId()) return;
  const int fd = static_cast<int>(syscall(SYS_pidfd_open, holder, 0));
  if (fd < 0) return;
  const auto deadline = std::chrono::steady_clock::now() + kDeadHolderWait;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    struct pollfd ended = {fd, POLLIN, 0};
    if (left.count() <= 0 || poll(&ended, 1, static_cast<int>(left.count())) >= 0 ||
        errno != EINTR) {
      break;
    }
  }
  close(fd);
}

__attribute__((noinline, cold)) DWORD UnusualWaitResult(SharedBlock* block, int result) {
  switch (result) {
    case EOWNERDEAD:
      // We own it now; mark it usable again so it can be released normally.
      pthread_mutex_consistent(&block->mutex);
      AwaitEndOf(block->holder.load(std::memory_order_relaxed));
      return WAIT_ABANDONED;
    case ETIMEDOUT:
      return WAIT_TIMEOUT;
    default:
      return WAIT_FAILED;
  }
}

}  // namespace

HANDLE CreateMutexA(const MutexAccess* access, BOOL initial_owner, const char* name) {
  if (access == nullptr || access->guarded_file == nullptr || initial_owner || name == nullptr ||
      *name == '\0') {
    return nullptr;
  }
  struct stat guarded;
  if (stat(access->guarded_file, &guarded) != 0) return nullptr;
  const std::string resolved = Registry().Resolved(access->guarded_file, guarded);
  if (resolved.empty()) return nullptr;
  NamedMutex& mutex = Registry().For(MutexFilePath(resolved, name));
  // The file may have been mapped for another guarded file before.
  Mapping* current = mutex.Current(guarded);
  if (current == nullptr || !FitFor(current->file, guarded)) return nullptr;
  return new MutexHandle{&mutex, current};
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  if (handle == nullptr) return WAIT_FAILED;
  const MutexHandle* mutex = static_cast<MutexHandle*>(handle);
  if (Mapping* owned = mutex->mutex->OwnedByCaller()) {
    owned->depth.fetch_add(1, std::memory_order_relaxed);
    return WAIT_OBJECT_0;
  }
  Mapping* mapping = mutex->mapping;
  pthread_mutex_t* native = &mapping->block->mutex;
  const int result =
      milliseconds == INFINITE ? pthread_mutex_lock(native) : LockBefore(native, milliseconds);
  DWORD wait = WAIT_OBJECT_0;
  if (__builtin_expect(result != 0, 0)) {
    wait = UnusualWaitResult(mapping->block, result);
    if (wait != WAIT_ABANDONED) return wait;
  }
  mapping->block->holder.store(ProcessId(), std::memory_order_relaxed);
  mapping->depth.store(1, std::memory_order_relaxed);
  mapping->owner.store(ThreadToken(), std::memory_order_relaxed);
  return wait;
}

BOOL ReleaseMutex(HANDLE handle) {
  if (handle == nullptr) return FALSE;
  // Ownership is checked here, not left to the unlock call to refuse.
  Mapping* owned = static_cast<MutexHandle*>(handle)->mutex->OwnedByCaller();
  if (owned == nullptr) return FALSE;
  if (owned->depth.fetch_sub(1, std::memory_order_relaxed) > 1) return TRUE;
  owned->owner.store(0, std::memory_order_relaxed);
  return pthread_mutex_unlock(&owned->block->mutex) == 0 ? TRUE : FALSE;
}

BOOL CloseHandle(HANDLE handle) {
  if (handle == nullptr) return FALSE;
  delete static_cast<MutexHandle*>(handle);
  return TRUE;
}
