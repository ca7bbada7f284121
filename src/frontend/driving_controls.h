// The on-screen driving controls of the vehicle kit's driving UI, drawn
// while its object is shown: arrows and pedals (touch scheme), a steering
// wheel dragged round its hub with pedals (wheel scheme), or pedals with the
// device's tilt (tilt scheme). Keys drive in every scheme, and on the
// animal-drawn vehicles they hold those vehicles' own three buttons.
#pragma once
#include <map>

#include <imgui.h>

#include "frontend/ui_layout.h"
#include "platform/core/ref.h"
#include "platform/vehicle/vehicle.h"

namespace farm {

class DrivingUI;
class Engine;
class PressArea;
class Recorder;

class DrivingControls {
 public:
  enum class Part { None, Left, Right, Gas, Brake, Wheel };
  struct Keys {
    bool up = false, down = false, left = false, right = false;
  };

  // Scheme and canvas for this frame.
  void layout(ControlScheme scheme, const CanvasFit& fit);
  // The control part at a canvas point (none outside the drawn controls).
  Part partAt(float x, float y) const;
  // Pointer events in canvas units; down() returns true when a part took it.
  bool down(long long id, float x, float y);
  void move(long long id, float x, float y);
  void up(long long id);
  void releaseAll();

  // Writes the inputs into the driving UI. `tilt` is the device's sideways
  // tilt in -1..1 (0 without an accelerometer).
  void apply(DrivingUI& ui, const Keys& keys, float tilt, float dt);
  void paint(ImDrawList* dl, float scale) const;

  float wheelAngle() const { return wheelDeg_; }  // degrees, right positive
  static constexpr float kWheelLockDeg = 135;       // full steer at this turn

 private:
  struct Circle {
    float x, y, r;
    bool contains(float px, float py) const { return (px - x) * (px - x) + (py - y) * (py - y) <= r * r; }
  };
  bool held(Part p) const;
  void paintWheel(ImDrawList* dl, float scale) const;
  ControlScheme scheme_ = ControlScheme::TouchButtons;
  Circle left_{}, right_{}, wheel_{};
  Rect2 gas_{}, brake_{};
  struct Pointer {
    Part part = Part::None;
    float lastAngle = 0;  // wheel drags: the pointer's angle round the hub, degrees
  };
  std::map<long long, Pointer> pointers_;
  float wheelDeg_ = 0;
};

// The driving keys on a vehicle that has only on-screen buttons (the ox
// plough, the animal cart): up holds the forward button, left and right the
// turn buttons, as fingers on them would; down holds nothing (they do not
// reverse). A key presses a button only if it is shown, enabled and
// interactable, and lets go only of what it pressed, so a finger already on
// the button keeps it. The buttons are looked up when a key goes down.
class ButtonKeys {
 public:
  // Once a frame with the keys held now (none while a full-screen ad is up).
  // The recorder hears of each press and release first. True when a press
  // began or ended.
  bool apply(Engine& e, const DrivingControls::Keys& keys, Recorder* recorder);
  // Lets go of every button a key holds (focus lost).
  bool releaseAll(Recorder* recorder);

 private:
  bool release(int role, Recorder* recorder);
  Ref<PressArea> held_[3];  // forward, left, right: the button each key holds
  bool down_[3] = {};       // the keys held last frame
};

}  // namespace farm
