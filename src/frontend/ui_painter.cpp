#include "frontend/ui_painter.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <fstream>
#include <vector>

#include "frontend/name_words.h"
#include "frontend/pointer_input.h"
#include "platform/core/object.h"
#include "platform/ui/ui.h"

// Sections: fonts | pictures | text | widgets

namespace farm {

// ---------------------------------------------------------------- fonts

std::string FontSet::load(ImGuiIO& io) {
  const char* candidates[] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
                              "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"};
  for (const char* path : candidates) {
    if (!std::ifstream(path).good()) continue;
    ImFontConfig cfg;
    cfg.OversampleH = 2;
    cfg.OversampleV = 1;
    bool ok = true;
    for (int i = 0; i < kCount && ok; ++i) {
      fonts[i] = io.Fonts->AddFontFromFileTTF(path, sizes[i], &cfg, io.Fonts->GetGlyphRangesDefault());
      ok = fonts[i] != nullptr;
    }
    if (ok) return path;
    io.Fonts->Clear();
  }
  ImFont* f = io.Fonts->AddFontDefault();
  for (int i = 0; i < kCount; ++i) fonts[i] = f;
  return "";
}

ImFont* FontSet::pick(float px) const {
  for (int i = 0; i < kCount; ++i)
    if (sizes[i] >= px * 0.9f) return fonts[i];
  return fonts[kCount - 1];
}

// ---------------------------------------------------------------- pictures

namespace {

ImU32 tinted(Vec3 natural, Vec3 tint, float alpha) { return rgba(mul(natural, tint), alpha); }

void star(ImDrawList* dl, ImVec2 c, float r, ImU32 col) {
  ImVec2 pts[10];
  for (int i = 0; i < 10; ++i) {
    float a = -1.5707963f + 3.14159265f * static_cast<float>(i) / 5.0f;
    float rr = (i % 2 == 0) ? r : r * 0.45f;
    pts[i] = ImVec2(c.x + std::cos(a) * rr, c.y + std::sin(a) * rr);
  }
  // A fan of triangles: anti-aliased fringes would show as seams between them.
  ImDrawListFlags saved = dl->Flags;
  dl->Flags &= ~ImDrawListFlags_AntiAliasedFill;
  for (int i = 0; i < 10; ++i) dl->AddTriangleFilled(c, pts[i], pts[(i + 1) % 10], col);
  dl->Flags = saved;
}

void arrow(ImDrawList* dl, ImVec2 c, float r, float angle, ImU32 col) {
  auto at = [&](float a, float rr) { return ImVec2(c.x + std::cos(angle + a) * rr, c.y + std::sin(angle + a) * rr); };
  dl->AddTriangleFilled(at(0, r), at(2.4f, r), at(-2.4f, r), col);
}

}  // namespace

bool drawSprite(ImDrawList* dl, const std::string& rawName, ImVec2 p0, ImVec2 p1, Vec3 tint, float alpha) {
  const NameWords words(rawName);
  float s = std::min(p1.x - p0.x, p1.y - p0.y);
  if (s <= 0) return true;
  ImVec2 c((p0.x + p1.x) * 0.5f, (p0.y + p1.y) * 0.5f);
  float r = s * 0.5f;
  auto P = [&](float fx, float fy) { return ImVec2(c.x + fx * r, c.y + fy * r); };
  const Vec3 gold{1.0f, 0.78f, 0.18f}, darkGold{0.78f, 0.5f, 0.08f}, white{1, 1, 1}, dark{0.15f, 0.15f, 0.18f};

  if (words.has("lock")) {
    dl->PathArcTo(P(0, -0.25f), r * 0.38f, 3.14159265f, 6.2831853f, 16);
    dl->PathStroke(tinted({0.75f, 0.75f, 0.8f}, tint, alpha), 0, r * 0.16f);
    dl->AddRectFilled(P(-0.6f, -0.2f), P(0.6f, 0.85f), tinted(gold, tint, alpha), r * 0.15f);
    dl->AddCircleFilled(P(0, 0.22f), r * 0.14f, tinted(dark, tint, alpha));
    dl->AddRectFilled(P(-0.05f, 0.25f), P(0.05f, 0.55f), tinted(dark, tint, alpha));
  } else if (words.has("star")) {
    star(dl, c, r * 0.98f, tinted(darkGold, tint, alpha));
    star(dl, c, r * 0.82f, tinted(gold, tint, alpha));
  } else if (words.has("coin")) {
    dl->AddCircleFilled(c, r * 0.95f, tinted(darkGold, tint, alpha), 32);
    dl->AddCircleFilled(c, r * 0.78f, tinted(gold, tint, alpha), 32);
    dl->AddRectFilled(P(-0.1f, -0.45f), P(0.1f, 0.45f), tinted(darkGold, tint, alpha), r * 0.08f);
  } else if (words.has("cash") || words.has("money") || words.has("dollar")) {
    const Vec3 green{0.3f, 0.7f, 0.35f}, deep{0.15f, 0.45f, 0.2f};
    dl->AddRectFilled(P(-0.95f, -0.55f), P(0.95f, 0.55f), tinted(deep, tint, alpha), r * 0.1f);
    dl->AddRectFilled(P(-0.85f, -0.45f), P(0.85f, 0.45f), tinted(green, tint, alpha), r * 0.06f);
    dl->AddCircleFilled(c, r * 0.3f, tinted(deep, tint, alpha), 24);
  } else if (words.has("gift") || words.has("reward")) {
    const Vec3 red{0.85f, 0.2f, 0.25f};
    dl->AddRectFilled(P(-0.8f, -0.35f), P(0.8f, 0.9f), tinted(red, tint, alpha), r * 0.06f);
    dl->AddRectFilled(P(-0.9f, -0.6f), P(0.9f, -0.25f), tinted(red * 0.85f, tint, alpha), r * 0.06f);
    dl->AddRectFilled(P(-0.12f, -0.6f), P(0.12f, 0.9f), tinted(gold, tint, alpha));
    dl->AddCircle(P(-0.25f, -0.75f), r * 0.2f, tinted(gold, tint, alpha), 16, r * 0.1f);
    dl->AddCircle(P(0.25f, -0.75f), r * 0.2f, tinted(gold, tint, alpha), 16, r * 0.1f);
  } else if (words.has("check") || words.has("tick")) {
    ImVec2 pts[3] = {P(-0.65f, 0.0f), P(-0.2f, 0.5f), P(0.7f, -0.55f)};
    dl->AddPolyline(pts, 3, tinted({0.3f, 0.85f, 0.35f}, tint, alpha), 0, r * 0.28f);
  } else if (words.has("close") || words.has("cross") || words.has("cancel")) {
    ImU32 col = tinted(white, tint, alpha);
    dl->AddLine(P(-0.6f, -0.6f), P(0.6f, 0.6f), col, r * 0.25f);
    dl->AddLine(P(-0.6f, 0.6f), P(0.6f, -0.6f), col, r * 0.25f);
  } else if (words.has("pause")) {
    ImU32 col = tinted(white, tint, alpha);
    dl->AddRectFilled(P(-0.55f, -0.65f), P(-0.15f, 0.65f), col, r * 0.08f);
    dl->AddRectFilled(P(0.15f, -0.65f), P(0.55f, 0.65f), col, r * 0.08f);
  } else if (words.has("video")) {
    // "Watch a video": a screen with a play mark.
    dl->AddRectFilled(P(-0.9f, -0.6f), P(0.9f, 0.6f), tinted({0.85f, 0.2f, 0.25f}, tint, alpha), r * 0.2f);
    arrow(dl, P(0.08f, 0), r * 0.42f, 0, tinted(white, tint, alpha));
  } else if (words.has("play") && words.has("circle")) {
    dl->AddCircleFilled(c, r * 0.95f, tinted({0.25f, 0.62f, 0.28f}, tint, alpha), 32);
    arrow(dl, P(0.1f, 0), r * 0.5f, 0, tinted(white, tint, alpha));
  } else if (words.has("play") || words.has("next")) {
    arrow(dl, P(0.1f, 0), r * 0.75f, 0, tinted(white, tint, alpha));
  } else if (words.has("left") || words.has("back") || words.has("prev")) {
    arrow(dl, P(-0.1f, 0), r * 0.75f, 3.14159265f, tinted(white, tint, alpha));
  } else if (words.has("right")) {
    arrow(dl, P(0.1f, 0), r * 0.75f, 0, tinted(white, tint, alpha));
  } else if (words.has("up")) {
    arrow(dl, P(0, -0.1f), r * 0.75f, -1.5707963f, tinted(white, tint, alpha));
  } else if (words.has("down")) {
    arrow(dl, P(0, 0.1f), r * 0.75f, 1.5707963f, tinted(white, tint, alpha));
  } else if (words.has("home")) {
    ImU32 col = tinted(white, tint, alpha);
    dl->AddTriangleFilled(P(0, -0.8f), P(0.85f, -0.05f), P(-0.85f, -0.05f), col);
    dl->AddRectFilled(P(-0.55f, -0.1f), P(0.55f, 0.75f), col);
    dl->AddRectFilled(P(-0.15f, 0.25f), P(0.15f, 0.75f), tinted(dark, tint, alpha));
  } else if (words.has("restart") || words.has("retry") || words.has("reload") || words.has("replay")) {
    ImU32 col = tinted(white, tint, alpha);
    dl->PathArcTo(c, r * 0.6f, -0.6f, 4.2f, 24);
    dl->PathStroke(col, 0, r * 0.2f);
    arrow(dl, P(0.5f, -0.45f), r * 0.32f, -1.0f, col);
  } else if (words.has("setting") || words.has("gear")) {
    ImU32 col = tinted({0.85f, 0.85f, 0.9f}, tint, alpha);
    for (int i = 0; i < 8; ++i) {
      float a = 0.785398f * static_cast<float>(i);
      ImVec2 d(std::cos(a), std::sin(a));
      dl->AddLine(ImVec2(c.x + d.x * r * 0.5f, c.y + d.y * r * 0.5f), ImVec2(c.x + d.x * r * 0.92f, c.y + d.y * r * 0.92f),
                  col, r * 0.28f);
    }
    dl->AddCircleFilled(c, r * 0.62f, col, 24);
    dl->AddCircleFilled(c, r * 0.25f, tinted(dark, tint, alpha), 16);
  } else if (words.has("music")) {
    ImU32 col = tinted(white, tint, alpha);
    dl->AddCircleFilled(P(-0.35f, 0.5f), r * 0.25f, col, 16);
    dl->AddRectFilled(P(-0.15f, -0.7f), P(0.0f, 0.5f), col);
    dl->AddTriangleFilled(P(0.0f, -0.7f), P(0.55f, -0.35f), P(0.0f, -0.25f), col);
  } else if (words.has("sound") || words.has("speaker") || words.has("volume")) {
    ImU32 col = tinted(white, tint, alpha);
    dl->AddRectFilled(P(-0.75f, -0.25f), P(-0.4f, 0.25f), col);
    dl->AddTriangleFilled(P(-0.45f, -0.25f), P(0.05f, -0.7f), P(0.05f, 0.7f), col);
    dl->AddTriangleFilled(P(-0.45f, -0.25f), P(0.05f, 0.7f), P(-0.45f, 0.25f), col);
    dl->PathArcTo(P(0.05f, 0), r * 0.45f, -0.8f, 0.8f, 12);
    dl->PathStroke(col, 0, r * 0.1f);
    dl->PathArcTo(P(0.05f, 0), r * 0.75f, -0.8f, 0.8f, 12);
    dl->PathStroke(col, 0, r * 0.1f);
  } else if (words.has("tractor") || words.has("vehicle")) {
    dl->AddRectFilled(P(-0.7f, -0.2f), P(0.75f, 0.3f), tinted({0.85f, 0.2f, 0.15f}, tint, alpha), r * 0.06f);
    dl->AddRectFilled(P(-0.6f, -0.75f), P(0.0f, -0.15f), tinted({0.85f, 0.2f, 0.15f}, tint, alpha), r * 0.06f);
    dl->AddRectFilled(P(-0.5f, -0.65f), P(-0.1f, -0.3f), tinted({0.7f, 0.85f, 0.95f}, tint, alpha));
    dl->AddCircleFilled(P(-0.4f, 0.45f), r * 0.45f, tinted(dark, tint, alpha), 24);
    dl->AddCircleFilled(P(0.55f, 0.6f), r * 0.3f, tinted(dark, tint, alpha), 20);
  } else if (words.has("circle") || words.has("knob") || words.has("dot")) {
    dl->AddCircleFilled(c, r, tinted(white, tint, alpha), 32);
  } else {
    return false;
  }
  return true;
}

// ---------------------------------------------------------------- text

namespace {

std::vector<std::string> wrapLines(ImFont* font, float size, const std::string& text, float width) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start <= text.size()) {
    size_t nl = text.find('\n', start);
    std::string para = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    std::string line;
    size_t i = 0;
    while (i < para.size()) {
      size_t sp = para.find(' ', i);
      std::string word = para.substr(i, sp == std::string::npos ? std::string::npos : sp - i);
      std::string trial = line.empty() ? word : line + " " + word;
      if (!line.empty() && font->CalcTextSizeA(size, FLT_MAX, 0, trial.c_str()).x > width) {
        lines.push_back(line);
        line = word;
      } else {
        line = trial;
      }
      if (sp == std::string::npos) break;
      i = sp + 1;
    }
    lines.push_back(line);
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return lines;
}

}  // namespace

void drawTextBox(ImDrawList* dl, const FontSet& fonts, const std::string& text, ImVec2 p0, ImVec2 p1, float sizePx,
                 Vec3 color, float alpha, int align) {
  if (text.empty() || sizePx < 1) return;
  float w = std::max(1.0f, p1.x - p0.x), h = std::max(1.0f, p1.y - p0.y);
  float size = sizePx;
  ImFont* font = fonts.pick(size);
  std::vector<std::string> lines = wrapLines(font, size, text, w);
  // Shrink a little rather than spill far outside the box.
  for (int tries = 0; tries < 6 && size > sizePx * 0.5f; ++tries) {
    float widest = 0;
    for (auto& l : lines) widest = std::max(widest, font->CalcTextSizeA(size, FLT_MAX, 0, l.c_str()).x);
    if (static_cast<float>(lines.size()) * size <= h * 1.05f && widest <= w * 1.02f) break;
    size *= 0.88f;
    font = fonts.pick(size);
    lines = wrapLines(font, size, text, w);
  }
  float lineH = size;
  float y = p0.y + (h - lineH * static_cast<float>(lines.size())) * 0.5f;
  float lum = 0.3f * color.x + 0.59f * color.y + 0.11f * color.z;
  ImU32 col = rgba(color, alpha);
  ImU32 shadow = IM_COL32(0, 0, 0, static_cast<int>(90 * std::clamp(alpha, 0.0f, 1.0f)));
  float sh = std::max(1.0f, size * 0.05f);
  for (auto& l : lines) {
    float lw = font->CalcTextSizeA(size, FLT_MAX, 0, l.c_str()).x;
    float x = align == 0 ? p0.x : align == 2 ? p1.x - lw : p0.x + (w - lw) * 0.5f;
    // Light labels get a soft drop shadow so they read over the 3D view.
    if (lum > 0.6f) dl->AddText(font, size, ImVec2(x + sh, y + sh), shadow, l.c_str());
    dl->AddText(font, size, ImVec2(x, y), col, l.c_str());
    y += lineH;
  }
}

// ---------------------------------------------------------------- widgets

namespace {

bool hasTextChild(const Object& o) {
  for (Object* c : o.children())
    if (c->activeSelf() && !c->isDestroying() && c->get<Text>()) return true;
  return false;
}

}  // namespace

void paintUi(ImDrawList* dl, const UiLayout& ui, const FontSet& fonts, const PointerRouter& pointers) {
  const float k = ui.fit().scale;
  for (const UiNode& n : ui.nodes()) {
    ImVec2 p0(n.rect.x * k, n.rect.y * k), p1((n.rect.x + n.rect.w) * k, (n.rect.y + n.rect.h) * k);
    if (p1.x < p0.x) std::swap(p0.x, p1.x);
    if (p1.y < p0.y) std::swap(p0.y, p1.y);

    // A button tints its own graphics: darker while held, grey and faded when off.
    Vec3 tint{1, 1, 1};
    float fade = 1;
    bool disabled = false;
    if (n.button) {
      disabled = !n.button->interactable;
      if (disabled) {
        tint = {0.62f, 0.62f, 0.62f};
        fade = 0.6f;
      } else if (pointers.looksPressed(n.object)) {
        tint = {0.75f, 0.75f, 0.75f};
      }
    }

    bool drewGraphic = false;
    if (n.layout && n.layout->enabled() && n.layout->opacity > 0) {
      dl->AddRectFilled(p0, p1, rgba(mul(n.layout->color, tint), n.layout->opacity * fade));
      drewGraphic = true;
    }
    if (n.image) {
      const Image& im = *n.image;
      float a = im.opacity * fade;
      Vec3 col = mul(im.color, tint);
      bool clip = im.filled;
      if (clip) dl->PushClipRect(p0, ImVec2(p0.x + (p1.x - p0.x) * im.fillAmount(), p1.y), true);
      if (im.sprite.empty() || !drawSprite(dl, im.sprite, p0, p1, col, a)) {
        const NameWords words(im.sprite);
        bool rounded = words.has("button") || words.has("panel") || words.has("round") || words.has("rounded");
        dl->AddRectFilled(p0, p1, rgba(col, a), rounded ? 10 * k : 0);
      }
      if (clip) dl->PopClipRect();
      drewGraphic = true;
    }
    if (n.button && !drewGraphic) {
      // A bare button still needs a face to be found.
      Vec3 face = mul(Vec3{0.25f, 0.62f, 0.28f}, tint);
      dl->AddRectFilled(ImVec2(p0.x, p0.y + 3 * k), ImVec2(p1.x, p1.y + 3 * k), rgba(face * 0.6f, fade), 12 * k);
      dl->AddRectFilled(p0, p1, rgba(face, fade), 12 * k);
    }
    if (n.slider) {
      const Slider& s = *n.slider;
      float range = s.maxValue - s.minValue;
      float t = range != 0 ? std::clamp((s.value - s.minValue) / range, 0.0f, 1.0f) : 0.0f;
      float cy = (p0.y + p1.y) * 0.5f, th = std::max(4.0f, (p1.y - p0.y) * (s.interactable ? 0.3f : 0.5f));
      float kx = p0.x + (p1.x - p0.x) * t;
      dl->AddRectFilled(ImVec2(p0.x, cy - th * 0.5f), ImVec2(p1.x, cy + th * 0.5f),
                        rgba(mul(Vec3{0.2f, 0.2f, 0.22f}, tint), 0.85f * fade), th * 0.5f);
      dl->AddRectFilled(ImVec2(p0.x, cy - th * 0.5f), ImVec2(kx, cy + th * 0.5f),
                        rgba(mul(Vec3{0.35f, 0.75f, 0.3f}, tint), fade), th * 0.5f);
      // A slider the player cannot drag is a gauge (a rating bar): no knob.
      if (s.interactable) {
        float kr = std::max(6.0f, (p1.y - p0.y) * 0.45f);
        dl->AddCircleFilled(ImVec2(kx, cy), kr, rgba(mul(Vec3{0.96f, 0.96f, 0.96f}, tint), fade), 24);
        dl->AddCircle(ImVec2(kx, cy), kr, rgba(Vec3{0.3f, 0.3f, 0.3f}, 0.6f * fade), 24, 1.5f);
      }
    }
    if (n.text) {
      const Text& t = *n.text;
      // A label on a greyed-out button greys with it.
      const UiNode* ctl = n.control >= 0 ? &ui.nodes()[static_cast<size_t>(n.control)] : nullptr;
      bool greyed = (ctl && ctl->button && !ctl->button->interactable) || disabled;
      drawTextBox(dl, fonts, t.text, p0, p1, t.fontSize * k, greyed ? mul(t.color, Vec3{0.7f, 0.7f, 0.7f}) : t.color,
                  greyed ? 0.7f : 1.0f, t.align);
    } else if (n.button && !n.button->label.empty() && !hasTextChild(*n.object)) {
      float size = std::min(28.0f * k, (p1.y - p0.y) * 0.5f);
      drawTextBox(dl, fonts, n.button->label, ImVec2(p0.x + 6 * k, p0.y), ImVec2(p1.x - 6 * k, p1.y), size,
                  disabled ? Vec3{0.8f, 0.8f, 0.8f} : Vec3{1, 1, 1}, fade, 1);
    }
  }
}

}  // namespace farm
