// Opens the gameplay controller's gift panel when a level's own animation
// event or control calls `EnablePanel`.
//
// Hook order: onStart takes the gameplay controller; nothing else runs on its own.
#pragma once
#include "platform/core/behaviour.h"

namespace farm {

class GameManager;

class TriggerObjectInGame : public Behaviour {
 public:
  Ref<GameManager> gameManager;  // taken at start

  void onStart() override;
  // Bound by the level to an animation event or a control.
  void EnablePanel();

  static void bind();
};

}  // namespace farm
