/*
 * Keeps a capped set of drops in canvas units: step() moves, retires and spawns them, and paint()
 * scales them by fit.scale and draws each from its age.
 */
#include "frontend/rain_overlay.h"

#include <algorithm>

#include "frontend/ui_painter.h"

namespace farm {

void RainOverlay::step(float intensity, float dt, const CanvasFit& fit) {
  std::uniform_real_distribution<float> u(0.0f, 1.0f);
  for (Drop& d : drops_) {
    d.age += dt;
    // Drops cling, then run: they speed up as they grow older.
    d.y += d.speed * dt * std::min(1.0f, d.age * 0.8f);
  }
  drops_.erase(std::remove_if(drops_.begin(), drops_.end(),
                              [&](const Drop& d) { return d.age >= d.life || d.y > fit.height + 40; }),
               drops_.end());
  // Fractions carry over between steps: intensity 1 means 14 drops a second, so with dt 0.05 each
  // step adds 0.7 and the second one spawns a drop.
  carry_ += std::clamp(intensity, 0.0f, 3.0f) * 14.0f * dt;
  while (carry_ >= 1.0f) {
    carry_ -= 1.0f;
    // carry_ is already reduced here, so drops due while the lens is full are lost, not saved up
    // for a burst.
    if (drops_.size() >= 80) continue;
    drops_.push_back({u(rng_) * fit.width, u(rng_) * fit.height * 0.9f, 6 + 12 * u(rng_), 20 + 90 * u(rng_), 0,
                      1.5f + 2.5f * u(rng_)});
  }
}

void RainOverlay::paint(ImDrawList* dl, const CanvasFit& fit) const {
  const float k = fit.scale;
  for (const Drop& d : drops_) {
    float t = d.age / d.life;
    // Fades in over a quarter second, then out with the square of age; at half its life a drop has
    // 0.75.
    float a = std::min(1.0f, d.age * 4) * (1.0f - t * t);
    ImVec2 c(d.x * k, d.y * k);
    float r = d.r * k;
    // A faint trail above, the drop with a dark rim and a bright glint.
    dl->AddLine(ImVec2(c.x, c.y - r * 3), c, rgba(Vec3{0.85f, 0.9f, 1}, 0.12f * a), r * 0.6f);
    dl->AddCircleFilled(c, r, rgba(Vec3{0.75f, 0.82f, 0.9f}, 0.22f * a), 20);
    dl->AddCircle(c, r, rgba(Vec3{0.1f, 0.12f, 0.16f}, 0.25f * a), 20, std::max(1.0f, r * 0.15f));
    dl->AddCircleFilled(ImVec2(c.x - r * 0.35f, c.y - r * 0.35f), r * 0.25f, rgba(Vec3{1, 1, 1}, 0.5f * a), 10);
  }
}

}  // namespace farm
