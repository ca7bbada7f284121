// The data folder's own files and its lock: one game per folder. Kept apart
// from the SQLite store, so shells with another store (the web page) share it.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/files.h"
#include "platform/store/store.h"

namespace farm {

namespace fs = std::filesystem;

std::vector<std::string> dataDirFiles(const std::string& dataDir) {
  const fs::path d(dataDir);
  std::vector<std::string> out;
  for (const char* name : {"progress.db", "progress.db-wal", "progress.db-shm", "progress.db-journal", "farm.lock",
                           "analytics.jsonl"})
    out.push_back((d / name).string());
  return out;
}

namespace {

// Who holds the record lock on an open lock file; 0 when nobody (or unknown).
long recordHolder(int fd) {
  struct flock who {};
  who.l_type = F_WRLCK;
  who.l_whence = SEEK_SET;
  return ::fcntl(fd, F_GETLK, &who) == 0 && who.l_type != F_UNLCK ? who.l_pid : 0;
}

// The holder named by the lock file, looked at without writing or following it.
long noteHolder(const std::string& file) {
  int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return 0;
  struct stat st {};
  const long pid = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? recordHolder(fd) : 0;
  ::close(fd);
  return pid;
}

}  // namespace

DataDirLock::~DataDirLock() {
  // Closing lets go of the locks.
  if (fd_ >= 0) ::close(fd_);
  if (folderFd_ >= 0) ::close(folderFd_);
}

DataDirLock::Result DataDirLock::take(const std::string& dataDir) {
  file_ = (fs::path(dataDir) / "farm.lock").string();
  auto letGo = [&](Result r) {
    if (fd_ >= 0) ::close(fd_);
    if (folderFd_ >= 0) ::close(folderFd_);
    fd_ = folderFd_ = -1;
    return r;
  };
  // The folder itself: whatever stands at farm.lock cannot let a second game in.
  bool folderLocked = false;
  folderFd_ = ::open(dataDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd_ >= 0) {
    if (::flock(folderFd_, LOCK_EX | LOCK_NB) == 0) {
      folderLocked = true;
    } else if (errno == EWOULDBLOCK) {
      holder_ = noteHolder(file_);
      return letGo(Result::Busy);
    }
    // Otherwise a file system without folder locks: the lock file's own lock stands alone.
  }

  // The lock file: a process-wide record lock the kernel names the holder of
  // (and the lock of earlier versions of the game, which they still honour).
  std::string kind, why;
  fd_ = openOwnFile(file_, O_RDWR | O_CREAT, kind, why);
  bool fileLocked = false;
  if (fd_ >= 0) {
    struct flock lk {};
    lk.l_type = F_WRLCK;
    lk.l_whence = SEEK_SET;
    if (::fcntl(fd_, F_SETLK, &lk) == 0) {
      fileLocked = true;
      // For a person looking: which game holds the folder.
      const std::string pid = std::to_string(::getpid()) + "\n";
      const bool noted = ::ftruncate(fd_, 0) == 0 && ::pwrite(fd_, pid.data(), pid.size(), 0) > 0;
      (void)noted;  // the lock holds without the note
    } else if (errno == EAGAIN || errno == EACCES) {
      holder_ = recordHolder(fd_);
      return letGo(Result::Busy);
    }
  }
  // What stands at farm.lock in place of a plain file, or a file this
  // account cannot write in a folder it can (left by a run as another
  // account); a folder nobody can write is the store's to say.
  struct stat st {};
  std::string wrong;
  if (!kind.empty())
    wrong = "the lock file " + file_ + " is " + kind + ", not a plain file";
  else if (fd_ < 0 && ::lstat(file_.c_str(), &st) == 0 && ::access(dataDir.c_str(), W_OK) == 0)
    wrong = "the lock file " + file_ + " cannot be written (" + why + "; a run as another account may have left it)";
  const bool held = folderLocked || fileLocked;
  if (!wrong.empty())
    problem_ = wrong + (held ? "; it is left as it is and the data folder itself is locked (remove it to have the game's"
                               " process noted there)"
                             : "; no lock can be had on the data folder, so progress will not be kept (remove it, or"
                               " give this game its own --data-dir)");
  return held ? Result::Held : letGo(Result::Unavailable);
}

}  // namespace farm
