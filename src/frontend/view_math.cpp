/*
 * Builds camera and object matrices and answers visibility and size questions, without shared
 * state. Vectors are columns, so a point goes through trs to the world, lookFrom to view space and
 * perspective to clip space, and the product is written in the reverse order. frustumOf turns a
 * projection times view matrix into world-space planes, which boxInFrustum tests boxes against.
 */
#include "frontend/view_math.h"

#include <algorithm>
#include <cmath>

namespace farm::view {

// The product applies b first, then a.
Mat4 operator*(const Mat4& a, const Mat4& b) {
  Mat4 r;
  for (int c = 0; c < 4; ++c)
    for (int row = 0; row < 4; ++row) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += a.at(row, k) * b.at(k, c);
      r.at(row, c) = s;
    }
  return r;
}

// wOut may be null; it receives w before the guard below. With a perspective matrix, a negative w
// means the point is behind the camera.
Vec3 transformPoint(const Mat4& a, Vec3 p, float* wOut) {
  float v[4] = {p.x, p.y, p.z, 1};
  float o[4];
  for (int row = 0; row < 4; ++row)
    o[row] = a.at(row, 0) * v[0] + a.at(row, 1) * v[1] + a.at(row, 2) * v[2] + a.at(row, 3) * v[3];
  if (wOut) *wOut = o[3];
  // A w near zero is replaced by 1, which avoids a division by zero but leaves the point
  // unprojected.
  float w = std::fabs(o[3]) > 1e-12f ? o[3] : 1.0f;
  return {o[0] / w, o[1] / w, o[2] / w};
}

// Inverts the camera's pose directly: the transpose undoes a unit rotation, and the dot products
// undo the translation.
Mat4 lookFrom(Vec3 eye, Quat rot) {
  Vec3 r = rot * Vec3{1, 0, 0}, u = rot * Vec3{0, 1, 0}, f = rot * Vec3{0, 0, 1};
  Mat4 v;
  // Rows: right, up, -forward (the camera looks down view-space -Z).
  v.at(0, 0) = r.x; v.at(0, 1) = r.y; v.at(0, 2) = r.z; v.at(0, 3) = -dot(r, eye);
  v.at(1, 0) = u.x; v.at(1, 1) = u.y; v.at(1, 2) = u.z; v.at(1, 3) = -dot(u, eye);
  v.at(2, 0) = -f.x; v.at(2, 1) = -f.y; v.at(2, 2) = -f.z; v.at(2, 3) = dot(f, eye);
  v.at(3, 0) = 0; v.at(3, 1) = 0; v.at(3, 2) = 0; v.at(3, 3) = 1;
  return v;
}

// Maps depth n to -1 and f to 1, so they must differ. For n = 1, f = 3 the terms are -2 and -3: z
// = -3 gives (6 - 3) / 3 = 1.
Mat4 perspective(float fovYDeg, float aspect, float n, float f) {
  float t = 1.0f / std::tan(std::clamp(fovYDeg, 1.0f, 170.0f) * kDegToRad * 0.5f);
  Mat4 p;
  p.m.fill(0);
  p.at(0, 0) = t / (aspect > 1e-6f ? aspect : 1.0f);
  p.at(1, 1) = t;
  p.at(2, 2) = (f + n) / (n - f);
  p.at(2, 3) = 2 * f * n / (n - f);
  p.at(3, 2) = -1;
  return p;
}

// Scales, then rotates, then moves. The bottom row is not written, so it comes from Mat4's
// default.
Mat4 trs(Vec3 pos, Quat q, Vec3 s) {
  Vec3 x = q * Vec3{s.x, 0, 0}, y = q * Vec3{0, s.y, 0}, z = q * Vec3{0, 0, s.z};
  Mat4 m;
  m.at(0, 0) = x.x; m.at(1, 0) = x.y; m.at(2, 0) = x.z;
  m.at(0, 1) = y.x; m.at(1, 1) = y.y; m.at(2, 1) = y.z;
  m.at(0, 2) = z.x; m.at(1, 2) = z.y; m.at(2, 2) = z.z;
  m.at(0, 3) = pos.x; m.at(1, 3) = pos.y; m.at(2, 3) = pos.z;
  return m;
}

Mat4 inverse(const Mat4& a) {
  // Gauss-Jordan on a copy; the matrices here are well conditioned.
  double w[4][8];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 8; ++c) w[r][c] = c < 4 ? a.at(r, c) : (c - 4 == r ? 1.0 : 0.0);
  for (int c = 0; c < 4; ++c) {
    int pivot = c;
    // Taking the largest pivot limits rounding error and avoids dividing by a zero on the
    // diagonal.
    for (int r = c + 1; r < 4; ++r)
      if (std::fabs(w[r][c]) > std::fabs(w[pivot][c])) pivot = r;
    // A singular matrix yields a default Mat4, with no other sign of failure.
    if (std::fabs(w[pivot][c]) < 1e-12) return Mat4{};
    if (pivot != c)
      for (int k = 0; k < 8; ++k) std::swap(w[c][k], w[pivot][k]);
    double d = w[c][c];
    for (int k = 0; k < 8; ++k) w[c][k] /= d;
    // Clearing the column above the pivot as well as below leaves no back substitution to do.
    for (int r = 0; r < 4; ++r) {
      if (r == c) continue;
      double f = w[r][c];
      for (int k = 0; k < 8; ++k) w[r][k] -= f * w[c][k];
    }
  }
  Mat4 out;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out.at(r, c) = static_cast<float>(w[r][c + 4]);
  return out;
}

Frustum frustumOf(const Mat4& vp) {
  // A point is inside when -w <= x, y, z <= w in clip space: each bound is
  // the fourth row plus or minus another.
  Frustum f;
  const int rows[6] = {0, 0, 1, 1, 2, 2};
  const float sign[6] = {1, -1, 1, -1, 1, -1};
  for (size_t i = 0; i < 6; ++i) {
    std::array<float, 4> pl{};
    // For i = 0 this is w + x >= 0, the left bound, so normals point inwards.
    for (int c = 0; c < 4; ++c) pl[static_cast<size_t>(c)] = vp.at(3, c) + sign[i] * vp.at(rows[i], c);
    float len = std::sqrt(pl[0] * pl[0] + pl[1] * pl[1] + pl[2] * pl[2]);
    if (len > 1e-12f)
      for (float& v : pl) v /= len;
    f.planes[i] = pl;
  }
  return f;
}

// h holds half extents. The test is conservative: a box outside near a frustum corner can still
// pass, but one that overlaps is not rejected, rounding aside.
bool boxInFrustum(const Frustum& f, Vec3 c, Vec3 h) {
  for (const auto& pl : f.planes) {
    // The box's corner furthest along the plane's normal.
    float reach = std::fabs(pl[0]) * h.x + std::fabs(pl[1]) * h.y + std::fabs(pl[2]) * h.z;
    if (pl[0] * c.x + pl[1] * c.y + pl[2] * c.z + pl[3] + reach < 0) return false;
  }
  return true;
}

// Result in pixels: radius 1 at distance 10, 90 degrees and height 1000 gives 0.1 * 1 * 0.5 * 1000
// = 50. From inside the sphere it is huge.
float screenRadius(float radius, float distance, float fovYDeg, int fbHeight) {
  if (distance <= radius) return 1e9f;
  float t = 1.0f / std::tan(std::clamp(fovYDeg, 1.0f, 170.0f) * kDegToRad * 0.5f);
  return radius / distance * t * 0.5f * static_cast<float>(fbHeight);
}

ViewSetup defaultView(Vec3 lo, Vec3 hi) {
  ViewSetup v;
  // Written as a negation so that NaN bounds fail it too, like inverted ones.
  if (!(lo.x <= hi.x && lo.y <= hi.y && lo.z <= hi.z)) return v;  // nothing to frame
  Vec3 centre = (lo + hi) * 0.5f;
  float radius = std::max(2.0f, (hi - lo).length() * 0.5f);
  // The eye sits about 1.57 radii from the centre, above it and towards -Z. The minimum radius of
  // 2 keeps the two apart when the box is a single point.
  v.eye = centre + Vec3{0, radius * 0.7f, -radius * 1.4f};
  v.rot = Quat::lookRotation(centre - v.eye);
  v.farPlane = std::max(800.0f, radius * 6);
  return v;
}

}  // namespace farm::view
