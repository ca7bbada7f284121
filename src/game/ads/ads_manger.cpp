#include "game/ads/ads_manger.h"

namespace farm {

Ref<AdsManger> AdsManger::Instance;

void AdsManger::Small_Banner_Show_Center_Top() {}
void AdsManger::Small_Banner_Hide_Center_Top() {}
void AdsManger::Large_Banner_Show_Right_Bottom() {}
void AdsManger::Large_Banner_Hide_Right_Bottom() {}
void AdsManger::HideTopLeftBanner() {}
void AdsManger::ShowInterstitial() {}
void AdsManger::ShowInterstitials() {}
void AdsManger::Show_Interstitial_Priority() {}
void AdsManger::Show_Interstitial_Or_Rewarded() {}
void AdsManger::ShowRewardedInterstitialAd() {}
void AdsManger::Get_Reward() {}
void AdsManger::ShowAddOpenAdd() {}
void AdsManger::ShowAdIfAvailable() {}
bool AdsManger::IsAdAvailable() const { return false; }

void AdsManger::bind() {
  Bind<AdsManger>("AdsManger")
      .field("rewardedVideo", &AdsManger::rewardedVideo)
      .field("reqRewardedAdVideo", &AdsManger::reqRewardedAdVideo)
      .method("Small_Banner_Show_Center_Top", &AdsManger::Small_Banner_Show_Center_Top)
      .method("Small_Banner_Hide_Center_Top", &AdsManger::Small_Banner_Hide_Center_Top)
      .method("Large_Banner_Show_Right_Bottom", &AdsManger::Large_Banner_Show_Right_Bottom)
      .method("Large_Banner_Hide_Right_Bottom", &AdsManger::Large_Banner_Hide_Right_Bottom)
      .method("HideTopLeftBanner", &AdsManger::HideTopLeftBanner)
      .method("ShowInterstitial", &AdsManger::ShowInterstitial)
      .method("ShowInterstitials", &AdsManger::ShowInterstitials)
      .method("Show_Interstitial_Priority", &AdsManger::Show_Interstitial_Priority)
      .method("Show_Interstitial_Or_Rewarded", &AdsManger::Show_Interstitial_Or_Rewarded)
      .method("ShowRewardedInterstitialAd", &AdsManger::ShowRewardedInterstitialAd)
      .method("Get_Reward", &AdsManger::Get_Reward)
      .method("ShowAddOpenAdd", &AdsManger::ShowAddOpenAdd)
      .method("ShowAdIfAvailable", &AdsManger::ShowAdIfAvailable);
}

}  // namespace farm
