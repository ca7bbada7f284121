// Driving the player's vehicle: a held drive, a goto towards a goal and a
// teleport, on a car's inputs or on the held buttons of an animal-drawn one.
#include <cmath>

#include "app/driving_buttons.h"
#include "app/scenario_runner.h"
#include "app/scenario_runner_internal.h"
#include "app/trace_log.h"
#include "platform/core/engine.h"
#include "platform/physics/physics.h"
#include "platform/ui/ui.h"
#include "platform/vehicle/vehicle.h"

namespace farm {

using namespace scenario_detail;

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

Object* ScenarioRunner::commandVehicle(const Cmd& c, Outcome& done) {
  if (!vehicleSupported()) {
    unsupported(c, "this build has no gameplay controller with a player vehicle");
    done = Outcome::Done;
    return nullptr;
  }
  std::string why;
  Object* v = vehicle(why);
  if (!v) done = fail(c, why);
  return v;
}

ScenarioRunner::Outcome ScenarioRunner::drive(const Cmd& c) {
  Outcome done = Outcome::Done;
  Object* v = commandVehicle(c, done);
  if (!v) return done;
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
  Outcome done = Outcome::Done;
  Object* v = commandVehicle(c, done);
  if (!v) return done;
  CarController* car0 = findInSubtree<CarController>(*v);
  if (!car0 && !findButtons(*v)) {
    unsupported(c, "the vehicle " + v->path() + " has no car controller and no driving buttons");
    return Outcome::Done;
  }
  Target t;
  std::string why;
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
  Outcome done = Outcome::Done;
  Object* v = commandVehicle(c, done);
  if (!v) return done;
  Target t;
  std::string why;
  if (!resolve(c.ref, t, why)) return fail(c, why);
  v->setPositionAndRotation(t.object->position(), t.object->rotation());
  // A car put down somewhere else starts there at rest.
  if (RigidBody* rb = v->get<RigidBody>()) {
    rb->velocity = {};
    rb->angularVelocity = {};
  }
  return Outcome::Done;
}

}  // namespace farm
