// References and conditions. A reference is resolved each time it is used, so
// a command or a check sees the scene as it is at that frame.
#include <cmath>

#include "app/scenario_runner.h"
#include "app/scenario_runner_internal.h"
#include "app/trace_log.h"
#include "platform/core/engine.h"
#include "platform/store/store.h"
#include "platform/ui/ui.h"

namespace farm {

using namespace scenario_detail;

namespace {

// The gameplay controller and its field holding the player's vehicle ($vehicle).
const char* const kVehicleOwner = "GameManager";
const char* const kVehicleField = "currentPlayerOperatedVehicle";

// Largest difference at which a fill amount, a float field or the time scale still counts as
// equal. Against 0.3, a value of 0.30005 matches and 0.3002 does not.
constexpr double kFieldTolerance = 0.0001;

}  // namespace

// ---------------------------------------------------------------- references

Component* ScenarioRunner::findInstance(const std::string& className, std::string& why) {
  // Looks in three places, cheapest first: the class's own current instance, the instance cached
  // for this class, then a walk over the objects of the engine. `why` is set when null is
  // returned.
  const TypeInfo* t = Registry::global().find(className);
  if (!t) {
    why = "no class named " + className;
    return nullptr;
  }
  if (t->current)
    if (Component* c = t->current(); c && !c->isDestroying()) return c;
  const long long gen = trace_.scenesLoaded();
  Cached* slot = nullptr;
  for (auto& c : cache_)
    if (c.className == className) slot = &c;
  // A cached instance counts while no further scene has been loaded and the component still lives.
  // The generation test matters for an instance that outlives a scene change: the search is then
  // made anew. A cached miss is not trusted either, since its null reference falls through to the
  // walk, so an object created later is found.
  if (slot && slot->generation == gen)
    if (Component* c = slot->found.get(); c && !c->isDestroying()) return c;
  Component* found = nullptr;
  engine_.forEachObject([&](Object& o) {
    // The walk cannot be broken off from inside the callback, so once something is found the
    // remaining objects are passed over and the first match stays.
    if (found) return;
    for (auto& c : o.components())
      if (c->type() == t && !c->isDestroying()) {
        found = c.get();
        return;
      }
  });
  // A slot is added once for a class and then reused. The pointer into cache_ is taken after the
  // insertion, because growing the cache could move its elements.
  if (!slot) slot = &cache_.emplace_back(Cached{className, {}, -1});
  slot->found = Ref<Component>(found);
  slot->generation = gen;
  if (!found) why = "no live " + className;
  return found;
}

// Finds the field and the instance that holds it, and checks the index against the array's present
// size. On false, `why` is set but `out` may be partly filled, so callers should not read it.
bool ScenarioRunner::resolveField(const ScenarioRef& r, FieldSlot& out, std::string& why) {
  // A class-level value is there whether or not a behaviour of the class lives.
  if (const TypeInfo* t = Registry::global().find(r.className))
    if (const FieldInfo* f = t->findField(r.field); f && f->classLevel) {
      // A class-level field has no owner: the slot's owner is null and findInstance is not called.
      out = FieldSlot{nullptr, f, 0};
      return true;
    }
  out.owner = findInstance(r.className, why);
  if (!out.owner) return false;
  out.field = out.owner->type() ? out.owner->type()->findField(r.field) : nullptr;
  if (!out.field) {
    why = r.className + " has no field " + r.field;
    return false;
  }
  // For a field that is not an array a missing index becomes 0. For an array the test below still
  // looks at r.index, so a missing index is refused and not taken as element 0.
  out.index = r.index < 0 ? 0 : static_cast<size_t>(r.index);
  if (out.field->isArray && r.index < 0) {
    why = r.text + " is an array: give an element";
    return false;
  }
  if (out.field->isArray) {
    size_t n = out.field->size(*out.owner);
    // With 3 elements the indexes 0 to 2 pass and 3 is refused. The size is read at each use, so
    // an index can become valid, or stop being so, while the scenario runs.
    if (out.index >= n) {
      why = r.text + ": index " + std::to_string(out.index) + " is outside " + r.field + " (" + std::to_string(n) +
            " elements)";
      return false;
    }
  }
  return true;
}

// Asks whether the registry has the class and a single reference field of that name. It says
// nothing about a live vehicle, which lets commandVehicle() report a build without one as
// unsupported and an empty field as a failure.
bool ScenarioRunner::vehicleSupported() const {
  const TypeInfo* t = Registry::global().find(kVehicleOwner);
  const FieldInfo* f = t ? t->findField(kVehicleField) : nullptr;
  return f && isReference(f->kind) && !f->isArray;
}

Object* ScenarioRunner::vehicle(std::string& why) {
  if (!vehicleSupported()) {
    why = "$vehicle: this build has no gameplay controller with a player vehicle";
    return nullptr;
  }
  Component* gm = findInstance(kVehicleOwner, why);
  if (!gm) {
    why = "$vehicle: " + why;
    return nullptr;
  }
  // Needs no null test: vehicleSupported() has already found this field in the same class, and
  // findInstance() returns that class or null.
  const FieldInfo* f = gm->type()->findField(kVehicleField);
  Object* v = f->refObject ? f->refObject(*gm, 0) : nullptr;
  if (!v || v->isDestroying()) {
    why = std::string("$vehicle: ") + kVehicleOwner + "." + kVehicleField + " is empty";
    return nullptr;
  }
  return v;
}

// On success out.object is set. out.component is set for a Class reference and for a field that
// refers to a component, and stays null for the other forms.
bool ScenarioRunner::resolve(const ScenarioRef& r, Target& out, std::string& why) {
  out = Target{};
  switch (r.form) {
    case Form::None:
      why = "no reference";
      return false;
    case Form::Class:
      out.component = findInstance(r.className, why);
      if (!out.component) return false;
      out.object = &out.component->object();
      return true;
    case Form::ClassField: {
      FieldSlot s;
      if (!resolveField(r, s, why)) return false;
      if (s.field->kind == FieldKind::ComponentRef && s.field->refComponent) {
        out.component = s.field->refComponent(*s.owner, s.index);
        // A component being destroyed is treated as an empty reference: both pointers stay null,
        // and the test below reports it.
        if (out.component && !out.component->isDestroying()) out.object = &out.component->object();
        else out.component = nullptr;
      } else if (s.field->kind == FieldKind::ObjectRef && s.field->refObject) {
        out.object = s.field->refObject(*s.owner, s.index);
      } else {
        why = r.text + " is a " + fieldKindName(s.field->kind) + " field, not a reference";
        return false;
      }
      if (!out.object || out.object->isDestroying()) {
        out.object = nullptr;
        why = r.text + " is empty";
        return false;
      }
      return true;
    }
    case Form::Vehicle:
      out.object = vehicle(why);
      return out.object != nullptr;
    case Form::Tag: {
      // Several objects may share a tag. The one nearest to the player's vehicle is chosen; at
      // equal distance the earlier in the list stays, because the comparison is strict. With
      // objects 8, 5 and 5 units away the second is taken.
      std::vector<Object*> all = engine_.findAllWithTag(r.value, true);
      if (all.empty()) {
        why = "no shown object tagged " + q(r.value);
        return false;
      }
      out.object = all.front();
      // Having no vehicle is not an error for a tag: its message is dropped and the first object
      // in the list is used.
      std::string ignored;
      if (Object* v = vehicle(ignored)) {
        float best = distance(v->position(), all.front()->position());
        for (Object* o : all)
          if (float d = distance(v->position(), o->position()); d < best) {
            best = d;
            out.object = o;
          }
      }
      return true;
    }
    case Form::Name:
      out.object = engine_.findByName(r.value);
      if (!out.object) why = "no object named " + q(r.value);
      return out.object != nullptr;
    case Form::Path:
      out.object = engine_.findByPath(r.value);
      if (!out.object) why = "no object at path " + q(r.value);
      return out.object != nullptr;
  }
  return false;
}

// ---------------------------------------------------------------- conditions

ScenarioRunner::Check ScenarioRunner::evaluate(const Cond& c, std::string& found) {
  // Tests the condition once against the present state and describes what it saw in `found`, for
  // the failure message. A target that cannot be resolved gives NotYet, since it may still appear;
  // Error ends a wait at once, except for a scene condition.
  Target t;
  std::string why;
  auto need = [&]() {
    if (resolve(c.ref, t, why)) return true;
    found = why;
    return false;
  };
  auto holds = [&](bool ok) { return ok ? Check::Holds : Check::NotYet; };
  switch (c.kind) {
    case Cond::Kind::Shown:
    case Cond::Kind::Hidden: {
      // A reference that does not resolve counts as hidden, so Hidden also holds for an object
      // that is gone or was not created yet. That is why need() is not used here, and why the
      // message falls back to `why` when there is no object.
      bool shown = resolve(c.ref, t, why) && t.object->activeInHierarchy();
      found = shown ? "found shown" : (t.object ? "found hidden" : why);
      return holds(shown == (c.kind == Cond::Kind::Shown));
    }
    case Cond::Kind::Text: {
      if (!need()) return Check::NotYet;
      Text* text = componentOf<Text>(t);
      if (!text) {
        found = "no text label on " + t.object->path();
        return Check::NotYet;
      }
      found = "found \"" + text->text + "\"";
      return holds(text->text == c.str);
    }
    case Cond::Kind::Store: {
      int v = engine_.store().getInt(c.str);
      found = "found " + c.str + "=" + std::to_string(v);
      return holds(v == c.intValue);
    }
    case Cond::Kind::Scene: {
      found = "found scene " + std::to_string(engine_.sceneIndex()) + " " + engine_.sceneName();
      const bool named = c.byIndex ? engine_.sceneIndex() == c.intValue : engine_.sceneName() == c.str;
      // Loaded is not enough: a player meets a scene once its objects have started.
      if (named && !engine_.sceneStarted()) found += ", not started yet";
      return holds(named && engine_.sceneStarted());
    }
    case Cond::Kind::Interactable:
    case Cond::Kind::NotInteractable: {
      if (!need()) return Check::NotYet;
      Button* b = componentOf<Button>(t);
      if (!b) {
        found = "no button on " + t.object->path();
        return Check::NotYet;
      }
      found = b->interactable ? "found interactable" : "found not interactable";
      return holds(b->interactable == (c.kind == Cond::Kind::Interactable));
    }
    case Cond::Kind::Fill: {
      if (!need()) return Check::NotYet;
      Image* img = componentOf<Image>(t);
      if (!img) {
        found = "no image on " + t.object->path();
        return Check::NotYet;
      }
      found = "found fill " + num(img->fillAmount());
      return holds(std::fabs(img->fillAmount() - c.num) <= kFieldTolerance);
    }
    case Cond::Kind::Field: {
      FieldSlot s;
      if (!resolveField(c.ref, s, why)) {
        found = why;
        return Check::NotYet;
      }
      const FieldInfo& f = *s.field;
      Value v = s.read();
      // The wanted value is text and is converted by the kind of the field, not by how it is
      // written: for a float field "2" and "2.0" both match 2.
      Value want(c.str);
      bool ok = false;
      switch (f.kind) {
        case FieldKind::Int: {
          int a = 0, b = 0;
          ok = detail::valueToInt(v, a) && detail::valueToInt(want, b) && a == b;
          found = valueToString(v);
          break;
        }
        case FieldKind::Float: {
          float a = 0, b = 0;
          ok = detail::valueToFloat(v, a) && detail::valueToFloat(want, b) && std::fabs(a - b) <= kFieldTolerance;
          found = valueToString(v);
          break;
        }
        case FieldKind::Bool: {
          bool a = false, b = false;
          ok = detail::valueToBool(v, a) && detail::valueToBool(want, b) && a == b;
          found = valueToString(v);
          break;
        }
        case FieldKind::String:
          found = "\"" + valueToString(v) + "\"";
          ok = std::holds_alternative<std::string>(v) && std::get<std::string>(v) == c.str;
          break;
        case FieldKind::Enum: {
          int a = -1;
          detail::valueToInt(v, a);
          // The stored number is turned into its name, because a scenario names enum values. With
          // Idle and Busy, 1 reads as Busy; a number outside the list is shown as it is.
          found = a >= 0 && static_cast<size_t>(a) < f.enumNames.size() ? f.enumNames[a] : valueToString(v);
          ok = found == c.str;
          break;
        }
        default:
          found = c.ref.text + " is a " + fieldKindName(f.kind) + " field, not a scalar";
          // The kind of a field does not change while the scenario runs, so waiting would not
          // help: this is an Error and not NotYet.
          return Check::Error;
      }
      found = "found " + found;
      return holds(ok);
    }
    case Cond::Kind::TimeScale:
      found = "found timescale " + num(engine_.timeScale());
      return holds(std::fabs(engine_.timeScale() - c.num) <= kFieldTolerance);
    case Cond::Kind::Traced:
    case Cond::Kind::NotTraced: {
      bool seen = trace_.tracedSinceMark(c.str, c.str2);
      if (seen) {
        found = "found a " + c.str + " record containing \"" + c.str2 + "\"";
      } else {
        // On a miss, the last record of the same kind is added to the message, to show what was
        // traced in place of the expected text.
        auto texts = trace_.textsSinceMark(c.str);
        found = "found no " + c.str + " record containing \"" + c.str2 + "\" since the last mark";
        if (!texts.empty()) found += "; last: \"" + texts.back() + "\"";
      }
      return holds(seen == (c.kind == Cond::Kind::Traced));
    }
    case Cond::Kind::Near: {
      if (!need()) return Check::NotYet;
      Vec3 p = t.object->position();
      double dx = p.x - c.x, dy = p.y - c.y, dz = p.z - c.z;
      // A straight distance that includes the height, unlike Inside. An object 3 units off in x
      // and 4 in y is 5 away and holds with a tolerance of 5.
      double d = std::sqrt(dx * dx + dy * dy + dz * dz);
      found = "found it at " + num(p.x) + " " + num(p.y) + " " + num(p.z) + " (" + num(d) + " away)";
      return holds(d <= c.tol);
    }
    case Cond::Kind::Inside: {
      // An area of the ground, corners in either order; the height is free.
      if (!need()) return Check::NotYet;
      Vec3 p = t.object->position();
      // Edges belong to the area. Corners with x 10 and x1 -5 accept any x from -5 to 10.
      const bool in = p.x >= std::min(c.x, c.x1) && p.x <= std::max(c.x, c.x1) && p.z >= std::min(c.z, c.z1) &&
                      p.z <= std::max(c.z, c.z1);
      found = "found it at " + num(p.x) + " " + num(p.y) + " " + num(p.z);
      return holds(in);
    }
  }
  return Check::Error;
}

}  // namespace farm
