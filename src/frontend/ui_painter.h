// Draws the laid-out UI with ImGui's draw lists: rect backgrounds, images
// (colour, opacity, fill bars, the pictures of the sprite table), labels,
// buttons with pressed and non-interactable looks, and sliders.
#pragma once
#include <string>

#include <imgui.h>

#include "frontend/asset_names.h"
#include "frontend/ui_layout.h"

namespace farm {

class PointerRouter;

// The game's font at a few sizes, and the icon font the pictures are drawn
// with, baked at the screen's pixel density so that text and icons stay
// crisp on a phone (a density of 3 bakes a 20-point font at 60 pixels).
struct FontSet {
  static constexpr int kCount = 3;
  ImFont* fonts[kCount] = {};
  float sizes[kCount] = {20, 40, 80};      // points
  static constexpr int kIconCount = 2;
  ImFont* icons[kIconCount] = {};          // none when no icon font was found
  float iconSizes[kIconCount] = {40, 128};  // points
  float density = 1;                       // framebuffer pixels per window point
  // Loads DejaVu Sans Bold (or Sans), else ImGui's own font, and the icon
  // font (Font Awesome, Debian's fonts-font-awesome), else the pictures are
  // drawn as shapes. Looks in `contentDir`/fonts first (a packed build
  // carries its fonts there), then the system's font folders. Call before
  // the font atlas is built. Returns the text font's file, "" for ImGui's own.
  std::string load(ImGuiIO& io, float pixelDensity = 1, const std::string& contentDir = "");
  ImFont* pick(float px) const;
  ImFont* pickIcon(float px) const;  // nullptr without an icon font
  // The set the pictures draw with (the last one loaded and still alive).
  static const FontSet* current();
  FontSet() = default;
  ~FontSet();
  FontSet(const FontSet&) = delete;
  FontSet& operator=(const FontSet&) = delete;
};

inline ImU32 rgba(Vec3 c, float a) {
  auto u = [](float v) { return static_cast<int>(v < 0 ? 0 : v > 1 ? 255 : v * 255.0f + 0.5f); };
  return IM_COL32(u(c.x), u(c.y), u(c.z), u(a));
}

// Draws a picture into the square centred in [p0, p1], tinted: a glyph of
// the icon font where it has one, else shapes. False for RoundedRect, which
// is the image's own rect (the caller draws it).
bool drawPicture(ImDrawList* dl, Picture picture, ImVec2 p0, ImVec2 p1, Vec3 tint, float alpha);
// The icon font's code point a picture is drawn with; 0 for those drawn as
// shapes only (coin, tractor, disc, rounded rect).
ImWchar pictureGlyph(Picture picture);
// The same by sprite name (the sprite table's); false for a name not in it.
bool drawSprite(ImDrawList* dl, const std::string& name, ImVec2 p0, ImVec2 p1, Vec3 tint, float alpha);

// How opaque a node's own face is drawn (its rect colour, then an image that
// fills the rect), a button that is off faded: where it is less than 1, the
// 3D view shows through.
float drawnOpacity(const UiNode& n);

// Text in a window-pixel box: wrapped at words, shrunk (down to half) to fit
// the box's height, aligned 0 left, 1 centre, 2 right, centred vertically.
void drawTextBox(ImDrawList* dl, const FontSet& fonts, const std::string& text, ImVec2 p0, ImVec2 p1,
                 float sizePx, Vec3 color, float alpha, int align);

// Draws every node of the layout in order.
void paintUi(ImDrawList* dl, const UiLayout& ui, const FontSet& fonts, const PointerRouter& pointers);

}  // namespace farm
