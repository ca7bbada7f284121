// The 3D scene's scale following the GPU: down where the GPU cannot draw a
// frame in the display's interval, never under the floor, back up as soon as
// it keeps up, and held where a fixed scale was asked for.
#include <gtest/gtest.h>

#include <cmath>

#include "frontend/resolution_scale.h"

using namespace farm;

namespace {

constexpr float kInterval = 1000.0f / 120;

// A GPU whose time goes with the pixels drawn: `fullMs` at full scale.
void run(ResolutionScale& r, float fullMs, int frames) {
  for (int i = 0; i < frames; ++i) {
    const float s = r.scale();
    r.measured(fullMs * s * s, s, kInterval);
  }
}

}  // namespace

TEST(ResolutionScale, SettlesWhereTheFrameFitsTheDisplaysInterval) {
  struct Case {
    float fullMs;  // the GPU's time at full scale
    float lowest, highest;
  } cases[] = {
      {3, 1, 1},          // keeps up: full scale, today's picture
      {6.5f, 1, 1},       // within the budget's share
      {9, 0.8f, 0.95f},   // a little over: a little down
      {14, 0.6f, 0.75f},  // a phone's dense screen in software
      {100, 0.5f, 0.5f},  // far over: the floor, no lower
  };
  for (const Case& c : cases) {
    ResolutionScale r;
    run(r, c.fullMs, 200);
    const float s = r.scale();
    EXPECT_GE(s, c.lowest - 1e-4f) << c.fullMs << " ms";
    EXPECT_LE(s, c.highest + 1e-4f) << c.fullMs << " ms";
    if (s < 1 && s > ResolutionScale::kFloor) {
      EXPECT_LE(c.fullMs * s * s, ResolutionScale::kOver * kInterval) << c.fullMs << " ms: settled over the budget";
    }
  }
}

TEST(ResolutionScale, GoesBackToFullAsSoonAsTheGpuKeepsUp) {
  ResolutionScale r;
  run(r, 30, 100);
  EXPECT_FLOAT_EQ(r.scale(), ResolutionScale::kFloor);
  // The heavy scene is gone (a menu): full again within two judgings of
  // frames (the first may still hold some of the heavy ones).
  run(r, 2, static_cast<int>(2 * ResolutionScale::kFrames));
  EXPECT_FLOAT_EQ(r.scale(), 1);
}

TEST(ResolutionScale, ClimbsBackWhereTheGpusTimeHardlyGoesWithThePixels) {
  // A GPU busy with shapes more than pixels: a burst over the budget sends
  // the scale down, yet a lower scale hardly helps, nor would full hurt.
  ResolutionScale r;
  for (int i = 0; i < 100 && r.scale() >= 1; ++i) r.measured(20, r.scale(), kInterval);
  ASSERT_LT(r.scale(), 1);
  int frames = 0;
  for (; frames < 200 && r.scale() < 1; ++frames) r.measured(4, r.scale(), kInterval);
  EXPECT_FLOAT_EQ(r.scale(), 1) << "after " << frames << " frames";
  EXPECT_LE(frames, static_cast<int>(ResolutionScale::kLevels * ResolutionScale::kFrames));
}

// Over the budget whatever the scale, and slower still stretched (a
// software GPU that pays more for the stretch than it saves): mostly full,
// after a start as heavy as the level or (the first frames of a start, a
// scene's first moments) far heavier, which the judging after it outweighs.
TEST(ResolutionScale, GivesBackTheFullScaleWhereGoingDownDoesNotPay) {
  struct Case {
    float startMs, fullMs, stretchedMs;
  } cases[] = {{20, 20, 30}, {32, 18, 20}};
  for (const Case& c : cases) {
    ResolutionScale r;
    for (size_t i = 0; i < ResolutionScale::kFrames; ++i) r.measured(c.startMs, r.scale(), kInterval);
    int lowered = 0;
    const int total = 3000;
    for (int i = 0; i < total; ++i) {
      const float s = r.scale();
      if (s < 1) ++lowered;
      r.measured(s < 1 ? c.stretchedMs : c.fullMs, s, kInterval);
    }
    EXPECT_FLOAT_EQ(r.scale(), 1) << "a start of " << c.startMs << " ms";
    EXPECT_LT(lowered, total / 10) << "a start of " << c.startMs << " ms";
  }
}

TEST(ResolutionScale, TriesUpLessOftenWhereTheNextLevelDoesNotFit) {
  // Full scale is just over the budget, every level below it within room:
  // each try at full comes back over, and the tries thin out.
  ResolutionScale r;
  int overFrames = 0;
  const int total = 3000;
  for (int i = 0; i < total; ++i) {
    const float s = r.scale();
    const float ms = s >= 1 ? 7.5f : 5.0f;
    if (ms > ResolutionScale::kOver * kInterval) ++overFrames;
    r.measured(ms, s, kInterval);
  }
  EXPECT_LT(r.scale(), 1);
  // Back-off doubling to kMaxWait judgings: a handful of tries, not one in two.
  EXPECT_LT(overFrames, total / 10);
}

TEST(ResolutionScale, NeitherSwingsNorFollowsOneStall) {
  ResolutionScale r;
  run(r, 9, 100);
  const float settled = r.scale();
  // A steady load keeps the scale where it is.
  for (int i = 0; i < 50; ++i) {
    run(r, 9, 1);
    EXPECT_FLOAT_EQ(r.scale(), settled);
  }
  // One frame in a judging far over: the median passes it over.
  ResolutionScale full;
  for (size_t i = 0; i < ResolutionScale::kFrames; ++i) full.measured(i == 2 ? 80.0f : 3.0f, 1, kInterval);
  EXPECT_FLOAT_EQ(full.scale(), 1);
}

TEST(ResolutionScale, FramesDrawnBeforeAChangeAreNotCounted) {
  ResolutionScale r;
  run(r, 30, 100);
  ASSERT_FLOAT_EQ(r.scale(), ResolutionScale::kFloor);
  // Late results of frames drawn at full scale say nothing of the floor's.
  for (int i = 0; i < 20; ++i) r.measured(1, 1, kInterval);
  EXPECT_FLOAT_EQ(r.scale(), ResolutionScale::kFloor);
}

TEST(ResolutionScale, AFixedScaleIsHeld) {
  ResolutionScale r;
  r.setFixed(0.75f);
  run(r, 100, 50);
  EXPECT_FLOAT_EQ(r.scale(), 0.75f);
  r.setFixed(0.2f);  // under the floor
  EXPECT_FLOAT_EQ(r.scale(), ResolutionScale::kFloor);
  r.setFixed(1);
  run(r, 100, 50);
  EXPECT_FLOAT_EQ(r.scale(), 1);
  EXPECT_FALSE(r.adaptive());
}
