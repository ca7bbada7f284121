// What a view spares the renderer from drawing: the sky's heights it sees
// and those the ground always covers, and the part of a lower plane that a
// higher one hides.
#include <algorithm>
#include <cmath>

#include "frontend/renderer.h"

namespace farm {

std::pair<float, float> viewHeights(const view::ViewSetup& vs, float aspect, const view::Frustum& frustum) {
  const float deg = 180.0f / 3.14159265f;
  const float tanV = std::tan(std::clamp(vs.fovY, 1.0f, 170.0f) * 0.5f / deg), tanH = tanV * aspect;
  const Vec3 f = vs.rot * Vec3{0, 0, 1}, r = vs.rot * Vec3{1, 0, 0}, u = vs.rot * Vec3{0, 1, 0};
  // Round the edge of the view: a height between two rays along it can
  // pass either end's (the top edge is highest in its middle), so the rays
  // are close together, and the pole is checked apart.
  float low = 90, high = -90;
  constexpr int kSteps = 16;
  for (int k = 0; k < 4 * kSteps; ++k) {
    float t = -1 + 2 * static_cast<float>(k % kSteps) / kSteps;
    float x = 0, y = 0;
    switch (k / kSteps) {
      case 0: x = t, y = -1; break;
      case 1: x = 1, y = t; break;
      case 2: x = -t, y = 1; break;
      default: x = -1, y = -t; break;
    }
    Vec3 d = (f + r * (x * tanH) + u * (y * tanV)).normalized();
    float h = std::asin(std::clamp(d.y, -1.0f, 1.0f)) * deg;
    low = std::min(low, h);
    high = std::max(high, h);
  }
  // A pole in view: a point straight above or below the eye passes the side planes.
  const float out = 0.5f * vs.farPlane;
  if (view::boxInFrustum(frustum, vs.eye + Vec3{0, out, 0}, {0, 0, 0})) high = 90;
  if (view::boxInFrustum(frustum, vs.eye - Vec3{0, out, 0}, {0, 0, 0})) low = -90;
  return {low, high};
}

namespace {

// Whether the eye and the view's near plane are above height y.
bool viewAbove(const view::ViewSetup& vs, float aspect, float y) {
  const float tanV = std::tan(std::clamp(vs.fovY, 1.0f, 170.0f) * 0.5f * kDegToRad), tanH = tanV * aspect;
  const Vec3 f = vs.rot * Vec3{0, 0, 1}, r = vs.rot * Vec3{1, 0, 0}, u = vs.rot * Vec3{0, 1, 0};
  bool above = vs.eye.y > y;
  for (float x : {-1.0f, 1.0f})
    for (float v : {-1.0f, 1.0f}) above = above && (vs.eye + (f + r * (x * tanH) + u * (v * tanV)) * vs.nearPlane).y > y;
  return above;
}

}  // namespace

float groundCoversBelow(const view::ViewSetup& vs, float aspect, std::span<const GroundTop> tops) {
  const float deg = 180.0f / 3.14159265f;
  float cut = -90;
  for (const GroundTop& g : tops) {
    // The top's corners, in order round it. A top that leans a little is
    // taken at its highest corner for what must stay above it and at its
    // lowest for how far down a ray goes before it has surely met it.
    const Vec3 corners[4] = {g.centre - g.halfX - g.halfZ, g.centre + g.halfX - g.halfZ, g.centre + g.halfX + g.halfZ,
                             g.centre - g.halfX + g.halfZ};
    float lowest = corners[0].y, highest = corners[0].y;
    for (const Vec3& c : corners) lowest = std::min(lowest, c.y), highest = std::max(highest, c.y);
    // The eye and the near plane above the top: a ray then meets it beyond the near plane.
    if (!viewAbove(vs, aspect, highest)) continue;
    // How far the eye's foot lies inside every edge of the top seen from above.
    float reach = 1e30f;
    for (int i = 0; i < 4; ++i) {
      const Vec3 a = corners[i], b = corners[(i + 1) % 4], other = corners[(i + 2) % 4];
      const float ex = b.x - a.x, ez = b.z - a.z, len = std::sqrt(ex * ex + ez * ez);
      const float inward = ex * (other.z - a.z) - ez * (other.x - a.x);
      const float off = (ex * (vs.eye.z - a.z) - ez * (vs.eye.x - a.x)) / std::max(len, 1e-20f);
      reach = std::min(reach, len > 0 && inward != 0 ? (inward > 0 ? off : -off) : -1.0f);
    }
    // A ray meets the top before it has gone `reach` across, at a distance
    // short of the far plane (a point's depth is at most its distance).
    const float drop = vs.eye.y - lowest;
    const float farAcross2 = vs.farPlane * vs.farPlane - drop * drop;
    if (farAcross2 <= 0) continue;
    reach = std::min(reach, std::sqrt(farAcross2)) * 0.99f;
    if (reach <= 0) continue;
    cut = std::max(cut, -std::atan(drop / reach) * deg);
  }
  return cut;
}

LevelRect hiddenPartOf(const LevelRect& lower, std::span<const LevelRect> uppers, const view::ViewSetup& vs,
                       float aspect) {
  LevelRect best{0, 0, 0, 0, lower.y};
  float bestArea = 0;
  for (const LevelRect& u : uppers) {
    if (u.y <= lower.y || u.empty()) continue;
    // A ray from over the upper plane that meets the lower one within the
    // upper's extent has crossed the upper plane on the way down (the extent
    // is convex and holds the eye's foot).
    if (vs.eye.x <= u.minX || vs.eye.x >= u.maxX || vs.eye.z <= u.minZ || vs.eye.z >= u.maxZ) continue;
    if (!viewAbove(vs, aspect, u.y)) continue;
    // Far off, a pixel spans many metres of ground: keep well inside the edges.
    const float margin = 0.5f + 0.02f * std::max(u.maxX - u.minX, u.maxZ - u.minZ);
    const LevelRect hole{std::max(lower.minX, u.minX + margin), std::min(lower.maxX, u.maxX - margin),
                         std::max(lower.minZ, u.minZ + margin), std::min(lower.maxZ, u.maxZ - margin), lower.y};
    if (hole.empty()) continue;
    const float area = (hole.maxX - hole.minX) * (hole.maxZ - hole.minZ);
    if (area > bestArea) best = hole, bestArea = area;
  }
  return best;
}

std::vector<LevelRect> piecesAround(const LevelRect& lower, const LevelRect& hole) {
  if (hole.empty()) return {lower};
  const float y = lower.y;
  // The sides reach a metre into the ends, so no seam lies between two pieces.
  const float overlap = 1.0f;
  const float sideMinZ = std::max(lower.minZ, hole.minZ - overlap), sideMaxZ = std::min(lower.maxZ, hole.maxZ + overlap);
  std::vector<LevelRect> out;
  for (const LevelRect& r : {LevelRect{lower.minX, lower.maxX, lower.minZ, hole.minZ, y},
                             LevelRect{lower.minX, lower.maxX, hole.maxZ, lower.maxZ, y},
                             LevelRect{lower.minX, hole.minX, sideMinZ, sideMaxZ, y},
                             LevelRect{hole.maxX, lower.maxX, sideMinZ, sideMaxZ, y}})
    if (!r.empty()) out.push_back(r);
  return out;
}

}  // namespace farm
