/*
 * Loads the fonts and paints a laid-out UI into an ImGui draw list. FontSet::load() comes first:
 * it fills the font tables and makes its set the current one, which is how the picture code finds
 * the icon font. paintUi() then goes through the layout's nodes in order, scales each rect from
 * canvas units, and draws background, image, bare button face, slider and text on top of one
 * another. Pictures come from an icon glyph where there is one and from plain shapes otherwise.
 * drawnOpacity() repeats paintUi()'s choice of surfaces, so the two have to change together.
 */
#include "frontend/ui_painter.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <iterator>
#include <optional>
#include <cmath>
#include <fstream>
#include <vector>

#include "frontend/pointer_input.h"
#include "platform/core/object.h"
#include "platform/ui/ui.h"

// Sections: fonts | pictures | text | widgets

namespace farm {

// ---------------------------------------------------------------- fonts

namespace {

// The set loaded last, not owned: load() sets it and the destructor clears it. glyph() reads it
// because drawPicture() is not handed a font set.
const FontSet* gCurrent = nullptr;

// The icon font's code points the pictures use (Font Awesome 4).
enum Glyph : ImWchar {
  // A code added here also needs its range in kIconRanges; without it the glyph is not baked, and
  // its picture falls back to shapes().
  kGlyphMusic = 0xf001, kGlyphStar = 0xf005, kGlyphCheck = 0xf00c, kGlyphClose = 0xf00d,
  kGlyphSettings = 0xf013, kGlyphHome = 0xf015, kGlyphRestart = 0xf01e, kGlyphLock = 0xf023,
  kGlyphSound = 0xf028, kGlyphVideo = 0xf03d, kGlyphPlay = 0xf04b, kGlyphPause = 0xf04c,
  kGlyphNext = 0xf051, kGlyphBack = 0xf060, kGlyphGift = 0xf06b, kGlyphStore = 0xf07a,
  kGlyphCash = 0xf0d6, kGlyphDown = 0xf0d7, kGlyphUp = 0xf0d8, kGlyphLeft = 0xf0d9,
  kGlyphRight = 0xf0da, kGlyphPlayCircle = 0xf144,
};
// Only these are baked: the atlas stays small at a phone's density.
const ImWchar kIconRanges[] = {0xf001, 0xf001, 0xf005, 0xf005, 0xf00c, 0xf00d, 0xf013, 0xf013, 0xf015, 0xf015,
                               0xf01e, 0xf01e, 0xf023, 0xf023, 0xf028, 0xf028, 0xf03d, 0xf03d, 0xf04b, 0xf04c,
                               0xf051, 0xf051, 0xf060, 0xf060, 0xf06b, 0xf06b, 0xf07a, 0xf07a, 0xf0d6, 0xf0da,
                               0xf144, 0xf144, 0};

// The largest a glyph is baked: past it a phone's atlas would take tens of
// megabytes for sizes that are seldom drawn that large.
constexpr float kMaxBakedPx = 256;

// Tries the content folder's names in their order, then the system paths, and returns the first
// that opens, or an empty string. Both lists must end with nullptr, which is what stops the loops;
// an empty contentDir skips the first.
std::string firstReadable(const std::string& contentDir, const char* const* names, const char* const* systemPaths) {
  if (!contentDir.empty())
    for (const char* const* n = names; *n; ++n) {
      std::string path = contentDir + "/fonts/" + *n;
      if (std::ifstream(path).good()) return path;
    }
  for (const char* const* p = systemPaths; *p; ++p)
    if (std::ifstream(*p).good()) return *p;
  return "";
}

}  // namespace

// Returns the path of the text font in use, or an empty string when ImGui's built-in font stands
// in. Missing icons do not show in the result.
std::string FontSet::load(ImGuiIO& io, float pixelDensity, const std::string& contentDir) {
  density = pixelDensity > 0 ? pixelDensity : 1;
  gCurrent = this;
  // The atlas as tall as its glyphs, not the next power of two: at a
  // phone's density that is megabytes less to build and upload.
  io.Fonts->Flags |= ImFontAtlasFlags_NoPowerOfTwoHeight;
  // The size tables stay in points and only the baked bitmap grows with the density: 40 points at
  // density 3 bake at 120 pixels, while 100 points would be 300 and stop at 256.
  auto baked = [&](float points) { return std::min(points * density, kMaxBakedPx); };
  // The icon font first: the text fonts' atlas pages come after it.
  static const char* const iconNames[] = {"fontawesome-webfont.ttf", nullptr};
  static const char* const iconSystem[] = {"/usr/share/fonts/truetype/font-awesome/fontawesome-webfont.ttf",
                                           "/usr/share/fonts-font-awesome/fonts/fontawesome-webfont.ttf", nullptr};
  const std::string iconPath = firstReadable(contentDir, iconNames, iconSystem);
  for (int i = 0; i < kIconCount && !iconPath.empty(); ++i) {
    ImFontConfig cfg;
    cfg.PixelSnapH = true;
    // ImGui keeps the pointer to the ranges rather than a copy, so the table has to outlive this
    // call; kIconRanges is a constant of the whole program.
    icons[i] = io.Fonts->AddFontFromFileTTF(iconPath.c_str(), baked(iconSizes[i]), &cfg, kIconRanges);
    if (!icons[i]) std::fill(std::begin(icons), std::end(icons), nullptr);
  }

  // Bold before regular within each place, but the content folder before the system: a regular
  // face shipped with the content wins over an installed bold one.
  static const char* const textNames[] = {"DejaVuSans-Bold.ttf", "DejaVuSans.ttf", nullptr};
  static const char* const textSystem[] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
                                           "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", nullptr};
  const std::string path = firstReadable(contentDir, textNames, textSystem);
  if (!path.empty()) {
    ImFontConfig cfg;
    // At a high density the pixels are fine enough without horizontal oversampling, and the glyphs
    // take about half the width in the atlas.
    cfg.OversampleH = density >= 2 ? 1 : 2;
    cfg.OversampleV = 1;
    bool ok = true;
    // Stops at the first size that fails; the fallback below then overwrites the sizes already
    // loaded, so the table does not mix two faces.
    for (int i = 0; i < kCount && ok; ++i) {
      fonts[i] = io.Fonts->AddFontFromFileTTF(path.c_str(), baked(sizes[i]), &cfg, io.Fonts->GetGlyphRangesDefault());
      ok = fonts[i] != nullptr;
    }
    if (ok) return path;
  }
  // One font in all the slots: pick() still returns a usable font, and text of other sizes is
  // scaled from it.
  ImFont* f = io.Fonts->AddFontDefault();
  for (int i = 0; i < kCount; ++i) fonts[i] = f;
  return "";
}

// Takes the first size that is at least nine tenths of the one asked for, so a slight enlargement
// is accepted before going to a bigger font: an entry of 20 serves up to about 22. Past the
// largest, the last entry is stretched. The table should run from small to large for this to find
// the closest.
ImFont* FontSet::pick(float px) const {
  for (int i = 0; i < kCount; ++i)
    if (sizes[i] >= px * 0.9f) return fonts[i];
  return fonts[kCount - 1];
}

// As pick(), but passes over empty slots. The result can be null when no icon font was loaded,
// which glyph() checks.
ImFont* FontSet::pickIcon(float px) const {
  for (int i = 0; i < kIconCount; ++i)
    if (icons[i] && iconSizes[i] >= px * 0.9f) return icons[i];
  return icons[kIconCount - 1];
}

const FontSet* FontSet::current() { return gCurrent; }

FontSet::~FontSet() {
  // A set that has since been replaced as the current one must not clear its successor.
  if (gCurrent == this) gCurrent = nullptr;
}

// ---------------------------------------------------------------- pictures

namespace {

// Multiplies channel by channel: a white tint keeps the picture's own colour, and a white picture
// takes on the tint's.
ImU32 tinted(Vec3 natural, Vec3 tint, float alpha) { return rgba(mul(natural, tint), alpha); }

const Vec3 kGold{1.0f, 0.78f, 0.18f}, kDarkGold{0.78f, 0.5f, 0.08f}, kWhite{1, 1, 1}, kDark{0.15f, 0.15f, 0.18f};

// A glyph of the icon font whose drawn part fills `box` points (its longer
// side), centred on c. False when there is no icon font or no such glyph.
bool glyph(ImDrawList* dl, ImWchar code, ImVec2 c, float box, ImU32 col) {
  const FontSet* set = FontSet::current();
  ImFont* font = set ? set->pickIcon(box) : nullptr;
  // The lookup without fallback gives null for a missing code; the ordinary one would hand back a
  // substitute character, and shapes() would not get its turn.
  const ImFontGlyph* g = font ? font->FindGlyphNoFallback(code) : nullptr;
  if (!g) return false;
  const float gw = g->X1 - g->X0, gh = g->Y1 - g->Y0;
  // A blank glyph has no extent, and the scale below divides by it.
  if (gw <= 0 || gh <= 0) return false;
  const float scale = box / std::max(gw, gh);  // baked pixels to points
  // Centres the drawn part rather than the character cell. With X0 = 2, X1 = 22 and scale 2, the
  // middle of the ink is at 12, so the pen starts 24 left of c.x.
  const ImVec2 pos(c.x - (g->X0 + gw * 0.5f) * scale, c.y - (g->Y0 + gh * 0.5f) * scale);
  // RenderChar takes a font size, not a factor, so the baked size is multiplied by the scale
  // worked out above.
  font->RenderChar(dl, font->FontSize * scale, pos, col, code);
  return true;
}

// The icon font's glyph and its own colour for each picture that has one.
struct GlyphLook {
  Picture picture;
  ImWchar code;
  Vec3 colour;
  float fill;            // of the square, by the glyph's longer side
  bool outlined = false;  // drawn on a larger copy of itself in `outline`, to read on any button
  Vec3 outline{};
};
// drawPicture() and pictureGlyph() both search this table. A picture without a row here goes to
// shapes().
const GlyphLook kGlyphs[] = {
    {Picture::Star, kGlyphStar, kGold, 0.98f, true, kDarkGold},
    {Picture::Lock, kGlyphLock, kGold, 0.85f},           {Picture::Gift, kGlyphGift, {0.9f, 0.25f, 0.3f}, 0.9f, true, kWhite},
    {Picture::Store, kGlyphStore, kWhite, 0.85f},        {Picture::Cash, kGlyphCash, {0.35f, 0.75f, 0.4f}, 0.95f},
    {Picture::Check, kGlyphCheck, {0.3f, 0.85f, 0.35f}, 0.85f}, {Picture::Close, kGlyphClose, kWhite, 0.7f},
    {Picture::Pause, kGlyphPause, kWhite, 0.7f},         {Picture::Play, kGlyphPlay, kWhite, 0.7f},
    {Picture::PlayCircle, kGlyphPlayCircle, {0.25f, 0.62f, 0.28f}, 0.95f},
    {Picture::Video, kGlyphVideo, kWhite, 0.85f},        {Picture::Next, kGlyphNext, kWhite, 0.7f},
    {Picture::Back, kGlyphBack, kWhite, 0.75f},          {Picture::Left, kGlyphLeft, kWhite, 0.7f},
    {Picture::Right, kGlyphRight, kWhite, 0.7f},         {Picture::Up, kGlyphUp, kWhite, 0.7f},
    {Picture::Down, kGlyphDown, kWhite, 0.7f},           {Picture::Home, kGlyphHome, kWhite, 0.8f},
    {Picture::Restart, kGlyphRestart, kWhite, 0.75f},    {Picture::Settings, kGlyphSettings, {0.85f, 0.85f, 0.9f}, 0.85f},
    {Picture::Music, kGlyphMusic, kWhite, 0.8f},         {Picture::Sound, kGlyphSound, kWhite, 0.8f},
};

// Ten points 36 degrees apart, alternating between the full radius and 0.45 of it. The first angle
// is -90 degrees, which is straight up because y grows downwards.
void star(ImDrawList* dl, ImVec2 c, float r, ImU32 col) {
  ImVec2 pts[10];
  for (int i = 0; i < 10; ++i) {
    float a = -1.5707963f + 3.14159265f * static_cast<float>(i) / 5.0f;
    float rr = (i % 2 == 0) ? r : r * 0.45f;
    pts[i] = ImVec2(c.x + std::cos(a) * rr, c.y + std::sin(a) * rr);
  }
  // A fan of triangles: anti-aliased fringes would show as seams between them.
  ImDrawListFlags saved = dl->Flags;
  // The flags belong to the whole draw list, so they are put back after the fan; otherwise what is
  // drawn next would lose its smooth edges.
  dl->Flags &= ~ImDrawListFlags_AntiAliasedFill;
  for (int i = 0; i < 10; ++i) dl->AddTriangleFilled(c, pts[i], pts[(i + 1) % 10], col);
  dl->Flags = saved;
}

// A triangle with its tip at `angle` and its other corners 2.4 radians (about 137 degrees) to
// either side. Angle 0 points right and a positive quarter turn points down, as y grows downwards.
void arrow(ImDrawList* dl, ImVec2 c, float r, float angle, ImU32 col) {
  auto at = [&](float a, float rr) { return ImVec2(c.x + std::cos(angle + a) * rr, c.y + std::sin(angle + a) * rr); };
  dl->AddTriangleFilled(at(0, r), at(2.4f, r), at(-2.4f, r), col);
}

// The pictures as shapes: the ones the icon font has no glyph for (coin,
// tractor, disc), and every picture when no icon font was found.
void shapes(ImDrawList* dl, Picture pic, ImVec2 c, float r, Vec3 tint, float alpha) {
  // Maps picture coordinates to the screen: -1 to 1 spans the square, (0, 0) is its centre and y
  // runs down. Line widths and radii are scaled by r separately.
  auto P = [&](float fx, float fy) { return ImVec2(c.x + fx * r, c.y + fy * r); };
  const Vec3 gold = kGold, darkGold = kDarkGold, white = kWhite, dark = kDark;
  switch (pic) {
    case Picture::RoundedRect: break;
    case Picture::Lock:
      // With y running down, the angles from pi to two pi are the upper half of the circle.
      // PathStroke() draws the collected arc and empties the path for the next user.
      dl->PathArcTo(P(0, -0.25f), r * 0.38f, 3.14159265f, 6.2831853f, 16);
      dl->PathStroke(tinted({0.75f, 0.75f, 0.8f}, tint, alpha), 0, r * 0.16f);
      dl->AddRectFilled(P(-0.6f, -0.2f), P(0.6f, 0.85f), tinted(gold, tint, alpha), r * 0.15f);
      dl->AddCircleFilled(P(0, 0.22f), r * 0.14f, tinted(dark, tint, alpha));
      dl->AddRectFilled(P(-0.05f, 0.25f), P(0.05f, 0.55f), tinted(dark, tint, alpha));
      break;
    case Picture::Star:
      // The larger dark star goes first and shows as a rim around the smaller gold one.
      star(dl, c, r * 0.98f, tinted(darkGold, tint, alpha));
      star(dl, c, r * 0.82f, tinted(gold, tint, alpha));
      break;
    case Picture::Coin:
      dl->AddCircleFilled(c, r * 0.95f, tinted(darkGold, tint, alpha), 48);
      dl->AddCircleFilled(c, r * 0.78f, tinted(gold, tint, alpha), 48);
      dl->AddRectFilled(P(-0.1f, -0.45f), P(0.1f, 0.45f), tinted(darkGold, tint, alpha), r * 0.08f);
      break;
    case Picture::Cash: {
      const Vec3 green{0.3f, 0.7f, 0.35f}, deep{0.15f, 0.45f, 0.2f};
      dl->AddRectFilled(P(-0.95f, -0.55f), P(0.95f, 0.55f), tinted(deep, tint, alpha), r * 0.1f);
      dl->AddRectFilled(P(-0.85f, -0.45f), P(0.85f, 0.45f), tinted(green, tint, alpha), r * 0.06f);
      dl->AddCircleFilled(c, r * 0.3f, tinted(deep, tint, alpha), 24);
      break;
    }
    case Picture::Gift: {
      const Vec3 red{0.85f, 0.2f, 0.25f};
      dl->AddRectFilled(P(-0.8f, -0.35f), P(0.8f, 0.9f), tinted(red, tint, alpha), r * 0.06f);
      dl->AddRectFilled(P(-0.9f, -0.6f), P(0.9f, -0.25f), tinted(red * 0.85f, tint, alpha), r * 0.06f);
      dl->AddRectFilled(P(-0.12f, -0.6f), P(0.12f, 0.9f), tinted(gold, tint, alpha));
      dl->AddCircle(P(-0.25f, -0.75f), r * 0.2f, tinted(gold, tint, alpha), 16, r * 0.1f);
      dl->AddCircle(P(0.25f, -0.75f), r * 0.2f, tinted(gold, tint, alpha), 16, r * 0.1f);
      break;
    }
    case Picture::Store: {  // a basket with a coin in it
      ImU32 col = tinted(white, tint, alpha);
      dl->AddRectFilled(P(-0.8f, -0.2f), P(0.8f, 0.55f), col, r * 0.1f);
      dl->AddCircleFilled(P(-0.45f, 0.78f), r * 0.16f, col, 16);
      dl->AddCircleFilled(P(0.45f, 0.78f), r * 0.16f, col, 16);
      dl->AddCircleFilled(P(0, -0.55f), r * 0.3f, tinted(gold, tint, alpha), 24);
      break;
    }
    case Picture::Check: {
      ImVec2 pts[3] = {P(-0.65f, 0.0f), P(-0.2f, 0.5f), P(0.7f, -0.55f)};
      dl->AddPolyline(pts, 3, tinted({0.3f, 0.85f, 0.35f}, tint, alpha), 0, r * 0.28f);
      break;
    }
    case Picture::Close: {
      ImU32 col = tinted(white, tint, alpha);
      dl->AddLine(P(-0.6f, -0.6f), P(0.6f, 0.6f), col, r * 0.25f);
      dl->AddLine(P(-0.6f, 0.6f), P(0.6f, -0.6f), col, r * 0.25f);
      break;
    }
    case Picture::Pause: {
      ImU32 col = tinted(white, tint, alpha);
      dl->AddRectFilled(P(-0.55f, -0.65f), P(-0.15f, 0.65f), col, r * 0.08f);
      dl->AddRectFilled(P(0.15f, -0.65f), P(0.55f, 0.65f), col, r * 0.08f);
      break;
    }
    case Picture::Video:  // "Watch a video": a screen with a play mark
      dl->AddRectFilled(P(-0.9f, -0.6f), P(0.9f, 0.6f), tinted({0.85f, 0.2f, 0.25f}, tint, alpha), r * 0.2f);
      arrow(dl, P(0.08f, 0), r * 0.42f, 0, tinted(white, tint, alpha));
      break;
    case Picture::PlayCircle:
      dl->AddCircleFilled(c, r * 0.95f, tinted({0.25f, 0.62f, 0.28f}, tint, alpha), 32);
      arrow(dl, P(0.1f, 0), r * 0.5f, 0, tinted(white, tint, alpha));
      break;
    case Picture::Play:
    case Picture::Next:
    case Picture::Right: arrow(dl, P(0.1f, 0), r * 0.75f, 0, tinted(white, tint, alpha)); break;
    case Picture::Back:
    case Picture::Left: arrow(dl, P(-0.1f, 0), r * 0.75f, 3.14159265f, tinted(white, tint, alpha)); break;
    case Picture::Up: arrow(dl, P(0, -0.1f), r * 0.75f, -1.5707963f, tinted(white, tint, alpha)); break;
    case Picture::Down: arrow(dl, P(0, 0.1f), r * 0.75f, 1.5707963f, tinted(white, tint, alpha)); break;
    case Picture::Home: {
      ImU32 col = tinted(white, tint, alpha);
      dl->AddTriangleFilled(P(0, -0.8f), P(0.85f, -0.05f), P(-0.85f, -0.05f), col);
      dl->AddRectFilled(P(-0.55f, -0.1f), P(0.55f, 0.75f), col);
      dl->AddRectFilled(P(-0.15f, 0.25f), P(0.15f, 0.75f), tinted(dark, tint, alpha));
      break;
    }
    case Picture::Restart: {
      ImU32 col = tinted(white, tint, alpha);
      // Leaves about 1.5 radians (85 degrees) of the ring open at the top; the arrowhead sits by
      // the arc's starting end, at the upper right.
      dl->PathArcTo(c, r * 0.6f, -0.6f, 4.2f, 24);
      dl->PathStroke(col, 0, r * 0.2f);
      arrow(dl, P(0.5f, -0.45f), r * 0.32f, -1.0f, col);
      break;
    }
    case Picture::Settings: {
      ImU32 col = tinted({0.85f, 0.85f, 0.9f}, tint, alpha);
      // Eight teeth 45 degrees apart, as thick lines from the inside out. The disc drawn after
      // them covers their inner ends, and the dark circle makes the hole.
      for (int i = 0; i < 8; ++i) {
        float a = 0.785398f * static_cast<float>(i);
        ImVec2 d(std::cos(a), std::sin(a));
        dl->AddLine(ImVec2(c.x + d.x * r * 0.5f, c.y + d.y * r * 0.5f), ImVec2(c.x + d.x * r * 0.92f, c.y + d.y * r * 0.92f),
                    col, r * 0.28f);
      }
      dl->AddCircleFilled(c, r * 0.62f, col, 24);
      dl->AddCircleFilled(c, r * 0.25f, tinted(dark, tint, alpha), 16);
      break;
    }
    case Picture::Music: {
      ImU32 col = tinted(white, tint, alpha);
      dl->AddCircleFilled(P(-0.35f, 0.5f), r * 0.25f, col, 16);
      dl->AddRectFilled(P(-0.15f, -0.7f), P(0.0f, 0.5f), col);
      dl->AddTriangleFilled(P(0.0f, -0.7f), P(0.55f, -0.35f), P(0.0f, -0.25f), col);
      break;
    }
    case Picture::Sound: {
      ImU32 col = tinted(white, tint, alpha);
      dl->AddRectFilled(P(-0.75f, -0.25f), P(-0.4f, 0.25f), col);
      // Two triangles sharing an edge make the four-sided horn; the two arcs to its right open 0.8
      // radians up and down.
      dl->AddTriangleFilled(P(-0.45f, -0.25f), P(0.05f, -0.7f), P(0.05f, 0.7f), col);
      dl->AddTriangleFilled(P(-0.45f, -0.25f), P(0.05f, 0.7f), P(-0.45f, 0.25f), col);
      dl->PathArcTo(P(0.05f, 0), r * 0.45f, -0.8f, 0.8f, 12);
      dl->PathStroke(col, 0, r * 0.1f);
      dl->PathArcTo(P(0.05f, 0), r * 0.75f, -0.8f, 0.8f, 12);
      dl->PathStroke(col, 0, r * 0.1f);
      break;
    }
    case Picture::Tractor: {
      const Vec3 red{0.85f, 0.2f, 0.15f};
      dl->AddRectFilled(P(-0.7f, -0.2f), P(0.75f, 0.3f), tinted(red, tint, alpha), r * 0.06f);
      dl->AddRectFilled(P(-0.6f, -0.75f), P(0.0f, -0.15f), tinted(red, tint, alpha), r * 0.06f);
      dl->AddRectFilled(P(-0.5f, -0.65f), P(-0.1f, -0.3f), tinted({0.7f, 0.85f, 0.95f}, tint, alpha));
      // The wheels come after the body so that they overlap its lower edge.
      dl->AddCircleFilled(P(-0.4f, 0.45f), r * 0.45f, tinted(dark, tint, alpha), 32);
      dl->AddCircleFilled(P(0.55f, 0.6f), r * 0.3f, tinted(dark, tint, alpha), 24);
      break;
    }
    case Picture::Circle: dl->AddCircleFilled(c, r, tinted(white, tint, alpha), 48); break;
  }
}

}  // namespace

// False means that the caller has to draw the rect itself, which happens for RoundedRect alone.
// Anything else counts as handled.
bool drawPicture(ImDrawList* dl, Picture pic, ImVec2 p0, ImVec2 p1, Vec3 tint, float alpha) {
  if (pic == Picture::RoundedRect) return false;
  // The shorter side sets the size, so a picture is not stretched: in a 200x80 rect it is 80
  // across and centred.
  float s = std::min(p1.x - p0.x, p1.y - p0.y);
  // Nothing to draw, yet handled: false would make the caller paint a plain rect instead.
  if (s <= 0) return true;
  ImVec2 c((p0.x + p1.x) * 0.5f, (p0.y + p1.y) * 0.5f);
  for (const GlyphLook& g : kGlyphs) {
    if (g.picture != pic) continue;
    if (!g.outlined) {
      // Without a drawn glyph the search runs on to its end and shapes() takes over.
      if (glyph(dl, g.code, c, s * g.fill, tinted(g.colour, tint, alpha))) return true;
    } else if (glyph(dl, g.code, c, s * g.fill, tinted(g.outline, tint, alpha))) {
      // The same glyph at 0.8 of the size over the first: in a 100 point square the star's outline
      // is 98 and its gold part 78.4.
      glyph(dl, g.code, c, s * g.fill * 0.8f, tinted(g.colour, tint, alpha));
      return true;
    }
  }
  shapes(dl, pic, c, s * 0.5f, tint, alpha);
  return true;
}

// Tells what the table holds, not whether the loaded font has that glyph; 0 stands for a picture
// without a row.
ImWchar pictureGlyph(Picture pic) {
  for (const GlyphLook& g : kGlyphs)
    if (g.picture == pic) return g.code;
  return 0;
}

// False for a name without a picture as well as for a rounded rect, so the caller draws its own
// rect in both cases.
bool drawSprite(ImDrawList* dl, const std::string& name, ImVec2 p0, ImVec2 p1, Vec3 tint, float alpha) {
  std::optional<Picture> pic = pictureOf(name);
  return pic && drawPicture(dl, *pic, p0, p1, tint, alpha);
}

// ---------------------------------------------------------------- text

namespace {

// Greedy wrapping: line feeds always break, and within a paragraph words are added until the next
// would pass `width`. The space at a wrap is dropped.
std::vector<std::string> wrapLines(ImFont* font, float size, const std::string& text, float width) {
  std::vector<std::string> lines;
  size_t start = 0;
  // Equality is let in so that a closing line feed counts: "a\n" gives "a" and an empty line, and
  // an empty text gives one empty line.
  while (start <= text.size()) {
    size_t nl = text.find('\n', start);
    std::string para = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    std::string line;
    size_t i = 0;
    while (i < para.size()) {
      size_t sp = para.find(' ', i);
      std::string word = para.substr(i, sp == std::string::npos ? std::string::npos : sp - i);
      std::string trial = line.empty() ? word : line + " " + word;
      // A word too wide for the box keeps a line to itself instead of being split; drawTextBox()
      // then tries a smaller size.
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

// Draws wrapped text centred vertically in the box; align 0 is left, 2 is right and other values
// centre it. Empty text or a size under 1 draws nothing.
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
    // A little overhang is accepted, 5% in height and 2% in width, before the text is made
    // smaller.
    if (static_cast<float>(lines.size()) * size <= h * 1.05f && widest <= w * 1.02f) break;
    // Six steps at most: 40 goes 35.2, 31.0, 27.3, 24.0, 21.1, 18.6. Text that still does not fit
    // is drawn at the last size and spills over.
    size *= 0.88f;
    // The smaller size may come from another baked font, and more words may fit on a line, so both
    // are worked out again.
    font = fonts.pick(size);
    lines = wrapLines(font, size, text, w);
  }
  float lineH = size;
  // When the lines are taller than the box this starts above it, so the overflow is shared between
  // top and bottom.
  float y = p0.y + (h - lineH * static_cast<float>(lines.size())) * 0.5f;
  // Perceived brightness, with green weighing most: white gives 1, and a pure red gives 0.3 and
  // gets no shadow.
  float lum = 0.3f * color.x + 0.59f * color.y + 0.11f * color.z;
  ImU32 col = rgba(color, alpha);
  // The shadow fades with the text; the clamp keeps its alpha between 0 and 90 of 255.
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

// Looks at direct children only. paintUi() asks this so that a button with a text object of its
// own does not get its built-in label drawn as well.
bool hasTextChild(const Object& o) {
  for (Object* c : o.children())
    if (c->activeSelf() && !c->isDestroying() && c->get<Text>()) return true;
  return false;
}

// Concerns a button on this very node; a label below an off button is greyed in paintUi() through
// its control index.
float offFade(const UiNode& n) { return n.button && !n.button->interactable ? 0.6f : 1.0f; }

}  // namespace

// How much of what lies behind the node its background and face hide, from 0 to 1. Text, sliders
// and icon pictures are left out, as they do not fill the rect.
float drawnOpacity(const UiNode& n) {
  const float fade = offFade(n);
  const float back = n.layout && n.layout->enabled() && n.layout->opacity > 0 ? n.layout->opacity * fade : 0;
  // An icon (a lock, a coin) leaves its corners clear; a plain or rounded rect fills its rect.
  const std::optional<Picture> pic = n.image ? pictureOf(n.image->sprite) : std::nullopt;
  const bool fills = n.image && (!pic || pic == Picture::RoundedRect);
  float face = fills ? n.image->opacity * fade : 0;
  if (n.button && !n.image && back <= 0) face = fade;  // a bare button's own face
  // Two layers let through the product of what each lets through: 0.5 over 0.5 covers 1 - 0.5 *
  // 0.5 = 0.75.
  return 1 - (1 - std::clamp(back, 0.0f, 1.0f)) * (1 - std::clamp(face, 0.0f, 1.0f));
}

// Nodes come parents first and lower canvases first, so painting in list order puts children and
// higher canvases on top.
void paintUi(ImDrawList* dl, const UiLayout& ui, const FontSet& fonts, const PointerRouter& pointers) {
  const float k = ui.fit().scale;
  for (const UiNode& n : ui.nodes()) {
    ImVec2 p0(n.rect.x * k, n.rect.y * k), p1((n.rect.x + n.rect.w) * k, (n.rect.y + n.rect.h) * k);
    // A negative local scale gives a rect of negative width or height; the corners are put in
    // order before drawing.
    if (p1.x < p0.x) std::swap(p0.x, p1.x);
    if (p1.y < p0.y) std::swap(p0.y, p1.y);

    // A button tints its own graphics: darker while held, grey and faded when off.
    Vec3 tint{1, 1, 1};
    const float fade = offFade(n);
    bool disabled = false;
    // The button's state goes first: a node that also has a press area does not light up from it.
    if (n.button) {
      disabled = !n.button->interactable;
      if (disabled) {
        tint = {0.62f, 0.62f, 0.62f};
      } else if (pointers.looksPressed(n.object)) {
        tint = {0.75f, 0.75f, 0.75f};
      }
    } else if (n.press && n.press->pressed()) {
      tint = {1.8f, 1.8f, 1.8f};  // held by a finger or a key: the dark hold buttons light up
    }

    // Set by a background or an image; a button left without either gets the stock face further
    // down.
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
      // Cuts the picture off instead of squeezing it: a fill amount of 0.25 shows its left
      // quarter. The clip is intersected with the one in force and must be popped below.
      if (clip) dl->PushClipRect(p0, ImVec2(p0.x + (p1.x - p0.x) * im.fillAmount(), p1.y), true);
      // A name missing from the sprite table was reported at load; it is a plain rect.
      const std::optional<Picture> pic = pictureOf(im.sprite);
      // Both an unknown name and a rounded rect end here; only the latter gets rounded corners.
      if (!pic || !drawPicture(dl, *pic, p0, p1, col, a))
        dl->AddRectFilled(p0, p1, rgba(col, a), pic == Picture::RoundedRect ? 10 * k : 0);
      if (clip) dl->PopClipRect();
      drewGraphic = true;
    }
    if (n.button && !drewGraphic) {
      // A bare button still needs a face to be found.
      Vec3 face = mul(Vec3{0.25f, 0.62f, 0.28f}, tint);
      // A darker copy three canvas units lower goes first and shows as an edge beneath the face.
      dl->AddRectFilled(ImVec2(p0.x, p0.y + 3 * k), ImVec2(p1.x, p1.y + 3 * k), rgba(face * 0.6f, fade), 12 * k);
      dl->AddRectFilled(p0, p1, rgba(face, fade), 12 * k);
    }
    if (n.slider) {
      const Slider& s = *n.slider;
      float range = s.maxValue - s.minValue;
      // Equal limits would divide by zero, so the slider then reads as empty. Values outside the
      // limits stop at the ends: 2.5 between 0 and 10 gives 0.25, and 12 gives 1.
      float t = range != 0 ? std::clamp((s.value - s.minValue) / range, 0.0f, 1.0f) : 0.0f;
      // A gauge has no knob to make it visible, so its bar takes half the height instead of 0.3;
      // neither gets thinner than 4.
      float cy = (p0.y + p1.y) * 0.5f, th = std::max(4.0f, (p1.y - p0.y) * (s.interactable ? 0.3f : 0.5f));
      float kx = p0.x + (p1.x - p0.x) * t;
      dl->AddRectFilled(ImVec2(p0.x, cy - th * 0.5f), ImVec2(p1.x, cy + th * 0.5f),
                        rgba(mul(Vec3{0.2f, 0.2f, 0.22f}, tint), 0.85f * fade), th * 0.5f);
      dl->AddRectFilled(ImVec2(p0.x, cy - th * 0.5f), ImVec2(kx, cy + th * 0.5f),
                        rgba(mul(Vec3{0.35f, 0.75f, 0.3f}, tint), fade), th * 0.5f);
      // A slider the player cannot drag is a gauge (a rating bar): no knob.
      if (s.interactable) {
        // The knob is centred on the end of the filled part, so at either limit half of it reaches
        // past the rect.
        float kr = std::max(6.0f, (p1.y - p0.y) * 0.45f);
        dl->AddCircleFilled(ImVec2(kx, cy), kr, rgba(mul(Vec3{0.96f, 0.96f, 0.96f}, tint), fade), 24);
        dl->AddCircle(ImVec2(kx, cy), kr, rgba(Vec3{0.3f, 0.3f, 0.3f}, 0.6f * fade), 24, 1.5f);
      }
    }
    if (n.text) {
      const Text& t = *n.text;
      // A label on a greyed-out button greys with it.
      const UiNode* ctl = n.control >= 0 ? &ui.nodes()[static_cast<size_t>(n.control)] : nullptr;
      // The control index leads from a label to the control it sits on; `disabled` covers text on
      // the button's own node.
      bool greyed = (ctl && ctl->button && !ctl->button->interactable) || disabled;
      drawTextBox(dl, fonts, t.text, p0, p1, t.fontSize * k, greyed ? mul(t.color, Vec3{0.7f, 0.7f, 0.7f}) : t.color,
                  greyed ? 0.7f : 1.0f, t.align);
    } else if (n.button && !n.button->label.empty() && !hasTextChild(*n.object)) {
      // 28 canvas units, or half the button's height where that is less: a button 40 units high
      // gets a 20 unit label.
      float size = std::min(28.0f * k, (p1.y - p0.y) * 0.5f);
      drawTextBox(dl, fonts, n.button->label, ImVec2(p0.x + 6 * k, p0.y), ImVec2(p1.x - 6 * k, p1.y), size,
                  disabled ? Vec3{0.8f, 0.8f, 0.8f} : Vec3{1, 1, 1}, fade, 1);
    }
  }
}

}  // namespace farm
