// Media: clip playback and its events, the state machine, audio traces and
// the choice of the active camera.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "game/register.h"
#include "platform/core/engine.h"
#include "platform/media/media.h"
#include "platform/scene_io/loader.h"
#include "platform/ui/ui.h"

using namespace farm;

namespace {

// Step length for the whole file. Tolerances below are chosen against it: what moves 10 units a
// second moves about 0.17 in one frame.
constexpr double kFrame = 1.0 / 60;

// Counts the animation events that reach it, by argument.
class EventProbe : public Behaviour {
 public:
  // Arguments in the order they arrived, repeats included, so a test can count how often one event
  // fired.
  std::vector<std::string> got;
  void Hit(const std::string& what) { got.push_back(what); }
  // Gives 0 for an argument that never arrived, which lets a test check that an event did not
  // fire. The cast turns the iterator difference type into the int the tests compare with.
  int count(const std::string& what) const {
    return static_cast<int>(std::count(got.begin(), got.end(), what));
  }
};

// SetUp calls this for each test, while bindings last for the whole process. The static is
// initialised on the first call only, so the lambda runs once.
void registerOnce() {
  static const bool done = [] {
    registerPlatformTypes();
    registerGameTypes();
    registerPlatformTypes();
    // Events find the probe's method by the bound name "Hit", which event() uses as its default
    // call.
    Bind<EventProbe>("MediaEventProbe").method("Hit", &EventProbe::Hit);
    return true;
  }();
  (void)done;
}

// Each test gets a new engine with one visible probe, and two listeners that collect error lines
// and audio traces. Tests build their own objects hidden, set them up and then show them.
class MediaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registerOnce();
    // Keeps error lines only, so a test can require that nothing went wrong, or exactly one error,
    // without regard to information lines.
    engine.log().addListener([this](LogLevel l, const std::string& t) {
      if (l == LogLevel::Error) errors.push_back(t);
    });
    engine.trace().addListener([this](const TraceEvent& e) {
      if (e.kind == "audio") audio.push_back(e);
    });
    // Created hidden and shown once the component is on it. The engine's object owns the probe;
    // the pointer kept here is only a borrowed one.
    Object& p = engine.createObject("Probe", nullptr, false);
    probe = &p.add<EventProbe>();
    p.setActive(true);
  }

  // Turns seconds into whole frames. The added 0.5 rounds to the nearest count, because a quotient
  // such as 14.999 would otherwise be cut to 14. So 0.25 gives 15 frames and kFrame gives 1.
  void run(double seconds) {
    int frames = static_cast<int>(seconds / kFrame + 0.5);
    for (int i = 0; i < frames; ++i) engine.step(kFrame);
  }

  // A hidden object with an Animation; clips are added by the test.
  Object& animated(const std::string& name = "Anim") {
    Object& o = engine.createObject(name, nullptr, false);
    o.add<Animation>();
    return o;
  }

  // Clips are components on the same object as the Animation, which finds them by clipName.
  // Several can sit side by side.
  AnimationClip& clip(Object& o, const std::string& name, float length, bool loop) {
    AnimationClip& c = o.add<AnimationClip>();
    c.clipName = name;
    c.length = length;
    c.loop = loop;
    return c;
  }

  // The four lists are parallel: one index makes up one event, so they must grow together. The
  // target is always the probe, and arg is the label the test counts later.
  void event(AnimationClip& c, float time, const std::string& arg, const std::string& call = "Hit") {
    c.eventTimes.push_back(time);
    c.eventTargets.push_back(Ref<Object>(&probe->object()));
    c.eventCalls.push_back(call);
    c.eventArgs.push_back(arg);
  }

  Engine engine;
  std::vector<std::string> errors;
  std::vector<TraceEvent> audio;
  EventProbe* probe = nullptr;
};

// Halfway through, 10 units and 90 degrees give 5 and 45. One frame is worth about 0.17 units and
// 1.5 degrees, more than the tolerances, so playback a full frame off would fail.
TEST_F(MediaTest, KeyframesBlendAndANonLoopingClipHoldsItsLastKey) {
  Object& o = animated();
  AnimationClip& c = clip(o, "Open", 1.0f, false);
  c.times = {0, 1};
  c.positions = {{0, 0, 0}, {10, 0, 0}};
  c.rotations = {{0, 0, 0}, {0, 90, 0}};
  o.setActive(true);
  Animation& a = *o.get<Animation>();
  a.play("Open");
  EXPECT_TRUE(a.isPlaying());
  EXPECT_TRUE(a.isPlaying("Open"));
  run(0.5);
  EXPECT_NEAR(o.localPosition().x, 5.0f, 0.1f);
  EXPECT_NEAR(o.localEulerAngles().y, 45.0f, 1.0f);
  // This takes the clip to 1.5 seconds, past its length of 1. It then stops and has no current
  // clip, but the object keeps the pose of the last key.
  run(1.0);
  EXPECT_FALSE(a.isPlaying());
  EXPECT_EQ(a.currentClip(), "");
  EXPECT_NEAR(o.localPosition().x, 10.0f, 1e-4f);
  EXPECT_NEAR(o.localEulerAngles().y, 90.0f, 1e-3f);
}

// The blend must run on the angles: a quarter of 360 is 90 degrees about X, which turns up onto
// the Z axis. As rotations the two keys are the same, and a blend between them would not turn at
// all. The sign is left open by fabs.
TEST_F(MediaTest, EulerKeysTurnAFullCircle) {
  Object& o = animated("Wheel");
  AnimationClip& c = clip(o, "Spin", 1.0f, true);
  c.times = {0, 1};
  c.rotations = {{0, 0, 0}, {360, 0, 0}};
  o.setActive(true);
  o.get<Animation>()->play("Spin");
  run(0.25);
  // A quarter of the way through a 0 -> 360 key pair is a quarter turn, not none.
  Vec3 up = o.localRotation() * Vec3{0, 1, 0};
  EXPECT_NEAR(std::fabs(up.z), 1.0f, 0.05f);
}

// A clip's rotation keeps the turns about the axes whose angles stayed: each
// sequence must give Quat::euler's own bits at every step.
TEST(EulerTurns, GiveQuatEulersBitsWhicheverAxesChange) {
  struct Case {
    const char* what;
    // Passed one after the other to the same EulerTurns, so each entry is computed against what
    // the one before it left.
    std::vector<Vec3> angles;
  };
  const float nan = std::nanf("");
  // The rows on zero signs and on NaN aim at the test for an unchanged angle. -0.0f compares equal
  // to 0 although its bits differ, and NaN compares unequal even to itself, so comparing values
  // with == would mislead in both cases.
  const Case cases[] = {
      {"one angle first", {{10, 20, 30}}},
      {"only the roll turns (a flag)", {{5, 40, 0}, {5, 40, 7.5f}, {5, 40, 15}, {5, 40, 15}, {5, 40, -3}}},
      {"only the heading turns (a dancer)", {{0, 0, 12}, {0, 30, 12}, {0, 60, 12}, {0, 359.5f, 12}}},
      {"only the pitch turns", {{0, 90, 0}, {45, 90, 0}, {-45, 90, 0}}},
      {"two and then three at once", {{1, 2, 3}, {4, 5, 3}, {4, 6, 7}, {8, 9, 10}}},
      {"back to earlier angles", {{1, 2, 3}, {4, 2, 3}, {1, 2, 3}, {1, 5, 3}, {1, 2, 3}}},
      {"a zero's sign flips", {{0, 0, 0}, {-0.0f, 0, 0}, {-0.0f, -0.0f, -0.0f}, {0, -0.0f, 0}, {0, 0, 0}}},
      {"not a number and back", {{nan, 10, 20}, {nan, 10, 20}, {30, nan, 20}, {30, 10, 20}}},
      {"large angles", {{720, -1080, 1e6f}, {720, -1080, 1e6f + 64}}},
  };
  // Compares the raw bits, because == on floats would accept a wrong zero sign and reject two
  // identical NaNs.
  auto bits = [](const Quat& q) {
    std::array<uint32_t, 4> b;
    std::memcpy(b.data(), &q, sizeof b);
    return b;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // New for each row but kept across its steps, since the memory of the previous angles is what
    // is being tested.
    EulerTurns turns;
    for (size_t i = 0; i < c.angles.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(bits(turns.of(c.angles[i])), bits(Quat::euler(c.angles[i])));
    }
  }
}

// The last two keys are equal, so from 0.5 to 2 seconds the clip plays without moving anything.
TEST_F(MediaTest, AClipHoldingStillSetsNothingUntilSomethingElseMovesItsObject) {
  Object& o = animated("Gate");
  Object& child = engine.createObject("Latch", &o);
  AnimationClip& c = clip(o, "Swing", 2.0f, false);
  c.times = {0, 0.5f, 2};
  c.positions = {{0, 0, 0}, {2, 0, 0}, {2, 0, 0}};
  c.rotations = {{0, 0, 0}, {0, 30, 0}, {0, 30, 0}};
  o.setActive(true);
  o.get<Animation>()->play("Swing");
  run(0.75);  // past the last move: the clip now holds its pose
  EXPECT_NEAR(o.localPosition().x, 2.0f, 1e-5f);
  // The versions show whether a transform was set at all, even to the same value, which positions
  // cannot show. The child is watched too because a set on its parent may reach it.
  const uint64_t held = o.transformVersion(), childHeld = child.transformVersion();
  // Ends at 1.25 seconds, before the clip's length of 2, so the versions stand still while the
  // clip is playing and not because it ended.
  run(0.5);
  EXPECT_EQ(o.transformVersion(), held);
  EXPECT_EQ(child.transformVersion(), childHeld);

  // Moved by something else while held: the clip puts it back on its next frame.
  o.setLocalPosition({7, 0, 0});
  o.setLocalEulerAngles({0, 0, 0});
  run(kFrame);
  EXPECT_NEAR(o.localPosition().x, 2.0f, 1e-5f);
  EXPECT_NEAR(o.localEulerAngles().y, 30.0f, 1e-3f);
}

// Events at time 0 fire inside play() itself and must not fire again on the first frame. A looping
// clip repeats its events on each pass; a non-looping one does not, even long after its end.
TEST_F(MediaTest, EventsFireOncePerPass) {
  Object& o = animated();
  AnimationClip& once = clip(o, "Once", 1.0f, false);
  event(once, 0.0f, "once-start");
  event(once, 0.5f, "once-mid");
  AnimationClip& loop = clip(o, "Loop", 1.0f, true);
  event(loop, 0.0f, "loop-start");
  event(loop, 0.5f, "loop-mid");
  o.setActive(true);
  Animation& a = *o.get<Animation>();

  a.play("Once");
  EXPECT_EQ(probe->count("once-start"), 1);  // at play, before any frame
  run(3.0);
  EXPECT_EQ(probe->count("once-start"), 1);
  EXPECT_EQ(probe->count("once-mid"), 1);

  a.play("Loop");
  run(2.25);  // passes start at 0, 1 and 2; middles at 0.5 and 1.5
  EXPECT_EQ(probe->count("loop-start"), 3);
  EXPECT_EQ(probe->count("loop-mid"), 2);
  EXPECT_TRUE(a.isPlaying("Loop"));
  EXPECT_TRUE(errors.empty());
}

// At 0.5 seconds the clip calls Play with "Second" on its own object. The event at 1.0 belongs to
// the clip that was replaced and must not fire, although the run goes on to 1.5.
TEST_F(MediaTest, AnEventThatStartsAnotherClipEndsTheFirst) {
  Object& o = animated();
  AnimationClip& first = clip(o, "First", 2.0f, false);
  // Filled by hand, because event() can only aim at the probe and the first event aims at the
  // animated object.
  first.eventTimes = {0.5f, 1.0f};
  first.eventTargets = {Ref<Object>(&o), Ref<Object>(&probe->object())};
  first.eventCalls = {"Play", "Hit"};
  first.eventArgs = {"Second", "late"};
  AnimationClip& second = clip(o, "Second", 5.0f, false);
  event(second, 0.0f, "second-start");
  o.setActive(true);
  Animation& a = *o.get<Animation>();
  a.play("First");
  run(1.5);
  EXPECT_TRUE(a.isPlaying("Second"));
  EXPECT_EQ(probe->count("second-start"), 1);
  EXPECT_EQ(probe->count("late"), 0);
}

TEST_F(MediaTest, PlaybackWaitsWhilePausedOrDisabled) {
  Object& o = animated();
  AnimationClip& c = clip(o, "Move", 1.0f, false);
  c.times = {0, 1};
  c.positions = {{0, 0, 0}, {0, 0, 6}};
  event(c, 0.5f, "mid");
  o.setActive(true);
  Animation& a = *o.get<Animation>();
  a.play("Move");
  engine.setTimeScale(0);
  run(1.0);
  EXPECT_EQ(o.localPosition().z, 0.0f);
  engine.setTimeScale(1);
  a.setEnabled(false);
  run(1.0);
  EXPECT_EQ(o.localPosition().z, 0.0f);
  EXPECT_EQ(probe->count("mid"), 0);
  a.setEnabled(true);
  run(0.75);
  EXPECT_NEAR(o.localPosition().z, 4.5f, 0.15f);
  EXPECT_EQ(probe->count("mid"), 1);
}

TEST_F(MediaTest, PlayAutomaticallyStartsTheDefaultClipWhenShown) {
  Object& o = animated();
  Animation& a = *o.get<Animation>();
  // Set while the object is hidden, because the default clip starts during setActive(true), before
  // any frame.
  a.defaultClip = "Idle";
  a.playAutomatically = true;
  AnimationClip& c = clip(o, "Idle", 1.0f, true);
  event(c, 0.0f, "idle-start");
  EXPECT_FALSE(a.isPlaying());
  o.setActive(true);
  EXPECT_TRUE(a.isPlaying("Idle"));
  engine.step(kFrame);
  EXPECT_EQ(probe->count("idle-start"), 1);
}

// The clip already playing goes on after the failed call. Only part of the message is compared, so
// its other wording is free to change.
TEST_F(MediaTest, PlayingAMissingClipIsLoggedAndChangesNothing) {
  Object& o = animated();
  clip(o, "Walk", 1.0f, true);
  o.setActive(true);
  Animation& a = *o.get<Animation>();
  a.play("Walk");
  a.play("Run");
  EXPECT_TRUE(a.isPlaying("Walk"));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("no clip named 'Run'"), std::string::npos);
}

// The value of the named parameter is an index into stateClips. The steps build on each other:
// with an empty or missing entry the clip from the step before goes on, though the value is still
// stored.
TEST_F(MediaTest, StateMachinePlaysTheClipOfItsParameterValue) {
  Object& o = animated("Ox");
  clip(o, "OxIdle", 1.0f, true);
  clip(o, "OxWalk", 1.0f, true);
  Animator& sm = o.add<Animator>();
  sm.parameter = "State";
  sm.stateClips = {"OxIdle", "OxWalk", ""};
  o.setActive(true);
  Animation& a = *o.get<Animation>();

  struct Step {
    std::string name;
    int value;
    std::string playing;
  } steps[] = {
      {"State", 1, "OxWalk"},
      {"State", 0, "OxIdle"},
      {"State", 2, "OxIdle"},   // empty entry: stays
      {"State", 9, "OxIdle"},   // no entry: stays
      {"Speed", 1, "OxIdle"},   // another parameter is only stored
      {"State", 1, "OxWalk"},
  };
  for (const auto& s : steps) {
    sm.setInteger(s.name, s.value);
    EXPECT_EQ(sm.getInteger(s.name), s.value);
    EXPECT_EQ(a.currentClip(), s.playing) << s.name << "=" << s.value;
  }
  EXPECT_EQ(sm.getInteger("Unset"), 0);
}

// The event at time 0 counts how often the clip starts. Half a second stays within the first pass
// of 1 second, so looping cannot add a second count.
TEST_F(MediaTest, StayingInAStateDoesNotRestartItsClip) {
  Object& o = animated("Ox");
  AnimationClip& walk = clip(o, "OxWalk", 1.0f, true);
  event(walk, 0.0f, "step");
  Animator& sm = o.add<Animator>();
  sm.parameter = "State";
  sm.stateClips = {"", "OxWalk"};
  o.setActive(true);
  sm.setInteger("State", 1);
  run(0.5);
  sm.setInteger("State", 1);
  sm.setInteger("State", 1);
  EXPECT_EQ(probe->count("step"), 1);
}

// A one-shot is traced with its own scale times the source's volume: 0.5 * 0.5 = 0.25 for the
// click, and 0.5 for "moo", which gives no scale.
TEST_F(MediaTest, AudioPlaysAreTracedWithClipAndVolume) {
  Object& o = engine.createObject("Speaker", nullptr, false);
  AudioSource& s = o.add<AudioSource>();
  s.clip = "music";
  s.volume = 0.5f;
  s.loop = true;
  s.playOnAwake = true;
  EXPECT_TRUE(audio.empty());
  o.setActive(true);  // plays on awake
  s.playOneShot("click", 0.5f);
  s.playOneShot("moo");
  ASSERT_EQ(audio.size(), 3u);
  struct Want {
    std::string clip;
    double volume;
  } want[] = {{"music", 0.5}, {"click", 0.25}, {"moo", 0.5}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(audio[i].text, want[i].clip);
    ASSERT_EQ(audio[i].fields.size(), 2u);
    EXPECT_EQ(audio[i].fields[0].key, "clip");
    // std::get throws if the field holds another type, so this also fixes the clip as text and the
    // volume as a double.
    EXPECT_EQ(std::get<std::string>(audio[i].fields[0].value), want[i].clip);
    EXPECT_EQ(audio[i].fields[1].key, "volume");
    EXPECT_DOUBLE_EQ(std::get<double>(audio[i].fields[1].value), want[i].volume);
  }
  EXPECT_TRUE(s.isPlaying());  // a one-shot plays on top, the music goes on
  run(3.0);
  EXPECT_TRUE(s.isPlaying());  // looping
  o.setActive(false);
  EXPECT_FALSE(s.isPlaying());
}

// Tries the three ways to start a sound: on awake, play and playOneShot.
TEST_F(MediaTest, MutedSourcesEmitNothing) {
  Object& o = engine.createObject("Speaker", nullptr, false);
  AudioSource& s = o.add<AudioSource>();
  s.clip = "music";
  s.mute = true;
  s.playOnAwake = true;
  o.setActive(true);
  s.play();
  s.playOneShot("click");
  EXPECT_TRUE(audio.empty());
}

// Runs 36 frames, 0.6 seconds, against a clip of 0.5. With the time scale at 0 the sound still
// ends, so its length is not measured in game time.
TEST_F(MediaTest, ANonLoopingPlayEndsAfterItsClip) {
  Object& o = engine.createObject("Speaker");
  AudioSource& s = o.add<AudioSource>();
  s.clip = "horn";
  s.clipSeconds = 0.5f;
  s.play();
  EXPECT_TRUE(s.isPlaying());
  engine.setTimeScale(0);  // sound keeps the wall clock
  run(0.6);
  EXPECT_FALSE(s.isPlaying());
  s.play();
  s.stop();
  EXPECT_FALSE(s.isPlaying());
}

TEST_F(MediaTest, ActiveCameraIsTheShownEnabledOneWithTheHighestDepth) {
  EXPECT_EQ(activeCamera(engine), nullptr);
  // Adds the camera and its depth while the object is hidden, so it is never shown with a depth
  // not yet set.
  auto camera = [&](const std::string& name, int depth, Object* parent = nullptr) -> Camera& {
    Object& o = engine.createObject(name, parent, false);
    Camera& c = o.add<Camera>();
    c.depth = depth;
    o.setActive(true);
    return c;
  };
  Camera& main = camera("Main", 0);
  EXPECT_EQ(activeCamera(engine), &main);
  Object& rig = engine.createObject("Rig");
  Camera& tieA = camera("TieA", 2, &rig);
  Camera& tieB = camera("TieB", 2);
  EXPECT_EQ(activeCamera(engine), &tieA);  // ties: first in hierarchy order
  // Hiding the parent takes TieA out, though its own object was not switched off. Disabling the
  // component does the same for TieB, and depth 0 wins as the last one left.
  rig.setActive(false);
  EXPECT_EQ(activeCamera(engine), &tieB);
  tieB.setEnabled(false);
  EXPECT_EQ(activeCamera(engine), &main);
}

}  // namespace
