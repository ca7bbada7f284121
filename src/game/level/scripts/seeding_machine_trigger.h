// On the seeding machine's trigger volume: sows each spot it passes over once
// (0.5 % of the plough bar each) and shows the sowing effect while over the field.
//
// Hook order: onStart takes the gameplay controller; then trigger enter and
// leave events.
#pragma once
#include "platform/core/behaviour.h"

namespace farm {

class GameManager;

class SeedingMachineTrigger : public Behaviour {
 public:
  Ref<GameManager> gameManager;  // taken at start
  Ref<Object> particles;         // the sowing effect

  void onStart() override;
  void onTriggerEnter(Object& other) override;
  void onTriggerLeave(Object& other) override;
  static void bind();
};

}  // namespace farm
