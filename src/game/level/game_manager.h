// The gameplay controller: one per gameplay scene. It picks the level and the
// vehicle at start, keeps the objective counters and the HUD, ends the level
// through its faders and panels, pays rewards, advances the stored level and
// runs the in-level rewarded offers.
//
// Hook order: onCreate registers the controller (a later duplicate destroys
// its own object); onStart runs the start-up sequence once, before the first
// frame, so the level and vehicle behaviours it shows start after it. All
// else runs from triggers, presses, delayed calls and the reward dispatch.
//
// Sections: fields | registration and start-up | vehicle | counters and HUD |
// level end, panels and progression | rewarded offers
#pragma once
#include <string>
#include <vector>

#include "game/ads/rewards.h"
#include "platform/core/behaviour.h"

namespace farm {

class Button;
class Text;
class Image;
class AudioSource;
class FollowCamera;
class CarController;
class RigidBody;

class GameManager : public Behaviour {
 public:
  // ---------------------------------------------------------------- fields
  // Designer values of the gameplay scene unless a default is given.
  int debugLevelNumber = 0;                      // level forced at start when not 0
  std::vector<Ref<Object>> allPlayerTractors;    // by tractor index
  Ref<Object> ploughPlayer;
  Ref<Object> animalCartPlayer;
  Ref<FollowCamera> vehicleCamera;
  Ref<Object> vehicleCanvas;                     // the kit's driving UI
  Ref<Object> currentPlayerOperatedVehicle;      // set at start
  Ref<CarController> vehicleController;          // set at start; empty for animal vehicles
  std::vector<Ref<Object>> allControllsButtons;  // 0 tractor, 1 ox plough, 2 animal cart
  Ref<Object> toOffControllsForGrassCollectingMachine;
  bool isTractorPlayer = false;
  bool isPloughPlayer = false;
  bool isAnimalCartPlayer = false;
  std::vector<Ref<Object>> levels;               // by level index; child 0 is the spawn point
  int levelNumber = 0;                           // set at start
  std::vector<int> coinsRewardForEachLevel;
  std::vector<int> cashRewardForEachLevel;
  Ref<Object> fader;
  int faderTime = 1;              // seconds
  int finalCamAnimationTime = 5;  // seconds
  Ref<Image> fillImage;           // its parent object is the plough bar
  float valueToAddForEachTrigger = 0;  // running total of the bar, not a step
  float maxValueToPlough = 1;
  Ref<Text> ploughBarStatusText;
  int totalSackBagsToCollect = 5;
  int sackBagsCollected = 0;
  int totalFertilizersBagsToCollect = 5;
  int fertilizersBagsCollected = 0;
  Ref<Object> sackCollectedBar;
  Ref<Text> sackBagsCollectionText;
  Ref<Object> fertilizersCollectedBar;
  Ref<Text> fertilizerBagsCollectionText;
  Ref<Object> pausePanel;
  bool pausePanelShown = false;
  Ref<Object> completePanel;      // first on completion: the pre-complete offer
  Ref<Object> postCompletePanel;  // after the offer is answered
  bool completePanelShown = false;
  Ref<Object> failPanel;
  bool failPanelShown = false;
  Ref<Button> pauseButtonGamePlay;
  Ref<Button> resumeButtonPausePanel;
  Ref<Button> restartButtonPausePanel;
  Ref<Button> homeButtonPausePanel;
  Ref<Button> skipLevelAdButtonPausePanel;
  Ref<Button> nextButtonCompletePanel;
  Ref<Button> homeButtonCompletePanel;
  Ref<Button> restartButtonCompletePanel;
  Ref<Button> doubleRewardAdButtonCompletePanel;
  Ref<Button> doubleRewardClaimButtonPreCompletePanel;
  Ref<Button> noThanksButtonPreCompletePanel;
  Ref<Object> rewardDoubledText;
  Ref<Button> restartButtonFailPanel;
  Ref<Button> homeButtonFailPanel;
  Ref<Button> skipLevelButtonFailPanel;
  std::vector<int> timePerLevel;  // seconds, by level index
  Ref<Text> timerText;
  int totalTimeForThisLevel = 0;  // seconds left; set at start
  int totalCollisionsToCheck = 0;
  int collisionsDone = 0;
  Ref<Text> collisonsBarTextField;
  Ref<Object> collisionsBar;
  bool checkCollisionsNow = true;
  Ref<AudioSource> failAudioSource;
  std::string failCollisionClip;
  Ref<Button> freeGiftButtonGamePlay;
  Ref<Text> giftAwardedTextGiftButton;
  int valuesForFreeGift = 0;  // next gift: 0 coins, 1 cash
  Ref<Object> freeGiftPanel;
  Ref<Object> animationObjectOnTrigger;
  Ref<Button> freeGiftTriggerPanelButton;
  Ref<Button> noThanksButtonTriggerPanelButton;
  Ref<Object> loadingScreen;
  int loadingTime = 0;  // seconds behind the loading screen

  // This level's coin and cash rewards as RewardUser pays them (the
  // completion panels show them).
  int coinsRewardOfStoredLevel() const;
  int cashRewardOfStoredLevel() const;

  // What failed the level, for the fail panel's text: the first of the
  // countdown and the collision limit to start the fail fader (none when the
  // fader was started otherwise, or the level has not failed).
  enum class FailCause { none, outOfTime, tooManyHits };
  FailCause failCause() const { return failCause_; }

  // The gameplay controller of the running gameplay scene.
  static Ref<GameManager> instance;

  // ----------------------------------------------- registration and start-up
  void onCreate() override;
  void onStart() override;

  // ---------------------------------------------------------------- vehicle
  void VehicleCanvasStatus(bool status);
  void StopPlayer();
  void ResumePlayer();
  void SwitchToPloughPlayer();
  void OffControllsForGrassCuttingMachine();
  void SetCameraForGrassPickerMachine();

  // -------------------------------------------------------- counters and HUD
  void SetSackBagsCollectedText();
  void SetFertilizerBagsCollectedText();
  void EnableSackCollectedBar();
  void EnableFertilizerCollectPanel();
  void AddSackBag(int amountToAdd);
  void AddFertilizerBag(int amountToAdd);
  void FillBar(float valueToAdd);
  void ResumeTimer();
  void StopTimer();
  void ShowCollisionsPanel();
  void SetCollisionsText();
  void AddOneCollision();

  // --------------------------------------- level end, panels and progression
  void ShowFaderInGame();
  void ShowFader();
  void ShowFaiderOnFail();
  void ShowCarAttachFader();
  void ShowCompletePanel();
  void LevelStartAnalytics();
  void BackToHomeAnalytics();

  // --------------------------------------------------------- rewarded offers
  // Handlers run by the ad service's reward dispatch.
  void SkipLevelOnPausePanel();
  void SkipLevelOnFailPanel();
  void DoubleRewardOnCompletePanel();
  void DoubleRewardOnPreCompletePanel();
  void GiveUserGiftInGamePlay();
  void RewardUserOnGameplayTriggerPanel();
  // Gift box, from the trigger router and the level's gift objects.
  void ShowUIAnimationObjectTriggerPanel();
  void ShowTriggerPanel();
  void OffTimerObject();

  static void bind();

 private:
  // start-up and vehicle
  void EnablePlayer();
  void EnableLevel();
  void AssignSpawnPoint();
  void GetVehicleControllerReference();
  void SetControlls();
  void SetControllsForPlayer();
  // The stored level or tractor as an index into the scene's arrays: a value
  // outside them is reported once and replaced (nearest level, or tractor 0).
  int SafeIndex(int stored, size_t count, const std::string& key, bool nearest) const;

  // counters and HUD
  void SetTimerInitialValue();
  void CheckForActivatingPanel();
  void SetTimerText();
  void DecrementTime();
  void ReCheckCollisionsNow();

  // level end, panels and progression
  void AfterFaderInGame();
  void OnLevelComplete();
  void ShowFailPanel();
  void OffFader();
  void ShowPausePanel();
  void RewardUser();
  void IncrementLevel();
  void GoToMainMenu();
  void LoadMainMenu();
  void GoToGamePlay();
  void LoadGamePlay();
  void ShowSmallBannerAd();
  void ShowLargeBannerAd();
  void ShowInterstitial();
  void PauseAnalytics();
  void ResumeAnalytics();
  void LevelCompleteAnalytics();
  void FailAnalytics();
  void SendLevelEvent(const std::string& literal);

  // button wiring, in the start-up order of groups
  void AssignFunctionToGamePlayButtons();
  void AssignFunctionToPausePanelButtons();
  void AssignFunctionToCompletePanelButtons();
  void AssignFunctionToFailPanelButtons();
  void AssignFunctionToPreCompletePanelButtons();
  void AssignFunctionToTriggerPanelButtons();

  // button handlers
  void OnHomeButtonPausePanel();
  void OnRestartButtonPausePanel();
  void OnNextButtonCompletePanel();
  void OnHomeButtonCompletePanel();
  void OnRestartButtonCompletePanel();
  void OnRestartButtonFailPanel();
  void OnHomeButtonFailPanel();
  void OnNoThanksButtonPreCompletePanel();

  // rewarded offers: requests and their follow-ups
  void OnSkipLevelButtonPausePanel();
  void OnSkipLevelPausePanel();
  void OnSkipLevelRewardedVideoButtonFailPanel();
  void OnSkipLevelFailPanel();
  void OnDoubleRewardButtonCompletePanel();
  void OnDoubleRewardCompletePanel();
  void OnDoubleRewardPreCompletePanel();
  void OnFreeGiftButtonClickGamePlay();
  void OnFreeGiftButtonTriggerPanel();
  void OnNoThanksButtonTriggerPanelClick();
  void OffDoubleRewardText();
  void OffTextField();
  void PayFreeGift();

  // helpers
  int storedLevel() const;  // the stored level index, read at the moment of use
  RigidBody& VehicleBody() const;
  void ShowVehicleLoad(bool fertilizer, int count);
  void ShowFinishPoint();
  void Wire(const Ref<Button>& button, const char* field, void (GameManager::*handler)());
  void RequestRewardedVideo(Rewards purpose);
  void PayLevelCoinsAgain();
  void CloseTriggerPanel();

  void NoteFailCause(FailCause cause);

  bool levelStartSent_ = false;  // "level_start" goes once, when the countdown first runs
  FailCause failCause_ = FailCause::none;
};

}  // namespace farm
