// On the grass cutter: drops the level's next grass log at the drop point
// when the level's animation event or control calls `DropGrassLog`.
//
// Hook order: onStart takes the level set-up; nothing else runs on its own.
#pragma once
#include "platform/core/behaviour.h"

namespace farm {

class LevelManager;

class GrassCuttingEventTrigger : public Behaviour {
 public:
  Ref<LevelManager> levelManager;      // taken at start when there is one
  Ref<Object> spawnPointForGrassLogs;  // the drop point

  void onStart() override;
  // Drops one log and moves on to the next; without a level set-up, nothing.
  void DropGrassLog();
  static void bind();
};

}  // namespace farm
