// Drawing between fixed steps: where the display shows more frames than the
// game steps (a 120 Hz phone, a 144 Hz desktop), each moving object is drawn
// part of the way from where it stood before the last step to where it
// stands now, so that every drawn frame moves. The objects themselves are
// never touched: only the renderer's read of their placements blends.
#pragma once
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/core/math.h"

namespace farm {

class Object;
struct LifeToken;
struct SceneScan;

// An object's world placement as the renderer reads it.
struct Placement {
  Vec3 pos;
  Quat rot;
  Vec3 scale{1, 1, 1};
};

// The objects in the order the renderer reads them: meshes, then the
// objects of sprites, then the cameras and the follow rig, into `out`.
void drawnObjects(const SceneScan& scan, std::vector<const Object*>& out);

// Part of the way from `from` to `to`: t 0 is `from`, 1 is `to`.
Placement blendPlacement(const Placement& from, const Placement& to, float t);

// Whether an object moved too far in one step to have travelled there: a
// teleport, a respawn, a camera cut. Such an object is drawn where it is.
bool jumpedBetween(const Placement& from, const Placement& to);

class StepBlend {
 public:
  // Before a fixed step: where each object stands now (drawnObjects order).
  void keep(const std::vector<const Object*>& objects);
  // How far the clock has come from the last step to the next: 0 draws the
  // objects where they stood before the last step, 1 (or nothing kept)
  // where they stand.
  void setPhase(float t) { phase_ = t < 0 ? 0 : t > 1 ? 1 : t; }
  float phase() const { return phase_; }
  bool blending() const { return phase_ < 1 && !kept_.empty(); }
  // Forgets what was kept: draws everything where it stands.
  void clear();
  // Where to draw `o`, the index-th of this frame's drawnObjects. An object
  // made since the last step, or one that jumped, is drawn where it stands.
  Placement at(const Object& o, size_t index);

 private:
  struct Kept {
    const Object* object = nullptr;
    std::shared_ptr<LifeToken> life;  // held: a new object never passes for a gone one
    uint64_t version = 0;
    Placement place;
  };
  const Kept* find(const Object& o, size_t index);
  std::vector<Kept> kept_;
  std::unordered_map<const Object*, size_t> byObject_;  // built when the order changed
  bool indexed_ = false;
  float phase_ = 1;
};

}  // namespace farm
