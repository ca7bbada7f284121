// The fail panel's note: what ended the level, "Out of time" or "Too many
// hits", as the gameplay controller saw it happen. It only reads the cause;
// the fail itself, its fader and its events stay the rules'.
//
// Hooks: onEnable, when the fail panel opens, writes the note, and hides it
// when the panel was opened some other way (no cause to name).
#pragma once
#include <string>

#include "game/level/game_manager.h"
#include "platform/core/behaviour.h"
#include "platform/ui/ui.h"

namespace farm {

class FailCauseNote : public Behaviour {
 public:
  Ref<Text> note;

  void onEnable() override;
  static void bind();
};

// "Out of time", "Too many hits", "" for none.
std::string failCauseText(GameManager::FailCause cause);

}  // namespace farm
