// The garage's extra looks, read from what the rules set: "Owned" beside the
// price label of an owned tractor (the label keeps the rules' "Free") with
// the coin icon put away, and a video count on the unlock button also when
// the rules hide their counter (a tractor that needs one video).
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
  Ref<Text> ruleCounter;       // the rules' video counter ("1/3"), hidden below two videos
  Ref<Text> singleCounter;     // "0/1" in its place while the rules' counter is hidden

  void onFrame() override;
  static void bind();
};

}  // namespace farm
