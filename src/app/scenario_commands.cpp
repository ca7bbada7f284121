// The commands that act at once: presses, calls, field writes, the test ad
// network and the driving controls, and how a failure or an expect is traced.
#include "app/scenario_runner.h"
#include "app/scenario_runner_internal.h"
#include "app/trace_log.h"
#include "platform/ads_sdk/ad_network.h"
#include "platform/core/engine.h"
#include "platform/ui/ui.h"
#include "platform/vehicle/vehicle.h"

namespace farm {

using namespace scenario_detail;

// Carries out commands that finish within one call, each handler returning an Outcome. Those with
// a reference resolve it first, then find the component or field they need and act on it. A
// command that cannot be applied goes through fail, which counts it, while unsupported only writes
// to the trace and the command ends as Done. A tap the game would not take is likewise traced as
// ignored and not counted. The counters and message_ are shared by these methods, and each new
// failure overwrites message_.
ScenarioRunner::Outcome ScenarioRunner::fail(const Cmd& c, const std::string& why) {
  ++failed_;
  message_ = "command failed: " + std::to_string(c.line) + ": " + c.text + ": " + why;
  trace_.write({"failed", c.text + ": " + why, {{"line", static_cast<long long>(c.line)}}});
  return Outcome::Failed;
}

ScenarioRunner::Outcome ScenarioRunner::expectResult(const Cmd& c, bool ok, const std::string& found) {
  // With the condition 'shown @Shop' and `found` 'hidden', a failure reads 'shown @Shop: hidden'.
  // On success `found` is not used.
  std::string text = c.cond.text;
  if (!ok) text += ": " + found;
  trace_.write({"expect", text, {{"line", static_cast<long long>(c.line)}, {"ok", ok}}});
  if (ok) {
    ++passed_;
    return Outcome::Done;
  }
  ++failed_;
  message_ = "expect failed: " + std::to_string(c.line) + ": " + text;
  return Outcome::Failed;
}

// A tap on the banner of that size, as the window takes it: the banner's own
// (an ad click); nothing of the game hears of it.
ScenarioRunner::Outcome ScenarioRunner::clickBanner(const Cmd& c) {
  if (!engine_.ads) {
    unsupported(c, "this build has no test ad network");
    return Outcome::Done;
  }
  if (engine_.ads->fullScreenShowing()) {
    unsupported(c, "a full-screen ad covers the banners");
    return Outcome::Done;
  }
  std::vector<AdBannerState> banners = engine_.ads->banners();
  // Goes from the last banner to the first. i is lowered before the body runs, so an empty list
  // ends at once without wrapping. The size is compared as text, such as '320x50', and if
  // clickBanner refuses a match the search goes on.
  for (size_t i = banners.size(); i-- > 0;) {
    const AdBannerState& b = banners[i];
    if (b.visible && b.loaded && std::to_string(b.width) + "x" + std::to_string(b.height) == c.key &&
        engine_.ads->clickBanner(i))
      return Outcome::Done;
  }
  unsupported(c, "no " + c.key + " banner on screen");
  return Outcome::Done;
}

// Leaves failed_ and message_ alone, so such a command does not count as a failure.
void ScenarioRunner::unsupported(const Cmd& c, const std::string& why) {
  trace_.write({"unsupported", c.text + ": " + why, {{"line", static_cast<long long>(c.line)}}});
}

void ScenarioRunner::tracePress(const Cmd& c, const char* what, bool clicked, const std::string& reason) {
  std::string result = clicked ? "clicked" : "ignored";
  // A plain press reads 'REF clicked'; the other actions are named, as in 'REF down ignored
  // (hidden)'.
  std::string text = c.ref.text + " " + (std::string(what) == "press" ? "" : std::string(what) + " ") + result;
  if (!reason.empty()) text += " (" + reason + ")";
  std::vector<TraceField> fields{{"ref", c.ref.text}, {"result", result}};
  if (std::string(what) != "press") fields.push_back({"what", std::string(what)});
  trace_.write({"press", text, fields});
}

// The first reason that applies wins, and an empty string lets the tap through. pressArea compares
// with the full-screen text word for word, so the two must change together.
std::string scenario_detail::tapBlocked(Engine& e, const Component& control, bool interactable) {
  if (e.ads && e.ads->fullScreenShowing()) return "a full-screen ad is showing";
  if (!control.object().activeInHierarchy()) return "hidden";
  if (!control.enabled()) return "disabled";
  if (!interactable) return "not interactable";
  return "";
}

ScenarioRunner::Outcome ScenarioRunner::press(const Cmd& c) {
  Target t;
  std::string why;
  if (!resolve(c.ref, t, why)) return fail(c, why);
  Button* b = componentOf<Button>(t);
  if (!b) return fail(c, "no button on " + t.object->path());
  std::string blocked = tapBlocked(engine_, *b, b->interactable);
  // A tap on a button nothing listens to does nothing; the trace says so.
  if (blocked.empty() && b->onClickCalls.empty() && b->listenerCount() == 0) blocked = "no handler";
  // Traced before the click, so anything the handlers trace follows the press that caused it.
  tracePress(c, "press", blocked.empty(), blocked);
  if (blocked.empty()) b->click();
  return Outcome::Done;
}

ScenarioRunner::Outcome ScenarioRunner::pressArea(const Cmd& c, bool begin) {
  Target t;
  std::string why;
  if (!resolve(c.ref, t, why)) return fail(c, why);
  PressArea* p = componentOf<PressArea>(t);
  if (!p) return fail(c, "no press area on " + t.object->path());
  // A control hidden while held gives 'hidden' here, which the next test clears for an up. A
  // full-screen ad goes on blocking even then.
  std::string blocked = tapBlocked(engine_, *p, p->interactable);
  // A release always reaches a control that is held, as a lifted finger would.
  if (!begin && p->pressed() && blocked != "a full-screen ad is showing") blocked.clear();
  tracePress(c, begin ? "down" : "up", blocked.empty(), blocked);
  if (blocked.empty()) {
    if (begin) p->pressBegin();
    else p->pressEnd();
  }
  return Outcome::Done;
}

ScenarioRunner::Outcome ScenarioRunner::call(const Cmd& c) {
  Target t;
  std::string why;
  if (!resolve(c.ref, t, why)) return fail(c, why);
  Component* comp = nullptr;
  const MethodInfo* m = nullptr;
  // Sets m as a side effect, so the search must stop at the first hit; testing another component
  // would leave m and comp out of step.
  auto has = [&](Component* x) {
    if (!x || x->isDestroying() || !x->type()) return false;
    m = x->type()->findMethod(c.key);
    return m != nullptr;
  };
  // The component the reference resolved to comes first; the object's components are searched only
  // if it lacks the operation.
  if (has(t.component)) {
    comp = t.component;
  } else {
    for (auto& x : t.object->components())
      if (has(x.get())) {
        comp = x.get();
        break;
      }
  }
  if (!comp) return fail(c, "no component of " + t.object->path() + " has an operation named " + q(c.key));
  Value arg;
  // An argument must be given exactly when the method takes one. For an object argument the word
  // is itself a reference, resolved only now, when the command runs.
  if (m->arg == ValueKind::None) {
    if (c.hasArg) return fail(c, comp->typeName() + "." + c.key + " takes no argument");
  } else if (!c.hasArg) {
    return fail(c, comp->typeName() + "." + c.key + " needs " + valueKindName(m->arg) + " argument");
  } else if (m->arg == ValueKind::Object) {
    ScenarioRef r;
    Target a;
    if (!parseScenarioRef(c.value, r, why) || !resolve(r, a, why)) return fail(c, why);
    arg = a.object;
  } else if (!convertArg(m->arg, c.value, arg)) {
    return fail(c, "bad argument " + q(c.value) + " for " + comp->typeName() + "." + c.key + " (" +
                       valueKindName(m->arg) + ")");
  }
  engine_.guard(comp->typeName(), c.key.c_str(), [&] { m->call(*comp, arg); });
  return Outcome::Done;
}

ScenarioRunner::Outcome ScenarioRunner::setField(const Cmd& c) {
  FieldSlot s;
  std::string why;
  if (!resolveField(c.ref, s, why)) return fail(c, why);
  // Writing needs a scalar kind and either a setter or a class-level field.
  if (!isScalar(s.field->kind) || !(s.field->set || s.field->classLevel))
    return fail(c, c.ref.text + " is a " + fieldKindName(s.field->kind) + " field, not a scalar");
  // The value goes in as text and write decides whether it fits; false becomes a failure that
  // names the field's kind.
  if (!s.write(Value(c.value)))
    return fail(c, q(c.value) + " is not a value of " + c.ref.text + " (" + fieldKindName(s.field->kind) + ")");
  return Outcome::Done;
}

ScenarioRunner::Outcome ScenarioRunner::ads(const Cmd& c) {
  AdNetwork* net = engine_.ads;
  if (!net) {
    unsupported(c, "this build has no test ad network");
    return Outcome::Done;
  }
  auto mode = [](const std::string& m) {
    // Any word but fill and nofill maps to Error. The parser admits only one further word, error
    // itself.
    return m == "fill" ? AdFillMode::Fill : m == "nofill" ? AdFillMode::NoFill : AdFillMode::Error;
  };
  switch (c.kind) {
    case Cmd::Kind::AdsPlacement:
      // The only setter here whose result is tested: a placement the network does not know fails
      // the command.
      if (!net->setPlacementMode(c.key, mode(c.value))) return fail(c, "the ad network has no placement " + q(c.key));
      break;
    case Cmd::Kind::AdsUnit: net->setUnitMode(c.key, mode(c.value)); break;
    case Cmd::Kind::AdsLatency: net->setLatency(c.seconds); break;
    case Cmd::Kind::AdsShow: net->setShowSeconds(c.seconds); break;
    case Cmd::Kind::AdsViewer: net->setViewerEarns(c.flag); break;
    default: break;
  }
  return Outcome::Done;
}

// The on-screen driving controls' inputs, written into the driving UI the way
// the window writes them between frames; the driving UI turns them into its
// car's input on its next frame.
ScenarioRunner::Outcome ScenarioRunner::controls(const Cmd& c) {
  Target t;
  std::string why;
  if (!resolve(c.ref, t, why)) return fail(c, why);
  DrivingUI* ui = componentOf<DrivingUI>(t);
  if (!ui) return fail(c, "no driving UI on " + t.object->path());
  // The parser filled c.inputs in the order of kDrivingInputs, so index i means the same input on
  // both sides. It also limited the values to -1..1, which is not tested again.
  for (size_t i = 0; i < kDrivingInputs.size(); ++i) ui->*kDrivingInputs[i].member = c.inputs[i];
  return Outcome::Done;
}

ScenarioRunner::Outcome ScenarioRunner::showObject(const Cmd& c, bool shown) {
  Target t;
  std::string why;
  if (!resolve(c.ref, t, why)) return fail(c, why);
  // This sets the object itself, while tapBlocked asks for activeInHierarchy, so a shown object
  // can still be reported as hidden.
  t.object->setActive(shown);
  return Outcome::Done;
}

}  // namespace farm
