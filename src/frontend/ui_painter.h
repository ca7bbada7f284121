// Draws the laid-out UI with ImGui's draw lists: rect backgrounds, images
// (colour, opacity, fill bars, simple drawn pictures for named sprites),
// labels, buttons with pressed and non-interactable looks, and sliders.
#pragma once
#include <string>

#include <imgui.h>

#include "frontend/ui_layout.h"

namespace farm {

class PointerRouter;

// The game's font at a few baked sizes; text picks the nearest larger one.
struct FontSet {
  static constexpr int kCount = 3;
  ImFont* fonts[kCount] = {};
  float sizes[kCount] = {20, 40, 80};
  // Loads DejaVu Sans Bold (or Sans) from the system, else ImGui's own font.
  // Call before the font atlas is built. Returns the file used, "" for the fallback.
  std::string load(ImGuiIO& io);
  ImFont* pick(float px) const;
};

inline ImU32 rgba(Vec3 c, float a) {
  auto u = [](float v) { return static_cast<int>(v < 0 ? 0 : v > 1 ? 255 : v * 255.0f + 0.5f); };
  return IM_COL32(u(c.x), u(c.y), u(c.z), u(a));
}

// Draws a named picture into the square centred in [p0, p1], tinted.
// Returns false for a name it does not know (the caller draws a plain rect).
bool drawSprite(ImDrawList* dl, const std::string& name, ImVec2 p0, ImVec2 p1, Vec3 tint, float alpha);

// Text in a window-pixel box: wrapped at words, shrunk (down to half) to fit
// the box's height, aligned 0 left, 1 centre, 2 right, centred vertically.
void drawTextBox(ImDrawList* dl, const FontSet& fonts, const std::string& text, ImVec2 p0, ImVec2 p1,
                 float sizePx, Vec3 color, float alpha, int align);

// Draws every node of the layout in order.
void paintUi(ImDrawList* dl, const UiLayout& ui, const FontSet& fonts, const PointerRouter& pointers);

}  // namespace farm
