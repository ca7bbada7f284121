// Where the log's lines go besides the trace. Headless runs write every line
// to the terminal, as QA and the tests read them. In the window the
// information lines (the ad service reports each load, show and impression)
// would fill the player's terminal: there they go to farm.log in the data
// folder, with the errors, and only the errors reach the terminal too.
#pragma once
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/log.h"

namespace farm {

class ConsoleLog {
 public:
  // `terminal`: standard error, or a test's file. `echo` false: the trace
  // already prints every line on standard output, so the terminal gets none.
  // `window`: information lines wait for openFile() instead of the terminal.
  ConsoleLog(std::FILE* terminal, bool echo, bool window);
  ~ConsoleLog();
  ConsoleLog(const ConsoleLog&) = delete;
  ConsoleLog& operator=(const ConsoleLog&) = delete;

  static constexpr const char* kFileName = "farm.log";
  static constexpr const char* kPreviousFileName = "farm.previous.log";

  // Window: starts DIR/farm.log (the last run's is kept as farm.previous.log)
  // and writes the lines that came before. When it cannot be written, the
  // terminal says so once and gets the information lines after all.
  void openFile(const std::string& dataDir);
  void write(LogLevel level, const std::string& text);
  const std::string& filePath() const { return path_; }

 private:
  void toTerminal(LogLevel level, const std::string& text);
  void toFile(LogLevel level, const std::string& text);
  std::FILE* terminal_;
  bool echo_, window_;
  bool fileTried_ = false;
  std::FILE* file_ = nullptr;
  std::string path_;
  std::vector<std::pair<LogLevel, std::string>> early_;  // window lines before the file
};

}  // namespace farm
