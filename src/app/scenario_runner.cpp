// Plays scenario commands against the engine.
//
// Sections: helpers | vehicle | run loop
#include "app/scenario_runner.h"

#include <cmath>

#include "app/driving_buttons.h"
#include "app/scenario_runner_internal.h"
#include "app/trace_log.h"
#include "platform/ads_sdk/ad_network.h"
#include "platform/analytics_sdk/analytics_service.h"
#include "platform/core/engine.h"
#include "platform/device/device.h"
#include "platform/physics/physics.h"
#include "platform/store/store.h"
#include "platform/ui/ui.h"
#include "platform/vehicle/vehicle.h"

namespace farm {

using namespace scenario_detail;

// ---------------------------------------------------------------- helpers

namespace {

template <class T>
T* findInSubtree(Object& o) {
  if (T* t = o.get<T>()) return t;
  for (Object* c : o.children())
    if (!c->isDestroying())
      if (T* t = findInSubtree<T>(*c)) return t;
  return nullptr;
}

void collidersOf(Object& o, std::vector<Collider*>& out) {
  for (Collider* c : o.getAll<Collider>())
    if (c->isActiveAndEnabled()) out.push_back(c);
  for (Object* ch : o.children())
    if (!ch->isDestroying() && ch->activeSelf()) collidersOf(*ch, out);
}

// The vehicle is at the goal: within reach on the ground plane, or touching it.
bool reached(Object& vehicle, Object& goal, float reach) {
  Vec3 d = goal.position() - vehicle.position();
  if (d.x * d.x + d.z * d.z <= reach * reach) return true;
  std::vector<Collider*> mine, theirs;
  collidersOf(vehicle, mine);
  collidersOf(goal, theirs);
  for (Collider* a : mine)
    for (Collider* b : theirs)
      if (a->worldBounds().overlaps(b->worldBounds())) return true;
  return false;
}

float groundDistance(const Object& a, const Object& b) {
  Vec3 d = b.position() - a.position();
  return std::sqrt(d.x * d.x + d.z * d.z);
}

}  // namespace

ScenarioRunner::~ScenarioRunner() = default;

ScenarioRunner::ScenarioRunner(Engine& e, TraceLog& trace, const Scenario& s, ScenarioHost host)
    : engine_(e), trace_(trace), scenario_(s), host_(std::move(host)) {
  setupEnd_ = s.commands.size();
  for (size_t i = 0; i < s.commands.size(); ++i)
    if (s.commands[i].passesTime()) {
      setupEnd_ = i;
      break;
    }
}

// ---------------------------------------------------------------- vehicle

void ScenarioRunner::holdDriving(bool hold) {
  // The on-screen driving UI would overwrite the inputs every frame.
  engine_.forEachObject([&](Object& o) {
    for (DrivingUI* ui : o.getAll<DrivingUI>()) ui->scenarioDriving = hold;
  });
  drivingUiGeneration_ = trace_.scenesLoaded();
}

void ScenarioRunner::applyDriving() {
  if (!driving_) return;
  if (buttonDriving_) {
    holdButtons(throttle_ > 0, steer_ < 0 ? -1 : steer_ > 0 ? 1 : 0);
    return;
  }
  if (drivingUiGeneration_ != trace_.scenesLoaded()) holdDriving(true);
  std::string why;
  Object* v = vehicle(why);
  CarController* car = v ? findInSubtree<CarController>(*v) : nullptr;
  if (!car) return;
  car->input.throttle = throttle_;
  car->input.steer = steer_;
  car->input.brake = 0;
}

namespace {

// The button vehicles travel along their own negative Y axis (built Z up).
Vec3 buttonVehicleHeading(const Quat& q) {
  Vec3 d = q * Vec3{0, -1, 0};
  return Vec3{d.x, 0, d.z}.normalized();
}

// Which side of heading `a` the direction `b` lies on, on the ground plane.
float sideOf(Vec3 a, Vec3 b) { return a.x * b.z - a.z * b.x; }

}  // namespace

bool ScenarioRunner::findButtons(Object& v) {
  const DrivingButtons found = findDrivingButtons(engine_, &v);
  buttons_ = {};
  buttons_.forward = found.forward;
  buttons_.left = found.left;
  buttons_.right = found.right;
  buttons_.leftTurn = found.leftTurn;
  return found.any();
}

void ScenarioRunner::holdButtons(bool forward, int turn) {
  auto hold = [this](const Ref<PressArea>& button, bool held) {
    PressArea* b = button.get();
    if (!b || b->pressed() == held) return;
    // As a finger would: a press needs a shown, enabled, interactable button and
    // no full-screen ad; a release always reaches a held button.
    if (held && !tapBlocked(engine_, *b, b->interactable).empty()) return;
    if (held) b->pressBegin();
    else b->pressEnd();
  };
  // Releases first, so that a button playing two roles is not let go of after
  // being pressed for the other.
  const bool want[3] = {forward, turn < 0, turn > 0};
  const Ref<PressArea>* buttons[3] = {&buttons_.forward, &buttons_.left, &buttons_.right};
  for (int i = 0; i < 3; ++i) {
    bool held = false;
    for (int j = 0; j < 3; ++j)
      if (buttons[j]->get() == buttons[i]->get() && want[j]) held = true;
    if (!held) hold(*buttons[i], false);
  }
  for (int i = 0; i < 3; ++i)
    if (want[i]) hold(*buttons[i], true);
}

ScenarioRunner::Outcome ScenarioRunner::drive(const Cmd& c) {
  if (!vehicleSupported()) {
    unsupported(c, "this build has no gameplay controller with a player vehicle");
    return Outcome::Done;
  }
  std::string why;
  Object* v = vehicle(why);
  if (!v) return fail(c, why);
  throttle_ = static_cast<float>(c.throttle);
  steer_ = static_cast<float>(c.steer);
  if (!findInSubtree<CarController>(*v)) {
    // Held buttons: forward for any forward throttle, a turn for any steer.
    if (!findButtons(*v)) {
      unsupported(c, "the vehicle " + v->path() + " has no car controller and no driving buttons");
      return Outcome::Done;
    }
    if (throttle_ < 0) unsupported(c, "the vehicle " + v->path() + " has no reverse; the throttle is not held");
    driving_ = buttonDriving_ = true;
    applyDriving();
    // Nothing to hold: the drive ends here, and `down`/`up` have the buttons to themselves.
    if (throttle_ <= 0 && steer_ == 0) driving_ = buttonDriving_ = false;
    return Outcome::Done;
  }
  if (buttonDriving_) holdButtons(false, 0);
  buttonDriving_ = false;
  driving_ = true;
  holdDriving(true);
  applyDriving();
  return Outcome::Done;
}

ScenarioRunner::Outcome ScenarioRunner::goTo(const Cmd& c) {
  if (!vehicleSupported()) {
    unsupported(c, "this build has no gameplay controller with a player vehicle");
    return Outcome::Done;
  }
  std::string why;
  Object* v = vehicle(why);
  if (!v) return fail(c, why);
  CarController* car0 = findInSubtree<CarController>(*v);
  if (!car0 && !findButtons(*v)) {
    unsupported(c, "the vehicle " + v->path() + " has no car controller and no driving buttons");
    return Outcome::Done;
  }
  Target t;
  if (!resolve(c.ref, t, why)) return fail(c, why);
  auto& p = *(active_ = std::make_unique<Passing>());
  p.cmd = &c;
  p.goal = Ref<Object>(t.object);
  p.veh = Ref<Object>(v);
  p.car = Ref<CarController>(car0);
  p.buttons = !car0;
  if (buttonDriving_ || p.buttons) holdButtons(false, 0);
  driving_ = buttonDriving_ = false;
  if (!p.buttons) holdDriving(true);
  p.limit = std::llround(c.seconds / host_.frameSeconds);
  return Outcome::Done;
}

bool ScenarioRunner::endPassing(Outcome& out, Outcome o, bool stepped) {
  out = o;
  active_.reset();
  return stepped;
}

bool ScenarioRunner::tickGoto(Outcome& out) {
  Passing& p = *active_;
  const Cmd& c = *p.cmd;
  const bool buttons = p.buttons;
  Object* g = p.goal.get();
  CarController* cc = p.car.get();
  if ((!buttons && !cc) || !p.veh.get()) return endPassing(out, fail(c, "the vehicle was destroyed on the way"), false);
  // A goal that disappears was reached: sacks, bags and checkpoints hide
  // themselves when the vehicle touches them.
  bool arrived = !g || g->isDestroying() || !g->activeInHierarchy() || reached(*p.veh.get(), *g, p.pilot.reach);
  if (!arrived && p.n >= p.limit) {
    if (buttons) holdButtons(false, 0);
    return endPassing(out, fail(c, "not reached after " + num(c.seconds) + " s; " + num(groundDistance(*p.veh.get(), *g)) +
                           " units away"),
               false);
  }
  if (!arrived && buttons) {
    // Turn towards the goal (about the own Z axis, as the buttons do) and go
    // forward once it is roughly ahead.
    const Quat q = p.veh.get()->rotation();
    const Vec3 heading = buttonVehicleHeading(q);
    Vec3 to = g->position() - p.veh.get()->position();
    to.y = 0;
    const float angle = std::atan2(std::fabs(sideOf(heading, to)), dot(heading, to)) * kRadToDeg;
    const Vec3 afterLeft = buttonVehicleHeading(q * Quat::angleAxis(buttons_.leftTurn * 0.01f, {0, 0, 1}));
    const int towards = (sideOf(heading, to) > 0) == (sideOf(heading, afterLeft) > 0) ? -1 : 1;
    if (angle > 8 || (p.turning != 0 && angle > 2)) p.turning = towards;
    else p.turning = 0;
    holdButtons(angle < 45, p.turning);
  } else if (!arrived) {
    p.pilot.goal = g->position();
    cc->input = p.pilot.steer(*p.veh.get(), arrived);
  }
  if (arrived) {
    if (buttons) holdButtons(false, 0);
    else cc->input = DrivingInput{0, 0, 1};
    throttle_ = steer_ = 0;
    trace_.write({"goto", c.ref.text + " reached", {{"ref", c.ref.text}}});
    return endPassing(out, Outcome::Done, false);
  }
  if (Outcome o = stepFrame(); o != Outcome::Done) {
    if (buttons) holdButtons(false, 0);
    return endPassing(out, o, true);
  }
  ++p.n;
  return true;
}

ScenarioRunner::Outcome ScenarioRunner::teleport(const Cmd& c) {
  if (!vehicleSupported()) {
    unsupported(c, "this build has no gameplay controller with a player vehicle");
    return Outcome::Done;
  }
  std::string why;
  Object* v = vehicle(why);
  if (!v) return fail(c, why);
  Target t;
  if (!resolve(c.ref, t, why)) return fail(c, why);
  v->setPositionAndRotation(t.object->position(), t.object->rotation());
  // A car put down somewhere else starts there at rest.
  if (RigidBody* rb = v->get<RigidBody>()) {
    rb->velocity = {};
    rb->angularVelocity = {};
  }
  return Outcome::Done;
}

// ---------------------------------------------------------------- run loop

ScenarioRunner::Outcome ScenarioRunner::stepFrame() {
  applyDriving();
  if (!host_.step) {
    engine_.step(host_.frameSeconds);
  } else if (!host_.step()) {
    message_ = "the window was closed";
    return Outcome::Stopped;
  }
  if (!engine_.contentError().empty()) {
    message_ = engine_.contentError();
    return Outcome::ContentError;
  }
  return Outcome::Done;
}

ScenarioRunner::Outcome ScenarioRunner::runCommand(const Cmd& c) {
  switch (c.kind) {
    case Cmd::Kind::Wait:
    case Cmd::Kind::WaitFor:
      // Goes on frame by frame in tick().
      active_ = std::make_unique<Passing>();
      active_->cmd = &c;
      active_->limit = std::llround(c.seconds / host_.frameSeconds);
      return Outcome::Done;
    case Cmd::Kind::Expect: {
      std::string found;
      return expectResult(c, evaluate(c.cond, found) == Check::Holds, found);
    }
    case Cmd::Kind::Press: return press(c);
    case Cmd::Kind::Down: return pressArea(c, true);
    case Cmd::Kind::Up: return pressArea(c, false);
    case Cmd::Kind::Drive: return drive(c);
    case Cmd::Kind::Goto: return goTo(c);
    case Cmd::Kind::Teleport: return teleport(c);
    case Cmd::Kind::Set:
      try {
        engine_.store().setInt(c.key, c.intValue);
      } catch (const std::exception& e) {
        return fail(c, e.what());
      }
      return Outcome::Done;
    case Cmd::Kind::SetField: return setField(c);
    case Cmd::Kind::Call: return call(c);
    case Cmd::Kind::AdsPlacement:
    case Cmd::Kind::AdsUnit:
    case Cmd::Kind::AdsLatency:
    case Cmd::Kind::AdsShow:
    case Cmd::Kind::AdsViewer: return ads(c);
    case Cmd::Kind::Net: engine_.device().reachable = c.flag; return Outcome::Done;
    case Cmd::Kind::Memory: engine_.device().systemMemoryMB = c.intValue; return Outcome::Done;
    case Cmd::Kind::App: engine_.device().setAppForeground(c.flag); return Outcome::Done;
    case Cmd::Kind::Analytics:
      if (!engine_.analytics) unsupported(c, "this build has no analytics service");
      else engine_.analytics->setFailing(c.flag);
      return Outcome::Done;
    case Cmd::Kind::Screenshot: {
      if (!host_.screenshot) {
        trace_.write({"screenshot", c.key + " skipped (headless)", {{"file", c.key}}});
        return Outcome::Done;
      }
      std::string error;
      if (!host_.screenshot(c.key, error)) return fail(c, error);
      trace_.write({"screenshot", c.key, {{"file", c.key}}});
      return Outcome::Done;
    }
    case Cmd::Kind::Mark: trace_.mark(c.key); return Outcome::Done;
    case Cmd::Kind::Seed:
      // Applied before the first scene when the run could; otherwise from here on.
      if (!(inSetup_ && host_.seededAtStart)) engine_.device().seed(c.seed);
      return Outcome::Done;
    case Cmd::Kind::Controls: return controls(c);
    case Cmd::Kind::AdsClose:
      if (!engine_.ads) unsupported(c, "this build has no test ad network");
      else engine_.ads->closeFullScreen();
      return Outcome::Done;
    case Cmd::Kind::AdsClick: return clickBanner(c);
    case Cmd::Kind::Show: return showObject(c, true);
    case Cmd::Kind::Hide: return showObject(c, false);
  }
  return Outcome::Done;
}

// A scene loads at the end of a frame and starts at the beginning of the
// next: `waitfor scene` ends there, inside that frame, after its objects'
// start-up and before its updates, and the commands up to the next one that
// lets time pass run there too, as a player's first tap would meet the scene.
bool ScenarioRunner::tickWaitFor(Outcome& out) {
  Passing& p = *active_;
  const Cmd& c = *p.cmd;
  const bool scene = c.cond.kind == Cond::Kind::Scene;
  std::string found;
  Check k = evaluate(c.cond, found);
  if (k == Check::Holds) return endPassing(out, expectResult(c, true, ""), false);
  if (k == Check::Error && !scene) return endPassing(out, expectResult(c, false, found), false);
  if (p.n >= p.limit) return endPassing(out, expectResult(c, false, "after " + num(c.seconds) + " s: " + found), false);
  bool met = false;
  Outcome inside = Outcome::Done;
  if (scene)
    engine_.setSceneStartHook([&] {
      std::string ignored;
      if (evaluate(c.cond, ignored) != Check::Holds) return;
      met = true;
      engine_.setSceneStartHook(nullptr);
      inside = expectResult(c, true, "");
      if (inside == Outcome::Done) inside = runUntilTimePasses();
      applyDriving();  // a drive given here holds from this frame on
    });
  Outcome o = stepFrame();
  if (scene) engine_.setSceneStartHook(nullptr);
  if (met) return endPassing(out, inside != Outcome::Done ? inside : o, true);
  if (o != Outcome::Done) return endPassing(out, o, true);
  ++p.n;
  return true;
}

bool ScenarioRunner::tick(Outcome& out) {
  const Cmd& c = *active_->cmd;
  if (c.kind == Cmd::Kind::Goto) return tickGoto(out);
  if (c.kind == Cmd::Kind::WaitFor) return tickWaitFor(out);
  // wait
  if (active_->n >= active_->limit) return endPassing(out, Outcome::Done, false);
  if (Outcome o = stepFrame(); o != Outcome::Done) return endPassing(out, o, true);
  ++active_->n;
  return true;
}

ScenarioRunner::Outcome ScenarioRunner::runUntilTimePasses() {
  while (next_ < end_ && !scenario_.commands[next_].passesTime())
    if (Outcome o = runCommand(scenario_.commands[next_++]); o != Outcome::Done) return o;
  return Outcome::Done;
}

bool ScenarioRunner::proceed(size_t to, Outcome& out) {
  end_ = to;
  for (;;) {
    if (active_) {
      Outcome o = Outcome::Done;
      const bool stepped = tick(o);
      if (!active_ && o != Outcome::Done) {
        out = o;
        return false;
      }
      if (stepped) return true;
      continue;
    }
    if (next_ >= end_) {
      out = Outcome::Done;
      return false;
    }
    inSetup_ = next_ < setupEnd_;
    Outcome o = runCommand(scenario_.commands[next_++]);
    inSetup_ = false;
    if (o != Outcome::Done) {
      out = o;
      return false;
    }
  }
}

ScenarioRunner::Outcome ScenarioRunner::runSetup() {
  Outcome o = Outcome::Done;
  next_ = 0;
  proceed(setupEnd_, o);  // nothing before the first time-passing command steps a frame
  return o;
}

bool scenarioSeed(const Scenario& s, uint32_t& seed) {
  for (const Cmd& c : s.commands) {
    if (c.passesTime()) break;
    if (c.kind == Cmd::Kind::Seed) {
      seed = c.seed;
      return true;
    }
  }
  return false;
}
ScenarioRunner::Outcome ScenarioRunner::runRest() {
  Outcome o = Outcome::Done;
  next_ = setupEnd_;
  while (proceed(scenario_.commands.size(), o)) {
  }
  return o;
}

bool ScenarioRunner::advance() {
  if (ended_) return false;
  if (proceed(scenario_.commands.size(), outcome_)) return true;
  ended_ = true;
  return false;
}

}  // namespace farm
