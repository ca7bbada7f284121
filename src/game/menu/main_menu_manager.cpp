// The main-menu controller. Sections: helpers | registration and start-up |
// shell | garage | mode and level selection | store | bind
#include "game/menu/main_menu_manager.h"

#include <algorithm>
#include <climits>
#include <stdexcept>

#include "game/ads/ads_manger.h"
#include "game/shell/preffs_manager.h"
#include "game/shell/scene_table.h"
#include "platform/core/engine.h"
#include "platform/device/device.h"
#include "platform/media/media.h"
#include "platform/store/store.h"
#include "platform/ui/ui.h"

namespace farm {

// Runs the main menu as a set of panels that button presses show and hide, from the menu itself
// through garage, mode and level selection to the gameplay scene. onStart wires most buttons to
// their handlers and fills the labels; later steps follow from presses, from delayed calls made by
// name, and from reward methods that pay out. Coins, cash, ownership and unlocked levels live in
// the store, and the labels are copies refreshed after a change. currentVehicleNumber picks the
// tractor that the garage methods read, so it has to be set before they refresh the screen.
// Rewarded offers work in two halves: a press requests a video with a purpose, and a separate
// method grants the reward.
Ref<MainMenuManager> MainMenuManager::instance;
// 0 means audible and 1 means muted. The settings toggle flips it and writes nothing to the store.
int MainMenuManager::soundCurrentValue = 0;
// Same coding as soundCurrentValue, for the music source.
int MainMenuManager::musicCurrentValue = 0;
// One count shared by all tractors, which is why moving to another tractor has to set it back to
// 0.
int MainMenuManager::videosWatchedVehicleSelection = 0;
// Index of the tractor on show. It picks the entry in allTractors and in the parallel lists of
// prices, video counts, slider values and names, so those lists must be equally long.
int MainMenuManager::currentVehicleNumber = 0;
// 0 until the app-open ad has been asked for, then 1.
int MainMenuManager::appOpenAddStatus = 0;

// ---------------------------------------------------------------- helpers

namespace {

// A tractor bought or unlocked stores this under its "Car" key.
constexpr int kOwned = 3;

// One more video counted towards an offer that pays after `needed` videos:
// true when this one completes the count, which then starts again from 0.
bool completesCount(int needed, int& watched) {
  // With needed = 3 the calls take watched from 0 to 1, from 1 to 2, and the third returns true
  // and leaves 0. With needed = 1 the first call pays. The test is for equality, so watched has to
  // start below needed: a count of 3 carried over to an offer of 2 would go on growing and never
  // pay.
  if (needed == watched + 1) {
    watched = 0;
    return true;
  }
  ++watched;
  return false;
}

// The ad service while its object is alive, else nullptr.
AdsManger* liveAds() { return AdsManger::Instance.get(); }

// Every rewarded offer: the purpose of the video goes to the ad service, which
// shows what it has. The offers call the service without testing it, so a
// missing service is a logged failure of the press.
void requestVideo(Rewards purpose) {
  AdsManger& ads = *AdsManger::Instance;
  // The purpose is set before the show call, so the service already holds it while it handles the
  // request.
  ads.rewardedVideo = purpose;
  ads.ShowRewardedInterstitialAd();
}

// Dereferences without a test, so a reference that may be unset has to be checked by the caller,
// as OnBackButtonLevelSelected does.
void show(const Ref<Object>& o, bool shown) { o->setActive(shown); }
// Switches the object that carries the button, so the button disappears. Setting `interactable`
// instead, as the garage arrows do, leaves the object active and only changes whether it can be
// pressed.
void show(const Ref<Button>& b, bool shown) { b->object().setActive(shown); }

// The button a level or lock object carries; a missing one is a content error.
Button& buttonOn(const Ref<Object>& o) {
  Button* b = o->get<Button>();
  // The path in the message points to the object in the scene that lacks its button.
  if (!b) throw std::runtime_error("'" + o->path() + "' has no Button");
  return *b;
}

// Child i of a toggle's look; a missing one is a content error.
Object& lookChild(const Ref<Button>& b, size_t i) {
  Object* c = b->object().child(i);
  if (!c) throw std::runtime_error("'" + b->object().path() + "' needs child " + std::to_string(i));
  return *c;
}

// Wires a press to an operation of the menu.
void wire(const Ref<Button>& b, MainMenuManager* m, void (MainMenuManager::*op)()) { addListenerFor(*b, *m, op); }

}  // namespace

// ------------------------------------------------ registration and start-up

void MainMenuManager::onCreate() {
  // The first controller to be created keeps the instance. Running this again on the registered
  // one passes the test and registers it once more, which changes nothing.
  if (instance && instance.get() != this) {
    // A second menu controller removes only itself; its object stays.
    destroy();
    return;
  }
  instance = this;
}

void MainMenuManager::onStart() {
  Store& store = engine().store();
  // The number is class-wide and outlives a menu scene, so a menu opened again would otherwise
  // start on the tractor last looked at. It has to be reset before the garage set-up further down
  // reads it.
  currentVehicleNumber = 0;
  ShowAppOpenAd();
  show(mainMenuPanel, true);

  wire(exitButton, this, &MainMenuManager::OnExitButtonClick);
  wire(settingsButton, this, &MainMenuManager::OnSettingsButtonClick);
  wire(rateUsButton, this, &MainMenuManager::OnRateUsButtonClick);
  wire(storeButton, this, &MainMenuManager::OnStoreButtonClick);
  wire(moreGamesButton, this, &MainMenuManager::OnMoreGamesButtonClick);
  wire(playButton, this, &MainMenuManager::OnPlayButtonClick);
  wire(getFreeCoinsButtonMainMenu, this, &MainMenuManager::OnFreeCoinsButtonMainMenu);

  wire(backButtonSettingsPanel, this, &MainMenuManager::OnBackButtonSettingsPanel);
  wire(soundButton, this, &MainMenuManager::OnSoundButtonClickSettingsPanel);
  wire(musicButton, this, &MainMenuManager::OnMusicButtonClickSettingsPanel);
  wire(privacyPolicyButton, this, &MainMenuManager::OnPrivacyPolicyButtonClick);
  // The menu opens with the small banner and without the large one.
  HideLargeBannerAds();

  AssignButtonsForModeSelection();
  AssignButtonsForLevelSelection();
  AssignButtonsForVehicleSelection();

  wire(yesButtonExitPanel, this, &MainMenuManager::OnYesButtonExitPanel);
  wire(noButtonExitPanel, this, &MainMenuManager::OnNoButtonExitPanel);

  AssignButtonForShop();

  // The two labels are filled from the store here; afterwards a change of balance has to call the
  // matching method again.
  SetCoinsText();
  SetCashText();

  // The music source sits on the controller's own object, and the music toggle later sets its
  // volume.
  mainAudioSource = object().get<AudioSource>();

  // A stored scheme without a highlighter must not stop the menu from opening.
  const int scheme = store.getInt(PreffsManager::currentControlMode);
  // With three highlighters the schemes 0, 1 and 2 pass, while 3 or -1 goes to the log. The range
  // is tested here because `at` would throw and cut off the garage set-up that follows.
  if (scheme >= 0 && static_cast<size_t>(scheme) < controllButtonHighlighters.size()) {
    show(controllButtonHighlighters[static_cast<size_t>(scheme)], true);
  } else {
    // The size is converted to int before 1 is taken off, so an empty list is reported as "0 to
    // -1" and not as a huge unsigned number.
    engine().log().error("MainMenuManager: stored \"" + PreffsManager::currentControlMode + "\" is " +
                         std::to_string(scheme) + ", which has no control highlighter (0 to " +
                         std::to_string(static_cast<int>(controllButtonHighlighters.size()) - 1) +
                         "); none is highlighted");
  }

  // Puts tractor 0 on the spot and sets its price, sliders and buttons, while the garage panel
  // itself is left as it is.
  VehicleSelectionValuesForStart();
  // The refresh above updates the video counter for a locked tractor only, and tractor 0 counts as
  // owned, so the counter is set separately here.
  SetVideosWatchedVehicleSelection();
}

// ------------------------------------------------------------------ shell

void MainMenuManager::SetCoinsText() {
  // Reads the stored balance afresh and keeps no copy, so the store has to be written before this
  // is called.
  totalCoinsText->text = std::to_string(engine().store().getInt(PreffsManager::coins));
}

void MainMenuManager::SetCashText() {
  totalCashText->text = std::to_string(engine().store().getInt(PreffsManager::cash));
}

// Plays through clickAudioSource, whose volume the sound toggle sets to 0 or 1, so muting the
// sound silences the clicks as well.
void MainMenuManager::PlayClickClip() { clickAudioSource->playOneShot(clickClip); }

// Goes with HideLoadingScreen: this swaps the small banner for the large one, and that swaps them
// back.
void MainMenuManager::ShowLoadingScreen() {
  show(loadingScreen, true);
  CallLargeBannerAds();
}

void MainMenuManager::HideLoadingScreen() {
  // Panels call this on entry whether or not a loading screen is up. Without the test, each such
  // call would also switch the banners.
  if (!loadingScreen->activeSelf()) return;
  show(loadingScreen, false);
  HideLargeBannerAds();
}

// Large and small banner exclude each other, so showing one hides the other; the top-left banner
// is hidden in both cases. With no ad service alive this does nothing, and the panels work without
// it.
void MainMenuManager::CallLargeBannerAds() {
  if (AdsManger* ads = liveAds()) {
    ads->Large_Banner_Show_Right_Bottom();
    ads->Small_Banner_Hide_Center_Top();
    ads->HideTopLeftBanner();
  }
}

// The reverse of CallLargeBannerAds. It does more than its name says, since it also brings the
// small banner back.
void MainMenuManager::HideLargeBannerAds() {
  if (AdsManger* ads = liveAds()) {
    ads->Large_Banner_Hide_Right_Bottom();
    ads->Small_Banner_Show_Center_Top();
    ads->HideTopLeftBanner();
  }
}

// Does nothing without an ad service, unlike a rewarded offer, which fails the press.
void MainMenuManager::ShowInterstitial() {
  if (AdsManger* ads = liveAds()) ads->ShowInterstitial();
}

void MainMenuManager::ShowAppOpenAd() {
  // Asked for on the first menu entry of a run only, whether or not the ad
  // service was there to take it.
  if (appOpenAddStatus != 0) return;
  if (AdsManger* ads = liveAds()) ads->ShowAddOpenAdd();
  // Class-wide, so a menu created again in the same run finds 1 and does not ask a second time.
  appOpenAddStatus = 1;
}

void MainMenuManager::ShowMainMenu() { show(mainMenuPanel, true); }

void MainMenuManager::ShowSettingsPanel() {
  CallLargeBannerAds();
  show(settingsPanel, true);
}

// Takes three steps that OnNoButtonExitPanel undoes one by one: exit panel, main menu and banners.
// A step added here needs its counterpart there.
void MainMenuManager::OnExitButtonClick() {
  PlayClickClip();
  show(exitGamePanel, true);
  show(mainMenuPanel, false);
  CallLargeBannerAds();
}

void MainMenuManager::OnYesButtonExitPanel() {
  PlayClickClip();
  engine().device().quit();
}

void MainMenuManager::OnNoButtonExitPanel() {
  PlayClickClip();
  show(exitGamePanel, false);
  show(mainMenuPanel, true);
  HideLargeBannerAds();
}

// Hides the main menu before opening the settings; OnBackButtonSettingsPanel restores both the
// menu and the small banner.
void MainMenuManager::OnSettingsButtonClick() {
  PlayClickClip();
  show(mainMenuPanel, false);
  ShowSettingsPanel();
}

void MainMenuManager::OnBackButtonSettingsPanel() {
  PlayClickClip();
  show(settingsPanel, false);
  show(mainMenuPanel, true);
  HideLargeBannerAds();
}

void MainMenuManager::OnRateUsButtonClick() {
  PlayClickClip();
  engine().device().openURL(rateUsUrl);
}

void MainMenuManager::OnMoreGamesButtonClick() {
  PlayClickClip();
  engine().device().openURL(moreGamesUrl);
}

void MainMenuManager::OnPrivacyPolicyButtonClick() {
  PlayClickClip();
  engine().device().openURL(privacyPolicyUrl);
}

// Child 0 of the button is the look for sound on and child 1 the look for sound off. From the
// starting value 0 a press shows child 1, sets the volume to 0 and stores 1; the next press
// reverses all of it. Look, volume and value have to change together, because the value alone
// decides what the next press does.
void MainMenuManager::OnSoundButtonClickSettingsPanel() {
  if (soundCurrentValue != 0) {
    lookChild(soundButton, 0).setActive(true);
    lookChild(soundButton, 1).setActive(false);
    clickAudioSource->volume = 1;
    soundCurrentValue = 0;
  } else {
    lookChild(soundButton, 0).setActive(false);
    lookChild(soundButton, 1).setActive(true);
    clickAudioSource->volume = 0;
    soundCurrentValue = 1;
  }
}

// Works like the sound toggle, but on the source that onStart took from the controller's own
// object, so it relies on onStart having run.
void MainMenuManager::OnMusicButtonClickSettingsPanel() {
  if (musicCurrentValue != 0) {
    lookChild(musicButton, 0).setActive(true);
    lookChild(musicButton, 1).setActive(false);
    mainAudioSource->volume = 1;
    musicCurrentValue = 0;
  } else {
    lookChild(musicButton, 0).setActive(false);
    lookChild(musicButton, 1).setActive(true);
    mainAudioSource->volume = 0;
    musicCurrentValue = 1;
  }
}

// The index is both the position in the highlighter list and the value stored as the control
// scheme, which onStart reads back. Reordering the list would therefore change what a stored value
// highlights.
void MainMenuManager::ControllButtons(int buttonIndex) {
  PlayClickClip();
  // All highlighters go off first, so just one is lit afterwards. Empty entries are skipped here,
  // but the chosen one must be set.
  for (auto& h : controllButtonHighlighters)
    if (h) h->setActive(false);
  // `at` throws for an index outside the list, and this comes before the store is written, so such
  // an index is never saved.
  show(controllButtonHighlighters.at(static_cast<size_t>(buttonIndex)), true);
  engine().store().setInt(PreffsManager::currentControlMode, buttonIndex);
}

// ----------------------------------------------------------------- garage

void MainMenuManager::AssignButtonsForVehicleSelection() {
  wire(nextButtonVehicleSelection, this, &MainMenuManager::OnNextButtonVehicleSelection);
  wire(previousButtonVehicleSelection, this, &MainMenuManager::OnPreviousButtonVehicleSelection);
  wire(buyButtonVehicleSelection, this, &MainMenuManager::ONBuyButtonVehicleSelection);
  wire(getFreeButtonVehicleSelection, this, &MainMenuManager::ShowRewardedVideoForTestDrive);
  wire(unlockVehicleButtonVehicleSelection, this, &MainMenuManager::ShowRewardedVideoForUnlockingTractor);
  wire(playButtonVehicleSelection, this, &MainMenuManager::OnPlayButtonVehicleSelection);
  wire(backButtonVehicleSelection, this, &MainMenuManager::OnBackButtonVehicleSelection);
}

void MainMenuManager::OnPlayButtonClick() {
  PlayClickClip();
  show(mainMenuPanel, false);
  ShowVehicleSelection();
  UpdateVehiclePrice();
  UpdateSlider();
  UpdateGuiButtons();
  // The garage always opens on the free tractor.
  currentVehicleNumber = 0;
  // Runs after the number is back at 0, so this call decides what the garage finally shows: the
  // other models hidden, tractor 0 on the spot, and its price, sliders and buttons.
  VehicleSelectionValuesForStart();
}

// Usable with or without a loading screen in front, since HideLoadingScreen returns at once when
// none is active.
void MainMenuManager::ShowVehicleSelection() {
  HideLoadingScreen();
  VehicleSelectionValuesForStart();
  UpdateVehiclePrice();
  show(vehicleSelectionPanel, true);
}

// Rebuilds the whole garage display from currentVehicleNumber, which the caller has to set first.
void MainMenuManager::VehicleSelectionValuesForStart() {
  // Tests the stored tractorNumber and not currentVehicleNumber. At 0 the arrows are set as for
  // the first tractor; at other values they stay as they were.
  if (engine().store().getInt(PreffsManager::tractorNumber) == 0) {
    previousButtonVehicleSelection->interactable = false;
    nextButtonVehicleSelection->interactable = true;
  }
  // SpawnTractor shows one model and hides none. All models share one spawn point, so one left
  // active would stand inside the new one.
  for (auto& t : allTractors) show(t, false);
  SpawnTractor(currentVehicleNumber);
  UpdateVehiclePrice();
  UpdateSlider();
  UpdateGuiButtons();
}

// The label reads "watched/needed", for example "1/3" after the first of three videos. An offer
// that takes fewer than two videos has no progress to show, so its label is hidden. `at` throws if
// the list has no entry for the current tractor.
void MainMenuManager::SetVideosWatchedVehicleSelection() {
  const int needed = videosToWatchForEachVehicle.at(static_cast<size_t>(currentVehicleNumber));
  if (needed < 2) {
    getFreeButtonTextField->object().setActive(false);
  } else {
    getFreeButtonTextField->object().setActive(true);
    getFreeButtonTextField->text =
        std::to_string(videosWatchedVehicleSelection) + "/" + std::to_string(needed);
  }
}

// Creates nothing: the models already exist in allTractors, and this activates one and moves it to
// the spawn point. Hiding the others is left to the caller.
void MainMenuManager::SpawnTractor(int n) {
  Object& model = *allTractors.at(static_cast<size_t>(n));
  model.setActive(true);
  model.setPositionAndRotation(tractorsSpawnPoint->position(), tractorsSpawnPoint->rotation());
}

namespace {
bool tractorOwned(Store& store, int index) {
  // Tractor 0 is free and needs no stored key. The others are owned only if their key holds
  // exactly kOwned.
  return index == 0 || store.getInt(PreffsManager::carKey(index)) == kOwned;
}
}  // namespace

// Sets the price label and, for a locked tractor, the buy and unlock buttons and the video
// counter. It leaves the play button alone in that case; UpdateGuiButtons hides it, which is why a
// change of tractor runs both.
void MainMenuManager::UpdateVehiclePrice() {
  const int n = currentVehicleNumber;
  if (!tractorOwned(engine().store(), n)) {
    vehiclePriceText->setEnabled(true);
    vehiclePriceText->text = std::to_string(vehiclesPrices.at(static_cast<size_t>(n)));
    SetVideosWatchedVehicleSelection();
    show(lockedImageVehicleSelection, true);
    show(buyButtonVehicleSelection, true);
    show(getFreeButtonVehicleSelection, false);
    show(unlockVehicleButtonVehicleSelection, true);
  } else {
    showOwnedTractorButtons();
    vehiclePriceText->text = "Free";
  }
}

// Unlike UpdateVehiclePrice, this hides the play button of a locked tractor, so it cannot be taken
// into a level. It does not write the price of a locked tractor, so it cannot replace that method
// either.
void MainMenuManager::UpdateGuiButtons() {
  if (!tractorOwned(engine().store(), currentVehicleNumber)) {
    show(lockedImageVehicleSelection, true);
    show(buyButtonVehicleSelection, true);
    show(unlockVehicleButtonVehicleSelection, true);
    show(getFreeButtonVehicleSelection, false);
    show(playButtonVehicleSelection, false);
  } else {
    showOwnedTractorButtons();
    vehiclePriceText->text = "Free";
  }
}

// Reads four parallel lists at the same index. A list that is too short throws here, after the
// sliders before it have already been set.
void MainMenuManager::UpdateSlider() {
  const size_t n = static_cast<size_t>(currentVehicleNumber);
  powerSlider->setValue(static_cast<float>(vehiclesPower.at(n)));
  speedSlider->setValue(static_cast<float>(vehiclesSpeed.at(n)));
  capacitySlider->setValue(static_cast<float>(vehiclesCapacity.at(n)));
  vehicleNameText->text = tractorName.at(n);
}

// Changes buttons only and does not check or record ownership. The test drive relies on this to
// make a locked tractor playable for the moment.
void MainMenuManager::showOwnedTractorButtons() {
  show(lockedImageVehicleSelection, false);
  show(buyButtonVehicleSelection, false);
  show(getFreeButtonVehicleSelection, false);
  show(unlockVehicleButtonVehicleSelection, false);
  show(playButtonVehicleSelection, true);
}

// After next or previous: the new tractor on the spot, its counter back to 0.
void MainMenuManager::showMovedTractor() {
  for (auto& t : allTractors) show(t, false);
  SpawnTractor(currentVehicleNumber);
  // The count is shared, so videos watched for the last tractor must not count for this one, which
  // may need a different number. The reset has to come before the label is written.
  videosWatchedVehicleSelection = 0;
  SetVideosWatchedVehicleSelection();
  UpdateGuiButtons();
  UpdateSlider();
  // Comes after the move because it reads the new number. For a locked tractor it replaces a
  // "Free" left on the label with the price.
  UpdateVehiclePrice();
}

void MainMenuManager::OnNextButtonVehicleSelection() {
  PlayClickClip();
  // With four tractors `last` is 3. A press on tractor 2 moves to 3, enables the previous arrow
  // and then disables the next one.
  const int last = static_cast<int>(allTractors.size()) - 1;
  if (currentVehicleNumber < last) {
    ++currentVehicleNumber;
    previousButtonVehicleSelection->interactable = true;
  }
  // Tested after the step and not as its `else`, so the arrow goes dead on arrival at the last
  // tractor and not one press later.
  if (currentVehicleNumber == last) nextButtonVehicleSelection->interactable = false;
  showMovedTractor();
}

// Mirrors the next button: a press on tractor 1 moves to 0 and disables the previous arrow. Going
// back also re-enables the next arrow that the last tractor had disabled.
void MainMenuManager::OnPreviousButtonVehicleSelection() {
  PlayClickClip();
  if (currentVehicleNumber > 0) {
    --currentVehicleNumber;
    nextButtonVehicleSelection->interactable = true;
  }
  if (currentVehicleNumber == 0) previousButtonVehicleSelection->interactable = false;
  showMovedTractor();
}

void MainMenuManager::ONBuyButtonVehicleSelection() {
  PlayClickClip();
  Store& store = engine().store();
  const int n = currentVehicleNumber;
  const int price = vehiclesPrices.at(static_cast<size_t>(n));
  // Having exactly the price is enough: 500 coins buy a tractor that costs 500 and leave 0. Since
  // fewer coins return early, the subtraction below cannot take the balance under 0.
  if (store.getInt(PreffsManager::coins) < price) {
    // A second press while the notice is up gives it its full 2 s again.
    if (notEnoughCoinsText->activeSelf()) {
      show(notEnoughCoinsText, false);
      // The pending call has to go, or it would hide the new notice early. With presses at 0 s and
      // 1.5 s the old call would fire at 2 s, while the new one fires at 3.5 s.
      cancelInvoke("OffPanelNotEnoughCoins");
    }
    show(notEnoughCoinsText, true);
    // The method is found by its bound name, so a rename has to change this string and the entry
    // in `bind` as well.
    invoke("OffPanelNotEnoughCoins", 2.0);
    return;
  }
  store.setInt(PreffsManager::carKey(n), kOwned);
  // Holds a single tractor number and not a list: the one last bought, unlocked or taken to play.
  // Ownership itself is the key written above.
  store.setInt(PreffsManager::vehicleUnlocked, n);
  store.setInt(PreffsManager::coins, store.getInt(PreffsManager::coins) - price);
  // The store is written first and the screen follows: buttons, coin label, then price label.
  showOwnedTractorButtons();
  SetCoinsText();
  vehiclePriceText->text = "Free";
}

void MainMenuManager::OffPanelNotEnoughCoins() { show(notEnoughCoinsText, false); }

// Only asks for the video. The press unlocks nothing; the count advances in
// UnlockTractorCompletely.
void MainMenuManager::ShowRewardedVideoForUnlockingTractor() {
  PlayClickClip();
  requestVideo(Rewards::unlockTractorCompletely);
}

// Counts one watched video for the tractor on show when it runs. If three are needed, the first
// two calls only move the label to "1/3" and "2/3", and the third marks the tractor as owned.
void MainMenuManager::UnlockTractorCompletely() {
  Store& store = engine().store();
  const int n = currentVehicleNumber;
  const int needed = videosToWatchForEachVehicle.at(static_cast<size_t>(n));
  if (completesCount(needed, videosWatchedVehicleSelection)) {
    store.setInt(PreffsManager::carKey(n), kOwned);
    store.setInt(PreffsManager::vehicleUnlocked, n);
    showOwnedTractorButtons();
    vehiclePriceText->text = "Free";
  }
  // Runs whether or not the count was completed, since both cases change the number in the label.
  SetVideosWatchedVehicleSelection();
}

void MainMenuManager::ShowRewardedVideoForTestDrive() {
  PlayClickClip();
  requestVideo(Rewards::unlockTractor);
}

// Writes nothing to the store, so the tractor is still locked there: moving to another one and
// back brings the buy button and the price again.
void MainMenuManager::UnlockTractorForTestDrive() {
  showOwnedTractorButtons();
}

void MainMenuManager::OnPlayButtonVehicleSelection() {
  PlayClickClip();
  show(vehicleSelectionPanel, false);
  // Stored here too, because an owned tractor can be chosen without being bought or unlocked in
  // this visit.
  engine().store().setInt(PreffsManager::vehicleUnlocked, currentVehicleNumber);
  ShowLoadingScreen();
  // The loading screen stays up for waitTime, then ShowModeSelection takes it down and opens the
  // next panel.
  invoke("ShowModeSelection", waitTime);
  if (AdsManger* ads = liveAds()) ads->ShowInterstitial();
}

void MainMenuManager::OnBackButtonVehicleSelection() {
  PlayClickClip();
  show(vehicleSelectionPanel, false);
  ShowMainMenu();
}

// ------------------------------------------------ mode and level selection

void MainMenuManager::AssignButtonsForModeSelection() {
  wire(backButtonModeSelection, this, &MainMenuManager::OnBackButtonModeSelection);
  // The highlighter is switched on at start, before a mode has been picked.
  show(offroadModeHighlighter, true);
}

void MainMenuManager::AssignButtonsForLevelSelection() {
  wire(backButtonLevelSelection, this, &MainMenuManager::OnBackButtonLevelSelected);
}

// Reached as a delayed call by name after the garage. Hiding the loading screen also brings the
// small banner back.
void MainMenuManager::ShowModeSelection() {
  HideLoadingScreen();
  show(modeSelectionPanel, true);
}

void MainMenuManager::OnBackButtonModeSelection() {
  PlayClickClip();
  show(modeSelectionPanel, false);
  ShowVehicleSelectionOnBackButtonModeSelection();
  invoke("ShowVehicleSelectionOnBackButtonModeSelection", waitTime);
}

void MainMenuManager::ShowVehicleSelectionOnBackButtonModeSelection() {
  UpdateVehiclePrice();
  show(vehicleSelectionPanel, true);
  show(playButtonModeSelection, false);
}

void MainMenuManager::OnPlayButtonModeSelection() { show(playButtonModeSelection, false); }

// Stores the mode before opening the level panel, because UpdateLevelLocksStatusForRewardedVideo
// later reads it from there. The level locks are refreshed for mode 0 only.
void MainMenuManager::ModeSelected(int modeIndex) {
  PlayClickClip();
  show(offroadModeHighlighter, true);
  engine().store().setInt(PreffsManager::modeSelected, modeIndex);
  show(modeSelectionPanel, false);
  PlayClickClip();
  ShowLevelSelectionPanel();
  if (engine().store().getInt(PreffsManager::modeSelected) == 0) SetLevelLocksCottonMode();
}

void MainMenuManager::OnUnlockModeButtonClick() {
  requestVideo(Rewards::unlockMode);
}

void MainMenuManager::ShowLevelSelectionPanel() { show(levelSelectionPanel, true); }

// The stored count n opens levels 0 to n, so a count of 2 opens three levels and puts the ad offer
// on level 3. It only ever opens locks and never closes one, so it can be called again after each
// unlock.
void MainMenuManager::SetLevelLocksCottonMode() {
  Store& store = engine().store();
  // A negative count cannot come from play; it opens level 0 only.
  const int n = std::max(0, store.getInt(PreffsManager::cottonModeLevelsUnlocked));
  // The count may be larger than the last index, so the loop stops at the smaller of the two and
  // stays inside the level lists.
  for (int i = 0; i <= std::min(n, kLastLevelIndex); ++i) {
    const size_t k = static_cast<size_t>(i);
    show(levelLocksOffRoadMode.at(k), false);
    // The lock and the level are separate objects. Hiding the lock is not enough, as the level's
    // own button has to be made pressable too.
    buttonOn(totalLevelsOffRoadMode.at(k)).interactable = true;
  }
  // A stored level number above 18 ends the method here: the levels opened above stay open, but no
  // ad offer is placed.
  if (store.getInt(PreffsManager::levelNumberOffRoadMode) > 18) return;
  // The last level has no successor, so there is nothing to offer once n reaches kLastLevelIndex.
  // The test comes before n + 1 is formed, which also keeps a very large count from overflowing.
  if (n <= kLastLevelIndex - 1) {
    const size_t next = static_cast<size_t>(n + 1);
    show(adImagesOffRoadLevels.at(next), true);
    // This is the button on the lock object itself; the button of the level behind it is not
    // touched.
    buttonOn(levelLocksOffRoadMode.at(next)).interactable = true;
  }
}

void MainMenuManager::ShowRewarededVideoForUnlockingLevel() {
  PlayClickClip();
  requestVideo(Rewards::unlockNextLevel);
}

// Grants one more level, in mode 0 only. A stored count of 2 becomes 3, and the refresh then opens
// level 3 and moves the offer to level 4.
void MainMenuManager::UpdateLevelLocksStatusForRewardedVideo() {
  Store& store = engine().store();
  if (store.getInt(PreffsManager::modeSelected) != 0) return;
  const std::string& key = PreffsManager::cottonModeLevelsUnlocked;
  const int unlocked = store.getInt(key);
  if (unlocked < INT_MAX) store.setInt(key, unlocked + 1);  // at the top every level is open already
  SetLevelLocksCottonMode();
}

void MainMenuManager::OnBackButtonLevelSelected() {
  show(levelSelectionPanel, false);
  PlayClickClip();
  ShowModeSelectionOnBackButtonLevelSelection();
  // This reference may be unset, and `show` would dereference it, hence the test.
  if (playButtonLevelSelection) show(playButtonLevelSelection, false);
}

void MainMenuManager::ShowModeSelectionOnBackButtonLevelSelection() {
  HideLoadingScreen();
  show(modeSelectionPanel, true);
}

// The choice goes into the store before the delayed scene load, since the call to LoadGamePlay
// carries no level number.
void MainMenuManager::SelectLevel(int levelSelected) {
  engine().store().setInt(PreffsManager::levelNumberOffRoadMode, levelSelected);
  PlayClickClip();
  ShowLoadingScreen();
  ShowInterstitial();
  invoke("LoadGamePlay", waitTime);
}

// Stores no level number, so whatever SelectLevel last wrote stays in place.
void MainMenuManager::OnPlayButtonLevelSelectionCottonMode() {
  PlayClickClip();
  ShowLoadingScreen();
  invoke("LoadGamePlay", waitTime);
  show(playButtonLevelSelection, false);
}

// Run by its bound name once waitTime has passed, which keeps the loading screen up until then.
void MainMenuManager::LoadGamePlay() { engine().loadScene(SceneTable::kGamePlayName); }

// ------------------------------------------------------------------ store

void MainMenuManager::AssignButtonForShop() {
  wire(backButtonShopPanel, this, &MainMenuManager::OnBackButtonShopPanel);
  wire(buttonFor750Coins, this, &MainMenuManager::OnButtonClickFor750Coins);
  wire(buttonFor2000Coins, this, &MainMenuManager::OnButtonClickFor2000Coins);
  wire(buttonFor250Cash, this, &MainMenuManager::OnButtonClickFor250Cash);
  wire(buttonFor650Cash, this, &MainMenuManager::OnButtonClickFor650Cash);
  wire(buttonFor500CoinsAnd150Cash, this, &MainMenuManager::OnButtonClickFor500CoinsAnd150Cash);
}

// The two top-bar buttons are disabled while the store is open. OnBackButtonShopPanel enables them
// again, so another way of closing the store would have to do the same.
void MainMenuManager::OnStoreButtonClick() {
  cashButtonTopBar->interactable = false;
  coinsButtonTopBar->interactable = false;
  PlayClickClip();
  show(storePanel, true);
}

void MainMenuManager::OnBackButtonShopPanel() {
  cashButtonTopBar->interactable = true;
  coinsButtonTopBar->interactable = true;
  PlayClickClip();
  show(storePanel, false);
}

namespace {
void addTo(Store& store, const std::string& key, int amount) {
  // Adds to what is stored at this moment. The label is not refreshed here, so the caller follows
  // up with SetCoinsText or SetCashText.
  store.setInt(key, addToBalance(store.getInt(key), amount));
}
}  // namespace

void MainMenuManager::OnFreeCoinsButtonMainMenu() { requestVideo(Rewards::freeCoinsInMainMenu); }

// This and the other offer presses pay nothing themselves. They name a purpose, and the balance
// changes only when the matching GiveUser method runs.
void MainMenuManager::OnButtonClickFor750Coins() {
  PlayClickClip();
  requestVideo(Rewards::giveUser750Coins);
}

void MainMenuManager::OnButtonClickFor2000Coins() {
  PlayClickClip();
  requestVideo(Rewards::giveUser2000Coins);
}

void MainMenuManager::OnButtonClickFor250Cash() {
  PlayClickClip();
  requestVideo(Rewards::giveUser250Cash);
}

void MainMenuManager::OnButtonClickFor650Cash() {
  PlayClickClip();
  requestVideo(Rewards::giveUser650Cash);
}

void MainMenuManager::OnButtonClickFor500CoinsAnd150Cash() {
  PlayClickClip();
  requestVideo(Rewards::giveUser500CoinsAnd150Cash);
}

void MainMenuManager::ShowRewardedVideoFor1000CoinsFormMainMenu() {
  PlayClickClip();
  requestVideo(Rewards::coins1000FromMainMenu);
}

void MainMenuManager::ShowRewardedVideoFor1000Coins() {
  PlayClickClip();
  requestVideo(Rewards::coins1000fromStore);
}

void MainMenuManager::ShowRewardedVideoForTwo2000Coins() {
  PlayClickClip();
  requestVideo(Rewards::coins1000fromStore);
}

void MainMenuManager::ShowRewardedVideoFor200Cash() {
  PlayClickClip();
  requestVideo(Rewards::cash200FromStore);
}

void MainMenuManager::ShowRewardedVideoFor3000Coins() {
  PlayClickClip();
  requestVideo(Rewards::coins3000FromStore);
}

void MainMenuManager::ShowRewardedVideoFor600Cash() {
  PlayClickClip();
  requestVideo(Rewards::cash600FromStore);
}

// Store first, label second: SetCoinsText reads the balance back, so the other order would show
// the old amount.
void MainMenuManager::GiveUser1000Coins() {
  addTo(engine().store(), PreffsManager::coins, 1000);
  SetCoinsText();
}

void MainMenuManager::GiveUser200Cash() {
  addTo(engine().store(), PreffsManager::cash, 200);
  SetCashText();
}

void MainMenuManager::GiveUser750CoinsOnVideoWatched() {
  addTo(engine().store(), PreffsManager::coins, 750);
  SetCoinsText();
}

void MainMenuManager::GiveUser250CashOnVideoWatched() {
  addTo(engine().store(), PreffsManager::cash, 250);
  SetCashText();
}

// Two balances under two keys, each followed by its own label.
void MainMenuManager::GiveUser500CoinsAnd150Cash() {
  addTo(engine().store(), PreffsManager::cash, 150);
  SetCashText();
  addTo(engine().store(), PreffsManager::coins, 500);
  SetCoinsText();
}

// Pays once per full round of videos. With a total of 3 the label goes "1/3", "2/3" and then "0/3"
// as the 2000 coins arrive. The count is a field of this controller, separate from the garage's
// class-wide one.
void MainMenuManager::GiveUser2000CoinsOnVideoWatched() {
  if (completesCount(totalVideosToWatchFor2000Coins, videosWatchedFor2000Coins))
    addTo(engine().store(), PreffsManager::coins, 2000);
  // Refreshed on every call, because a video that does not complete the round still moves the
  // count.
  SetTextFor2000Coins();
  SetCoinsText();
}

// Same scheme as the 2000 coins, with its own total and count, so progress on one offer does not
// help the other.
void MainMenuManager::GiveUser650CashOnVideoWatched() {
  if (completesCount(totalVideosToWatchFor650Cash, videosWatchedFor650Cash))
    addTo(engine().store(), PreffsManager::cash, 650);
  SetTextFor650Coins();
  SetCashText();
}

void MainMenuManager::SetTextFor2000Coins() {
  videosWatchedFor2000Text->text =
      std::to_string(videosWatchedFor2000Coins) + "/" + std::to_string(totalVideosToWatchFor2000Coins);
}

// Despite its name this writes the progress of the 650 cash offer.
void MainMenuManager::SetTextFor650Coins() {
  videosWatchedTextFor650CashText->text =
      std::to_string(videosWatchedFor650Cash) + "/" + std::to_string(totalVideosToWatchFor650Cash);
}

// ------------------------------------------------------------------- bind

void MainMenuManager::bind() {
  using M = MainMenuManager;
  // Members are registered under string names. The strings given to `invoke` have to match a
  // method listed here, so a method that is to be called with a delay needs its own entry.
  Bind<M>("MainMenuManager")
      .instance(&M::instance)
      .classField("soundCurrentValue", &M::soundCurrentValue)
      .classField("musicCurrentValue", &M::musicCurrentValue)
      .classField("videosWatchedVehicleSelection", &M::videosWatchedVehicleSelection)
      .classField("currentVehicleNumber", &M::currentVehicleNumber)
      .classField("appOpenAddStatus", &M::appOpenAddStatus)
      .field("totalCoinsText", &M::totalCoinsText)
      .field("totalCashText", &M::totalCashText)
      .field("clickAudioSource", &M::clickAudioSource)
      .field("clickClip", &M::clickClip)
      .field("mainAudioSource", &M::mainAudioSource)
      .field("mainMenuPanel", &M::mainMenuPanel)
      .field("exitGamePanel", &M::exitGamePanel)
      .field("settingsPanel", &M::settingsPanel)
      .field("storePanel", &M::storePanel)
      .field("modeSelectionPanel", &M::modeSelectionPanel)
      .field("vehicleSelectionPanel", &M::vehicleSelectionPanel)
      .field("levelSelectionPanel", &M::levelSelectionPanel)
      .field("exitButton", &M::exitButton)
      .field("settingsButton", &M::settingsButton)
      .field("rateUsButton", &M::rateUsButton)
      .field("storeButton", &M::storeButton)
      .field("moreGamesButton", &M::moreGamesButton)
      .field("playButton", &M::playButton)
      .field("getFreeCoinsButtonMainMenu", &M::getFreeCoinsButtonMainMenu)
      .field("noButtonExitPanel", &M::noButtonExitPanel)
      .field("yesButtonExitPanel", &M::yesButtonExitPanel)
      .field("backButtonSettingsPanel", &M::backButtonSettingsPanel)
      .field("musicButton", &M::musicButton)
      .field("soundButton", &M::soundButton)
      .field("controllButtonHighlighters", &M::controllButtonHighlighters)
      .field("privacyPolicyButton", &M::privacyPolicyButton)
      .field("cashButtonTopBar", &M::cashButtonTopBar)
      .field("coinsButtonTopBar", &M::coinsButtonTopBar)
      .field("backButtonShopPanel", &M::backButtonShopPanel)
      .field("buttonFor750Coins", &M::buttonFor750Coins)
      .field("buttonFor2000Coins", &M::buttonFor2000Coins)
      .field("buttonFor250Cash", &M::buttonFor250Cash)
      .field("buttonFor650Cash", &M::buttonFor650Cash)
      .field("buttonFor500CoinsAnd150Cash", &M::buttonFor500CoinsAnd150Cash)
      .field("totalVideosToWatchFor2000Coins", &M::totalVideosToWatchFor2000Coins)
      .field("videosWatchedFor2000Coins", &M::videosWatchedFor2000Coins)
      .field("videosWatchedFor2000Text", &M::videosWatchedFor2000Text)
      .field("totalVideosToWatchFor650Cash", &M::totalVideosToWatchFor650Cash)
      .field("videosWatchedFor650Cash", &M::videosWatchedFor650Cash)
      .field("videosWatchedTextFor650CashText", &M::videosWatchedTextFor650CashText)
      .field("loadingScreen", &M::loadingScreen)
      .field("waitTime", &M::waitTime)
      .field("backButtonVehicleSelection", &M::backButtonVehicleSelection)
      .field("nextButtonVehicleSelection", &M::nextButtonVehicleSelection)
      .field("previousButtonVehicleSelection", &M::previousButtonVehicleSelection)
      .field("buyButtonVehicleSelection", &M::buyButtonVehicleSelection)
      .field("getFreeButtonVehicleSelection", &M::getFreeButtonVehicleSelection)
      .field("unlockVehicleButtonVehicleSelection", &M::unlockVehicleButtonVehicleSelection)
      .field("playButtonVehicleSelection", &M::playButtonVehicleSelection)
      .field("allTractors", &M::allTractors)
      .field("tractorsSpawnPoint", &M::tractorsSpawnPoint)
      .field("vehiclesPrices", &M::vehiclesPrices)
      .field("videosToWatchForEachVehicle", &M::videosToWatchForEachVehicle)
      .field("getFreeButtonTextField", &M::getFreeButtonTextField)
      .field("lockedImageVehicleSelection", &M::lockedImageVehicleSelection)
      .field("notEnoughCoinsText", &M::notEnoughCoinsText)
      .field("vehiclePriceText", &M::vehiclePriceText)
      .field("vehiclesPower", &M::vehiclesPower)
      .field("vehiclesSpeed", &M::vehiclesSpeed)
      .field("vehiclesCapacity", &M::vehiclesCapacity)
      .field("tractorName", &M::tractorName)
      .field("vehicleNameText", &M::vehicleNameText)
      .field("powerSlider", &M::powerSlider)
      .field("speedSlider", &M::speedSlider)
      .field("capacitySlider", &M::capacitySlider)
      .field("backButtonModeSelection", &M::backButtonModeSelection)
      .field("playButtonModeSelection", &M::playButtonModeSelection)
      .field("offroadModeHighlighter", &M::offroadModeHighlighter)
      .field("backButtonLevelSelection", &M::backButtonLevelSelection)
      .field("playButtonLevelSelection", &M::playButtonLevelSelection)
      .field("totalLevelsOffRoadMode", &M::totalLevelsOffRoadMode)
      .field("levelLocksOffRoadMode", &M::levelLocksOffRoadMode)
      .field("adImagesOffRoadLevels", &M::adImagesOffRoadLevels)
      .field("rateUsUrl", &M::rateUsUrl)
      .field("moreGamesUrl", &M::moreGamesUrl)
      .field("privacyPolicyUrl", &M::privacyPolicyUrl)
      // Public operations, for controls, scenes and the reward dispatch.
      .method("SetCoinsText", &M::SetCoinsText)
      .method("SetCashText", &M::SetCashText)
      .method("ControllButtons", &M::ControllButtons)
      .method("UpdateVehiclePrice", &M::UpdateVehiclePrice)
      .method("UpdateGuiButtons", &M::UpdateGuiButtons)
      .method("OnPreviousButtonVehicleSelection", &M::OnPreviousButtonVehicleSelection)
      .method("ONBuyButtonVehicleSelection", &M::ONBuyButtonVehicleSelection)
      .method("UnlockTractorCompletely", &M::UnlockTractorCompletely)
      .method("UnlockTractorForTestDrive", &M::UnlockTractorForTestDrive)
      .method("ModeSelected", &M::ModeSelected)
      .method("ShowRewarededVideoForUnlockingLevel", &M::ShowRewarededVideoForUnlockingLevel)
      .method("UpdateLevelLocksStatusForRewardedVideo", &M::UpdateLevelLocksStatusForRewardedVideo)
      .method("SelectLevel", &M::SelectLevel)
      .method("OnStoreButtonClick", &M::OnStoreButtonClick)
      .method("GiveUser1000Coins", &M::GiveUser1000Coins)
      .method("GiveUser200Cash", &M::GiveUser200Cash)
      .method("GiveUser750CoinsOnVideoWatched", &M::GiveUser750CoinsOnVideoWatched)
      .method("GiveUser2000CoinsOnVideoWatched", &M::GiveUser2000CoinsOnVideoWatched)
      .method("GiveUser250CashOnVideoWatched", &M::GiveUser250CashOnVideoWatched)
      .method("GiveUser650CashOnVideoWatched", &M::GiveUser650CashOnVideoWatched)
      .method("GiveUser500CoinsAnd150Cash", &M::GiveUser500CoinsAnd150Cash)
      // Delayed calls, by name.
      .method("OffPanelNotEnoughCoins", &M::OffPanelNotEnoughCoins)
      .method("ShowModeSelection", &M::ShowModeSelection)
      .method("ShowVehicleSelectionOnBackButtonModeSelection",
              &M::ShowVehicleSelectionOnBackButtonModeSelection)
      .method("LoadGamePlay", &M::LoadGamePlay);
}

}  // namespace farm
