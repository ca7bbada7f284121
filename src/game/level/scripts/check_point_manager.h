// A checkpoint: the trigger volume at the end of an objective. When the
// player's vehicle drives in it plays the seed-filling cut scene, or a
// level-ending cut scene, or fades the screen and then fits the vehicle with
// the next tool, moves it on and shows the next objective.
//
// Hook order: onStart takes the gameplay controller; then trigger enter
// events and the delayed steps, which still run after the checkpoint has
// hidden itself.
#pragma once
#include "platform/core/behaviour.h"

namespace farm {

class GameManager;

class CheckPointManager : public Behaviour {
 public:
  bool isLastCheckPoint = false;  // the vehicle stays stopped after the tools step
  // The tool the tools step shows: the first flag set, in this order.
  bool enableGrassCuttingMachine = false;
  bool enableSeedingMachine = false;
  bool enableFertilizerBagsForDrop = false;
  bool enableFarmersForDrop = false;
  bool enableHayRoll = false;
  Ref<GameManager> gameManager;  // taken at start
  Ref<Object> cutScene;          // set: a level-ending cut-scene checkpoint
  int cutSceneTime = 0;          // seconds
  Ref<Object> spawnPointAfterTrigger;     // optional: where the tools step puts the vehicle
  Ref<Object> nextObjectiveAfterTrigger;  // optional: shown by the tools step
  bool isSeedingMachineTrigger = false;   // the seed-filling checkpoint
  Ref<Object> seedingMachineCutScene;
  int seedingMachineCutSceneTime = 0;     // seconds
  bool enableSeedFillAfterCutScene = false;  // show the seed heap after that cut scene
  Ref<Object> playerSpawnAfterSeedingCutScene;
  Ref<Object> nextObjective;  // shown after the seed-filling cut scene

  void onStart() override;
  void onTriggerEnter(Object& other) override;

  // Delayed steps.
  void AfterSeedFillingCutScene();
  void AfterCutScene();
  void CheckForEnablingTools();

  static void bind();

 private:
  // Shows the tool of the first flag set; a missing tool object shows nothing
  // and no later flag is tried.
  void EnableTool();
};

}  // namespace farm
