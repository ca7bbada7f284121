// Delayed and repeating calls of behaviour operations by name, in game time or
// real time. Calls that fall due in one frame run in due-time order, ties in
// scheduling order. A call whose behaviour is destroyed is dropped.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "platform/core/ref.h"

namespace farm {

class Behaviour;

enum class Clock { Game, Real };

class Scheduler {
 public:
  void schedule(Behaviour& b, const std::string& op, double due, double interval, Clock clock);
  void cancel(const Behaviour& b, const std::string& op);  // op "" cancels all of b
  bool isPending(const Behaviour& b, const std::string& op) const;
  // Runs every call of `clock` due at or before `now` that was scheduled
  // before this pass began. `run` performs one call (the engine guards it).
  template <class F>
  void runDue(Clock clock, double now, F&& run);
  size_t pendingCount() const { return game_.size() + real_.size(); }
  void clear() { game_.clear(); real_.clear(); }

 private:
  struct Call {
    Ref<Behaviour> target;
    const Behaviour* raw;  // identity for cancel even after the Ref empties
    std::string op;
    double interval;  // 0: once
  };
  using Key = std::pair<double, uint64_t>;
  std::map<Key, Call>& queue(Clock c) { return c == Clock::Game ? game_ : real_; }
  std::map<Key, Call> game_, real_;
  uint64_t seq_ = 0;
};

template <class F>
void Scheduler::runDue(Clock clock, double now, F&& run) {
  auto& q = queue(clock);
  const uint64_t passStart = seq_;
  for (auto it = q.begin(); it != q.end();) {
    if (it->first.first > now) break;
    if (it->first.second >= passStart) { ++it; continue; }
    Key key = it->first;
    Call call = std::move(it->second);
    q.erase(it);
    Behaviour* b = call.target.get();
    if (b) {
      if (call.interval > 0) q.emplace(Key{key.first + call.interval, seq_++}, call);
      run(*b, call.op);
    }
    it = q.upper_bound(key);
  }
}

}  // namespace farm
