// Where every shown UI object sits on the screen, in drawing order, and
// which control a press at a point reaches. Pure layout: no drawing, no GL,
// so it is tested headless.
//
// The canvas is designed at 1280x720. A window of another shape scales it
// uniformly until the design fits inside, and the canvas grows along the
// longer side to the window's edges: a panel made for 1280x720 is always
// whole on screen, and anchors still reach the window's edges.
#pragma once
#include <vector>

#include "frontend/scene_scan.h"
#include "platform/core/math.h"

namespace farm {

class Object;
class UiRect;
class Image;
class Text;
class Button;
class Slider;
class PressArea;

constexpr float kCanvasWidth = 1280, kCanvasHeight = 720;

// What a phone's notch and rounded corners take from each edge, in window
// pixels: the UI keeps clear of it, the 3D view still fills the window.
struct SafeInsets {
  float top = 0, right = 0, bottom = 0, left = 0;
};

struct CanvasFit {
  float scale = 1;                     // window pixels per canvas unit
  float width = kCanvasWidth, height = kCanvasHeight;  // canvas units across the window
  // The insets in canvas units: the design fits inside what they leave.
  float safeTop = 0, safeRight = 0, safeBottom = 0, safeLeft = 0;
};
CanvasFit fitCanvas(float windowWidth, float windowHeight, SafeInsets insets = {});

struct Rect2 {
  float x = 0, y = 0, w = 0, h = 0;  // top-left corner and size, y down
  bool contains(float px, float py) const { return px >= x && px <= x + w && py >= y && py <= y + h; }
};

// The rectangle of a UI object inside its parent's: the pivot point of the
// object's rect sits at the parent's anchor point plus the offset; the
// object's own scale grows the rect about its pivot.
Rect2 placeRect(const Rect2& parent, const UiRect& r, Vec3 localScale);

struct UiNode {
  Object* object = nullptr;
  int parent = -1;   // nearest enclosing node, -1 for a canvas root
  int control = -1;  // node whose control takes presses landing here (self or an ancestor)
  int canvasOrder = 0;
  Rect2 rect;        // canvas units
  UiRect* layout = nullptr;
  Image* image = nullptr;       // enabled components only
  Text* text = nullptr;
  Button* button = nullptr;
  Slider* slider = nullptr;
  PressArea* press = nullptr;
  bool catchesPointer = false;  // a visible graphic or a control: presses stop here
};

class UiLayout {
 public:
  // Lays out the canvases of a scan (lower sortOrder first, ties in hierarchy order).
  // Canvas roots cover what the insets leave of the window.
  void build(const std::vector<SceneScan::CanvasRoot>& canvases, float windowWidth, float windowHeight,
             SafeInsets insets = {});
  const CanvasFit& fit() const { return fit_; }
  const std::vector<UiNode>& nodes() const { return nodes_; }

  struct Hit {
    int node = -1;     // topmost node that catches the point, -1 for none
    int control = -1;  // the control that takes it, -1 when a plain graphic swallows it
  };
  Hit hitTest(float canvasX, float canvasY) const;
  // Window pixels to canvas units.
  float toCanvas(float windowPx) const { return windowPx / fit_.scale; }

 private:
  void addSubtree(Object& o, int parent, const Rect2& parentRect, int canvasOrder, bool root);
  CanvasFit fit_;
  std::vector<UiNode> nodes_;
};

// The controls a tap at their centre reaches (none covering them), with that
// centre in canvas units, in drawing order: where a test's finger goes.
struct ControlSpot {
  const UiNode* node = nullptr;
  float x = 0, y = 0;
};
std::vector<ControlSpot> reachableControls(const UiLayout& ui);

}  // namespace farm
