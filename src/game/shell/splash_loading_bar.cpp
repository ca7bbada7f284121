/*
 * Fills the bar with the share of the splash's loadingTime that has passed since onStart.
 */
#include "game/shell/splash_loading_bar.h"

#include "game/shell/splash_screen_script.h"
#include "platform/core/engine.h"
#include "platform/ui/ui.h"

namespace farm {

void SplashLoadingBar::onStart() {
  started_ = engine().gameTime();
  show();
}

void SplashLoadingBar::onFrame() { show(); }

void SplashLoadingBar::show() {
  Image* image = bar.get();
  SplashScreenScript* s = splash.get();
  if (!image) return;
  const double span = s ? static_cast<double>(s->loadingTime) : 0;
  // With loadingTime 4, one second after the start gives 0.25. A missing splash or a zero time
  // shows a full bar instead of dividing by zero.
  const double part = span > 0 ? (engine().gameTime() - started_) / span : 1;
  image->setFillAmount(static_cast<float>(part));
}

void SplashLoadingBar::bind() {
  Bind<SplashLoadingBar>("SplashLoadingBar")
      .field("splash", &SplashLoadingBar::splash)
      .field("bar", &SplashLoadingBar::bar);
}

}  // namespace farm
