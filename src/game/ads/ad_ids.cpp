/*
 * Copies the ad unit record that the SDK layer reads into a new shared AdIds, field by field, for
 * the ads manager to hold.
 */
#include "game/ads/ad_ids.h"

#include "platform/ads_sdk/ads_sdk.h"

namespace farm {

std::shared_ptr<AdIds> AdIds::load(Engine& e) {
  ads::AdUnitIds u = ads::readAdUnitIds(e);
  auto ids = std::make_shared<AdIds>();
  ids->AppId = u.appId;
  ids->bannerOneID = u.bannerOneId;
  ids->bannerTwoID = u.bannerTwoId;
  ids->interstitalIDs = u.interstitialIds;
  ids->appOpenID = u.appOpenId;
  ids->rewardedID = u.rewardedId;
  ids->rewardedInterstitialID = u.rewardedInterstitialId;
  // Cast by value, so the order of BannerPosition's enumerators has to match the stored ordinals.
  ids->centerTopBannerPosition = static_cast<BannerPosition>(u.centerTopBannerPosition);
  ids->largeBannerBottomLeftPosition = static_cast<BannerPosition>(u.largeBannerBottomLeftPosition);
  return ids;
}

}  // namespace farm
