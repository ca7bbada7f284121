// Behaviours: the game's classes attached to scene objects.
//
// Hook order: onCreate runs once when the object is first shown in the
// hierarchy (or at load when it is), then onEnable; onStart runs once, before
// the behaviour's first frame, after the code that showed it has returned;
// every frame onFrame, then due delayed calls, then onLateFrame; onDisable when
// it is hidden or disabled; onDestroy when it is destroyed.
//
// Every hook is called inside the engine guard: an exception is logged with the
// class and the operation, and the frame goes on.
#pragma once
#include <string>

#include "platform/core/object.h"
#include "platform/core/registry.h"

namespace farm {

class Behaviour : public Component {
 public:
  virtual void onCreate() {}
  virtual void onEnable() {}
  virtual void onStart() {}
  virtual void onFrame() {}
  virtual void onLateFrame() {}
  virtual void onDisable() {}
  virtual void onDestroy() {}
  // `other` is the object that owns the other side's rigid body, or the other
  // collider's own object when it has no body.
  virtual void onTriggerEnter(Object& other) { (void)other; }
  virtual void onTriggerLeave(Object& other) { (void)other; }
  virtual void onCollisionBegin(Object& other) { (void)other; }
  virtual void onPressBegin() {}
  virtual void onPressEnd() {}

  // --- delayed calls of this behaviour's own operations, by name ---
  // Game time (scaled by the time scale).
  void invoke(const std::string& op, double delaySeconds);
  void invokeRepeating(const std::string& op, double firstDelay, double interval);
  // Real time (unscaled).
  void invokeRealtime(const std::string& op, double delaySeconds);
  void cancelInvoke(const std::string& op);
  void cancelInvoke();  // every pending call of this behaviour
  bool isInvoking(const std::string& op) const;
  // Runs an operation of the method table now (as a control would).
  bool callOperation(const std::string& op, const Value& arg = {});

  // Asked for every hook the engine calls: read from the type at hand.
  const std::string& className() const {
    const TypeInfo* t = type();
    return t ? t->name : typeName();
  }
  bool hasStarted() const { return started_; }

 protected:
  void onEnabledChanged() override;

 private:
  friend class Engine;
  bool created_ = false;
  bool live_ = false;     // onEnable has run without a matching onDisable
  bool started_ = false;
  bool queued_ = false;   // waiting in the start queue
  // isActiveAndEnabled() as of the engine's state version tickedAt_: the
  // frame loops ask every ticking behaviour every frame (Engine::ticks).
  bool tickedWas_ = false;
  uint64_t tickedAt_ = 0;
};

// The component as a behaviour, or null. A registered type answers from its
// type record, sparing a dynamic_cast on paths that see every component.
inline Behaviour* asBehaviour(Component* c) {
  if (!c) return nullptr;
  if (const TypeInfo* t = c->type()) return t->isBehaviour ? static_cast<Behaviour*>(c) : nullptr;
  return dynamic_cast<Behaviour*>(c);
}

}  // namespace farm
