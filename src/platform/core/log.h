// The two-level log (information, error). Every line goes to the listeners
// (the trace, the console), each time it is written; only a flood of one
// error line (a hook that throws every frame) is folded: after the same line
// has been written 10 times within one second, its further copies are held
// until that second is over, and one line then says how many were held.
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
  Log();
  void info(const std::string& text) { write(LogLevel::Info, text); }
  void error(const std::string& text) { write(LogLevel::Error, text); }
  void write(LogLevel level, const std::string& text);
  void addListener(Listener l) { listeners_.push_back(std::move(l)); }
  // When no listener is attached, lines go to standard error (default true).
  bool printWhenUnheard = true;
  // Number of error lines held back as copies within a flood's second.
  int foldedRepeats() const { return repeats_; }

  // Seconds by which a flood's second is measured: the engine's real
  // (unscaled) clock, so that a headless run folds the same lines every
  // time; a wall clock until one is set.
  void setClock(std::function<double()> now) { clock_ = std::move(now); }
  // Writes the count of every flood whose second is over (the engine calls
  // this each frame, so the count comes even when the flood stops).
  void tick();

  static constexpr int kFloodLines = 10;     // written in one second before copies are held
  static constexpr double kFloodSeconds = 1;

 private:
  // One error line's current second: from its first copy, how many were
  // written and how many held.
  struct Burst {
    double start = 0;
    int written = 0;
    int held = 0;
  };
  bool over(const Burst& b, double now) const;
  void endBurst(const std::string& text, const Burst& b);
  void emit(LogLevel level, const std::string& text);
  std::vector<Listener> listeners_;
  std::function<double()> clock_;
  // Lines seen in the last second; more distinct lines than this in one
  // second are written without folding.
  static constexpr size_t kRememberedErrors = 4096;
  std::map<std::string, Burst> bursts_;
  int repeats_ = 0;
};

}  // namespace farm
