#include "frontend/renderer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "frontend/scene_scan.h"
#include "platform/core/engine.h"
#include "platform/media/media.h"
#include "platform/media/sky.h"
#include "platform/vehicle/vehicle.h"

// Sections: shaders | shapes | particles | shadows | frame gathering | drawing

namespace farm {

// ---------------------------------------------------------------- shaders
// Bodies only: gl::buildProgram adds the version line. Kept within GLSL ES
// 3.00 (explicit attribute locations, one output, precision statements).

namespace {

// Lighting is worked out per vertex: the sun is a direction and there is no
// highlight, so on a flat face it is the same at every pixel, and on the
// round shapes the blend between vertices is hard to tell from per-pixel
// (a software rasteriser pays for every pixel it shades). Fog too, for the
// shapes small beside their distance from the eye, where the blend between
// vertices cannot be told from the true fog; the rest (the large ground
// pieces that span from the camera to the horizon) are drawn a second time
// with PIXEL_FOG defined, fog worked out at every pixel. A shape of flat
// faces (the box, the plane) has one colour over each face, so with
// FLAT_COLOUR defined the rasteriser takes it from one corner instead of
// blending it across every pixel.
const char* kMeshVS = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 iRow0;
layout(location = 3) in vec4 iRow1;
layout(location = 4) in vec4 iRow2;
layout(location = 5) in vec4 iColor;
uniform mat4 uViewProj;
uniform vec3 uEye;
uniform vec3 uSunDir;
uniform vec3 uSunColor;
uniform vec3 uSkyTop;
uniform float uTwoSided;
#ifdef FLAT_COLOUR
flat out vec3 vColor;
#else
out vec3 vColor;
#endif
#ifdef PIXEL_FOG
out vec3 vFromEye;
#else
uniform float uFogDensity;
out float vFog;
#endif
void main() {
  mat4 m = transpose(mat4(iRow0, iRow1, iRow2, vec4(0.0, 0.0, 0.0, 1.0)));
  vec4 w = m * vec4(aPos, 1.0);
  mat3 l = mat3(m);
  // The model is rotation times scale, so dividing by the squared column
  // lengths gives the inverse-transpose normal without a matrix inverse.
  vec3 s2 = vec3(dot(l[0], l[0]), dot(l[1], l[1]), dot(l[2], l[2]));
  vec3 n = normalize(l * (aNormal / max(s2, vec3(1e-8))));
  vec3 fromEye = w.xyz - uEye;
#ifdef PIXEL_FOG
  vFromEye = fromEye;
#else
  vFog = clamp(1.0 - exp(-uFogDensity * length(fromEye)), 0.0, 1.0);
#endif
  // Planes are seen from both sides: light the side facing the camera (the
  // same for every vertex of a flat piece).
  if (uTwoSided > 0.5 && dot(n, fromEye) > 0.0) n = -n;
  float diffuse = max(dot(n, uSunDir), 0.0);
  vec3 ground = vec3(0.34, 0.30, 0.24);
  vec3 ambient = mix(ground, uSkyTop, 0.5 + 0.5 * n.y);
  vColor = iColor.rgb * (ambient * 0.6 + uSunColor * diffuse * 0.65);
  gl_Position = uViewProj * w;
}
)";

const char* kMeshFS = R"(
precision highp float;
#ifdef FLAT_COLOUR
flat in vec3 vColor;
#else
in vec3 vColor;
#endif
uniform vec3 uFogColor;
#ifdef PIXEL_FOG
in vec3 vFromEye;
uniform float uFogDensity;
#else
in float vFog;
#endif
out vec4 fragColor;
void main() {
#ifdef PIXEL_FOG
  float fog = clamp(1.0 - exp(-uFogDensity * length(vFromEye)), 0.0, 1.0);
#else
  float fog = vFog;
#endif
  fragColor = vec4(mix(vColor, uFogColor, fog), 1.0);
}
)";

// The sky fills what the shapes left uncovered, often a third of the screen.
// Its colour is worked out at the vertices of a dome of directions round the
// eye, finely enough near the horizon (where the gradient is steepest) and
// round the sun's glow that the blend between them stays within one step of
// 255 of the colour worked out per direction; only the sun's small bright disc
// needs each pixel, and it is drawn on its own quad where it is in view. The
// dome's directions are projected at infinity and land on the far plane, so
// the depth test leaves the sky only the pixels nothing else covered.
const char* kSkyVS = R"(
layout(location = 0) in vec3 aDir;
uniform mat4 uViewProj;
uniform vec3 uTop;
uniform vec3 uHorizon;
uniform vec3 uSunColor;
uniform vec3 uSunDir;
out vec3 vColor;
void main() {
  vec3 dir = normalize(aDir);
  float h = dir.y;
  vec3 c = h > 0.0 ? mix(uHorizon, uTop, pow(h, 0.55))
                   : mix(uHorizon, uHorizon * 0.88, clamp(-h * 3.0, 0.0, 1.0));
  float s = max(dot(dir, uSunDir), 0.0);
  float s2 = s * s, s4 = s2 * s2, s8 = s4 * s4;
  vColor = c + uSunColor * (s8 * s2 * 0.15);
  vec4 p = uViewProj * vec4(dir, 0.0);
  gl_Position = vec4(p.xy, p.w, p.w);
}
)";

const char* kSkyFS = R"(
precision mediump float;
in vec3 vColor;
out vec4 fragColor;
void main() { fragColor = vec4(vColor, 1.0); }
)";

// The sun's disc, added over the dome on a quad of directions round the sun.
const char* kSunVS = R"(
layout(location = 0) in vec2 aCorner;
uniform mat4 uViewProj;
uniform vec3 uSunDir;
uniform vec3 uSunRight;
uniform vec3 uSunUp;
out vec3 vRay;
void main() {
  vRay = uSunDir + uSunRight * aCorner.x + uSunUp * aCorner.y;
  vec4 p = uViewProj * vec4(vRay, 0.0);
  gl_Position = vec4(p.xy, p.w, p.w);
}
)";

const char* kSunFS = R"(
precision highp float;
in vec3 vRay;
uniform vec3 uSunColor;
uniform vec3 uSunDir;
out vec4 fragColor;
void main() {
  float s = max(dot(normalize(vRay), uSunDir), 0.0);
  float s2 = s * s, s4 = s2 * s2, s8 = s4 * s4, s16 = s8 * s8, s32 = s16 * s16, s64 = s32 * s32;
  float s128 = s64 * s64, s256 = s128 * s128, s512 = s256 * s256;
  fragColor = vec4(uSunColor * (s512 * s64 * s16 * s8 * 1.5), 1.0);
}
)";

const char* kShadowVS = R"(
layout(location = 0) in vec2 aCorner;
layout(location = 1) in vec4 iCentre;
layout(location = 2) in vec4 iAxes;
uniform mat4 uViewProj;
out vec2 vCorner;
flat out float vAlpha;  // one shadow's own, taken from one corner
void main() {
  vec3 w = iCentre.xyz + vec3(iAxes.x, 0.0, iAxes.y) * aCorner.x
                       + vec3(iAxes.z, 0.0, iAxes.w) * aCorner.y;
  vCorner = aCorner;
  vAlpha = iCentre.w;
  gl_Position = uViewProj * vec4(w, 1.0);
}
)";

const char* kShadowFS = R"(
precision mediump float;
in vec2 vCorner;
flat in float vAlpha;
out vec4 fragColor;
void main() {
  float r = max(abs(vCorner.x), abs(vCorner.y)) * 0.45 + length(vCorner) * 0.55;
  float a = vAlpha * (1.0 - smoothstep(0.5, 1.0, r));
  fragColor = vec4(0.04, 0.05, 0.07, a);
}
)";

const char* kParticleVS = R"(
layout(location = 0) in vec2 aCorner;
layout(location = 1) in vec4 iPosSize;
layout(location = 2) in vec4 iColor;
layout(location = 3) in vec2 iShape;
uniform mat4 uViewProj;
uniform vec3 uCamRight;
uniform vec3 uCamUp;
uniform vec3 uEye;
uniform float uFogDensity;
out vec2 vCorner;
// A particle's own: the same at its four corners, so taken from one.
flat out vec4 vColor;
flat out float vSoft;
flat out float vFog;
void main() {
  // Long drops hang along the world's vertical; the rest face the camera.
  vec3 up = iShape.x > 1.5 ? vec3(0.0, 1.0, 0.0) : uCamUp;
  vec3 w = iPosSize.xyz + uCamRight * (aCorner.x * iPosSize.w)
                        + up * (aCorner.y * iPosSize.w * iShape.x);
  vCorner = aCorner;
  vColor = iColor;
  vSoft = iShape.y;
  vFog = clamp(1.0 - exp(-uFogDensity * length(iPosSize.xyz - uEye)), 0.0, 1.0);
  gl_Position = uViewProj * vec4(w, 1.0);
}
)";

const char* kParticleFS = R"(
precision mediump float;
in vec2 vCorner;
flat in vec4 vColor;
flat in float vSoft;
flat in float vFog;
uniform vec3 uFogColor;
out vec4 fragColor;
void main() {
  float r = length(vCorner);
  float a = vColor.a * (1.0 - smoothstep(1.0 - vSoft, 1.0, r));
  if (a <= 0.003) discard;
  fragColor = vec4(mix(vColor.rgb, uFogColor, vFog * 0.8), a);
}
)";

}  // namespace

// ---------------------------------------------------------------- shapes

struct Renderer::Shape {
  gl::InstancedShape copies;
  bool twoSided = false;
  bool flatFaces = false;  // every face one colour (the box, the plane)
};

namespace {

// One vector uniform of a program, by name.
void uniform3(GLuint program, const char* name, Vec3 v) {
  gl::Uniform3f(gl::GetUniformLocation(program, name), v.x, v.y, v.z);
}

// Makes `program` current with the frame's view: every program here places
// its corners through uViewProj.
void useWithView(GLuint program, const view::Mat4& viewProj) {
  gl::UseProgram(program);
  gl::UniformMatrix4fv(gl::GetUniformLocation(program, "uViewProj"), 1, GL_FALSE, viewProj.data());
}

struct Vtx {
  Vec3 p, n;
};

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

constexpr size_t kInstFloats = 16;  // a copy of a mesh: its placement's three rows, its colour

// The meshes drawn: the box and the plane, and the round shapes at levels
// of detail, finest first. Drawn in this order (a shape's levels together).
struct ModelSpec {
  MeshDesc::Shape shape;
  int segments, rings;
};
// Each step keeps a sphere's rings at least half its segments, so its
// outline strays no more from top to bottom than round its middle.
constexpr ModelSpec kModels[] = {
    {MeshDesc::Shape::Box, 0, 0},      {MeshDesc::Shape::Cylinder, 20, 0}, {MeshDesc::Shape::Cylinder, 12, 0},
    {MeshDesc::Shape::Cylinder, 8, 0}, {MeshDesc::Shape::Cylinder, 6, 0},  {MeshDesc::Shape::Sphere, 16, 10},
    {MeshDesc::Shape::Sphere, 12, 7},  {MeshDesc::Shape::Sphere, 10, 6},   {MeshDesc::Shape::Sphere, 8, 5},
    {MeshDesc::Shape::Sphere, 6, 4},   {MeshDesc::Shape::Plane, 0, 0},
};
constexpr size_t kModelCount = std::size(kModels);
constexpr size_t kBoxModel = 0, kCylinderModel = 1, kSphereModel = 5, kPlaneModel = 10;
constexpr int kCylinderSegments[] = {20, 12, 8, 6};
constexpr int kSphereSegments[] = {16, 12, 10, 8, 6};

void makeModel(const ModelSpec& m, std::vector<Vtx>& v, std::vector<uint16_t>& idx) {
  switch (m.shape) {
    case MeshDesc::Shape::Box: makeBox(v, idx); break;
    case MeshDesc::Shape::Cylinder: makeCylinder(v, idx, m.segments); break;
    case MeshDesc::Shape::Sphere: makeSphere(v, idx, m.rings, m.segments); break;
    default: makePlane(v, idx); break;
  }
}

}  // namespace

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

Vec3 skyDomeColour(Vec3 dir, Vec3 top, Vec3 horizon, Vec3 sunColor, Vec3 sunDir) {
  float h = dir.y;
  auto mix = [](Vec3 a, Vec3 b, float t) { return a + (b - a) * t; };
  Vec3 c = h > 0 ? mix(horizon, top, std::pow(h, 0.55f)) : mix(horizon, horizon * 0.88f, std::clamp(-h * 3, 0.0f, 1.0f));
  float s = std::max(dot(dir, sunDir), 0.0f);
  return c + sunColor * (std::pow(s, 10.0f) * 0.15f);
}

size_t roundDetailFor(float screenRadiusPx, std::span<const int> segments) {
  // The outline of n segments strays from the circle by r (1 - cos(pi / n)).
  for (size_t i = segments.size(); i-- > 1;) {
    float stray = screenRadiusPx * (1.0f - std::cos(3.14159265f / static_cast<float>(segments[i])));
    if (stray <= kOutlinePx) return i;
  }
  return 0;
}

bool fogPerVertexHolds(float density, float size, float distance) {
  // Across an edge of length `size` whose nearest point is `distance` from
  // the eye, the true distance bows below the blend of its ends by at most
  // size^2 / (8 distance), and fog changes by at most `density` per metre;
  // fog bends with distance too, by at most density^2 size^2 / 8.
  if (distance <= 0) return false;
  return density * size * size / 8 * (1 / distance + density) <= kFogStrayLimit;
}

Renderer::Renderer() : modelData_(2 * kModelCount) {
  for (const ModelSpec& m : kModels) {
    std::vector<Vtx> v;
    std::vector<uint16_t> idx;
    makeModel(m, v, idx);
    modelTriangles_.push_back(idx.size() / 3);
  }
}
Renderer::~Renderer() { shutdown(); }

void Renderer::buildShapes() {
  for (const ModelSpec& m : kModels) {
    std::vector<Vtx> v;
    std::vector<uint16_t> idx;
    makeModel(m, v, idx);
    auto sh = std::make_unique<Shape>();
    sh->twoSided = m.shape == MeshDesc::Shape::Plane;
    sh->flatFaces = m.shape == MeshDesc::Shape::Box || m.shape == MeshDesc::Shape::Plane;
    // Vertex: position, normal. Copy: the placement's three rows, the colour.
    static_assert(sizeof(Vtx) == 6 * sizeof(float));
    sh->copies.create({reinterpret_cast<const float*>(v.data()), v.size() * 6}, idx, {3, 3}, {4, 4, 4, 4});
    shapes_.push_back(std::move(sh));
  }
}

bool Renderer::init(std::string& error) {
  bool built = true;
  for (int pixelFog = 0; pixelFog < 2 && built; ++pixelFog)
    for (int flat = 0; flat < 2 && built; ++flat) {
      const std::string defines =
          std::string(pixelFog ? "#define PIXEL_FOG\n" : "") + (flat ? "#define FLAT_COLOUR\n" : "");
      meshPrograms_[pixelFog][flat] =
          gl::buildProgram((defines + kMeshVS).c_str(), (defines + kMeshFS).c_str(), error);
      built = meshPrograms_[pixelFog][flat] != 0;
    }
  if (built) skyProgram_ = gl::buildProgram(kSkyVS, kSkyFS, error);
  if (skyProgram_) sunProgram_ = gl::buildProgram(kSunVS, kSunFS, error);
  if (sunProgram_) shadowProgram_ = gl::buildProgram(kShadowVS, kShadowFS, error);
  if (shadowProgram_) particleProgram_ = gl::buildProgram(kParticleVS, kParticleFS, error);
  if (!particleProgram_) return false;
  buildShapes();
  {
    SkyDome dome = makeSkyDome();
    gl::GenVertexArrays(1, &skyVao_);
    gl::BindVertexArray(skyVao_);
    gl::GenBuffers(1, &skyVbo_);
    gl::BindBuffer(GL_ARRAY_BUFFER, skyVbo_);
    gl::BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(dome.dirs.size() * sizeof(Vec3)), dome.dirs.data(),
                   GL_STATIC_DRAW);
    gl::EnableVertexAttribArray(0);
    gl::VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vec3), nullptr);
    gl::GenBuffers(1, &skyIbo_);
    gl::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, skyIbo_);
    gl::BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(dome.indices.size() * sizeof(uint16_t)),
                   dome.indices.data(), GL_STATIC_DRAW);
    skyDome_ = std::move(dome);
  }

  // Shadows and particles are quads, two triangles round the centre. A
  // shadow: centre and alpha, its two axes; a particle: position and size,
  // colour, stretch and softness.
  const float quad[8] = {-1, -1, 1, -1, 1, 1, -1, 1};
  const uint16_t quadTriangles[6] = {0, 1, 2, 0, 2, 3};
  shadowQuads_.create(quad, quadTriangles, {2}, {4, 4});
  particleQuads_.create(quad, quadTriangles, {2}, {4, 4, 2});
  // The sun's quad: its corners round the sun's direction.
  gl::GenVertexArrays(1, &sunVao_);
  gl::BindVertexArray(sunVao_);
  gl::GenBuffers(1, &sunVbo_);
  gl::BindBuffer(GL_ARRAY_BUFFER, sunVbo_);
  gl::BufferData(GL_ARRAY_BUFFER, sizeof(quad), quad, GL_STATIC_DRAW);
  gl::EnableVertexAttribArray(0);
  gl::VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 2 * sizeof(float), nullptr);
  gl::BindVertexArray(0);
  ready_ = true;
  return true;
}

void Renderer::shutdown() {
  if (!ready_) return;
  ready_ = false;
  dropScaledTarget();
  for (auto& s : shapes_) s->copies.destroy();
  shapes_.clear();
  shadowQuads_.destroy();
  particleQuads_.destroy();
  GLuint bufs[3] = {skyVbo_, skyIbo_, sunVbo_};
  gl::DeleteBuffers(3, bufs);
  GLuint vaos[2] = {skyVao_, sunVao_};
  gl::DeleteVertexArrays(2, vaos);
  for (const auto& programs : meshPrograms_)
    for (GLuint p : programs) gl::DeleteProgram(p);
  for (GLuint p : {skyProgram_, sunProgram_, shadowProgram_, particleProgram_})
    gl::DeleteProgram(p);
}

size_t Renderer::instanceCount() const {
  size_t n = 0;
  for (auto& d : modelData_) n += d.size() / kInstFloats;
  return n;
}

size_t Renderer::triangleCount() const {
  size_t n = 0;
  for (size_t m = 0; m < modelData_.size(); ++m)
    n += modelData_[m].size() / kInstFloats * modelTriangles_[m % kModelCount];
  return n;
}

// ---------------------------------------------------------------- particles

const ParticleStyle& particleStyleFor(const std::string& kind) {
  //                                   life      size        grow  vel min            vel max           grav  alpha soft stretch top   prewarm
  static const ParticleStyle seeding{0.7f, 1.1f, 0.06f, 0.10f, 0.0f, {-0.6f, -1.5f, -0.6f}, {0.6f, -0.5f, 0.6f}, 6.0f, 1.0f, 0.35f, 1, false, false};
  static const ParticleStyle dust{1.2f, 2.2f, 0.25f, 0.45f, 0.6f, {-0.5f, 0.3f, -0.5f}, {0.5f, 1.0f, 0.5f}, -0.2f, 0.45f, 0.9f, 1, false, false};
  static const ParticleStyle clouds{18, 30, 5.0f, 11.0f, 0.05f, {0.2f, 0, -0.1f}, {0.8f, 0.05f, 0.1f}, 0, 0.8f, 1.0f, 0.6f, false, true};
  static const ParticleStyle rain{0.5f, 0.5f, 0.012f, 0.02f, 0, {-0.3f, -16, -0.3f}, {0.3f, -14, 0.3f}, 0, 0.3f, 0.25f, 22, true, true};
  static const ParticleStyle water{0.8f, 1.3f, 0.08f, 0.16f, 0.1f, {-0.5f, 2.5f, 2.5f}, {0.5f, 4.0f, 4.5f}, 9.8f, 0.8f, 0.6f, 1, false, false};
  if (kind == "seeding") return seeding;
  if (kind == "clouds") return clouds;
  if (kind == "rain") return rain;
  if (kind == "water") return water;
  return dust;
}

namespace {
float rnd(std::mt19937& g, float a, float b) {
  return a + (b - a) * std::uniform_real_distribution<float>(0.0f, 1.0f)(g);
}
}  // namespace

void ParticleSystem::spawn(const ParticleEffect& fx, const ParticleStyle& st, std::mt19937& rng) {
  const Object& o = fx.object();
  Quat q = o.rotation();
  Vec3 local{rnd(rng, -0.5f, 0.5f) * fx.area.x, rnd(rng, -0.5f, 0.5f) * fx.area.y,
             rnd(rng, -0.5f, 0.5f) * fx.area.z};
  if (st.spawnAtTop) local.y = fx.area.y * 0.5f;
  Particle p;
  p.pos = o.position() + q * local;
  p.vel = q * Vec3{rnd(rng, st.velMin.x, st.velMax.x), rnd(rng, st.velMin.y, st.velMax.y),
                   rnd(rng, st.velMin.z, st.velMax.z)};
  p.life = rnd(rng, st.lifeMin, st.lifeMax);
  if (st.spawnAtTop) p.life = std::max(0.2f, fx.area.y / std::max(1.0f, -p.vel.y));
  p.size = rnd(rng, st.sizeMin, st.sizeMax);
  p.grow = st.grow;
  live_.push_back(p);
}

void ParticleSystem::step(const ParticleEffect& fx, float dt, std::mt19937& rng) {
  const ParticleStyle& st = particleStyleFor(fx.kind);
  if (!warmed_) {
    warmed_ = true;
    if (st.prewarm) {
      // Fill the sky (or the shower) at once instead of growing it in view.
      const int steps = 24;
      float span = st.spawnAtTop ? std::max(0.2f, fx.area.y / 14.0f) : st.lifeMax;
      for (int i = 0; i < steps; ++i) step(fx, span / steps, rng);
    }
  }
  for (auto& p : live_) {
    p.age += dt;
    p.vel.y -= st.gravity * dt;
    p.pos += p.vel * dt;
    p.size += p.grow * dt;
  }
  live_.erase(std::remove_if(live_.begin(), live_.end(), [](const Particle& p) { return p.age >= p.life; }),
              live_.end());
  carry_ += std::max(0.0f, fx.rate) * dt;
  while (carry_ >= 1.0f) {
    carry_ -= 1.0f;
    if (live_.size() < kMaxParticles) spawn(fx, st, rng);
  }
}

// ---------------------------------------------------------------- shadows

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

// ---------------------------------------------------------------- frame gathering

namespace {

void pushInstance(std::vector<float>& d, const view::Mat4& w, Vec3 color) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) d.push_back(w.at(r, c));
  d.insert(d.end(), {color.x, color.y, color.z, 1.0f});
}

}  // namespace

void Renderer::prepare(Engine& e, const SceneScan& scan, int fbWidth, int fbHeight, float dt) {
  ++frameNo_;
  fbW_ = std::max(1, fbWidth);
  fbH_ = std::max(1, fbHeight);
  for (auto& d : modelData_) d.clear();
  culled_ = 0;

  // Every shown mesh in the world: its bounds, and the ground pieces and
  // casters for shadows (a caster outside the view may shade the ground in it).
  std::vector<GroundPiece> ground;
  std::vector<ShadowCaster> casters;
  placed_.clear();
  tops_.clear();
  levelPlanes_.clear();
  Vec3 lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
  size_t drawn = 0;  // the object's place in drawnObjects(scan), for the blend between steps
  for (Object* o : scan.meshes) {
    const size_t index = drawn++;
    const MeshDesc& m = o->mesh;
    int s = static_cast<int>(m.shape) - 1;
    if (s < 0 || s > 3) continue;
    const Placement at = blend_.at(*o, index);
    Vec3 scale = mul(at.scale, m.size);
    if (m.shape == MeshDesc::Shape::Plane) scale.y = 1;
    Quat q = at.rot;
    Vec3 p = at.pos;

    ShadowCaster sc;
    sc.centre = p;
    sc.axes[0] = q * Vec3{scale.x * 0.5f, 0, 0};
    sc.axes[1] = q * Vec3{0, m.shape == MeshDesc::Shape::Plane ? 0.0f : scale.y * 0.5f, 0};
    sc.axes[2] = q * Vec3{0, 0, scale.z * 0.5f};
    Vec3 half{0, 0, 0};
    for (const Vec3& a : sc.axes) half += Vec3{std::fabs(a.x), std::fabs(a.y), std::fabs(a.z)};
    placed_.push_back({s, p, scale, half, q, m.color});
    if (m.shape == MeshDesc::Shape::Plane && std::fabs(q.x) < 1e-6f && std::fabs(q.y) < 1e-6f && std::fabs(q.z) < 1e-6f) {
      placed_.back().level = static_cast<int>(levelPlanes_.size());
      levelPlanes_.push_back({p.x - half.x, p.x + half.x, p.z - half.z, p.z + half.z, p.y});
    }
    lo = {std::min(lo.x, p.x - half.x), std::min(lo.y, p.y - half.y), std::min(lo.z, p.z - half.z)};
    hi = {std::max(hi.x, p.x + half.x), std::max(hi.y, p.y + half.y), std::max(hi.z, p.z + half.z)};
    float footprint = 4 * half.x * half.z;
    bool flat = 2 * half.y < 0.08f;
    bool groundLike = (m.shape == MeshDesc::Shape::Plane || m.shape == MeshDesc::Shape::Box) &&
                      footprint >= 12.0f && 2 * half.y <= 1.5f;
    if (footprint >= 12.0f) {
      // A large flat top facing up may hide the sky below the horizon. A box
      // turned inside out has its faces culled the other way: leave it out.
      const bool plane = m.shape == MeshDesc::Shape::Plane;
      const Vec3 up = q * Vec3{0, 1, 0};
      if (plane || (m.shape == MeshDesc::Shape::Box && up.y > 0 && scale.x > 0 && scale.y > 0 && scale.z > 0))
        tops_.push_back({plane ? p : p + up * (0.5f * scale.y), q * Vec3{0.5f * scale.x, 0, 0}, q * Vec3{0, 0, 0.5f * scale.z}});
    }
    if (groundLike) {
      ground.push_back({p.x - half.x, p.x + half.x, p.z - half.z, p.z + half.z, p.y + half.y});
    } else if (!flat && footprint < 400.0f) {
      casters.push_back(sc);
    }
  }

  // The view.
  view::ViewSetup vs;
  rain_ = 0;
  const Object* viewer = nullptr;
  const Camera* lens = nullptr;  // draws its own view of its object's place
  size_t viewerIndex = scan.meshes.size() + scan.sprites.size();
  if (Camera* cam = activeCameraOf(scan.cameras)) {
    lens = cam;
    viewer = &cam->object();
    viewerIndex += static_cast<size_t>(std::find(scan.cameras.begin(), scan.cameras.end(), cam) - scan.cameras.begin());
    vs.fovY = cam->fieldOfView;
    vs.nearPlane = std::max(0.01f, cam->nearPlane);
    vs.farPlane = std::max(vs.nearPlane + 1.0f, cam->farPlane);
  } else if (scan.followCamera) {
    viewer = &scan.followCamera->object();  // a follow rig without a lens: look through it anyway
    viewerIndex += scan.cameras.size();
  }
  if (viewer) {
    // Blended between the fixed steps; a lens adds its own drawn shift and turn.
    const Placement at = blend_.at(*viewer, viewerIndex);
    vs.eye = lens ? at.pos + at.rot * lens->viewShift : at.pos;
    vs.rot = lens ? at.rot * lens->viewTurn : at.rot;
    if (auto* r = viewer->get<RainCameraEffect>(); r && r->enabled()) rain_ = std::max(0.0f, r->intensity);
  } else {
    vs = view::defaultView(lo, hi);
  }
  eye_ = vs.eye;
  camRight_ = vs.rot * Vec3{1, 0, 0};
  camUp_ = vs.rot * Vec3{0, 1, 0};
  view::Mat4 proj = view::perspective(vs.fovY, static_cast<float>(fbW_) / static_cast<float>(fbH_),
                                      vs.nearPlane, vs.farPlane);
  viewProj_ = proj * view::lookFrom(vs.eye, vs.rot);
  frustum_ = view::frustumOf(viewProj_);
  const float aspect = static_cast<float>(fbW_) / static_cast<float>(fbH_);
  {
    // The dome's bands the view reaches, with the band beyond each end,
    // but none that the ground always covers.
    auto [low, high] = viewHeights(vs, aspect, frustum_);
    low = std::max(low - 1, groundCoversBelow(vs, aspect, tops_));
    skyBands_ = skyDome_.dirs.empty() ? std::pair<size_t, size_t>{0, 0} : skyDome_.indicesBetween(low, high + 1);
  }

  // Which list an instance goes to: the first for fog per vertex, the second
  // (kModelCount further on) for fog per pixel.
  fogDensity_ = std::max(0.0f, e.sky().fogDensity);
  auto fogSlot = [&](Vec3 centre, Vec3 half) {
    float size = 2 * half.length();
    float distance = (centre - eye_).length() - 0.5f * size;
    return fogPerVertexHolds(fogDensity_, size, distance) ? size_t{0} : kModelCount;
  };

  // The instances in view; round shapes at the detail their size on screen needs.
  for (const Placed& m : placed_) {
    if (!view::boxInFrustum(frustum_, m.pos, m.half)) {
      ++culled_;
      continue;
    }
    size_t model = kBoxModel;
    auto shape = static_cast<MeshDesc::Shape>(m.shape + 1);
    if (shape == MeshDesc::Shape::Cylinder || shape == MeshDesc::Shape::Sphere) {
      float radius = 0.5f * std::max(m.scale.x, m.scale.z);
      if (shape == MeshDesc::Shape::Sphere) radius = std::max(radius, 0.5f * m.scale.y);
      float px = view::screenRadius(std::fabs(radius), (m.pos - eye_).length(), vs.fovY, fbH_);
      model = shape == MeshDesc::Shape::Sphere ? kSphereModel + roundDetailFor(px, kSphereSegments)
                                               : kCylinderModel + roundDetailFor(px, kCylinderSegments);
    } else if (shape == MeshDesc::Shape::Plane) {
      model = kPlaneModel;
      if (m.level >= 0) {
        // A plane under a higher one (the land round a level's field) is
        // drawn only round what the higher one hides from this view; its
        // pieces keep its fog.
        const LevelRect& whole = levelPlanes_[static_cast<size_t>(m.level)];
        const LevelRect hole = hiddenPartOf(whole, levelPlanes_, vs, aspect);
        if (!hole.empty()) {
          const size_t list = model + fogSlot(m.pos, m.half);
          for (const LevelRect& r : piecesAround(whole, hole)) {
            const Vec3 centre{0.5f * (r.minX + r.maxX), r.y, 0.5f * (r.minZ + r.maxZ)};
            const Vec3 half{0.5f * (r.maxX - r.minX), 0, 0.5f * (r.maxZ - r.minZ)};
            if (!view::boxInFrustum(frustum_, centre, half)) continue;
            pushInstance(modelData_[list], view::trs(centre, Quat{}, {2 * half.x, 1, 2 * half.z}), m.color);
          }
          continue;
        }
      }
    }
    pushInstance(modelData_[model + fogSlot(m.pos, m.half)], view::trs(m.pos, m.rot, m.scale), m.color);
  }

  // A sprite renderer paints its picture flat over its object's footprint
  // (on the top of its mesh, if it has one): worked soil on a field patch.
  for (SpriteRenderer* sr : scan.sprites) {
    const Object& o = sr->object();
    const MeshDesc& m = o.mesh;
    const Placement at = blend_.at(o, drawn++);
    Vec3 s = at.scale;
    float lift = 0.01f;
    if (m.shape != MeshDesc::Shape::None) {
      s = mul(s, Vec3{m.size.x, 1, m.size.z});
      if (m.shape != MeshDesc::Shape::Plane) lift += m.size.y * 0.5f * at.scale.y;
    }
    Quat q = at.rot;
    Vec3 centre = at.pos + q * Vec3{0, lift, 0};
    Vec3 ax = q * Vec3{s.x * 0.5f, 0, 0}, az = q * Vec3{0, 0, s.z * 0.5f};
    Vec3 half{std::fabs(ax.x) + std::fabs(az.x), std::fabs(ax.y) + std::fabs(az.y), std::fabs(ax.z) + std::fabs(az.z)};
    if (!view::boxInFrustum(frustum_, centre, half)) {
      ++culled_;
      continue;
    }
    pushInstance(modelData_[kPlaneModel + fogSlot(centre, half)], view::trs(centre, q, Vec3{s.x, 1, s.z}), sr->color);
  }

  sunDir_ = Vec3{-0.35f, 0.8f, -0.5f}.normalized();
  // The disc fades below a quarter of a step of 255 within 9 degrees of the
  // sun's centre: its quad spans that much on each side.
  const float sunHalf = std::tan(9.0f * 3.14159265f / 180.0f);
  sunRight_ = cross(Vec3{0, 1, 0}, sunDir_).normalized() * sunHalf;
  sunUp_ = cross(sunDir_, sunRight_).normalized() * sunHalf;
  {
    // The frustum's side planes pass through the eye, so a quad of
    // directions is in view as a quad placed any distance out along them.
    const float out = 0.5f * vs.farPlane;
    Vec3 reach{std::fabs(sunRight_.x) + std::fabs(sunUp_.x), std::fabs(sunRight_.y) + std::fabs(sunUp_.y),
               std::fabs(sunRight_.z) + std::fabs(sunUp_.z)};
    sunInView_ = view::boxInFrustum(frustum_, eye_ + sunDir_ * out, reach * out);
  }
  shadowData_.clear();
  shadowCount_ = 0;
  for (const auto& c : casters) {
    BlobShadow b;
    if (!blobShadowFor(c, ground, sunDir_, b)) continue;
    Vec3 half{std::fabs(b.axisX[0]) + std::fabs(b.axisZ[0]), 0.01f, std::fabs(b.axisX[1]) + std::fabs(b.axisZ[1])};
    if (!view::boxInFrustum(frustum_, b.centre, half)) continue;
    shadowData_.insert(shadowData_.end(), {b.centre.x, b.centre.y, b.centre.z, b.alpha, b.axisX[0], b.axisX[1],
                                           b.axisZ[0], b.axisZ[1]});
    ++shadowCount_;
  }

  static const SkyMaterial kDefaultSky;
  const SkyMaterial* sky = e.sky().material.get();
  if (!sky) sky = &kDefaultSky;
  skyTop_ = sky->topColor;
  skyHorizon_ = sky->horizonColor;
  sunColor_ = sky->sunColor;

  gatherParticles(e, scan, dt);
}

void Renderer::keepPlacements(const SceneScan& scan) {
  drawnObjects(scan, keptObjects_);
  blend_.keep(keptObjects_);
}

void Renderer::gatherParticles(Engine&, const SceneScan& scan, float dt) {
  dt = std::clamp(dt, 0.0f, 0.1f);
  for (ParticleEffect* fx : scan.particles) {
    auto& ef = effects_[fx];
    if (!ef.fx) ef = Effect{Ref<ParticleEffect>(fx), ParticleSystem{}, 0};
    ef.seenFrame = frameNo_;
    ef.sys.step(*fx, dt, rng_);
  }
  particleData_.clear();
  particleCount_ = 0;
  for (auto it = effects_.begin(); it != effects_.end();) {
    // Effects hidden or destroyed since the last frame take their particles with them.
    if (it->second.seenFrame != frameNo_ || !it->second.fx) {
      it = effects_.erase(it);
      continue;
    }
    const ParticleEffect& fx = *it->second.fx;
    const ParticleStyle& st = particleStyleFor(fx.kind);
    for (const Particle& p : it->second.sys.particles()) {
      float t = p.age / p.life;
      float fade = std::min(std::min(1.0f, t / 0.15f), std::min(1.0f, (1.0f - t) / 0.3f));
      particleData_.insert(particleData_.end(), {p.pos.x, p.pos.y, p.pos.z, p.size, fx.color.x, fx.color.y,
                                                 fx.color.z, st.alpha * fade, st.stretch, st.softness});
      ++particleCount_;
    }
    ++it;
  }
}

// ---------------------------------------------------------------- drawing

void Renderer::draw() {
  if (!ready_) return;
  const bool scaled = bindScaledTarget();
  gl::Viewport(0, 0, drawW_, drawH_);
  gl::ClearColor(skyHorizon_.x, skyHorizon_.y, skyHorizon_.z, 1);
  gl::DepthMask(GL_TRUE);
  // Stencil too, though nothing uses it: where depth and stencil share a
  // buffer, clearing depth alone must keep every stencil value.
  gl::Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  gl::Disable(GL_BLEND);

  // Opaque primitives, one call per shape for all its copies.
  gl::Enable(GL_DEPTH_TEST);
  gl::DepthFunc(GL_LESS);
  // The world is left-handed, so outside faces reach the screen clockwise.
  gl::FrontFace(GL_CW);
  gl::CullFace(GL_BACK);
  // The shapes with fog per vertex first, then the large pieces with fog per
  // pixel: mostly the ground, which the depth test then spares where the
  // shapes already stand on it.
  GLuint current = 0;
  GLint twoSided = -1;
  for (int pixelFog = 0; pixelFog < 2; ++pixelFog) {
    for (size_t s = 0; s < shapes_.size(); ++s) {
      Shape& sh = *shapes_[s];
      const auto& d = modelData_[s + (pixelFog ? kModelCount : 0)];
      if (d.empty()) continue;
      const GLuint program = meshPrograms_[pixelFog][sh.flatFaces ? 1 : 0];
      if (program != current) {
        current = program;
        useWithView(program, viewProj_);
        uniform3(program, "uEye", eye_);
        uniform3(program, "uSunDir", sunDir_);
        uniform3(program, "uSunColor", sunColor_);
        uniform3(program, "uSkyTop", skyTop_);
        uniform3(program, "uFogColor", skyHorizon_);
        gl::Uniform1f(gl::GetUniformLocation(program, "uFogDensity"), fogDensity_);
        twoSided = gl::GetUniformLocation(program, "uTwoSided");
      }
      if (sh.twoSided) gl::Disable(GL_CULL_FACE);
      else gl::Enable(GL_CULL_FACE);
      gl::Uniform1f(twoSided, sh.twoSided ? 1.0f : 0.0f);
      sh.copies.draw(d);
    }
  }
  gl::Disable(GL_CULL_FACE);

  // The sky after the opaque shapes: the depth test leaves it only the
  // pixels they did not cover, which saves most of its shading.
  gl::DepthFunc(GL_LEQUAL);
  gl::DepthMask(GL_FALSE);
  useWithView(skyProgram_, viewProj_);
  uniform3(skyProgram_, "uTop", skyTop_);
  uniform3(skyProgram_, "uHorizon", skyHorizon_);
  uniform3(skyProgram_, "uSunColor", sunColor_);
  uniform3(skyProgram_, "uSunDir", sunDir_);
  gl::BindVertexArray(skyVao_);
  gl::DrawElementsInstanced(GL_TRIANGLES, static_cast<GLsizei>(skyBands_.second), GL_UNSIGNED_SHORT,
                            reinterpret_cast<const void*>(skyBands_.first * sizeof(uint16_t)), 1);
  if (sunInView_) {
    gl::Enable(GL_BLEND);
    gl::BlendFunc(GL_ONE, GL_ONE);
    useWithView(sunProgram_, viewProj_);
    uniform3(sunProgram_, "uSunDir", sunDir_);
    uniform3(sunProgram_, "uSunRight", sunRight_);
    uniform3(sunProgram_, "uSunUp", sunUp_);
    uniform3(sunProgram_, "uSunColor", sunColor_);
    gl::BindVertexArray(sunVao_);
    gl::DrawArrays(GL_TRIANGLE_FAN, 0, 4);
    gl::Disable(GL_BLEND);
  }

  gl::DepthMask(GL_TRUE);
  gl::DepthFunc(GL_LESS);
  // The opaque picture goes to the rasteriser now: a software one draws it
  // while this thread hands over the rest of the frame and the UI.
  gl::Flush();

  // Blob shadows and particles blend over the opaque picture.
  gl::Enable(GL_BLEND);
  gl::BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  gl::DepthMask(GL_FALSE);
  if (shadowCount_) {
    gl::Enable(GL_POLYGON_OFFSET_FILL);
    gl::PolygonOffset(-1, -2);
    useWithView(shadowProgram_, viewProj_);
    shadowQuads_.draw(shadowData_);
    gl::Disable(GL_POLYGON_OFFSET_FILL);
  }
  if (particleCount_) {
    useWithView(particleProgram_, viewProj_);
    uniform3(particleProgram_, "uCamRight", camRight_);
    uniform3(particleProgram_, "uCamUp", camUp_);
    uniform3(particleProgram_, "uEye", eye_);
    gl::Uniform1f(gl::GetUniformLocation(particleProgram_, "uFogDensity"), fogDensity_);
    uniform3(particleProgram_, "uFogColor", skyHorizon_);
    particleQuads_.draw(particleData_);
  }
  gl::DepthMask(GL_TRUE);
  gl::Disable(GL_DEPTH_TEST);
  gl::Disable(GL_BLEND);
  gl::BindVertexArray(0);
  gl::UseProgram(0);
  if (scaled) showScaledTarget();
}

// ---------------------------------------------------------------- the scene at a lower scale

bool Renderer::bindScaledTarget() {
  drawW_ = fbW_;
  drawH_ = fbH_;
  if (sceneScale_ >= 1) {
    dropScaledTarget();  // back at full: its memory is not kept for a maybe
    return false;
  }
  const int w = std::max(1, static_cast<int>(std::lround(static_cast<float>(fbW_) * sceneScale_)));
  const int h = std::max(1, static_cast<int>(std::lround(static_cast<float>(fbH_) * sceneScale_)));
  if (!sceneFbo_ || w != sceneW_ || h != sceneH_) {
    dropScaledTarget();
    gl::GenFramebuffers(1, &sceneFbo_);
    gl::GenRenderbuffers(1, &sceneColour_);
    gl::GenRenderbuffers(1, &sceneDepth_);
    gl::BindRenderbuffer(GL_RENDERBUFFER, sceneColour_);
    gl::RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
    gl::BindRenderbuffer(GL_RENDERBUFFER, sceneDepth_);
    gl::RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
    gl::BindRenderbuffer(GL_RENDERBUFFER, 0);
    gl::BindFramebuffer(GL_FRAMEBUFFER, sceneFbo_);
    gl::FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, sceneColour_);
    gl::FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, sceneDepth_);
    const bool complete = gl::CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    gl::BindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!complete) {
      dropScaledTarget();
      return false;  // drawn at full scale
    }
    sceneW_ = w;
    sceneH_ = h;
  }
  gl::BindFramebuffer(GL_FRAMEBUFFER, sceneFbo_);
  drawW_ = w;
  drawH_ = h;
  return true;
}

void Renderer::showScaledTarget() {
  gl::BindFramebuffer(GL_READ_FRAMEBUFFER, sceneFbo_);
  gl::BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  gl::BlitFramebuffer(0, 0, sceneW_, sceneH_, 0, 0, fbW_, fbH_, GL_COLOR_BUFFER_BIT, GL_LINEAR);
  gl::BindFramebuffer(GL_FRAMEBUFFER, 0);
  gl::Viewport(0, 0, fbW_, fbH_);
}

void Renderer::dropScaledTarget() {
  if (sceneFbo_) gl::DeleteFramebuffers(1, &sceneFbo_);
  if (sceneColour_) gl::DeleteRenderbuffers(1, &sceneColour_);
  if (sceneDepth_) gl::DeleteRenderbuffers(1, &sceneDepth_);
  sceneFbo_ = sceneColour_ = sceneDepth_ = 0;
  sceneW_ = sceneH_ = 0;
}

}  // namespace farm
