// farm --autoplay: plays the ten levels in order the way a player would, from
// the splash through the menu into the first level, each level with its
// solution scenario, then Next into the following one.
#pragma once
#include <string>

#include "app/app.h"
#include "app/scenario.h"
#include "game/shell/preffs_manager.h"

namespace farm {

// The levels the autoplay plays, and the solutions it reads (content/solutions).
constexpr int kAutoplayLevels = kLevelCount;
std::string solutionFile(const std::string& contentDir, int level);

// A solution file in its two parts: the lines before its first `mark` bring a
// fresh game from the splash to the level through the menu; the rest, from
// the mark on, plays the level to its complete panel.
struct SolutionParts {
  Scenario prelude;
  Scenario play;
};
// Throws ScenarioError when the file has no mark (the autoplay could not tell
// where the level starts).
SolutionParts splitSolution(const Scenario& s);

// The driver installed for --autoplay; prints "level N: OUTCOME, T s" per
// level and returns 0 only if all ten completed.
int playAllLevels(AutoplayHost& host);

}  // namespace farm
