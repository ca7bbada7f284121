#include "frontend/rain_overlay.h"

#include <algorithm>
#include <cmath>

#include "frontend/ui_painter.h"

namespace farm {

namespace {

constexpr int kMaxDrops = 80;
const Vec3 kWater{0.8f, 0.86f, 0.92f};
const Vec3 kShade{0.12f, 0.15f, 0.18f};

// An upright ellipse, or a drop's teardrop when `tail` reaches above it.
void fillDrop(ImDrawList* dl, ImVec2 c, float rx, float ry, float tail, ImU32 col) {
  constexpr int kSteps = 14;
  if (tail > 0) dl->PathLineTo(ImVec2(c.x, c.y - ry - tail));
  // Clockwise on screen from the right: all round for a bead, the lower half
  // for a teardrop, whose point closes it above.
  const float to = tail > 0 ? 3.14159265f : 6.2831853f;
  const int steps = tail > 0 ? kSteps / 2 : kSteps;
  for (int i = 0; i <= steps; ++i) {
    const float a = to * static_cast<float>(i) / static_cast<float>(steps);
    dl->PathLineTo(ImVec2(c.x + rx * std::cos(a), c.y + ry * std::sin(a)));
  }
  dl->PathFillConvex(col);
}

}  // namespace

float RainOverlay::waverAt(const Drop& d, float y) const {
  return d.startX + d.r * 0.9f * std::sin(d.phase + (y - d.startY) * 0.06f);
}

float RainOverlay::trailOf(const Drop& d) const {
  if (!d.running) return 0;
  return std::min({d.y - d.startY, d.r * kTrailPerRadius, kMaxTrail});
}

size_t RainOverlay::runningCount() const {
  return static_cast<size_t>(std::count_if(drops_.begin(), drops_.end(), [](const Drop& d) { return d.running; }));
}

float RainOverlay::longestTrail() const {
  float longest = 0;
  for (const Drop& d : drops_) longest = std::max(longest, trailOf(d));
  return longest;
}

void RainOverlay::step(float intensity, float dt, const CanvasFit& fit) {
  std::uniform_real_distribution<float> u(0.0f, 1.0f);
  for (Drop& d : drops_) {
    d.age += dt;
    if (!d.running && d.age >= d.runAfter) {
      d.running = true;
      d.startX = d.x;
      d.startY = d.y;
    }
    if (!d.running) continue;
    // A heavy drop sets off slowly, then runs.
    d.y += d.speed * dt * std::min(1.0f, (d.age - d.runAfter) * 1.5f);
    d.x = waverAt(d, d.y);
  }
  drops_.erase(std::remove_if(drops_.begin(), drops_.end(),
                              [&](const Drop& d) { return d.age >= d.life || d.y > fit.height + 40; }),
               drops_.end());
  carry_ += std::clamp(intensity, 0.0f, 3.0f) * 16.0f * dt;
  while (carry_ >= 1.0f) {
    carry_ -= 1.0f;
    if (drops_.size() >= kMaxDrops) continue;
    Drop d{};
    d.x = u(rng_) * fit.width;
    d.y = u(rng_) * fit.height * 0.85f;
    d.r = 3.0f + 5.0f * u(rng_);
    d.life = 2.5f + 3.0f * u(rng_);
    // About one drop in three, and the larger ones, grow heavy enough to run.
    const bool runs = u(rng_) < 0.2f + 0.35f * (d.r - 3.0f) / 5.0f;
    d.runAfter = runs ? 0.4f + 1.2f * u(rng_) : d.life + 1;
    d.speed = 70 + 110 * u(rng_);
    d.phase = 6.2831853f * u(rng_);
    drops_.push_back(d);
  }
}

void RainOverlay::paint(ImDrawList* dl, const CanvasFit& fit) const {
  const float k = fit.scale;
  for (const Drop& d : drops_) {
    const float t = d.age / d.life;
    const float a = std::min(1.0f, d.age * 4) * (1.0f - t * t);
    const ImVec2 c(d.x * k, d.y * k);
    const float r = d.r * k;
    if (d.running) {
      // The wet trail: thin and faint at its top, as wide as the drop's neck below.
      constexpr int kSegments = 10;
      const float trail = trailOf(d);
      for (int i = 0; i < kSegments; ++i) {
        const float s0 = static_cast<float>(i) / kSegments, s1 = static_cast<float>(i + 1) / kSegments;
        const float y0 = d.y - trail * (1 - s0), y1 = d.y - trail * (1 - s1);
        dl->AddLine(ImVec2(waverAt(d, y0) * k, y0 * k), ImVec2(waverAt(d, y1) * k, y1 * k),
                    rgba(kWater, (0.08f + 0.2f * s1) * a), std::max(1.0f, r * (0.3f + 0.5f * s1)));
      }
    }
    // A drop on glass: a dark edge on its upper side, the water below it, and
    // the light gathered at its bottom (a bubble has its glint at the top).
    const float tail = d.running ? r * 1.3f : 0;
    const float rx = d.running ? r * 0.8f : r, ry = r * 1.15f;
    fillDrop(dl, ImVec2(c.x, c.y - r * 0.18f), rx, ry, tail, rgba(kShade, 0.16f * a));
    fillDrop(dl, c, rx * 0.92f, ry * 0.92f, tail * 0.9f, rgba(kWater, (d.running ? 0.26f : 0.16f) * a));
    fillDrop(dl, ImVec2(c.x, c.y + r * 0.55f), r * 0.42f, r * 0.2f, 0, rgba(Vec3{1, 1, 1}, 0.3f * a));
  }
}

}  // namespace farm
