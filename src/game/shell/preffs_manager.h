// The holder of the stored-progress key names. Every reader and writer of the
// persistent store uses these constants, so a key is spelt the same way
// everywhere; they exist whether or not a holder object does.
//
// Hook order: onCreate registers the first holder of the run and keeps it
// across scene loads; a later holder destroys its own object at once.
#pragma once
#include <algorithm>
#include <climits>
#include <string>

#include "platform/core/behaviour.h"

namespace farm {

class PreffsManager : public Behaviour {
 public:
  static Ref<PreffsManager> instance;
  static inline const std::string coins = "Coins";
  static inline const std::string cash = "Cash";
  // The member name says off-road, the stored key says cotton: the key is what counts.
  static inline const std::string levelNumberOffRoadMode = "LevelNumberCottonMode";
  static inline const std::string levelNumberSugarCaneMode = "LevelNumberSugarCaneMode";
  static inline const std::string tractorNumber = "CarID";
  static inline const std::string vehicleUnlocked = "TractorUnlocked";
  static inline const std::string testDriveCompleted = "TestDriveCompleted";
  static inline const std::string modeSelected = "SelectedMode";
  static inline const std::string cottonModeLevelsUnlocked = "LevelsUnlockedCottonMode";
  static inline const std::string sugarCaneModeLevelsUnlocked = "LevelsUnlockedSugarCaneMode";
  static inline const std::string currentControlMode = "CurrentControllsSelected";
  static inline const std::string currentVolumeSettings = "CurrentVolumeSetting";
  static inline const std::string currentSoundSettings = "CurrentSoundSetting";
  static inline const std::string firstTimeOnBoarding = "OnBoarding";
  static inline const std::string backFromFirstMode = "BackFromFirstMode";
  static inline const std::string sugarCaneModeUnlockStatus = "SugarCaneModeUnlockStatus";
  static inline const std::string videosWatchedForModeUnlock = "videosWatchedForModeUnlock";
  static inline const std::string currentRewardNumber = "CurrentRewardNumber";
  static inline const std::string firstTimeDailyRewards = "FirstTimeDailyRewards";
  static inline const std::string rewardAvailable = "RewardAvailable";
  static inline const std::string firstRewardClaimed = "FirstRewardClaimed";
  static inline const std::string showAppOpenAdd = "ShowAppOpenAdd";
  static inline const std::string currentMissionNumber = "CurrentMissionNumber";
  static inline const std::string firstTimeDailyMission = "FirstTimeDailyMission";
  static inline const std::string levelCompletedDailyMission = "LevelCompletedDailyMission";
  static inline const std::string missionModeSelected = "MissionModeSelected";
  static inline const std::string bonusLevelStatus = "BonusLevelStatus";
  static inline const std::string showInterstitial = "ShowInterstitial";

  // Ownership key of a tractor: "Car" and its index ("Car1", "Car2", ...).
  static std::string carKey(int tractorIndex) { return "Car" + std::to_string(tractorIndex); }

  void onCreate() override;
  static void bind();
};

// The game's ten levels: the stored level and the unlocked count stop at the last.
inline constexpr int kLevelCount = 10;
inline constexpr int kLastLevelIndex = kLevelCount - 1;

// A stored balance plus a reward; at the top of the 32-bit range it stays
// there rather than wrapping round to a debt.
inline int addToBalance(int balance, int amount) {
  const long long sum = static_cast<long long>(balance) + amount;
  return static_cast<int>(std::clamp<long long>(sum, INT_MIN, INT_MAX));
}

}  // namespace farm
