// The purpose of a rewarded video, stored in the ad service until the reward
// is dispatched.
#pragma once
#include <string>
#include <vector>

namespace farm {

// Values run from 0 without gaps and must stay in step with the name list below. A
// zero-initialised value is coins1000FromMainMenu; none is last, at 25.
enum class Rewards {
  coins1000FromMainMenu,
  coins1000fromStore,
  coins3000FromStore,
  cash200FromStore,
  cash600FromStore,
  skipLevelOnPausePanel,
  skipLevelOnFailPanel,
  doubleRewardOnCompletePanel,
  unlockNextLevel,
  continueGameplay,
  unlockTractor,
  unlockMode,
  unlockNextReward,
  respawnPlayer,
  respawnPlayerOnFailPanel,
  unlockTractorInGamePlay,
  unlockTractorCompletely,
  freeCoinsInMainMenu,
  giveUser750Coins,
  giveUser2000Coins,
  giveUser250Cash,
  giveUser650Cash,
  giveUser500CoinsAnd150Cash,
  doubleRewardOnPreCompletePanel,
  giveUserGiftOnTriggerPanel,
  none,
};

// The unnamed parameter only selects the overload by enum type; its value is ignored and the whole
// list comes back.
inline const std::vector<std::string>& farmEnumNames(Rewards) {
  // Position equals enumerator value: skipLevelOnPausePanel is 5, so names[5] holds its text.
  // Inserting in one list alone shifts every later name.
  static const std::vector<std::string> names = {
      "coins1000FromMainMenu", "coins1000fromStore", "coins3000FromStore", "cash200FromStore",
      "cash600FromStore", "skipLevelOnPausePanel", "skipLevelOnFailPanel", "doubleRewardOnCompletePanel",
      "unlockNextLevel", "continueGameplay", "unlockTractor", "unlockMode", "unlockNextReward",
      "respawnPlayer", "respawnPlayerOnFailPanel", "unlockTractorInGamePlay", "unlockTractorCompletely",
      "freeCoinsInMainMenu", "giveUser750Coins", "giveUser2000Coins", "giveUser250Cash",
      "giveUser650Cash", "giveUser500CoinsAnd150Cash", "doubleRewardOnPreCompletePanel",
      "giveUserGiftOnTriggerPanel", "none"};
  // The static list is built on the first call, so the reference outlives it.
  return names;
}

}  // namespace farm
