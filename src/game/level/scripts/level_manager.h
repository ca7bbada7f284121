// The level set-up, one on each level root. When the level starts it takes
// the gameplay controller, plays the opening cut scene or starts the
// countdown, sets sky, clouds and rain, fits the tools the tractor starts
// with and shows the level's counter panels. It holds the level's finish
// point and the grass logs that the grass cutter drops one by one.
//
// Hook order: onCreate registers the first level set-up as `instance` (a later
// one stays, unregistered); onStart runs the set-up once, after the gameplay
// controller's start-up has shown the level; the rest runs from its delayed
// calls and from the grass cutting event.
#pragma once
#include <vector>

#include "platform/core/behaviour.h"

namespace farm {

class GameManager;
class SkyMaterial;

class LevelManager : public Behaviour {
 public:
  Ref<SkyMaterial> skyBoxForThisLevel;     // none keeps the scene's sky
  Ref<Object> cloudParticlesForThisLevel;  // shown at start; none = no clouds
  Ref<Object> rainParticlesForThisLevel;   // shown after startRainAfter; none = no rain
  int startRainAfter = 0;                  // seconds
  std::vector<Ref<Object>> allGrassLogs;   // dropped in order by the grass cutter
  int currentGrassLogNumber = 0;           // next log to drop; advanced by the dropper
  bool isSacksCollectPanelLevel = false;
  bool isFertilizerCollectPanel = false;
  Ref<GameManager> gameManager;            // taken at start
  bool needGrassCuttingMachineAtStart = false;
  bool needTrolleyAtStart = false;
  Ref<Object> startCutScene;               // none = the level starts at once
  int cutSceneTime = 0;                    // seconds
  Ref<Object> finshPointForLevel;          // revealed by the sack and bag counters

  // The level set-up of the running level.
  static Ref<LevelManager> instance;

  void onCreate() override;
  void onStart() override;

  // Drops log `currentGrassLogNumber` at the placement and leaves it on the
  // field; the caller advances the number.
  void SetGrassLogsPosition(Object& placement);
  // Delayed steps.
  void AfterFirstCutScene();
  void StartRainAfterTime();

  static void bind();
};

}  // namespace farm
