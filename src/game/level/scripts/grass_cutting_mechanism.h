// On the grass cutter's trigger volume: mows standing grass, and at each
// cutting marker adds 2 % to the plough bar and plays the cutting clip, at
// most once in any 3 s.
//
// Hook order: trigger enter events and the delayed `EnableBoolAgain`.
#pragma once
#include <string>

#include "platform/core/behaviour.h"

namespace farm {

class Animation;

class GrassCuttingMechanism : public Behaviour {
 public:
  Ref<Animation> grassCuttingAnimation;
  std::string animationName;          // the cutting clip
  bool readyForAnimationPlay = true;  // the clip may be started

  void onTriggerEnter(Object& other) override;
  // Delayed step: the clip may start again.
  void EnableBoolAgain();
  static void bind();
};

}  // namespace farm
