/*
 * Compares the rules' labels and counter with what is shown, each frame, and changes the scene
 * only where the two differ.
 */
#include "game/presentation/garage_look.h"

namespace farm {

namespace {
void showIf(const Ref<Object>& o, bool shown) {
  if (o && o->activeSelf() != shown) o->setActive(shown);
}
}  // namespace

void GarageLook::onFrame() {
  if (priceText) {
    const bool owned = priceText->text == ownedLabel;
    showIf(ownedBadge, owned);
    showIf(priceIcon, !owned);
  }
  if (!ruleCounter || !unlockLabel) return;
  const bool alone = !ruleCounter->activeSelf();
  // Acts only when the counter appears or goes. Saving the label's place on a later centred frame
  // would overwrite the scene's values with the centred ones, and the label could not return
  // beside the counter.
  if (alone == centred_) return;
  UiRect& r = *unlockLabel;
  if (alone) {
    sceneAnchor_ = r.anchor, scenePivot_ = r.pivot, sceneOffset_ = r.offset;
    r.anchor.y = r.pivot.y = 0.5f;
    r.offset.y = 0;
  } else {
    r.anchor = sceneAnchor_, r.pivot = scenePivot_, r.offset = sceneOffset_;
  }
  centred_ = alone;
}

void GarageLook::bind() {
  Bind<GarageLook>("GarageLook")
      .field("priceText", &GarageLook::priceText)
      .field("ownedLabel", &GarageLook::ownedLabel)
      .field("ownedBadge", &GarageLook::ownedBadge)
      .field("priceIcon", &GarageLook::priceIcon)
      .field("ruleCounter", &GarageLook::ruleCounter)
      .field("unlockLabel", &GarageLook::unlockLabel);
}

}  // namespace farm
