// What the renderer leaves out of a frame and how finely it draws what is
// left: the view's frustum, sizes on screen and the round shapes' levels of
// detail, and the frame gathering that uses them.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>

#include "frontend/renderer.h"
#include "frontend/scene_scan.h"
#include "frontend/view_math.h"
#include "game/register.h"
#include "platform/core/engine.h"
#include "platform/media/media.h"
#include "platform/scene_io/loader.h"

using namespace farm;

namespace {

constexpr float kAspect = 16.0f / 9;

// A camera at the origin looking along +Z, 60 degrees tall, 0.1 to 100.
view::Mat4 aheadViewProj() {
  return view::perspective(60, kAspect, 0.1f, 100) * view::lookFrom({0, 0, 0}, Quat{});
}

}  // namespace

TEST(Frustum, KeepsWhatTouchesTheViewAndDropsWhatLiesWhollyOutside) {
  const view::Frustum f = view::frustumOf(aheadViewProj());
  // At 10 ahead the view reaches tan(30 deg) * 10 = 5.77 up and 10.26 to the side.
  struct Case {
    const char* what;
    Vec3 centre, half;
    bool seen;
  } cases[] = {
      {"straight ahead", {0, 0, 10}, {0.5f, 0.5f, 0.5f}, true},
      {"behind the camera", {0, 0, -10}, {0.5f, 0.5f, 0.5f}, false},
      {"beyond the far plane", {0, 0, 101}, {0.5f, 0.5f, 0.5f}, false},
      {"reaching back over the far plane", {0, 0, 100.4f}, {0.5f, 0.5f, 0.5f}, true},
      {"closer than the near plane", {0, 0, 0.04f}, {0.01f, 0.01f, 0.01f}, false},
      {"past the right edge", {12, 0, 10}, {0.5f, 0.5f, 0.5f}, false},
      {"straddling the right edge", {10.5f, 0, 10}, {0.5f, 0.5f, 0.5f}, true},
      {"past the left edge", {-12, 0, 10}, {0.5f, 0.5f, 0.5f}, false},
      {"above the top", {0, 7, 10}, {0.5f, 0.5f, 0.5f}, false},
      {"below the bottom, but tall enough to reach in", {0, -8, 10}, {0.5f, 3, 0.5f}, true},
      {"a ground piece round the camera", {0, -1, 0}, {50, 0.1f, 50}, true},
  };
  for (const auto& c : cases) EXPECT_EQ(view::boxInFrustum(f, c.centre, c.half), c.seen) << c.what;
}

TEST(Frustum, AgreesWithTheProjectionOnPointsAllAroundATurnedCamera) {
  const Vec3 eye{3, 2, -4};
  const Quat rot = Quat::euler(15, 40, 0);
  const view::Mat4 vp = view::perspective(50, kAspect, 0.5f, 60) * view::lookFrom(eye, rot);
  const view::Frustum f = view::frustumOf(vp);
  int inside = 0, outside = 0;
  for (float x = -70; x <= 70; x += 3.5f)
    for (float y = -30; y <= 30; y += 3.5f)
      for (float z = -70; z <= 70; z += 3.5f) {
        const Vec3 p = eye + Vec3{x, y, z};
        float w = 0;
        const Vec3 ndc = view::transformPoint(vp, p, &w);
        const float edge = std::max({std::fabs(ndc.x), std::fabs(ndc.y), std::fabs(ndc.z)});
        const bool in = w > 0 && edge < 1;
        if (w > 0 && std::fabs(edge - 1) < 0.02f) continue;  // too near an edge to call
        EXPECT_EQ(view::boxInFrustum(f, p, {1e-4f, 1e-4f, 1e-4f}), in) << p.x << " " << p.y << " " << p.z;
        (in ? inside : outside)++;
      }
  EXPECT_GT(inside, 50);  // the grid reached both sides of every plane
  EXPECT_GT(outside, 50);
}

TEST(ScreenSize, IsTheProjectedRadiusInPixels) {
  // 90 degrees tall over 720 pixels: at distance 10, one unit is 36 pixels.
  EXPECT_NEAR(view::screenRadius(1, 10, 90, 720), 36, 1e-3);
  EXPECT_NEAR(view::screenRadius(2, 10, 90, 720), 72, 1e-3);
  EXPECT_NEAR(view::screenRadius(1, 20, 90, 720), 18, 1e-3);
  // The projection agrees: the top of a sphere ahead lands that many pixels up.
  const view::Mat4 vp = view::perspective(60, kAspect, 0.1f, 100) * view::lookFrom({0, 0, 0}, Quat{});
  const float ndcY = view::transformPoint(vp, {0, 1.5f, 30}).y;
  EXPECT_NEAR(view::screenRadius(1.5f, 30, 60, 720), ndcY * 360, 0.05f);
  EXPECT_GT(view::screenRadius(1, 0.5f, 60, 720), 1e6f);  // the camera is inside it
}

TEST(RoundDetail, TheCoarsestMeshWhoseOutlineStaysWithinThreeQuartersOfAPixel) {
  const int segments[] = {16, 10, 6};  // finest first
  auto stray = [&](size_t level, float px) {
    return px * (1 - std::cos(3.14159265f / static_cast<float>(segments[level])));
  };
  struct Case {
    float px;
    size_t level;
  } cases[] = {{0.5f, 2}, {4, 2}, {6, 1}, {14, 1}, {16, 0}, {40, 0}, {500, 0}};
  for (const auto& c : cases) {
    const size_t got = roundDetailFor(c.px, segments);
    EXPECT_EQ(got, c.level) << c.px << " px";
    if (got > 0) {
      EXPECT_LE(stray(got, c.px), kOutlinePx) << c.px << " px";
    }
    if (got + 1 < std::size(segments)) {
      EXPECT_GT(stray(got + 1, c.px), kOutlinePx) << c.px << " px";
    }
  }
}

TEST(FrameGathering, LeavesOutWhatTheCameraCannotSeeAndDrawsFarRoundShapesCoarser) {
  registerPlatformTypes();
  registerGameTypes();
  Engine e;
  Object& cam = e.createObject("Camera", nullptr, false);
  cam.add<Camera>();  // at the origin looking along +Z
  Object& ground = e.createObject("Ground", nullptr, false);
  ground.mesh.shape = MeshDesc::Shape::Box;
  ground.mesh.size = {200, 0.2f, 200};
  ground.setLocalPosition({0, -1.1f, 0});
  Object& behind = e.createObject("BehindTheCamera", nullptr, false);
  behind.mesh.shape = MeshDesc::Shape::Box;
  behind.setLocalPosition({0, -0.5f, -8});
  Object& ball = e.createObject("Ball", nullptr, false);
  ball.mesh.shape = MeshDesc::Shape::Sphere;
  for (Object* o : {&cam, &ground, &behind, &ball}) o->setActive(true);

  Renderer r;
  SceneScan scan;
  auto frame = [&] {
    scan.collect(e);
    r.prepare(e, scan, 1280, 720, 1.0f / 60);
  };
  ball.setLocalPosition({0, -0.5f, 3});
  frame();
  EXPECT_EQ(r.instanceCount(), 2u);  // the ground and the ball
  EXPECT_EQ(r.culledCount(), 1u);    // the box behind
  EXPECT_EQ(r.shadowCount(), 1u);    // the ball's: the box behind casts one out of view
  const size_t near = r.triangleCount();

  ball.setLocalPosition({0, -0.5f, 90});
  frame();
  EXPECT_EQ(r.instanceCount(), 2u);
  EXPECT_LT(r.triangleCount(), near);  // the same ball, far off, in fewer pieces

  cam.setLocalRotation(Quat::euler(0, 180, 0));  // turned round: the box is in view, the ball is not
  frame();
  EXPECT_EQ(r.instanceCount(), 2u);
  EXPECT_EQ(r.culledCount(), 1u);
  EXPECT_NEAR(r.viewProj().at(3, 2), -1, 1e-5);  // clip w is the depth along -Z

  // A deeper camera, shown and enabled, is the one looked through.
  Object& second = e.createObject("CutSceneCamera", nullptr, false);
  second.add<Camera>().depth = 1;
  second.setActive(true);
  frame();
  EXPECT_NEAR(r.viewProj().at(3, 2), 1, 1e-5);  // looking along +Z again
  second.get<Camera>()->setEnabled(false);
  frame();
  EXPECT_NEAR(r.viewProj().at(3, 2), -1, 1e-5);
}
