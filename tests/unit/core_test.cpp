// Engine core: hook order, delayed calls, refs, the guard and scene loads.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <new>

#include "platform/core/behaviour.h"
#include "platform/core/engine.h"

using namespace farm;

namespace {

// Points at the running test's calls vector, and is null outside a test. TearDown clears it before
// the fixture's members go, so hooks that run while the engine is destroyed leave no notes.
std::vector<std::string>* gCalls = nullptr;

void note(const std::string& s) { if (gCalls) gCalls->push_back(s); }

// Writes each hook and bound method into the shared call list as label.hook. The tests then
// compare whole sequences, so a missing, extra or misplaced hook shows up as a difference in the
// list.
class Recorder : public Behaviour {
 public:
  std::string label = "r";
  // Shown from inside onStart, which lets a test see what the engine does when one behaviour
  // reveals another during its own start.
  Ref<Object> showOnStart;
  std::function<void()> onFrameDo;  // runs after noting the frame
  // The throw comes before the note, so a failing frame leaves no .frame entry and does not run
  // onFrameDo.
  bool throwOnFrame = false;
  void onCreate() override { note(label + ".create"); }
  void onEnable() override { note(label + ".enable"); }
  void onStart() override {
    note(label + ".start");
    // The notes on either side bracket this call: whatever hooks setActive runs at once land
    // between .start and .start-end in the list.
    if (showOnStart) showOnStart->setActive(true);
    note(label + ".start-end");
  }
  void onFrame() override {
    if (throwOnFrame) throw std::runtime_error("boom");
    note(label + ".frame");
    if (onFrameDo) onFrameDo();
  }
  void onDisable() override { note(label + ".disable"); }
  void onDestroy() override { note(label + ".destroy"); }
  void A() { note(label + ".A"); }
  void B() { note(label + ".B"); }
  void Tick() { note(label + ".Tick"); }
  void Throw() { throw std::runtime_error("bad call"); }
};

class Quiet : public Behaviour {  // no frame hook
 public:
  void Ping() { note("ping"); }
};

// Registers both test types with their names, so that invoke, callOperation and findField can
// reach the members by string. A method left out here would be an unknown operation to the
// scheduler.
struct Bound {
  Bound() {
    Bind<Recorder>("Recorder")
        .field("label", &Recorder::label)
        .method("A", &Recorder::A)
        .method("B", &Recorder::B)
        .method("Tick", &Recorder::Tick)
        .method("Throw", &Recorder::Throw);
    Bind<Quiet>("Quiet").method("Ping", &Quiet::Ping);
  }
};

class CoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Static, so the types are bound once per process although SetUp runs for every test.
    static Bound bound;
    gCalls = &calls;
    engine.log().addListener([this](LogLevel l, const std::string& t) {
      if (l == LogLevel::Error) errors.push_back(t);
    });
  }
  void TearDown() override { gCalls = nullptr; }
  // The object is created hidden and shown last: onCreate runs as soon as it is shown, and it must
  // already see the label. With active false, or under a hidden parent, no hook runs until
  // something shows it.
  Recorder& make(const std::string& label, bool active = true, Object* parent = nullptr) {
    Object& o = engine.createObject(label, parent, false);
    auto& r = o.add<Recorder>();
    r.label = label;
    if (active) o.setActive(true);
    return r;
  }
  // Steps of 1/60 s by default, so 60 frames make one second of real time, and of game time at
  // time scale 1.
  void frames(int n, double dt = 1.0 / 60) {
    for (int i = 0; i < n; ++i) engine.step(dt);
  }
  // Declared before the engine and therefore destroyed after it, because the log listener writes
  // into errors through this fixture.
  std::vector<std::string> calls, errors;
  Engine engine;
};

}  // namespace

// The start hook runs once, in the first frame and before that frame's onFrame. The last step is
// taken with the object hidden and marked for destruction, so it adds a.destroy but no third
// a.frame.
TEST_F(CoreTest, HooksRunInDocumentedOrder) {
  Recorder& r = make("a");
  frames(2);
  r.object().setActive(false);
  r.object().destroy();
  frames(1);
  EXPECT_EQ(calls, (std::vector<std::string>{"a.create", "a.enable", "a.start", "a.start-end", "a.frame",
                                             "a.frame", "a.disable", "a.destroy"}));
}

TEST_F(CoreTest, ObjectShownDuringStartStartsAfterThatStartReturns) {
  Recorder& b = make("b", false);
  Recorder& a = make("a");
  // Can still be set after make: showing the object has run create and enable, but start waits for
  // the next step.
  a.showOnStart = Ref<Object>(&b.object());
  frames(1);
  // b's create and enable run nested inside a's start, while b's own start waits until a's has
  // returned. Both starts still come before the first frame hook, so b gets its onFrame in the
  // same step.
  EXPECT_EQ(calls, (std::vector<std::string>{"a.create", "a.enable", "a.start", "b.create", "b.enable",
                                             "a.start-end", "b.start", "b.start-end", "a.frame",
                                             "b.frame"}));
}

TEST_F(CoreTest, HiddenObjectRunsNoHooksUntilShown) {
  Object& parent = engine.createObject("p", nullptr, false);
  // The child is active itself, but its parent is hidden. Hooks follow the state of the whole
  // chain, so even create waits for the parent to be shown.
  make("child", true, &parent);
  frames(3);
  EXPECT_TRUE(calls.empty());
  parent.setActive(true);
  frames(1);
  EXPECT_EQ(calls.front(), "child.create");
}

TEST_F(CoreTest, DisabledBehaviourGetsNoFrameButItsCallsRun) {
  Recorder& r = make("r");
  frames(1);
  calls.clear();
  // Due at 0.01 s, within the first step of about 0.0167 s. Disabling the behaviour notes
  // r.disable at once and stops its frame hook, but leaves the scheduled call in place.
  r.invoke("A", 0.01);
  r.setEnabled(false);
  frames(2);
  EXPECT_EQ(calls, (std::vector<std::string>{"r.disable", "r.A"}));
}

// Calls are ordered by due time first, then by the order they were scheduled. y.B at 0.5 s leads
// although it was scheduled last; the three due at 1.0 s keep their scheduling order across both
// objects and are not grouped by object or name.
TEST_F(CoreTest, CallsDueTogetherRunInSchedulingOrder) {
  Recorder& x = make("x");
  Recorder& y = make("y");
  frames(1);
  calls.clear();
  x.invoke("B", 1.0);
  y.invoke("A", 1.0);
  x.invoke("A", 1.0);
  y.invoke("B", 0.5);
  x.object().setActive(false);
  y.object().setActive(false);  // hidden objects keep their calls
  // Drops the two .disable notes made by hiding, so that the list holds nothing but the delayed
  // calls.
  calls.clear();
  frames(61);
  EXPECT_EQ(calls, (std::vector<std::string>{"y.B", "x.B", "y.A", "x.A"}));
}

TEST_F(CoreTest, DestroyedObjectLosesItsCallsAndCancelStopsByName) {
  Recorder& x = make("x");
  Recorder& y = make("y");
  x.invoke("A", 0.1);
  y.invoke("A", 0.1);
  y.invoke("B", 0.1);
  // Cancels by name and for this behaviour alone: y's B stays pending, as the two checks below
  // show.
  y.cancelInvoke("A");
  EXPECT_FALSE(y.isInvoking("A"));
  EXPECT_TRUE(y.isInvoking("B"));
  x.object().destroy();
  // Finishes x's destruction and y's start before the list is cleared. One step is about 0.017 s,
  // well short of the 0.1 s delay, so no delayed call can be lost with the clear.
  frames(1);
  calls.clear();
  frames(10);
  // y is still shown and notes a frame in each of the ten steps; those entries are removed to
  // leave the delayed calls alone.
  std::erase_if(calls, [](const std::string& c) { return c.ends_with(".frame"); });
  EXPECT_EQ(calls, (std::vector<std::string>{"y.B"}));
}

TEST_F(CoreTest, TimeScaleZeroHoldsGameTimeCallsNotRealTimeOnes) {
  Recorder& r = make("r");
  frames(1);
  calls.clear();
  engine.setTimeScale(0);
  r.invoke("A", 0.1);
  r.invokeRealtime("B", 0.1);
  // Thirty steps are half a second of real time, past B's 0.1 s delay, while game time stands
  // still at scale 0 and A does not come due.
  frames(30);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "r.A"), 0);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "r.B"), 1);
  engine.setTimeScale(1);
  // A's delay starts to count now that game time moves: seven steps are about 0.117 s, just past
  // 0.1 s.
  frames(7);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "r.A"), 1);
}

TEST_F(CoreTest, RepeatingCallRunsAtItsInterval) {
  Object& o = engine.createObject("q");
  auto& q = o.add<Quiet>();
  // The first argument after the name is the delay to the first call, the second the interval
  // between calls. The next one after 2.5 s would be at 3.5 s, beyond the three seconds run here.
  q.invokeRepeating("Ping", 0.5, 1.0);
  frames(60 * 3);  // 3 s: at 0.5, 1.5, 2.5
  EXPECT_EQ(calls.size(), 3u);
}

TEST_F(CoreTest, UnknownOperationIsAnErrorLine) {
  Recorder& r = make("r");
  // The name is looked up when the call is scheduled, not when it is due: the error is there
  // before any step, and nothing is left pending.
  r.invoke("Nope", 0.1);
  EXPECT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("Nope"), std::string::npos);
  EXPECT_EQ(engine.scheduler().pendingCount(), 0u);
}

TEST_F(CoreTest, RefReadsEmptyAfterDestruction) {
  Recorder& r = make("r");
  Ref<Recorder> ref(&r);
  Ref<Object> obj(&r.object());
  EXPECT_TRUE(ref);
  r.object().destroy();
  // References read empty as soon as destroy is called, without waiting for the end of the frame,
  // and this holds for the component as well as its object. Using an empty one through the arrow
  // throws instead of touching the dead object.
  EXPECT_FALSE(ref);
  EXPECT_FALSE(obj);
  EXPECT_THROW(ref->A(), EmptyRefError);
  frames(1);
  EXPECT_EQ(ref.get(), nullptr);
  EXPECT_EQ(Ref<Object>().get(), nullptr);
}

// One behaviour that throws must stop neither the others in that frame nor the frames after it.
// The scheduled call that throws goes down the same path and does not keep good's own frame hook
// from running.
TEST_F(CoreTest, ThrowingCallIsLoggedAndTheNextFrameRuns) {
  Recorder& bad = make("bad");
  bad.throwOnFrame = true;
  Recorder& good = make("good");
  good.invoke("Throw", 0.0);
  frames(3);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "good.frame"), 3);
  ASSERT_GE(errors.size(), 2u);
  // The frame hook's failure is logged ahead of that of the call due at 0.0. The text is made of
  // type, hook and exception message.
  EXPECT_EQ(errors[0], "Recorder.onFrame: boom");
  // Each failure is written, until ten within a second: the rest of that
  // second is held and counted in one line when it is over.
  EXPECT_EQ(std::count(errors.begin(), errors.end(), "Recorder.onFrame: boom"), 3);
  EXPECT_EQ(engine.log().foldedRepeats(), 0);
  frames(58);
  // 61 frames have failed by now: the first 10 were written, the next 50 were held, and the 61st
  // falls after the second is over and is written again, which makes 11. The summary line has
  // extra text, so this exact match does not count it.
  EXPECT_EQ(std::count(errors.begin(), errors.end(), "Recorder.onFrame: boom"), 11);
  EXPECT_EQ(engine.log().foldedRepeats(), 50);
  ASSERT_GE(errors.size(), 2u);
  // The summary of the held lines is written just before the failure that opens the next second,
  // hence second from the end.
  EXPECT_EQ(errors[errors.size() - 2], "Recorder.onFrame: boom (50 more held within one second)");
  EXPECT_EQ(errors.back(), "Recorder.onFrame: boom");
}

// Destroying a component takes effect on that component alone: after the step the object no longer
// finds it, and its sibling is still the same instance.
TEST_F(CoreTest, DestroyingOneComponentKeepsTheObject) {
  Recorder& r = make("r");
  Object& o = r.object();
  auto& q = o.add<Quiet>();
  q.destroy();
  frames(1);
  EXPECT_EQ(o.get<Quiet>(), nullptr);
  EXPECT_EQ(o.get<Recorder>(), &r);
}

TEST_F(CoreTest, SceneLoadDropsOldCallsAndKeepsSurvivors) {
  engine.setSceneTable({{"One", ""}, {"Two", ""}});
  engine.setSceneBuilder([this](Engine& e, int index, const SceneEntry&) {
    Object& o = e.createObject("scene" + std::to_string(index));
    auto& r = o.add<Recorder>();
    // The label can be set after add, although the object is shown from the start, because hooks
    // wait until the builder has returned.
    r.label = "s" + std::to_string(index);
  });
  engine.loadSceneNow(0);
  Recorder& keeper = make("keeper");
  keeper.object().keepAcrossLoads();
  Recorder* s0 = engine.findByName("scene0")->get<Recorder>();
  // Both calls are due at 0.5 s, long after the load in the next step. They differ only in whether
  // their object survives it, so the counts at the end tell whether calls go with their object.
  s0->invoke("A", 0.5);
  keeper.invoke("B", 0.5);
  // Unlike loadSceneNow, this only asks for the load; the following step carries it out.
  engine.loadScene(1);
  frames(1);
  EXPECT_EQ(engine.sceneIndex(), 1);
  EXPECT_EQ(engine.findByName("scene0"), nullptr);
  EXPECT_NE(engine.findByName("keeper"), nullptr);
  calls.clear();
  frames(60);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "s0.A"), 0);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "keeper.B"), 1);
}

// After a build, create and enable run object by object in the order the builder made them, and
// only then do the starts begin. A start hook may therefore rely on every object of the scene
// having been created.
TEST_F(CoreTest, SceneLoadCreatesInFileOrderBeforeAnyStart) {
  engine.setSceneTable({{"One", ""}});
  engine.setSceneBuilder([](Engine& e, int, const SceneEntry&) {
    for (const char* n : {"first", "second"}) {
      Object& o = e.createObject(n);
      o.add<Recorder>().label = n;
    }
  });
  engine.loadSceneNow(0);
  frames(1);
  EXPECT_EQ(calls, (std::vector<std::string>{"first.create", "first.enable", "second.create",
                                             "second.enable", "first.start", "first.start-end",
                                             "second.start", "second.start-end", "first.frame",
                                             "second.frame"}));
}

// The builder makes an object and then fails, so there is something to clean up. The object must
// be gone and no hook may have run, not even create. Running out of memory is turned into the same
// error type as a bad file, with the file's name in front.
TEST_F(CoreTest, FailedBuildLeavesNoPartialScene) {
  // A refused file, and a scene too large for the memory: both leave nothing
  // behind, and both are content errors naming the file.
  struct Case {
    const char* what;
    std::function<void()> fail;
    const char* message;
  };
  const Case cases[] = {
      {"refused", [] { throw ContentError("bad.json: half: broken"); }, "bad.json: half: broken"},
      {"out of memory", [] { throw std::bad_alloc(); }, "bad.json: out of memory while loading the scene"},
  };
  for (const Case& c : cases) {
    engine.setSceneTable({{"Bad", "bad.json"}});
    engine.setSceneBuilder([&c](Engine& e, int, const SceneEntry&) {
      e.createObject("half").add<Recorder>();
      c.fail();
    });
    try {
      engine.loadSceneNow(0);
      // Reached only if the load did not throw, in which case the checks on the message would be
      // skipped silently.
      ADD_FAILURE() << c.what << ": the load went through";
    } catch (const ContentError& e) {
      EXPECT_STREQ(e.what(), c.message) << c.what;
    }
    EXPECT_EQ(engine.findByName("half"), nullptr) << c.what;
    EXPECT_TRUE(calls.empty()) << c.what;
  }
}

TEST_F(CoreTest, TransformsComposeAndDetachKeepsWorldPlace) {
  Object& parent = engine.createObject("p");
  Object& child = engine.createObject("c", &parent);
  parent.setPosition({10, 0, 0});
  parent.setRotation(Quat::euler(0, 90, 0));
  child.setLocalPosition({0, 0, 1});
  // A turn of 90 degrees about Y takes local +z to world +x, so the child's offset (0, 0, 1)
  // becomes (1, 0, 0) and it stands at 10 + 1 = 11.
  Vec3 w = child.position();
  EXPECT_NEAR(w.x, 11, 1e-4);
  EXPECT_NEAR(w.z, 0, 1e-4);
  child.detach();
  EXPECT_EQ(child.parent(), nullptr);
  EXPECT_NEAR(child.position().x, 11, 1e-4);
  parent.translate({0, 0, 2}, true);  // along own forward (+x in world now)
  EXPECT_NEAR(parent.position().x, 12, 1e-4);
  // Half a turn about the vertical line through x = 10 mirrors 11 to 9. The parent's move to 12 in
  // between has no effect, since the child was detached before it.
  child.rotateAround({10, 0, 0}, {0, 1, 0}, 180);
  EXPECT_NEAR(child.position().x, 9, 1e-4);
  Object& looker = engine.createObject("l");
  looker.lookAt({0, 0, -5});
  EXPECT_NEAR(looker.forward().z, -1, 1e-4);
  Vec3 e = Quat::euler(10, 20, 30).eulerAngles();
  EXPECT_NEAR(e.x, 10, 1e-3);
  EXPECT_NEAR(e.y, 20, 1e-3);
  EXPECT_NEAR(e.z, 30, 1e-3);
}

// Marking a moved object stops where the objects below are marked already:
// every grandchild must still see each move of the root, whether or not its
// world values were read in between, and its transform version must grow.
TEST_F(CoreTest, MovesAboveAreSeenBelowWhateverWasReadBetween) {
  Object& root = engine.createObject("root");
  Object& mid = engine.createObject("mid", &root);
  Object& leaf = engine.createObject("leaf", &mid);
  mid.setLocalPosition({0, 0, 1});
  leaf.setLocalPosition({1, 0, 0});
  struct Step {
    const char* what;
    std::function<void()> move;
    bool readMid;  // mid's world values read after the move, leaf's not
    Vec3 leafAt;
  };
  // The steps build on one another. After the turn, the leaf's offset (1, 0, 1) from the root
  // becomes (1, 0, -1), giving (21, 0, -1). Mid at z = 2 makes it (2, 0, -1), and the scale of 2
  // makes that (4, 0, -2). In the last step the leaf keeps its local (1, 0, 0) under the root,
  // which comes out as (0, 0, -2).
  const Step steps[] = {
      {"root moves", [&] { root.setPosition({10, 0, 0}); }, false, {11, 0, 1}},
      {"root moves again before anything is read", [&] { root.setPosition({20, 0, 0}); }, false, {21, 0, 1}},
      {"root turns, mid read", [&] { root.setRotation(Quat::euler(0, 90, 0)); }, true, {21, 0, -1}},
      {"mid moves on its own", [&] { mid.setLocalPosition({0, 0, 2}); }, true, {22, 0, -1}},
      {"root is scaled", [&] { root.setLocalScale({2, 2, 2}); }, false, {24, 0, -2}},
      {"leaf moves to another parent", [&] { leaf.setParent(&root, false); }, false, {20, 0, -2}},
  };
  uint64_t version = leaf.transformVersion();
  (void)leaf.position();
  for (const Step& st : steps) {
    SCOPED_TRACE(st.what);
    st.move();
    // Leaves mid up to date and the leaf below it stale, the mixed state in which the next move
    // from above could be stopped too early.
    if (st.readMid) (void)mid.position();
    // Checked before the leaf's position is read: the version must grow from the move itself, not
    // from the recalculation.
    EXPECT_GT(leaf.transformVersion(), version);
    version = leaf.transformVersion();
    Vec3 at = leaf.position();
    EXPECT_NEAR(at.x, st.leafAt.x, 1e-4f);
    EXPECT_NEAR(at.y, st.leafAt.y, 1e-4f);
    EXPECT_NEAR(at.z, st.leafAt.z, 1e-4f);
  }
  const uint64_t still = leaf.transformVersion();
  mid.setLocalPosition({5, 0, 5});  // no longer above leaf
  EXPECT_EQ(leaf.transformVersion(), still);
}

// Whether a ticking behaviour is shown and enabled is kept between frames
// until the scene's state changes: a hook that hides, disables or destroys a
// later one, or shows an earlier one again, is seen in the same frame.
TEST_F(CoreTest, AFrameHookSeesWhatAnEarlierHookChangedThatFrame) {
  Recorder& first = make("first");
  Recorder& hid = make("hid");
  Recorder& off = make("off");
  Object& holder = engine.createObject("holder");
  make("under", true, &holder);
  Recorder& gone = make("gone");
  // Gets the starts out of the way, so that the lists below hold frame hooks and the effects of
  // the changes alone.
  frames(1);
  struct Case {
    const char* what;
    std::function<void()> change;
    std::vector<std::string> frame;
  };
  // The cases run in sequence on the same objects, so each starts from the state the one before it
  // left. The change is made inside the first behaviour's frame hook, and the later ones must
  // react to it in that very frame.
  const Case cases[] = {
      {"nothing changes", [] {}, {"first.frame", "hid.frame", "off.frame", "under.frame", "gone.frame"}},
      {"the first hides the next", [&] { hid.object().setActive(false); }, {"first.frame", "hid.disable", "off.frame", "under.frame", "gone.frame"}},
      {"then disables one", [&] { off.setEnabled(false); }, {"first.frame", "off.disable", "under.frame", "gone.frame"}},
      {"then hides a parent", [&] { holder.setActive(false); }, {"first.frame", "under.disable", "gone.frame"}},
      {"then destroys one alone, its object kept", [&] { gone.destroy(); }, {"first.frame", "gone.disable", "gone.destroy"}},
      {"then shows all again", [&] {
         // Showing again runs enable but neither create nor start a second time, and the three get
         // their frame hook in the same step. The destroyed one does not come back.
         hid.object().setActive(true);
         off.setEnabled(true);
         holder.setActive(true);
       }, {"first.frame", "hid.enable", "off.enable", "under.enable", "hid.frame", "off.frame", "under.frame"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    first.onFrameDo = c.change;
    calls.clear();
    frames(1);
    EXPECT_EQ(calls, c.frame);
  }
}

// Neither binding says anything about a frame hook; the flag comes from the type itself. Without
// the distinction, Quiet would be called in each frame for nothing.
TEST_F(CoreTest, OnlyBehavioursWithAFrameHookAreTicked) {
  const TypeInfo* rec = Registry::global().of<Recorder>();
  const TypeInfo* quiet = Registry::global().of<Quiet>();
  ASSERT_TRUE(rec && quiet);
  EXPECT_TRUE(rec->hasFrame);
  EXPECT_FALSE(quiet->hasFrame);
}

TEST_F(CoreTest, FieldsAndMethodsAreReachedByName) {
  Recorder& r = make("r");
  const TypeInfo* t = r.type();
  ASSERT_NE(t, nullptr);
  const FieldInfo* f = t->findField("label");
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(f->set(r, 0, Value(std::string("renamed"))));
  EXPECT_EQ(r.label, "renamed");
  // A number is refused for a string field, and set reports this by its result instead of
  // throwing. An unknown operation name below is answered in the same way.
  EXPECT_FALSE(f->set(r, 0, Value(3)));
  EXPECT_TRUE(r.callOperation("A"));
  EXPECT_EQ(calls.back(), "renamed.A");
  EXPECT_FALSE(r.callOperation("Missing"));
}

// 1/60 has no exact binary form, so the summed time can fall a hair short of 0.5 or 1.5. The calls
// must still run on frames 30 and 90 and not one frame late, on the game clock and on the
// real-time clock alike.
TEST_F(CoreTest, CallDueOnAFrameBoundaryRunsOnThatFrame) {
  Recorder& r = make("r");
  r.invoke("A", 0.5);
  r.invokeRealtime("B", 1.5);
  for (int frame = 1; frame <= 90; ++frame) {
    engine.step(1.0 / 60);
    bool ranA = std::count(calls.begin(), calls.end(), "r.A") == 1;
    bool ranB = std::count(calls.begin(), calls.end(), "r.B") == 1;
    EXPECT_EQ(ranA, frame >= 30) << "frame " << frame;
    EXPECT_EQ(ranB, frame >= 90) << "frame " << frame;
  }
}

TEST_F(CoreTest, ComponentsOfTypeFollowAddsAndDestruction) {
  const TypeInfo* rec = Registry::global().of<Recorder>();
  auto listed = [&] {
    std::vector<std::string> out;
    for (Component* c : engine.componentsOfType(rec)) out.push_back(static_cast<Recorder*>(c)->label);
    // Sorted because the order of the engine's list is not what this test is about.
    std::sort(out.begin(), out.end());
    return out;
  };
  Recorder& a = make("a");
  Recorder& b = make("b", false);  // hidden ones are listed too
  make("c", true, &a.object());
  // Has both component types but is listed once, since the list is asked for by type.
  make("q").object().add<Quiet>();
  EXPECT_EQ(listed(), (std::vector<std::string>{"a", "b", "c", "q"}));
  EXPECT_TRUE(engine.componentsOfType(nullptr).empty());

  b.destroy();  // the component alone, at the end of the frame
  frames(1);
  EXPECT_EQ(listed(), (std::vector<std::string>{"a", "c", "q"}));
  a.object().destroy();  // with its child
  frames(1);
  EXPECT_EQ(listed(), (std::vector<std::string>{"q"}));
}

TEST_F(CoreTest, HierarchyOrderIsFileOrder) {
  Object& r1 = engine.createObject("r1");
  Object& r2 = engine.createObject("r2");
  Object& a = engine.createObject("a", &r1);
  Object& a1 = engine.createObject("a1", &a);
  Object& b = engine.createObject("b", &r1);
  Object& c = engine.createObject("c", &r2);
  // Depth first, with each parent ahead of its children. r2 was created second but comes fifth,
  // after everything below r1, so creation order alone would not pass. The diagonal pairs check
  // that an object is not before itself.
  const std::vector<Object*> order{&r1, &a, &a1, &b, &r2, &c};
  for (size_t i = 0; i < order.size(); ++i)
    for (size_t j = 0; j < order.size(); ++j)
      EXPECT_EQ(engine.hierarchyBefore(*order[i], *order[j]), i < j) << order[i]->name() << " " << order[j]->name();
  b.setParent(&a1);  // moved: now after a1
  EXPECT_TRUE(engine.hierarchyBefore(a1, b));
  EXPECT_TRUE(engine.hierarchyBefore(b, r2));
}

// The record of which objects changed state reaches back over the current and
// the last frame: a behaviour that looks each frame sees every change, once
// per change; an older question gets "look at everything".
TEST_F(CoreTest, StateChangesAreRecordedObjectByObjectOverTwoFrames) {
  Object& a = engine.createObject("A");
  Object& b = engine.createObject("B");
  auto changed = [&](uint64_t since) {
    std::vector<std::string> names;
    const bool covered = engine.changesSince(since, [&](Object* o) { names.push_back(o->name()); });
    // Names gathered before the answer are thrown away: when the record does not reach back far
    // enough, a partial list must not pass for a complete one.
    if (!covered) names = {"(not covered)"};
    return names;
  };
  frames(1);
  const uint64_t v0 = engine.stateVersion();
  a.setActive(false);
  b.setParent(&a);
  EXPECT_EQ(changed(v0), (std::vector<std::string>{"A", "B"}));
  EXPECT_TRUE(changed(engine.stateVersion()).empty());
  frames(1);  // the last frame's changes are still there
  const uint64_t v1 = engine.stateVersion();
  auto& r = b.add<Recorder>();
  r.setEnabled(false);
  // Adding the component and disabling it leave a single new entry for B. It appears beside the
  // earlier entry from the move, because entries are kept per change and not merged per object.
  EXPECT_EQ(changed(v0), (std::vector<std::string>{"A", "B", "B"}));
  EXPECT_EQ(changed(v1), (std::vector<std::string>{"B"}));
  frames(2);  // two frames on, v0 is out of reach
  EXPECT_EQ(changed(v0), (std::vector<std::string>{"(not covered)"}));
  EXPECT_TRUE(changed(engine.stateVersion()).empty());
  engine.destroy(&a);
  // Asking from one version back picks out the latest change. The destruction is recorded at once,
  // under A's name and without a separate entry for its child B.
  EXPECT_EQ(changed(engine.stateVersion() - 1), (std::vector<std::string>{"A"}));
}
