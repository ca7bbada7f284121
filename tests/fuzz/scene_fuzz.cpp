// Fuzzes the scene loader. The input is a scene file; lines "//@ NAME" start
// further files of the content folder: "//@ prefabs/sack.json" a prefab,
// "//@ scenes/scenes.json" the scene table (by default one scene,
// scenes/fuzz.json, which is the input's first part). Every input must be
// built or refused with one ContentError that names a file, and a refusal
// leaves no object behind. What is built then runs a few frames.
#include <unistd.h>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>

#include "frontend/scene_scan.h"
#include "frontend/ui_layout.h"
#include "game/register.h"
#include "platform/core/engine.h"
#include "platform/scene_io/loader.h"

namespace fs = std::filesystem;
using namespace farm;

namespace {

// A small budget: a few frames of a scene of modest size per input.
constexpr int kPlayedFrames = 3;
constexpr size_t kMaxPlayedObjects = 2000;

const fs::path& contentDir() {
  static const fs::path dir = [] {
    std::error_code ec;
    fs::path base = fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
    return base / ("farm-fuzz-scene-" + std::to_string(::getpid()));
  }();
  return dir;
}

// "prefabs/NAME.json" or "scenes/NAME.json" with a short plain NAME.
bool fileName(const std::string& rel) {
  for (const char* folder : {"prefabs/", "scenes/"}) {
    const std::string f(folder);
    if (rel.rfind(f, 0) != 0 || rel.size() < f.size() + 6 || rel.compare(rel.size() - 5, 5, ".json") != 0) continue;
    const std::string name = rel.substr(f.size(), rel.size() - f.size() - 5);
    if (name.empty() || name.size() > 24) return false;
    for (char c : name)
      if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
  }
  return false;
}

void write(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool types = (registerPlatformTypes(), registerGameTypes(), true);
  (void)types;
  const fs::path& dir = contentDir();
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::create_directories(dir / "scenes", ec);
  fs::create_directories(dir / "prefabs", ec);

  const std::string in(reinterpret_cast<const char*>(data), size);
  std::deque<std::pair<std::string, std::string>> files{{"scenes/fuzz.json", ""}};
  for (size_t pos = 0; pos < in.size();) {
    size_t nl = in.find('\n', pos);
    size_t end = nl == std::string::npos ? in.size() : nl + 1;
    std::string line = in.substr(pos, end - pos);
    pos = end;
    std::string rel = line.rfind("//@ ", 0) == 0 ? line.substr(4) : "";
    while (!rel.empty() && (rel.back() == '\n' || rel.back() == '\r' || rel.back() == ' ')) rel.pop_back();
    if (fileName(rel)) files.emplace_back(rel, "");
    else files.back().second += line;
  }
  bool table = false;
  for (const auto& [rel, text] : files) {
    write(dir / rel, text);
    table = table || rel == "scenes/scenes.json";
  }
  if (!table) write(dir / "scenes/scenes.json", R"({"scenes": [{"name": "Fuzz", "file": "fuzz.json"}]})");

  Engine e;
  e.log().printWhenUnheard = false;
  try {
    SceneLoader::install(e, dir.string());
    SceneLoader loader(dir.string());
    e.setSceneBuilder([&loader](Engine& en, int, const SceneEntry& entry) { loader.build(en, entry); });
    e.loadSceneNow(0);
    // What the loader accepted is played for a few frames, shown as loaded:
    // extreme accepted values meet the behaviours, physics and animation,
    // and what the renderer and the UI layout read of them each frame.
    if (e.objectCount() <= kMaxPlayedObjects && e.contentError().empty()) {
      for (int frame = 0; frame < kPlayedFrames && !e.quitRequested() && e.contentError().empty(); ++frame) {
        e.step(1.0 / 60);
        SceneScan scan;
        scan.collect(e);
        UiLayout layout;
        layout.build(scan.canvases, 1280, 720);
        layout.hitTest(640, 360);
      }
    }
  } catch (const ContentError& err) {
    const std::string m = err.what();
    if (m.rfind("scenes/", 0) != 0 && m.rfind("prefabs/", 0) != 0 && m.rfind("scene table: ", 0) != 0)
      __builtin_trap();  // a refusal that names no file
    if (e.objectCount() != 0) __builtin_trap();  // half a scene left behind
  }
  return 0;
}
