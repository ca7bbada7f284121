// The two-level log (information, error). Every line goes to the listeners
// (the trace, the console); repeats of an error line are folded so a hook
// that throws every frame cannot flood the log.
#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace farm {

enum class LogLevel { Info, Error };

class Log {
 public:
  using Listener = std::function<void(LogLevel, const std::string&)>;
  void info(const std::string& text) { write(LogLevel::Info, text); }
  void error(const std::string& text) { write(LogLevel::Error, text); }
  void write(LogLevel level, const std::string& text);
  void addListener(Listener l) { listeners_.push_back(std::move(l)); }
  // When no listener is attached, lines go to standard error (default true).
  bool printWhenUnheard = true;
  // Number of error lines held back as repeats of an earlier one.
  int foldedRepeats() const { return repeats_; }

 private:
  void emit(LogLevel level, const std::string& text);
  std::vector<Listener> listeners_;
  static constexpr size_t kRememberedErrors = 4096;
  std::map<std::string, int> seen_;
  int repeats_ = 0;
};

}  // namespace farm
