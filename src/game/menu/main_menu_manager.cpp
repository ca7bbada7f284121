#include "game/menu/main_menu_manager.h"

#include "platform/ui/ui.h"
#include "platform/media/media.h"

namespace farm {

Ref<MainMenuManager> MainMenuManager::instance;
int MainMenuManager::soundCurrentValue = 0;
int MainMenuManager::musicCurrentValue = 0;
int MainMenuManager::videosWatchedVehicleSelection = 0;
int MainMenuManager::currentVehicleNumber = 0;
int MainMenuManager::appOpenAddStatus = 0;

void MainMenuManager::onCreate() {}
void MainMenuManager::onStart() {}
void MainMenuManager::SetCoinsText() {}
void MainMenuManager::SetCashText() {}
void MainMenuManager::ControllButtons(int) {}
void MainMenuManager::UpdateVehiclePrice() {}
void MainMenuManager::UpdateGuiButtons() {}
void MainMenuManager::OnPreviousButtonVehicleSelection() {}
void MainMenuManager::ONBuyButtonVehicleSelection() {}
void MainMenuManager::UnlockTractorCompletely() {}
void MainMenuManager::UnlockTractorForTestDrive() {}
void MainMenuManager::ModeSelected(int) {}
void MainMenuManager::ShowRewarededVideoForUnlockingLevel() {}
void MainMenuManager::UpdateLevelLocksStatusForRewardedVideo() {}
void MainMenuManager::SelectLevel(int) {}
void MainMenuManager::OnStoreButtonClick() {}
void MainMenuManager::GiveUser1000Coins() {}
void MainMenuManager::GiveUser200Cash() {}
void MainMenuManager::GiveUser750CoinsOnVideoWatched() {}
void MainMenuManager::GiveUser2000CoinsOnVideoWatched() {}
void MainMenuManager::GiveUser250CashOnVideoWatched() {}
void MainMenuManager::GiveUser650CashOnVideoWatched() {}
void MainMenuManager::GiveUser500CoinsAnd150Cash() {}
void MainMenuManager::PlayClickClip() {}
void MainMenuManager::ShowLoadingScreen() {}
void MainMenuManager::HideLoadingScreen() {}
void MainMenuManager::CallLargeBannerAds() {}
void MainMenuManager::HideLargeBannerAds() {}
void MainMenuManager::ShowInterstitial() {}
void MainMenuManager::ShowAppOpenAd() {}
void MainMenuManager::ShowMainMenu() {}
void MainMenuManager::ShowSettingsPanel() {}
void MainMenuManager::OnExitButtonClick() {}
void MainMenuManager::OnYesButtonExitPanel() {}
void MainMenuManager::OnNoButtonExitPanel() {}
void MainMenuManager::OnSettingsButtonClick() {}
void MainMenuManager::OnBackButtonSettingsPanel() {}
void MainMenuManager::OnRateUsButtonClick() {}
void MainMenuManager::OnMoreGamesButtonClick() {}
void MainMenuManager::OnPrivacyPolicyButtonClick() {}
void MainMenuManager::OnSoundButtonClickSettingsPanel() {}
void MainMenuManager::OnMusicButtonClickSettingsPanel() {}
void MainMenuManager::AssignButtonsForVehicleSelection() {}
void MainMenuManager::OnPlayButtonClick() {}
void MainMenuManager::ShowVehicleSelection() {}
void MainMenuManager::VehicleSelectionValuesForStart() {}
void MainMenuManager::SetVideosWatchedVehicleSelection() {}
void MainMenuManager::SpawnTractor(int) {}
void MainMenuManager::UpdateSlider() {}
void MainMenuManager::OnNextButtonVehicleSelection() {}
void MainMenuManager::OffPanelNotEnoughCoins() {}
void MainMenuManager::ShowRewardedVideoForUnlockingTractor() {}
void MainMenuManager::ShowRewardedVideoForTestDrive() {}
void MainMenuManager::OnPlayButtonVehicleSelection() {}
void MainMenuManager::OnBackButtonVehicleSelection() {}
void MainMenuManager::AssignButtonsForModeSelection() {}
void MainMenuManager::AssignButtonsForLevelSelection() {}
void MainMenuManager::ShowModeSelection() {}
void MainMenuManager::OnBackButtonModeSelection() {}
void MainMenuManager::ShowVehicleSelectionOnBackButtonModeSelection() {}
void MainMenuManager::OnPlayButtonModeSelection() {}
void MainMenuManager::OnUnlockModeButtonClick() {}
void MainMenuManager::ShowLevelSelectionPanel() {}
void MainMenuManager::SetLevelLocksCottonMode() {}
void MainMenuManager::OnBackButtonLevelSelected() {}
void MainMenuManager::ShowModeSelectionOnBackButtonLevelSelection() {}
void MainMenuManager::OnPlayButtonLevelSelectionCottonMode() {}
void MainMenuManager::LoadGamePlay() {}
void MainMenuManager::AssignButtonForShop() {}
void MainMenuManager::OnBackButtonShopPanel() {}
void MainMenuManager::OnFreeCoinsButtonMainMenu() {}
void MainMenuManager::OnButtonClickFor750Coins() {}
void MainMenuManager::OnButtonClickFor2000Coins() {}
void MainMenuManager::OnButtonClickFor250Cash() {}
void MainMenuManager::OnButtonClickFor650Cash() {}
void MainMenuManager::OnButtonClickFor500CoinsAnd150Cash() {}
void MainMenuManager::ShowRewardedVideoFor1000CoinsFormMainMenu() {}
void MainMenuManager::ShowRewardedVideoFor1000Coins() {}
void MainMenuManager::ShowRewardedVideoForTwo2000Coins() {}
void MainMenuManager::ShowRewardedVideoFor200Cash() {}
void MainMenuManager::ShowRewardedVideoFor3000Coins() {}
void MainMenuManager::ShowRewardedVideoFor600Cash() {}
void MainMenuManager::SetTextFor2000Coins() {}
void MainMenuManager::SetTextFor650Coins() {}

void MainMenuManager::bind() { Bind<MainMenuManager>("MainMenuManager"); }

}  // namespace farm
