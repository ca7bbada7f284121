/*
 * Binds the presentation behaviours to the type registry, as one step of registering all the
 * game's types.
 */
#include "game/presentation/amount_toast.h"
#include "game/presentation/fail_cause_note.h"
#include "game/presentation/garage_look.h"
#include "game/presentation/level_reward_count.h"
#include "game/register.h"

namespace farm {

void registerPresentationTypes() {
  AmountToast::bind();
  FailCauseNote::bind();
  GarageLook::bind();
  LevelRewardCount::bind();
}

}  // namespace farm
