/*
 * Sorts what the cutter touches by tag: grass is simply hidden, while a marker also feeds the bar
 * and may start the clip. The flag readyForAnimationPlay links the marker branch to the delayed
 * EnableBoolAgain, which opens it again.
 */
#include "game/level/scripts/grass_cutting_mechanism.h"

#include "game/level/game_manager.h"
#include "game/level/scripts/object_tags.h"
#include "platform/media/media.h"

namespace farm {

namespace {
constexpr float kCuttingShare = 0.02f;  // of a full bar, per cutting marker
constexpr double kClipRearm = 3.0;      // seconds between two starts of the clip
}  // namespace

void GrassCuttingMechanism::onTriggerEnter(Object& other) {
  if (other.compareTag(tags::kGrass)) {
    other.setActive(false);  // mown
    return;
  }
  if (!other.compareTag(tags::kGrassCuttingAnimationPlay)) return;
  // The share is added before the clip check, so two markers 1 s apart add 0.04 together although
  // the clip starts once.
  GameManager::instance->FillBar(kCuttingShare);
  // A hidden marker cannot be entered again, so it pays its share once.
  other.setActive(false);
  if (readyForAnimationPlay) {
    grassCuttingAnimation->play(animationName);
    readyForAnimationPlay = false;
    invoke("EnableBoolAgain", kClipRearm);
  }
}

void GrassCuttingMechanism::EnableBoolAgain() { readyForAnimationPlay = true; }

void GrassCuttingMechanism::bind() {
  Bind<GrassCuttingMechanism>("GrassCuttingMechanism")
      .field("grassCuttingAnimation", &GrassCuttingMechanism::grassCuttingAnimation)
      .field("animationName", &GrassCuttingMechanism::animationName)
      .field("readyForAnimationPlay", &GrassCuttingMechanism::readyForAnimationPlay)
      .method("EnableBoolAgain", &GrassCuttingMechanism::EnableBoolAgain);
}

}  // namespace farm
