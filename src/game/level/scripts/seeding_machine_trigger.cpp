#include "game/level/scripts/seeding_machine_trigger.h"

#include "game/level/game_manager.h"
#include "game/level/scripts/object_tags.h"
#include "game/level/scripts/script_support.h"

namespace farm {

namespace {
constexpr float kSowingShare = 0.005f;  // of a full bar, per spot
}  // namespace

void SeedingMachineTrigger::onStart() { gameManager = GameManager::instance; }

void SeedingMachineTrigger::onTriggerEnter(Object& other) {
  if (other.compareTag(tags::kSeed)) {
    // A spot's first child is the sown ground: once shown, the spot never counts again.
    Object& sown = scripts::firstChild(other, *this);
    if (!sown.activeSelf()) {
      sown.setActive(true);
      gameManager->FillBar(kSowingShare);
    }
  }
  if (other.compareTag(tags::kField) && !particles->activeSelf()) particles->setActive(true);
}

void SeedingMachineTrigger::onTriggerLeave(Object& other) {
  // Any field volume left switches the effect off, even while another still overlaps.
  if (other.compareTag(tags::kField) && particles->activeSelf()) particles->setActive(false);
}

void SeedingMachineTrigger::bind() {
  Bind<SeedingMachineTrigger>("SeedingMachineTrigger")
      .field("gameManager", &SeedingMachineTrigger::gameManager)
      .field("particles", &SeedingMachineTrigger::particles);
}

}  // namespace farm
