// What the level benchmarks share: the game's content on an engine set up the
// way `farm` sets it up, the heaviest level by object count, a copy of the
// content with that level's field grown, and a driver that holds the
// vehicle's own inputs on a loop over the field.
//
// Nothing here knows a level by number: the levels are read from the gameplay
// controller's `levels` array, the field is the level's largest grid.
#pragma once
#include <algorithm>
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

#include "game/register.h"
#include "platform/ads_sdk/ad_network.h"
#include "platform/analytics_sdk/analytics_service.h"
#include "platform/core/behaviour.h"
#include "platform/core/engine.h"
#include "platform/core/registry.h"
#include "platform/scene_io/loader.h"
#include "platform/store/store.h"
#include "platform/ui/ui.h"
#include "platform/vehicle/vehicle.h"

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

template <class T>
T* findInSubtree(const Object& o) {
  if (T* t = o.get<T>()) return t;
  for (const Object* c : o.children())
    if (T* t = findInSubtree<T>(*c)) return t;
  return nullptr;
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

inline bool boolField(const Component& c, const char* field) {
  const FieldInfo* f = c.type() ? c.type()->findField(field) : nullptr;
  if (!f || f->kind != FieldKind::Bool || !f->get) return false;
  Value v = f->get(c, 0);
  return std::holds_alternative<bool>(v) && std::get<bool>(v);
}

inline std::string tempDir(const std::string& what) {
  fs::path p = fs::temp_directory_path() / ("farm-bench-" + what + "-" + std::to_string(::getpid()));
  fs::remove_all(p);
  fs::create_directories(p);
  return p.string();
}

// ---------------------------------------------------------------- the run

// An engine with the services `farm` installs, the splash scene's persistent
// services made, and the gameplay scene loadable on any level.
class GameRun {
 public:
  explicit GameRun(const std::string& content) : content_(content) {
    registerPlatformTypes();
    registerGameTypes();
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
    Component* gm = controller(engine);
    return gm ? refField(*gm, kLevelsField, static_cast<size_t>(level)) : nullptr;
  }
  int levelCount() {
    Component* gm = controller(engine);
    return gm ? static_cast<int>(fieldSize(*gm, kLevelsField)) : 0;
  }
  Object* vehicle() {
    Component* gm = controller(engine);
    Object* v = gm ? refField(*gm, kVehicleField) : nullptr;
    return v && !v->isDestroying() ? v : nullptr;
  }

  // Error lines of the log so far, and the first of them.
  int errors() const { return errors_; }
  void clearErrors() {
    errors_ = 0;
    firstError_.clear();
  }
  const std::string& firstError() const { return firstError_; }

  Engine engine;

 private:
  std::string content_, dataDir_;
  int errors_ = 0;
  std::string firstError_;
  int gamePlay_ = -1;
};

struct LevelPick {
  int level = -1;
  size_t objects = 0;  // in the level's subtree
  std::string rootId;  // its id in the scene file
};

// The level with the most objects, counted on the loaded gameplay scene.
inline LevelPick heaviestLevel(const std::string& content) {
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
// The original cells keep their places (same origin and spacing), so a route
// over the field at its own size crosses the same patches. A grid written in
// a prefab is grown in a renamed copy of that prefab, used by this level only.
class GrownContent {
 public:
  GrownContent(const std::string& content, const std::string& levelRootId, long patches) {
    dir_ = tempDir("content");
    fs::copy(content, dir_, fs::copy_options::recursive);
    const fs::path scenes = fs::path(dir_) / "scenes";
    std::string sceneFile;
    const json table = readJson(scenes / "scenes.json");
    for (const json& s : table.at("scenes"))
      if (s.value("name", "") == kGamePlay) sceneFile = s.at("file").get<std::string>();
    if (sceneFile.empty()) throw std::runtime_error("scenes.json has no GamePlay scene");

    Site site;
    site.files.push_back(File{scenes / sceneFile, readJson(scenes / sceneFile), json::json_pointer(), ""});
    json* root = findId(site.files[0].doc, levelRootId);
    if (!root) throw std::runtime_error("no object with id '" + levelRootId + "' in " + sceneFile);
    Site best;
    search(*root, site, best, 0);
    if (!best.grid) throw std::runtime_error("level '" + levelRootId + "' has no grid to grow");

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
    fs::remove_all(dir_, ec);
  }
  GrownContent(const GrownContent&) = delete;
  GrownContent& operator=(const GrownContent&) = delete;

  const std::string& dir() const { return dir_; }
  long originalCells() const { return originalCells_; }
  long cells() const { return cells_; }

 private:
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
      fs::path file = fs::path(dir_) / "prefabs" / (name + ".json");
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
  long originalCells_ = 0, cells_ = 0;
};

// ---------------------------------------------------------------- driving

// The loop the vehicle drives: the corners of the field (the level's object
// with the most children) inset by a fifth, on the ground plane.
inline std::vector<Vec3> fieldRoute(Object& levelRoot) {
  Object* field = nullptr;
  std::function<void(Object&)> walk = [&](Object& o) {
    if (!field || o.childCount() > field->childCount()) field = &o;
    for (Object* c : o.children()) walk(*c);
  };
  walk(levelRoot);
  Vec3 lo{1e30f, 0, 1e30f}, hi{-1e30f, 0, -1e30f};
  for (Object* c : field->children()) {
    Vec3 p = c->position();
    lo = {std::min(lo.x, p.x), 0, std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), 0, std::max(hi.z, p.z)};
  }
  if (field->childCount() == 0) lo = hi = field->position();
  Vec3 in = (hi - lo) * 0.2f;
  lo += in;
  hi -= in;
  return {{lo.x, 0, lo.z}, {hi.x, 0, lo.z}, {hi.x, 0, hi.z}, {lo.x, 0, hi.z}};
}

// Holds the current vehicle's inputs the way a player does: a car through the
// keys of the on-screen driving UI, steered round the route by the autopilot;
// a button-driven vehicle by holding its forward and one turn button.
class Driver {
 public:
  explicit Driver(std::vector<Vec3> route) : route_(std::move(route)) {}

  // Finds the vehicle and its controls after a load; false while it cannot be
  // driven yet (hidden, a car's engine off, no buttons shown).
  bool attach(GameRun& run) {
    *this = Driver(std::move(route_));
    Object* v = run.vehicle();
    if (!v || !v->activeInHierarchy()) return false;
    vehicle_ = Ref<Object>(v);
    if (CarController* car = findInSubtree<CarController>(*v)) {
      car_ = Ref<CarController>(car);
      run.engine.forEachObject([&](Object& o) {
        for (DrivingUI* ui : o.getAll<DrivingUI>()) uis_.emplace_back(ui);
      });
    } else {
      buttons_ = buttons(run.engine);
    }
    return driving();
  }

  // Still driving: the vehicle is there and shown, a car's engine runs.
  bool driving() const {
    Object* v = vehicle_.get();
    if (!v || !v->activeInHierarchy()) return false;
    if (CarController* car = car_.get()) return car->isActiveAndEnabled() && car->engineRunning;
    return !buttons_.empty();
  }

  // Before every frame.
  void apply() {
    Object* v = vehicle_.get();
    if (!v) return;
    if (car_.get()) {
      bool arrived = false;
      pilot_.goal = route_[next_];
      DrivingInput in = pilot_.steer(*v, arrived);
      if (arrived || ++framesOnLeg_ > kLegFrames) {
        next_ = (next_ + 1) % route_.size();
        framesOnLeg_ = 0;
      }
      for (auto& r : uis_)
        if (DrivingUI* ui = r.get()) {
          ui->keyThrottle = arrived ? 0.0f : in.throttle;
          ui->keySteer = in.steer;
        }
      return;
    }
    if (!held_) {
      for (auto& r : buttons_)
        if (PressArea* p = r.get()) p->pressBegin();
      held_ = true;
    }
  }

 private:
  static constexpr int kLegFrames = 20 * 60;  // a corner it cannot reach is given up

  // The shown forward button and one shown turn button of the button group.
  static std::vector<Ref<PressArea>> buttons(Engine& e) {
    PressArea *forward = nullptr, *turn = nullptr;
    e.forEachObject([&](Object& o) {
      PressArea* p = o.get<PressArea>();
      if (!p || !o.activeInHierarchy()) return;
      for (auto& c : o.components()) {
        if (!forward && boolField(*c, "isForwardButton")) forward = p;
        else if (!turn && boolField(*c, "isLeftTurnButton")) turn = p;
      }
    });
    std::vector<Ref<PressArea>> out;
    if (forward) out.emplace_back(forward);
    if (forward && turn) out.emplace_back(turn);
    return out;
  }

  std::vector<Vec3> route_;
  size_t next_ = 0;
  int framesOnLeg_ = 0;
  bool held_ = false;
  Autopilot pilot_;
  Ref<Object> vehicle_;
  Ref<CarController> car_;
  std::vector<Ref<DrivingUI>> uis_;      // the scene's driving controls
  std::vector<Ref<PressArea>> buttons_;  // held down for a button-driven vehicle
};

}  // namespace farm::bench
