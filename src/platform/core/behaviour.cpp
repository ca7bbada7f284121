/*
 * Books a behaviour's delayed calls with the scheduler under an operation name, and runs a named
 * operation at once on request. Names are looked up in the class's method table at booking time,
 * so an unknown one is logged there and never reaches the scheduler.
 */
#include "platform/core/behaviour.h"

#include "platform/core/engine.h"

namespace farm {

static bool knowsOperation(Behaviour& b, const std::string& op, const char* what) {
  if (b.type() && b.type()->findMethod(op)) return true;
  b.engine().log().error(b.className() + "." + what + ": no operation named '" + op +
                         "' in the class's method table");
  return false;
}

void Behaviour::invoke(const std::string& op, double delaySeconds) {
  if (!knowsOperation(*this, op, "invoke")) return;
  engine().scheduler().schedule(*this, op, engine().gameTime() + delaySeconds, 0, Clock::Game);
}

void Behaviour::invokeRepeating(const std::string& op, double firstDelay, double interval) {
  if (!knowsOperation(*this, op, "invokeRepeating")) return;
  if (interval <= 0) {
    engine().log().error(className() + ".invokeRepeating: interval of '" + op +
                         "' must be above 0; it runs once");
    // Zero is the interval invoke() passes too, so the call is booked as a single one.
    interval = 0;
  }
  engine().scheduler().schedule(*this, op, engine().gameTime() + firstDelay, interval, Clock::Game);
}

void Behaviour::invokeRealtime(const std::string& op, double delaySeconds) {
  if (!knowsOperation(*this, op, "invokeRealtime")) return;
  engine().scheduler().schedule(*this, op, engine().realTime() + delaySeconds, 0, Clock::Real);
}

void Behaviour::cancelInvoke(const std::string& op) {
  // An empty name stands for every call in the scheduler's cancel, as the overload below uses it,
  // so a blank name must stop here.
  if (op.empty()) return;
  engine().scheduler().cancel(*this, op);
}

void Behaviour::cancelInvoke() { engine().scheduler().cancel(*this, ""); }

bool Behaviour::isInvoking(const std::string& op) const {
  return engine().scheduler().isPending(*this, op);
}

bool Behaviour::callOperation(const std::string& op, const Value& arg) {
  const MethodInfo* m = type() ? type()->findMethod(op) : nullptr;
  if (!m) {
    engine().log().error(className() + ": no operation named '" + op + "'");
    return false;
  }
  // The result tells only that the operation was found: guard() logs an exception and returns
  // normally.
  engine().guard(className(), op.c_str(), [&] { m->call(*this, arg); });
  return true;
}

void Behaviour::onEnabledChanged() { engine().notifyEnabledChanged(*this); }

}  // namespace farm
