/*
 * One pass at start plays the same clip name on every animation in the list that is set, so a gap
 * does not stop the rest.
 */
#include "game/level/scripts/level_nine_cut_scene_b_scripts.h"

#include "platform/media/media.h"

namespace farm {

void LevelNineCutSceneBScripts::onStart() {
  for (auto& a : animationObjects)
    if (Animation* animation = a.get()) animation->play(animationName);
}

void LevelNineCutSceneBScripts::bind() {
  Bind<LevelNineCutSceneBScripts>("LevelNineCutSceneBScripts")
      .field("animationObjects", &LevelNineCutSceneBScripts::animationObjects)
      .field("animationName", &LevelNineCutSceneBScripts::animationName);
}

}  // namespace farm
