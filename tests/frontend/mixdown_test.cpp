// The mix's targets as the offline render checks them: each figure outside
// its target is named, and a mix on target passes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/mixdown.h"

using namespace farm;

namespace {
MixStretch stretch(const char* label, double lufs, double engine = -200, double engineHp = -200, double calls = 0) {
  MixStretch s;
  s.label = label;
  s.seconds = 60;
  s.lufs = lufs;
  s.engineLufs = engine;
  s.engineHighPassLufs = engineHp;
  s.calls = calls;
  return s;
}
}  // namespace

TEST(MixTargets, EachMissedTargetIsNamedAndAMixOnTargetPasses) {
  struct Case {
    const char* what;
    std::vector<MixStretch> stretches;
    double truePeak;
    unsigned long long clamped;
    std::vector<std::string> failures;  // a word each failure line must hold, in order
  };
  const MixStretch level = stretch("level 0", -16, -16.5, -17.5, 8), menu = stretch("menu", -18),
                   complete = stretch("complete 0", -30);
  const Case cases[] = {
      {"on target", {menu, level, complete}, -1.5, 0, {}},
      // The menu is then also too far below it.
      {"a level too loud", {menu, stretch("level 3", -9.5, -16, -17, 8)}, -1.5, 0, {"level 3", "menu"}},
      {"a level too quiet", {menu, stretch("level 4", -40)}, -1.5, 0, {"level 4"}},
      {"the menu far below play", {stretch("menu", -21), level}, -1.5, 0, {"menu"}},
      {"the completion louder than play", {menu, level, stretch("complete 0", -5)}, -1.5, 0, {"complete 0"}},
      {"an engine lost on a phone", {menu, stretch("level 0", -16, -16, -26, 8)}, -1.5, 0, {"300 Hz"}},
      {"a barrage of calls", {menu, stretch("level 9", -16, -16.5, -17.5, 78)}, -1.5, 0, {"calls"}},
      {"peaks too high", {menu, level}, -0.1, 0, {"true peak"}},
      {"the clamp reached", {menu, level}, -1.5, 43000, {"clamp"}},
  };
  for (const Case& c : cases) {
    MixReport r;
    r.stretches = c.stretches;
    r.truePeak = c.truePeak;
    r.clamped = c.clamped;
    const std::vector<std::string> got = mixTargetFailures(r);
    ASSERT_EQ(got.size(), c.failures.size()) << c.what << (got.empty() ? "" : ": " + got[0]);
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NE(got[i].find(c.failures[i]), std::string::npos) << c.what;
  }
  // A stretch too short to gate is not judged.
  MixReport brief;
  brief.stretches = {stretch("menu", -200)};
  brief.stretches[0].seconds = 0.1;
  brief.truePeak = -3;
  EXPECT_TRUE(mixTargetFailures(brief).empty());
}
