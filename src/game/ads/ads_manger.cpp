/*
 * Starts the ad SDK, requests banners, interstitials, rewarded and app-open ads ahead of need, and
 * pays out what a watched video was for. Banner and interstitial shows first pass showPreamble,
 * which wants a network and a started SDK; the call that starts the SDK shows nothing. SDK events
 * come back through handlers that reach the manager by a Ref and do nothing once it is gone. An
 * earned reward travels through wait_Reward to Get_Reward, which hands rewardedVideo to dispatch
 * and then clears it, so the purpose must be set before the reward arrives.
 */
#include "game/ads/ads_manger.h"

#include <climits>
#include <exception>
#include <stdexcept>

#include "game/level/game_manager.h"
#include "game/menu/main_menu_manager.h"
#include "game/shell/preffs_manager.h"
#include "platform/core/engine.h"
#include "platform/device/device.h"
#include "platform/store/store.h"

namespace farm {

// The first manager to pass onCreate; a later one finds this set and destroys itself.
Ref<AdsManger> AdsManger::Instance;

// Runs one step and logs a std::exception instead of passing it on, so the caller's next step
// still runs. Anything thrown that is not a std::exception goes through.
template <class F>
void AdsManger::guarded(F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    engine().log().error(e.what());
  }
}

// Like guarded but without the log line: a std::exception while loading or showing an interstitial
// leaves no trace.
template <class F>
void AdsManger::silently(F&& f) {
  try {
    f();
  } catch (const std::exception&) {
  }
}

// ---------------------------------------------------------------- life and configuration

void AdsManger::onCreate() {
  // Set ahead of the duplicate check, so a second manager met in a later scene applies it again
  // before it goes.
  engine().device().sleepTimeout = Device::kNeverSleep;
  if (Instance) {
    object().destroy();
    return;
  }
  Instance = this;
  // The ads held here, the handlers bound to them and the pending reward purpose all have to
  // survive a change of scene.
  object().keepAcrossLoads();
  // A record that is already assigned wins; the content's is read just when there is none.
  if (!adIDs) adIDs = AdIds::load(engine());
}

// Offline at the start, nothing is requested and isAdInitialized stays false; a later show made
// with a connection then starts the SDK through CheckInitialization.
void AdsManger::onStart() {
  if (Instance.get() != this) return;  // a duplicate on its way out
  guarded([&] {
    isInternet = IsInternetConnection();
    if (isInternet) InitializeAds();
    else isAdInitialized = false;
  });
}

// Turns a missing record into an exception rather than a null dereference. The request methods
// call this, so their guards log the message and the game goes on without that ad.
const AdIds& AdsManger::ids() const {
  if (!adIDs) throw std::runtime_error("AdsManger: no ad unit ids (adIDs is empty)");
  return *adIDs;
}

// Refreshes the isInternet field as well as returning it, so the field holds the answer of the
// latest call, not the live state.
bool AdsManger::IsInternetConnection() {
  isInternet = engine().device().reachable;
  return isInternet;
}

// True only if the SDK had been started before this call. The first call starts it and still
// answers false, since the ads it has just requested have had no time to load; the caller skips
// its work and a second call goes through.
bool AdsManger::CheckInitialization() {
  if (isAdInitialized) return true;
  InitializeAds();
  return false;
}

// Starts the SDK and sends the first request for each kind of ad. The banner, interstitial and
// rewarded requests are guarded one by one, so a failure in one does not keep the next from being
// made.
void AdsManger::InitializeAds() {
  // Raised before any work, so a CheckInitialization reached from within these requests answers
  // true instead of starting everything again. It stays raised even if a request below fails.
  isAdInitialized = true;
  // The status is ignored: the requests below go out at once and do not wait for it.
  ads::initialize(engine(), [](const ads::InitializationStatus&) {});
  guarded([&] { SmallBannerRequestCenterTop(); });
  guarded([&] { LargeBannerRequestBottomLeft(); });
  guarded([&] { RequestInterstitial(); });
  LoadAdOpen();
  // RequestReward returns at once while this is false, so it has to be raised first.
  reqRewardedAdVideo = true;
  guarded([&] { RequestReward(); });
  guarded([&] { RequestRewardedInterstitial(); });
  Ref<AdsManger> self(this);
  // From here on a return to the foreground offers the app-open ad, through OnAppStateChanged.
  ads::addAppStateChangedListener(engine(), [self](ads::AppState s) {
    if (AdsManger* m = self.get()) m->OnAppStateChanged(s);
  });
}

ads::AdRequest AdsManger::CreateAdRequest() { return ads::AdRequest{}; }

bool AdsManger::IsRewardedVideoAvailable() { return rewardedAd && rewardedAd->isLoaded(); }

// Pays as if a video had been earned, with no ad shown: it joins the reward path at wait_Reward
// and pays whatever rewardedVideo holds when Get_Reward runs.
void AdsManger::check_on_PC() { wait_Reward(); }

// The gate before a show. The network is asked first, so an offline call never starts the SDK.
// Example: the game starts offline and connects later; the first show starts the SDK and returns
// false here, the second returns true and reaches its ad.
bool AdsManger::showPreamble() {
  if (!IsInternetConnection()) return false;
  return CheckInitialization();
}

// ---------------------------------------------------------------- banners

void AdsManger::SmallBannerRequestCenterTop() {
  // One view for the manager's life: a repeated request finds the field filled and neither creates
  // nor loads again.
  if (smallBannerViewCenterTop) return;
  // The cast goes by ordinal, so BannerPosition and ads::AdPosition must keep their anchors in the
  // same order.
  smallBannerViewCenterTop = ads::BannerView::create(engine(), ids().bannerOneID, ads::AdSize::banner(),
                                                     static_cast<ads::AdPosition>(ids().centerTopBannerPosition));
  Ref<AdsManger> self(this);
  // Handlers are added before loadAd, so an event raised during the call is not missed.
  smallBannerViewCenterTop->onAdLoaded.add([self] {
    if (AdsManger* m = self.get()) m->HandleAdLoadedLevels_Left_Top();
  });
  smallBannerViewCenterTop->onAdFailedToLoad.add([self](const ads::AdError& e) {
    if (AdsManger* m = self.get()) m->HandleOnAdFailedToLoadLevels_Left_Top(e.message);
  });
  smallBannerViewCenterTop->loadAd(CreateAdRequest());
  // Requested early but kept out of sight until Small_Banner_Show_Center_Top.
  smallBannerViewCenterTop->hide();
}

// The same steps as the small banner and the same unit id, bannerOneID; the medium rectangle size
// and the anchor make the difference.
void AdsManger::LargeBannerRequestBottomLeft() {
  if (Large_Banner_View_Right_Bottom) return;
  // The anchor comes from largeBannerBottomLeftPosition, bottom left by default, whatever the
  // field's name says.
  Large_Banner_View_Right_Bottom =
      ads::BannerView::create(engine(), ids().bannerOneID, ads::AdSize::mediumRectangle(),
                              static_cast<ads::AdPosition>(ids().largeBannerBottomLeftPosition));
  Ref<AdsManger> self(this);
  Large_Banner_View_Right_Bottom->onAdLoaded.add([self] {
    if (AdsManger* m = self.get()) m->HandleAdLoadedLevels_Right_Bottom_Large();
  });
  Large_Banner_View_Right_Bottom->onAdFailedToLoad.add([self](const ads::AdError& e) {
    if (AdsManger* m = self.get()) m->HandleOnAdFailedToLoadLevels_Right_Bottom_Large(e.message);
  });
  Large_Banner_View_Right_Bottom->loadAd(CreateAdRequest());
  Large_Banner_View_Right_Bottom->hide();
}

// A show never creates a missing view.
static void showBanner(const std::shared_ptr<ads::BannerView>& view) {
  if (view) view->show();
}

// A view still loading, or missing because its request failed, is no error here: showBanner passes
// over a null one, and anything the SDK throws is logged.
void AdsManger::Small_Banner_Show_Center_Top() {
  if (!showPreamble()) return;
  guarded([&] { showBanner(smallBannerViewCenterTop); });
}

void AdsManger::Large_Banner_Show_Right_Bottom() {
  if (!showPreamble()) return;
  guarded([&] { showBanner(Large_Banner_View_Right_Bottom); });
}

void AdsManger::ShowTopLeftBanner() {
  if (!showPreamble()) return;
  guarded([&] { showBanner(topLeft); });
}

// Works on Small_Banner_View_Left_Top, the view that Small_Banner_Hide_Left_Top hides.
void AdsManger::Small_Banner_Show_Left_Bottom() {
  if (!showPreamble()) return;
  guarded([&] { showBanner(Small_Banner_View_Left_Top); });
}

// Hides need no network: a hide made first starts the SDK and hides nothing.
void AdsManger::Small_Banner_Hide_Center_Top() {
  // Nothing is lost when the first call starts the SDK and skips the hide: InitializeAds leaves
  // the banners it makes hidden.
  guarded([&] {
    if (CheckInitialization() && smallBannerViewCenterTop) smallBannerViewCenterTop->hide();
  });
}

void AdsManger::Large_Banner_Hide_Right_Bottom() {
  guarded([&] {
    if (CheckInitialization() && Large_Banner_View_Right_Bottom) Large_Banner_View_Right_Bottom->hide();
  });
}

void AdsManger::HideTopLeftBanner() {
  guarded([&] {
    if (CheckInitialization() && topLeft) topLeft->hide();
  });
}

void AdsManger::Small_Banner_Hide_Left_Top() {
  guarded([&] {
    if (CheckInitialization() && Small_Banner_View_Left_Top) Small_Banner_View_Left_Top->hide();
  });
}

// The field keeps the destroyed view, so the request does not make it again.
void AdsManger::Small_Banner_Destroy_Center_Top() {
  if (smallBannerViewCenterTop) smallBannerViewCenterTop->destroy();
}
// Unlike a hide, a destroy does not go through CheckInitialization, so it never starts the SDK.
void AdsManger::Large_Banner_Destroy_Right_Bottom() {
  if (Large_Banner_View_Right_Bottom) Large_Banner_View_Right_Bottom->destroy();
}
void AdsManger::DestroyTopLeftBanner() {
  if (topLeft) topLeft->destroy();
}
void AdsManger::Small_Banner_Destroy_Left_Top() {
  if (Small_Banner_View_Left_Top) Small_Banner_View_Left_Top->destroy();
}

// A banner that failed to load is not asked for again.
void AdsManger::HandleAdLoadedLevels_Left_Top() {}
void AdsManger::HandleOnAdFailedToLoadLevels_Left_Top(std::string) {}
void AdsManger::HandleAdLoadedLevels_Right_Bottom_Large() {}
void AdsManger::HandleOnAdFailedToLoadLevels_Right_Bottom_Large(std::string) {}
void AdsManger::HandleAdLoadedBottomLeft() {}
void AdsManger::HandleOnAdFailedToLoadBottomLeft(std::string) {}

// ---------------------------------------------------------------- interstitials

void AdsManger::RequestInterstitial() {
  // idCountInter picks the unit: 0 the first choice, 1 the fallback. A list too short for it makes
  // at() throw outside silently, so the caller's guard decides: InitializeAds logs it,
  // ShowInterstitial drops it.
  const std::string& id = ids().interstitalIDs.at(static_cast<size_t>(idCountInter));
  if (id.empty()) return;  // the cycle stops here, without a failure
  silently([&] {
    // The new ad takes the field over from the previous one, so this must not run before that one
    // has been shown or given up.
    interstitial = ads::InterstitialAd::create(engine(), id);
    Ref<AdsManger> self(this);
    interstitial->onAdFailedToLoad.add([self](const ads::AdError& e) {
      if (AdsManger* m = self.get()) m->HandleInterFail(e.message);
    });
    interstitial->loadAd(CreateAdRequest());
  });
}

// Waits half a second before the next unit is tried, which also keeps a failure from requesting
// again inside its own event. The method is named by a string, so a rename must reach this string
// and the one in bind.
void AdsManger::HandleInterFail(std::string) { invoke("LoadInterstitialFallback", 0.5); }

// Moves from the first unit to the second, then stops. Example: unit 0 fails, and 0.5 s later
// idCountInter becomes 1 and unit 1 is requested; if that fails too, the next call finds 1, sets
// allowLoading and requests nothing more. ShowInterstitial then restarts the cycle.
void AdsManger::LoadInterstitialFallback() {
  if (idCountInter == 1) {
    allowLoading = true;
    return;
  }
  ++idCountInter;
  RequestInterstitial();
}

// Shows the loaded interstitial and requests its successor in the same call. With none loaded it
// restarts a cycle that has run out; while a request is still under way it does nothing.
void AdsManger::ShowInterstitial() {
  if (!showPreamble()) return;
  silently([&] {
    if (interstitial && interstitial->isLoaded()) {
      interstitial->show();
      // Each new cycle begins at the first choice, even if the ad just shown came from the
      // fallback unit.
      idCountInter = 0;
      RequestInterstitial();
    } else if (allowLoading) {
      idCountInter = 0;
      // Lowered until both units have failed again, so repeated shows do not restart a cycle that
      // is still running.
      allowLoading = false;
      RequestInterstitial();
    }
  });
}

void AdsManger::ShowInterstitials() { ShowInterstitial(); }

// Has no second choice: without a loaded interstitial_ECPM the call ends quietly.
void AdsManger::ShowInterstitial_ECPM() {
  if (!showPreamble()) return;
  if (interstitial_ECPM && interstitial_ECPM->isLoaded()) guarded([&] { interstitial_ECPM->show(); });
}

void AdsManger::Show_Interstitial_Priority() {
  // Cleared ahead of the network check, so even an offline call forgets a purpose left from an
  // earlier offer.
  rewardedVideo = Rewards::none;
  if (!showPreamble()) return;
  guarded([&] {
    if (interstitial_ECPM && interstitial_ECPM->isLoaded()) interstitial_ECPM->show();
    else if (interstitial && interstitial->isLoaded()) interstitial->show();
  });
}

// With no interstitial ready it offers the rewarded video instead. That one pays by the current
// rewardedVideo, so a caller that means no payment must have it at none.
void AdsManger::Show_Interstitial_Or_Rewarded() {
  if (!showPreamble()) return;
  guarded([&] {
    if (interstitial && interstitial->isLoaded()) interstitial->show();
    else UserChoseToWatchAd();
  });
}

// Handlers that no ad has registered.
void AdsManger::HandleInterstitialLoaded() {}
void AdsManger::HandleInterstitialClosed() {
  guarded([&] { RequestInterstitial(); });
}
void AdsManger::HandleOnAdFailedToLoad_Inter_one(std::string) {}

// Lets the handler below report a missing interstitial as a logged exception instead of
// dereferencing null.
static ads::InterstitialAd& need(const std::shared_ptr<ads::InterstitialAd>& p) {
  if (!p) throw std::runtime_error("AdsManger: there is no interstitial");
  return *p;
}

// Three guards, not one: with no interstitial held, both removals throw and are logged, and the
// new request is still made.
void AdsManger::HandleInterstitialLeftApplication() {
  guarded([&] { need(interstitial).onAdLoaded.remove(interstitialLoadedToken_); });
  guarded([&] { need(interstitial).onAdClosed.remove(interstitialClosedToken_); });
  guarded([&] { RequestInterstitial(); });
}

void AdsManger::HandleInterstitial_ECPM_LeftApplication() { HandleInterstitialLeftApplication(); }
void AdsManger::HandleInterstitial_ECPM_Loaded() {}
void AdsManger::HandleInterstitial_ECPM_Closed() {}
void AdsManger::HandleOnAdFailedToLoad_Inter__ECPM(std::string) {}

// ---------------------------------------------------------------- rewarded

void AdsManger::RequestReward() {
  guarded([&] {
    // Lets one request through per raised flag, so repeated calls do not discard an ad that is
    // loading or waiting to be shown.
    if (!reqRewardedAdVideo) return;
    // Let go before the new one is created: if creation throws, no used ad stays behind to be
    // offered.
    rewardedAd.reset();
    rewardedAd = ads::RewardedAd::create(engine(), ids().rewardedID);
    Ref<AdsManger> self(this);
    rewardedAd->onAdLoaded.add([self] {
      if (AdsManger* m = self.get()) m->HandleRewardedAdLoaded();
    });
    rewardedAd->onAdOpening.add([self] {
      if (AdsManger* m = self.get()) m->HandleRewardedAdOpening();
    });
    rewardedAd->onAdFailedToShow.add([self](const ads::AdError& e) {
      if (AdsManger* m = self.get()) m->HandleRewardedAdFailedToShow(e.message);
    });
    // The network's own reward type and amount are ignored; what is paid depends on rewardedVideo
    // alone.
    rewardedAd->onUserEarnedReward.add([self](const ads::Reward&) {
      if (AdsManger* m = self.get()) m->HandleUserEarnedReward();
    });
    rewardedAd->onAdClosed.add([self] {
      if (AdsManger* m = self.get()) m->HandleRewardedAdClosed();
    });
    rewardedAd->loadAd(CreateAdRequest());
    // Lowered last, so an exception in any step above leaves it raised and a later call can try
    // again.
    reqRewardedAdVideo = false;
  });
}

void AdsManger::HandleRewardedAdLoaded() { engine().log().info("HandleRewardedAdLoaded event received"); }

void AdsManger::HandleRewardedAdOpening() { engine().log().info("HandleRewardedAdOpening event received"); }

void AdsManger::HandleRewardedAdFailedToShow(std::string message) {
  engine().log().info("HandleRewardedAdFailedToShow event received with message: " + message);
}

// Payment is put off by wait_Reward's 0.1 s of real time rather than made inside the SDK's event.
void AdsManger::HandleUserEarnedReward() { wait_Reward(); }

void AdsManger::HandleRewardedAdClosed() {
  engine().log().info("HandleRewardedAdClosed event received");
  // Without this RequestReward would return at its first check and no further video would be
  // loaded.
  reqRewardedAdVideo = true;
  guarded([&] { RequestReward(); });
}

// The ad arrives through AdLoadCallback, not as a return value; until then the held one stays in
// its field and can still be shown.
void AdsManger::RequestRewardedInterstitial() {
  guarded([&] {
    Ref<AdsManger> self(this);
    ads::RewardedInterstitialAd::load(
        engine(), ids().rewardedInterstitialID, CreateAdRequest(),
        [self](std::shared_ptr<ads::RewardedInterstitialAd> loaded, const ads::AdError* error) {
          if (AdsManger* m = self.get()) m->AdLoadCallback(std::move(loaded), error);
        });
  });
}

// Takes over a loaded ad and attaches its handlers here, before any show can reach it. After an
// error, loaded is not touched.
void AdsManger::AdLoadCallback(std::shared_ptr<ads::RewardedInterstitialAd> loaded, const ads::AdError* error) {
  if (error) return;  // the held one, if any, is offered again
  rewardedInterstitialAd = std::move(loaded);
  Ref<AdsManger> self(this);
  rewardedInterstitialAd->onAdFailedToPresentFullScreenContent.add([self](const ads::AdError& e) {
    if (AdsManger* m = self.get()) m->HandleAdFailedToPresent(e.message);
  });
  rewardedInterstitialAd->onAdDidPresentFullScreenContent.add([self] {
    if (AdsManger* m = self.get()) m->HandleAdDidPresent();
  });
  rewardedInterstitialAd->onAdDidDismissFullScreenContent.add([self] {
    if (AdsManger* m = self.get()) m->HandleAdDidDismiss();
  });
  rewardedInterstitialAd->onPaidEvent.add([self](const ads::AdValue&) {
    if (AdsManger* m = self.get()) m->HandlePaidEvent();
  });
}

void AdsManger::HandleAdFailedToPresent(std::string message) {
  engine().log().info("Rewardedinterstitial failed to load" + message);
}

void AdsManger::HandleAdDidPresent() {}
// A dismissed ad is spent, so its successor is requested here.
void AdsManger::HandleAdDidDismiss() { RequestRewardedInterstitial(); }
void AdsManger::HandlePaidEvent() {}

// Prefers the rewarded video and falls back to the rewarded interstitial. It asks neither for the
// network nor for the SDK's state: with no ad held, it does nothing.
void AdsManger::ShowRewardedInterstitialAd() {
  guarded([&] {
    if (rewardedAd && rewardedAd->isLoaded()) {
      rewardedAd->show();
    } else if (rewardedInterstitialAd) {
      Ref<AdsManger> self(this);
      // This path pays later than the video's: rewardUser waits 0.2 s of game time, then
      // wait_Reward 0.1 s of real time, about 0.3 s in all at normal speed against 0.1 s.
      rewardedInterstitialAd->show([self](const ads::Reward&) {
        if (AdsManger* m = self.get()) m->userEarnedRewardCallback();
      });
      RequestRewardedInterstitial();
    }
  });
}

void AdsManger::userEarnedRewardCallback() {
  guarded([&] { rewardUser(); });
}

// Leaves rewardedVideo alone, so the caller sets the purpose first; with none, the video plays and
// pays nothing. If no video is loaded the call ends without a message.
void AdsManger::UserChoseToWatchAd() {
  if (!showPreamble()) return;
  if (rewardedAd && rewardedAd->isLoaded()) guarded([&] { rewardedAd->show(); });
}

void AdsManger::Show_Rewarded_Ads_Priority() {
  guarded([&] { IsInternetConnection(); });
}

void AdsManger::Adsnotavailable_Fun() {}

void AdsManger::HandleRewardedAdFailedToLoad(std::string message) {
  engine().log().info("HandleRewardedAdFailedToLoad event received with message: " + message);
}

void AdsManger::HandleAdFailedToLoad(std::string) {}

// Real time: the reward comes even while the game is paused.
void AdsManger::wait_Reward() { invokeRealtime("Get_Reward", 0.1); }

// Game time: this wait holds while the time scale is 0.
void AdsManger::rewardUser() { invoke("wait_Reward", 0.2); }

// ---------------------------------------------------------------- reward dispatch

void AdsManger::Get_Reward() {
  // A game paused for the video runs again from here, before the reward is handed out and even if
  // the handler fails.
  engine().setTimeScale(1);
  // The handler works from this copy. A purpose that it sets in rewardedVideo while running is
  // lost to the reset below.
  Rewards purpose = rewardedVideo;
  // A failing handler is logged; the purpose is reset whatever happens, so
  // one video never pays twice.
  engine().guard(className(), "Get_Reward", [&] { dispatch(purpose); });
  rewardedVideo = Rewards::none;
}

// Turns a purpose into its payment. The menu and the level are looked up on each call and either
// may be null; when the one a purpose needs is absent, nothing is paid, and Get_Reward clears the
// purpose all the same.
void AdsManger::dispatch(Rewards purpose) {
  MainMenuManager* menu = MainMenuManager::instance.get();
  GameManager* level = GameManager::instance.get();
  switch (purpose) {
    case Rewards::coins1000FromMainMenu:
      // Pays 100 in the menu; in a level the same purpose is the HUD gift.
      if (menu) {
        Store& store = engine().store();
        const int coins = store.getInt(PreffsManager::coins);
        // Comparing with INT_MAX - 100 keeps the test itself from overflowing. Example: 250 coins
        // become 350; 2147483600 is above 2147483547, so the balance stops at 2147483647.
        store.setInt(PreffsManager::coins, coins > INT_MAX - 100 ? INT_MAX : coins + 100);  // no wrap to a debt
        // Comes after the store is written, so that the text can show the new balance.
        menu->SetCoinsText();
      } else if (level) {
        level->GiveUserGiftInGamePlay();
      }
      break;
    // Two offers with one payment: the store's and the menu's free coins both end in
    // GiveUser1000Coins.
    case Rewards::coins1000fromStore:
    case Rewards::freeCoinsInMainMenu:
      if (menu) menu->GiveUser1000Coins();
      break;
    case Rewards::skipLevelOnPausePanel:
      if (level) level->SkipLevelOnPausePanel();
      break;
    case Rewards::skipLevelOnFailPanel:
      if (level) level->SkipLevelOnFailPanel();
      break;
    case Rewards::doubleRewardOnCompletePanel:
      if (level) level->DoubleRewardOnCompletePanel();
      break;
    case Rewards::doubleRewardOnPreCompletePanel:
      if (level) level->DoubleRewardOnPreCompletePanel();
      break;
    case Rewards::giveUserGiftOnTriggerPanel:
      if (level) level->RewardUserOnGameplayTriggerPanel();
      break;
    case Rewards::cash200FromStore:
      if (menu) menu->GiveUser200Cash();
      break;
    case Rewards::unlockNextLevel:
      if (menu) menu->UpdateLevelLocksStatusForRewardedVideo();
      break;
    case Rewards::unlockTractorCompletely:
      if (menu) menu->UnlockTractorCompletely();
      break;
    case Rewards::giveUser750Coins:
      if (menu) menu->GiveUser750CoinsOnVideoWatched();
      break;
    case Rewards::giveUser2000Coins:
      if (menu) menu->GiveUser2000CoinsOnVideoWatched();
      break;
    case Rewards::giveUser250Cash:
      if (menu) menu->GiveUser250CashOnVideoWatched();
      break;
    case Rewards::giveUser650Cash:
      if (menu) menu->GiveUser650CashOnVideoWatched();
      break;
    case Rewards::giveUser500CoinsAnd150Cash:
      if (menu) menu->GiveUser500CoinsAnd150Cash();
      break;
    // Rewards::none ends here too, which is what a second reward finds after Get_Reward has
    // cleared the purpose.
    default:
      break;  // no action: the video pays nothing
  }
}

// ---------------------------------------------------------------- app-open

void AdsManger::LoadAdOpen() {
  Ref<AdsManger> self(this);
  // Has no guard of its own: a missing id record throws from ids() to the caller. The result comes
  // to AppOpenLoadCallback.
  ads::AppOpenAd::load(engine(), ids().appOpenID, ads::ScreenOrientation::LandscapeLeft, CreateAdRequest(),
                       [self](std::shared_ptr<ads::AppOpenAd> loaded, const ads::AdError* error) {
                         if (AdsManger* m = self.get()) m->AppOpenLoadCallback(std::move(loaded), error);
                       });
}

// On failure it logs the reason and leaves ad as it was, without trying again from here.
void AdsManger::AppOpenLoadCallback(std::shared_ptr<ads::AppOpenAd> loaded, const ads::AdError* error) {
  if (error) {
    engine().log().info("Failed to load the ad. (reason: " + error->getMessage() + ")");
    return;
  }
  ad = std::move(loaded);
}

// Shows the held app-open ad unless one is already up. isShowingAd is raised when the ad reports
// itself presented and lowered on dismissal, so a return to the foreground in between does not
// start a second show.
void AdsManger::ShowAdIfAvailable() {
  if (!IsAdAvailable() || isShowingAd) return;
  Ref<AdsManger> self(this);
  // Handlers are attached at the show rather than at the load, and before show(), so events raised
  // inside that call are caught.
  ad->onAdDidDismissFullScreenContent.add([self] {
    if (AdsManger* m = self.get()) m->HandleAdDidDismissFullScreenContent();
  });
  ad->onAdFailedToPresentFullScreenContent.add([self](const ads::AdError& e) {
    if (AdsManger* m = self.get()) m->HandleAdFailedToPresentFullScreenContent(e.message);
  });
  ad->onAdDidPresentFullScreenContent.add([self] {
    if (AdsManger* m = self.get()) m->HandleAdDidPresentFullScreenContent();
  });
  ad->onAdDidRecordImpression.add([self] {
    if (AdsManger* m = self.get()) m->HandleAdDidRecordImpression();
  });
  ad->onPaidEvent.add([self](const ads::AdValue&) {
    if (AdsManger* m = self.get()) m->HandlePaidEvent();
  });
  // An SDK error here is logged so the menu's start goes on.
  guarded([&] { ad->show(); });
}

void AdsManger::ShowAddOpenAdd() { ShowAdIfAvailable(); }

// Every change is logged, but only the foreground state leads to an ad.
void AdsManger::OnAppStateChanged(ads::AppState state) {
  engine().log().info(std::string("App State is ") + ads::appStateName(state));
  if (state == ads::AppState::Foreground) ShowAdIfAvailable();
}

void AdsManger::HandleAdDidDismissFullScreenContent() {
  engine().log().info("Closed app open ad");
  // Let go before LoadAdOpen: if the load's callback came within that call, a reset after it would
  // throw the new ad away.
  ad.reset();
  isShowingAd = false;
  LoadAdOpen();
}

// Drops the ad that would not show and requests another. isShowingAd needs no change, since it is
// the presented handler that raises it.
void AdsManger::HandleAdFailedToPresentFullScreenContent(std::string message) {
  engine().log().info("Failed to present the ad (reason: " + message + ")");
  ad.reset();
  LoadAdOpen();
}

// Raised on the ad's own report and not at the call to show(), so a show that fails does not block
// later ones.
void AdsManger::HandleAdDidPresentFullScreenContent() {
  engine().log().info("Displayed app open ad");
  isShowingAd = true;
}

void AdsManger::HandleAdDidRecordImpression() { engine().log().info("Recorded ad impression"); }

// ---------------------------------------------------------------- registry

void AdsManger::bind() {
  // The SDK handles and the unit id record are not scene values; the bound
  // fields keep the declared order.
  Bind<AdsManger>("AdsManger")
      .instance(&AdsManger::Instance)
      .field("enableTestMode", &AdsManger::enableTestMode)
      .field("isInternet", &AdsManger::isInternet)
      .field("isAdInitialized", &AdsManger::isAdInitialized)
      .field("reqRewardedAdVideo", &AdsManger::reqRewardedAdVideo)
      .field("rewardedVideo", &AdsManger::rewardedVideo)
      .field("isShowingAd", &AdsManger::isShowingAd)
      .field("idCountInter", &AdsManger::idCountInter)
      .field("allowLoading", &AdsManger::allowLoading)
      .method("IsInternetConnection", &AdsManger::IsInternetConnection)
      .method("CheckInitialization", &AdsManger::CheckInitialization)
      .method("InitializeAds", &AdsManger::InitializeAds)
      .method("CreateAdRequest", &AdsManger::CreateAdRequest)
      .method("IsRewardedVideoAvailable", &AdsManger::IsRewardedVideoAvailable)
      .method("check_on_PC", &AdsManger::check_on_PC)
      .method("SmallBannerRequestCenterTop", &AdsManger::SmallBannerRequestCenterTop)
      .method("LargeBannerRequestBottomLeft", &AdsManger::LargeBannerRequestBottomLeft)
      .method("Small_Banner_Show_Center_Top", &AdsManger::Small_Banner_Show_Center_Top)
      .method("Large_Banner_Show_Right_Bottom", &AdsManger::Large_Banner_Show_Right_Bottom)
      .method("ShowTopLeftBanner", &AdsManger::ShowTopLeftBanner)
      .method("Small_Banner_Show_Left_Bottom", &AdsManger::Small_Banner_Show_Left_Bottom)
      .method("Small_Banner_Hide_Center_Top", &AdsManger::Small_Banner_Hide_Center_Top)
      .method("Large_Banner_Hide_Right_Bottom", &AdsManger::Large_Banner_Hide_Right_Bottom)
      .method("HideTopLeftBanner", &AdsManger::HideTopLeftBanner)
      .method("Small_Banner_Hide_Left_Top", &AdsManger::Small_Banner_Hide_Left_Top)
      .method("Small_Banner_Destroy_Center_Top", &AdsManger::Small_Banner_Destroy_Center_Top)
      .method("Large_Banner_Destroy_Right_Bottom", &AdsManger::Large_Banner_Destroy_Right_Bottom)
      .method("DestroyTopLeftBanner", &AdsManger::DestroyTopLeftBanner)
      .method("Small_Banner_Destroy_Left_Top", &AdsManger::Small_Banner_Destroy_Left_Top)
      .method("HandleAdLoadedLevels_Left_Top", &AdsManger::HandleAdLoadedLevels_Left_Top)
      .method("HandleOnAdFailedToLoadLevels_Left_Top", &AdsManger::HandleOnAdFailedToLoadLevels_Left_Top)
      .method("HandleAdLoadedLevels_Right_Bottom_Large", &AdsManger::HandleAdLoadedLevels_Right_Bottom_Large)
      .method("HandleOnAdFailedToLoadLevels_Right_Bottom_Large",
              &AdsManger::HandleOnAdFailedToLoadLevels_Right_Bottom_Large)
      .method("HandleAdLoadedBottomLeft", &AdsManger::HandleAdLoadedBottomLeft)
      .method("HandleOnAdFailedToLoadBottomLeft", &AdsManger::HandleOnAdFailedToLoadBottomLeft)
      .method("ShowInterstitial", &AdsManger::ShowInterstitial)
      .method("ShowInterstitials", &AdsManger::ShowInterstitials)
      .method("ShowInterstitial_ECPM", &AdsManger::ShowInterstitial_ECPM)
      .method("Show_Interstitial_Priority", &AdsManger::Show_Interstitial_Priority)
      .method("Show_Interstitial_Or_Rewarded", &AdsManger::Show_Interstitial_Or_Rewarded)
      .method("RequestInterstitial", &AdsManger::RequestInterstitial)
      .method("HandleInterFail", &AdsManger::HandleInterFail)
      .method("LoadInterstitialFallback", &AdsManger::LoadInterstitialFallback)
      .method("HandleInterstitialLoaded", &AdsManger::HandleInterstitialLoaded)
      .method("HandleInterstitialClosed", &AdsManger::HandleInterstitialClosed)
      .method("HandleOnAdFailedToLoad_Inter_one", &AdsManger::HandleOnAdFailedToLoad_Inter_one)
      .method("HandleInterstitialLeftApplication", &AdsManger::HandleInterstitialLeftApplication)
      .method("HandleInterstitial_ECPM_LeftApplication", &AdsManger::HandleInterstitial_ECPM_LeftApplication)
      .method("HandleInterstitial_ECPM_Loaded", &AdsManger::HandleInterstitial_ECPM_Loaded)
      .method("HandleInterstitial_ECPM_Closed", &AdsManger::HandleInterstitial_ECPM_Closed)
      .method("HandleOnAdFailedToLoad_Inter__ECPM", &AdsManger::HandleOnAdFailedToLoad_Inter__ECPM)
      .method("ShowRewardedInterstitialAd", &AdsManger::ShowRewardedInterstitialAd)
      .method("UserChoseToWatchAd", &AdsManger::UserChoseToWatchAd)
      .method("Show_Rewarded_Ads_Priority", &AdsManger::Show_Rewarded_Ads_Priority)
      .method("RequestReward", &AdsManger::RequestReward)
      .method("RequestRewardedInterstitial", &AdsManger::RequestRewardedInterstitial)
      .method("Adsnotavailable_Fun", &AdsManger::Adsnotavailable_Fun)
      .method("HandleRewardedAdLoaded", &AdsManger::HandleRewardedAdLoaded)
      .method("HandleRewardedAdOpening", &AdsManger::HandleRewardedAdOpening)
      .method("HandleRewardedAdFailedToShow", &AdsManger::HandleRewardedAdFailedToShow)
      .method("HandleUserEarnedReward", &AdsManger::HandleUserEarnedReward)
      .method("HandleRewardedAdClosed", &AdsManger::HandleRewardedAdClosed)
      .method("HandleAdFailedToPresent", &AdsManger::HandleAdFailedToPresent)
      .method("HandleAdDidPresent", &AdsManger::HandleAdDidPresent)
      .method("HandleAdDidDismiss", &AdsManger::HandleAdDidDismiss)
      .method("HandlePaidEvent", &AdsManger::HandlePaidEvent)
      .method("userEarnedRewardCallback", &AdsManger::userEarnedRewardCallback)
      .method("HandleRewardedAdFailedToLoad", &AdsManger::HandleRewardedAdFailedToLoad)
      .method("HandleAdFailedToLoad", &AdsManger::HandleAdFailedToLoad)
      .method("wait_Reward", &AdsManger::wait_Reward)
      .method("rewardUser", &AdsManger::rewardUser)
      .method("Get_Reward", &AdsManger::Get_Reward)
      .method("LoadAdOpen", &AdsManger::LoadAdOpen)
      .method("ShowAdIfAvailable", &AdsManger::ShowAdIfAvailable)
      .method("ShowAddOpenAdd", &AdsManger::ShowAddOpenAdd)
      .method("HandleAdDidDismissFullScreenContent", &AdsManger::HandleAdDidDismissFullScreenContent)
      .method("HandleAdFailedToPresentFullScreenContent", &AdsManger::HandleAdFailedToPresentFullScreenContent)
      .method("HandleAdDidPresentFullScreenContent", &AdsManger::HandleAdDidPresentFullScreenContent)
      .method("HandleAdDidRecordImpression", &AdsManger::HandleAdDidRecordImpression);
}

}  // namespace farm
