// Test ads on screen: the full-screen card of an interstitial, rewarded or
// app-open ad with its countdown and a close button, and the banners.
#pragma once
#include <imgui.h>

#include "frontend/ui_layout.h"
#include "frontend/ui_painter.h"

namespace farm {

class AdNetwork;

class AdOverlay {
 public:
  // A press while a full-screen ad is up: on the close button it closes
  // the ad (a skip, for a rewarded ad whose time has not run out). Returns
  // true whenever the ad covers the game, so nothing below gets the press.
  bool press(AdNetwork* ads, float canvasX, float canvasY, const CanvasFit& fit);
  // A press on a banner on screen: the banner takes it (an ad click) and
  // nothing below gets it. Returns the size of the banner that took it
  // ("320x50"), "" when none did.
  static std::string pressBanner(AdNetwork* ads, float canvasX, float canvasY, const CanvasFit& fit);
  void paint(ImDrawList* dl, const AdNetwork* ads, const FontSet& fonts, const CanvasFit& fit) const;
  static Rect2 closeButton(const CanvasFit& fit);
};

// Canvas units per density-independent unit of a banner's size: a phone
// held in landscape is about 400 units tall.
constexpr float kCanvasPerDp = kCanvasHeight / 400.0f;

// Where a banner of w x h dp sits for its anchor ordinal (top, bottom,
// top-left, top-right, bottom-left, bottom-right, centre).
Rect2 bannerRect(int position, int widthDp, int heightDp, const CanvasFit& fit);

// The banners the test network has on screen (shown and loaded), at their
// anchors and sizes, as test cards.
void drawTestBanners(ImDrawList* dl, const AdNetwork* ads, const FontSet& fonts, const CanvasFit& fit);

}  // namespace farm
