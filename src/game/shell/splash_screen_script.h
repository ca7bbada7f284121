// The splash screen: stays for `loadingTime` seconds, then opens the main menu.
// Nothing the player does shortens it.
//
// Hook order: onStart schedules LoadMainMenu once; LoadMainMenu loads scene 1.
#pragma once
#include "platform/core/behaviour.h"

namespace farm {

class SplashScreenScript : public Behaviour {
 public:
  int loadingTime = 0;  // seconds the splash stays up; set in the splash scene

  void onStart() override;
  void LoadMainMenu();
  static void bind();
};

}  // namespace farm
