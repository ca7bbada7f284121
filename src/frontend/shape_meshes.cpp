// The meshes the renderer draws, made once on the CPU: the box, the plane,
// and cylinders and spheres at each level of detail; and the sky's dome.
#include <cmath>
#include <iterator>
#include <utility>

#include "frontend/renderer_parts.h"

namespace farm {

namespace rendering {

namespace {

// Appends a triangle wound counter-clockwise seen from outside (along the
// mean normal), so every shape culls the same way.
void tri(std::vector<Vtx>& v, std::vector<uint16_t>& idx, uint16_t a, uint16_t b, uint16_t c) {
  Vec3 n = v[a].n + v[b].n + v[c].n;
  if (dot(cross(v[b].p - v[a].p, v[c].p - v[a].p), n) < 0) std::swap(b, c);
  idx.insert(idx.end(), {a, b, c});
}

void makeBox(std::vector<Vtx>& v, std::vector<uint16_t>& idx) {
  const Vec3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (Vec3 n : normals) {
    Vec3 u = std::fabs(n.y) > 0.5f ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
    Vec3 w = cross(n, u);
    auto base = static_cast<uint16_t>(v.size());
    for (int k = 0; k < 4; ++k) {
      float su = (k == 1 || k == 2) ? 0.5f : -0.5f, sw = (k >= 2) ? 0.5f : -0.5f;
      v.push_back({n * 0.5f + u * su + w * sw, n});
    }
    tri(v, idx, base, static_cast<uint16_t>(base + 1), static_cast<uint16_t>(base + 2));
    tri(v, idx, base, static_cast<uint16_t>(base + 2), static_cast<uint16_t>(base + 3));
  }
}

void makeCylinder(std::vector<Vtx>& v, std::vector<uint16_t>& idx, int seg) {
  const float tau = 6.2831853f;
  for (int side = 0; side < 2; ++side) {  // wall: two rings of smooth normals
    for (int i = 0; i < seg; ++i) {
      float a = tau * static_cast<float>(i) / seg;
      Vec3 n{std::cos(a), 0, std::sin(a)};
      v.push_back({Vec3{n.x * 0.5f, side ? 0.5f : -0.5f, n.z * 0.5f}, n});
    }
  }
  for (int i = 0; i < seg; ++i) {
    auto a = static_cast<uint16_t>(i), b = static_cast<uint16_t>((i + 1) % seg);
    tri(v, idx, a, b, static_cast<uint16_t>(b + seg));
    tri(v, idx, a, static_cast<uint16_t>(b + seg), static_cast<uint16_t>(a + seg));
  }
  for (int cap = 0; cap < 2; ++cap) {  // flat caps
    float y = cap ? 0.5f : -0.5f;
    Vec3 n{0, cap ? 1.0f : -1.0f, 0};
    auto centre = static_cast<uint16_t>(v.size());
    v.push_back({Vec3{0, y, 0}, n});
    for (int i = 0; i < seg; ++i) {
      float a = tau * static_cast<float>(i) / seg;
      v.push_back({Vec3{std::cos(a) * 0.5f, y, std::sin(a) * 0.5f}, n});
    }
    for (int i = 0; i < seg; ++i)
      tri(v, idx, centre, static_cast<uint16_t>(centre + 1 + i),
          static_cast<uint16_t>(centre + 1 + (i + 1) % seg));
  }
}

void makeSphere(std::vector<Vtx>& v, std::vector<uint16_t>& idx, int rings, int seg) {
  const float pi = 3.14159265f;
  for (int r = 0; r <= rings; ++r) {
    float phi = pi * static_cast<float>(r) / rings;
    for (int s = 0; s <= seg; ++s) {
      float th = 2 * pi * static_cast<float>(s) / seg;
      Vec3 n{std::sin(phi) * std::cos(th), std::cos(phi), std::sin(phi) * std::sin(th)};
      v.push_back({n * 0.5f, n});
    }
  }
  for (int r = 0; r < rings; ++r)
    for (int s = 0; s < seg; ++s) {
      auto a = static_cast<uint16_t>(r * (seg + 1) + s);
      auto b = static_cast<uint16_t>(a + seg + 1);
      if (r != 0) tri(v, idx, a, b, static_cast<uint16_t>(a + 1));
      if (r != rings - 1) tri(v, idx, static_cast<uint16_t>(a + 1), b, static_cast<uint16_t>(b + 1));
    }
}

void makePlane(std::vector<Vtx>& v, std::vector<uint16_t>& idx) {
  Vec3 n{0, 1, 0};
  v.push_back({{-0.5f, 0, -0.5f}, n});
  v.push_back({{0.5f, 0, -0.5f}, n});
  v.push_back({{0.5f, 0, 0.5f}, n});
  v.push_back({{-0.5f, 0, 0.5f}, n});
  tri(v, idx, 0, 1, 2);
  tri(v, idx, 0, 2, 3);
}

}  // namespace

void makeModel(const ModelSpec& m, std::vector<Vtx>& v, std::vector<uint16_t>& idx) {
  switch (m.shape) {
    case MeshDesc::Shape::Box: makeBox(v, idx); break;
    case MeshDesc::Shape::Cylinder: makeCylinder(v, idx, m.segments); break;
    case MeshDesc::Shape::Sphere: makeSphere(v, idx, m.rings, m.segments); break;
    default: makePlane(v, idx); break;
  }
}

}  // namespace rendering

SkyDome makeSkyDome() {
  // Heights above the horizon in degrees: close together where pow(h, 0.55)
  // bends hardest (just above the horizon), at most 8 degrees apart elsewhere
  // (the sun's glow, which a low sun spreads below the horizon too), and a
  // kink at h = -1/3 where the haze stops darkening.
  static constexpr float kRings[] = {-90, -82, -74, -66, -58, -50, -42, -34, -26, -19.47f, -14, -9, -5, -2, 0,
                                     0.02f, 0.06f, 0.15f, 0.3f, 0.6f, 1, 1.5f, 2.2f, 3, 4, 5.5f, 7, 9, 11.5f,
                                     14.5f, 18, 22, 26.5f, 31, 38, 45, 52, 59, 66, 73, 80, 86, 90};
  constexpr int kRingCount = static_cast<int>(std::size(kRings));
  const float deg = 3.14159265f / 180.0f, tau = 6.2831853f;
  SkyDome d;
  d.ringHeights.assign(std::begin(kRings), std::end(kRings));
  for (float el : kRings)
    for (int i = 0; i < SkyDome::kSegments; ++i) {
      float az = tau * static_cast<float>(i) / SkyDome::kSegments;
      d.dirs.push_back({std::cos(el * deg) * std::cos(az), std::sin(el * deg), std::cos(el * deg) * std::sin(az)});
    }
  auto at = [](int ring, int seg) { return static_cast<uint16_t>(ring * SkyDome::kSegments + seg % SkyDome::kSegments); };
  for (int r = 0; r + 1 < kRingCount; ++r) {
    d.bandStart.push_back(d.indices.size());
    for (int i = 0; i < SkyDome::kSegments; ++i) {
      // The rings at the poles are one point: skip the triangle that would be flat.
      if (r > 0) d.indices.insert(d.indices.end(), {at(r, i), at(r, i + 1), at(r + 1, i)});
      if (r + 2 < kRingCount) d.indices.insert(d.indices.end(), {at(r, i + 1), at(r + 1, i + 1), at(r + 1, i)});
    }
  }
  d.bandStart.push_back(d.indices.size());
  return d;
}

std::pair<size_t, size_t> SkyDome::indicesBetween(float lowDeg, float highDeg) const {
  // Band b lies between rings b and b + 1.
  size_t first = 0, last = ringHeights.size() - 1;
  while (first + 1 < last && ringHeights[first + 1] <= lowDeg) ++first;
  while (last > first + 1 && ringHeights[last - 1] >= highDeg) --last;
  return {bandStart[first], bandStart[last] - bandStart[first]};
}

}  // namespace farm
