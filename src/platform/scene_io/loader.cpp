// Scene and prefab files to scene objects, through the type registry.
//
// A build makes two passes: objects, components and plain field values in
// file order; then, once every object exists, references and control or
// animation bindings (so a field may name an object further down the file or
// inside a prefab instance). Any fault refuses the whole file with one
// ContentError "FILE: OBJECT/PATH: FIELD: what is wrong"; the engine drops
// the objects already made, so a bad file never leaves half a scene.
//
// The scene table and the loader an engine is given. The build itself is in
// build_objects.cpp, build_components.cpp and build_references.cpp; the
// checked reading of values and files in values.cpp.
#include "platform/scene_io/loader.h"

#include <memory>
#include <stdexcept>

#include "platform/scene_io/scene_build.hpp"

namespace farm {

using namespace loader_detail;

// ---------------------------------------------------------------- scene loader

SceneLoader::SceneLoader(std::string contentDir) : dir_(std::move(contentDir)) {}

// Reads the list of scenes, checking names and files but not whether the scene files exist.
std::vector<SceneEntry> SceneLoader::readSceneTable() const {
  const std::string label = "scenes/scenes.json";
  // Declared before the document, and so destroyed after it: the deleter still finds the
  // out-of-memory flag as the failure left it.
  LoadMemory memory;
  Document read;
  try {
    read = readJsonFile(dir_ + "/scenes/scenes.json", label);
  } catch (const std::bad_alloc&) {
    refuse(label, "-", "-", "out of memory while loading " + label);
  }
  const json& doc = *read;
  Site s{&label, nullptr};
  if (!doc.is_object()) refuse(label, "-", "-", "the scene table is {\"scenes\": [...]}, found " + describe(doc));
  checkKeys(doc, {"scenes"}, s, "-", "");
  auto it = doc.find("scenes");
  if (it == doc.end()) refuse(label, "-", "scenes", "missing");
  if (!it->is_array()) refuse(label, "-", "scenes", "expected an array, found " + describe(*it));
  std::vector<SceneEntry> table;
  for (size_t i = 0; i < it->size(); ++i) {
    const json& e = (*it)[i];
    const std::string at = indexed("scenes", i);
    if (!e.is_object()) refuse(label, "-", at, "expected {\"name\", \"file\"}, found " + describe(e));
    checkKeys(e, {"name", "file"}, s, "-", at + ".");
    SceneEntry entry;
    auto n = e.find("name");
    if (n == e.end()) refuse(label, "-", at + ".name", "missing");
    entry.name = readString(*n, s, "-", at + ".name");
    // The file may be left out, and build() then has nothing to do for that scene. Written as ""
    // it is refused, because plainContentName() takes no empty name.
    if (auto f = e.find("file"); f != e.end()) {
      entry.file = readString(*f, s, "-", at + ".file");
      if (!plainContentName(entry.file))
        refuse(label, "-", at + ".file", "a scene is a file of scenes/ without \"..\" or a leading '/', found '" +
                                             entry.file + "'");
    }
    table.push_back(std::move(entry));
  }
  return table;
}

void SceneLoader::build(Engine& e, const SceneEntry& entry) const {
  // A scene without a file is allowed and stays empty.
  if (entry.file.empty()) return;
  // A wrong call is an error of the program, not of the content, hence a logic_error rather than a
  // ContentError.
  if (!e.isLoading()) throw std::logic_error("SceneLoader::build runs inside a scene load (Engine::loadSceneNow)");
  const std::string label = "scenes/" + entry.file;
  if (!plainContentName(entry.file))
    refuse(label, "-", "-", "a scene is a file of scenes/ without \"..\" or a leading '/'");
  // Held by pointer so that a failure to get the reserve can be caught in a small try of its own,
  // while the object itself lasts to the end of the function. It stands before `b`, so the prefab
  // documents in `b` are dropped while the flag still holds.
  std::unique_ptr<LoadMemory> memory;
  try {
    memory = std::make_unique<LoadMemory>();
  } catch (const std::bad_alloc&) {
    refuse(label, "-", "-", "out of memory while loading " + label);
  }
  Build b(e, dir_);
  // A ContentError passes through untouched, as it already names its file and place.
  try {
    b.scene(entry.file);
  } catch (const json::exception& x) {
    // A shape the checks above did not foresee: still one refusal, no crash.
    refuse(label, "-", "-", x.what());
  } catch (const std::bad_alloc&) {
    // Making this message takes memory as well; it comes from the reserve that onOutOfMemory()
    // gave back. The name is that of the prefab if the failure came while one was being read, else
    // that of the scene.
    const std::string file = b.reading();
    refuse(file, "-", "-", "out of memory while loading " + file);
  }
}

// Reads the scene table at once, so a bad table is refused here and not at the first scene change;
// the scene files are read only when the engine calls the builder.
void SceneLoader::install(Engine& e, const std::string& contentDir) {
  SceneLoader loader(contentDir);
  e.setSceneTable(loader.readSceneTable());
  // The loader is captured by value because the builder is called after this function has
  // returned.
  e.setSceneBuilder([loader](Engine& en, int, const SceneEntry& entry) { loader.build(en, entry); });
}

}  // namespace farm
