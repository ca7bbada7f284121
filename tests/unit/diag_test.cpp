// Frame-rate counter and camera orbit.
#include <gtest/gtest.h>

#include "game/diag/camera_rotate.h"
#include "game/diag/fps_counte.h"
#include "game/register.h"
#include "platform/core/engine.h"
#include "platform/scene_io/loader.h"

using namespace farm;

namespace {

// Uses the real platform and game types, registered before each test, on an engine without a
// scene.
struct DiagTest : ::testing::Test {
  void SetUp() override {
    registerPlatformTypes();
    registerGameTypes();
  }
  void frames(int n, double dt = 1.0 / 60) {
    for (int i = 0; i < n; ++i) engine.step(dt);
  }
  // The text is added before the object is shown, so the counter finds it from its first hook on.
  FPS_COUNTE& counter() {
    Object& o = engine.createObject("fps", nullptr, false);
    o.add<Text>();
    auto& c = o.add<FPS_COUNTE>();
    o.setActive(true);
    return c;
  }
  // Target and speed are set while the camera is hidden, so its start already sees them. A null
  // target leaves the reference empty.
  CameraRotate& orbit(Object* target, float speedMod) {
    Object& cam = engine.createObject("cam", nullptr, false);
    cam.setPosition({10, 2, 0});
    auto& r = cam.add<CameraRotate>();
    if (target) r.target = Ref<Object>(target);
    r.speedMod = speedMod;
    cam.setActive(true);
    return r;
  }
  Engine engine;
};

}  // namespace

TEST_F(DiagTest, ThirtyFramesInAPeriodShowSixtyFps) {
  FPS_COUNTE& c = counter();
  frames(32);  // the first period closes
  frames(30);  // a full period of 30 frames at 1/60 s
  // The 30 frames fill half a second, and the count is doubled to give frames per second.
  EXPECT_EQ(c.m_CurrentFps, 60);
  EXPECT_EQ(c.object().get<Text>()->text, "60 FPS");
}

TEST_F(DiagTest, AfterAStallTheBoundaryLagsAndEachFrameShowsTwoFps) {
  FPS_COUNTE& c = counter();
  frames(62);
  int before = c.m_FpsAccumulator;
  engine.step(3.0);  // a three-second stall
  // The stalled frame counts itself and closes the period, hence one more than before, doubled.
  // The boundary then moves on by a single half second, so each of the next frames closes another
  // period holding one frame: 2 FPS.
  EXPECT_EQ(c.m_CurrentFps, 2 * (before + 1));
  for (int i = 0; i < 4; ++i) {
    frames(1);
    EXPECT_EQ(c.object().get<Text>()->text, "2 FPS") << "frame " << i;
  }
}

TEST_F(DiagTest, CounterKeepsMeasuringWhileTheGameIsPaused) {
  FPS_COUNTE& c = counter();
  // Game time stands still here, so the counter has to measure real time.
  engine.setTimeScale(0);
  frames(62);
  EXPECT_EQ(c.m_CurrentFps, 60);
}

TEST_F(DiagTest, OrbitRateFollowsSpeedMod) {
  struct Case {
    float speedMod;
    float degreesAfterOneSecond;  // about +Y, seen from above
  } cases[] = {{1, 20}, {2, 40}, {-1, -20}};
  for (const Case& k : cases) {
    Object& target = engine.createObject("target");
    CameraRotate& r = orbit(&target, k.speedMod);
    frames(1);  // start: faces the centre
    Vec3 start = r.object().position();
    frames(60);
    Vec3 end = r.object().position();
    // Angles run from +z towards +x: the start is near 90 degrees and the ends stay between about
    // 50 and 130, clear of the jump at 180.
    float a0 = std::atan2(start.x, start.z), a1 = std::atan2(end.x, end.z);
    EXPECT_NEAR((a1 - a0) * kRadToDeg, k.degreesAfterOneSecond, 0.5f) << k.speedMod;
    // the camera keeps facing the centre as it turns
    Vec3 toCentre = (r.point - end).normalized();
    EXPECT_GT(dot(r.object().forward(), toCentre), 0.99f);
    r.object().destroy();
    target.destroy();
    frames(1);
  }
}

TEST_F(DiagTest, OrbitWithoutTargetCirclesTheOriginWithoutTurning) {
  CameraRotate& r = orbit(nullptr, 1);
  std::vector<std::string> errors;
  engine.log().addListener([&](LogLevel l, const std::string& t) {
    if (l == LogLevel::Error) errors.push_back(t);
  });
  frames(1);
  Quat facing = r.object().rotation();
  // At 20 degrees a second a full circle takes 18 s, so a quarter is 4.5 s or 270 frames. It takes
  // (10, 2, 0) to about (0, 2, -10).
  frames(18 * 60 / 4);  // a quarter circle
  EXPECT_TRUE(errors.empty());
  EXPECT_NEAR(r.point.x, 0, 1e-6);
  EXPECT_NEAR(r.object().position().length(), Vec3(10, 2, 0).length(), 1e-2);
  EXPECT_NEAR(r.object().position().z, -10, 0.2);
  // turned with the orbit only: a quarter turn from where it faced
  float turned = std::acos(std::min(1.0f, std::abs(dot(facing * Vec3{0, 0, 1}, r.object().forward()))));
  EXPECT_NEAR(turned * kRadToDeg, 90, 1);
}

TEST_F(DiagTest, OrbitStopsWhileThePauseHoldsGameTime) {
  Object& target = engine.createObject("target");
  CameraRotate& r = orbit(&target, 1);
  frames(1);
  engine.setTimeScale(0);
  Vec3 p = r.object().position();
  // A second of real time at scale 0 must not move the camera.
  frames(60);
  EXPECT_NEAR(distance(p, r.object().position()), 0, 1e-5);
}
