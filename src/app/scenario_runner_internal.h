// What the scenario runner's files share: the shapes of a field slot and of a
// command letting time pass, and the small helpers the name checks, references,
// commands and driving all use.
#pragma once
#include <sstream>
#include <string>

#include "app/scenario_runner.h"
#include "platform/core/object.h"
#include "platform/core/registry.h"
#include "platform/vehicle/vehicle.h"

namespace farm {

struct ScenarioRunner::FieldSlot {
  Component* owner = nullptr;  // none for a class-level value
  const FieldInfo* field = nullptr;
  size_t index = 0;

  Value read() const {
    if (field->classLevel) return field->readClass();
    return field->get ? field->get(*owner, index) : Value{};
  }
  bool write(const Value& v) const {
    if (field->classLevel) return field->writeClass(v);
    return field->set && field->set(*owner, index, v);
  }
};

// A command letting time pass, between its frames.
struct ScenarioRunner::Passing {
  const ScenarioCommand* cmd = nullptr;
  long long n = 0, limit = 0;  // frames stepped so far, and how many it may take
  // goto: where to, with what, and the turn held last frame (kept until the heading is close)
  Ref<Object> goal, veh;
  Ref<CarController> car;
  bool buttons = false;
  Autopilot pilot;
  int turning = 0;
};

namespace scenario_detail {

using Cmd = ScenarioCommand;
using Cond = ScenarioCondition;
using Form = ScenarioRef::Form;

inline std::string q(const std::string& s) { return "'" + s + "'"; }

inline std::string num(double v) {
  std::ostringstream s;
  s << v;
  return s.str();
}

inline bool isScalar(FieldKind k) {
  return k == FieldKind::Int || k == FieldKind::Float || k == FieldKind::Bool || k == FieldKind::String ||
         k == FieldKind::Enum;
}
inline bool isReference(FieldKind k) { return k == FieldKind::ObjectRef || k == FieldKind::ComponentRef; }

inline const char* fieldKindName(FieldKind k) {
  switch (k) {
    case FieldKind::Int: return "int";
    case FieldKind::Float: return "float";
    case FieldKind::Bool: return "bool";
    case FieldKind::String: return "string";
    case FieldKind::Enum: return "enum";
    case FieldKind::Vec3: return "vector";
    case FieldKind::ObjectRef: return "object reference";
    case FieldKind::ComponentRef: return "component reference";
  }
  return "?";
}

// The argument of an operation from its scenario word; false when it does not fit.
bool convertArg(ValueKind kind, const std::string& text, Value& out);

// The component of type T that a target stands for: the one its field held,
// else the first on its object.
template <class T>
T* componentOf(const ScenarioRunner::Target& t) {
  if (t.component)
    if (T* c = dynamic_cast<T*>(t.component)) return c;
  return t.object ? t.object->get<T>() : nullptr;
}

// Why a player's tap on this control would not reach it, or "".
std::string tapBlocked(Engine& e, const Component& control, bool interactable);

}  // namespace scenario_detail
}  // namespace farm
