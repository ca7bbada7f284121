#include "game/level/scripts/field_ploughing_script.h"

#include "game/level/game_manager.h"
#include "game/level/scripts/object_tags.h"
#include "platform/media/media.h"

namespace farm {

namespace {
constexpr float kPloughShare = 0.01f;  // of a full bar, per patch
}  // namespace

void FieldPloughingScript::onTriggerEnter(Object& other) {
  if (!other.compareTag(tags::kCultivatedPatch)) return;
  // A patch's renderer is its worked state: once on, the patch never counts again.
  SpriteRenderer* worked = other.get<SpriteRenderer>();
  if (!worked || worked->enabled()) return;
  worked->setEnabled(true);
  if (GameManager* gm = GameManager::instance.get()) gm->FillBar(kPloughShare);
}

void FieldPloughingScript::bind() { Bind<FieldPloughingScript>("FieldPloughingScript"); }

}  // namespace farm
