// The persistent ad service: starts the advertising SDK once per run, owns the
// two banners, the interstitials, the rewarded ad, the rewarded interstitial
// and the app-open ad, and pays the purpose of the next reward.
//
// Callers reach it through `Instance` only. Show operations first need the
// network and an initialised SDK (the "show preamble"); a call that finds the
// SDK not yet started starts it and shows nothing.
//
// Sections: life and configuration | banners | interstitials | rewarded |
// reward dispatch | app-open
#pragma once
#include <memory>
#include <string>

#include "game/ads/ad_ids.h"
#include "game/ads/rewards.h"
#include "platform/ads_sdk/ads_sdk.h"
#include "platform/core/behaviour.h"

namespace farm {

class AdsManger : public Behaviour {
 public:
  static Ref<AdsManger> Instance;

  // --- fields, in declared order (SDK handles may be empty) ---
  // The unit id record; read from the content's ad_ids.json at creation when
  // none was given.
  std::shared_ptr<AdIds> adIDs;
  std::shared_ptr<ads::RewardedAd> rewardedAd;                          // loading or loaded
  std::shared_ptr<ads::RewardedInterstitialAd> rewardedInterstitialAd;  // last one that loaded
  bool enableTestMode = false;                                          // nothing reads it
  std::shared_ptr<ads::BannerView> smallBannerViewCenterTop;
  std::shared_ptr<ads::BannerView> topLeft;                     // never created
  std::shared_ptr<ads::BannerView> Small_Banner_View_Left_Top;  // never created
  std::shared_ptr<ads::BannerView> Large_Banner_View_Right_Bottom;
  std::shared_ptr<ads::InterstitialAd> interstitial;
  std::shared_ptr<ads::InterstitialAd> interstitial_ECPM;  // never created
  bool isInternet = false;       // the last reachability test
  bool isAdInitialized = false;  // SDK start-up has run in this run
  bool reqRewardedAdVideo = true;  // a new rewarded-ad load may be issued
  Rewards rewardedVideo = Rewards::coins1000FromMainMenu;  // purpose of the next reward
  std::shared_ptr<ads::AppOpenAd> ad;  // the held app-open ad
  bool isShowingAd = false;            // an app-open ad is on screen
  int idCountInter = 0;                // entry of interstitalIDs being loaded
  bool allowLoading = false;           // interstitial loading stopped; the next show restarts it

  // --- life and configuration ---
  void onCreate() override;
  void onStart() override;
  bool IsInternetConnection();
  bool CheckInitialization();
  void InitializeAds();
  ads::AdRequest CreateAdRequest();
  bool IsRewardedVideoAvailable();
  bool IsAdAvailable() const { return ad != nullptr; }  // read-only property
  void check_on_PC();

  // --- banners ---
  void SmallBannerRequestCenterTop();
  void LargeBannerRequestBottomLeft();
  void Small_Banner_Show_Center_Top();
  void Large_Banner_Show_Right_Bottom();
  void ShowTopLeftBanner();
  void Small_Banner_Show_Left_Bottom();
  void Small_Banner_Hide_Center_Top();
  void Large_Banner_Hide_Right_Bottom();
  void HideTopLeftBanner();
  void Small_Banner_Hide_Left_Top();
  void Small_Banner_Destroy_Center_Top();
  void Large_Banner_Destroy_Right_Bottom();
  void DestroyTopLeftBanner();
  void Small_Banner_Destroy_Left_Top();
  void HandleAdLoadedLevels_Left_Top();
  void HandleOnAdFailedToLoadLevels_Left_Top(std::string message);
  void HandleAdLoadedLevels_Right_Bottom_Large();
  void HandleOnAdFailedToLoadLevels_Right_Bottom_Large(std::string message);
  void HandleAdLoadedBottomLeft();
  void HandleOnAdFailedToLoadBottomLeft(std::string message);

  // --- interstitials ---
  void ShowInterstitial();
  void ShowInterstitials();
  void ShowInterstitial_ECPM();
  void Show_Interstitial_Priority();
  void Show_Interstitial_Or_Rewarded();
  void RequestInterstitial();
  void HandleInterFail(std::string message);
  // The fallback step, 0.5 s of game time after a failed load.
  void LoadInterstitialFallback();
  void HandleInterstitialLoaded();
  void HandleInterstitialClosed();
  void HandleOnAdFailedToLoad_Inter_one(std::string message);
  void HandleInterstitialLeftApplication();
  void HandleInterstitial_ECPM_LeftApplication();
  void HandleInterstitial_ECPM_Loaded();
  void HandleInterstitial_ECPM_Closed();
  void HandleOnAdFailedToLoad_Inter__ECPM(std::string message);

  // --- rewarded ---
  void ShowRewardedInterstitialAd();
  void UserChoseToWatchAd();
  void Show_Rewarded_Ads_Priority();
  void RequestReward();
  void RequestRewardedInterstitial();
  void Adsnotavailable_Fun();
  void HandleRewardedAdLoaded();
  void HandleRewardedAdOpening();
  void HandleRewardedAdFailedToShow(std::string message);
  void HandleUserEarnedReward();
  void HandleRewardedAdClosed();
  void HandleAdFailedToPresent(std::string message);
  void HandleAdDidPresent();
  void HandleAdDidDismiss();
  void HandlePaidEvent();
  void userEarnedRewardCallback();
  void HandleRewardedAdFailedToLoad(std::string message);
  void HandleAdFailedToLoad(std::string message);
  // The two waits before a dispatch: 0.1 s of real time, then Get_Reward;
  // 0.2 s of game time, then wait_Reward.
  void wait_Reward();
  void rewardUser();

  // --- reward dispatch ---
  void Get_Reward();

  // --- app-open ---
  void LoadAdOpen();
  void ShowAdIfAvailable();
  void ShowAddOpenAdd();
  void HandleAdDidDismissFullScreenContent();
  void HandleAdFailedToPresentFullScreenContent(std::string message);
  void HandleAdDidPresentFullScreenContent();
  void HandleAdDidRecordImpression();

  static void bind();

 private:
  // SDK completions (their arguments are SDK objects, so scenes cannot call them).
  void AdLoadCallback(std::shared_ptr<ads::RewardedInterstitialAd> loaded, const ads::AdError* error);
  void OnAppStateChanged(ads::AppState state);
  void AppOpenLoadCallback(std::shared_ptr<ads::AppOpenAd> loaded, const ads::AdError* error);

  const AdIds& ids() const;
  bool showPreamble();
  void dispatch(Rewards purpose);
  template <class F>
  void guarded(F&& f);  // an error's text goes to the log
  template <class F>
  void silently(F&& f);  // an error is dropped

  // Handlers removed by the left-application handlers; none is ever added.
  int interstitialLoadedToken_ = 0;
  int interstitialClosedToken_ = 0;
};

}  // namespace farm
