/*
 * Finds the on-screen driving buttons by reading component fields through their registered type
 * information instead of the game's classes. findDrivingButtons() walks the engine's objects,
 * keeps press areas with a component that refers to a vehicle, and fills one slot per role. A slot
 * takes the first candidate, and a later button with that role alone can replace it.
 */
#include "app/driving_buttons.h"

#include "platform/core/engine.h"
#include "platform/core/registry.h"
#include "platform/ui/ui.h"

namespace farm {

namespace {

// A bool field of `c`'s class, read; false when the class has none.
bool boolField(const Component& c, const char* name) {
  const FieldInfo* f = c.type() ? c.type()->findField(name) : nullptr;
  if (!f || f->kind != FieldKind::Bool || f->isArray || !f->get) return false;
  const Value v = f->get(c, 0);
  return std::holds_alternative<bool>(v) && std::get<bool>(v);
}

// A number field of `c`'s class, read; 0 when the class has none.
float numberField(const Component& c, const char* name) {
  const FieldInfo* f = c.type() ? c.type()->findField(name) : nullptr;
  if (!f || f->isArray || !f->get) return 0;
  const Value v = f->get(c, 0);
  if (std::holds_alternative<int>(v)) return static_cast<float>(std::get<int>(v));
  if (std::holds_alternative<float>(v)) return std::get<float>(v);
  return 0;
}

}  // namespace

DrivingButtons findDrivingButtons(Engine& e, const Object* vehicle) {
  DrivingButtons out;
  auto take = [](Ref<PressArea>& slot, PressArea* area, bool only) {
    if (!slot.get() || only) slot = Ref<PressArea>(area);
  };
  bool onlyForward = false, onlyLeft = false, onlyRight = false;
  e.forEachObject([&](Object& o) {
    PressArea* area = o.get<PressArea>();
    // A given vehicle's buttons count even while hidden; without one, only active buttons do.
    if (!area || (!vehicle && !o.activeInHierarchy())) return;
    for (auto& comp : o.components()) {
      const Component& c = *comp;
      const FieldInfo* target = c.type() ? c.type()->findField("playerObj") : nullptr;
      if (c.isDestroying() || !target || !target->refObject || target->isArray) continue;
      Object* moved = target->refObject(c, 0);
      if (!moved || (vehicle && moved != vehicle)) continue;
      const bool f = boolField(c, "isForwardButton"), l = boolField(c, "isLeftTurnButton"),
                 r = boolField(c, "isRightTurnButton");
      // A button with forward and left set has 2 roles, so it fills only empty slots; a left-only
      // button found later replaces it in left and sets onlyLeft, which shuts out the rest.
      const int roles = f + l + r;
      // A component that names a vehicle but has no role leaves this unset.
      if (roles && !out.vehicle) out.vehicle = moved;
      if (f && !onlyForward) take(out.forward, area, roles == 1), onlyForward = roles == 1;
      if (l && !onlyLeft) {
        take(out.left, area, roles == 1), onlyLeft = roles == 1;
        out.leftTurn = -numberField(c, "turnSpeed");
      }
      if (r && !onlyRight) take(out.right, area, roles == 1), onlyRight = roles == 1;
    }
  });
  return out;
}

}  // namespace farm
