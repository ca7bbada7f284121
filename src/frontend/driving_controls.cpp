/*
 * Turns touches and keys into driving input along two separate paths. In the first, the layout
 * step places the parts that hit tests and painting read, pointer events record which part each
 * pointer holds, and a per-frame step turns those holds, the keys and the tilt into numbers on the
 * driving UI. In the second, keys press the scene's own buttons, and a record of which key holds
 * which button decides when each press ends. Both need their apply step to run every frame, since
 * the wheel's return and the release of hidden buttons happen there.
 */
#include "frontend/driving_controls.h"

#include <algorithm>
#include <cmath>

#include "app/driving_buttons.h"
#include "app/recorder.h"
#include "frontend/ui_painter.h"
#include "platform/ads_sdk/ad_network.h"
#include "platform/core/engine.h"
#include "platform/ui/ui.h"
#include "platform/vehicle/vehicle.h"

namespace farm {

void DrivingControls::layout(ControlScheme scheme, const CanvasFit& fit) {
  scheme_ = scheme;
  // Clear of a notch or a rounded corner: placed in what the insets leave.
  const float x0 = fit.safeLeft, w = fit.width - fit.safeRight, h = fit.height - fit.safeBottom;
  left_ = {x0 + 95, h - 105, 62};
  right_ = {x0 + 250, h - 105, 62};
  // The wheel spans x0+50 to x0+300 and so lies over both arrows; the hit test and the painting
  // pick one or the other by scheme.
  wheel_ = {x0 + 175, h - 170, 125};
  brake_ = {w - 285, h - 170, 100, 130};
  gas_ = {w - 160, h - 215, 110, 175};
}

DrivingControls::Part DrivingControls::partAt(float x, float y) const {
  if (gas_.contains(x, y)) return Part::Gas;
  if (brake_.contains(x, y)) return Part::Brake;
  switch (scheme_) {
    case ControlScheme::TouchButtons:
      if (left_.contains(x, y)) return Part::Left;
      if (right_.contains(x, y)) return Part::Right;
      break;
    case ControlScheme::SteeringWheel:
      if (wheel_.contains(x, y)) return Part::Wheel;
      break;
    case ControlScheme::Tilt: break;  // the pedals only: the device's tilt steers
  }
  return Part::None;
}

// Each pointer id holds its own part, so one finger can steer while another is on a pedal. The
// angle is stored for any part but only read for the wheel.
bool DrivingControls::down(long long id, float x, float y) {
  Part p = partAt(x, y);
  if (p == Part::None) return false;
  Pointer ptr;
  ptr.part = p;
  ptr.lastAngle = std::atan2(y - wheel_.y, x - wheel_.x) * kRadToDeg;
  pointers_[id] = ptr;
  return true;
}

void DrivingControls::move(long long id, float x, float y) {
  auto it = pointers_.find(id);
  if (it == pointers_.end()) return;
  Pointer& p = it->second;
  if (p.part == Part::Wheel) {
    // Turn the wheel by how far the pointer went round the hub.
    float a = std::atan2(y - wheel_.y, x - wheel_.x) * kRadToDeg;
    // Angles jump at ±180 behind the hub: going from 170 to -170 gives -340, which the loops below
    // bring to +20. With y pointing down, clockwise is positive, so a right turn is too.
    float d = a - p.lastAngle;
    while (d > 180) d -= 360;
    while (d < -180) d += 360;
    // Updated even when the wheel is at its lock, so dragging back turns it at once instead of
    // first undoing the excess.
    p.lastAngle = a;
    wheelDeg_ = std::clamp(wheelDeg_ + d, -kWheelLockDeg, kWheelLockDeg);
  } else if (partAt(x, y) != p.part) {
    // The entry stays in the map as None until the pointer goes up. Wheel drags never get here, so
    // they carry on outside the wheel's circle.
    p.part = Part::None;  // slid off a button: it lets go (slide back on does not re-press)
  }
}

void DrivingControls::up(long long id) { pointers_.erase(id); }
void DrivingControls::releaseAll() { pointers_.clear(); }

bool DrivingControls::held(Part part) const {
  for (const auto& [id, p] : pointers_)
    if (p.part == part) return true;
  return false;
}

void DrivingControls::apply(DrivingUI& ui, const Keys& keys, float tilt, float dt) {
  // The wheel springs back to centre when let go.
  if (!held(Part::Wheel)) {
    // 360 degrees a second: full lock at 135 is back in 0.375 s. The max and min stop it at 0
    // instead of swinging past.
    float back = 360.0f * dt;
    wheelDeg_ = wheelDeg_ > 0 ? std::max(0.0f, wheelDeg_ - back) : std::min(0.0f, wheelDeg_ + back);
  }
  // Gas and brake held together cancel to 0.
  ui.touchThrottle = (held(Part::Gas) ? 1.0f : 0.0f) - (held(Part::Brake) ? 1.0f : 0.0f);
  ui.touchSteer = scheme_ == ControlScheme::TouchButtons ? (held(Part::Right) ? 1.0f : 0.0f) - (held(Part::Left) ? 1.0f : 0.0f) : 0.0f;
  ui.wheelSteer = wheelDeg_ / kWheelLockDeg;
  ui.tilt = std::clamp(tilt, -1.0f, 1.0f);
  ui.keyThrottle = (keys.up ? 1.0f : 0.0f) - (keys.down ? 1.0f : 0.0f);
  ui.keySteer = (keys.right ? 1.0f : 0.0f) - (keys.left ? 1.0f : 0.0f);
}

void DrivingControls::paint(ImDrawList* dl, float k) const {
  auto button = [&](const Circle& c, bool on, float angle) {
    ImVec2 centre(c.x * k, c.y * k);
    dl->AddCircleFilled(centre, c.r * k, rgba(Vec3{0.1f, 0.1f, 0.12f}, on ? 0.7f : 0.45f), 40);
    dl->AddCircle(centre, c.r * k, rgba(Vec3{1, 1, 1}, 0.7f), 40, 3 * k);
    float r = c.r * 0.5f * k;
    // A corner at an angle from the tip's direction; 2.3 radians is about 132 degrees, which puts
    // the other two corners behind the tip.
    auto at = [&](float a, float rr) { return ImVec2(centre.x + std::cos(angle + a) * rr, centre.y + std::sin(angle + a) * rr); };
    dl->AddTriangleFilled(at(0, r), at(2.3f, r), at(-2.3f, r), rgba(Vec3{1, 1, 1}, on ? 1.0f : 0.85f));
  };
  auto pedal = [&](const Rect2& r, bool on, Vec3 colour, int ribs) {
    ImVec2 p0(r.x * k, r.y * k), p1((r.x + r.w) * k, (r.y + r.h) * k);
    dl->AddRectFilled(p0, p1, rgba(colour * (on ? 0.7f : 1.0f), 0.85f), 14 * k);
    dl->AddRect(p0, p1, rgba(Vec3{1, 1, 1}, 0.7f), 14 * k, 0, 3 * k);
    int n = ribs;
    for (int i = 0; i < n; ++i) {
      // Ribs split the height evenly: three sit at 1/4, 1/2 and 3/4.
      float y = p0.y + (p1.y - p0.y) * (static_cast<float>(i) + 1) / static_cast<float>(n + 1);
      dl->AddLine(ImVec2(p0.x + 16 * k, y), ImVec2(p1.x - 16 * k, y), rgba(Vec3{0, 0, 0}, 0.35f), 5 * k);
    }
  };
  pedal(brake_, held(Part::Brake), {0.75f, 0.2f, 0.2f}, 3);
  pedal(gas_, held(Part::Gas), {0.25f, 0.65f, 0.25f}, 5);
  switch (scheme_) {
    case ControlScheme::TouchButtons:
      button(left_, held(Part::Left), 3.14159265f);
      button(right_, held(Part::Right), 0);
      break;
    case ControlScheme::SteeringWheel: paintWheel(dl, k); break;
    case ControlScheme::Tilt: break;
  }
}

void DrivingControls::paintWheel(ImDrawList* dl, float k) const {
  ImVec2 c(wheel_.x * k, wheel_.y * k);
  float r = wheel_.r * k;
  ImU32 rim = rgba(Vec3{0.12f, 0.12f, 0.14f}, 0.85f);
  dl->AddCircle(c, r * 0.88f, rim, 48, r * 0.18f);
  float a = wheelDeg_ * kDegToRad;
  for (float spoke : {0.0f, 1.5707963f, 3.14159265f}) {  // spokes left, right and down
    float sa = spoke + a;
    dl->AddLine(c, ImVec2(c.x + std::cos(sa) * r * 0.8f, c.y + std::sin(sa) * r * 0.8f), rim, r * 0.12f);
  }
  dl->AddCircleFilled(c, r * 0.22f, rgba(Vec3{0.25f, 0.25f, 0.28f}, 0.95f), 24);
  // Straight up is -90 degrees because y points down, so this mark is at the top when the wheel is
  // centred.
  float top = -1.5707963f + a;
  dl->AddCircleFilled(ImVec2(c.x + std::cos(top) * r * 0.88f, c.y + std::sin(top) * r * 0.88f), r * 0.09f,
                      rgba(Vec3{0.95f, 0.75f, 0.2f}, 1), 16);
}

// ---------------------------------------------------------------- keys on the button vehicles

bool ButtonKeys::release(int role, Recorder* recorder) {
  PressArea* area = held_[role].get();
  // Cleared before the search below, or this slot would match itself and the press would never
  // end.
  held_[role] = {};
  if (!area) return false;
  for (const auto& other : held_)
    if (other.get() == area) return false;  // a button of two roles stays held for the other key
  if (!area->pressed()) return false;
  if (recorder) recorder->pressEnd(*area);
  area->pressEnd();
  return true;
}

bool ButtonKeys::apply(Engine& e, const DrivingControls::Keys& keys, Recorder* recorder) {
  const bool want[3] = {keys.up, keys.left, keys.right};
  bool ran = false;
  // Releases first: a hidden button lets go as it would under a finger.
  for (int i = 0; i < 3; ++i) {
    PressArea* area = held_[i].get();
    if (area && (!want[i] || !area->object().activeInHierarchy())) ran |= release(i, recorder);
  }
  bool newlyDown = false;
  for (int i = 0; i < 3; ++i) newlyDown |= want[i] && !down_[i];
  // Noted before the early returns, so a key that stays down counts as new for one frame only and
  // the button lookup is not repeated each frame.
  std::copy(std::begin(want), std::end(want), std::begin(down_));
  if (!newlyDown) return ran;
  const DrivingButtons found = findDrivingButtons(e, nullptr);
  if (!found.any()) return ran;
  const Ref<PressArea>* byRole[3] = {&found.forward, &found.left, &found.right};
  const bool adUp = e.ads && e.ads->fullScreenShowing();
  for (int i = 0; i < 3; ++i) {
    PressArea* area = byRole[i]->get();
    // Tests the keys held, not just the new one: if up was held while its button was unavailable,
    // pressing left later tries forward again too.
    if (!want[i] || held_[i].get() || !area || adUp || !area->enabled() || !area->interactable) continue;
    bool heldByKey = false;
    // When two roles share one button, the second key only joins the hold and no second press
    // begins.
    for (const auto& other : held_) heldByKey |= other.get() == area;
    if (!heldByKey) {
      if (area->pressed()) continue;  // a finger has it: the key leaves it alone
      if (recorder) recorder->pressBegin(*area);
      area->pressBegin();
      ran = true;
    }
    held_[i] = Ref<PressArea>(area);
  }
  return ran;
}

bool ButtonKeys::releaseAll(Recorder* recorder) {
  bool ran = false;
  for (int i = 0; i < 3; ++i) ran |= release(i, recorder);
  // A key still down at the next apply then counts as newly pressed and can take its button again.
  for (bool& d : down_) d = false;
  return ran;
}

}  // namespace farm
