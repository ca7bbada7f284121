// How finely the renderer works out colour where it blends between
// vertices instead of working it out at every pixel: the sky's dome and fog
// per vertex, each against the colour worked out exactly; and what it leaves
// undrawn because the ground hides it: the sky below the horizon, the land
// under a level's field.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "frontend/renderer.h"

using namespace farm;

namespace {

Vec3 clamp01(Vec3 c) { return {std::clamp(c.x, 0.0f, 1.0f), std::clamp(c.y, 0.0f, 1.0f), std::clamp(c.z, 0.0f, 1.0f)}; }

float steps(Vec3 a, Vec3 b) {
  Vec3 d = clamp01(a) - clamp01(b);
  return 255 * std::max({std::fabs(d.x), std::fabs(d.y), std::fabs(d.z)});
}

// The ten levels' skies: top, horizon, sun colour.
struct Sky {
  Vec3 top, horizon, sunColor;
};
const Sky kLevelSkies[] = {
    {{0.33f, 0.55f, 0.92f}, {0.78f, 0.87f, 0.96f}, {1, 0.95f, 0.85f}},
    {{0.36f, 0.4f, 0.48f}, {0.6f, 0.63f, 0.68f}, {0.75f, 0.75f, 0.75f}},
    {{0.28f, 0.5f, 0.95f}, {0.85f, 0.9f, 0.98f}, {1, 0.96f, 0.85f}},
    {{0.48f, 0.52f, 0.58f}, {0.7f, 0.72f, 0.74f}, {0.8f, 0.8f, 0.78f}},
    {{0.45f, 0.6f, 0.88f}, {0.95f, 0.85f, 0.68f}, {1, 0.85f, 0.6f}},
    {{0.3f, 0.52f, 0.92f}, {0.8f, 0.88f, 0.97f}, {1, 0.95f, 0.85f}},
    {{0.38f, 0.58f, 0.9f}, {0.9f, 0.88f, 0.8f}, {1, 0.93f, 0.8f}},
    {{0.42f, 0.5f, 0.62f}, {0.72f, 0.76f, 0.8f}, {0.9f, 0.88f, 0.8f}},
    {{0.4f, 0.6f, 0.9f}, {0.96f, 0.9f, 0.72f}, {1, 0.92f, 0.7f}},
    {{0.5f, 0.62f, 0.86f}, {0.98f, 0.8f, 0.6f}, {1, 0.8f, 0.55f}},
};
// The game's sun, and a low one whose glow reaches below the horizon.
const Vec3 kSuns[] = {{-0.35f, 0.8f, -0.5f}, {1, 0.18f, 0.3f}};

}  // namespace

TEST(SkyDome, BlendsWithinOneStepOf255OfTheColourWorkedOutPerDirection) {
  const SkyDome dome = makeSkyDome();
  ASSERT_EQ(dome.indices.size() % 3, 0u);
  for (const Sky &sky : kLevelSkies)
    for (Vec3 sunDir : kSuns) {
      SCOPED_TRACE(testing::Message() << "sky with top " << sky.top.x << " " << sky.top.y << " " << sky.top.z
                                      << ", sun " << sunDir.x << " " << sunDir.y << " " << sunDir.z);
      const Vec3 sun = sunDir.normalized();
      auto colour = [&](Vec3 dir) { return skyDomeColour(dir.normalized(), sky.top, sky.horizon, sky.sunColor, sun); };
      float worst = 0;
      for (size_t t = 0; t < dome.indices.size(); t += 3) {
        const Vec3 p[3] = {dome.dirs[dome.indices[t]], dome.dirs[dome.indices[t + 1]], dome.dirs[dome.indices[t + 2]]};
        const Vec3 c[3] = {colour(p[0]), colour(p[1]), colour(p[2])};
        // The rasteriser blends linearly across the flat triangle in space.
        constexpr int n = 8;
        for (int i = 0; i <= n; ++i)
          for (int j = 0; i + j <= n; ++j) {
            float u = static_cast<float>(i) / n, v = static_cast<float>(j) / n, w = 1 - u - v;
            Vec3 at = p[0] * w + p[1] * u + p[2] * v;
            worst = std::max(worst, steps(c[0] * w + c[1] * u + c[2] * v, colour(at)));
          }
      }
      EXPECT_LE(worst, 1.0f);
    }
}

TEST(SkyDome, LeavesNoDirectionUncovered) {
  const SkyDome dome = makeSkyDome();
  // Directions spread over the sphere (a spiral), the poles and the horizon
  // included: each must pass through one of the dome's triangles.
  std::vector<Vec3> dirs = {{0, 1, 0}, {0, -1, 0}, {1, 0, 0}, {0.3f, 0.0001f, -0.95f}};
  for (int k = 0; k < 400; ++k) {
    float y = 1 - 2 * (k + 0.5f) / 400, r = std::sqrt(1 - y * y), a = 2.39996f * k;
    dirs.push_back({r * std::cos(a), y, r * std::sin(a)});
  }
  for (Vec3 d : dirs) {
    bool hit = false;
    for (size_t t = 0; t < dome.indices.size() && !hit; t += 3) {
      const Vec3 a = dome.dirs[dome.indices[t]], b = dome.dirs[dome.indices[t + 1]], c = dome.dirs[dome.indices[t + 2]];
      // The ray from the eye along d crosses the triangle: d lies on the
      // inner side of the three planes through the eye and each edge.
      Vec3 n = cross(b - a, c - a);
      float s = dot(n, a) > 0 ? 1.0f : -1.0f;
      const float slack = -1e-6f;
      hit = dot(d, n) * s > 0 && dot(cross(a, b), d) * s >= slack && dot(cross(b, c), d) * s >= slack &&
            dot(cross(c, a), d) * s >= slack;
    }
    EXPECT_TRUE(hit) << d.x << " " << d.y << " " << d.z;
  }
}

TEST(FogPerVertex, HoldsOnlyWhereTheBlendStaysWithinTheLimit) {
  struct Case {
    const char *what;
    float density, size, distance;
    bool holds;
  } cases[] = {
      {"a sack beside the camera", 0.004f, 1, 2, true},
      {"a tractor ahead", 0.004f, 4, 8, true},
      {"a fence post far off", 0.004f, 0.4f, 150, true},
      {"a barn far across the fields", 0.004f, 20, 300, true},
      {"a barn across the yard", 0.004f, 20, 60, false},
      {"the ground under the camera", 0.004f, 400, 1, false},
      {"a road running off to the horizon", 0.004f, 200, 20, false},
      {"a large shape the camera stands in", 0.004f, 10, 0, false},
      {"no fog", 0, 400, 1, true},
  };
  for (const Case &c : cases) EXPECT_EQ(fogPerVertexHolds(c.density, c.size, c.distance), c.holds) << c.what;
}

TEST(FogPerVertex, WhereItHoldsTheBlendedFogStaysWithinTheLimitOfTheTrueFog) {
  // The worst edge: `size` long, square to the view, its middle `distance`
  // away, blended between its ends against the fog worked out along it.
  int held = 0;
  for (float density : {0.002f, 0.004f, 0.02f})
    for (float size : {0.5f, 2.0f, 8.0f, 30.0f, 120.0f})
      for (float distance : {0.5f, 3.0f, 15.0f, 80.0f, 400.0f}) {
        if (!fogPerVertexHolds(density, size, distance)) continue;
        ++held;
        auto fog = [&](float d) { return 1 - std::exp(-density * d); };
        const float end = std::hypot(distance, size / 2);
        float worst = 0;
        for (int i = 0; i <= 64; ++i) {
          float x = (static_cast<float>(i) / 64 - 0.5f) * size;
          worst = std::max(worst, std::fabs(fog(end) - fog(std::hypot(distance, x))));
        }
        EXPECT_LE(worst, kFogStrayLimit) << density << " " << size << " " << distance;
      }
  EXPECT_GT(held, 20);  // the check above ran on most of the table
}

TEST(SkyDome, DrawsEveryBandAViewCanSeeAndLeavesOutTheRest) {
  const SkyDome dome = makeSkyDome();
  const float aspect = 16.0f / 9;
  auto turned = [](float pitchDeg, float yawDeg, float rollDeg) {
    return Quat::angleAxis(yawDeg, {0, 1, 0}) * Quat::angleAxis(pitchDeg, {1, 0, 0}) * Quat::angleAxis(rollDeg, {0, 0, 1});
  };
  struct Case {
    const char* what;
    float pitch, yaw, roll, fovY;
  } cases[] = {
      {"level, as behind a tractor", 10, 0, 0, 60}, {"level and wide", 0, 140, 0, 90}, {"rolled", 5, 30, 35, 60},
      {"looking up", -75, 20, 0, 60},               {"straight up", -90, 0, 0, 60},   {"straight down", 90, 0, 0, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    view::ViewSetup vs;
    vs.eye = {3, 2, -4};
    vs.rot = turned(c.pitch, c.yaw, c.roll);
    vs.fovY = c.fovY;
    const view::Frustum f =
        view::frustumOf(view::perspective(vs.fovY, aspect, vs.nearPlane, vs.farPlane) * view::lookFrom(vs.eye, vs.rot));
    auto [low, high] = viewHeights(vs, aspect, f);
    auto [first, count] = dome.indicesBetween(low - 1, high + 1);
    // A triangle is seen when a point of it passes the view's planes (its
    // corners and middle, placed out along their directions).
    for (size_t t = 0; t < dome.indices.size(); t += 3) {
      const Vec3 a = dome.dirs[dome.indices[t]], b = dome.dirs[dome.indices[t + 1]], d = dome.dirs[dome.indices[t + 2]];
      bool seen = false;
      for (Vec3 p : {a, b, d, (a + b + d) * (1.0f / 3)})
        seen = seen || view::boxInFrustum(f, vs.eye + p.normalized() * (0.5f * vs.farPlane), {0, 0, 0});
      if (seen) {
        EXPECT_TRUE(t >= first && t < first + count) << "triangle " << t / 3;
      }
    }
    EXPECT_LT(count, dome.indices.size());  // no view sees all round
  }
}

TEST(SkyDome, LeavesOutOnlyBandsTheGroundCoversInEveryDirection) {
  const SkyDome dome = makeSkyDome();
  const float aspect = 16.0f / 9;
  // A field 400 m across, turned a little, and a slab that leans.
  const GroundTop field{{10, 0, -20}, Quat::angleAxis(25, {0, 1, 0}) * Vec3{200, 0, 0},
                        Quat::angleAxis(25, {0, 1, 0}) * Vec3{0, 0, 200}};
  const GroundTop slab{{0, 1, 0}, Quat::angleAxis(3, {0, 0, 1}) * Vec3{30, 0, 0}, {0, 0, 20}};
  struct Case {
    const char* what;
    Vec3 eye;
    float pitch, yaw, farPlane;
    GroundTop top;
    bool covers;  // whether some band is left out
  } cases[] = {
      {"behind a tractor on the field", {5, 4, 0}, 12, 30, 1000, field, true},
      {"high above the field", {0, 60, 10}, 40, -70, 1000, field, true},
      {"far plane short of the field's edge", {5, 4, 0}, 12, 30, 80, field, true},
      {"near the field's edge", {150, 3, 120}, 5, 200, 1000, field, true},
      {"over the leaning slab", {2, 4, 3}, 20, 0, 500, slab, true},
      {"beside the field", {400, 4, 0}, 12, 270, 1000, field, false},
      {"under the field", {5, -3, 0}, -10, 0, 1000, field, false},
      {"the near plane dipping under it", {5, 0.05f, 0}, 60, 0, 1000, field, false},
      {"far plane shorter than the drop", {0, 60, 10}, 40, 0, 50, field, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    view::ViewSetup vs;
    vs.eye = c.eye;
    vs.rot = Quat::angleAxis(c.yaw, {0, 1, 0}) * Quat::angleAxis(c.pitch, {1, 0, 0});
    vs.farPlane = c.farPlane;
    const float cut = groundCoversBelow(vs, aspect, std::span<const GroundTop>(&c.top, 1));
    auto [first, count] = dome.indicesBetween(cut, 90);
    EXPECT_EQ(first > 0, c.covers) << "cut at " << cut;
    // Every direction in a band left out meets the top between the near
    // and far planes: the corners and inner points of each such triangle.
    const Vec3 n = cross(c.top.halfZ, c.top.halfX).normalized();
    const Vec3 f = vs.rot * Vec3{0, 0, 1}, r = vs.rot * Vec3{1, 0, 0}, u = vs.rot * Vec3{0, 1, 0};
    const float tanV = std::tan(vs.fovY * 0.5f * 3.14159265f / 180), tanH = tanV * aspect;
    int inView = 0;
    for (size_t t = 0; t < first; t += 3) {
      const Vec3 a = dome.dirs[dome.indices[t]], b = dome.dirs[dome.indices[t + 1]], d = dome.dirs[dome.indices[t + 2]];
      for (Vec3 w : {Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}, Vec3{1, 1, 1}, Vec3{4, 1, 1}, Vec3{1, 4, 1}, Vec3{1, 1, 4}}) {
        const Vec3 ray = (a * w.x + b * w.y + d * w.z).normalized();
        const float along = dot(ray, n);
        ASSERT_NE(along, 0.0f);
        const Vec3 hit = vs.eye + ray * (dot(c.top.centre - vs.eye, n) / along);
        const Vec3 off = hit - c.top.centre;
        EXPECT_LE(std::fabs(dot(off, c.top.halfX)) / dot(c.top.halfX, c.top.halfX), 1.0f) << "triangle " << t / 3;
        EXPECT_LE(std::fabs(dot(off, c.top.halfZ)) / dot(c.top.halfZ, c.top.halfZ), 1.0f) << "triangle " << t / 3;
        EXPECT_GT(dot(hit - vs.eye, ray), 0.0f);
        // Where the ray is in view, the top is drawn there: between the planes.
        const float ahead = dot(ray, f);
        if (ahead > 0 && std::fabs(dot(ray, r)) <= tanH * ahead && std::fabs(dot(ray, u)) <= tanV * ahead) {
          const float depth = dot(hit - vs.eye, f);
          EXPECT_GT(depth, vs.nearPlane);
          EXPECT_LT(depth, vs.farPlane);
          ++inView;
        }
      }
    }
    if (c.covers) {
      EXPECT_GT(inView, 0);  // the view sees some of what was left out
    }
  }
}

TEST(SkyDome, TheHighestCutOfSeveralTopsHolds) {
  view::ViewSetup vs;
  vs.eye = {0, 5, 0};
  vs.rot = Quat::angleAxis(10, {1, 0, 0});
  const GroundTop small{{0, 0, 0}, {20, 0, 0}, {0, 0, 20}}, large{{0, 0, 0}, {300, 0, 0}, {0, 0, 300}};
  const GroundTop both[] = {small, large};
  const float bySmall = groundCoversBelow(vs, 16.0f / 9, std::span<const GroundTop>(&small, 1));
  const float byLarge = groundCoversBelow(vs, 16.0f / 9, std::span<const GroundTop>(&large, 1));
  EXPECT_LT(bySmall, byLarge);
  EXPECT_EQ(groundCoversBelow(vs, 16.0f / 9, both), byLarge);
  EXPECT_EQ(groundCoversBelow(vs, 16.0f / 9, {}), -90.0f);
}

TEST(LandUnderTheField, PiecesCoverAllButTheHoleAndNoSeamFallsBetweenThem) {
  const LevelRect land{-900, 900, -900, 900, -0.02f};
  struct Case {
    const char* what;
    LevelRect hole;
    size_t pieces;
  } cases[] = {
      {"in the middle", {-200, 180, -150, 210, land.y}, 4},
      {"against one edge", {-900, 180, -150, 210, land.y}, 3},
      {"in a corner", {-900, 180, 300, 900, land.y}, 2},
      {"all of it", land, 0},
      {"none", {0, 0, 0, 0, land.y}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<LevelRect> pieces = piecesAround(land, c.hole);
    EXPECT_EQ(pieces.size(), c.pieces);
    auto strictlyIn = [](const LevelRect& r, float x, float z) {
      return x > r.minX && x < r.maxX && z > r.minZ && z < r.maxZ;
    };
    // Points on a grid through the seams and the hole's edges: each outside
    // the hole lies inside some piece, not on its edge; none inside the hole
    // lies in any piece.
    std::vector<float> xs{-899.5f, -350, 899.5f}, zs{-899.5f, 0, 899.5f};
    if (!c.hole.empty())
      for (float d : {-0.5f, 0.0f, 0.5f}) {
        xs.insert(xs.end(), {c.hole.minX + d, c.hole.maxX + d, 0.5f * (c.hole.minX + c.hole.maxX) + d});
        zs.insert(zs.end(), {c.hole.minZ + d, c.hole.maxZ + d, 0.5f * (c.hole.minZ + c.hole.maxZ) + d});
      }
    for (float x : xs)
      for (float z : zs) {
        if (!strictlyIn(land, x, z)) continue;
        const bool inHole = !c.hole.empty() && x >= c.hole.minX && x <= c.hole.maxX && z >= c.hole.minZ && z <= c.hole.maxZ;
        bool covered = false;
        for (const LevelRect& p : pieces) {
          covered = covered || strictlyIn(p, x, z);
          EXPECT_FALSE(inHole && strictlyIn(p, x, z)) << x << ", " << z;
          EXPECT_EQ(p.y, land.y);
        }
        if (!inHole && !(x == c.hole.minX || x == c.hole.maxX || z == c.hole.minZ || z == c.hole.maxZ)) {
          EXPECT_TRUE(covered) << x << ", " << z;
        }
      }
  }
}

TEST(LandUnderTheField, LeavesOutOnlyWhatTheFieldHidesFromTheView) {
  const float aspect = 16.0f / 9;
  const LevelRect land{-900, 900, -900, 900, -0.02f};
  const LevelRect field{-180, 180, -180, 180, 0}, yard{150, 170, -40, 40, 0.05f};
  struct Case {
    const char* what;
    Vec3 eye;
    float pitch, yaw;
    std::vector<LevelRect> uppers;
    bool hides;
  } cases[] = {
      {"behind a tractor on the field", {5, 4, 0}, 12, 30, {field}, true},
      {"near the field's edge, looking along it", {170, 3, 0}, 8, 0, {field}, true},
      {"looking down from high up", {0, 80, 0}, 70, 0, {field}, true},
      {"beside the field", {300, 4, 0}, 12, 270, {field}, false},
      {"under the field", {5, -0.01f, 0}, 0, 0, {field}, false},
      {"the near plane dipping under the field", {5, 0.03f, 0}, 60, 0, {field}, false},
      {"over a yard too, which is higher but smaller", {160, 4, 0}, 12, 0, {yard, field}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    view::ViewSetup vs;
    vs.eye = c.eye;
    vs.rot = Quat::angleAxis(c.yaw, {0, 1, 0}) * Quat::angleAxis(c.pitch, {1, 0, 0});
    const LevelRect hole = hiddenPartOf(land, c.uppers, vs, aspect);
    ASSERT_EQ(!hole.empty(), c.hides);
    if (hole.empty()) continue;
    EXPECT_EQ(hole.y, land.y);
    // The largest part hidden: here always the field's.
    EXPECT_LT(hole.minX, field.minX + 10);
    EXPECT_GT(hole.maxX, field.maxX - 10);
    // Rays of the view that meet the land inside the hole meet the field
    // first, inside it and beyond the near plane.
    const Vec3 f = vs.rot * Vec3{0, 0, 1}, r = vs.rot * Vec3{1, 0, 0}, u = vs.rot * Vec3{0, 1, 0};
    const float tanV = std::tan(vs.fovY * 0.5f * 3.14159265f / 180), tanH = tanV * aspect;
    int met = 0;
    for (int i = 0; i <= 64; ++i)
      for (int j = 0; j <= 36; ++j) {
        const float sx = -1 + 2 * static_cast<float>(i) / 64, sy = -1 + 2 * static_cast<float>(j) / 36;
        const Vec3 ray = (f + r * (sx * tanH) + u * (sy * tanV)).normalized();
        if (ray.y >= 0) continue;
        const Vec3 onLand = vs.eye + ray * ((land.y - vs.eye.y) / ray.y);
        if (onLand.x <= hole.minX || onLand.x >= hole.maxX || onLand.z <= hole.minZ || onLand.z >= hole.maxZ) continue;
        const Vec3 onField = vs.eye + ray * ((field.y - vs.eye.y) / ray.y);
        EXPECT_GT(onField.x, field.minX);
        EXPECT_LT(onField.x, field.maxX);
        EXPECT_GT(onField.z, field.minZ);
        EXPECT_LT(onField.z, field.maxZ);
        EXPECT_GT(dot(onField - vs.eye, f), vs.nearPlane);
        ++met;
      }
    EXPECT_GT(met, 0);
  }
}
