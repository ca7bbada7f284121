// The level-six cut scene: shows the player's own tractor and pauses the game
// (time scale 0) from `ShowFillButton` until the fill button is pressed.
//
// Hook order: onStart shows the tractor model; the rest runs from the cut
// scene's animation event and the fill button.
#pragma once
#include <vector>

#include "platform/core/behaviour.h"

namespace farm {

class CutSceneLevelSixWork : public Behaviour {
 public:
  Ref<Object> fillButton;              // hidden at first; its press is bound to OnFillButtonClick
  std::vector<Ref<Object>> allTractors;  // one cut-scene model per tractor number, hidden at first

  void onStart() override;
  // From the cut scene's animation event: show the button, pause the game.
  void ShowFillButton();
  // Bound to the fill button: resume the game, hide the button.
  void OnFillButtonClick();
  static void bind();
};

}  // namespace farm
