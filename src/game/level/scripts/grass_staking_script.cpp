#include "game/level/scripts/grass_staking_script.h"

#include "game/level/scripts/script_support.h"

namespace farm {

namespace {
constexpr float kLayerHeight = 0.0375f;  // in the stacker's parent's space
constexpr int kLogsPerLayer = 4;
}  // namespace

void GrassStakingScript::EnableGrassLog() {
  // The stacker rises as each layer of four begins: at the 1st, 5th, 9th ... log.
  if (grassLogNumber == kLogsPerLayer - 1) {
    grassLogNumber = 0;
  } else if (grassLogNumber == 0) {
    grassLogNumber = 1;
    Vec3 p = grassStacker->localPosition();
    p.y += kLayerHeight;
    grassStacker->setLocalPosition(p);
  } else {
    grassLogNumber += 1;
  }
  if (currentLogNumber < static_cast<int>(grassLogs.size())) {
    scripts::elementAt(grassLogs, currentLogNumber, *this, "grassLogs")->setActive(true);
    currentLogNumber += 1;
  }
}

void GrassStakingScript::bind() {
  Bind<GrassStakingScript>("GrassStakingScript")
      .field("grassStacker", &GrassStakingScript::grassStacker)
      .field("grassLogs", &GrassStakingScript::grassLogs)
      .field("grassLogNumber", &GrassStakingScript::grassLogNumber)
      .field("currentLogNumber", &GrassStakingScript::currentLogNumber)
      .method("EnableGrassLog", &GrassStakingScript::EnableGrassLog);
}

}  // namespace farm
