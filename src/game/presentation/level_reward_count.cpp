/*
 * Works out each frame how often the level's coins were paid, from the doubled notice and the
 * spent button, and words the labels to match. The shown amounts then move towards the totals by
 * real time, so they keep counting while game time is stopped.
 */
#include "game/presentation/level_reward_count.h"

#include <cmath>

#include "game/level/game_manager.h"
#include "game/presentation/shown_number.h"
#include "platform/core/engine.h"

namespace farm {

namespace {
std::string shownAmount(double v) { return plusAmount(static_cast<long long>(std::llround(v))); }
}  // namespace

CoinRewardLabels coinRewardLabels(long long each, int times, bool offerSpent) {
  CoinRewardLabels l;
  const std::string amount = std::to_string(each);
  if (times > 1) l.payments = "(" + std::to_string(times) + " x " + amount + ")";
  // Once another offer doubled the coins, a press adds the level's reward once more: it doubles nothing.
  const int beforeOffer = times - (offerSpent ? 1 : 0);
  // With 250 coins paid three times and the offer spent, beforeOffer is 2: another doubling came
  // first, so the offer reads "+250 MORE COINS". Paid twice with the offer spent, it is 1 and
  // reads "DOUBLE COINS".
  l.offer = beforeOffer > 1 ? plusAmount(each) + " MORE COINS" : "DOUBLE COINS";
  l.paid = plusAmount(each) + " COINS PAID";
  return l;
}

void LevelRewardCount::onEnable() {
  coins_ = 0;
  cash_ = 0;
}

void LevelRewardCount::onFrame() {
  GameManager* gm = GameManager::instance.get();
  if (!gm) return;
  // Remembered once seen, so the payment still counts after the notice closes.
  if (doubledNotice && doubledNotice->activeInHierarchy()) noticeSeen_ = true;
  const bool spent = spentDoubleButton && !spentDoubleButton->interactable;
  const int times = 1 + (noticeSeen_ ? 1 : 0) + (spent ? 1 : 0);
  const long long each = gm->coinsRewardOfStoredLevel();
  const CoinRewardLabels labels = coinRewardLabels(each, times, spent);
  const double dt = engine().unscaledDeltaTime();
  // A doubling raises the target in mid-count, and the count goes on from the shown amount. From
  // 250 to 500 takes half of countSeconds, as the step follows the new target.
  coins_ = countTowards(coins_, static_cast<double>(each) * times, countSeconds, dt);
  cash_ = countTowards(cash_, gm->cashRewardOfStoredLevel(), countSeconds, dt);
  if (coinsText) coinsText->text = shownAmount(coins_);
  if (cashText) cashText->text = shownAmount(cash_);
  if (multiplierText) {
    multiplierText->text = labels.payments;
    multiplierText->object().setActive(times > 1);
  }
  if (offerLabel) offerLabel->text = labels.offer;
  if (spentLook) {
    spentLook->setActive(spent);
    if (Text* t = spentLook->get<Text>()) t->text = labels.paid;
  }
}

void LevelRewardCount::bind() {
  Bind<LevelRewardCount>("LevelRewardCount")
      .field("coinsText", &LevelRewardCount::coinsText)
      .field("cashText", &LevelRewardCount::cashText)
      .field("multiplierText", &LevelRewardCount::multiplierText)
      .field("doubledNotice", &LevelRewardCount::doubledNotice)
      .field("spentDoubleButton", &LevelRewardCount::spentDoubleButton)
      .field("offerLabel", &LevelRewardCount::offerLabel)
      .field("spentLook", &LevelRewardCount::spentLook)
      .field("countSeconds", &LevelRewardCount::countSeconds);
}

}  // namespace farm
