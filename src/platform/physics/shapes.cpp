// Collider volumes in world space: a box turned and scaled with its object,
// or a sphere scaled by the object's largest axis.
#include <algorithm>
#include <cmath>

#include "platform/physics/world.h"

namespace farm {
namespace physics_detail {

namespace {

Vec3 absv(Vec3 v) { return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }

}  // namespace

Shape boxShape(const Object& o, Vec3 center, Vec3 size) {
  Shape s;
  const Quat q = o.rotation();
  const Vec3 scale = o.lossyScale();
  // q turning the three unit axes: the columns of its rotation matrix.
  const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
  const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
  const float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
  s.axis[0] = {1 - 2 * (yy + zz), 2 * (xy + wz), 2 * (xz - wy)};
  s.axis[1] = {2 * (xy - wz), 1 - 2 * (xx + zz), 2 * (yz + wx)};
  s.axis[2] = {2 * (xz + wy), 2 * (yz - wx), 1 - 2 * (xx + yy)};
  const Vec3 sc = mul(scale, center);  // the centre in world units, along the box's axes
  s.c = o.position() + s.axis[0] * sc.x + s.axis[1] * sc.y + s.axis[2] * sc.z;
  s.h = absv(mul(size, scale)) * 0.5f;
  Vec3 e;
  for (int i = 0; i < 3; ++i)
    e[i] = std::fabs(s.axis[0][i]) * s.h.x + std::fabs(s.axis[1][i]) * s.h.y +
           std::fabs(s.axis[2][i]) * s.h.z;
  s.bounds = {s.c - e, s.c + e};
  s.aligned = s.axis[0] == Vec3{1, 0, 0} && s.axis[1] == Vec3{0, 1, 0} && s.axis[2] == Vec3{0, 0, 1};
  auto alongWorld = [](Vec3 v) { return (v.x == 0) + (v.y == 0) + (v.z == 0) == 2; };
  s.worldAxis = alongWorld(s.axis[0]) || alongWorld(s.axis[1]) || alongWorld(s.axis[2]);
  return s;
}

Shape sphereShape(const Object& o, Vec3 center, float radius) {
  Shape s;
  s.sphere = true;
  Vec3 sc = absv(o.lossyScale());
  s.c = o.transformPoint(center);
  s.r = std::fabs(radius) * std::max(sc.x, std::max(sc.y, sc.z));
  Vec3 e{s.r, s.r, s.r};
  s.bounds = {s.c - e, s.c + e};
  return s;
}

Shape shapeOf(const Collider& c, bool sphere) {
  if (sphere) {
    auto& sc = static_cast<const SphereCollider&>(c);
    return sphereShape(c.object(), sc.center, sc.radius);
  }
  auto& bc = static_cast<const BoxCollider&>(c);
  return boxShape(c.object(), bc.center, bc.size);
}

}  // namespace physics_detail
}  // namespace farm
