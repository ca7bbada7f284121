// Rain on the lens while the active camera's rain effect is on, as on a
// windscreen: small beads of water that cling and fade, and now and then one
// that grows heavy and runs down in a wavering line, leaving a short wet
// trail behind it.
#pragma once
#include <random>
#include <vector>

#include <imgui.h>

#include "frontend/ui_layout.h"

namespace farm {

class RainOverlay {
 public:
  // The longest wet trail a running drop leaves, in canvas units per unit of
  // the drop's radius, and at most this many units in all.
  static constexpr float kTrailPerRadius = 9, kMaxTrail = 70;

  // intensity 0 lets the drops on the lens run off and spawns no more.
  void step(float intensity, float dt, const CanvasFit& fit);
  void paint(ImDrawList* dl, const CanvasFit& fit) const;
  size_t dropCount() const { return drops_.size(); }
  size_t runningCount() const;
  float longestTrail() const;  // canvas units

 private:
  struct Drop {
    float x, y, r, age, life;
    float runAfter;   // seconds it clings before it runs; past its life for a bead that stays
    float speed;      // canvas units a second once running
    float phase;      // where its waver starts
    float startX = 0, startY = 0;  // where it began to run
    bool running = false;
  };
  float trailOf(const Drop& d) const;
  float waverAt(const Drop& d, float y) const;
  std::vector<Drop> drops_;
  float carry_ = 0;
  std::mt19937 rng_{11};
};

}  // namespace farm
