// The garage's extra looks, read from what the rules set: "Owned" beside the
// price label of an owned tractor (the label keeps the rules' "Free") with
// the coin icon put away. A tractor that needs one video shows no count: the
// unlock button with its video badge says it all, its label centred in the
// space the rules' hidden counter leaves.
//
// Hooks: onFrame only.
#pragma once
#include <string>

#include "platform/core/behaviour.h"
#include "platform/ui/ui.h"

namespace farm {

class GarageLook : public Behaviour {
 public:
  Ref<Text> priceText;         // the rules' price label
  std::string ownedLabel = "Free";  // what that label reads for an owned tractor
  Ref<Object> ownedBadge;      // shown for an owned tractor
  Ref<Object> priceIcon;       // the coin beside a price: shown for a locked tractor
  Ref<Object> ruleCounter;     // the rules' video counter ("1/3"), hidden below two videos
  Ref<UiRect> unlockLabel;     // the unlock button's label, above that counter

  void onFrame() override;
  static void bind();

 private:
  bool centred_ = false;
  Vec3 sceneAnchor_{}, scenePivot_{}, sceneOffset_{};  // the label's place beside the counter
};

}  // namespace farm
