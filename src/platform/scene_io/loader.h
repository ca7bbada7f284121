// Reads scene and prefab files into scene objects through the type registry,
// and installs the scene table of a content directory on an engine.
#pragma once
#include <string>
#include <vector>

#include "platform/core/engine.h"

namespace farm {

// Registers the platform's own component types (colliders, UI, media, kit).
void registerPlatformTypes();

class SceneLoader {
 public:
  explicit SceneLoader(std::string contentDir);
  // content/scenes/scenes.json; throws ContentError.
  std::vector<SceneEntry> readSceneTable() const;
  // Builds the objects of a scene file on the engine (during a load);
  // throws ContentError naming file, object path and field.
  // The message is "FILE: OBJECT/PATH: FIELD: what is wrong" with FILE
  // relative to the content directory and "-" where no object or field
  // applies (docs/scene-format.md). An entry without a file builds nothing.
  void build(Engine& e, const SceneEntry& entry) const;
  // Scene table and builder of this content directory on the engine.
  static void install(Engine& e, const std::string& contentDir);
  const std::string& contentDir() const { return dir_; }

 private:
  std::string dir_;
};

}  // namespace farm
