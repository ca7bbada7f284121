// The scene's sky: which sky material is drawn behind the level, plus fog.
#pragma once
#include "platform/core/behaviour.h"

namespace farm {

// A sky material asset: designers put one per level look on an object.
class SkyMaterial : public Component {
 public:
  Vec3 topColor{0.35f, 0.55f, 0.9f};      // zenith colour (rgb 0..1)
  Vec3 horizonColor{0.75f, 0.85f, 0.95f}; // horizon and fog colour
  Vec3 sunColor{1.0f, 0.95f, 0.85f};
  static void bind();
};

class SceneSky {
 public:
  Ref<SkyMaterial> material;  // empty: the default sky
  float fogDensity = 0.004f;  // per metre
};

}  // namespace farm
