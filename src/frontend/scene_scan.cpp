/*
 * Walks the object tree depth first from the engine's roots and files what it finds into the lists
 * of a SceneScan. visit() handles an object before its children, so the lists come out in
 * hierarchy order and the two single slots keep the first match. collect() empties the scan before
 * it walks, so one scan can be reused frame after frame.
 */
#include "frontend/scene_scan.h"

#include "platform/core/engine.h"
#include "platform/media/media.h"
#include "platform/ui/ui.h"
#include "platform/vehicle/vehicle.h"

namespace farm {

namespace {

void visit(SceneScan& s, Object& o, bool insideCanvas) {
  // Returning here drops the whole subtree, so no child has to check its ancestors.
  if (!o.activeSelf() || o.isDestroying()) return;
  if (o.mesh.shape != MeshDesc::Shape::None) s.meshes.push_back(&o);
  bool canvasHere = false;
  for (const auto& up : o.components()) {
    Component* c = up.get();
    if (c->isDestroying() || !c->enabled()) continue;
    if (auto* p = dynamic_cast<ParticleEffect*>(c)) {
      s.particles.push_back(p);
    } else if (auto* sr = dynamic_cast<SpriteRenderer*>(c)) {
      s.sprites.push_back(sr);
    } else if (auto* cv = dynamic_cast<Canvas*>(c)) {
      // canvasHere also stops a second Canvas on one object from listing that object twice.
      if (!insideCanvas && !canvasHere) s.canvases.push_back({&o, cv->sortOrder});
      canvasHere = true;
    } else if (auto* a = dynamic_cast<AudioSource*>(c)) {
      s.audioSources.push_back(a);
    } else if (auto* d = dynamic_cast<DrivingUI*>(c)) {
      if (!s.drivingUI) s.drivingUI = d;
    } else if (auto* car = dynamic_cast<CarController*>(c)) {
      s.cars.push_back(car);
    } else if (auto* f = dynamic_cast<FollowCamera*>(c)) {
      if (!s.followCamera) s.followCamera = f;
    } else if (auto* cam = dynamic_cast<Camera*>(c)) {
      s.cameras.push_back(cam);
    }
  }
  for (Object* child : o.children()) visit(s, *child, insideCanvas || canvasHere);
}

}  // namespace

void SceneScan::collect(Engine& e) {
  meshes.clear();
  sprites.clear();
  particles.clear();
  canvases.clear();
  audioSources.clear();
  drivingUI = nullptr;
  cars.clear();
  followCamera = nullptr;
  cameras.clear();
  for (Object* r : e.roots()) visit(*this, *r, false);
}

}  // namespace farm
