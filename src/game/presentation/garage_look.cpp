/*
 * Polls the garage's texts each frame and switches the owned badge, price icon and a second video
 * counter to match. Tractor index and watched count come from the menu controller's class-level
 * values, which are only read here.
 */
#include "game/presentation/garage_look.h"

#include "game/menu/main_menu_manager.h"

namespace farm {

namespace {
// Acts only on a change, so running every frame does not repeat setActive.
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
  if (!singleCounter || !ruleCounter) return;
  Ref<Object> single(&singleCounter->object());
  MainMenuManager* menu = MainMenuManager::instance.get();
  const int shownTractor = MainMenuManager::currentVehicleNumber;
  int needed = 0;
  // With no menu, or an index outside the list, needed stays 0 and the counter is hidden.
  if (menu && shownTractor >= 0 && shownTractor < static_cast<int>(menu->videosToWatchForEachVehicle.size()))
    needed = menu->videosToWatchForEachVehicle[static_cast<size_t>(shownTractor)];
  // Shown only while the rule counter is off: 1 watched of 3 gives "1/3".
  const bool fillIn = !ruleCounter->object().activeSelf() && needed > 0;
  if (fillIn) {
    std::string count = std::to_string(MainMenuManager::videosWatchedVehicleSelection);
    count += '/';
    count += std::to_string(needed);
    singleCounter->text = count;
  }
  showIf(single, fillIn);
}

void GarageLook::bind() {
  Bind<GarageLook>("GarageLook")
      .field("priceText", &GarageLook::priceText)
      .field("ownedLabel", &GarageLook::ownedLabel)
      .field("ownedBadge", &GarageLook::ownedBadge)
      .field("priceIcon", &GarageLook::priceIcon)
      .field("ruleCounter", &GarageLook::ruleCounter)
      .field("singleCounter", &GarageLook::singleCounter);
}

}  // namespace farm
