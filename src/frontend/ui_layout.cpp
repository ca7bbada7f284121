/*
 * Turns the canvases of a scan into a flat list of placed nodes and answers which one a point
 * lands on. build() fits the design into the window, then addSubtree() walks each canvas depth
 * first, so a parent's index precedes its children's and list order is drawing order. hitTest()
 * reads that list backwards, and reachableControls() puts each control's centre through hitTest().
 */
#include "frontend/ui_layout.h"

#include <algorithm>
#include <cmath>

#include "platform/core/object.h"
#include "platform/ui/ui.h"

namespace farm {

CanvasFit fitCanvas(float w, float h, SafeInsets in) {
  CanvasFit f;
  // The default fit has scale 1, so toCanvas() still has something to divide by.
  if (w <= 0 || h <= 0) return f;
  // Insets that would leave less than half the window are not a phone's: ignored.
  auto clampPair = [](float& a, float& b, float size) {
    a = std::max(0.0f, a);
    b = std::max(0.0f, b);
    if (a + b > size / 2) a = b = 0;
  };
  clampPair(in.left, in.right, w);
  clampPair(in.top, in.bottom, h);
  const float sw = w - in.left - in.right, sh = h - in.top - in.bottom;
  // The tighter side decides: 2400x1080 without insets gives min(1.875, 1.5) = 1.5, so the canvas
  // is 1600x720 units.
  f.scale = std::min(sw / kCanvasWidth, sh / kCanvasHeight);
  f.width = w / f.scale;
  f.height = h / f.scale;
  f.safeTop = in.top / f.scale;
  f.safeRight = in.right / f.scale;
  f.safeBottom = in.bottom / f.scale;
  f.safeLeft = in.left / f.scale;
  return f;
}

// The offset is not scaled: size 200 at scale 2 with anchor and pivot 0.5 in a 1280 wide parent
// gives x = 640 - 200 - 200 + 0 = 240 only if the pivot is 1; with pivot 0.5 it is 640 - 200 =
// 440.
Rect2 placeRect(const Rect2& parent, const UiRect& r, Vec3 s) {
  float w = r.size.x * s.x, h = r.size.y * s.y;
  float px = parent.x + r.anchor.x * parent.w + r.offset.x;
  float py = parent.y + r.anchor.y * parent.h + r.offset.y;
  return {px - r.pivot.x * w, py - r.pivot.y * h, w, h};
}

namespace {
template <class T>
T* enabledComponent(const Object& o) {
  T* c = o.get<T>();
  return (c && c->enabled()) ? c : nullptr;
}
}  // namespace

void UiLayout::addSubtree(Object& o, int parent, const Rect2& parentRect, int canvasOrder, bool root) {
  // Skips the children too, since the recursion is below.
  if (!o.activeSelf() || o.isDestroying()) return;
  UiNode n;
  n.object = &o;
  n.parent = parent;
  n.canvasOrder = canvasOrder;
  n.layout = o.get<UiRect>();
  // A canvas root covers the whole canvas; an object without a rect fills its parent.
  n.rect = (root || !n.layout) ? parentRect : placeRect(parentRect, *n.layout, o.localScale());
  n.image = enabledComponent<Image>(o);
  n.text = enabledComponent<Text>(o);
  n.button = enabledComponent<Button>(o);
  n.slider = enabledComponent<Slider>(o);
  n.press = enabledComponent<PressArea>(o);
  // Taken before push_back, so it is the index this node will get; children refer to it by index
  // because the vector may move as it grows.
  int self = static_cast<int>(nodes_.size());
  bool isControl = n.button || n.slider || n.press;
  // The nearest control wins: a button inside a press area takes its own presses.
  n.control = isControl ? self : (parent >= 0 ? nodes_[static_cast<size_t>(parent)].control : -1);
  bool background = n.layout && n.layout->enabled() && n.layout->opacity > 0;
  // Labels pass presses through unless they sit on a control, which takes them.
  n.catchesPointer = isControl || n.image || background || (n.text && n.control >= 0);
  nodes_.push_back(n);
  Rect2 mine = n.rect;
  for (Object* c : o.children()) addSubtree(*c, self, mine, canvasOrder, false);
}

void UiLayout::build(const std::vector<SceneScan::CanvasRoot>& canvases, float windowWidth, float windowHeight,
                     SafeInsets insets) {
  fit_ = fitCanvas(windowWidth, windowHeight, insets);
  nodes_.clear();
  std::vector<SceneScan::CanvasRoot> order(canvases);
  std::stable_sort(order.begin(), order.end(),
                   [](const SceneScan::CanvasRoot& a, const SceneScan::CanvasRoot& b) {
                     return a.sortOrder < b.sortOrder;
                   });
  Rect2 full{fit_.safeLeft, fit_.safeTop, fit_.width - fit_.safeLeft - fit_.safeRight,
             fit_.height - fit_.safeTop - fit_.safeBottom};
  for (const auto& c : order) addSubtree(*c.object, -1, full, c.sortOrder, true);
}

UiLayout::Hit UiLayout::hitTest(float x, float y) const {
  for (size_t i = nodes_.size(); i-- > 0;) {
    const UiNode& n = nodes_[i];
    if (!n.catchesPointer || !n.rect.contains(x, y)) continue;
    return {static_cast<int>(i), n.control};
  }
  return {};
}

std::vector<ControlSpot> reachableControls(const UiLayout& ui) {
  std::vector<ControlSpot> out;
  for (size_t i = 0; i < ui.nodes().size(); ++i) {
    const UiNode& n = ui.nodes()[i];
    if (n.control != static_cast<int>(i)) continue;
    float cx = n.rect.x + n.rect.w / 2, cy = n.rect.y + n.rect.h / 2;
    // A label on the control does not count as cover, as it carries the same control index.
    if (ui.hitTest(cx, cy).control != static_cast<int>(i)) continue;  // covered
    // The pointer leads into the layout's node list and holds until the next build().
    out.push_back({&n, cx, cy});
  }
  return out;
}

}  // namespace farm
