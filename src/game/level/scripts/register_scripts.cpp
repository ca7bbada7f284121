// The level scripting classes: set-up and trigger routing, checkpoints, field
// and grass machines, cut scenes and scenery.
#include "game/level/scripts/animals_sound_play.h"
#include "game/level/scripts/attached_tractor_tools.h"
#include "game/level/scripts/check_point_manager.h"
#include "game/level/scripts/cut_scene_level_six_work.h"
#include "game/level/scripts/field_ploughing_script.h"
#include "game/level/scripts/final_cam_script.h"
#include "game/level/scripts/grass_collecting_check_point_manager.h"
#include "game/level/scripts/grass_cutting_event_trigger.h"
#include "game/level/scripts/grass_cutting_mechanism.h"
#include "game/level/scripts/grass_picker_event_trigger.h"
#include "game/level/scripts/grass_staking_script.h"
#include "game/level/scripts/level_manager.h"
#include "game/level/scripts/level_nine_cut_scene_b_scripts.h"
#include "game/level/scripts/next_objective_check.h"
#include "game/level/scripts/object_tags.h"
#include "game/level/scripts/patrol.h"
#include "game/level/scripts/player_collisions_detector.h"
#include "game/level/scripts/seeding_machine_trigger.h"
#include "game/level/scripts/set_partciles_on_and_off.h"
#include "game/level/scripts/skinned_mesh_movements.h"
#include "game/level/scripts/trigger_object_in_game.h"
#include "game/level/scripts/water_motor_trigger_script.h"
#include "game/register.h"

namespace farm {

// Makes the level scripts known to the registry: the object tags first, then one bind call per
// class, which, where shown, passes the class name as a string with its fields and methods. A new
// script class here needs its header included and its bind call added.
void registerLevelScriptTypes() {
  // Only entries of kAll are registered, so a tag constant declared without being added to that
  // array stays unknown and the scene loader refuses it.
  for (const char* tag : tags::kAll) Registry::global().addTag(tag);
  // set-up and trigger routing
  LevelManager::bind();
  PlayerCollisionsDetector::bind();
  NextObjectiveCheck::bind();
  AttachedTractorTools::bind();
  // checkpoints
  CheckPointManager::bind();
  GrassCollectingCheckPointManager::bind();
  TriggerObjectInGame::bind();
  // field work machines
  FieldPloughingScript::bind();
  SeedingMachineTrigger::bind();
  WaterMotorTriggerScript::bind();
  SetPartcilesOnAndOff::bind();
  // grass machines
  GrassCuttingMechanism::bind();
  GrassCuttingEventTrigger::bind();
  // Binds EnableAgain and AfterFader under the same strings its invoke calls pass, so rename them
  // in both places.
  GrassPickerEventTrigger::bind();
  // EnableGrassLog is bound for animation events and controls; the picker instead shows every
  // grassLogs entry itself after the third row end.
  GrassStakingScript::bind();
  // cut scenes and scenery
  CutSceneLevelSixWork::bind();
  LevelNineCutSceneBScripts::bind();
  // FinalCamClearView is bound separately, in registerLevelTypes.
  FinalCamScript::bind();
  AnimalsSoundPlay::bind();
  Patrol::bind();
  SkinnedMeshMovements::bind();
}

}  // namespace farm
