// A short toast beside a balance display: when the number the display shows
// goes up (a video paid), "+750 coins" appears for a moment. It only reads
// the display the rules write; what is paid and when stays theirs.
//
// Hooks: onFrame only. The first frame takes the display as it is (the menu
// fills it at start), so entering the menu toasts nothing.
#pragma once
#include <string>

#include "platform/core/behaviour.h"
#include "platform/ui/ui.h"

namespace farm {

class AmountToast : public Behaviour {
 public:
  Ref<Text> source;          // the balance display watched
  Ref<Text> toast;           // shown with "+N" and `unit` when the balance rises
  std::string unit = " coins";
  float seconds = 1.8f;      // real seconds the toast stays

  void onFrame() override;
  static void bind();

 private:
  bool seen_ = false;
  long long last_ = 0;
  double hideAt_ = -1;
};

}  // namespace farm
