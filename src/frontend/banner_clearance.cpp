/*
 * Examines one laid-out interface for controls and labels that banners or later-drawn nodes get in
 * the way of, and can write the layout out as JSON. The checks read the node list in order and
 * take a higher index as drawn on top, so a node is compared only with those after it, and its own
 * descendants are exempt. Banner rects are made with the same canvas fit as the layout, which lets
 * itemsUnderBanners compare the two directly. Nothing is kept between calls.
 */
#include "frontend/banner_clearance.h"

#include <nlohmann/json.hpp>

#include "frontend/ad_overlay.h"
#include "frontend/ui_painter.h"
#include "platform/ads_sdk/ad_network.h"
#include "platform/core/object.h"
#include "platform/ui/ui.h"

namespace farm {

bool overlaps(const Rect2& a, const Rect2& b) {
  // Touching edges do not count: a control may sit right against a banner.
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

namespace {

// Edges are inclusive, so a rect is inside another of exactly the same size.
bool inside(const Rect2& inner, const Rect2& outer) {
  return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
         inner.y + inner.h <= outer.y + outer.h;
}

// The walk starts at the node's parent and ends at a negative index, so a node is not its own
// ancestor.
bool isAncestor(const UiLayout& ui, int maybeAncestor, int node) {
  for (int p = ui.nodes()[static_cast<size_t>(node)].parent; p >= 0; p = ui.nodes()[static_cast<size_t>(p)].parent)
    if (p == maybeAncestor) return true;
  return false;
}

// A node drawn later that catches the pointer and holds the whole rect hides
// it from the player (a panel over the main menu), unless it is its parent.
bool coveredByLater(const UiLayout& ui, size_t index) {
  const auto& nodes = ui.nodes();
  const Rect2& r = nodes[index].rect;
  for (size_t j = index + 1; j < nodes.size(); ++j) {
    const UiNode& o = nodes[j];
    // One node must hold the whole rect: two panels that hide half each leave it uncovered.
    if (!o.catchesPointer || !inside(r, o.rect)) continue;
    if (isAncestor(ui, static_cast<int>(index), static_cast<int>(j))) continue;  // its own child
    return true;
  }
  return false;
}

// An icon or a filled rect: what hides a label it is drawn over.
bool drawsGraphic(const UiNode& n) {
  return (n.image && n.image->opacity > 0) || (n.layout && n.layout->enabled() && n.layout->opacity > 0);
}

}  // namespace

std::vector<LayoutItem> layoutItems(const UiLayout& ui) {
  std::vector<LayoutItem> out;
  const auto& nodes = ui.nodes();
  for (size_t i = 0; i < nodes.size(); ++i) {
    const UiNode& n = nodes[i];
    LayoutItem it;
    // The first match names the kind, so a node with both a button and text is listed once, as a
    // button.
    if (n.button) {
      it.kind = "button";
      it.interactable = n.button->interactable;
    } else if (n.slider) {
      it.kind = "slider";
      it.interactable = n.slider->interactable;
    } else if (n.press) {
      it.kind = "press";
      it.interactable = n.press->interactable;
    } else if (n.text && !n.text->text.empty()) {
      it.kind = "text";
    } else {
      continue;
    }
    it.path = n.object->path();
    it.rect = n.rect;
    it.covered = coveredByLater(ui, i);
    out.push_back(std::move(it));
  }
  return out;
}

std::vector<ShownBanner> shownBanners(const AdNetwork* ads, const CanvasFit& fit) {
  std::vector<ShownBanner> out;
  if (!ads) return out;
  for (const AdBannerState& b : ads->banners()) {
    if (!b.visible) continue;
    // A visible banner still loading is listed too, with its state alongside, so it counts as
    // taking up its place.
    out.push_back({std::to_string(b.width) + "x" + std::to_string(b.height),
                   bannerRect(b.position, b.width, b.height, fit), b.loaded});
  }
  return out;
}

std::vector<std::string> itemsUnderBanners(const std::vector<LayoutItem>& items,
                                           const std::vector<ShownBanner>& banners) {
  std::vector<std::string> out;
  for (const LayoutItem& it : items) {
    if (it.covered) continue;
    for (const ShownBanner& b : banners)
      if (overlaps(it.rect, b.rect)) out.push_back(it.kind + " " + it.path + " under the " + b.size + " banner");
  }
  return out;
}

// Multiplies what each later node holding the whole rect lets through: two at opacity 0.5 leave
// 0.25, giving 0.75 hidden. With no such node the result is 0.
float hiddenBehind(const UiLayout& ui, size_t index) {
  const auto& nodes = ui.nodes();
  float through = 1;
  for (size_t j = index + 1; j < nodes.size(); ++j)
    if (inside(nodes[index].rect, nodes[j].rect) && !isAncestor(ui, static_cast<int>(index), static_cast<int>(j)))
      through *= 1 - drawnOpacity(nodes[j]);
  return 1 - through;
}

std::vector<std::string> labelsUnderGraphics(const UiLayout& ui) {
  std::vector<std::string> out;
  const auto& nodes = ui.nodes();
  for (size_t i = 0; i < nodes.size(); ++i) {
    const UiNode& label = nodes[i];
    if (!label.text || label.text->text.empty() || hiddenBehind(ui, i) >= 0.5f) continue;
    for (size_t j = i + 1; j < nodes.size(); ++j) {
      const UiNode& g = nodes[j];
      // Only a partial overlap is reported here; a graphic holding the whole label counts through
      // hiddenBehind instead.
      if (!drawsGraphic(g) || !overlaps(label.rect, g.rect) || inside(label.rect, g.rect)) continue;
      if (isAncestor(ui, static_cast<int>(i), static_cast<int>(j))) continue;  // its own badge or icon
      out.push_back(label.object->path() + " under " + g.object->path());
    }
  }
  return out;
}

std::vector<std::string> controlsPeekingOut(const UiLayout& ui) {
  std::vector<std::string> out;
  const auto& nodes = ui.nodes();
  for (size_t i = 0; i < nodes.size(); ++i) {
    const UiNode& c = nodes[i];
    // Nodes whose control index points elsewhere are skipped, as are controls already at least
    // three quarters hidden.
    if (c.control != static_cast<int>(i) || hiddenBehind(ui, i) >= 0.75f) continue;
    for (size_t j = i + 1; j < nodes.size(); ++j) {
      const UiNode& p = nodes[j];
      if (drawnOpacity(p) < 0.9f || !overlaps(c.rect, p.rect) || inside(c.rect, p.rect)) continue;
      if (isAncestor(ui, static_cast<int>(i), static_cast<int>(j))) continue;
      out.push_back(c.object->path() + " peeks out from under " + p.object->path());
      // One line per control is enough, whereas a label gets a line for each graphic over it.
      break;
    }
  }
  return out;
}

std::string layoutReport(const UiLayout& ui, const AdNetwork* ads, int windowWidth, int windowHeight) {
  const float k = ui.fit().scale;
  // Canvas units become window pixels: at scale 2, a rect of 10, 20, 30, 40 is written as 20, 40,
  // 60, 80.
  auto px = [k](const Rect2& r) { return nlohmann::json::array({r.x * k, r.y * k, r.w * k, r.h * k}); };
  nlohmann::json j;
  j["window"] = {windowWidth, windowHeight};
  // Set explicitly so that having no banners yields an empty array, not null.
  j["banners"] = nlohmann::json::array();
  for (const ShownBanner& b : shownBanners(ads, ui.fit()))
    j["banners"].push_back({{"size", b.size}, {"rect", px(b.rect)}, {"loaded", b.loaded}});
  j["items"] = nlohmann::json::array();
  for (const LayoutItem& it : layoutItems(ui))
    j["items"].push_back({{"path", it.path},
                          {"kind", it.kind},
                          {"rect", px(it.rect)},
                          {"interactable", it.interactable},
                          {"covered", it.covered}});
  j["labels_under_graphics"] = labelsUnderGraphics(ui);
  return j.dump(1);
}

std::string layoutFileFor(const std::string& file) {
  std::string base = file;
  auto slash = base.find_last_of('/');
  auto dot = base.find_last_of('.');
  // The dot must come after the last slash: "out.d/frame" keeps its name whole, while
  // "out/frame.png" becomes "out/frame".
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) base.erase(dot);
  return base + ".layout.json";
}

}  // namespace farm
