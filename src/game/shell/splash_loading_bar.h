// The splash's loading bar: its image fills from empty to full over the
// splash's `loadingTime`, so it is full as the main menu loads. Presentation
// only: the splash's own timing stays where it is.
//
// Hook order: onStart takes the start time (the splash starts in the same
// frame) and empties the bar; onFrame fills it by the game time since.
#pragma once
#include "platform/core/behaviour.h"

namespace farm {

class Image;
class SplashScreenScript;

class SplashLoadingBar : public Behaviour {
 public:
  Ref<SplashScreenScript> splash;  // whose loadingTime the bar spans
  Ref<Image> bar;                  // the filled image

  void onStart() override;
  void onFrame() override;
  static void bind();

 private:
  void show();
  double started_ = 0;  // game time at start, seconds
};

}  // namespace farm
