// Matrices for the renderer: column-major 4x4 as OpenGL takes them, the
// camera's view and projection, and the object transforms of scene objects.
// The world is left-handed (+X right, +Y up, +Z forward, as designers place
// things); view space is OpenGL's (the camera looks down -Z).
#pragma once
#include <array>

#include "platform/core/math.h"

namespace farm::view {

struct Mat4 {
  std::array<float, 16> m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};  // column-major
  float& at(int row, int col) { return m[static_cast<size_t>(col * 4 + row)]; }
  float at(int row, int col) const { return m[static_cast<size_t>(col * 4 + row)]; }
  const float* data() const { return m.data(); }
};

Mat4 operator*(const Mat4& a, const Mat4& b);
// Transforms a point (w = 1) and divides by w.
Vec3 transformPoint(const Mat4& a, Vec3 p, float* wOut = nullptr);

// World -> view for a camera at `eye` with rotation `rot` (its forward is +Z).
Mat4 lookFrom(Vec3 eye, Quat rot);
// OpenGL clip space; fovY in degrees.
Mat4 perspective(float fovYDeg, float aspect, float nearPlane, float farPlane);
// Translation, rotation and per-axis scale of an object as one matrix.
Mat4 trs(Vec3 pos, Quat rot, Vec3 scale);
// General inverse (sky directions from clip space); identity if singular.
Mat4 inverse(const Mat4& a);

// The six planes bounding what a view-projection shows, each as (a, b, c,
// d) with a*x + b*y + c*z + d >= 0 on the inside and (a, b, c) of unit
// length, so d is a distance in world units.
struct Frustum {
  std::array<std::array<float, 4>, 6> planes{};  // left, right, bottom, top, near, far
};
Frustum frustumOf(const Mat4& viewProj);
// False only when the box (world-axis half extents about its centre) lies
// wholly outside one plane: what it returns false for is surely not seen.
bool boxInFrustum(const Frustum& f, Vec3 centre, Vec3 half);

// The radius in pixels of a sphere seen `distance` away by a camera of
// vertical field fovY over a framebuffer fbHeight pixels tall; very large
// when the camera is at or inside it.
float screenRadius(float radius, float distance, float fovYDeg, int fbHeight);

// Where the renderer looks from: the active camera's, or a default view.
struct ViewSetup {
  Vec3 eye{0, 12, -20};
  Quat rot{};
  float fovY = 60, nearPlane = 0.1f, farPlane = 800;
};

// A default view that frames a scene of the given bounds from behind and
// above (used when a scene has no camera).
ViewSetup defaultView(Vec3 boundsMin, Vec3 boundsMax);

}  // namespace farm::view
