// The persistent ad service: banners, interstitials, rewarded videos, the
// app-open ad, and the purpose of the next reward.
//
// (Skeleton of the interface the controllers call; the ads developer owns
// this file and completes it.)
#pragma once
#include "game/ads/rewards.h"
#include "platform/core/behaviour.h"

namespace farm {

class AdsManger : public Behaviour {
 public:
  static Ref<AdsManger> Instance;

  // Purpose of the next reward (dispatched by Get_Reward).
  Rewards rewardedVideo = Rewards::coins1000FromMainMenu;
  bool reqRewardedAdVideo = true;

  // Banners.
  void Small_Banner_Show_Center_Top();
  void Small_Banner_Hide_Center_Top();
  void Large_Banner_Show_Right_Bottom();
  void Large_Banner_Hide_Right_Bottom();
  void HideTopLeftBanner();
  // Interstitials.
  void ShowInterstitial();
  void ShowInterstitials();
  void Show_Interstitial_Priority();
  void Show_Interstitial_Or_Rewarded();
  // Rewarded videos.
  void ShowRewardedInterstitialAd();
  void Get_Reward();
  // App-open ad.
  void ShowAddOpenAdd();
  void ShowAdIfAvailable();
  bool IsAdAvailable() const;

  static void bind();
};

}  // namespace farm
