// What the level benchmarks share: the game's content on an engine set up the
// way `farm` sets it up, a play of a level by its own solution (the vehicle
// driven through its own controls) that times the engine's frames, the
// levels picked by those plays (the costliest frame) and by object count, and
// a copy of the content with a level's field grown.
//
// Nothing here knows a level by number: the levels are read from the gameplay
// controller's `levels` array, the solutions from content/solutions as the
// autoplay reads them, the field is the level's largest grid.
#pragma once
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "app/autoplay.h"
#include "app/scenario.h"
#include "app/scenario_runner.h"
#include "app/trace_log.h"
#include "game/register.h"
#include "platform/ads_sdk/ad_network.h"
#include "platform/analytics_sdk/analytics_service.h"
#include "platform/core/behaviour.h"
#include "platform/core/engine.h"
#include "platform/core/registry.h"
#include "platform/physics/physics.h"
#include "platform/scene_io/loader.h"
#include "platform/store/store.h"

namespace farm::bench {

namespace fs = std::filesystem;
using json = nlohmann::json;

inline const char* const kGamePlay = "GamePlay";
inline const char* const kLevelKey = "LevelNumberCottonMode";
inline const char* const kController = "GameManager";
inline const char* const kLevelsField = "levels";
inline const char* const kVehicleField = "currentPlayerOperatedVehicle";
constexpr double kFrame = 1.0 / 60;

// The game's content; FARM_BENCH_CONTENT names another content folder.
inline std::string sourceContent() {
  const char* other = std::getenv("FARM_BENCH_CONTENT");
  return other && *other ? other : FARM_SOURCE_DIR "/content";
}

inline int sceneIndex(const Engine& e, const std::string& name) {
  const auto& table = e.sceneTable();
  for (size_t i = 0; i < table.size(); ++i)
    if (table[i].name == name) return static_cast<int>(i);
  throw std::runtime_error("the scene table has no scene named " + name);
}

inline size_t subtreeCount(const Object& o) {
  size_t n = 1;
  for (const Object* c : o.children()) n += subtreeCount(*c);
  return n;
}

// The live gameplay controller (its class-wide instance, else the first one).
inline Component* controller(Engine& e) {
  const TypeInfo* t = Registry::global().find(kController);
  if (!t) throw std::runtime_error(std::string("no class named ") + kController + " is registered");
  if (t->current)
    if (Component* c = t->current()) return c;
  Component* found = nullptr;
  e.forEachObject([&](Object& o) {
    if (!found) found = o.componentOfType(t);
  });
  return found;
}

// Element i of a reference field of `c`, or null.
inline Object* refField(const Component& c, const char* field, size_t i = 0) {
  const FieldInfo* f = c.type() ? c.type()->findField(field) : nullptr;
  if (!f || !f->refObject || (f->size && i >= f->size(c))) return nullptr;
  return f->refObject(c, i);
}

inline size_t fieldSize(const Component& c, const char* field) {
  const FieldInfo* f = c.type() ? c.type()->findField(field) : nullptr;
  return f && f->size ? f->size(c) : 0;
}

// A fresh folder of its own for each caller (several runs may be alive).
inline std::string tempDir(const std::string& what) {
  static int made = 0;
  fs::path p = fs::temp_directory_path() /
               ("farm-bench-" + what + "-" + std::to_string(::getpid()) + "-" + std::to_string(++made));
  fs::remove_all(p);
  fs::create_directories(p);
  return p.string();
}

// ---------------------------------------------------------------- the run

// An engine with the services `farm` installs, the splash scene's persistent
// services made, and the gameplay scene loadable on any level.
class GameRun {
 public:
  explicit GameRun(const std::string& content) : trace(engine), content_(content) {
    registerPlatformTypes();
    registerGameTypes();
    trace.attach(nullptr);  // in memory, for the solutions' `traced` conditions
    // Counted rather than printed: a line on the console is not engine work.
    engine.log().addListener([this](LogLevel level, const std::string& text) {
      if (level != LogLevel::Error) return;
      if (errors_++ == 0) firstError_ = text;
    });
    dataDir_ = tempDir("data");
    installTestAdNetwork(engine).setContentDir(content_);
    installAnalytics(engine, dataDir_);
    SceneLoader::install(engine, content_);
    engine.loadSceneNow(0);  // splash: the ad service and the managers that live for the run
    engine.step(kFrame);
    gamePlay_ = sceneIndex(engine, kGamePlay);
  }
  ~GameRun() {
    std::error_code ec;
    fs::remove_all(dataDir_, ec);
  }
  GameRun(const GameRun&) = delete;
  GameRun& operator=(const GameRun&) = delete;

  void loadLevel(int level) {
    engine.store().setInt(kLevelKey, level);
    engine.loadSceneNow(gamePlay_);
  }
  Object* levelRoot(int level) {
    Component* gm = gameManager();
    return gm ? refField(*gm, kLevelsField, static_cast<size_t>(level)) : nullptr;
  }
  int levelCount() {
    Component* gm = gameManager();
    return gm ? static_cast<int>(fieldSize(*gm, kLevelsField)) : 0;
  }
  Object* vehicle() {
    Component* gm = gameManager();
    Object* v = gm ? refField(*gm, kVehicleField) : nullptr;
    return v && !v->isDestroying() ? v : nullptr;
  }
  // The gameplay controller, found once per scene: asked every frame, a
  // search of a large field between frames would also flush the caches that
  // the timed frames then miss.
  Component* gameManager() {
    if (Component* c = gameManager_.get()) return c;
    gameManager_ = Ref<Component>(controller(engine));
    return gameManager_.get();
  }

  // Error lines of the log so far, and the first of them.
  int errors() const { return errors_; }
  void clearErrors() {
    errors_ = 0;
    firstError_.clear();
  }
  const std::string& firstError() const { return firstError_; }

  const std::string& content() const { return content_; }

  Engine engine;
  TraceLog trace;

 private:
  std::string content_, dataDir_;
  Ref<Component> gameManager_;
  int errors_ = 0;
  std::string firstError_;
  int gamePlay_ = -1;
};

struct LevelPick {
  int level = -1;
  size_t objects = 0;        // in the level's subtree
  std::string rootId;        // its id in the scene file
  double frameMicros = 0;    // costliestLevel: the median of its plays
};

// The level with the most objects, counted on the loaded gameplay scene:
// the one with the most to draw.
inline LevelPick mostObjectsLevel(const std::string& content) {
  GameRun run(content);
  run.loadLevel(0);
  LevelPick best;
  for (int i = 0, n = run.levelCount(); i < n; ++i) {
    Object* root = run.levelRoot(i);
    if (!root) continue;
    size_t count = subtreeCount(*root);
    if (count > best.objects) best = {i, count, root->fileId()};
  }
  if (best.level < 0) throw std::runtime_error("the gameplay controller lists no levels");
  return best;
}

// ---------------------------------------------------------------- the field grown

inline json readJson(const fs::path& file) {
  std::ifstream in(file);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  std::stringstream text;
  text << in.rdbuf();
  return json::parse(text.str(), nullptr, true, true);
}

inline void writeJson(const fs::path& file, const json& j) {
  std::ofstream out(file);
  out << j.dump();
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

// A copy of `content` in which the largest grid under the level's root has
// rows and columns scaled by the same factor to hold about `patches` cells.
// The original cells keep their places (same origin and spacing), so the
// level's own play crosses the same patches. A grid written in a prefab is
// grown in a renamed copy of that prefab, used by this level only. The level
// must have a field of its own (ownFieldCells > 0).
class GrownContent {
 public:
  GrownContent(const std::string& content, const std::string& levelRootId, long patches) {
    dir_ = tempDir("content");
    fs::copy(content, dir_, fs::copy_options::recursive);
    Site best = largestGrid(dir_, levelRootId);
    if (!best.grid) throw std::runtime_error("the level with root '" + levelRootId + "' has no field of its own");

    json& grid = *best.grid;
    const long rows = grid.at("rows").get<long>(), cols = grid.at("cols").get<long>();
    originalCells_ = rows * cols;
    const double f = std::sqrt(static_cast<double>(patches) / static_cast<double>(originalCells_));
    const long newRows = std::max(rows, std::lround(static_cast<double>(rows) * f));
    const long newCols = std::max(cols, (patches + newRows - 1) / newRows);
    grid["rows"] = newRows;
    grid["cols"] = newCols;
    cells_ = newRows * newCols;
    // Innermost file first: each grown prefab gets a new name, which the file
    // above it then uses.
    for (size_t k = best.files.size(); k-- > 0;) {
      File& file = best.files[k];
      if (k > 0) {
        std::string renamed = file.prefabName + "_grown";
        file.path = fs::path(dir_) / "prefabs" / (renamed + ".json");
        best.files[k - 1].doc.at(file.instance)["prefab"] = renamed;
      }
      writeJson(file.path, file.doc);
    }
  }
  ~GrownContent() {
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }

  // Cells of the largest grid under the level's root in `content` (prefab
  // instances followed), 0 when the level has no field of its own.
  static long ownFieldCells(const std::string& content, const std::string& levelRootId) {
    GrownContent reader;
    return reader.largestGrid(content, levelRootId).cells;
  }
  GrownContent(const GrownContent&) = delete;
  GrownContent& operator=(const GrownContent&) = delete;

  const std::string& dir() const { return dir_; }
  long originalCells() const { return originalCells_; }
  long cells() const { return cells_; }

 private:
  GrownContent() = default;

  static std::string gamePlayFile(const fs::path& scenes) {
    const json table = readJson(scenes / "scenes.json");
    for (const json& s : table.at("scenes"))
      if (s.value("name", "") == kGamePlay) return s.at("file").get<std::string>();
    throw std::runtime_error("scenes.json has no GamePlay scene");
  }

  struct File {
    fs::path path;
    json doc;
    json::json_pointer instance;  // in the file above: the instance naming this prefab
    std::string prefabName;
  };
  // The files from the scene down to the one holding the grid.
  struct Site {
    std::vector<File> files;
    json* grid = nullptr;
    long cells = 0;
  };

  // The largest grid under the level's root in the content at `dir`, with
  // the files from the gameplay scene down to the one holding it.
  Site largestGrid(const fs::path& dir, const std::string& levelRootId) {
    prefabs_ = dir / "prefabs";
    const fs::path scenes = dir / "scenes";
    const std::string sceneFile = gamePlayFile(scenes);
    Site site;
    site.files.push_back(File{scenes / sceneFile, readJson(scenes / sceneFile), json::json_pointer(), ""});
    json* root = findId(site.files[0].doc, levelRootId);
    if (!root) throw std::runtime_error("no object with id '" + levelRootId + "' in " + sceneFile);
    Site best;
    search(*root, site, best, 0);
    return best;
  }

  static json* findId(json& node, const std::string& id) {
    if (node.is_object()) {
      if (node.contains("id") && node["id"] == id) return &node;
      for (auto& [k, v] : node.items())
        if (json* f = findId(v, id)) return f;
    } else if (node.is_array()) {
      for (auto& v : node)
        if (json* f = findId(v, id)) return f;
    }
    return nullptr;
  }

  // Walks an object of the last file of `at`, following prefab instances into
  // their files; keeps the grid with the most cells in `best`.
  void search(json& obj, Site& at, Site& best, int depth) {
    if (!obj.is_object() || depth > 16) return;
    if (obj.contains("grid")) {
      json& g = obj["grid"];
      long cells = g.value("rows", 0L) * g.value("cols", 0L);
      if (cells > best.cells) {
        best = at;  // copies the documents; point into the copy
        best.cells = cells;
        best.grid = &best.files.back().doc.at(pointerTo(at.files.back().doc, &g));
      }
    }
    if (obj.contains("prefab")) {
      std::string name = obj["prefab"].get<std::string>();
      fs::path file = prefabs_ / (name + ".json");
      if (fs::exists(file)) {
        File f{file, readJson(file), pointerTo(at.files.back().doc, &obj), name};
        at.files.push_back(std::move(f));
        search(at.files.back().doc.at("object"), at, best, depth + 1);
        at.files.pop_back();
      }
    }
    if (obj.contains("children"))
      for (json& c : obj["children"]) search(c, at, best, depth);
  }

  // The JSON pointer of `target` inside `doc`.
  static json::json_pointer pointerTo(json& doc, const json* target) {
    json::json_pointer found;
    bool ok = false;
    std::function<void(json&, const json::json_pointer&)> walk = [&](json& n, const json::json_pointer& p) {
      if (ok) return;
      if (&n == target) {
        found = p;
        ok = true;
        return;
      }
      if (n.is_object())
        for (auto& [k, v] : n.items()) walk(v, p / k);
      else if (n.is_array())
        for (size_t i = 0; i < n.size(); ++i) walk(n[i], p / i);
    };
    walk(doc, json::json_pointer{});
    if (!ok) throw std::logic_error("grid node not found in its own document");
    return found;
  }

  std::string dir_;
  fs::path prefabs_;  // where prefab instances are followed
  long originalCells_ = 0, cells_ = 0;
};

// ---------------------------------------------------------------- playing a level

// The level's part of its solution: from its first mark to the complete panel.
inline Scenario levelPlay(const std::string& content, int level) {
  Scenario s = loadScenario(solutionFile(content, level));
  checkScenarioNames(s);
  return splitSolution(s).play;
}

// What one play of a level showed.
struct Playthrough {
  std::string failure;          // empty when the solution ran through
  double drivingSeconds = 0;    // in the engine's frames while the vehicle moved
  long drivingFrames = 0;
  long frames = 0;              // every frame of the play
  size_t contacts = 0;          // physics contacts summed over the driving frames
  Vec3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};  // where the vehicle went
  double frameMicros() const { return drivingFrames ? drivingSeconds * 1e6 / drivingFrames : 0; }
};

// Loads the level and plays its solution. Only the engine's own frame is
// timed, and only when the player's vehicle moved in it and in the frame
// before: the frame that puts the vehicle on its spawn point is the one that
// also files every static collider of the new scene, which is loading, not
// driving. The scenario runner's checks and the autopilot's steering are not
// timed either.
inline Playthrough playLevel(GameRun& run, int level, const Scenario& play) {
  using Clock = std::chrono::steady_clock;
  Playthrough out;
  run.loadLevel(level);
  run.clearErrors();
  ScenarioHost host;
  host.frameSeconds = kFrame;
  bool movedBefore = false;
  host.step = [&] {
    Object* v = run.vehicle();
    Vec3 before = v ? v->position() : Vec3{};
    auto t0 = Clock::now();
    run.engine.step(kFrame);
    auto t1 = Clock::now();
    ++out.frames;
    v = run.vehicle();
    const bool moved = v && (v->position() - before).lengthSq() > 1e-8f;
    const bool driving = moved && movedBefore;
    movedBefore = moved;
    if (driving) {
      out.drivingSeconds += std::chrono::duration<double>(t1 - t0).count();
      ++out.drivingFrames;
      out.contacts += run.engine.physics().stats().contacts;
      Vec3 p = v->position();
      out.lo = {std::min(out.lo.x, p.x), std::min(out.lo.y, p.y), std::min(out.lo.z, p.z)};
      out.hi = {std::max(out.hi.x, p.x), std::max(out.hi.y, p.y), std::max(out.hi.z, p.z)};
    }
    return true;
  };
  ScenarioRunner runner(run.engine, run.trace, play, host);
  ScenarioRunner::Outcome o = runner.runSetup();
  if (o == ScenarioRunner::Outcome::Done) o = runner.runRest();
  if (o != ScenarioRunner::Outcome::Done) out.failure = "level " + std::to_string(level) + ": " + runner.message();
  else if (out.drivingFrames == 0) out.failure = "level " + std::to_string(level) + ": the vehicle never moved";
  return out;
}

// ---------------------------------------------------------------- the levels by cost

inline double medianOf(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Every level played by its solution `plays` times, each in a run of its
// own: the median microseconds of a driving frame, per level.
struct LevelCosts {
  std::vector<LevelPick> levels;  // in level order
  // The costliest of the levels that `keep` accepts; level -1 when none.
  template <class Keep>
  LevelPick costliest(Keep keep) const {
    LevelPick best;
    for (const LevelPick& l : levels)
      if (keep(l) && (best.level < 0 || l.frameMicros > best.frameMicros)) best = l;
    return best;
  }
};

inline LevelCosts measureLevels(const std::string& content, int plays) {
  LevelCosts out;
  int count = 0;
  {
    GameRun run(content);
    run.loadLevel(0);
    count = run.levelCount();
    for (int i = 0; i < count; ++i) {
      Object* root = run.levelRoot(i);
      out.levels.push_back({i, root ? subtreeCount(*root) : 0, root ? root->fileId() : std::string(), 0});
    }
  }
  for (LevelPick& l : out.levels) {
    if (l.rootId.empty()) continue;
    const Scenario solution = levelPlay(content, l.level);
    std::vector<double> micros;
    for (int k = 0; k < plays; ++k) {
      GameRun run(content);
      Playthrough p = playLevel(run, l.level, solution);
      if (!p.failure.empty()) throw std::runtime_error(p.failure);
      micros.push_back(p.frameMicros());
    }
    l.frameMicros = medianOf(micros);
  }
  if (out.levels.empty()) throw std::runtime_error("the gameplay controller lists no levels");
  return out;
}

}  // namespace farm::bench
