/*
 * Runs the object tree and the frame. Objects hang from a list of roots, and components are also
 * indexed by type for quick lookup. Showing an object drives its behaviours through create, enable
 * and a start queue; started behaviours enter the tick lists that each step walks. Destruction has
 * two stages: a request marks things dead at once, and the end of the frame runs the last hooks
 * and frees memory. Scene loads are likewise requested first and carried out after that
 * destruction, so hooks do not lose the tree they run in.
 */
#include "platform/core/engine.h"

#include <algorithm>
#include <new>

#include "platform/core/assert.h"
#include "platform/core/behaviour.h"
#include "platform/device/device.h"
#include "platform/media/sky.h"
#include "platform/physics/physics.h"
#include "platform/store/store.h"

namespace farm {

static Engine* gCurrent = nullptr;

// PhysicsWorld and Device receive this engine half built: store_ is still null, and members
// declared after them, such as roots_, are not constructed yet. Their constructors may keep the
// reference but must not use those parts.
Engine::Engine()
    : physics_(std::make_unique<PhysicsWorld>(*this)),
      device_(std::make_unique<Device>(*this)),
      sky_(std::make_unique<SceneSky>()) {
  setStore(std::make_unique<MemoryStore>());
  log_.setClock([this] { return realTime_; });
  gCurrent = this;
}

Engine::~Engine() {
  // Tear down without hooks: the game is over.
  for (Object* r : std::vector<Object*>(roots_)) {
    // Every tree is marked before the first delete, so no object is freed while another still
    // looks like it is staying.
    std::vector<Object*> all;
    collectSubtree(*r, all, false);
    for (Object* o : all) {
      o->destroying_ = true;
      o->colliderCount_ = 0;
    }
  }
  for (Object* r : std::vector<Object*>(roots_)) {
    std::vector<Object*> all;
    collectSubtree(*r, all, false);
    // collectSubtree lists parents before children, so the reverse order frees children first.
    for (auto it = all.rbegin(); it != all.rend(); ++it) delete *it;
  }
  roots_.clear();
  byType_.clear();
  if (gCurrent == this) gCurrent = nullptr;
}

Engine* Engine::current() { return gCurrent; }

// ---------------------------------------------------------------- objects

Object& Engine::createObject(std::string name, Object* parent, bool active) {
  // The engine owns this raw pointer; destroyNow or the engine's destructor deletes it. Being
  // appended, the object comes last among its siblings in hierarchy order.
  Object* o = new Object(*this, std::move(name));
  o->active_ = active;
  o->parent_ = parent;
  (parent ? parent->children_ : roots_).push_back(o);
  ++objectCount_;
  return *o;
}

// Preorder walk. With shownOnly, a child whose own flag is off is left out with everything below
// it; o itself is added without a test.
void Engine::collectSubtree(Object& o, std::vector<Object*>& out, bool shownOnly) const {
  out.push_back(&o);
  for (Object* c : o.children_)
    if (!shownOnly || c->active_) collectSubtree(*c, out, shownOnly);
}

// Null and repeated requests do nothing. The whole subtree is marked, so a later request for a
// descendant is dropped too.
void Engine::destroy(Object* o) {
  if (!o || o->destroying_) return;
  noteStateChange(o);
  std::vector<Object*> all;
  collectSubtree(*o, all, false);
  for (Object* x : all) {
    x->destroying_ = true;
    x->markDead();
    for (auto& c : x->components_) c->markDead();
  }
  // Only the top is queued, as destroyNow collects the subtree again. If a child was requested
  // before its parent, the child is queued first and has left the parent's list by the time the
  // parent is freed.
  pendingDestroy_.push_back(o);
}

void Engine::destroy(Component* c) {
  if (!c || c->destroying_ || c->owner_->destroying_) return;
  c->destroying_ = true;
  noteStateChange(c->owner_);
  c->markDead();
  pendingComponentDestroy_.push_back(c);
}

// Depth first, parent before children. An object awaiting destruction hides its whole subtree from
// the search.
Object* Engine::findByName(std::string_view name) const {
  Object* found = nullptr;
  std::function<bool(Object*)> walk = [&](Object* o) {
    if (o->destroying_) return false;
    if (o->name_ == name) { found = o; return true; }
    for (Object* c : o->children_)
      if (walk(c)) return true;
    return false;
  };
  for (Object* r : roots_)
    if (walk(r)) break;
  return found;
}

// For "A/B/C", first is "A" and the root is asked for "B/C". Root names may repeat: if one "A"
// lacks the rest, the next "A" is tried.
Object* Engine::findByPath(std::string_view path) const {
  size_t slash = path.find('/');
  std::string_view first = path.substr(0, slash);
  for (Object* r : roots_) {
    if (r->destroying_ || r->name_ != first) continue;
    if (slash == std::string_view::npos) return r;
    if (Object* o = r->findPath(path.substr(slash + 1))) return o;
  }
  return nullptr;
}

// The roots are copied, so f may add roots. Child lists are walked live: f may add children to the
// object it is given, but must not change that object's siblings.
void Engine::forEachObject(const std::function<void(Object&)>& f) const {
  std::function<void(Object&)> walk = [&](Object& o) {
    if (o.destroying_) return;
    f(o);
    for (Object* c : o.children_) walk(*c);
  };
  for (Object* r : std::vector<Object*>(roots_)) walk(*r);
}

// Returns the live list, not a copy: adding or freeing components of this type while iterating
// over it invalidates the loop. An unknown type gets a shared empty list.
const std::vector<Component*>& Engine::componentsOfType(const TypeInfo* type) const {
  static const std::vector<Component*> none;
  auto it = byType_.find(type);
  return it == byType_.end() ? none : it->second;
}

// Keeps the rule that list[c.typeSlot_] is &c, which lets unindexComponent remove without a
// search.
void Engine::indexComponent(Component& c) {
  if (!c.type_) return;
  auto& list = byType_[c.type_];
  c.typeSlot_ = list.size();
  list.push_back(&c);
}

void Engine::unindexComponent(Component& c) {
  if (!c.type_) return;
  auto it = byType_.find(c.type_);
  if (it == byType_.end()) return;
  auto& list = it->second;
  // A component already taken out fails this test, so a second call does nothing.
  if (c.typeSlot_ >= list.size() || list[c.typeSlot_] != &c) return;
  // The last entry fills the gap: removing A from [A, B, C] gives [C, B], and C's slot becomes 0.
  // This is why the list has no set order.
  list[c.typeSlot_] = list.back();
  list[c.typeSlot_]->typeSlot_ = c.typeSlot_;
  list.pop_back();
}

// A strict order, false for an object against itself. For R/X/Q against R/Y the shared R is
// stripped, leaving X and Y, and whichever comes first in R's child list decides. Objects in
// different trees are settled by the order of roots_.
bool Engine::hierarchyBefore(const Object& a, const Object& b) const {
  if (&a == &b) return false;
  std::vector<const Object*> up, other;  // from the object to its root
  for (const Object* o = &a; o; o = o->parent_) up.push_back(o);
  for (const Object* o = &b; o; o = o->parent_) other.push_back(o);
  // Down from the roots to where the two paths part.
  size_t i = up.size(), j = other.size();
  while (i > 0 && j > 0 && up[i - 1] == other[j - 1]) --i, --j;
  if (i == 0) return true;   // a is an ancestor of b
  if (j == 0) return false;  // b is an ancestor of a
  const Object* x = up[i - 1];
  const Object* y = other[j - 1];
  const auto& siblings = x->parent_ ? x->parent_->children_ : roots_;
  for (const Object* s : siblings) {
    if (s == x) return true;
    if (s == y) return false;
  }
  return false;
}

std::vector<Object*> Engine::findAllWithTag(std::string_view tag, bool shownOnly) const {
  std::vector<Object*> out;
  forEachObject([&](Object& o) {
    if (o.tag_ == tag && (!shownOnly || o.activeInHierarchy())) out.push_back(&o);
  });
  return out;
}

// ---------------------------------------------------------------- hooks

void Engine::notifyShownChanged(Object& o, bool shown) {
  // The nodes whose shown state follows o's: o and its descendants that are
  // themselves shown. Snapshot first; hooks may change the hierarchy.
  std::vector<Object*> nodes;
  collectSubtree(o, nodes, true);
  // Hidden colliders end their contacts now, so a hide and show within one
  // frame still gives a fresh enter.
  if (!shown)
    for (Object* n : nodes)
      if (n->colliderCount_ > 0) physics_->objectHidden(*n);
  // Held as Refs because a hook may destroy a behaviour further along the list.
  std::vector<Ref<Behaviour>> behaviours;
  for (Object* n : nodes)
    for (auto& c : n->components_)
      if (auto* b = asBehaviour(c.get()); b && !b->destroying_)
        behaviours.emplace_back(b);
  for (auto& r : behaviours) {
    Behaviour* b = r.get();
    if (!b) continue;
    if (shown) {
      // Tested again for each behaviour, since an earlier hook may have hidden the object. The
      // hidden branch needs no such test: behaviourHidden ignores whatever is not live.
      if (b->object().activeInHierarchy()) behaviourShown(*b);
    } else {
      behaviourHidden(*b);
    }
  }
}

// onCreate runs once, even for a disabled behaviour; onEnable runs at each change to live; onStart
// is only queued here. Flags are set before their hooks so that a nested call does not run the
// same hook twice, and keep is checked after each hook because the hook may destroy b.
void Engine::behaviourShown(Behaviour& b) {
  Ref<Behaviour> keep(&b);
  if (!b.created_) {
    b.created_ = true;
    guard(b.className(), "onCreate", [&] { b.onCreate(); });
    if (!keep.get() || !b.object().activeInHierarchy()) return;
  }
  if (b.enabled_ && !b.live_) {
    b.live_ = true;
    guard(b.className(), "onEnable", [&] { b.onEnable(); });
    if (!keep.get()) return;
  }
  if (b.live_ && !b.started_) queueStart(b);
}

void Engine::behaviourHidden(Behaviour& b) {
  if (!b.live_) return;
  b.live_ = false;
  guard(b.className(), "onDisable", [&] { b.onDisable(); });
}

// Nothing runs during a load; activateLoaded later reaches the components added meanwhile.
void Engine::notifyComponentAdded(Component& c) {
  if (loading_) return;
  if (auto* b = asBehaviour(&c); b && c.owner_->activeInHierarchy()) behaviourShown(*b);
}

void Engine::notifyEnabledChanged(Behaviour& b) {
  if (loading_ || b.destroying_ || !b.owner_->activeInHierarchy()) return;
  if (b.enabled_) behaviourShown(b);
  else behaviourHidden(b);
}

void Engine::queueStart(Behaviour& b) {
  if (b.queued_) return;
  b.queued_ = true;
  startQueue_.emplace_back(&b);
}

void Engine::runStartQueue() {
  // Runs until empty, so starts queued by an onStart hook are handled in the same call.
  while (!startQueue_.empty()) {
    Ref<Behaviour> r = startQueue_.front();
    startQueue_.pop_front();
    Behaviour* b = r.get();
    if (!b) continue;
    // Cleared before the test below, so a behaviour hidden before its start can be queued again
    // when next shown.
    b->queued_ = false;
    if (!b->live_ || b->started_ || !b->isActiveAndEnabled()) continue;
    b->started_ = true;
    const TypeInfo* t = b->type_;
    // A behaviour joins these lists once, in start order, and stays in them while hidden or
    // disabled; ticks() skips it then. Without type information it joins both.
    if (!t || t->hasFrame) ticking_.emplace_back(b);
    if (!t || t->hasLateFrame) lateTicking_.emplace_back(b);
    guard(b->className(), "onStart", [&] { b->onStart(); });
  }
}

// ---------------------------------------------------------------- frames

void Engine::setTimeScale(float s) {
  // Zero is the lowest scale: game time and physics stand still, while real time and onFrame go
  // on.
  if (s < 0) s = 0;
  if (s == timeScale_) return;
  timeScale_ = s;
  std::string text = valueToString(Value(s));
  trace_.emit({"timescale", text, {{"value", static_cast<double>(s)}}});
}

bool Engine::ticks(Behaviour& b) {
  if (!b.live_) return false;
  // Whether it is shown and enabled changes only with the state version.
  if (b.tickedAt_ != stateVersion_) {
    b.tickedWas_ = b.isActiveAndEnabled();
    b.tickedAt_ = stateVersion_;
  }
  return b.tickedWas_;
}

// Keeps the remaining order, and so the tick order. Called only after the tick loops, whose
// indices it would shift.
static void compact(std::vector<Ref<Behaviour>>& v) {
  v.erase(std::remove_if(v.begin(), v.end(), [](const Ref<Behaviour>& r) { return !r.get(); }), v.end());
}

void Engine::step(double dt) {
  // A frame stepped from a hook would run the frame order inside itself.
  FARM_ASSERT(!stepping_, "Engine::step called from inside a frame");
  stepping_ = true;
  // A destructor clears the flag even when an exception leaves step(), as one from a frame hook
  // can, since those run without guard().
  struct SteppingEnds {
    bool& flag;
    ~SteppingEnds() { flag = false; }
  } steppingEnds{stepping_};
  ++frame_;
  // Keep the state changes of the last frame and this one.
  if (changesLost_ || !changes_.empty()) {
    // If the version was 10 when the last frame began and is 14 now, changes 11 to 14 stay:
    // changesSince(10) can answer, changesSince(9) cannot. The search relies on versions rising
    // through the list.
    changesFrom_ = lastFrameFrom_;
    auto kept = std::find_if(changes_.begin(), changes_.end(), [&](const auto& c) { return c.first > changesFrom_; });
    changes_.erase(changes_.begin(), kept);
    // After an overflow the record has gaps, so it restarts empty from the current version.
    if (changesLost_) changesFrom_ = stateVersion_, changes_.clear(), changesLost_ = false;
  }
  lastFrameFrom_ = stateVersion_;
  realDt_ = dt;
  realTime_ += dt;
  gameDt_ = dt * timeScale_;
  gameTime_ += gameDt_;
  log_.tick();

  runStartQueue();
  if (!sceneStarted_) {
    sceneStarted_ = true;
    if (sceneStartHook_) {
      auto hook = sceneStartHook_;  // a copy: the hook may replace itself
      hook();
      runStartQueue();
    }
  }
  for (size_t i = 0; i < frameHooks_.size(); ++i) frameHooks_[i]();
  if (gameDt_ > 0) physics_->step(gameDt_);

  bool sawDead = false;
  for (size_t i = 0; i < ticking_.size(); ++i) {
    Behaviour* b = ticking_[i].get();
    if (!b) { sawDead = true; continue; }
    if (ticks(*b)) guard(b->className(), "onFrame", [&] { b->onFrame(); });
  }

  auto run = [this](Behaviour& b, const std::string& op) {
    const MethodInfo* m = b.type() ? b.type()->findMethod(op) : nullptr;
    // Operations are looked up by name only when due, so a wrong name shows up here as a logged
    // error and the frame goes on.
    if (!m) {
      log_.error(b.className() + ": no operation named '" + op + "' for a delayed call");
      return;
    }
    guard(b.className(), op.c_str(), [&] { m->call(b, Value{}); });
  };
  // Clocks are sums of frame times; a call due at 0.5 s must run on frame 30
  // at 60 fps even though thirty sixtieths add up to a hair under 0.5.
  constexpr double kDueSlack = 1e-9;
  scheduler_.runDue(Clock::Game, gameTime_ + kDueSlack, run);
  scheduler_.runDue(Clock::Real, realTime_ + kDueSlack, run);

  for (size_t i = 0; i < lateTicking_.size(); ++i) {
    Behaviour* b = lateTicking_[i].get();
    if (!b) { sawDead = true; continue; }
    if (ticks(*b)) guard(b->className(), "onLateFrame", [&] { b->onLateFrame(); });
  }

  endOfFrameDestroy();
  if (sawDead) {
    compact(ticking_);
    compact(lateTicking_);
  }

  if (requestedScene_ >= 0) {
    int idx = requestedScene_;
    // Cleared before loading, so that a load requested by a hook of the new scene is kept for the
    // end of the next frame.
    requestedScene_ = -1;
    try {
      loadSceneNow(idx);
    } catch (const ContentError& e) {
      // The old scene may already be gone by now, so the run is asked to end instead of going on
      // without one.
      contentError_ = e.what();
      log_.error(e.what());
      requestQuit();
    }
  }
}

// ---------------------------------------------------------------- destruction

void Engine::endOfFrameDestroy() {
  // Components go before objects, because destroyComponentNow reads the owner, which the second
  // loop may free. Indexing lets hooks append requests to the list being walked.
  for (size_t i = 0; i < pendingComponentDestroy_.size(); ++i) destroyComponentNow(pendingComponentDestroy_[i]);
  pendingComponentDestroy_.clear();
  for (size_t i = 0; i < pendingDestroy_.size(); ++i) destroyNow(pendingDestroy_[i]);
  pendingDestroy_.clear();
}

void Engine::destroyComponentNow(Component* c) {
  Object* o = c->owner_;
  if (o->destroying_) return;  // goes with its object
  if (auto* b = asBehaviour(c)) {
    if (b->live_) {
      b->live_ = false;
      guard(b->className(), "onDisable", [&] { b->onDisable(); });
    }
    if (b->created_) guard(b->className(), "onDestroy", [&] { b->onDestroy(); });
  }
  auto& v = o->components_;
  // Searched for only after the hooks, which may have added components and moved the list's
  // storage.
  auto it = std::find_if(v.begin(), v.end(), [c](auto& p) { return p.get() == c; });
  if (it != v.end()) {
    unindexComponent(*c);
    v.erase(it);
  }
}

// All onDisable hooks in the subtree run before the first onDestroy, and both while the tree is
// still attached, so hooks can reach their parents and siblings.
void Engine::destroyNow(Object* o) {
  std::vector<Object*> all;
  collectSubtree(*o, all, false);
  // Refs read an object as gone through its token: it must be dead before the object is freed.
  for ([[maybe_unused]] Object* x : all) FARM_ASSERT(!x->isAlive(), "an object freed while its refs still read it as alive");
  std::vector<Behaviour*> behaviours;
  for (Object* x : all)
    for (auto& c : x->components_)
      if (auto* b = asBehaviour(c.get())) behaviours.push_back(b);
  for (Behaviour* b : behaviours)
    if (b->live_) {
      b->live_ = false;
      guard(b->className(), "onDisable", [&] { b->onDisable(); });
    }
  for (Behaviour* b : behaviours)
    if (b->created_) guard(b->className(), "onDestroy", [&] { b->onDestroy(); });
  auto& siblings = o->parent_ ? o->parent_->children_ : roots_;
  siblings.erase(std::remove(siblings.begin(), siblings.end(), o), siblings.end());
  for (Object* x : all) {
    // Drops the pointer before the object is freed; the flag spares a search of moved_ for objects
    // that are not in it.
    if (x->queuedMove_) moved_.erase(std::remove(moved_.begin(), moved_.end(), x), moved_.end());
    for (auto& c : x->components_) unindexComponent(*c);
  }
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    (*it)->children_.clear();
    delete *it;
    --objectCount_;
  }
}

// The object must have queuedMove_ set while it is listed, since destroyNow removes only flagged
// objects from moved_.
void Engine::noteColliderMoved(Object& o) { moved_.push_back(&o); }

// ---------------------------------------------------------------- scenes

void Engine::loadScene(int index) {
  if (index < 0 || index >= static_cast<int>(sceneTable_.size())) {
    log_.error("Engine.loadScene: no scene with index " + std::to_string(index) + " in the scene table");
    return;
  }
  // Only noted here: the last valid request in a frame wins, and a refused one leaves an earlier
  // request standing.
  requestedScene_ = index;
}

void Engine::loadScene(const std::string& name) {
  for (size_t i = 0; i < sceneTable_.size(); ++i)
    if (sceneTable_[i].name == name) {
      requestedScene_ = static_cast<int>(i);
      return;
    }
  log_.error("Engine.loadScene: no scene named '" + name + "' in the scene table");
}

void Engine::unloadScene() {
  // survives_ counts on roots alone; a child goes or stays with its root.
  for (Object* r : std::vector<Object*>(roots_))
    if (!r->survives_) destroy(r);
  endOfFrameDestroy();
}

void Engine::loadSceneNow(int index) {
  // Checked before unloading, so a bad index leaves the current scene in place.
  if (index < 0 || index >= static_cast<int>(sceneTable_.size()))
    throw ContentError("scene table: no scene with index " + std::to_string(index));
  unloadScene();
  buildScene(index);
}

void Engine::buildScene(int index) {
  const SceneEntry& entry = sceneTable_[index];
  // Builders append their roots, so with 2 surviving roots and 3 new ones, the new scene is
  // entries 2 to 4.
  size_t before = roots_.size();
  loading_ = true;
  try {
    if (builder_) builder_(*this, index, entry);
  } catch (...) {
    // No partial scene: drop what the builder made, without hooks.
    std::vector<Object*> made(roots_.begin() + static_cast<long>(before), roots_.end());
    // No hooks follow from this, because behaviours added during a load were never created or made
    // live.
    for (Object* r : made) destroy(r);
    for (Object* r : made) {
      std::vector<Object*> all;
      collectSubtree(*r, all, false);
      for (Object* x : all) x->colliderCount_ = 0;
    }
    loading_ = false;
    endOfFrameDestroy();
    // A scene too large for the memory there is is refused like any other bad
    // content, with its file named, instead of ending the run on the spot.
    try {
      // Rethrown to sort it by type: bad_alloc becomes a ContentError, anything else passes on
      // unchanged.
      throw;
    } catch (const std::bad_alloc&) {
      throw ContentError((entry.file.empty() ? entry.name : entry.file) + ": out of memory while loading the scene");
    }
  }
  loading_ = false;
  // Reset and named before activateLoaded, so the hooks already see the new scene's index and
  // name. The next step then runs the scene start hook.
  sceneStarted_ = false;
  sceneIndex_ = index;
  sceneName_ = entry.name;
  std::vector<Object*> made(roots_.begin() + static_cast<long>(before), roots_.end());
  activateLoaded(made);
  trace_.emit({"scene", std::to_string(index) + " " + entry.name,
               {{"index", static_cast<long long>(index)}, {"name", entry.name}}});
}

void Engine::activateLoaded(const std::vector<Object*>& newRoots) {
  for (Object* r : newRoots)
    if (r->isAlive() && r->active_) notifyShownChanged(*r, true);
}

// ---------------------------------------------------------------- services

void Engine::setStore(std::unique_ptr<Store> s) {
  // s must not be null, as it is used at once. The trace callback is attached here so that a
  // replacement store reports its writes too.
  store_ = std::move(s);
  store_->onWrite = [this](const std::string& key, int value) {
    trace_.emit({"store", key + "=" + std::to_string(value),
                 {{"key", key}, {"value", static_cast<long long>(value)}}});
  };
}

// A hook failing the same way each frame gives the same text each time, which is what lets the log
// fold the copies.
void Engine::reportFailure(const std::string& cls, const std::string& op, const std::string& what) {
  log_.error(cls + "." + op + ": " + what);
}

}  // namespace farm
