// Drawing between fixed steps: the renderer's read of placements blends from
// where each object stood before the last step to where it stands now, and
// draws where it stands whatever was made, put or left unmoved since.
#include <gtest/gtest.h>

#include <cmath>

#include "frontend/renderer.h"
#include "frontend/scene_scan.h"
#include "frontend/step_blend.h"
#include "platform/core/engine.h"
#include "platform/media/media.h"
#include "platform/scene_io/loader.h"

using namespace farm;

namespace {

// Degrees between two rotations.
float degreesBetween(Quat a, Quat b) {
  const float d = std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w);
  return 2 * std::acos(std::min(1.0f, d)) * 57.29578f;
}

struct Scene {
  Engine e;
  SceneScan scan;
  std::vector<const Object*> drawn;
  Object& box(const char* name, Vec3 at) {
    Object& o = e.createObject(name, nullptr, true);
    o.mesh.shape = MeshDesc::Shape::Box;
    o.setLocalPosition(at);
    return o;
  }
  const std::vector<const Object*>& objects() {
    scan.collect(e);
    drawnObjects(scan, drawn);
    return drawn;
  }
  size_t indexOf(const Object& o) {
    objects();
    return static_cast<size_t>(std::find(drawn.begin(), drawn.end(), &o) - drawn.begin());
  }
};

}  // namespace

TEST(StepBlend, DrawsPartOfTheWayFromTheLastStepToNow) {
  registerPlatformTypes();
  Scene s;
  Object& car = s.box("Car", {0, 0.5f, 0});
  car.setLocalRotation(Quat::euler(0, 0, 0));
  StepBlend blend;
  blend.keep(s.objects());
  // The step: the car drives 0.4 m on and turns 10 degrees.
  car.setLocalPosition({0, 0.5f, 0.4f});
  car.setLocalRotation(Quat::euler(0, 10, 0));
  const size_t at = s.indexOf(car);
  struct Case {
    float phase;
    float z, yaw;
  } cases[] = {{0, 0, 0}, {0.25f, 0.1f, 2.5f}, {0.5f, 0.2f, 5}, {0.75f, 0.3f, 7.5f}, {1, 0.4f, 10}};
  for (const Case& c : cases) {
    blend.setPhase(c.phase);
    const Placement p = blend.at(car, at);
    EXPECT_NEAR(p.pos.z, c.z, 1e-5f) << "phase " << c.phase;
    EXPECT_NEAR(p.pos.y, 0.5f, 1e-5f);
    EXPECT_NEAR(degreesBetween(p.rot, Quat::euler(0, 0, 0)), c.yaw, 0.05f) << "phase " << c.phase;
    EXPECT_NEAR(degreesBetween(p.rot, Quat::euler(0, 10, 0)), 10 - c.yaw, 0.05f) << "phase " << c.phase;
  }
  // Nothing kept: drawn where it stands.
  blend.clear();
  blend.setPhase(0.5f);
  EXPECT_NEAR(blend.at(car, at).pos.z, 0.4f, 1e-6f);
}

TEST(StepBlend, WhatWasMadePutOrLeftSinceTheStepIsDrawnWhereItStands) {
  registerPlatformTypes();
  Scene s;
  Object& still = s.box("Still", {3, 0, 3});
  Object& teleported = s.box("Teleported", {0, 0, 0});
  Object& popped = s.box("Popped", {-3, 0, 0});
  Object& flipped = s.box("Flipped", {-6, 0, 0});
  Object& child = s.box("Wheel", {1, 0, 0});
  Object& parent = s.box("Trailer", {10, 0, 0});
  child.setParent(&parent, false);
  StepBlend blend;
  blend.keep(s.objects());
  teleported.setLocalPosition({40, 0, -30});        // sent back to the start
  popped.setLocalScale({3, 3, 3});                  // grown at once
  flipped.setLocalRotation(Quat::euler(0, 180, 0));  // turned round at once
  parent.setLocalPosition({10, 0, 1});              // the wheel moves with its trailer
  Object& made = s.box("Made", {5, 0, 5});
  blend.setPhase(0.5f);
  EXPECT_NEAR(blend.at(still, s.indexOf(still)).pos.x, 3, 1e-6f);
  EXPECT_NEAR(blend.at(teleported, s.indexOf(teleported)).pos.x, 40, 1e-6f);
  EXPECT_NEAR(blend.at(popped, s.indexOf(popped)).scale.x, 3, 1e-6f);
  EXPECT_LT(degreesBetween(blend.at(flipped, s.indexOf(flipped)).rot, Quat::euler(0, 180, 0)), 0.01f);
  EXPECT_NEAR(blend.at(made, s.indexOf(made)).pos.x, 5, 1e-6f);
  // Moved only through its parent: blended all the same, found by name when
  // the order changed (the new object came in ahead of it).
  EXPECT_NEAR(blend.at(child, s.indexOf(child)).pos.z, 0.5f, 1e-5f);
  EXPECT_NEAR(blend.at(parent, s.indexOf(parent)).pos.z, 0.5f, 1e-5f);
}

TEST(StepBlend, AnObjectGoneSinceTheStepLeavesNothingForItsSuccessor) {
  registerPlatformTypes();
  Scene s;
  Object* first = &s.box("Sack", {0, 0, 0});
  StepBlend blend;
  blend.keep(s.objects());
  // Destroyed and another made: even at the same address, it is not the kept one.
  first->destroy();
  s.e.step(1.0f / 60);
  Object& second = s.box("Sack", {2, 0, 0});
  blend.setPhase(0);
  EXPECT_NEAR(blend.at(second, s.indexOf(second)).pos.x, 2, 1e-6f);
}

TEST(StepBlend, TheRendererDrawsTheViewFromTheBlendedCamera) {
  registerPlatformTypes();
  Scene s;
  s.box("Ground", {0, -1, 5});
  Object& cam = s.e.createObject("Camera", nullptr, true);
  cam.add<Camera>();
  Renderer blended;
  s.scan.collect(s.e);
  blended.keepPlacements(s.scan);
  cam.setLocalPosition({0, 0, 1});  // the step moved the camera on a metre
  cam.setLocalRotation(Quat::euler(0, 20, 0));
  s.scan.collect(s.e);
  blended.setStepPhase(0.5f);
  blended.prepare(s.e, s.scan, 1280, 720, 1.0f / 60);
  // The same view as a camera standing halfway, drawn as it stands.
  cam.setLocalPosition({0, 0, 0.5f});
  cam.setLocalRotation(Quat::euler(0, 10, 0));
  Renderer halfway;
  s.scan.collect(s.e);
  halfway.prepare(s.e, s.scan, 1280, 720, 1.0f / 60);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(blended.viewProj().at(r, c), halfway.viewProj().at(r, c), 1e-4f);
}

TEST(StepBlend, BlendingTakenUpAgainStartsFromTheNextStep) {
  registerPlatformTypes();
  Scene s;
  s.box("Ground", {0, -1, 5});
  Object& cam = s.e.createObject("Camera", nullptr, true);
  cam.add<Camera>();
  Renderer r;
  s.scan.collect(s.e);
  r.keepPlacements(s.scan);
  r.setStepPhase(1);  // the display fell to the step's rate: drawn as things stand
  cam.setLocalPosition({0, 0, 3});  // steps go by, nothing kept
  s.scan.collect(s.e);
  r.setStepPhase(0.5f);  // faster again, before the next step kept anything
  r.prepare(s.e, s.scan, 1280, 720, 1.0f / 60);
  Renderer asItStands;
  asItStands.prepare(s.e, s.scan, 1280, 720, 1.0f / 60);
  for (int row = 0; row < 4; ++row)
    for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(r.viewProj().at(row, c), asItStands.viewProj().at(row, c));
}
