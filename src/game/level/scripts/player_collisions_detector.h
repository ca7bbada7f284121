// The trigger router on a player vehicle: turns the vehicle's contacts with
// tagged level objects into calls on the gameplay controller (finish point,
// sacks, fertilizer bags, gift boxes, field areas, the switch to the ox
// plough, field boundaries), and carries the loads shown on the vehicle.
//
// Hook order: onCreate registers the first detector as `instance` (a later
// one stays, unregistered); onStart takes the gameplay controller; then
// trigger enter and leave and collision begin events, and the delayed
// `MakeTheSwitch`.
#pragma once
#include <string>
#include <vector>

#include "platform/core/behaviour.h"

namespace farm {

class GameManager;
class Animation;
class RainCameraEffect;

class PlayerCollisionsDetector : public Behaviour {
 public:
  Ref<RainCameraEffect> thisPlayersCamera;  // enabled when it rains on a device with the memory for it
  Ref<GameManager> gameManager;             // taken at start
  Ref<Animation> animationObject;           // working animation in field areas; none = no animation
  std::string animationRunningName;         // clip on entering a field area
  std::string animationStoppingName;        // clip on leaving one; blank = stop
  Ref<Object> otherObject;                  // the switch trigger touched last
  std::vector<Ref<Object>> allSacks;        // entry k shown after the k-th sack
  std::vector<Ref<Object>> allFertilizerPackets;
  Ref<Object> fertilzerPacketFull;          // shown by a checkpoint
  Ref<Object> farmerForFieldDrop;           // shown by a checkpoint

  // The first detector created in the gameplay scene.
  static Ref<PlayerCollisionsDetector> instance;

  void onCreate() override;
  void onStart() override;
  void onTriggerEnter(Object& other) override;
  void onTriggerLeave(Object& other) override;
  void onCollisionBegin(Object& other) override;

  // Delayed step: the player continues on the ox plough at the next objective.
  void MakeTheSwitch();

  static void bind();
};

}  // namespace farm
