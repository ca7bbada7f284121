/*
 * Binds the sky material's three colours by name through member pointers; SceneSky's fields are
 * not bound here.
 */
#include "platform/media/sky.h"

namespace farm {

void SkyMaterial::bind() {
  Bind<SkyMaterial>("SkyMaterial")
      .field("topColor", &SkyMaterial::topColor)
      .field("horizonColor", &SkyMaterial::horizonColor)
      .field("sunColor", &SkyMaterial::sunColor);
}

}  // namespace farm
