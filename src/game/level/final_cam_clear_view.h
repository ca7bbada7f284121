// Keeps the final camera's view of the vehicle clear: when a gate post, a wall
// or a tree stands between the circling camera and the vehicle, the view
// drawn through the camera rises, eased and never back down, until it looks
// over it, still aimed at the vehicle. Only the drawn view rises (the camera's
// view shift): the camera object itself keeps the circle its own script gives
// it, at its height and distance.
//
// Hook order: onEnable takes the scenery near the vehicle (once per showing)
// and drops any earlier rise; every onLateFrame, after the circling step of
// the frame, the sight line is tested from the drawn eye, the rise grown
// towards the least height that clears it, and the drawn view set anew;
// onDisable gives the camera back its own view.
#pragma once
#include <vector>

#include "platform/core/behaviour.h"

namespace farm {

class FinalCamClearView : public Behaviour {
 public:
  Ref<Object> player;       // empty: the player of the final camera on this object
  float maxRise = 10;       // metres the camera may rise in all
  float riseSpeed = 4;      // metres per second of game time
  float rise = 0;           // metres the drawn view stands above the camera, this showing

  void onEnable() override;
  void onLateFrame() override;
  void onDisable() override;
  static void bind();

 private:
  struct Box {
    Vec3 lo, hi;
  };
  Object* subject();
  bool blocked(Vec3 eye, Vec3 at) const;
  // The drawn view: `rise` over the camera, aimed at `who`; the camera's own without one.
  void showRise(const Object* who);
  std::vector<Box> scenery_;  // shown solid shapes near the vehicle, world boxes
  struct Branch {
    Object* const* next;
    Object* const* end;
  };
  std::vector<Branch> walk_;  // onEnable's walk of the scene
};

}  // namespace farm
