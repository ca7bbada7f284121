#include "app/console_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/core/files.h"

namespace farm {

namespace fs = std::filesystem;

ConsoleLog::ConsoleLog(std::FILE* terminal, bool echo, bool window)
    : terminal_(terminal), echo_(echo), window_(window) {}

ConsoleLog::~ConsoleLog() {
  if (file_) std::fclose(file_);
}

void ConsoleLog::openFile(const std::string& dataDir) {
  if (!window_ || fileTried_) return;
  fileTried_ = true;
  const fs::path path = fs::path(dataDir) / kFileName;
  path_ = path.string();
  // Only a plain file of the game's own is written: through a link the lines
  // would land on the store or outside the folder, and a pipe would hold the
  // start. Anything else there is left as it is.
  std::string kind, why;
  struct stat st {};
  if (::lstat(path_.c_str(), &st) == 0 && (kind = notAPlainFile(st)).empty()) {
    // The last run's log is kept (a rename moves the name, and replaces whatever had the other).
    const std::string previous = (fs::path(dataDir) / kPreviousFileName).string();
    if (::rename(path_.c_str(), previous.c_str()) != 0 && terminal_)
      std::fprintf(terminal_, "farm: cannot keep the last run's log as %s (%s); this run's log replaces it\n",
                   previous.c_str(), std::strerror(errno));
  }
  int fd = kind.empty() ? openOwnFile(path_, O_WRONLY | O_CREAT, kind, why) : -1;
  if (fd >= 0) {
    if (::ftruncate(fd, 0) == 0) file_ = ::fdopen(fd, "w");
    if (!file_) {
      why = std::strerror(errno);
      ::close(fd);
    }
  }
  if (!file_) {
    if (!kind.empty()) why = kind + ", not a plain file: left as it is";
    window_ = false;  // the information lines go to the terminal after all
    if (terminal_) std::fprintf(terminal_, "farm: cannot write the log file %s (%s); its lines go here\n", path_.c_str(), why.c_str());
  }
  auto early = std::move(early_);
  early_.clear();
  for (const auto& [level, text] : early) {
    if (file_) toFile(level, text);
    else if (level == LogLevel::Info) toTerminal(level, text);  // errors were shown as they came
  }
}

void ConsoleLog::write(LogLevel level, const std::string& text) {
  if (!window_) {
    toTerminal(level, text);
    return;
  }
  if (level == LogLevel::Error) toTerminal(level, text);
  // Errors are queued too, so the file keeps the original order.
  if (file_) toFile(level, text);
  else early_.emplace_back(level, text);
}

void ConsoleLog::toTerminal(LogLevel level, const std::string& text) {
  if (!echo_ || !terminal_) return;
  std::fprintf(terminal_, "%s%s\n", level == LogLevel::Error ? "error: " : "", text.c_str());
}

void ConsoleLog::toFile(LogLevel level, const std::string& text) {
  std::fprintf(file_, "%s: %s\n", level == LogLevel::Error ? "error" : "info", text.c_str());
  std::fflush(file_);  // the player's log survives the game dying
}

}  // namespace farm
