// The main-menu controller: panels, settings and links, the garage (tractor
// carousel, buying with coins, unlocking by videos), mode and level selection,
// and the store of coin and cash packs paid for by rewarded videos.
//
// Hook order: onCreate registers the controller (a later duplicate removes
// only itself); onStart wires the buttons and fills the menu, once per entry
// into the menu scene. Everything else runs from presses, delayed calls and
// the ad service's reward dispatch.
//
// Sections: fields | class-level values | shell | garage | mode and level
// selection | store
#pragma once
#include <string>
#include <vector>

#include "platform/core/behaviour.h"

namespace farm {

class Text;
class Button;
class Slider;
class AudioSource;

class MainMenuManager : public Behaviour {
 public:
  // ---------------------------------------------------------------- fields
  // Designer values of the menu object unless a default is given.
  Ref<Text> totalCoinsText;
  Ref<Text> totalCashText;
  Ref<AudioSource> clickAudioSource;  // volume is the sound setting
  std::string clickClip;
  Ref<AudioSource> mainAudioSource;   // set at start: the music on the menu's own object
  Ref<Object> mainMenuPanel;
  Ref<Object> exitGamePanel;
  Ref<Object> settingsPanel;
  Ref<Object> storePanel;
  Ref<Object> modeSelectionPanel;
  Ref<Object> vehicleSelectionPanel;
  Ref<Object> levelSelectionPanel;
  Ref<Button> exitButton;
  Ref<Button> settingsButton;
  Ref<Button> rateUsButton;
  Ref<Button> storeButton;
  Ref<Button> moreGamesButton;
  Ref<Button> playButton;
  Ref<Button> getFreeCoinsButtonMainMenu;
  Ref<Button> noButtonExitPanel;
  Ref<Button> yesButtonExitPanel;
  Ref<Button> backButtonSettingsPanel;
  Ref<Button> musicButton;  // child 0 shown while on, child 1 while off
  Ref<Button> soundButton;  // as musicButton
  std::vector<Ref<Object>> controllButtonHighlighters;  // 0 touch, 1 wheel, 2 tilt
  Ref<Button> privacyPolicyButton;
  Ref<Button> cashButtonTopBar;
  Ref<Button> coinsButtonTopBar;
  Ref<Button> backButtonShopPanel;
  Ref<Button> buttonFor750Coins;
  Ref<Button> buttonFor2000Coins;
  Ref<Button> buttonFor250Cash;
  Ref<Button> buttonFor650Cash;
  Ref<Button> buttonFor500CoinsAnd150Cash;
  int totalVideosToWatchFor2000Coins = 2;
  int videosWatchedFor2000Coins = 0;
  Ref<Text> videosWatchedFor2000Text;
  int totalVideosToWatchFor650Cash = 2;
  int videosWatchedFor650Cash = 0;
  Ref<Text> videosWatchedTextFor650CashText;
  Ref<Object> loadingScreen;
  float waitTime = 0;  // seconds behind the loading screen
  Ref<Button> backButtonVehicleSelection;
  Ref<Button> nextButtonVehicleSelection;
  Ref<Button> previousButtonVehicleSelection;
  Ref<Button> buyButtonVehicleSelection;
  Ref<Button> getFreeButtonVehicleSelection;
  Ref<Button> unlockVehicleButtonVehicleSelection;
  Ref<Button> playButtonVehicleSelection;
  std::vector<Ref<Object>> allTractors;  // preview models, by tractor index
  Ref<Object> tractorsSpawnPoint;
  std::vector<int> vehiclesPrices;               // coins
  std::vector<int> videosToWatchForEachVehicle;
  Ref<Text> getFreeButtonTextField;
  Ref<Object> lockedImageVehicleSelection;
  Ref<Object> notEnoughCoinsText;
  Ref<Text> vehiclePriceText;
  std::vector<int> vehiclesPower;
  std::vector<int> vehiclesSpeed;
  std::vector<int> vehiclesCapacity;
  std::vector<std::string> tractorName;
  Ref<Text> vehicleNameText;
  Ref<Slider> powerSlider;
  Ref<Slider> speedSlider;
  Ref<Slider> capacitySlider;
  Ref<Button> backButtonModeSelection;
  Ref<Button> playButtonModeSelection;
  Ref<Object> offroadModeHighlighter;
  Ref<Button> backButtonLevelSelection;
  Ref<Button> playButtonLevelSelection;
  std::vector<Ref<Object>> totalLevelsOffRoadMode;  // level buttons, by level index
  std::vector<Ref<Object>> levelLocksOffRoadMode;   // each lock carries a button
  std::vector<Ref<Object>> adImagesOffRoadLevels;   // video badges
  std::string rateUsUrl;
  std::string moreGamesUrl;
  std::string privacyPolicyUrl;

  // ------------------------------------------------------ class-level values
  // Shared by every menu object of the run; 0 when the app starts and kept
  // across scene loads.
  static Ref<MainMenuManager> instance;
  static int soundCurrentValue;  // 0 on, 1 off
  static int musicCurrentValue;  // 0 on, 1 off
  static int videosWatchedVehicleSelection;
  static int currentVehicleNumber;
  static int appOpenAddStatus;  // 1 once the app-open ad was asked for

  void onCreate() override;
  void onStart() override;

  // ------------------------------------------------------------------ shell
  void SetCoinsText();
  void SetCashText();
  void ControllButtons(int buttonIndex);

  // ----------------------------------------------------------------- garage
  void UpdateVehiclePrice();
  void UpdateGuiButtons();
  void OnPreviousButtonVehicleSelection();
  void ONBuyButtonVehicleSelection();
  void UnlockTractorCompletely();
  void UnlockTractorForTestDrive();

  // ------------------------------------------------ mode and level selection
  void ModeSelected(int modeIndex);
  void ShowRewarededVideoForUnlockingLevel();
  void UpdateLevelLocksStatusForRewardedVideo();
  void SelectLevel(int levelSelected);

  // ------------------------------------------------------------------ store
  void OnStoreButtonClick();
  void GiveUser1000Coins();
  void GiveUser200Cash();
  void GiveUser750CoinsOnVideoWatched();
  void GiveUser2000CoinsOnVideoWatched();
  void GiveUser250CashOnVideoWatched();
  void GiveUser650CashOnVideoWatched();
  void GiveUser500CoinsAnd150Cash();

  static void bind();

 private:
  // shell
  void PlayClickClip();
  void ShowLoadingScreen();
  void HideLoadingScreen();
  void CallLargeBannerAds();
  void HideLargeBannerAds();
  void ShowInterstitial();
  void ShowAppOpenAd();
  void ShowMainMenu();
  void ShowSettingsPanel();
  void OnExitButtonClick();
  void OnYesButtonExitPanel();
  void OnNoButtonExitPanel();
  void OnSettingsButtonClick();
  void OnBackButtonSettingsPanel();
  void OnRateUsButtonClick();
  void OnMoreGamesButtonClick();
  void OnPrivacyPolicyButtonClick();
  void OnSoundButtonClickSettingsPanel();
  void OnMusicButtonClickSettingsPanel();

  // garage
  void AssignButtonsForVehicleSelection();
  void OnPlayButtonClick();
  void ShowVehicleSelection();
  void VehicleSelectionValuesForStart();
  void SetVideosWatchedVehicleSelection();
  void SpawnTractor(int currentVehicleNumber);
  void UpdateSlider();
  void OnNextButtonVehicleSelection();
  void OffPanelNotEnoughCoins();
  void ShowRewardedVideoForUnlockingTractor();
  void ShowRewardedVideoForTestDrive();
  void OnPlayButtonVehicleSelection();
  void OnBackButtonVehicleSelection();
  void showOwnedTractorButtons();
  void showMovedTractor();

  // mode and level selection
  void AssignButtonsForModeSelection();
  void AssignButtonsForLevelSelection();
  void ShowModeSelection();
  void OnBackButtonModeSelection();
  void ShowVehicleSelectionOnBackButtonModeSelection();
  void OnPlayButtonModeSelection();
  void OnUnlockModeButtonClick();
  void ShowLevelSelectionPanel();
  void SetLevelLocksCottonMode();
  void OnBackButtonLevelSelected();
  void ShowModeSelectionOnBackButtonLevelSelection();
  void OnPlayButtonLevelSelectionCottonMode();
  void LoadGamePlay();

  // store
  void AssignButtonForShop();
  void OnBackButtonShopPanel();
  void OnFreeCoinsButtonMainMenu();
  void OnButtonClickFor750Coins();
  void OnButtonClickFor2000Coins();
  void OnButtonClickFor250Cash();
  void OnButtonClickFor650Cash();
  void OnButtonClickFor500CoinsAnd150Cash();
  void ShowRewardedVideoFor1000CoinsFormMainMenu();
  void ShowRewardedVideoFor1000Coins();
  void ShowRewardedVideoForTwo2000Coins();
  void ShowRewardedVideoFor200Cash();
  void ShowRewardedVideoFor3000Coins();
  void ShowRewardedVideoFor600Cash();
  void SetTextFor2000Coins();
  void SetTextFor650Coins();
};

}  // namespace farm
