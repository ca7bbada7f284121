// The grass-collecting checkpoint: fades the screen, then fits the grass
// collecting machine, tunes camera and controls for it, moves the vehicle to
// the first row and hides itself.
//
// Hook order: onStart takes the gameplay controller; then trigger enter
// events and the delayed `OffItems`.
#pragma once
#include "platform/core/behaviour.h"

namespace farm {

class GameManager;

class GrassCollectingCheckPointManager : public Behaviour {
 public:
  Ref<Object> spawnPointAfterPickUp;  // where the vehicle is put
  Ref<GameManager> gameManager;       // taken at start
  Ref<Object> objectToEnable;         // the next objective

  void onStart() override;
  void onTriggerEnter(Object& other) override;
  // Delayed step: fit the machine, then hide the checkpoint.
  void OffItems();

  static void bind();
};

}  // namespace farm
