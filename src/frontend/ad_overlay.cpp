/*
 * Paints test ads and decides which presses they take. Layout is worked out in canvas units, and
 * drawing multiplies it by the fit's scale to get pixels. Presses and painting share the same
 * rectangle functions, so a tap lands on what is seen. No state is kept here: each call asks the
 * ad network what is showing.
 */
#include "frontend/ad_overlay.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/ads_sdk/ad_network.h"

namespace farm {

namespace {

const char* kindTitle(const std::string& kind) {
  if (kind == "interstitial") return "Interstitial";
  if (kind == "rewarded") return "Rewarded video";
  if (kind == "rewarded-interstitial") return "Rewarded interstitial";
  if (kind == "app-open") return "App open";
  return "Advertisement";
}

// Centred by subtracting half of the 800 x 460 size: on a 1280 x 720 canvas the card starts at
// (240, 130) and ends at (1040, 590).
Rect2 card(const CanvasFit& fit) { return {fit.width * 0.5f - 400, fit.height * 0.5f - 230, 800, 460}; }

}  // namespace

Rect2 AdOverlay::closeButton(const CanvasFit& fit) {
  Rect2 c = card(fit);
  // The 74 is the button's 60 plus a margin of 14, which matches the 14 at the top.
  return {c.x + c.w - 74, c.y + 14, 60, 60};
}

bool AdOverlay::press(AdNetwork* ads, float x, float y, const CanvasFit& fit) {
  if (!ads || !ads->fullScreenShowing()) return false;
  if (closeButton(fit).contains(x, y)) ads->closeFullScreen();
  // True even when the press missed the button, because the card covers everything beneath it.
  return true;
}

std::string AdOverlay::pressBanner(AdNetwork* ads, float x, float y, const CanvasFit& fit) {
  if (!ads) return "";
  std::vector<AdBannerState> banners = ads->banners();
  // The last drawn is on top.
  for (size_t i = banners.size(); i-- > 0;) {
    const AdBannerState& b = banners[i];
    if (!b.visible || !b.loaded) continue;  // only what is drawn takes a tap
    if (!bannerRect(b.position, b.width, b.height, fit).contains(x, y)) continue;
    // The index counts hidden and unloaded banners too, so the list must not be filtered before
    // this loop. If clickBanner() returns false the search still stops, and a banner underneath is
    // not tried.
    return ads->clickBanner(i) ? std::to_string(b.width) + "x" + std::to_string(b.height) : "";
  }
  return "";
}

void AdOverlay::paint(ImDrawList* dl, const AdNetwork* ads, const FontSet& fonts, const CanvasFit& fit) const {
  if (!ads || !ads->fullScreenShowing()) return;
  const float k = fit.scale;
  // Converts positions only; corner radii and text heights below need their own factor of k.
  auto px = [&](float x, float y) { return ImVec2(x * k, y * k); };
  dl->AddRectFilled(px(0, 0), px(fit.width, fit.height), IM_COL32(10, 12, 20, 250));
  Rect2 c = card(fit);
  std::string kind = ads->fullScreenKind();
  // A substring test, so that "rewarded-interstitial" gets the reward colours and wording as well
  // as "rewarded".
  bool rewarded = kind.find("rewarded") != std::string::npos;
  Vec3 face = rewarded ? Vec3{0.95f, 0.62f, 0.12f} : Vec3{0.2f, 0.45f, 0.85f};
  // The same shape in a half-bright colour, 8 units lower. It is drawn before the face, which
  // leaves just its lower edge showing as a shadow.
  dl->AddRectFilled(px(c.x, c.y + 8), px(c.x + c.w, c.y + c.h + 8), rgba(face * 0.5f, 1), 24 * k);
  dl->AddRectFilled(px(c.x, c.y), px(c.x + c.w, c.y + c.h), rgba(face, 1), 24 * k);
  dl->AddRectFilled(px(c.x + 30, c.y + 120), px(c.x + c.w - 30, c.y + c.h - 110), IM_COL32(255, 255, 255, 40), 16 * k);

  drawTextBox(dl, fonts, "TEST AD", px(c.x + 90, c.y + 20), px(c.x + c.w - 90, c.y + 70), 44 * k, {1, 1, 1}, 1, 1);
  drawTextBox(dl, fonts, kindTitle(kind), px(c.x + 30, c.y + 70), px(c.x + c.w - 30, c.y + 110), 28 * k,
              {1, 1, 1}, 0.9f, 1);
  // Rounded up so that the count reaches 0 only when the time is really over: 4.2 seconds left
  // shows 5, and 0.1 shows 1. A negative time counts as 0.
  int left = static_cast<int>(std::ceil(std::max(0.0, ads->fullScreenSecondsLeft())));
  std::string count = rewarded ? (left > 0 ? "Reward in " + std::to_string(left) + " s" : "Reward earned")
                               : (left > 0 ? "Closes in " + std::to_string(left) + " s" : "Closing");
  drawSprite(dl, rewarded ? "gift" : "star", px(c.x + c.w * 0.5f - 60, c.y + 140), px(c.x + c.w * 0.5f + 60, c.y + 250),
             {1, 1, 1}, 1);
  drawTextBox(dl, fonts, count, px(c.x + 30, c.y + 265), px(c.x + c.w - 30, c.y + 335), 40 * k, {1, 1, 1}, 1, 1);
  const char* hint = rewarded && left > 0 ? "Closing now skips the reward" : "Tap the cross to close";
  drawTextBox(dl, fonts, hint, px(c.x + 30, c.y + c.h - 95), px(c.x + c.w - 30, c.y + c.h - 45), 24 * k, {1, 1, 1},
              0.85f, 1);

  // The same rectangle that press() tests. The circle drawn in it has a radius of 30, so the
  // square's corners take a tap too.
  Rect2 b = closeButton(fit);
  ImVec2 bc = px(b.x + b.w * 0.5f, b.y + b.h * 0.5f);
  dl->AddCircleFilled(bc, b.w * 0.5f * k, IM_COL32(0, 0, 0, 150), 32);
  drawSprite(dl, "close", px(b.x + 14, b.y + 14), px(b.x + b.w - 14, b.y + b.h - 14), {1, 1, 1}, 1);
}

Rect2 bannerRect(int position, int widthDp, int heightDp, const CanvasFit& fit) {
  float w = static_cast<float>(widthDp) * kCanvasPerDp, h = static_cast<float>(heightDp) * kCanvasPerDp;
  float left = 0, midX = (fit.width - w) * 0.5f, right = fit.width - w;
  float top = 0, midY = (fit.height - h) * 0.5f, bottom = fit.height - h;
  // Any ordinal outside 0 to 5 is centred. A banner 400 units wide on a canvas of 1600 has midX
  // 600 and right 1200.
  switch (position) {
    case 0: return {midX, top, w, h};
    case 1: return {midX, bottom, w, h};
    case 2: return {left, top, w, h};
    case 3: return {right, top, w, h};
    case 4: return {left, bottom, w, h};
    case 5: return {right, bottom, w, h};
    default: return {midX, midY, w, h};
  }
}

void drawTestBanners(ImDrawList* dl, const AdNetwork* ads, const FontSet& fonts, const CanvasFit& fit) {
  if (!ads) return;
  const float k = fit.scale;
  for (const AdBannerState& b : ads->banners()) {
    // Must stay the same test as in pressBanner(), or an undrawn banner could take taps. Drawing
    // in list order puts later banners on top, which is why presses search from the end.
    if (!b.visible || !b.loaded) continue;
    Rect2 r = bannerRect(b.position, b.width, b.height, fit);
    ImVec2 p0(r.x * k, r.y * k), p1((r.x + r.w) * k, (r.y + r.h) * k);
    dl->AddRectFilled(p0, p1, IM_COL32(250, 250, 246, 240));
    dl->AddRect(p0, p1, IM_COL32(40, 120, 200, 255), 0, 0, 3 * k);
    // Text takes 32% of the banner's height up to a limit of 26 units: a height of 50 gives 16,
    // and from about 81 the limit applies.
    float label = std::min(26.0f, r.h * 0.32f) * k;
    std::string size = std::to_string(b.width) + "x" + std::to_string(b.height);
    drawTextBox(dl, fonts, "Test Ad  " + size, ImVec2(p0.x + 8 * k, p0.y), ImVec2(p1.x - 8 * k, p1.y), label,
                {0.15f, 0.3f, 0.55f}, 1, 1);
  }
}

}  // namespace farm
