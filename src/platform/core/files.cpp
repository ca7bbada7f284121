#include "platform/core/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace farm {

bool readRegularFile(const std::string& path, std::string& text, std::string& why) {
  // Non-blocking, so that opening a pipe with no writer returns at once.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    why = std::strerror(errno);
    return false;
  }
  // Closes the descriptor on every return below.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    why = std::strerror(errno);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    why = "not a regular file";
    return false;
  }
  // Earlier failures leave the caller's text untouched, while a failed read leaves what was read
  // so far.
  text.clear();
  text.reserve(static_cast<size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t got = ::read(fd, buf, sizeof buf);
    if (got == 0) return true;
    if (got < 0) {
      if (errno == EINTR) continue;
      why = std::strerror(errno);
      return false;
    }
    text.append(buf, static_cast<size_t>(got));
  }
}

std::string notAPlainFile(const struct stat& st) {
  if (S_ISLNK(st.st_mode)) return "a symbolic link";
  if (S_ISDIR(st.st_mode)) return "a folder";
  if (S_ISFIFO(st.st_mode)) return "a pipe";
  if (S_ISSOCK(st.st_mode)) return "a socket";
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "a device";
  if (!S_ISREG(st.st_mode)) return "not a regular file";
  // Writing a hard link writes the other file (the store, say).
  if (st.st_nlink > 1) return "a hard link to another file";
  return "";
}

int openOwnFile(const std::string& path, int flags, std::string& kind, std::string& why) {
  why.clear();
  // Looked at before the open: opening a pipe or a device can itself do something.
  struct stat st {};
  kind = ::lstat(path.c_str(), &st) == 0 ? notAPlainFile(st) : "";
  if (!kind.empty()) return -1;
  int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd < 0) {
    why = std::strerror(errno);
    return -1;
  }
  // What was opened, should the name have changed in between.
  if (::fstat(fd, &st) != 0) why = std::strerror(errno);
  else kind = notAPlainFile(st);
  if (why.empty() && kind.empty()) return fd;
  ::close(fd);
  return -1;
}

}  // namespace farm
