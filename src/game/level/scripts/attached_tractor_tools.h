// The tool holder on a tractor: the machines, trolley and loads that level
// behaviours attach by showing them. All start hidden.
//
// Hook order: onCreate registers the first holder as `instance`; a later one
// destroys its own object. Nothing else runs on its own.
#pragma once
#include "platform/core/behaviour.h"

namespace farm {

class AttachedTractorTools : public Behaviour {
 public:
  Ref<Object> grassCuttingMachine;     // level set-up or a checkpoint
  Ref<Object> grassCollectingMachine;  // the grass collecting checkpoint
  Ref<Object> seedingMachine;          // a checkpoint
  Ref<Object> wheelPileInSeedingMachine;  // the seed-filling cut scene's end
  Ref<Object> tractorTrolley;          // level set-up
  Ref<Object> hayRolls;                // a checkpoint

  // The tool holder of the running gameplay scene.
  static Ref<AttachedTractorTools> instance;

  void onCreate() override;
  static void bind();
};

}  // namespace farm
