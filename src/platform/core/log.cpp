/*
 * Sends log lines to the listeners, or to the standard streams when there are none, and folds
 * floods of one error text. Error lines pass through a table of bursts keyed by their exact text,
 * while information lines skip it. A burst is closed either by the next copy of its line or by
 * tick.
 */
#include "platform/core/log.h"

#include <chrono>
#include <iostream>

namespace farm {

Log::Log() {
  clock_ = [] {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
  };
}

// Clocks are sums of frame times: sixty sixtieths add up to a hair under 1.
bool Log::over(const Burst& b, double now) const { return now - b.start >= kFloodSeconds - 1e-9; }

void Log::endBurst(const std::string& text, const Burst& b) {
  // Goes straight to emit, so the count line is not itself folded. With 25 copies in one second,
  // 10 are written and this reports 15.
  if (b.held > 0)
    emit(LogLevel::Error, text + " (" + std::to_string(b.held) + " more held within one second)");
}

void Log::write(LogLevel level, const std::string& text) {
  if (level != LogLevel::Error) return emit(level, text);
  const double now = clock_();
  auto it = bursts_.find(text);
  if (it == bursts_.end()) {
    if (bursts_.size() < kRememberedErrors) bursts_.emplace(text, Burst{now, 1, 0});
    return emit(level, text);
  }
  Burst& b = it->second;
  if (over(b, now)) {
    endBurst(text, b);
    // Zero written, because the block below counts this copy.
    b = Burst{now, 0, 0};
  }
  if (b.written < kFloodLines) {
    ++b.written;
    return emit(level, text);
  }
  ++b.held;
  ++repeats_;
}

void Log::tick() {
  if (bursts_.empty()) return;
  const double now = clock_();
  for (auto it = bursts_.begin(); it != bursts_.end();) {
    if (!over(it->second, now)) {
      ++it;
      continue;
    }
    Burst b = it->second;
    std::string text = it->first;
    it = bursts_.erase(it);  // before writing: a listener may log again
    endBurst(text, b);
  }
}

void Log::emit(LogLevel level, const std::string& text) {
  if (listeners_.empty()) {
    if (printWhenUnheard) (level == LogLevel::Error ? std::cerr : std::cout) << text << "\n";
    return;
  }
  for (auto& l : listeners_) l(level, text);
}

}  // namespace farm
