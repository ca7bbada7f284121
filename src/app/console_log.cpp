/*
 * Sends each log line to the terminal, the log file or a waiting list, depending on whether
 * window_ is set and file_ is open. In window mode write() queues lines until openFile() runs,
 * which writes them out in order. If the file cannot be opened, window_ is cleared and later lines
 * take the headless path.
 */
#include "app/console_log.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace farm {

namespace fs = std::filesystem;

ConsoleLog::ConsoleLog(std::FILE* terminal, bool echo, bool window)
    : terminal_(terminal), echo_(echo), window_(window) {}

ConsoleLog::~ConsoleLog() {
  if (file_) std::fclose(file_);
}

void ConsoleLog::openFile(const std::string& dataDir) {
  if (!window_ || fileTried_) return;
  // Set before the attempt, so a second call can neither rotate the current log away nor retry a
  // failed open.
  fileTried_ = true;
  const fs::path path = fs::path(dataDir) / kFileName;
  path_ = path.string();
  std::error_code ec;
  // A failed rename only sets ec; the open below then empties the old log.
  if (fs::exists(path, ec)) fs::rename(path, fs::path(dataDir) / kPreviousFileName, ec);
  file_ = std::fopen(path_.c_str(), "w");
  if (!file_) {
    const std::string why = std::strerror(errno);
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
