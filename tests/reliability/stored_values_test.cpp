// Stored values the game uses as an index or a count, out of range (negative,
// huge, past the scene's arrays), through the game's own content: the menu
// refreshes its level locks and garage, the gameplay scene starts on them,
// nothing reads outside an array, and a bad index costs one error line and
// nothing more. Counts at the top of the 32-bit range do not wrap round when
// a reward is added.
#include <gtest/gtest.h>

#include <climits>

#include "farm_process.h"

using namespace farmtest;

namespace {

// From the splash to the menu, through the level-lock refresh, into the
// gameplay scene and a few seconds of play.
const char* kToThePlay = R"(waitfor scene 1 15
wait 1
press @MainMenuManager.playButton
wait 0.5
press @MainMenuManager.nextButtonVehicleSelection
call @MainMenuManager.ModeSelected 0
wait 0.5
call @MainMenuManager.LoadGamePlay
waitfor scene GamePlay 15
wait 3
expect scene GamePlay
)";

std::vector<std::string> errorLines(const std::string& err) {
  std::vector<std::string> out;
  for (const auto& l : lines(err))
    if (l.rfind("error: ", 0) == 0) out.push_back(l.substr(7));
  return out;
}

Finished playGame(const ScratchDir& dir, const std::string& setup, const std::string& name) {
  const fs::path scn = dir / (name + ".scn");
  writeFile(scn, setup + kToThePlay);
  return runFarm({"--scenario", scn.string(), "--data-dir", (dir / ("data-" + name)).string()}, 120);
}

// Error lines of a run with nothing stored: content still being built may
// have its own, and they are not the stored value's doing.
const std::vector<std::string>& baseline() {
  static const std::vector<std::string> lines = [] {
    ScratchDir dir("stored");
    Finished f = playGame(dir, "", "baseline");
    EXPECT_EQ(f.exitCode, 0) << "the game's own content plays: " << f.how() << "\n" << f.out << f.err;
    return errorLines(f.err);
  }();
  return lines;
}

struct StoredValue {
  const char* name;
  std::string key;
  long long value;
  int errorLines;  // lines naming the key: one where it indexes an array, none where it is bounded
};

std::ostream& operator<<(std::ostream& o, const StoredValue& c) { return o << c.name; }

class OutOfRangeStoredValue : public ::testing::TestWithParam<StoredValue> {};

TEST_P(OutOfRangeStoredValue, TheGameRunsOnAndSaysSoOnceWhereItIndexes) {
  const StoredValue& c = GetParam();
  const auto& before = baseline();
  ScratchDir dir("stored");
  Finished f = playGame(dir, "set " + c.key + " " + std::to_string(c.value) + "\n", c.name);
  ASSERT_EQ(f.exitCode, 0) << f.how() << "\n" << f.out << f.err;
  std::vector<std::string> added;
  for (const auto& l : errorLines(f.err))
    if (std::find(before.begin(), before.end(), l) == before.end()) added.push_back(l);
  std::string all;
  for (const auto& l : added) all += "  " + l + "\n";
  ASSERT_EQ(added.size(), static_cast<size_t>(c.errorLines)) << "error lines the value caused:\n" << all;
  for (const auto& l : added) {
    EXPECT_NE(l.find("\"" + c.key + "\""), std::string::npos) << "the line names the key: " << l;
    EXPECT_NE(l.find(std::to_string(c.value)), std::string::npos) << "and the value: " << l;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Keys, OutOfRangeStoredValue,
    ::testing::Values(
        StoredValue{"LevelNegative", "LevelNumberCottonMode", -1, 1},
        StoredValue{"LevelPastTheLast", "LevelNumberCottonMode", 10, 1},
        StoredValue{"LevelLargest", "LevelNumberCottonMode", INT_MAX, 1},
        StoredValue{"LevelSmallest", "LevelNumberCottonMode", INT_MIN, 1},
        StoredValue{"TractorNegative", "TractorUnlocked", -1, 1},
        StoredValue{"TractorPastTheGarage", "TractorUnlocked", 5, 1},
        StoredValue{"TractorLargest", "TractorUnlocked", INT_MAX, 1},
        // The menu's highlighter is an index; in gameplay the kit keeps its scheme.
        StoredValue{"SchemeNegative", "CurrentControllsSelected", -1, 1},
        StoredValue{"SchemePastTheLast", "CurrentControllsSelected", 3, 1},
        StoredValue{"SchemeLargest", "CurrentControllsSelected", INT_MAX, 1},
        // The level-lock refresh bounds the count itself: below 0 only level 0
        // is open, and rewarded unlocks raise it past the last level, which
        // opens them all.
        StoredValue{"UnlockedNegative", "LevelsUnlockedCottonMode", -1, 0},
        StoredValue{"UnlockedSmallest", "LevelsUnlockedCottonMode", INT_MIN, 0},
        StoredValue{"UnlockedPastTheLast", "LevelsUnlockedCottonMode", 12, 0},
        StoredValue{"UnlockedLargest", "LevelsUnlockedCottonMode", INT_MAX, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Balances at the top of the range stay there when a reward comes in, in
// the menu and in a level, and the rewarded level unlock does not wrap the
// count round to "all locked".
TEST(StoredCounts, RewardsAtTheTopOfTheRangeDoNotWrapRound) {
  ScratchDir dir("stored");
  const fs::path scn = dir / "top.scn";
  writeFile(scn, R"(set Coins 2147483000
set Cash 2147483640
set LevelsUnlockedCottonMode 2147483647
waitfor scene 1 15
wait 1
call @MainMenuManager.GiveUser1000Coins
call @MainMenuManager.GiveUser200Cash
call @MainMenuManager.ModeSelected 0
call @MainMenuManager.UpdateLevelLocksStatusForRewardedVideo
expect store Coins 2147483647
expect store Cash 2147483647
expect store LevelsUnlockedCottonMode 2147483647
call @MainMenuManager.LoadGamePlay
waitfor scene GamePlay 15
set Coins 2147483640
set Cash 2147483640
call @GameManager.RewardUser
expect store Coins 2147483647
expect store Cash 2147483647
set Coins 2147483640
call @GameManager.DoubleRewardOnCompletePanel
call @GameManager.GiveUserGiftInGamePlay
expect store Coins 2147483647
)");
  Finished f = runFarm({"--scenario", scn.string(), "--data-dir", (dir / "data").string()}, 120);
  EXPECT_EQ(f.exitCode, 0) << f.how() << "\n" << f.out << f.err;
}

}  // namespace
