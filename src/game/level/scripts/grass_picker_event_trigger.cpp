#include "game/level/scripts/grass_picker_event_trigger.h"

#include "game/level/game_manager.h"
#include "game/level/scripts/grass_staking_script.h"
#include "game/level/scripts/object_tags.h"
#include "game/level/scripts/script_support.h"
#include "platform/media/media.h"

namespace farm {

namespace {
constexpr double kClipRearm = 3.0;      // seconds between two starts of the clip
constexpr double kRowEndDelay = 1.0;    // with the in-game fader's default length
constexpr int kLastRowEnd = 2;          // the third row end finishes the stack
}  // namespace

void GrassPickerEventTrigger::onTriggerEnter(Object& other) {
  if (other.compareTag(tags::kGrassLogs)) {
    other.setActive(false);  // picked up
    if (readyForAnimation) {
      grassPickerAnimationObject->play(animationName);
      readyForAnimation = false;
      invoke("EnableAgain", kClipRearm);
    }
  } else if (other.compareTag(tags::kLastInRow)) {
    GameManager& gm = *GameManager::instance;
    other.setActive(false);
    // The fader's end step is scheduled first and falls due with AfterFader,
    // which then shows the driving controls again.
    gm.ShowFaderInGame();
    gm.VehicleCanvasStatus(false);
    invoke("AfterFader", kRowEndDelay);
    gm.StopPlayer();
  }
}

void GrassPickerEventTrigger::EnableAgain() { readyForAnimation = true; }

void GrassPickerEventTrigger::AfterFader() {
  const int k = spawnIndex;
  if (k > kLastRowEnd) return;  // the levels hold exactly three row ends
  GameManager& gm = *GameManager::instance;
  if (k == kLastRowEnd) {
    objectToOff->setActive(false);
    for (auto& log : grassStakingScript->grassLogs)
      if (Object* o = log.get()) o->setActive(true);
    if (Object* next = nextObjective.get()) next->setActive(true);
  }
  scripts::placeAt(*gm.currentPlayerOperatedVehicle, *scripts::elementAt(spawnPoints, k, *this, "spawnPoints"));
  gm.VehicleCanvasStatus(true);
  gm.ResumePlayer();
  spawnIndex += 1;
}

void GrassPickerEventTrigger::bind() {
  Bind<GrassPickerEventTrigger>("GrassPickerEventTrigger")
      .field("grassPickerAnimationObject", &GrassPickerEventTrigger::grassPickerAnimationObject)
      .field("animationName", &GrassPickerEventTrigger::animationName)
      .field("readyForAnimation", &GrassPickerEventTrigger::readyForAnimation)
      .field("grassStakingScript", &GrassPickerEventTrigger::grassStakingScript)
      .field("spawnIndex", &GrassPickerEventTrigger::spawnIndex)
      .field("spawnPoints", &GrassPickerEventTrigger::spawnPoints)
      .field("nextObjective", &GrassPickerEventTrigger::nextObjective)
      .field("objectToOff", &GrassPickerEventTrigger::objectToOff)
      .method("EnableAgain", &GrassPickerEventTrigger::EnableAgain)
      .method("AfterFader", &GrassPickerEventTrigger::AfterFader);
}

}  // namespace farm
