// The completion panels' earnings: this level's coins and cash counting up
// from 0, and after a doubled reward the new coin amount with how it was
// paid, "+500 (2 x 250)". The double button says what a press pays and, once
// spent, what it paid. It reads what the rules paid (the level's reward
// arrays, the doubled notice, the spent double button) and pays nothing.
//
// Hooks: onEnable starts the count from 0; onFrame counts and follows the
// doublings.
#pragma once
#include <string>

#include "platform/core/behaviour.h"
#include "platform/ui/ui.h"

namespace farm {

// The labels of a level's coin reward of `each`, paid `times` times so far
// (the double button's own payment among them once `offerSpent`).
struct CoinRewardLabels {
  std::string payments;  // "(2 x 250)"; "" while paid once
  std::string offer;     // the double button: "DOUBLE COINS", or "+250 MORE COINS" after the other doubling
  std::string paid;      // its spent look: "+250 COINS PAID"
};
CoinRewardLabels coinRewardLabels(long long each, int times, bool offerSpent);

class LevelRewardCount : public Behaviour {
 public:
  Ref<Text> coinsText;            // "+120", counting up
  Ref<Text> cashText;             // "+40", counting up
  Ref<Text> multiplierText;       // "(2 x 250)" once the coins were paid again (its object hidden before)
  Ref<Object> doubledNotice;      // the rules' reward-doubled notice: seen once, a doubling
  Ref<Button> spentDoubleButton;  // non-interactable once its doubling was paid
  Ref<Text> offerLabel;           // that button's label: what a press pays
  Ref<Object> spentLook;          // shown over that button once it is spent; its text says what it paid
  float countSeconds = 1.2f;      // real seconds a count from 0 takes

  void onEnable() override;
  void onFrame() override;
  static void bind();

 private:
  double coins_ = 0, cash_ = 0;
  bool noticeSeen_ = false;
};

}  // namespace farm
