// On the grass picker's trigger volume: picks up grass logs, and at the end
// of each row fades the vehicle to the start of the next; the third row end
// completes the stack and shows the next objective.
//
// Hook order: trigger enter events and the delayed `EnableAgain` and `AfterFader`.
#pragma once
#include <string>
#include <vector>

#include "platform/core/behaviour.h"

namespace farm {

class Animation;
class GrassStakingScript;

class GrassPickerEventTrigger : public Behaviour {
 public:
  Ref<Animation> grassPickerAnimationObject;
  std::string animationName;       // the picking clip
  bool readyForAnimation = true;   // the clip may be started
  Ref<GrassStakingScript> grassStakingScript;  // the level's stack
  int spawnIndex = 0;              // row ends handled so far
  std::vector<Ref<Object>> spawnPoints;  // after the first, second and third row end
  Ref<Object> nextObjective;       // optional: shown when the third row is done
  Ref<Object> objectToOff;         // hidden when the third row is done

  void onTriggerEnter(Object& other) override;
  // Delayed steps.
  void EnableAgain();
  void AfterFader();
  static void bind();
};

}  // namespace farm
