#include "platform/core/log.h"

#include <iostream>

namespace farm {

void Log::write(LogLevel level, const std::string& text) {
  if (level == LogLevel::Error) {
    // The same error again is counted; it is written again only at 10, 100,
    // 1000... repeats, with the count, so a hook failing every frame cannot
    // flood the log.
    // Keep the memory of past lines bounded; forgetting only means a very old
    // line is written once more.
    if (seen_.size() >= kRememberedErrors && !seen_.count(text)) seen_.clear();
    int n = ++seen_[text];
    if (n > 1) {
      ++repeats_;
      bool power = false;
      for (int p = 10; p > 0 && p <= n; p *= 10)
        if (p == n) power = true;
      if (power) emit(level, text + " (repeated " + std::to_string(n) + " times)");
      return;
    }
  }
  emit(level, text);
}

void Log::emit(LogLevel level, const std::string& text) {
  if (listeners_.empty()) {
    if (printWhenUnheard) (level == LogLevel::Error ? std::cerr : std::cout) << text << "\n";
    return;
  }
  for (auto& l : listeners_) l(level, text);
}

}  // namespace farm
