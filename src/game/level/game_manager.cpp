// The gameplay controller.
//
// Sections: registration and start-up | vehicle | counters and HUD |
// level end, panels and progression | button wiring | rewarded offers | bind
#include "game/level/game_manager.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "game/ads/ads_manger.h"
#include "game/analytics/analytics_manager.h"
#include "game/level/scripts/level_manager.h"
#include "game/level/scripts/player_collisions_detector.h"
#include "game/shell/preffs_manager.h"
#include "game/shell/scene_table.h"
#include "platform/core/engine.h"
#include "platform/media/media.h"
#include "platform/physics/physics.h"
#include "platform/store/store.h"
#include "platform/ui/ui.h"
#include "platform/vehicle/vehicle.h"

namespace farm {

// Runs one play of a level. onStart reads the stored level, switches on its objects and a vehicle,
// fills the labels and wires the buttons; after that, calls to the public methods count bags,
// ploughing, collisions and seconds. Success goes through ShowFader, OnLevelComplete and
// ShowCompletePanel, failure through ShowFaiderOnFail and ShowFailPanel, with invoke supplying the
// delays between the stages. The panel buttons change the level in the store and load a scene, so
// the next play learns its level from the store alone. levelNumber is the level being played and
// stays put, while storedLevel() moves on as soon as IncrementLevel has run.
Ref<GameManager> GameManager::instance;

namespace {

// Levels 4, 6 and 7 are driven with the animal cart (bit n set for level n).
constexpr unsigned kAnimalCartLevelsMask = 0xd0;

// StopPlayer writes this drag and ResumePlayer writes kDriveDrag. Neither remembers what the body
// had before, so after one stop and resume the vehicle drives with 0.01 whatever its scene set.
constexpr float kStopDrag = 20.0f;
constexpr float kDriveDrag = 0.01f;

int storedInt(Engine& e, const std::string& key) { return e.store().getInt(key); }

// A per-level value at the stored level, clamped into the array so a stored
// level past the content's end reads the last entry rather than beyond it.
int perLevelValue(const std::vector<int>& values, int level) {
  // An empty list counts as 0 for every level: no coins, no cash, or no time at all. Otherwise the
  // level is clamped: with {100, 200, 300}, level 1 gives 200, level 5 gives 300 and level -1
  // gives 100.
  if (values.empty()) return 0;
  if (level < 0) level = 0;
  if (level >= static_cast<int>(values.size())) level = static_cast<int>(values.size()) - 1;
  return values[static_cast<size_t>(level)];
}

}  // namespace

// ------------------------------------------------ registration and start-up

void GameManager::onCreate() {
  // A second manager removes its own object and leaves `instance` pointing at the first. An empty
  // `instance`, or one that already points here, falls through and is set below.
  if (instance && instance.get() != this) {
    object().destroy();
    return;
  }
  instance = this;
}

// The order matters. levelNumber must be known before EnablePlayer tests it for the animal cart;
// EnablePlayer chooses the vehicle that AssignSpawnPoint moves and GetVehicleControllerReference
// searches, and sets the flag that SetControllsForPlayer reads. The countdown gets its length here
// but does not run until ResumeTimer is called.
void GameManager::onStart() {
  Store& store = engine().store();
  // Any value but 0 is written to the store itself, so it replaces the player's progress and is
  // still there in the next run. As 0 means off, level 0 cannot be forced this way.
  if (debugLevelNumber != 0) store.setInt(PreffsManager::levelNumberOffRoadMode, debugLevelNumber);
  // The corrected index goes into levelNumber only; the store keeps its number. Code that asks
  // storedLevel() therefore sees the raw value and relies on perLevelValue to clamp it.
  levelNumber = SafeIndex(store.getInt(PreffsManager::levelNumberOffRoadMode), levels.size(),
                          PreffsManager::levelNumberOffRoadMode, true);
  EnablePlayer();
  EnableLevel();
  AssignSpawnPoint();
  GetVehicleControllerReference();
  SetControlls();
  SetControllsForPlayer();
  SetSackBagsCollectedText();
  SetFertilizerBagsCollectedText();
  SetTimerInitialValue();
  AssignFunctionToGamePlayButtons();
  AssignFunctionToPausePanelButtons();
  AssignFunctionToCompletePanelButtons();
  AssignFunctionToFailPanelButtons();
  AssignFunctionToPreCompletePanelButtons();
  AssignFunctionToTriggerPanelButtons();
  ShowSmallBannerAd();
}

// Turns a stored number into a usable index: one in range comes back silently, another is logged
// as an error and replaced. With 3 entries, a stored 5 becomes 2 when `nearest` is set and 0 when
// it is not; a stored -1 becomes 0 either way.
int GameManager::SafeIndex(int stored, size_t count, const std::string& key, bool nearest) const {
  // With no entries there is no index to fall back on, since `last` would be -1, so the start-up
  // ends here with the key's name in the error.
  if (count == 0) throw std::runtime_error("GameManager: the scene holds nothing for \"" + key + "\"");
  const int last = static_cast<int>(count) - 1;
  if (stored >= 0 && stored <= last) return stored;
  // A level past the end plays the last level; an unknown tractor is the free one.
  const int used = (nearest && stored > last) ? last : 0;
  engine().log().error("GameManager: stored \"" + key + "\" is " + std::to_string(stored) +
                       ", outside the scene's 0.." + std::to_string(last) + "; using " + std::to_string(used));
  return used;
}

// Picks the vehicle for levelNumber, sets the matching one of the three player flags, and shows
// the vehicle. The flag is what later selects the set of control buttons.
void GameManager::EnablePlayer() {
  const int n = levelNumber;
  // The range test comes first because a shift by a negative count or by the type's width or more
  // is undefined. For level 6, 0xd0 >> 6 is 3, whose lowest bit is set, so the cart is used; for
  // level 5, 0xd0 >> 5 is 6, whose lowest bit is clear, so a tractor is.
  if (n >= 0 && n <= 7 && ((kAnimalCartLevelsMask >> n) & 1u)) {
    currentPlayerOperatedVehicle = animalCartPlayer;
    isAnimalCartPlayer = true;
  } else {
    const int tractor = SafeIndex(storedInt(engine(), PreffsManager::vehicleUnlocked), allPlayerTractors.size(),
                                  PreffsManager::vehicleUnlocked, false);
    currentPlayerOperatedVehicle = allPlayerTractors[static_cast<size_t>(tractor)];
    // Only the tractor branch switches this camera on; for the animal cart it stays as the scene
    // has it.
    vehicleCamera->object().setActive(true);
    isTractorPlayer = true;
  }
  currentPlayerOperatedVehicle->setActive(true);
}

// Indexes without a check because onStart has already put levelNumber through SafeIndex against
// this same list. Code that sets levelNumber in another way must keep it within `levels`.
void GameManager::EnableLevel() { levels[static_cast<size_t>(levelNumber)]->setActive(true); }

// The spawn point is the level object's first child, found by position and not by name, so that
// child must stay first when a level is edited. The vehicle takes over both its place and its
// facing.
void GameManager::AssignSpawnPoint() {
  Object* spawn = levels[static_cast<size_t>(levelNumber)]->child(0);
  if (!spawn) throw std::runtime_error("GameManager: level " + std::to_string(levelNumber) + " has no spawn point");
  currentPlayerOperatedVehicle->setPositionAndRotation(spawn->position(), spawn->rotation());
}

// The vehicle may have no CarController. StopPlayer and ResumePlayer test for that, so such a
// vehicle is still held and released by its drag.
void GameManager::GetVehicleControllerReference() {
  vehicleController = currentPlayerOperatedVehicle->get<CarController>();
}

void GameManager::SetControlls() {
  // Any other stored number: the kit keeps its scheme.
  const std::optional<ControlScheme> scheme = controlSchemeFromStored(storedInt(engine(), PreffsManager::currentControlMode));
  if (!scheme) return;
  VehicleKit::scheme = *scheme;
  switch (*scheme) {
    case ControlScheme::TouchButtons:
    case ControlScheme::SteeringWheel: break;
    // The scheme and the sensitivity belong to the vehicle kit as a whole, not to one vehicle, so
    // they outlast a scene. Writing 2 here also undoes the 0 that
    // OffControllsForGrassCuttingMachine may have left from an earlier play.
    case ControlScheme::Tilt: VehicleKit::tiltSensitivity = 2.0f; break;
  }
}

// Shows one set of buttons and hides the other two: entry 0 for the tractor, 1 for the plough, 2
// for the animal cart. If several flags were set, the first in that order would win; with none set
// nothing changes. A shorter list is accepted, and entries from the fourth on are left alone.
void GameManager::SetControllsForPlayer() {
  int shown = -1;
  if (isTractorPlayer) shown = 0;
  else if (isPloughPlayer) shown = 1;
  else if (isAnimalCartPlayer) shown = 2;
  if (shown < 0) return;
  for (size_t i = 0; i < allControllsButtons.size() && i < 3; ++i)
    allControllsButtons[i]->setActive(static_cast<int>(i) == shown);
}

// ------------------------------------------------------------------ vehicle

void GameManager::VehicleCanvasStatus(bool status) { vehicleCanvas->setActive(status); }

// Looks the body up at each call instead of keeping it, so it follows currentPlayerOperatedVehicle
// when SwitchToPloughPlayer changes the vehicle. A vehicle without a body raises an error that
// names it.
RigidBody& GameManager::VehicleBody() const {
  RigidBody* body = currentPlayerOperatedVehicle->get<RigidBody>();
  if (!body)
    throw std::runtime_error("GameManager: the vehicle '" + currentPlayerOperatedVehicle->name() +
                             "' has no rigid body");
  return *body;
}

// Holds the vehicle in two ways: the high drag takes away the speed it has, and the killed engine
// adds no more. ResumePlayer is the counterpart and must follow if play is to go on.
void GameManager::StopPlayer() {
  VehicleBody().drag = kStopDrag;
  if (auto* c = vehicleController.get()) c->killEngine();
}

void GameManager::ResumePlayer() {
  VehicleBody().drag = kDriveDrag;
  if (auto* c = vehicleController.get()) c->startEngine();
}

// Puts the plough vehicle in place of the tractor in the middle of a level. It is not moved to the
// spawn point, so it appears where its scene object stands. The flags have to change before
// SetControllsForPlayer, which reads them to choose the buttons.
void GameManager::SwitchToPloughPlayer() {
  ploughPlayer->setActive(true);
  currentPlayerOperatedVehicle = ploughPlayer;
  // Every tractor is hidden, not just the one in use, so this need not know which was chosen.
  // Empty entries are skipped.
  for (auto& t : allPlayerTractors)
    if (Object* o = t.get()) o->setActive(false);
  vehicleCamera->object().setActive(false);
  isAnimalCartPlayer = false;
  isTractorPlayer = false;
  isPloughPlayer = true;
  SetControllsForPlayer();
}

void GameManager::OffControllsForGrassCuttingMachine() {
  toOffControllsForGrassCollectingMachine->setActive(false);
  // Tilting must not steer while the grass collecting machine is attached.
  if (VehicleKit::scheme == ControlScheme::Tilt) VehicleKit::tiltSensitivity = 0.0f;
}

// Overwrites the engine torque and the camera's distance, height and pitch. The old values are not
// kept, and no method here puts them back during the play.
void GameManager::SetCameraForGrassPickerMachine() {
  vehicleController->engineTorque = 20.0f;
  vehicleCamera->distance = 1.5f;
  vehicleCamera->height = 0.4f;
  vehicleCamera->pitch = 23.0f;
}

// --------------------------------------------------------- counters and HUD

void GameManager::SetSackBagsCollectedText() {
  sackBagsCollectionText->text = std::to_string(sackBagsCollected) + "/" + std::to_string(totalSackBagsToCollect);
}

void GameManager::SetFertilizerBagsCollectedText() {
  fertilizerBagsCollectionText->text =
      std::to_string(fertilizersBagsCollected) + "/" + std::to_string(totalFertilizersBagsToCollect);
}

void GameManager::EnableSackCollectedBar() { sackCollectedBar->setActive(true); }

void GameManager::EnableFertilizerCollectPanel() { fertilizersCollectedBar->setActive(true); }

// Counts a pickup, but the one made with a single bag left, or none, sets the count straight to
// the total. With a total of 5 and steps of 2 the count runs 0, 2, 4, 5. The load on the vehicle
// and the finish test follow at once, so the finish point can appear before the label shows the
// last bag.
void GameManager::AddSackBag(int amountToAdd) {
  if (sackBagsCollected < totalSackBagsToCollect - 1) sackBagsCollected += amountToAdd;
  else sackBagsCollected = totalSackBagsToCollect;
  // The label follows the pickup a second later.
  invoke("SetSackBagsCollectedText", 1.0);
  ShowVehicleLoad(false, sackBagsCollected);
  CheckForActivatingPanel();
}

// The same steps as AddSackBag on the fertilizer counters. The two counts are kept apart and meet
// only in CheckForActivatingPanel.
void GameManager::AddFertilizerBag(int amountToAdd) {
  if (fertilizersBagsCollected < totalFertilizersBagsToCollect - 1) fertilizersBagsCollected += amountToAdd;
  else fertilizersBagsCollected = totalFertilizersBagsToCollect;
  invoke("SetFertilizerBagsCollectedText", 1.0);
  ShowVehicleLoad(true, fertilizersBagsCollected);
  CheckForActivatingPanel();
}

// Both kinds have to be complete. A total of 0 counts as complete, so a level that collects sacks
// alone leaves the fertilizer total at 0 and reveals its finish with the last sack. The comparison
// is "at least" because a step larger than 1 can carry a count past its total.
void GameManager::CheckForActivatingPanel() {
  if (fertilizersBagsCollected >= totalFertilizersBagsToCollect && sackBagsCollected >= totalSackBagsToCollect)
    ShowFinishPoint();
}

// Adds one ploughed stretch to the bar, or ends the level once the bar is full. With a threshold
// of 1 and steps of 0.25, four calls show 25 %, 50 %, 75 % and 100 %, and the fifth adds nothing
// but stops the vehicle and starts the completion.
void GameManager::FillBar(float valueToAdd) {
  // The bar is the parent of the fill image, and it is the bar that is shown and hidden below. The
  // image must therefore keep a parent in the scene.
  Object* bar = fillImage->object().parent();
  if (!bar) throw std::runtime_error("GameManager: the plough bar fill image has no bar around it");
  if (!bar->activeInHierarchy()) bar->setActive(true);
  // The threshold is tested before adding: the call that fills the bar only shows it.
  if (fillImage->fillAmount() >= maxValueToPlough) {
    StopPlayer();
    ShowFader();
    bar->setActive(false);
    return;
  }
  // Despite its name this field holds the running sum, not the step. It is bound as a scene field,
  // so a level can begin with a partly filled bar.
  valueToAddForEachTrigger += valueToAdd;
  fillImage->setFillAmount(valueToAddForEachTrigger);
  // Halves round to the even neighbour under the default rounding mode.
  const int percent = static_cast<int>(std::nearbyint(fillImage->fillAmount() * 100.0f));
  // An amount of 0.125 gives 12.5 and reads "12 %", while 0.375 gives 37.5 and reads "38 %". The
  // figure comes from the image's own fill amount, so label and picture agree.
  ploughBarStatusText->text = std::to_string(percent) + " %";
}

// Sets the number of seconds without touching the label, so timerText keeps its scene text until
// the first tick. A level with no entry in the list takes the last one.
void GameManager::SetTimerInitialValue() {
  totalTimeForThisLevel = perLevelValue(timePerLevel, storedLevel());
}

// Both starts and resumes the countdown; the flag lets only the first call send the start event.
// The next tick comes a full second later, whatever part of a second had passed at the stop. It
// cancels nothing itself, so call it only while the countdown is stopped.
void GameManager::ResumeTimer() {
  invoke("DecrementTime", 1.0);
  if (!levelStartSent_) {
    levelStartSent_ = true;
    LevelStartAnalytics();
  }
}

void GameManager::StopTimer() { cancelInvoke("DecrementTime"); }

// One tick, which schedules the next, so the chain ends by itself when the time is out. From 2
// seconds the ticks show 00:01 and 00:00, and the third one fails the level: the player still has
// the second during which 00:00 is shown.
void GameManager::DecrementTime() {
  if (totalTimeForThisLevel <= 0) {
    NoteFailCause(FailCause::outOfTime);
    ShowFaiderOnFail();
    return;
  }
  totalTimeForThisLevel -= 1;
  invoke("DecrementTime", 1.0);
  SetTimerText();
}

void GameManager::SetTimerText() {
  char buf[32];
  // 125 seconds read "02:05". Minutes do not roll over into hours, so 6000 seconds read "100:00";
  // the buffer has room for any two ints.
  std::snprintf(buf, sizeof buf, "%02d:%02d", totalTimeForThisLevel / 60, totalTimeForThisLevel % 60);
  timerText->text = buf;
}

void GameManager::ShowCollisionsPanel() {
  if (collisionsBar->activeInHierarchy()) return;
  collisionsBar->setActive(true);
  SetCollisionsText();
}

void GameManager::SetCollisionsText() {
  collisonsBarTextField->text = std::to_string(collisionsDone) + " / " + std::to_string(totalCollisionsToCheck);
}

// Counts a hit, or fails the level when this hit reaches the limit. With a limit of 3, the first
// two hits show "1 / 3" and "2 / 3" and the third stops the vehicle and starts the fail fade. Hits
// are ignored while checkCollisionsNow is false.
void GameManager::AddOneCollision() {
  if (!checkCollisionsNow) return;
  if (collisionsDone < totalCollisionsToCheck - 1) {
    collisionsDone += 1;
    // Closes the count for 1.5 seconds, so that one crash reported several times costs a single
    // hit. ReCheckCollisionsNow opens it again.
    checkCollisionsNow = false;
    invoke("ReCheckCollisionsNow", 1.5);
    SetCollisionsText();
    failAudioSource->playOneShot(failCollisionClip);
    return;
  }
  // This collision reaches the limit.
  NoteFailCause(FailCause::tooManyHits);
  // This branch leaves checkCollisionsNow set, so more hits during the fade come through here
  // again. They do no further harm: the first cause is kept and failPanelShown lets the panel open
  // once.
  StopPlayer();
  ShowFaiderOnFail();
  // Writes the limit on both sides because collisionsDone is not raised by the last hit;
  // SetCollisionsText would still show "2 / 3" for a limit of 3.
  collisonsBarTextField->text = std::to_string(totalCollisionsToCheck) + " / " + std::to_string(totalCollisionsToCheck);
}

void GameManager::ReCheckCollisionsNow() { checkCollisionsNow = true; }

// ---------------------------------------------- level end, panels and progression

void GameManager::ShowFaderInGame() {
  // A fade in the middle of play that leaves the countdown running. The vehicle's controls remain
  // hidden after it, and VehicleCanvasStatus(true) brings them back.
  fader->setActive(true);
  vehicleCanvas->setActive(false);
  invoke("AfterFaderInGame", faderTime);
}

void GameManager::AfterFaderInGame() {
  fader->setActive(false);
  // Hidden a second time in case something showed the controls while the fade was up.
  vehicleCanvas->setActive(false);
}

// The way into level completion. The countdown is stopped first, or it could run out during the
// fade and open the fail panel over a level already won.
void GameManager::ShowFader() {
  StopTimer();
  fader->setActive(true);
  invoke("OnLevelComplete", faderTime);
}

// The way into failure, used by both the countdown and the collisions. It may be called again
// while the fade is up; ShowFailPanel ignores the repeats.
void GameManager::ShowFaiderOnFail() {
  StopTimer();
  fader->setActive(true);
  invoke("ShowFailPanel", faderTime);
}

// The first cause is the one whose fail panel opens: a later one only
// schedules the panel again.
void GameManager::NoteFailCause(FailCause cause) {
  if (failCause_ == FailCause::none) failCause_ = cause;
}

// Covers the screen while something is attached to the vehicle. Unlike ShowFader it ends nothing:
// the countdown goes on and only the fader is taken away afterwards.
void GameManager::ShowCarAttachFader() {
  fader->setActive(true);
  invoke("OffFader", faderTime);
}

void GameManager::OffFader() { fader->setActive(false); }

// Switches from driving to the closing camera shot. The final camera must be the vehicle's first
// child, and as a child it is visible only while the vehicle is active, so hiding the vehicle is
// left to ShowCompletePanel after finalCamAnimationTime.
void GameManager::OnLevelComplete() {
  if (fader->activeInHierarchy()) fader->setActive(false);
  Object* finalCamera = currentPlayerOperatedVehicle->child(0);
  if (!finalCamera) throw std::runtime_error("GameManager: the vehicle has no final camera as its first child");
  finalCamera->setActive(true);
  vehicleCanvas->setActive(false);
  vehicleCamera->object().setActive(false);
  invoke("ShowCompletePanel", finalCamAnimationTime);
}

void GameManager::ShowCompletePanel() {
  // OnLevelComplete can be scheduled more than once, for example when FillBar is called again on a
  // full bar. This flag keeps a repeat from paying the reward and sending the event a second time.
  if (completePanelShown) return;
  completePanelShown = true;
  completePanel->setActive(true);
  currentPlayerOperatedVehicle->setActive(false);
  // Paid while the store still names the level just played. The buttons of this panel raise the
  // stored level later, and after that the same call would look up the next level's reward.
  RewardUser();
  ShowLargeBannerAd();
  ShowInterstitial();
  LevelCompleteAnalytics();
}

void GameManager::ShowFailPanel() {
  if (failPanelShown) return;
  failPanelShown = true;
  failPanel->setActive(true);
  currentPlayerOperatedVehicle->setActive(false);
  ShowLargeBannerAd();
  ShowInterstitial();
  FailAnalytics();
}

// A toggle: the pause button and the resume button are both wired to it, and pausePanelShown
// decides which way it goes. The full-screen ad is asked for on pausing only.
void GameManager::ShowPausePanel() {
  // Pausing keeps the clock and the countdown running; the vehicle just stands hidden.
  if (!pausePanelShown) {
    pausePanelShown = true;
    pausePanel->setActive(true);
    currentPlayerOperatedVehicle->setActive(false);
    ShowLargeBannerAd();
    ShowInterstitial();
    PauseAnalytics();
  } else {
    pausePanelShown = false;
    pausePanel->setActive(false);
    currentPlayerOperatedVehicle->setActive(true);
    ShowSmallBannerAd();
    ResumeAnalytics();
  }
}

// Adds the stored level's coins and cash to the two saved balances. A level beyond the end of a
// list is paid that list's last entry, and an empty list pays 0.
void GameManager::RewardUser() {
  Store& store = engine().store();
  const int n = storedLevel();
  store.setInt(PreffsManager::coins, addToBalance(store.getInt(PreffsManager::coins), perLevelValue(coinsRewardForEachLevel, n)));
  store.setInt(PreffsManager::cash, addToBalance(store.getInt(PreffsManager::cash), perLevelValue(cashRewardForEachLevel, n)));
}

// Uses the same lookup as RewardUser, so it gives the amount paid for the level as long as the
// stored level has not moved. Once IncrementLevel has run, it gives the next level's amount.
int GameManager::coinsRewardOfStoredLevel() const {
  return perLevelValue(coinsRewardForEachLevel, storedLevel());
}

int GameManager::cashRewardOfStoredLevel() const {
  return perLevelValue(cashRewardForEachLevel, storedLevel());
}

// Raises the level to play and the number of unlocked levels separately, each stopping at
// kLastLevelIndex. If that index were 9, a stored 8 would become 9 and a stored 9 would stay.
void GameManager::IncrementLevel() {
  Store& store = engine().store();
  const int level = store.getInt(PreffsManager::levelNumberOffRoadMode);
  if (level <= kLastLevelIndex - 1) store.setInt(PreffsManager::levelNumberOffRoadMode, level + 1);
  const int unlocked = store.getInt(PreffsManager::cottonModeLevelsUnlocked);
  if (unlocked <= kLastLevelIndex - 1) store.setInt(PreffsManager::cottonModeLevelsUnlocked, unlocked + 1);
}

// Returns at once and loads the scene loadingTime later, so the loading screen is seen first.
// Callers use that gap to ask for an ad and send their event while this manager still exists.
void GameManager::GoToMainMenu() {
  loadingScreen->setActive(true);
  invoke("LoadMainMenu", loadingTime);
}

void GameManager::LoadMainMenu() { engine().loadScene(SceneTable::kMainMenu); }

// Serves both restart and next level. The new scene's manager reads the level from the store, so
// the only difference is whether IncrementLevel ran before.
void GameManager::GoToGamePlay() {
  loadingScreen->setActive(true);
  invoke("LoadGamePlay", loadingTime);
}

void GameManager::LoadGamePlay() { engine().loadScene(SceneTable::kGamePlay); }

// Shows one banner and hides the other, as ShowLargeBannerAd does the other way round, so the two
// swap places between driving and panels. Without an ad service the game goes on with no banners.
void GameManager::ShowSmallBannerAd() {
  if (auto* ads = AdsManger::Instance.get()) {
    ads->Small_Banner_Show_Center_Top();
    ads->Large_Banner_Hide_Right_Bottom();
  }
}

void GameManager::ShowLargeBannerAd() {
  if (auto* ads = AdsManger::Instance.get()) {
    ads->Large_Banner_Show_Right_Bottom();
    ads->Small_Banner_Hide_Center_Top();
  }
}

void GameManager::ShowInterstitial() {
  if (auto* ads = AdsManger::Instance.get()) ads->ShowInterstitial();
}

// Appends the level being played, so level 3 sends "level_start3". It uses levelNumber and not the
// store, which keeps "back_home_after3" correct even though the complete panel's home button has
// already raised the stored level to 4. With no analytics manager the event is dropped.
void GameManager::SendLevelEvent(const std::string& literal) {
  if (auto* analytics = AnalyticsManager::instance.get()) analytics->CustomAnalytics(literal + std::to_string(levelNumber));
}

void GameManager::LevelStartAnalytics() { SendLevelEvent("level_start"); }
void GameManager::PauseAnalytics() { SendLevelEvent("level_pause"); }
void GameManager::ResumeAnalytics() { SendLevelEvent("level_resume"); }
void GameManager::LevelCompleteAnalytics() { SendLevelEvent("level_complete"); }
void GameManager::FailAnalytics() { SendLevelEvent("level_fail"); }
void GameManager::BackToHomeAnalytics() { SendLevelEvent("back_home_after"); }

void GameManager::OnHomeButtonPausePanel() {
  GoToMainMenu();
  ShowInterstitial();
  BackToHomeAnalytics();
}

void GameManager::OnRestartButtonPausePanel() {
  GoToGamePlay();
  ShowInterstitial();
}

// The level is read before it is raised. With a last index of 9, finishing level 8 stores 9 and
// loads it, while finishing level 9 leaves the store at 9 and goes to the main menu. Read after
// the increment, level 8 would also lead to the menu. The skip-level rewards come through here
// too.
void GameManager::OnNextButtonCompletePanel() {
  const int n = storedLevel();
  IncrementLevel();
  if (n > kLastLevelIndex - 1) GoToMainMenu();
  else GoToGamePlay();
  ShowInterstitial();
}

// Raises the stored level like the next button does, so leaving for the menu does not lose the
// progress just made.
void GameManager::OnHomeButtonCompletePanel() {
  IncrementLevel();
  GoToMainMenu();
  ShowInterstitial();
  BackToHomeAnalytics();
}

// The stored level is not raised, so the same level is loaded again.
void GameManager::OnRestartButtonCompletePanel() {
  GoToGamePlay();
  ShowInterstitial();
}

void GameManager::OnRestartButtonFailPanel() {
  GoToGamePlay();
  ShowInterstitial();
}

void GameManager::OnHomeButtonFailPanel() {
  GoToMainMenu();
  ShowInterstitial();
  BackToHomeAnalytics();
}

void GameManager::OnNoThanksButtonPreCompletePanel() {
  completePanel->setActive(false);
  postCompletePanel->setActive(true);
}

// ------------------------------------------------------------ button wiring

void GameManager::Wire(const Ref<Button>& button, const char* field, void (GameManager::*handler)()) {
  // An unset button stops the start-up with its field name in the error. So every button wired
  // below must be set in the scene, including those on panels a level may not open.
  Button* b = button.get();
  if (!b) throw std::runtime_error(std::string("GameManager: button field '") + field + "' is not set");
  addListenerFor(*b, *this, handler);
}

void GameManager::AssignFunctionToGamePlayButtons() {
  Wire(pauseButtonGamePlay, "pauseButtonGamePlay", &GameManager::ShowPausePanel);
  Wire(freeGiftButtonGamePlay, "freeGiftButtonGamePlay", &GameManager::OnFreeGiftButtonClickGamePlay);
}

void GameManager::AssignFunctionToPausePanelButtons() {
  Wire(resumeButtonPausePanel, "resumeButtonPausePanel", &GameManager::ShowPausePanel);
  Wire(homeButtonPausePanel, "homeButtonPausePanel", &GameManager::OnHomeButtonPausePanel);
  Wire(restartButtonPausePanel, "restartButtonPausePanel", &GameManager::OnRestartButtonPausePanel);
  Wire(skipLevelAdButtonPausePanel, "skipLevelAdButtonPausePanel", &GameManager::OnSkipLevelButtonPausePanel);
}

void GameManager::AssignFunctionToCompletePanelButtons() {
  Wire(nextButtonCompletePanel, "nextButtonCompletePanel", &GameManager::OnNextButtonCompletePanel);
  Wire(homeButtonCompletePanel, "homeButtonCompletePanel", &GameManager::OnHomeButtonCompletePanel);
  Wire(restartButtonCompletePanel, "restartButtonCompletePanel", &GameManager::OnRestartButtonCompletePanel);
  Wire(doubleRewardAdButtonCompletePanel, "doubleRewardAdButtonCompletePanel",
       &GameManager::OnDoubleRewardButtonCompletePanel);
}

void GameManager::AssignFunctionToFailPanelButtons() {
  Wire(restartButtonFailPanel, "restartButtonFailPanel", &GameManager::OnRestartButtonFailPanel);
  Wire(homeButtonFailPanel, "homeButtonFailPanel", &GameManager::OnHomeButtonFailPanel);
  Wire(skipLevelButtonFailPanel, "skipLevelButtonFailPanel", &GameManager::OnSkipLevelRewardedVideoButtonFailPanel);
}

void GameManager::AssignFunctionToPreCompletePanelButtons() {
  Wire(doubleRewardClaimButtonPreCompletePanel, "doubleRewardClaimButtonPreCompletePanel",
       &GameManager::OnDoubleRewardPreCompletePanel);
  Wire(noThanksButtonPreCompletePanel, "noThanksButtonPreCompletePanel", &GameManager::OnNoThanksButtonPreCompletePanel);
}

void GameManager::AssignFunctionToTriggerPanelButtons() {
  Wire(freeGiftTriggerPanelButton, "freeGiftTriggerPanelButton", &GameManager::OnFreeGiftButtonTriggerPanel);
  Wire(noThanksButtonTriggerPanelButton, "noThanksButtonTriggerPanelButton",
       &GameManager::OnNoThanksButtonTriggerPanelClick);
}

// ---------------------------------------------------------- rewarded offers

void GameManager::RequestRewardedVideo(Rewards purpose) {
  // No video to show: nothing happens and the offering panel stays up.
  if (auto* ads = AdsManger::Instance.get()) {
    // The purpose must be set before the ad is shown: the ad service pays whatever purpose it
    // holds when the reward arrives, and without this line that would be the one from an earlier
    // offer.
    ads->rewardedVideo = purpose;
    ads->ShowRewardedInterstitialAd();
  }
}

// The methods in this group only ask for a video, each with its own purpose. What the player gets
// is given by separate methods further down, which do not ask for an ad.
void GameManager::OnSkipLevelButtonPausePanel() { OnSkipLevelPausePanel(); }
void GameManager::OnSkipLevelPausePanel() { RequestRewardedVideo(Rewards::skipLevelOnPausePanel); }
void GameManager::OnSkipLevelRewardedVideoButtonFailPanel() { OnSkipLevelFailPanel(); }
void GameManager::OnSkipLevelFailPanel() { RequestRewardedVideo(Rewards::skipLevelOnFailPanel); }
void GameManager::OnDoubleRewardButtonCompletePanel() { OnDoubleRewardCompletePanel(); }
void GameManager::OnDoubleRewardCompletePanel() { RequestRewardedVideo(Rewards::doubleRewardOnCompletePanel); }
void GameManager::OnDoubleRewardPreCompletePanel() { RequestRewardedVideo(Rewards::doubleRewardOnPreCompletePanel); }
void GameManager::OnFreeGiftButtonClickGamePlay() { RequestRewardedVideo(Rewards::coins1000FromMainMenu); }
void GameManager::OnFreeGiftButtonTriggerPanel() { RequestRewardedVideo(Rewards::giveUserGiftOnTriggerPanel); }

// A skipped level takes the same path as the next button: the stored level rises and the next
// scene loads, or the menu after the last level. RewardUser is not called, so skipping pays no
// coins or cash.
void GameManager::SkipLevelOnPausePanel() { OnNextButtonCompletePanel(); }
void GameManager::SkipLevelOnFailPanel() { OnNextButtonCompletePanel(); }

// Pays the level's coins once more on top of what RewardUser paid, which makes them double; cash
// is not paid again. It has to run before IncrementLevel, while the stored level is still the one
// just completed.
void GameManager::PayLevelCoinsAgain() {
  Store& store = engine().store();
  store.setInt(PreffsManager::coins,
               addToBalance(store.getInt(PreffsManager::coins), perLevelValue(coinsRewardForEachLevel, storedLevel())));
}

void GameManager::DoubleRewardOnCompletePanel() {
  PayLevelCoinsAgain();
  doubleRewardAdButtonCompletePanel->interactable = false;  // this offer is taken once
}

// Pays, then replaces the panel that made the offer with the one that follows it, so the offer is
// gone. The confirming text is hidden again after 2 seconds.
void GameManager::DoubleRewardOnPreCompletePanel() {
  PayLevelCoinsAgain();
  completePanel->setActive(false);
  postCompletePanel->setActive(true);
  rewardDoubledText->setActive(true);
  invoke("OffDoubleRewardText", 2.0);
}

void GameManager::OffDoubleRewardText() { rewardDoubledText->setActive(false); }

void GameManager::GiveUserGiftInGamePlay() {
  if (freeGiftPanel->activeInHierarchy()) {
    // Closes the gift box offer too, but leaves the vehicle braked and its controls hidden.
    freeGiftPanel->setActive(false);
    // Needed only when the gift panel was up, because ShowTriggerPanel had stopped the countdown.
    // With the panel closed the countdown has not been stopped by it, and resuming would schedule
    // a second tick.
    ResumeTimer();
    engine().log().error("Call Recieved");
  }
  PayFreeGift();
}

// Alternates between two gifts through valuesForFreeGift: starting from 0, it pays 500 coins, then
// 250 cash, then 500 coins again. Any other value pays nothing and shows no text. The turn is held
// by this manager and not in the store, so a newly loaded scene begins with its own value.
void GameManager::PayFreeGift() {
  Store& store = engine().store();
  std::string announcement;
  int next = 0;
  if (valuesForFreeGift == 0) {
    store.setInt(PreffsManager::coins, addToBalance(store.getInt(PreffsManager::coins), 500));
    announcement = "500 Coins Rewarded";
    next = 1;
  } else if (valuesForFreeGift == 1) {
    store.setInt(PreffsManager::cash, addToBalance(store.getInt(PreffsManager::cash), 250));
    announcement = "250 Cash Rewarded";
    next = 0;
  } else {
    return;
  }
  giftAwardedTextGiftButton->object().setActive(true);
  giftAwardedTextGiftButton->text = announcement;
  invoke("OffTextField", 1.5);
  valuesForFreeGift = next;
}

void GameManager::OffTextField() { giftAwardedTextGiftButton->object().setActive(false); }

void GameManager::ShowUIAnimationObjectTriggerPanel() {
  animationObjectOnTrigger->setActive(true);
  invoke("OffTimerObject", 2.0);
}

void GameManager::OffTimerObject() { animationObjectOnTrigger->setActive(false); }

// Offers the gift box: play is held by hiding the controls, braking the vehicle and stopping the
// countdown. CloseTriggerPanel undoes exactly these steps, so a change to one needs the same
// change in the other.
void GameManager::ShowTriggerPanel() {
  freeGiftPanel->setActive(true);
  vehicleCanvas->setActive(false);
  StopPlayer();
  StopTimer();
}

void GameManager::CloseTriggerPanel() {
  freeGiftPanel->setActive(false);
  vehicleCanvas->setActive(true);
  ResumePlayer();
  ResumeTimer();
}

// Releases the vehicle, the controls and the countdown first, then pays. Declining the offer does
// the same without the gift.
void GameManager::RewardUserOnGameplayTriggerPanel() {
  CloseTriggerPanel();
  PayFreeGift();
}

void GameManager::OnNoThanksButtonTriggerPanelClick() { CloseTriggerPanel(); }

// ------------------------------------------------------------------- helpers

int GameManager::storedLevel() const { return engine().store().getInt(PreffsManager::levelNumberOffRoadMode); }

// The count after the pickup is used directly as the index. With 4 entries and single pickups, the
// first shows entry 1 and the third entry 3; the fourth finds no entry and shows nothing. Entries
// shown earlier stay visible, so the load builds up.
void GameManager::ShowVehicleLoad(bool fertilizer, int count) {
  // The vehicle shows its load entry k after the k-th pickup, when it has one.
  PlayerCollisionsDetector* router = PlayerCollisionsDetector::instance.get();
  if (!router) return;
  const auto& loads = fertilizer ? router->allFertilizerPackets : router->allSacks;
  if (count >= 0 && count < static_cast<int>(loads.size())) loads[static_cast<size_t>(count)]->setActive(true);
}

// Reached when the last bag is counted. A missing LevelManager is an error here, unlike a missing
// ad or analytics service, because the finish point is part of the level itself.
void GameManager::ShowFinishPoint() {
  LevelManager* level = LevelManager::instance.get();
  if (!level) throw std::runtime_error("GameManager: no level set-up holds a finish point to reveal");
  level->finshPointForLevel->setActive(true);
}

// --------------------------------------------------------------------- bind

void GameManager::bind() {
  // Ties names written as text to the members. invoke and cancelInvoke take such names too, so a
  // method like DecrementTime or OnLevelComplete needs its entry here, and a new name must be
  // changed in both places, since the compiler does not compare the strings. Methods without an
  // entry, such as PayFreeGift and NoteFailCause, are called from C++ alone.
  Bind<GameManager>("GameManager")
      .field("debugLevelNumber", &GameManager::debugLevelNumber)
      .field("allPlayerTractors", &GameManager::allPlayerTractors)
      .field("ploughPlayer", &GameManager::ploughPlayer)
      .field("animalCartPlayer", &GameManager::animalCartPlayer)
      .field("vehicleCamera", &GameManager::vehicleCamera)
      .field("vehicleCanvas", &GameManager::vehicleCanvas)
      .field("currentPlayerOperatedVehicle", &GameManager::currentPlayerOperatedVehicle)
      .field("vehicleController", &GameManager::vehicleController)
      .field("allControllsButtons", &GameManager::allControllsButtons)
      .field("toOffControllsForGrassCollectingMachine", &GameManager::toOffControllsForGrassCollectingMachine)
      .field("isTractorPlayer", &GameManager::isTractorPlayer)
      .field("isPloughPlayer", &GameManager::isPloughPlayer)
      .field("isAnimalCartPlayer", &GameManager::isAnimalCartPlayer)
      .field("levels", &GameManager::levels)
      .field("levelNumber", &GameManager::levelNumber)
      .field("coinsRewardForEachLevel", &GameManager::coinsRewardForEachLevel)
      .field("cashRewardForEachLevel", &GameManager::cashRewardForEachLevel)
      .field("fader", &GameManager::fader)
      .field("faderTime", &GameManager::faderTime)
      .field("finalCamAnimationTime", &GameManager::finalCamAnimationTime)
      .field("fillImage", &GameManager::fillImage)
      .field("valueToAddForEachTrigger", &GameManager::valueToAddForEachTrigger)
      .field("maxValueToPlough", &GameManager::maxValueToPlough)
      .field("ploughBarStatusText", &GameManager::ploughBarStatusText)
      .field("totalSackBagsToCollect", &GameManager::totalSackBagsToCollect)
      .field("sackBagsCollected", &GameManager::sackBagsCollected)
      .field("totalFertilizersBagsToCollect", &GameManager::totalFertilizersBagsToCollect)
      .field("fertilizersBagsCollected", &GameManager::fertilizersBagsCollected)
      .field("sackCollectedBar", &GameManager::sackCollectedBar)
      .field("sackBagsCollectionText", &GameManager::sackBagsCollectionText)
      .field("fertilizersCollectedBar", &GameManager::fertilizersCollectedBar)
      .field("fertilizerBagsCollectionText", &GameManager::fertilizerBagsCollectionText)
      .field("pausePanel", &GameManager::pausePanel)
      .field("pausePanelShown", &GameManager::pausePanelShown)
      .field("completePanel", &GameManager::completePanel)
      .field("postCompletePanel", &GameManager::postCompletePanel)
      .field("completePanelShown", &GameManager::completePanelShown)
      .field("failPanel", &GameManager::failPanel)
      .field("failPanelShown", &GameManager::failPanelShown)
      .field("pauseButtonGamePlay", &GameManager::pauseButtonGamePlay)
      .field("resumeButtonPausePanel", &GameManager::resumeButtonPausePanel)
      .field("restartButtonPausePanel", &GameManager::restartButtonPausePanel)
      .field("homeButtonPausePanel", &GameManager::homeButtonPausePanel)
      .field("skipLevelAdButtonPausePanel", &GameManager::skipLevelAdButtonPausePanel)
      .field("nextButtonCompletePanel", &GameManager::nextButtonCompletePanel)
      .field("homeButtonCompletePanel", &GameManager::homeButtonCompletePanel)
      .field("restartButtonCompletePanel", &GameManager::restartButtonCompletePanel)
      .field("doubleRewardAdButtonCompletePanel", &GameManager::doubleRewardAdButtonCompletePanel)
      .field("doubleRewardClaimButtonPreCompletePanel", &GameManager::doubleRewardClaimButtonPreCompletePanel)
      .field("noThanksButtonPreCompletePanel", &GameManager::noThanksButtonPreCompletePanel)
      .field("rewardDoubledText", &GameManager::rewardDoubledText)
      .field("restartButtonFailPanel", &GameManager::restartButtonFailPanel)
      .field("homeButtonFailPanel", &GameManager::homeButtonFailPanel)
      .field("skipLevelButtonFailPanel", &GameManager::skipLevelButtonFailPanel)
      .field("timePerLevel", &GameManager::timePerLevel)
      .field("timerText", &GameManager::timerText)
      .field("totalTimeForThisLevel", &GameManager::totalTimeForThisLevel)
      .field("totalCollisionsToCheck", &GameManager::totalCollisionsToCheck)
      .field("collisionsDone", &GameManager::collisionsDone)
      .field("collisonsBarTextField", &GameManager::collisonsBarTextField)
      .field("collisionsBar", &GameManager::collisionsBar)
      .field("checkCollisionsNow", &GameManager::checkCollisionsNow)
      .field("failAudioSource", &GameManager::failAudioSource)
      .field("failCollisionClip", &GameManager::failCollisionClip)
      .field("freeGiftButtonGamePlay", &GameManager::freeGiftButtonGamePlay)
      .field("giftAwardedTextGiftButton", &GameManager::giftAwardedTextGiftButton)
      .field("valuesForFreeGift", &GameManager::valuesForFreeGift)
      .field("freeGiftPanel", &GameManager::freeGiftPanel)
      .field("animationObjectOnTrigger", &GameManager::animationObjectOnTrigger)
      .field("freeGiftTriggerPanelButton", &GameManager::freeGiftTriggerPanelButton)
      .field("noThanksButtonTriggerPanelButton", &GameManager::noThanksButtonTriggerPanelButton)
      .field("loadingScreen", &GameManager::loadingScreen)
      .field("loadingTime", &GameManager::loadingTime)
      // vehicle
      .method("VehicleCanvasStatus", &GameManager::VehicleCanvasStatus)
      .method("StopPlayer", &GameManager::StopPlayer)
      .method("ResumePlayer", &GameManager::ResumePlayer)
      .method("SwitchToPloughPlayer", &GameManager::SwitchToPloughPlayer)
      .method("OffControllsForGrassCuttingMachine", &GameManager::OffControllsForGrassCuttingMachine)
      .method("SetCameraForGrassPickerMachine", &GameManager::SetCameraForGrassPickerMachine)
      .method("EnablePlayer", &GameManager::EnablePlayer)
      .method("EnableLevel", &GameManager::EnableLevel)
      .method("AssignSpawnPoint", &GameManager::AssignSpawnPoint)
      .method("GetVehicleControllerReference", &GameManager::GetVehicleControllerReference)
      .method("SetControlls", &GameManager::SetControlls)
      .method("SetControllsForPlayer", &GameManager::SetControllsForPlayer)
      // counters and HUD
      .method("SetSackBagsCollectedText", &GameManager::SetSackBagsCollectedText)
      .method("SetFertilizerBagsCollectedText", &GameManager::SetFertilizerBagsCollectedText)
      .method("EnableSackCollectedBar", &GameManager::EnableSackCollectedBar)
      .method("EnableFertilizerCollectPanel", &GameManager::EnableFertilizerCollectPanel)
      .method("AddSackBag", &GameManager::AddSackBag)
      .method("AddFertilizerBag", &GameManager::AddFertilizerBag)
      .method("FillBar", &GameManager::FillBar)
      .method("SetTimerInitialValue", &GameManager::SetTimerInitialValue)
      .method("ResumeTimer", &GameManager::ResumeTimer)
      .method("StopTimer", &GameManager::StopTimer)
      .method("DecrementTime", &GameManager::DecrementTime)
      .method("SetTimerText", &GameManager::SetTimerText)
      .method("CheckForActivatingPanel", &GameManager::CheckForActivatingPanel)
      .method("ShowCollisionsPanel", &GameManager::ShowCollisionsPanel)
      .method("SetCollisionsText", &GameManager::SetCollisionsText)
      .method("AddOneCollision", &GameManager::AddOneCollision)
      .method("ReCheckCollisionsNow", &GameManager::ReCheckCollisionsNow)
      // level end, panels and progression
      .method("ShowFaderInGame", &GameManager::ShowFaderInGame)
      .method("AfterFaderInGame", &GameManager::AfterFaderInGame)
      .method("ShowFader", &GameManager::ShowFader)
      .method("OnLevelComplete", &GameManager::OnLevelComplete)
      .method("ShowFaiderOnFail", &GameManager::ShowFaiderOnFail)
      .method("ShowFailPanel", &GameManager::ShowFailPanel)
      .method("ShowCarAttachFader", &GameManager::ShowCarAttachFader)
      .method("OffFader", &GameManager::OffFader)
      .method("ShowCompletePanel", &GameManager::ShowCompletePanel)
      .method("ShowPausePanel", &GameManager::ShowPausePanel)
      .method("RewardUser", &GameManager::RewardUser)
      .method("IncrementLevel", &GameManager::IncrementLevel)
      .method("GoToMainMenu", &GameManager::GoToMainMenu)
      .method("LoadMainMenu", &GameManager::LoadMainMenu)
      .method("GoToGamePlay", &GameManager::GoToGamePlay)
      .method("LoadGamePlay", &GameManager::LoadGamePlay)
      .method("ShowSmallBannerAd", &GameManager::ShowSmallBannerAd)
      .method("ShowLargeBannerAd", &GameManager::ShowLargeBannerAd)
      .method("ShowInterstitial", &GameManager::ShowInterstitial)
      .method("LevelStartAnalytics", &GameManager::LevelStartAnalytics)
      .method("PauseAnalytics", &GameManager::PauseAnalytics)
      .method("ResumeAnalytics", &GameManager::ResumeAnalytics)
      .method("LevelCompleteAnalytics", &GameManager::LevelCompleteAnalytics)
      .method("FailAnalytics", &GameManager::FailAnalytics)
      .method("BackToHomeAnalytics", &GameManager::BackToHomeAnalytics)
      .method("OnHomeButtonPausePanel", &GameManager::OnHomeButtonPausePanel)
      .method("OnRestartButtonPausePanel", &GameManager::OnRestartButtonPausePanel)
      .method("OnNextButtonCompletePanel", &GameManager::OnNextButtonCompletePanel)
      .method("OnHomeButtonCompletePanel", &GameManager::OnHomeButtonCompletePanel)
      .method("OnRestartButtonCompletePanel", &GameManager::OnRestartButtonCompletePanel)
      .method("OnRestartButtonFailPanel", &GameManager::OnRestartButtonFailPanel)
      .method("OnHomeButtonFailPanel", &GameManager::OnHomeButtonFailPanel)
      .method("OnNoThanksButtonPreCompletePanel", &GameManager::OnNoThanksButtonPreCompletePanel)
      // rewarded offers
      .method("OnSkipLevelButtonPausePanel", &GameManager::OnSkipLevelButtonPausePanel)
      .method("OnSkipLevelPausePanel", &GameManager::OnSkipLevelPausePanel)
      .method("OnSkipLevelRewardedVideoButtonFailPanel", &GameManager::OnSkipLevelRewardedVideoButtonFailPanel)
      .method("OnSkipLevelFailPanel", &GameManager::OnSkipLevelFailPanel)
      .method("OnDoubleRewardButtonCompletePanel", &GameManager::OnDoubleRewardButtonCompletePanel)
      .method("OnDoubleRewardCompletePanel", &GameManager::OnDoubleRewardCompletePanel)
      .method("OnDoubleRewardPreCompletePanel", &GameManager::OnDoubleRewardPreCompletePanel)
      .method("OnFreeGiftButtonClickGamePlay", &GameManager::OnFreeGiftButtonClickGamePlay)
      .method("OnFreeGiftButtonTriggerPanel", &GameManager::OnFreeGiftButtonTriggerPanel)
      .method("OnNoThanksButtonTriggerPanelClick", &GameManager::OnNoThanksButtonTriggerPanelClick)
      .method("SkipLevelOnPausePanel", &GameManager::SkipLevelOnPausePanel)
      .method("SkipLevelOnFailPanel", &GameManager::SkipLevelOnFailPanel)
      .method("DoubleRewardOnCompletePanel", &GameManager::DoubleRewardOnCompletePanel)
      .method("DoubleRewardOnPreCompletePanel", &GameManager::DoubleRewardOnPreCompletePanel)
      .method("OffDoubleRewardText", &GameManager::OffDoubleRewardText)
      .method("GiveUserGiftInGamePlay", &GameManager::GiveUserGiftInGamePlay)
      .method("OffTextField", &GameManager::OffTextField)
      .method("RewardUserOnGameplayTriggerPanel", &GameManager::RewardUserOnGameplayTriggerPanel)
      .method("ShowUIAnimationObjectTriggerPanel", &GameManager::ShowUIAnimationObjectTriggerPanel)
      .method("ShowTriggerPanel", &GameManager::ShowTriggerPanel)
      .method("OffTimerObject", &GameManager::OffTimerObject);
}

}  // namespace farm
