// What a player must be able to reach and read, against the banners on
// screen: every shown control and label of the laid-out UI, which of them
// another panel covers, and which lie under a shown banner. The screenshot
// run writes it beside the picture, and tests read it.
#pragma once
#include <string>
#include <vector>

#include "frontend/ui_layout.h"

namespace farm {

class AdNetwork;

struct LayoutItem {
  std::string path;          // the object's path from its root
  std::string kind;          // "button", "slider", "press" or "text"
  Rect2 rect;                // canvas units
  bool interactable = true;  // a control's flag (labels: true)
  bool covered = false;      // a later panel lies over all of it
};

struct ShownBanner {
  std::string size;  // "320x50"
  Rect2 rect;        // canvas units
  bool loaded = false;
};

// The controls and labels of the layout, in drawing order.
std::vector<LayoutItem> layoutItems(const UiLayout& ui);
// The banners the game has shown, loaded or not (a loading banner will
// cover its place as soon as its ad arrives).
std::vector<ShownBanner> shownBanners(const AdNetwork* ads, const CanvasFit& fit);
// "PATH under the WxH banner" for every uncovered control or label that
// overlaps a shown banner; empty when the screen is clear.
std::vector<std::string> itemsUnderBanners(const std::vector<LayoutItem>& items,
                                           const std::vector<ShownBanner>& banners);
bool overlaps(const Rect2& a, const Rect2& b);
// How much of a node the graphics drawn over all of it hide, 0 to 1 (a panel
// on top hides it; a light dim leaves it readable).
float hiddenBehind(const UiLayout& ui, size_t index);
// "LABEL under GRAPHIC" for every label a player can read that an icon or a
// badge drawn after it overlaps in part, such as a lock over a level's number.
std::vector<std::string> labelsUnderGraphics(const UiLayout& ui);
// "CONTROL peeks out from under PANEL" for every control that a panel drawn
// after it cuts in part while the rest of it stands out clearly (less than a
// heavy dim over it): a menu button half under the store.
std::vector<std::string> controlsPeekingOut(const UiLayout& ui);

// The layout as JSON, rectangles in window pixels:
//   {"window":[W,H],"banners":[{"size","rect","loaded"}],"items":[{"path","kind","rect","interactable","covered"}],
//    "labels_under_graphics":["LABEL under GRAPHIC"]}
std::string layoutReport(const UiLayout& ui, const AdNetwork* ads, int windowWidth, int windowHeight);
// Where the report of the screenshot FILE goes: "shot.png" -> "shot.layout.json".
std::string layoutFileFor(const std::string& screenshotFile);

}  // namespace farm
