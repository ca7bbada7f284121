/*
 * Stores delayed calls in one map per clock, keyed by due time and then by a rising sequence
 * number, which keeps calls with equal due times distinct and in scheduling order.
 */
#include "platform/core/scheduler.h"

#include "platform/core/behaviour.h"

namespace farm {

void Scheduler::schedule(Behaviour& b, const std::string& op, double due, double interval, Clock clock) {
  queue(clock).emplace(Key{due, seq_++}, Call{Ref<Behaviour>(&b), &b, op, interval});
}

void Scheduler::cancel(const Behaviour& b, const std::string& op) {
  for (auto* q : {&game_, &real_})
    for (auto it = q->begin(); it != q->end();) {
      // Matches the raw address, so calls whose Ref has already emptied go too.
      if (it->second.raw == &b && (op.empty() || it->second.op == op)) it = q->erase(it);
      else ++it;
    }
}

bool Scheduler::isPending(const Behaviour& b, const std::string& op) const {
  for (auto* q : {&game_, &real_})
    for (auto& [k, c] : *q)
      if (c.raw == &b && c.target.get() && c.op == op) return true;
  return false;
}

}  // namespace farm
