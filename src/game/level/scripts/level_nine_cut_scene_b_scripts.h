// The level-nine cut scene: starts one clip on a set of animations at once.
//
// Hook order: onStart plays the clip; nothing else.
#pragma once
#include <string>
#include <vector>

#include "platform/core/behaviour.h"

namespace farm {

class Animation;

class LevelNineCutSceneBScripts : public Behaviour {
 public:
  std::vector<Ref<Animation>> animationObjects;  // missing entries are skipped
  std::string animationName;                     // the clip played on each

  void onStart() override;
  static void bind();
};

}  // namespace farm
