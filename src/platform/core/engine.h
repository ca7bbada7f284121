// The engine: owns the scene objects, the clocks, the delayed calls, the
// scene table and the platform services, and steps frames.
//
// Frame order: clocks; start queue (then, in a scene's first frame, the scene
// start hook and the starts it queued); physics step (contacts, then trigger and
// collision events); onFrame; due delayed calls (game time, then real time);
// onLateFrame; end-of-frame destruction; a requested scene load.
//
// Sections: objects | frames and clocks | scenes | services | guard
#pragma once
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/core/log.h"
#include "platform/core/object.h"
#include "platform/core/scheduler.h"
#include "platform/core/trace.h"

namespace farm {

class Behaviour;
class PhysicsWorld;
class Store;
class Device;
class SceneSky;
class AdNetwork;
class AnalyticsService;

// A scene file or prefab was refused; the message names file, object and field.
class ContentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct SceneEntry {
  std::string name;
  std::string file;  // for the scene loader; "" for scenes built in code
};

class Engine {
 public:
  Engine();
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;
  // The engine the game runs on (the last one made and still alive).
  static Engine* current();

  // --- objects ---
  // A new root object (or child of parent). Hooks of components added while it
  // is hidden wait until it is shown; build fixtures hidden, then show them.
  Object& createObject(std::string name, Object* parent = nullptr, bool active = true);
  void destroy(Object* o);
  void destroy(Component* c);
  const std::vector<Object*>& roots() const { return roots_; }
  Object* findByName(std::string_view name) const;   // first in hierarchy order
  Object* findByPath(std::string_view path) const;   // names from the root
  std::vector<Object*> findAllWithTag(std::string_view tag, bool shownOnly = true) const;
  // Visits every object in hierarchy (file) order.
  void forEachObject(const std::function<void(Object&)>& f) const;
  size_t objectCount() const { return objectCount_; }
  // The components of a registered type on this engine's objects (including
  // ones whose destruction waits for the end of the frame), in no set order:
  // finds a few components without walking every object of a large field.
  const std::vector<Component*>& componentsOfType(const TypeInfo* type) const;
  // True when a comes before b in hierarchy (file) order.
  bool hierarchyBefore(const Object& a, const Object& b) const;
  // Bumped whenever an object's own shown flag or parent, a component's
  // enabled flag or a destroy request may change what isActiveAndEnabled()
  // answers: a service may keep such answers while it stays the same.
  uint64_t stateVersion() const { return stateVersion_; }
  void noteStateChange(Object* changed) {
    ++stateVersion_;
    if (changes_.size() < kChangesKept) changes_.push_back({stateVersion_, changed});
    else changesLost_ = true;
  }
  // The objects whose state (own shown flag, parent, a component's enabled
  // flag, a destroy request) changed after `version`, one call of `f` each
  // (an object changed twice comes twice; a destroyed one must not be used,
  // only compared). False, with no calls, when the record no longer reaches
  // back that far: it covers the current and the last frame, so a behaviour
  // that looks each frame sees every change; others look at everything again.
  template <class F>
  bool changesSince(uint64_t version, F&& f) const {
    if (version < changesFrom_ || changesLost_) return false;
    // By index, up to the changes made before the call: `f` may change more.
    for (size_t i = 0, n = changes_.size(); i < n; ++i)
      if (changes_[i].first > version) f(changes_[i].second);
    return true;
  }

  // --- frames and clocks ---
  void step(double dt);  // one frame of dt real seconds
  double gameTime() const { return gameTime_; }
  double realTime() const { return realTime_; }
  double deltaTime() const { return gameDt_; }           // scaled
  double unscaledDeltaTime() const { return realDt_; }
  float timeScale() const { return timeScale_; }
  void setTimeScale(float s);
  uint64_t frameCount() const { return frame_; }
  Scheduler& scheduler() { return scheduler_; }
  // Runs the start queue now (the runner's set-up commands run before it).
  void runStartQueue();

  // --- scenes ---
  using SceneBuilder = std::function<void(Engine&, int index, const SceneEntry&)>;
  void setSceneTable(std::vector<SceneEntry> table) { sceneTable_ = std::move(table); }
  const std::vector<SceneEntry>& sceneTable() const { return sceneTable_; }
  void setSceneBuilder(SceneBuilder b) { builder_ = std::move(b); }
  // Requests a single-scene load at the end of this frame.
  void loadScene(int index);
  void loadScene(const std::string& name);
  // Loads at once (start-up, tests). Throws ContentError from the builder.
  void loadSceneNow(int index);
  int sceneIndex() const { return sceneIndex_; }
  const std::string& sceneName() const { return sceneName_; }
  // While true, objects made are not shown to hooks until the load finishes.
  bool isLoading() const { return loading_; }
  // True once the first frame of the current scene has begun: its objects
  // have run their start-up, as they have before a player's first tap.
  bool sceneStarted() const { return sceneStarted_; }
  // Runs in the first frame of each scene load, right after the start queue
  // and before physics and updates (what the scenario runner does after
  // `waitfor scene`); starts it queues run before the frame goes on.
  void setSceneStartHook(std::function<void()> f) { sceneStartHook_ = std::move(f); }
  // Shows to the hooks the objects made by a builder, in file order.
  void activateLoaded(const std::vector<Object*>& newRoots);
  // The first content error met by a mid-run load (the runner stops with code 3).
  const std::string& contentError() const { return contentError_; }

  // --- services ---
  Log& log() { return log_; }
  TraceBus& trace() { return trace_; }
  PhysicsWorld& physics() { return *physics_; }
  Store& store() { return *store_; }
  void setStore(std::unique_ptr<Store> s);
  Device& device() { return *device_; }
  SceneSky& sky() { return *sky_; }
  // Services added by later subsystems; owned elsewhere, may be null.
  AdNetwork* ads = nullptr;
  AnalyticsService* analytics = nullptr;
  // Per-frame hooks for services that deliver events on the main thread.
  void addFrameHook(std::function<void()> f) { frameHooks_.push_back(std::move(f)); }
  bool quitRequested() const { return quit_; }
  void requestQuit() { quit_ = true; }

  // --- guard ---
  // Runs f; an exception is logged at error level with class and operation.
  template <class F>
  void guard(const std::string& cls, const char* op, F&& f) {
    try {
      f();
    } catch (const std::exception& e) {
      reportFailure(cls, op, e.what());
    } catch (...) {
      reportFailure(cls, op, "unknown exception");
    }
  }
  void reportFailure(const std::string& cls, const std::string& op, const std::string& what);

  // Hooks for the physics world and components (not for game code).
  void noteColliderMoved(Object& o);
  std::vector<Object*>& movedColliders() { return moved_; }
  void notifyShownChanged(Object& o, bool shown);
  void notifyComponentAdded(Component& c);
  void notifyEnabledChanged(Behaviour& b);

 private:
  friend class Object;
  void collectSubtree(Object& o, std::vector<Object*>& out, bool shownOnly) const;
  void behaviourShown(Behaviour& b);
  void behaviourHidden(Behaviour& b);
  void queueStart(Behaviour& b);
  // A ticking behaviour gets this frame's hook: live, shown and enabled.
  bool ticks(Behaviour& b);
  void endOfFrameDestroy();
  void destroyNow(Object* o);
  void destroyComponentNow(Component* c);
  void unloadScene();
  void buildScene(int index);
  void indexComponent(Component& c);
  void unindexComponent(Component& c);

  Log log_;
  TraceBus trace_;
  Scheduler scheduler_;
  std::unique_ptr<PhysicsWorld> physics_;
  std::unique_ptr<Store> store_;
  std::unique_ptr<Device> device_;
  std::unique_ptr<SceneSky> sky_;
  std::vector<std::function<void()>> frameHooks_;

  std::vector<Object*> roots_;
  size_t objectCount_ = 0;
  std::deque<Ref<Behaviour>> startQueue_;
  std::vector<Ref<Behaviour>> ticking_, lateTicking_;
  std::vector<Object*> pendingDestroy_;
  std::vector<Component*> pendingComponentDestroy_;
  std::vector<Object*> moved_;
  std::unordered_map<const TypeInfo*, std::vector<Component*>> byType_;

  double gameTime_ = 0, realTime_ = 0, gameDt_ = 0, realDt_ = 0;
  float timeScale_ = 1;
  uint64_t frame_ = 0;
  uint64_t stateVersion_ = 1;
  // The record behind changesSince(): changes after changesFrom_, in order.
  static constexpr size_t kChangesKept = 1 << 16;
  std::vector<std::pair<uint64_t, Object*>> changes_;
  uint64_t changesFrom_ = 1, lastFrameFrom_ = 1;
  bool changesLost_ = false;
  bool quit_ = false;
  bool stepping_ = false;  // inside step(): a nested step is an engine bug

  std::vector<SceneEntry> sceneTable_;
  SceneBuilder builder_;
  int sceneIndex_ = -1;
  std::string sceneName_;
  int requestedScene_ = -1;
  bool loading_ = false;
  bool sceneStarted_ = false;
  std::function<void()> sceneStartHook_;
  std::string contentError_;
};

}  // namespace farm
