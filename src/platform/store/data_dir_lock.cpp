// The data folder's own files and its lock: one game per folder. Kept apart
// from the SQLite store, so shells with another store (the web page) share it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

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

DataDirLock::~DataDirLock() {
  if (fd_ >= 0) ::close(fd_);  // closing lets go of the lock
}

DataDirLock::Result DataDirLock::take(const std::string& dataDir) {
  file_ = (fs::path(dataDir) / "farm.lock").string();
  // Non-blocking: a pipe in place of the lock file must not hold the start.
  bool writable = true;
  fd_ = ::open(file_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0644);
  if (fd_ < 0) {
    writable = false;
    fd_ = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  }
  struct stat st {};
  if (fd_ >= 0 && (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))) {
    ::close(fd_);
    fd_ = -1;
  }
  if (fd_ < 0) return Result::Unavailable;
  // A process-wide record lock: the kernel names its holder, and frees it
  // when the process ends however it ends.
  struct flock lk {};
  lk.l_type = writable ? F_WRLCK : F_RDLCK;
  lk.l_whence = SEEK_SET;
  if (::fcntl(fd_, F_SETLK, &lk) == 0) {
    if (writable) {
      // For a person looking: which game holds the folder.
      const std::string pid = std::to_string(::getpid()) + "\n";
      const bool noted = ::ftruncate(fd_, 0) == 0 && ::pwrite(fd_, pid.data(), pid.size(), 0) > 0;
      (void)noted;  // the lock holds without the note
    }
    return Result::Held;
  }
  if (errno != EAGAIN && errno != EACCES) return Result::Unavailable;  // a file system without locks
  struct flock who {};
  who.l_type = F_WRLCK;
  who.l_whence = SEEK_SET;
  if (::fcntl(fd_, F_GETLK, &who) == 0 && who.l_type != F_UNLCK) holder_ = who.l_pid;
  ::close(fd_);
  fd_ = -1;
  return Result::Busy;
}

}  // namespace farm
