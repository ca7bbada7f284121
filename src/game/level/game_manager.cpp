#include "game/level/game_manager.h"

#include "platform/media/media.h"
#include "platform/ui/ui.h"
#include "platform/vehicle/vehicle.h"

namespace farm {

Ref<GameManager> GameManager::instance;

void GameManager::onCreate() {}
void GameManager::onStart() {}
void GameManager::VehicleCanvasStatus(bool) {}
void GameManager::StopPlayer() {}
void GameManager::ResumePlayer() {}
void GameManager::SwitchToPloughPlayer() {}
void GameManager::OffControllsForGrassCuttingMachine() {}
void GameManager::SetCameraForGrassPickerMachine() {}
void GameManager::SetSackBagsCollectedText() {}
void GameManager::SetFertilizerBagsCollectedText() {}
void GameManager::EnableSackCollectedBar() {}
void GameManager::EnableFertilizerCollectPanel() {}
void GameManager::AddSackBag(int) {}
void GameManager::AddFertilizerBag(int) {}
void GameManager::FillBar(float) {}
void GameManager::ResumeTimer() {}
void GameManager::StopTimer() {}
void GameManager::ShowCollisionsPanel() {}
void GameManager::SetCollisionsText() {}
void GameManager::AddOneCollision() {}
void GameManager::ShowFaderInGame() {}
void GameManager::ShowFader() {}
void GameManager::ShowFaiderOnFail() {}
void GameManager::ShowCarAttachFader() {}
void GameManager::ShowCompletePanel() {}
void GameManager::LevelStartAnalytics() {}
void GameManager::BackToHomeAnalytics() {}
void GameManager::SkipLevelOnPausePanel() {}
void GameManager::SkipLevelOnFailPanel() {}
void GameManager::DoubleRewardOnCompletePanel() {}
void GameManager::DoubleRewardOnPreCompletePanel() {}
void GameManager::GiveUserGiftInGamePlay() {}
void GameManager::RewardUserOnGameplayTriggerPanel() {}
void GameManager::ShowUIAnimationObjectTriggerPanel() {}
void GameManager::ShowTriggerPanel() {}
void GameManager::OffTimerObject() {}
void GameManager::EnablePlayer() {}
void GameManager::EnableLevel() {}
void GameManager::AssignSpawnPoint() {}
void GameManager::GetVehicleControllerReference() {}
void GameManager::SetControlls() {}
void GameManager::SetControllsForPlayer() {}
void GameManager::SetTimerInitialValue() {}
void GameManager::CheckForActivatingPanel() {}
void GameManager::SetTimerText() {}
void GameManager::DecrementTime() {}
void GameManager::ReCheckCollisionsNow() {}
void GameManager::AfterFaderInGame() {}
void GameManager::OnLevelComplete() {}
void GameManager::ShowFailPanel() {}
void GameManager::OffFader() {}
void GameManager::ShowPausePanel() {}
void GameManager::RewardUser() {}
void GameManager::IncrementLevel() {}
void GameManager::GoToMainMenu() {}
void GameManager::LoadMainMenu() {}
void GameManager::GoToGamePlay() {}
void GameManager::LoadGamePlay() {}
void GameManager::ShowSmallBannerAd() {}
void GameManager::ShowLargeBannerAd() {}
void GameManager::ShowInterstitial() {}
void GameManager::PauseAnalytics() {}
void GameManager::ResumeAnalytics() {}
void GameManager::LevelCompleteAnalytics() {}
void GameManager::FailAnalytics() {}
void GameManager::SendLevelEvent(const std::string&) {}
void GameManager::AssignFunctionToGamePlayButtons() {}
void GameManager::AssignFunctionToPausePanelButtons() {}
void GameManager::AssignFunctionToCompletePanelButtons() {}
void GameManager::AssignFunctionToFailPanelButtons() {}
void GameManager::AssignFunctionToPreCompletePanelButtons() {}
void GameManager::AssignFunctionToTriggerPanelButtons() {}
void GameManager::OnHomeButtonPausePanel() {}
void GameManager::OnRestartButtonPausePanel() {}
void GameManager::OnNextButtonCompletePanel() {}
void GameManager::OnHomeButtonCompletePanel() {}
void GameManager::OnRestartButtonCompletePanel() {}
void GameManager::OnRestartButtonFailPanel() {}
void GameManager::OnHomeButtonFailPanel() {}
void GameManager::OnNoThanksButtonPreCompletePanel() {}
void GameManager::OnSkipLevelButtonPausePanel() {}
void GameManager::OnSkipLevelPausePanel() {}
void GameManager::OnSkipLevelRewardedVideoButtonFailPanel() {}
void GameManager::OnSkipLevelFailPanel() {}
void GameManager::OnDoubleRewardButtonCompletePanel() {}
void GameManager::OnDoubleRewardCompletePanel() {}
void GameManager::OnDoubleRewardPreCompletePanel() {}
void GameManager::OnFreeGiftButtonClickGamePlay() {}
void GameManager::OnFreeGiftButtonTriggerPanel() {}
void GameManager::OnNoThanksButtonTriggerPanelClick() {}
void GameManager::OffDoubleRewardText() {}
void GameManager::OffTextField() {}
void GameManager::PayFreeGift() {}
int GameManager::SafeLevelIndex(int stored, size_t, const char*) const { return stored; }

void GameManager::bind() {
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
      .method("VehicleCanvasStatus", &GameManager::VehicleCanvasStatus)
      .method("StopPlayer", &GameManager::StopPlayer)
      .method("ResumePlayer", &GameManager::ResumePlayer)
      .method("SwitchToPloughPlayer", &GameManager::SwitchToPloughPlayer)
      .method("OffControllsForGrassCuttingMachine", &GameManager::OffControllsForGrassCuttingMachine)
      .method("SetCameraForGrassPickerMachine", &GameManager::SetCameraForGrassPickerMachine)
      .method("SetSackBagsCollectedText", &GameManager::SetSackBagsCollectedText)
      .method("SetFertilizerBagsCollectedText", &GameManager::SetFertilizerBagsCollectedText)
      .method("EnableSackCollectedBar", &GameManager::EnableSackCollectedBar)
      .method("EnableFertilizerCollectPanel", &GameManager::EnableFertilizerCollectPanel)
      .method("AddSackBag", &GameManager::AddSackBag)
      .method("AddFertilizerBag", &GameManager::AddFertilizerBag)
      .method("FillBar", &GameManager::FillBar)
      .method("ResumeTimer", &GameManager::ResumeTimer)
      .method("StopTimer", &GameManager::StopTimer)
      .method("ShowCollisionsPanel", &GameManager::ShowCollisionsPanel)
      .method("SetCollisionsText", &GameManager::SetCollisionsText)
      .method("AddOneCollision", &GameManager::AddOneCollision)
      .method("ShowFaderInGame", &GameManager::ShowFaderInGame)
      .method("ShowFader", &GameManager::ShowFader)
      .method("ShowFaiderOnFail", &GameManager::ShowFaiderOnFail)
      .method("ShowCarAttachFader", &GameManager::ShowCarAttachFader)
      .method("ShowCompletePanel", &GameManager::ShowCompletePanel)
      .method("LevelStartAnalytics", &GameManager::LevelStartAnalytics)
      .method("BackToHomeAnalytics", &GameManager::BackToHomeAnalytics)
      .method("SkipLevelOnPausePanel", &GameManager::SkipLevelOnPausePanel)
      .method("SkipLevelOnFailPanel", &GameManager::SkipLevelOnFailPanel)
      .method("DoubleRewardOnCompletePanel", &GameManager::DoubleRewardOnCompletePanel)
      .method("DoubleRewardOnPreCompletePanel", &GameManager::DoubleRewardOnPreCompletePanel)
      .method("GiveUserGiftInGamePlay", &GameManager::GiveUserGiftInGamePlay)
      .method("RewardUserOnGameplayTriggerPanel", &GameManager::RewardUserOnGameplayTriggerPanel)
      .method("ShowUIAnimationObjectTriggerPanel", &GameManager::ShowUIAnimationObjectTriggerPanel)
      .method("ShowTriggerPanel", &GameManager::ShowTriggerPanel)
      .method("OffTimerObject", &GameManager::OffTimerObject)
      .method("EnablePlayer", &GameManager::EnablePlayer)
      .method("EnableLevel", &GameManager::EnableLevel)
      .method("AssignSpawnPoint", &GameManager::AssignSpawnPoint)
      .method("GetVehicleControllerReference", &GameManager::GetVehicleControllerReference)
      .method("SetControlls", &GameManager::SetControlls)
      .method("SetControllsForPlayer", &GameManager::SetControllsForPlayer)
      .method("SetTimerInitialValue", &GameManager::SetTimerInitialValue)
      .method("CheckForActivatingPanel", &GameManager::CheckForActivatingPanel)
      .method("SetTimerText", &GameManager::SetTimerText)
      .method("DecrementTime", &GameManager::DecrementTime)
      .method("ReCheckCollisionsNow", &GameManager::ReCheckCollisionsNow)
      .method("AfterFaderInGame", &GameManager::AfterFaderInGame)
      .method("OnLevelComplete", &GameManager::OnLevelComplete)
      .method("ShowFailPanel", &GameManager::ShowFailPanel)
      .method("OffFader", &GameManager::OffFader)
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
      .method("PauseAnalytics", &GameManager::PauseAnalytics)
      .method("ResumeAnalytics", &GameManager::ResumeAnalytics)
      .method("LevelCompleteAnalytics", &GameManager::LevelCompleteAnalytics)
      .method("FailAnalytics", &GameManager::FailAnalytics)
      .method("AssignFunctionToGamePlayButtons", &GameManager::AssignFunctionToGamePlayButtons)
      .method("AssignFunctionToPausePanelButtons", &GameManager::AssignFunctionToPausePanelButtons)
      .method("AssignFunctionToCompletePanelButtons", &GameManager::AssignFunctionToCompletePanelButtons)
      .method("AssignFunctionToFailPanelButtons", &GameManager::AssignFunctionToFailPanelButtons)
      .method("AssignFunctionToPreCompletePanelButtons", &GameManager::AssignFunctionToPreCompletePanelButtons)
      .method("AssignFunctionToTriggerPanelButtons", &GameManager::AssignFunctionToTriggerPanelButtons)
      .method("OnHomeButtonPausePanel", &GameManager::OnHomeButtonPausePanel)
      .method("OnRestartButtonPausePanel", &GameManager::OnRestartButtonPausePanel)
      .method("OnNextButtonCompletePanel", &GameManager::OnNextButtonCompletePanel)
      .method("OnHomeButtonCompletePanel", &GameManager::OnHomeButtonCompletePanel)
      .method("OnRestartButtonCompletePanel", &GameManager::OnRestartButtonCompletePanel)
      .method("OnRestartButtonFailPanel", &GameManager::OnRestartButtonFailPanel)
      .method("OnHomeButtonFailPanel", &GameManager::OnHomeButtonFailPanel)
      .method("OnNoThanksButtonPreCompletePanel", &GameManager::OnNoThanksButtonPreCompletePanel)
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
      .method("OffDoubleRewardText", &GameManager::OffDoubleRewardText)
      .method("OffTextField", &GameManager::OffTextField);
}

}  // namespace farm
