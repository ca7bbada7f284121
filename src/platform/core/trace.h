// Observable effects of the engine and its services (scene loads, store
// writes, sounds, addresses, ads, analytics...). The headless runner writes
// them as trace records; the windowed frontend listens for sounds.
#pragma once
#include <functional>
#include <string>
#include <variant>
#include <vector>

namespace farm {

using TraceValue = std::variant<std::string, long long, double, bool>;

struct TraceField {
  std::string key;
  TraceValue value;
};

struct TraceEvent {
  std::string kind;  // "scene", "store", "audio", "url", "quit", "timescale", "ad", ...
  std::string text;  // what `traced` conditions search
  std::vector<TraceField> fields;
};

class TraceBus {
 public:
  using Listener = std::function<void(const TraceEvent&)>;
  void emit(const TraceEvent& e) {
    for (auto& l : listeners_) l(e);
  }
  void addListener(Listener l) { listeners_.push_back(std::move(l)); }

 private:
  std::vector<Listener> listeners_;
};

}  // namespace farm
