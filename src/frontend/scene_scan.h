// One walk over the shown objects per presented frame: what the renderer,
// the UI, the driving controls and the mixer need, in hierarchy order.
#pragma once
#include <vector>

namespace farm {

class Engine;
class Object;
class ParticleEffect;
class AudioSource;
class DrivingUI;
class CarController;
class FollowCamera;
class SpriteRenderer;
class Camera;

struct SceneScan {
  struct CanvasRoot {
    Object* object;
    int sortOrder;
  };
  std::vector<Object*> meshes;                 // shown objects with a mesh
  std::vector<SpriteRenderer*> sprites;        // enabled sprite renderers on shown objects
  std::vector<ParticleEffect*> particles;      // enabled effects on shown objects
  std::vector<CanvasRoot> canvases;            // outermost canvases, hierarchy order
  std::vector<AudioSource*> audioSources;      // enabled sources on shown objects
  DrivingUI* drivingUI = nullptr;              // the first shown, enabled one
  std::vector<CarController*> cars;            // enabled cars on shown objects
  FollowCamera* followCamera = nullptr;        // the first shown, enabled one
  std::vector<Camera*> cameras;                // enabled cameras on shown objects

  void collect(Engine& e);
};

}  // namespace farm
