/*
 * Finds the pause button and the frame-rate counter and acts on them for a key press. Both actions
 * tell the recorder, when there is one, before they change anything, so it sees the state the key
 * was pressed in.
 */
#include "frontend/shortcuts.h"

#include "app/recorder.h"
#include "platform/ads_sdk/ad_network.h"
#include "platform/core/engine.h"
#include "platform/core/registry.h"
#include "platform/ui/ui.h"

namespace farm {

Button* findPauseButton(Engine& e) {
  if (Object* o = e.findByName("PauseButton"))
    if (Button* b = o->get<Button>()) return b;
  // The gameplay controller's pause button, found through its fields: the
  // frontend knows the game only by the names the registry holds.
  const TypeInfo* gm = Registry::global().find("GameManager");
  // A missing type leaves f null too, so the walk below runs only when both were found.
  const FieldInfo* f = gm ? gm->findField("pauseButtonGamePlay") : nullptr;
  if (!f) return nullptr;
  Button* pause = nullptr;
  e.forEachObject([&](Object& o) {
    // The walk goes on after a match, so this keeps the first button found.
    if (pause) return;
    Component* c = o.componentOfType(gm);
    if (!c) return;
    if (f->refComponent) pause = dynamic_cast<Button*>(f->refComponent(*c, 0));
    if (!pause && f->refObject)
      if (Object* t = f->refObject(*c, 0)) pause = t->get<Button>();
  });
  return pause;
}

bool pressPauseButton(Engine& e, Recorder* recorder) {
  Button* pause = findPauseButton(e);
  if (!pause || (e.ads && e.ads->fullScreenShowing()) || !pause->canBeClicked()) return false;
  if (recorder) recorder->click(*pause, "Escape");
  pause->click();
  return true;
}

bool toggleFrameRateCounter(Engine& e, Recorder* recorder) {
  Object* o = e.findByName("FPSCounter");
  if (!o) return false;
  // setActive() has not run yet, so the negated state is the one about to be set.
  if (recorder) recorder->shown(*o, !o->activeSelf(), "F3");
  o->setActive(!o->activeSelf());
  return true;
}

}  // namespace farm
