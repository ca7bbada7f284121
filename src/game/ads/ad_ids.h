// The designers' record of ad unit identifiers and banner anchors, kept in
// the content's ad_ids.json.
#pragma once
#include <memory>
#include <string>
#include <vector>

namespace farm {

class Engine;

// A banner's anchor, stored by ordinal.
enum class BannerPosition { Top, Bottom, TopLeft, TopRight, BottomLeft, BottomRight, Center };

inline const std::vector<std::string>& farmEnumNames(BannerPosition) {
  static const std::vector<std::string> names = {"Top",        "Bottom",      "TopLeft", "TopRight",
                                                 "BottomLeft", "BottomRight", "Center"};
  return names;
}

struct AdIds {
  std::string AppId;                       // the app's id with the ad network; nothing reads it
  std::string bannerOneID;                 // both banner views
  std::string bannerTwoID;                 // nothing reads it
  std::vector<std::string> interstitalIDs;  // [0] first choice, [1] fallback
  std::string appOpenID;
  std::string rewardedID;
  std::string rewardedInterstitialID;
  BannerPosition centerTopBannerPosition = BannerPosition::Top;           // small banner
  BannerPosition largeBannerBottomLeftPosition = BannerPosition::BottomLeft;  // large banner

  // The record in the content's ad_ids.json; what is missing keeps its default.
  static std::shared_ptr<AdIds> load(Engine& e);
};

}  // namespace farm
