// The completion panels' earnings: this level's coins and cash counting up
// from 0, and after a doubled reward "x2" with the new coin amount. It reads
// what the rules paid (the level's reward arrays, the doubled notice, the
// spent double button) and pays nothing itself.
//
// Hooks: onEnable starts the count from 0; onFrame counts and follows the
// doublings.
#pragma once

#include "platform/core/behaviour.h"
#include "platform/ui/ui.h"

namespace farm {

class LevelRewardCount : public Behaviour {
 public:
  Ref<Text> coinsText;            // "+120", counting up
  Ref<Text> cashText;             // "+40", counting up
  Ref<Text> multiplierText;       // "x2" once the coins were doubled (its object hidden before)
  Ref<Object> doubledNotice;      // the rules' reward-doubled notice: seen once, a doubling
  Ref<Button> spentDoubleButton;  // non-interactable once its doubling was paid
  Ref<Object> spentLook;          // shown over that button once it is spent
  float countSeconds = 1.2f;      // real seconds a count from 0 takes

  void onEnable() override;
  void onFrame() override;
  static void bind();

 private:
  double coins_ = 0, cash_ = 0;
  bool noticeSeen_ = false;
};

}  // namespace farm
