// The soft blob shadow an object casts on the ground piece below it.
#include <algorithm>
#include <cmath>

#include "frontend/renderer.h"

namespace farm {

bool blobShadowFor(const ShadowCaster& c, const std::vector<GroundPiece>& ground, Vec3 sunDir, BlobShadow& out) {
  Vec3 half{0, 0, 0};
  for (const Vec3& a : c.axes) half += Vec3{std::fabs(a.x), std::fabs(a.y), std::fabs(a.z)};
  float bottom = c.centre.y - half.y;
  const GroundPiece* best = nullptr;
  for (const auto& g : ground) {
    if (c.centre.x < g.minX || c.centre.x > g.maxX || c.centre.z < g.minZ || c.centre.z > g.maxZ) continue;
    if (g.top > bottom + 0.25f) continue;  // the object is inside or below this piece
    if (!best || g.top > best->top) best = &g;
  }
  if (!best) return false;
  float h = std::max(0.0f, bottom - best->top);
  float alpha = 0.55f * std::clamp(1.0f - h / 3.0f, 0.0f, 1.0f);
  if (alpha < 0.02f) return false;
  // The object's heading on the ground; a part standing on end falls back
  // to its up axis.
  auto flat = [](Vec3 v) { return Vec3{v.x, 0, v.z}; };
  Vec3 f = flat(c.axes[2]);
  if (f.lengthSq() < 1e-6f) f = flat(c.axes[1]);
  if (f.lengthSq() < 1e-6f) f = {0, 0, 1};
  f = f.normalized();
  Vec3 r{f.z, 0, -f.x};
  float ex = 0, ez = 0;
  for (const Vec3& a : c.axes) {
    ex += std::fabs(dot(a, r));
    ez += std::fabs(dot(a, f));
  }
  float grow = 1.15f + h * 0.1f;
  ex = ex * grow + 0.35f;
  ez = ez * grow + 0.35f;
  float lean = sunDir.y > 0.2f ? half.y / sunDir.y * 0.6f : 0.0f;
  out.centre = {c.centre.x - sunDir.x * lean, best->top + 0.02f, c.centre.z - sunDir.z * lean};
  out.axisX[0] = r.x * ex;
  out.axisX[1] = r.z * ex;
  out.axisZ[0] = f.x * ez;
  out.axisZ[1] = f.z * ez;
  out.alpha = alpha;
  return true;
}

}  // namespace farm
