// Rain drops running down the lens while the active camera's rain effect
// is on: screen-space drops that appear, slide and fade.
#pragma once
#include <random>
#include <vector>

#include <imgui.h>

#include "frontend/ui_layout.h"

namespace farm {

class RainOverlay {
 public:
  // intensity 0 lets the drops on the lens run off and spawns no more.
  void step(float intensity, float dt, const CanvasFit& fit);
  void paint(ImDrawList* dl, const CanvasFit& fit) const;
  size_t dropCount() const { return drops_.size(); }

 private:
  struct Drop {
    float x, y, r, speed, age, life;
  };
  std::vector<Drop> drops_;
  float carry_ = 0;
  std::mt19937 rng_{11};
};

}  // namespace farm
