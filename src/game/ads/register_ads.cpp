/*
 * Forwards registration of the ad service to its own static bind.
 */
#include "game/ads/ads_manger.h"
#include "game/register.h"

namespace farm {
void registerAdsTypes() { AdsManger::bind(); }
}  // namespace farm
