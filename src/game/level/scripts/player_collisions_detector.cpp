/*
 * Translates physics events into controller calls by the tag of the touched object. Most contacts
 * are finished within their event, but two stretch over time: the plough switch is remembered in
 * otherObject and completed by the delayed MakeTheSwitch, and the gift box offer is scheduled on
 * entry and withdrawn on leaving. The controller reference is taken in onStart and used by all the
 * handlers, so it must be set before the first contact.
 */
#include "game/level/scripts/player_collisions_detector.h"

#include <stdexcept>

#include "game/level/game_manager.h"
#include "game/level/scripts/next_objective_check.h"
#include "game/level/scripts/object_tags.h"
#include "game/level/scripts/script_support.h"
#include "platform/media/media.h"

namespace farm {

Ref<PlayerCollisionsDetector> PlayerCollisionsDetector::instance;

namespace {
constexpr double kSwitchDelay = 1.0;  // the in-game fader's length by default
constexpr double kGiftBoxWait = 2.0;  // seconds inside a gift box before the offer
}  // namespace

void PlayerCollisionsDetector::onCreate() {
  if (!instance) instance = this;
}

void PlayerCollisionsDetector::onStart() {
  // When no controller is registered, the reference already in the field is kept.
  if (GameManager::instance) gameManager = GameManager::instance;
}

void PlayerCollisionsDetector::onTriggerEnter(Object& other) {
  // An object carries one tag, so at most one branch applies.
  if (other.compareTag(tags::kFinishPoint)) {
    gameManager->StopPlayer();
    gameManager->ShowFader();
    gameManager->StopTimer();
  } else if (other.compareTag(tags::kPlayerSwtichToPloughPlayer)) {
    // The delayed call takes no arguments, so the trigger is kept in a field until MakeTheSwitch
    // reads it.
    otherObject = &other;
    gameManager->StopPlayer();
    // The fader's follow-up is scheduled first and falls due with the switch,
    // so it runs first and the switch shows the driving UI after it.
    gameManager->ShowFaderInGame();
    // Stopped for the length of the fade; MakeTheSwitch resumes it.
    gameManager->StopTimer();
    invoke("MakeTheSwitch", kSwitchDelay);
  } else if (other.compareTag(tags::kFieldArea)) {
    if (Animation* a = animationObject.get()) a->play(animationRunningName);
  } else if (other.compareTag(tags::kSack)) {
    gameManager->AddSackBag(1);
    // Hiding the sack keeps a second contact from counting it again.
    other.setActive(false);
  } else if (other.compareTag(tags::kFertilizer)) {
    gameManager->AddFertilizerBag(1);
    other.setActive(false);
  } else if (other.compareTag(tags::kGiftBox)) {
    gameManager->ShowUIAnimationObjectTriggerPanel();
    // Scheduled on the controller, not on this script, so the cancelling in onTriggerLeave must go
    // to the controller too. Leaving after 1.5 s cancels the offer; after 2 s it has already been
    // shown.
    gameManager->invoke("ShowTriggerPanel", kGiftBoxWait);
  }
}

void PlayerCollisionsDetector::onTriggerLeave(Object& other) {
  if (other.compareTag(tags::kFieldArea)) {
    // The area's first child is shown on leaving whether or not the vehicle has an animation.
    scripts::firstChild(other, *this).setActive(true);
    if (Animation* a = animationObject.get()) {
      // The stopping clip needs both a name and an active object; if either is missing, the
      // running clip is just stopped.
      if (!scripts::isBlank(animationStoppingName) && a->object().activeInHierarchy())
        a->play(animationStoppingName);
      else
        a->stop();
    }
  } else if (other.compareTag(tags::kGiftBox)) {
    // Leaving before the wait is over withdraws the offer.
    gameManager->OffTimerObject();
    gameManager->cancelInvoke("ShowTriggerPanel");
    // Drops a pending hide as well, since the direct call above has already done it and a late one
    // could disturb a new visit.
    gameManager->cancelInvoke("OffTimerObject");
  }
}

void PlayerCollisionsDetector::onCollisionBegin(Object& other) {
  if (other.compareTag(tags::kBoundary)) gameManager->AddOneCollision();
}

void PlayerCollisionsDetector::MakeTheSwitch() {
  GameManager& gm = *gameManager;
  Object& trigger = *otherObject;
  // Comes first because it changes the current vehicle, which the placing at the end relies on.
  gm.SwitchToPloughPlayer();
  gm.ResumeTimer();
  gm.VehicleCanvasStatus(true);
  auto* next = trigger.get<NextObjectiveCheck>();
  // The trigger must carry the component that says what follows; without it there is no place to
  // put the vehicle.
  if (!next)
    throw std::runtime_error("PlayerCollisionsDetector: the switch trigger '" + trigger.path() +
                             "' has no NextObjectiveCheck");
  next->EnableNextObjective();
  trigger.setActive(false);
  // The vehicle is read from the controller only now, so the one in use after the switch is moved,
  // not the one that touched the trigger.
  scripts::placeAt(*gm.currentPlayerOperatedVehicle, *next->spawnPointForNextObjective);
}

void PlayerCollisionsDetector::bind() {
  Bind<PlayerCollisionsDetector>("PlayerCollisionsDetector")
      .field("thisPlayersCamera", &PlayerCollisionsDetector::thisPlayersCamera)
      .field("gameManager", &PlayerCollisionsDetector::gameManager)
      .field("animationObject", &PlayerCollisionsDetector::animationObject)
      .field("animationRunningName", &PlayerCollisionsDetector::animationRunningName)
      .field("animationStoppingName", &PlayerCollisionsDetector::animationStoppingName)
      .field("otherObject", &PlayerCollisionsDetector::otherObject)
      .field("allSacks", &PlayerCollisionsDetector::allSacks)
      .field("allFertilizerPackets", &PlayerCollisionsDetector::allFertilizerPackets)
      .field("fertilzerPacketFull", &PlayerCollisionsDetector::fertilzerPacketFull)
      .field("farmerForFieldDrop", &PlayerCollisionsDetector::farmerForFieldDrop)
      .method("MakeTheSwitch", &PlayerCollisionsDetector::MakeTheSwitch)
      .instance(&PlayerCollisionsDetector::instance);
}

}  // namespace farm
