/*
 * Registers the UI controls' fields and operations by name and carries out what a press on them
 * sets off. Button::click hands its scene bindings to runBinding one by one, which finds the
 * operation in the target's method tables, turns the text argument into the type wanted and calls
 * it inside the engine guard. Sliders and press areas pass their changes on to listeners or to
 * behaviours on the same object, also guarded. These lookups rest on the type registry, which
 * registerUiMediaKitTypes fills for the UI, media and vehicle kits together.
 */
#include "platform/ui/ui.h"

#include <utility>

#include "platform/core/engine.h"
#include "platform/core/registry.h"
#include "platform/device/nav_agent.h"
#include "platform/media/media.h"
#include "platform/vehicle/vehicle.h"

namespace farm {

namespace {

// The argument of a bound operation as the method table wants it. Scene
// files write every argument as text; "" means the operation gets none.
bool convertArg(Engine& e, ValueKind kind, const std::string& arg, Value& out) {
  // Empty text succeeds for every kind, so an operation that takes an Int is then called with an
  // empty Value, not with 0.
  if (arg.empty() || kind == ValueKind::None) {
    out = Value{};
    return true;
  }
  Value text{arg};
  switch (kind) {
    case ValueKind::Int: {
      int i = 0;
      if (!detail::valueToInt(text, i)) return false;
      out = i;
      return true;
    }
    case ValueKind::Float: {
      float f = 0;
      if (!detail::valueToFloat(text, f)) return false;
      out = f;
      return true;
    }
    case ValueKind::Bool: {
      bool b = false;
      if (!detail::valueToBool(text, b)) return false;
      out = b;
      return true;
    }
    case ValueKind::String:
      out = arg;
      return true;
    case ValueKind::Object: {
      // A path is tried before a bare name, so an object whose path matches wins over another that
      // merely has that name.
      Object* o = e.findByPath(arg);
      if (!o) o = e.findByName(arg);
      if (!o) return false;
      out = o;
      return true;
    }
    case ValueKind::None: break;
  }
  return false;
}

}  // namespace

// True means the operation was found and called, not that it did its work: whatever happens inside
// the guard is not reported back. The three failures (no usable target, an argument that does not
// convert, no such operation) each log one error and return false.
bool runBinding(Engine& e, Object* target, const std::string& call, const std::string& arg,
                const char* who) {
  std::string from = who ? who : "binding";
  if (!target || !target->isAlive() || target->isDestroying()) {
    e.log().error(from + ": binding '" + call + "' has no target");
    return false;
  }
  for (auto& c : target->components()) {
    if (c->isDestroying() || !c->type()) continue;
    const MethodInfo* m = c->type()->findMethod(call);
    if (!m) continue;
    Value v;
    // The first component that has the operation decides: when its argument does not convert,
    // later components are not tried.
    if (!convertArg(e, m->arg, arg, v)) {
      e.log().error(from + ": binding '" + call + "' on " + target->path() + " cannot take '" +
                    arg + "' as " + valueKindName(m->arg));
      return false;
    }
    // The operation may change the component list that c refers into, so the call uses a plain
    // pointer and the loop is left straight after.
    Component* comp = c.get();
    e.guard(comp->typeName(), call.c_str(), [&] { m->call(*comp, v); });
    return true;
  }
  e.log().error(from + ": no operation named '" + call + "' on " + target->path());
  return false;
}

void UiRect::bind() {
  Bind<UiRect>("UiRect")
      .field("anchor", &UiRect::anchor)
      .field("pivot", &UiRect::pivot)
      .field("offset", &UiRect::offset)
      .field("size", &UiRect::size)
      .field("color", &UiRect::color)
      .field("opacity", &UiRect::opacity);
}

void Button::click() {
  Engine& e = engine();
  std::string who = "Button " + object().path();
  // Copies: a binding may rebind or destroy this button.
  auto targets = onClickTargets;
  auto calls = onClickCalls;
  auto args = onClickArgs;
  // The calls set the count. With two calls, one target and no arguments, the second call gets a
  // null target, which is logged, and the listeners still run.
  for (size_t i = 0; i < calls.size(); ++i) {
    Object* t = i < targets.size() ? targets[i].get() : nullptr;
    const std::string& a = i < args.size() ? args[i] : std::string();
    runBinding(e, t, calls[i], a, who.c_str());
  }
  // Copied only after the bindings ran, so listeners they added or removed count for this click;
  // changes made by a listener wait for the next one.
  auto ls = listeners_;
  for (auto& l : ls) e.guard("Button", "click", [&] { l(); });
}

void Button::bind() {
  Bind<Button>("Button")
      .field("interactable", &Button::interactable)
      .field("label", &Button::label)
      .field("onClickTargets", &Button::onClickTargets)
      .field("onClickCalls", &Button::onClickCalls)
      .field("onClickArgs", &Button::onClickArgs)
      .method("Click", &Button::click);
}

void Text::bind() {
  Bind<Text>("Text")
      .field("text", &Text::text)
      .field("fontSize", &Text::fontSize)
      .field("color", &Text::color)
      .field("align", &Text::align);
}

void Image::bind() {
  {
    Bind<Image>("Image")
        .field("color", &Image::color)
        .field("opacity", &Image::opacity)
        .field("sprite", &Image::sprite)
        .field("filled", &Image::filled)
        .field("fillAmount", &Image::fill_);
  }
  // A fill outside 0..1 from a scene file is clamped like setFillAmount does.
  TypeInfo info = *Registry::global().of<Image>();
  for (auto& f : info.fields) {
    if (f.name != "fillAmount") continue;
    // A value of 1.5 is stored as 1 and -0.2 as 0; one that is not a number is refused and leaves
    // the fill as it was.
    f.set = [](Component& c, size_t, const Value& v) {
      float x = 0;
      if (!detail::valueToFloat(v, x)) return false;
      static_cast<Image&>(c).setFillAmount(x);
      return true;
    };
  }
  Registry::global().add(std::type_index(typeid(Image)), std::move(info));
}

void Slider::setValue(float v) {
  float lo = minValue, hi = maxValue;
  // Limits given the wrong way round still work: with minValue 10 and maxValue 0, a value of 12
  // becomes 10.
  if (hi < lo) std::swap(lo, hi);
  if (v < lo) v = lo;
  if (v > hi) v = hi;
  // Compared after clamping: on a 0..1 slider already at 1, setting 1.7 calls no listener. This
  // also ends the recursion when a listener sets the same value again.
  if (v == value) return;
  value = v;
  auto ls = listeners_;
  for (auto& l : ls) engine().guard("Slider", "setValue", [&] { l(v); });
}

void Slider::bind() {
  Bind<Slider>("Slider")
      .field("value", &Slider::value)
      .field("minValue", &Slider::minValue)
      .field("maxValue", &Slider::maxValue)
      .field("interactable", &Slider::interactable)
      .method("SetValue", &Slider::setValue);
}

void PressArea::pressBegin() {
  // Set before the hooks run, so a behaviour that asks pressed() in onPressBegin sees true. The
  // interactable flag is not looked at here; that is left to the caller.
  pressed_ = true;
  Object& o = object();
  for (Behaviour* b : o.getAll<Behaviour>())
    engine().guard(b->className(), "onPressBegin", [&] { b->onPressBegin(); });
}

void PressArea::pressEnd() {
  pressed_ = false;
  Object& o = object();
  for (Behaviour* b : o.getAll<Behaviour>())
    engine().guard(b->className(), "onPressEnd", [&] { b->onPressEnd(); });
}

void PressArea::bind() {
  Bind<PressArea>("PressArea")
      .field("interactable", &PressArea::interactable)
      .method("PressBegin", &PressArea::pressBegin)
      .method("PressEnd", &PressArea::pressEnd);
}

void Canvas::bind() { Bind<Canvas>("Canvas").field("sortOrder", &Canvas::sortOrder); }

void registerUiMediaKitTypes() {
  // Later calls return at once, so each type is bound a single time in the process.
  static bool done = false;
  if (done) return;
  done = true;
  UiRect::bind();
  Button::bind();
  Text::bind();
  Image::bind();
  Slider::bind();
  PressArea::bind();
  Canvas::bind();
  AnimationClip::bind();
  Animation::bind();
  Animator::bind();
  AudioSource::bind();
  SpriteRenderer::bind();
  ParticleEffect::bind();
  RainCameraEffect::bind();
  Camera::bind();
  NavAgent::bind();
  CarController::bind();
  FollowCamera::bind();
  CrashFeedback::bind();
  SceneryClearance::bind();
  DrivingUI::bind();
  DrivingHint::bind();
}

}  // namespace farm
