// Small vector and rotation types for transforms, physics and the renderer.
// Angles in the public API are degrees, as designers write them.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>

namespace farm {

struct Vec3 {
  float x = 0, y = 0, z = 0;
  constexpr Vec3() = default;
  constexpr Vec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
  constexpr Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
  constexpr Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
  constexpr Vec3 operator-() const { return {-x, -y, -z}; }
  constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
  constexpr Vec3 operator/(float s) const { return {x / s, y / s, z / s}; }
  Vec3& operator+=(Vec3 o) { x += o.x; y += o.y; z += o.z; return *this; }
  Vec3& operator-=(Vec3 o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
  Vec3& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
  constexpr bool operator==(const Vec3&) const = default;
  float length() const { return std::sqrt(x * x + y * y + z * z); }
  float lengthSq() const { return x * x + y * y + z * z; }
  Vec3 normalized() const { float l = length(); return l > 1e-8f ? *this / l : Vec3{}; }
  float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
  float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
};

constexpr float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
constexpr Vec3 cross(Vec3 a, Vec3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
constexpr Vec3 mul(Vec3 a, Vec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
inline float distance(Vec3 a, Vec3 b) { return (a - b).length(); }

constexpr float kDegToRad = 3.14159265358979323846f / 180.0f;
constexpr float kRadToDeg = 180.0f / 3.14159265358979323846f;

// Unit quaternion. Euler angles are applied Z, then X, then Y (yaw last), in degrees.
struct Quat {
  float x = 0, y = 0, z = 0, w = 1;
  constexpr Quat() = default;
  constexpr Quat(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
  static Quat identity() { return {}; }
  static Quat angleAxis(float degrees, Vec3 axis) {
    Vec3 a = axis.normalized();
    float h = degrees * kDegToRad * 0.5f, s = std::sin(h);
    return {a.x * s, a.y * s, a.z * s, std::cos(h)};
  }
  static Quat euler(float xDeg, float yDeg, float zDeg) {
    return angleAxis(yDeg, {0, 1, 0}) * angleAxis(xDeg, {1, 0, 0}) * angleAxis(zDeg, {0, 0, 1});
  }
  static Quat euler(Vec3 e) { return euler(e.x, e.y, e.z); }
  // Rotation whose forward (+Z) points along dir with +Y kept as close to up as possible.
  static Quat lookRotation(Vec3 dir, Vec3 up = {0, 1, 0});
  Quat operator*(Quat o) const {
    return {w * o.x + x * o.w + y * o.z - z * o.y, w * o.y - x * o.z + y * o.w + z * o.x,
            w * o.z + x * o.y - y * o.x + z * o.w, w * o.w - x * o.x - y * o.y - z * o.z};
  }
  Vec3 operator*(Vec3 v) const {
    Vec3 q{x, y, z};
    Vec3 t = cross(q, v) * 2.0f;
    return v + t * w + cross(q, t);
  }
  Quat inverse() const { return {-x, -y, -z, w}; }
  Quat normalized() const {
    float l = std::sqrt(x * x + y * y + z * z + w * w);
    return l > 1e-8f ? Quat{x / l, y / l, z / l, w / l} : Quat{};
  }
  Vec3 eulerAngles() const;  // degrees, inverse of euler()
  constexpr bool operator==(const Quat&) const = default;
};

inline Quat Quat::lookRotation(Vec3 dir, Vec3 up) {
  Vec3 f = dir.normalized();
  if (f.lengthSq() < 1e-12f) return {};
  Vec3 r = cross(up, f).normalized();
  if (r.lengthSq() < 1e-12f) r = cross(Vec3{0, 0, 1}, f).normalized();
  Vec3 u = cross(f, r);
  // Rotation matrix columns r, u, f -> quaternion.
  float m00 = r.x, m01 = u.x, m02 = f.x, m10 = r.y, m11 = u.y, m12 = f.y, m20 = r.z, m21 = u.z,
        m22 = f.z;
  float tr = m00 + m11 + m22;
  Quat q;
  if (tr > 0) {
    float s = std::sqrt(tr + 1.0f) * 2;
    q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
  } else if (m00 > m11 && m00 > m22) {
    float s = std::sqrt(1.0f + m00 - m11 - m22) * 2;
    q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
  } else if (m11 > m22) {
    float s = std::sqrt(1.0f + m11 - m00 - m22) * 2;
    q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
  } else {
    float s = std::sqrt(1.0f + m22 - m00 - m11) * 2;
    q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
  }
  return q.normalized();
}

// Quat::euler of angles that most often change about one axis at a time (a
// looping clip's keys), in the same steps and order: the turns about the
// axes whose angles stayed, to the bit, are kept from the last call, and so
// is the product of the outer two.
class EulerTurns {
 public:
  Quat of(Vec3 e) {
    const bool sameY = valid_ && same(e.y, y_), sameX = valid_ && same(e.x, x_);
    if (!sameY) ry_ = Quat::angleAxis(e.y, {0, 1, 0});
    if (!sameX) rx_ = Quat::angleAxis(e.x, {1, 0, 0});
    if (!sameY || !sameX) ryx_ = ry_ * rx_;
    if (!valid_ || !same(e.z, z_)) rz_ = Quat::angleAxis(e.z, {0, 0, 1});
    valid_ = true;
    x_ = e.x;
    y_ = e.y;
    z_ = e.z;
    return ryx_ * rz_;
  }

 private:
  // To the bit: -0 turns otherwise than 0 (its sine is -0).
  static bool same(float a, float b) {
    uint32_t x, y;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    return x == y;
  }
  bool valid_ = false;
  float x_ = 0, y_ = 0, z_ = 0;  // the angles ry_, rx_ and rz_ are of
  Quat ry_, rx_, rz_, ryx_;
};

inline Vec3 Quat::eulerAngles() const {
  // Inverse of Y * X * Z.
  Vec3 fwd = (*this) * Vec3{0, 0, 1};
  Vec3 upv = (*this) * Vec3{0, 1, 0};
  float ex = std::asin(std::fmax(-1.0f, std::fmin(1.0f, -fwd.y)));
  float ey = std::atan2(fwd.x, fwd.z);
  Quat yx = euler(ex * kRadToDeg, ey * kRadToDeg, 0);
  Vec3 upNoRoll = yx * Vec3{0, 1, 0};
  Vec3 rightNoRoll = yx * Vec3{1, 0, 0};
  float ez = std::atan2(-dot(upv, rightNoRoll), dot(upv, upNoRoll));
  return {ex * kRadToDeg, ey * kRadToDeg, ez * kRadToDeg};
}

}  // namespace farm
