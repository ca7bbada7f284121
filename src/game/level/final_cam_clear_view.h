// Keeps the final camera's view of the vehicle clear: when a gate post, a wall
// or a tree stands between the circling camera and the vehicle, the camera
// rises, eased and never back down, until it looks over it. It sits beside
// the final camera's own circling and only adds height to it.
//
// Hook order: onEnable takes the scenery near the vehicle (once per showing);
// every onLateFrame, after the circling step of the frame, the sight line is
// tested and the camera raised towards the least height that clears it.
#pragma once
#include <vector>

#include "platform/core/behaviour.h"

namespace farm {

class FinalCamClearView : public Behaviour {
 public:
  Ref<Object> player;       // empty: the player of the final camera on this object
  float maxRise = 10;       // metres the camera may rise in all
  float riseSpeed = 4;      // metres per second of game time
  float rise = 0;           // metres risen so far in this showing

  void onEnable() override;
  void onLateFrame() override;
  static void bind();

 private:
  struct Box {
    Vec3 lo, hi;
  };
  Object* subject();
  bool blocked(Vec3 eye, Vec3 at) const;
  std::vector<Box> scenery_;  // shown solid shapes near the vehicle, world boxes
  struct Branch {
    Object* const* next;
    Object* const* end;
  };
  std::vector<Branch> walk_;  // onEnable's walk of the scene
};

}  // namespace farm
