// Level scripting: level set-up and the vehicle's trigger routing,
// checkpoints and tool fitting, field and grass machines, cut scenes and
// scenery. Each case builds a small piece of a level in code around one
// tractor (a rigid body, a box collider, the kit's car, a trigger router and
// a tool holder) and drives it by teleporting between frames.
//
// Sections: fixture | set-up and routing | checkpoints | field machines |
// grass machines | cut scenes and scenery
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/level/game_manager.h"
#include "game/level/scripts/animals_sound_play.h"
#include "game/level/scripts/attached_tractor_tools.h"
#include "game/level/scripts/check_point_manager.h"
#include "game/level/scripts/cut_scene_level_six_work.h"
#include "game/level/scripts/field_ploughing_script.h"
#include "game/level/scripts/final_cam_script.h"
#include "game/level/scripts/grass_collecting_check_point_manager.h"
#include "game/level/scripts/grass_cutting_event_trigger.h"
#include "game/level/scripts/grass_cutting_mechanism.h"
#include "game/level/scripts/grass_picker_event_trigger.h"
#include "game/level/scripts/grass_staking_script.h"
#include "game/level/scripts/level_manager.h"
#include "game/level/scripts/level_nine_cut_scene_b_scripts.h"
#include "game/level/scripts/next_objective_check.h"
#include "game/level/scripts/patrol.h"
#include "game/level/scripts/player_collisions_detector.h"
#include "game/level/scripts/seeding_machine_trigger.h"
#include "game/level/scripts/set_partciles_on_and_off.h"
#include "game/level/scripts/skinned_mesh_movements.h"
#include "game/level/scripts/trigger_object_in_game.h"
#include "game/level/scripts/water_motor_trigger_script.h"
#include "game/register.h"
#include "platform/core/engine.h"
#include "platform/device/device.h"
#include "platform/device/nav_agent.h"
#include "platform/media/media.h"
#include "platform/media/sky.h"
#include "platform/physics/physics.h"
#include "platform/scene_io/loader.h"
#include "platform/store/store.h"
#include "platform/ui/ui.h"
#include "platform/vehicle/vehicle.h"

using namespace farm;

namespace {

// A step of 1/64 s adds up without rounding, so 64 frames are exactly 1.0 s of game time. With a
// step such as 1/60, a delay could fall due one frame early or late, and the cases that check "one
// frame before" and "on the frame" would break.
constexpr double kFrame = 1.0 / 64;  // exact in binary, so delays land on whole frames
constexpr long kSecond = 64;         // frames
const Vec3 kAway{-500, 0, -500};     // where the tractor touches nothing

// Rounds to the nearest whole frame, so the time need not be a multiple of the step: 5 s gives 320
// frames, and 1.9 s is 121.6 frames and gives 122.
long framesFor(double seconds) { return std::lround(seconds / kFrame); }

// Used for positions and for unit direction vectors alike, so the tolerance is a distance in the
// vectors' own units. Callers pass a wider one where many frames of float steps add up, as for the
// circling camera.
bool near(Vec3 a, Vec3 b, float tol = 1e-4f) { return distance(a, b) <= tol; }

// ------------------------------------------------------------------ fixture

class LevelScriptsTest : public ::testing::Test {
 protected:
  // The order matters. Every helper goes through eng(), so the engine comes first; the listeners
  // are in place before anything is built, so errors logged while building are kept too;
  // buildController fills gm and rainEffect, which buildTractor then uses. A derived fixture has
  // to call this before it touches any helper.
  void SetUp() override {
    engine_ = std::make_unique<Engine>();
    registerPlatformTypes();
    registerGameTypes();
    // The kit's settings are static, so they outlive an engine. They are reset here and again in
    // TearDown, otherwise the tilt scheme and sensitivity set by one case would still hold in the
    // next.
    VehicleKit::reset();
    eng().log().printWhenUnheard = false;
    // Keeps error texts and drops the other levels. Cases that end with errors.empty() therefore
    // also fail on an error logged by an object they never look at, including those of the fixture
    // itself.
    eng().log().addListener([this](LogLevel level, const std::string& text) {
      if (level == LogLevel::Error) errors.push_back(text);
    });
    // The event is stamped with the game time at which the listener runs, which lets a case
    // compare when a sound played and not just how often.
    eng().trace().addListener([this](const TraceEvent& e) {
      if (e.kind == "audio") sounds.push_back({eng().gameTime(), e.text});
    });
    buildController();
    buildTractor();
    frames(1);  // the tractor's behaviours start
  }
  // The engine goes first, while errors and sounds still exist. Members are destroyed in reverse
  // order of declaration, so without this reset both vectors would be gone before engine_, and a
  // listener called during its destruction would write to a dead vector. After this line gm,
  // tractor, plough, detector and tools point to nothing usable.
  void TearDown() override {
    engine_.reset();
    VehicleKit::reset();
  }

  Engine& eng() { return *engine_; }
  // Objects start inactive here so that components can be added and fields filled before
  // setActive(true) lets the behaviours run. With shown() a behaviour's fields have to be set
  // before the next frame at the latest.
  Object& hidden(const std::string& name, Object* parent = nullptr) { return eng().createObject(name, parent, false); }
  Object& shown(const std::string& name, Object* parent = nullptr) { return eng().createObject(name, parent, true); }
  // Returns the object, so placing can wrap creating, as in at(shown("PloughSpawn"), {70, 0, 30},
  // 90). The yaw is in degrees about the vertical axis.
  Object& at(Object& o, Vec3 p, float yaw = 0) {
    o.setPositionAndRotation(p, Quat::euler(0, yaw, 0));
    return o;
  }
  // A hidden trigger volume: add its behaviours, then show it.
  Object& volume(const std::string& name, Vec3 pos, const std::string& tag = "", Vec3 size = {2, 2, 2},
                 Object* parent = nullptr) {
    Object& o = hidden(name, parent);
    o.setTag(tag);
    // Under a parent the position is relative to it, so {0, 0, 0} puts the volume on the parent
    // and it travels along; without a parent the position is in the world.
    if (parent) o.setLocalPosition(pos);
    else o.setPosition(pos);
    BoxCollider& box = o.add<BoxCollider>();
    box.size = size;
    box.isTrigger = true;
    return o;
  }
  Animation& animation(const std::string& name, Object* parent, std::vector<std::string> clips) {
    Object& o = shown(name, parent);
    for (auto& c : clips) {
      AnimationClip& clip = o.add<AnimationClip>();
      clip.clipName = c;
      // Far longer than the few seconds a case steps after starting a clip. A clip found not
      // playing was therefore stopped, hidden or never started; it did not simply run out.
      clip.length = 60;
    }
    return o.add<Animation>();
  }

  // The gameplay controller with only the objects the level scripts touch.
  // It stays disabled: onCreate registers it, its scene start-up does not run,
  // and its delayed calls still do.
  void buildController() {
    Object& o = hidden("GameManager");
    gm = &o.add<GameManager>();
    gm->setEnabled(false);
    Object& camera = shown("FollowCamera");
    gm->vehicleCamera = &camera.add<FollowCamera>();
    rainEffect = &camera.add<RainCameraEffect>();
    rainEffect->setEnabled(false);
    gm->vehicleCanvas = &shown("DrivingUI");
    // The order of this list carries meaning: after the switch to the ox plough a case expects
    // entry 1 to be shown and entry 0 to be hidden.
    for (const char* g : {"TractorButtons", "PloughButtons", "CartButtons"}) gm->allControllsButtons.emplace_back(&shown(g));
    gm->toOffControllsForGrassCollectingMachine = &shown("TiltControls");
    gm->fader = &hidden("Fader");
    Object& hud = shown("HUD");
    gm->timerText = &shown("Timer", &hud).add<Text>();
    gm->sackCollectedBar = &hidden("SackBar", &hud);
    gm->sackBagsCollectionText = &shown("SackText", gm->sackCollectedBar.get()).add<Text>();
    gm->fertilizersCollectedBar = &hidden("FertilizerBar", &hud);
    gm->fertilizerBagsCollectionText = &shown("FertilizerText", gm->fertilizersCollectedBar.get()).add<Text>();
    // The bar starts hidden and is the parent of the fill image. The field cases rely on both:
    // they read the fill's parent to see that an uncounted patch did not even bring the bar up.
    Object& bar = hidden("PloughBar", &hud);
    Image& fill = shown("Fill", &bar).add<Image>();
    fill.filled = true;
    fill.setFillAmount(0);
    gm->fillImage = &fill;
    gm->ploughBarStatusText = &shown("PloughText", &bar).add<Text>();
    gm->collisionsBar = &hidden("CollisionBar", &hud);
    gm->collisonsBarTextField = &shown("CollisionText", gm->collisionsBar.get()).add<Text>();
    gm->failAudioSource = &shown("FailSound", &hud).add<AudioSource>();
    gm->failCollisionClip = "hit";
    gm->totalCollisionsToCheck = 3;
    // With a full bar of 1, the total reads directly as a share: two ploughed patches bring it to
    // 0.02, which the status text shows as "2 %".
    gm->maxValueToPlough = 1;
    // Cases read the countdown against this start value: 99 after one second of running, and still
    // 100 where the countdown should have been stopped or not yet started.
    gm->totalTimeForThisLevel = 100;
    gm->completePanel = &hidden("CompletePanel");
    gm->failPanel = &hidden("FailPanel");
    gm->freeGiftPanel = &hidden("GiftBoxPanel");
    gm->animationObjectOnTrigger = &hidden("GiftBoxTimer");
    o.setActive(true);
  }

  // A vehicle: tagged "Player", a rigid body and a box collider, its final
  // camera as first child.
  Object& vehicle(const std::string& name) {
    Object& v = hidden(name);
    v.setTag("Player");
    v.setPosition(kAway);
    // This start value is one of three that tell the cases what happened to the vehicle: 0.5 means
    // neither stopped nor resumed, 20 means stopped, 0.01 means resumed. Changing it to one of the
    // other two would hide a missing stop or resume.
    v.add<RigidBody>().drag = 0.5f;
    v.add<BoxCollider>().size = {2, 1, 4};
    hidden(name + " FinalCamera", &v);
    return v;
  }

  // Everything is wired while the tractor is still hidden, and it is shown last, so the router and
  // the tool holder find their fields filled when they run. The plough stays hidden, since a case
  // expects the switch to be what shows it.
  void buildTractor() {
    tractor = &vehicle("Tractor");
    gm->vehicleController = &tractor->add<CarController>();
    detector = &tractor->add<PlayerCollisionsDetector>();
    detector->thisPlayersCamera = rainEffect;
    tools = &tractor->add<AttachedTractorTools>();
    // Takes the address of each slot so that all six get an object of their own. The objects share
    // the name "Tool", so a case can tell them apart by slot, not by a search by name.
    for (auto* slot : {&tools->grassCuttingMachine, &tools->grassCollectingMachine, &tools->seedingMachine,
                       &tools->wheelPileInSeedingMachine, &tools->tractorTrolley, &tools->hayRolls})
      *slot = &hidden("Tool", tractor);
    detector->fertilzerPacketFull = &hidden("FertilizerPacketFull", tractor);
    detector->farmerForFieldDrop = &hidden("Farmer", tractor);
    plough = &vehicle("OxPlough");
    gm->allPlayerTractors.emplace_back(tractor);
    gm->ploughPlayer = plough;
    gm->currentPlayerOperatedVehicle = tractor;
    gm->isTractorPlayer = true;
    tractor->setActive(true);
  }

  // A child trigger volume of the tractor carrying one machine behaviour,
  // shown: the machines read their fields only when something touches them.
  template <class T>
  T& machine(const std::string& name, Vec3 size = {0.5f, 0.5f, 0.5f}) {
    // The volume hangs at the tractor's own origin, so touch() brings it onto a target together
    // with the tractor. It is much smaller than the tractor's 2 x 1 x 4 box, which keeps it from
    // reaching a neighbouring target.
    Object& v = volume(name, {0, 0, 0}, "", size, tractor);
    T& m = v.add<T>();
    v.setActive(true);
    return m;
  }

  // The level root with its set-up, configured before it is shown.
  LevelManager& levelSetUp(const std::function<void(LevelManager&)>& configure = {}) {
    // The settings are filled in while the root is hidden, and a default-constructed function
    // tests false and is skipped, where calling it would throw. Showing the root does not finish
    // the set-up: callers step a frame before they look at what it did.
    Object& root = hidden("Level");
    LevelManager& lm = root.add<LevelManager>();
    if (configure) configure(lm);
    root.setActive(true);
    return lm;
  }

  // A count of zero or less steps nothing, so callers can write counts such as 3 * kSecond - 2
  // without a check.
  void frames(long n) {
    for (; n > 0; --n) eng().step(kFrame);
  }
  void advance(double seconds) { frames(framesFor(seconds)); }
  // Puts the tractor on `o`; the contacts are found in the frame this runs.
  void touch(const Object& o) {
    // Moves the tractor but keeps its rotation. The frame stepped here counts: a delay begun by
    // this contact is measured from it, so frames(kSecond - 1) afterwards stops one frame short of
    // a one-second step.
    tractor->setPosition(o.position());
    frames(1);
  }
  void leave() {
    // Takes a frame as well, in which the exit is noticed. It is needed between two visits to the
    // same volume, because without an exit the second touch would not be a new entry.
    tractor->setPosition(kAway);
    frames(1);
  }
  // The countdown is recognised by its pending call, looked up by method name, so this string has
  // to follow any renaming of that method.
  bool countdownRunning() const { return gm->isInvoking("DecrementTime"); }
  float drag(const Object& v) const { return v.get<RigidBody>()->drag; }
  bool canvasShown() const { return gm->vehicleCanvas->activeSelf(); }
  bool cameraShown() const { return gm->vehicleCamera->object().activeSelf(); }
  // Despite the field's name, the cases read it as the running total of the bar: it stands at 0.02
  // after two patches, not at the share of one.
  float bar() const { return gm->valueToAddForEachTrigger; }

  std::unique_ptr<Engine> engine_;
  GameManager* gm = nullptr;
  Object* tractor = nullptr;
  Object* plough = nullptr;
  PlayerCollisionsDetector* detector = nullptr;
  AttachedTractorTools* tools = nullptr;
  RainCameraEffect* rainEffect = nullptr;
  std::vector<std::string> errors;
  struct Sound {
    double at;
    std::string clip;
  };
  std::vector<Sound> sounds;
};

// ------------------------------------------------------- set-up and routing

TEST_F(LevelScriptsTest, RegistrationKeepsTheFirstSetUpAndRouterAndDestroysALaterToolHolder) {
  LevelManager& first = levelSetUp();
  LevelManager& second = levelSetUp();
  Object& otherTractor = hidden("Tractor 2");
  // This pointer is compared by address and never followed, because the object behind it is
  // expected to be destroyed in the next frame. The Refs beside it can still be asked afterwards,
  // since a Ref tests false once its object is gone.
  const PlayerCollisionsDetector* otherRouter = &otherTractor.add<PlayerCollisionsDetector>();
  Ref<AttachedTractorTools> otherTools = &otherTractor.add<AttachedTractorTools>();
  Ref<Object> otherTractorRef = &otherTractor;
  otherTractor.setActive(true);
  frames(1);

  EXPECT_EQ(LevelManager::instance.get(), &first);
  EXPECT_TRUE(second.object().activeInHierarchy()) << "a later set-up stays, unregistered";
  EXPECT_EQ(PlayerCollisionsDetector::instance.get(), detector);
  EXPECT_NE(PlayerCollisionsDetector::instance.get(), otherRouter);
  EXPECT_EQ(AttachedTractorTools::instance.get(), tools);
  EXPECT_FALSE(otherTractorRef) << "a later tool holder destroys its own object";

  // A set-up destroyed with its level counts as none: the next one registers.
  first.object().destroy();
  frames(1);
  LevelManager& third = levelSetUp();
  EXPECT_EQ(LevelManager::instance.get(), &third);
}

TEST_F(LevelScriptsTest, LevelWithoutOpeningCutSceneStartsTheCountdownAtOnce) {
  levelSetUp();
  frames(1);
  EXPECT_TRUE(countdownRunning());
  EXPECT_TRUE(tractor->activeSelf());
  advance(1);
  // The frame stepped above started the countdown, and 64 more make one full second, so exactly
  // one unit has gone.
  EXPECT_EQ(gm->totalTimeForThisLevel, 99);
  EXPECT_EQ(eng().sky().material.get(), nullptr) << "no sky material keeps the scene's sky";
  // The streamed part of a gtest assertion is evaluated only when the assertion fails, so front()
  // is not called on an empty vector here or in the other cases that end this way.
  EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(LevelScriptsTest, OpeningCutSceneHoldsVehicleControlsCameraAndCountdownUntilItEnds) {
  Object& cutScene = hidden("OpeningCutScene");
  LevelManager& lm = levelSetUp([&](LevelManager& l) {
    l.startCutScene = &cutScene;
    l.cutSceneTime = 5;
  });
  frames(1);
  EXPECT_EQ(lm.gameManager.get(), gm);
  EXPECT_TRUE(cutScene.activeSelf());
  EXPECT_FALSE(tractor->activeSelf());
  EXPECT_FALSE(canvasShown());
  EXPECT_FALSE(cameraShown());
  EXPECT_FALSE(countdownRunning());

  // The delay began in the frame stepped above. Of its 5 * 64 = 320 frames, 319 pass here and the
  // last one is stepped on its own, which pins the end of the scene to a single frame.
  frames(5 * kSecond - 1);
  EXPECT_FALSE(tractor->activeSelf()) << "held until the full cut scene time";
  frames(1);
  EXPECT_FALSE(cutScene.activeSelf());
  EXPECT_TRUE(tractor->activeSelf());
  EXPECT_TRUE(canvasShown());
  EXPECT_TRUE(cameraShown());
  EXPECT_TRUE(countdownRunning());
  EXPECT_EQ(gm->totalTimeForThisLevel, 100) << "the countdown only starts now";
  advance(1);
  EXPECT_EQ(gm->totalTimeForThisLevel, 99);
}

TEST_F(LevelScriptsTest, StartToolsSetTheFollowCameraDistanceAndTheTrolleyWins) {
  struct Case {
    bool cutter, trolley;
    float distance;
  };
  // The third case is the one that settles the order: with both tools asked for, the trolley's 0.9
  // has to win over the cutter's 0.96. The last one shows that without tools the distance is left
  // alone.
  const Case cases[] = {{true, false, 0.96f}, {false, true, 0.9f}, {true, true, 0.9f}, {false, false, 1.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "cutter " << c.cutter << ", trolley " << c.trolley);
    tools->grassCuttingMachine->setActive(false);
    tools->tractorTrolley->setActive(false);
    // Has to be put back on every pass. The case without tools expects the distance untouched, and
    // would otherwise see the 0.9 of the pass before it.
    gm->vehicleCamera->distance = 1.0f;
    // Each pass adds one more level set-up while the first stays the registered one. The results
    // must therefore come from what each set-up does when it starts, not from
    // LevelManager::instance.
    levelSetUp([&](LevelManager& l) {
      l.needGrassCuttingMachineAtStart = c.cutter;
      l.needTrolleyAtStart = c.trolley;
    });
    frames(1);
    EXPECT_EQ(tools->grassCuttingMachine->activeSelf(), c.cutter);
    EXPECT_EQ(tools->tractorTrolley->activeSelf(), c.trolley);
    EXPECT_FLOAT_EQ(gm->vehicleCamera->distance, c.distance);
  }
}

TEST_F(LevelScriptsTest, SetUpShowsSkyCloudsAndTheCounterPanels) {
  SkyMaterial& sky = shown("Sky").add<SkyMaterial>();
  Object& clouds = hidden("Clouds");
  levelSetUp([&](LevelManager& l) {
    l.skyBoxForThisLevel = &sky;
    l.cloudParticlesForThisLevel = &clouds;
    l.isSacksCollectPanelLevel = true;
    l.isFertilizerCollectPanel = true;
  });
  frames(1);
  EXPECT_EQ(eng().sky().material.get(), &sky);
  EXPECT_TRUE(clouds.activeSelf());
  EXPECT_TRUE(gm->sackCollectedBar->activeSelf());
  EXPECT_TRUE(gm->fertilizersCollectedBar->activeSelf());
}

TEST_F(LevelScriptsTest, RainGetsTheCameraEffectOnlyWithEnoughMemory) {
  struct Case {
    int memoryMB;
    bool cameraEffect;
  };
  // One megabyte on either side of the limit: 4095 is too little and 4096 is enough, so the limit
  // itself counts as enough memory.
  for (const Case c : {Case{4095, false}, Case{4096, true}}) {
    SCOPED_TRACE(c.memoryMB);
    rainEffect->setEnabled(false);
    eng().device().systemMemoryMB = c.memoryMB;
    Object& rain = hidden("Rain");
    levelSetUp([&](LevelManager& l) {
      l.rainParticlesForThisLevel = &rain;
      l.startRainAfter = 3;
    });
    frames(1);
    // Together with the frame stepped after it this makes 3 * 64 = 192 frames from the start of
    // the set-up. The rain itself appears in both cases; memory decides just about the effect on
    // the camera.
    frames(3 * kSecond - 1);
    EXPECT_FALSE(rain.activeSelf()) << "the rain waits startRainAfter seconds";
    frames(1);
    EXPECT_TRUE(rain.activeSelf());
    EXPECT_EQ(rainEffect->enabled(), c.cameraEffect);
  }
  EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(LevelScriptsTest, FinishPointStopsTheVehicleShowsTheLevelEndFaderAndStopsTheCountdown) {
  // No level set-up runs in this case, so nothing else starts the countdown. Without this line the
  // later check that it is not running would pass even if the finish point never stopped it.
  gm->ResumeTimer();
  Object& finish = volume("Finish", {20, 0, 0}, "FinishPoint");
  finish.setActive(true);
  touch(finish);
  EXPECT_FLOAT_EQ(drag(*tractor), 20);
  EXPECT_TRUE(gm->fader->activeSelf());
  EXPECT_FALSE(countdownRunning());
  // Completing the level is queued as a delayed call, so right after the contact the case can see
  // that it is pending, not that it has happened.
  EXPECT_TRUE(gm->isInvoking("OnLevelComplete"));
}

TEST_F(LevelScriptsTest, SacksAndFertilizerBagsAreCountedAndHidden) {
  struct Case {
    const char* tag;
    // A pointer to member lets one loop read a different counter for each tag through
    // gm->*c.count.
    int GameManager::*count;
  };
  const Case cases[] = {{"Sack", &GameManager::sackBagsCollected},
                        {"Fertilizer", &GameManager::fertilizersBagsCollected}};
  float x = 20;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    // Moves x on before using it, so the two loads stand at 40 and 60, far enough apart that the
    // tractor cannot reach both at once.
    Object& load = volume(c.tag, {x += 20, 0, 0}, c.tag);
    load.setActive(true);
    touch(load);
    EXPECT_EQ(gm->*c.count, 1);
    EXPECT_FALSE(load.activeSelf());
    leave();
  }
}

TEST_F(LevelScriptsTest, FieldAreaRunsTheWorkingAnimationAndShowsItsFirstChildOnLeaving) {
  struct Case {
    std::string stopping;
    bool animationShown;
    std::string expected;  // the clip playing after leaving; "" = stopped
  };
  // An empty name and one made of blanks both mean that there is no stopping clip, so the running
  // clip is just stopped. With a real name the clip plays on leaving if the animation is still
  // shown; in the last case it is hidden by then, and nothing may be playing.
  const Case cases[] = {{"", true, ""}, {"  \t", true, ""}, {"Stop", true, "Stop"}, {"Stop", false, ""}};
  float x = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE("stopping '" + c.stopping + "', animation shown " + std::to_string(c.animationShown));
    Animation& anim = animation("WorkAnimation", tractor, {"Run", "Stop"});
    detector->animationObject = &anim;
    detector->animationRunningName = "Run";
    detector->animationStoppingName = c.stopping;
    Object& area = volume("FieldArea", {x += 30, 0, 40}, "FieldArea", {6, 2, 6});
    Object& worked = hidden("WorkedLook", &area);
    area.setActive(true);
    touch(area);
    EXPECT_TRUE(anim.isPlaying("Run"));
    EXPECT_FALSE(worked.activeSelf());
    // Switched after the entry has been checked, so the hidden animation is met on leaving and the
    // running clip had started normally in every case.
    anim.object().setActive(c.animationShown);
    leave();
    EXPECT_TRUE(worked.activeSelf());
    if (c.expected.empty()) EXPECT_FALSE(anim.isPlaying());
    else EXPECT_TRUE(anim.isPlaying(c.expected));
    anim.object().destroy();
  }
}

// Both boxes are solid, not triggers, so touch() produces collisions here. They differ in the tag:
// the plain wall has to leave the counter at 0. The single counted hit also stays below the 3
// collisions set in the fixture.
TEST_F(LevelScriptsTest, OnlyBoundaryCollisionsAreCounted) {
  Object& wall = hidden("Wall");
  at(wall, {0, 0, 60});
  wall.add<BoxCollider>().size = {4, 2, 1};
  wall.setActive(true);
  Object& boundary = hidden("Boundary");
  boundary.setTag("Boundary");
  at(boundary, {30, 0, 60});
  boundary.add<BoxCollider>().size = {4, 2, 1};
  boundary.setActive(true);
  touch(wall);
  EXPECT_EQ(gm->collisionsDone, 0);
  leave();
  touch(boundary);
  EXPECT_EQ(gm->collisionsDone, 1);
}

TEST_F(LevelScriptsTest, LeavingAGiftBoxBeforeTwoSecondsWithdrawsTheOffer) {
  Object& box = volume("GiftBox", {20, 0, 20}, "GiftBox");
  box.setActive(true);
  touch(box);
  EXPECT_TRUE(gm->animationObjectOnTrigger->activeSelf()) << "the waiting animation shows at once";
  // 1.9 s is 122 frames; 121 pass here and leave() steps one more, so the tractor is gone after
  // 122 of the 128 frames the offer needs. The three seconds stepped later would bring up a panel
  // whose delayed call had not been withdrawn.
  frames(framesFor(1.9) - 1);
  leave();
  EXPECT_FALSE(gm->animationObjectOnTrigger->activeSelf()) << "and disappears at once on leaving";
  advance(3);
  EXPECT_FALSE(gm->freeGiftPanel->activeSelf());
  EXPECT_TRUE(canvasShown());
}

TEST_F(LevelScriptsTest, StayingTwoSecondsInAGiftBoxOpensTheOffer) {
  gm->ResumeTimer();
  Object& box = volume("GiftBox", {20, 0, 20}, "GiftBox");
  box.setActive(true);
  touch(box);
  frames(2 * kSecond - 1);
  EXPECT_FALSE(gm->freeGiftPanel->activeSelf());
  frames(1);
  EXPECT_TRUE(gm->freeGiftPanel->activeSelf());
  EXPECT_FALSE(gm->animationObjectOnTrigger->activeSelf());
  EXPECT_FALSE(canvasShown());
  EXPECT_FALSE(countdownRunning());
  EXPECT_FLOAT_EQ(drag(*tractor), 20);
}

// Two steps fall due one second after the contact: the end of the fader and the change of vehicle.
// Their order shows in the result, because the fader's end leaves the driving UI hidden and the
// switch shows it again. If the switch ran first, the player would get the plough without any
// controls.
TEST_F(LevelScriptsTest, SwitchTriggerPutsTheOxPloughAtTheNextObjectiveOneSecondLaterWithTheDrivingUIShown) {
  gm->ResumeTimer();
  // Turned by 90 degrees so that comparing forward directions means something; with no turn, a
  // switch that copied just the position would pass as well.
  Object& spawn = at(shown("PloughSpawn"), {70, 0, 30}, 90);
  Object& next = hidden("PloughObjective");
  Object& trigger = volume("Switch", {20, 0, -20}, "PlayerSwtichToPloughPlayer");
  NextObjectiveCheck& check = trigger.add<NextObjectiveCheck>();
  check.nextObjective = &next;
  check.spawnPointForNextObjective = &spawn;
  trigger.setActive(true);

  touch(trigger);
  EXPECT_EQ(detector->otherObject.get(), &trigger);
  EXPECT_FLOAT_EQ(drag(*tractor), 20);
  EXPECT_TRUE(gm->fader->activeSelf());
  EXPECT_FALSE(canvasShown());
  EXPECT_FALSE(countdownRunning());

  frames(kSecond - 1);
  EXPECT_EQ(gm->currentPlayerOperatedVehicle.get(), tractor) << "the switch waits the full second";
  frames(1);
  EXPECT_EQ(gm->currentPlayerOperatedVehicle.get(), plough);
  EXPECT_TRUE(plough->activeSelf());
  EXPECT_FALSE(tractor->activeSelf());
  EXPECT_TRUE(near(plough->position(), spawn.position()));
  EXPECT_TRUE(near(plough->forward(), spawn.forward()));
  // The fader's end step, due at the same moment, ran first.
  EXPECT_FALSE(gm->fader->activeSelf());
  EXPECT_TRUE(canvasShown());
  EXPECT_TRUE(countdownRunning());
  EXPECT_TRUE(next.activeSelf());
  EXPECT_FALSE(trigger.activeSelf());
  EXPECT_TRUE(gm->allControllsButtons[1]->activeSelf());
  EXPECT_FALSE(gm->allControllsButtons[0]->activeSelf());
}

TEST_F(LevelScriptsTest, DroppedGrassLogLeavesTheTractorAndAMissingLogIsReportedOnce) {
  Object& dropPoint = shown("DropPoint", tractor);
  dropPoint.setLocalPosition({0, 0, -3});
  std::vector<Object*> logs;
  LevelManager& lm = levelSetUp([&](LevelManager& l) {
    // The logs start hidden under the tractor and are listed in dropping order. The level's list
    // holds references to them, while the local vector lets the case look at them once they have
    // left the tractor.
    for (int i = 0; i < 2; ++i) {
      logs.push_back(&hidden("GrassLog " + std::to_string(i), tractor));
      l.allGrassLogs.emplace_back(logs.back());
    }
  });
  frames(1);
  // Position and heading both differ from the origin, so the log can match the drop point only if
  // it takes over the point's world position and rotation, not its local ones.
  tractor->setPositionAndRotation({5, 0, 5}, Quat::euler(0, 30, 0));

  lm.SetGrassLogsPosition(dropPoint);
  EXPECT_TRUE(logs[0]->activeInHierarchy());
  EXPECT_EQ(logs[0]->parent(), nullptr);
  EXPECT_TRUE(near(logs[0]->position(), dropPoint.position()));
  EXPECT_TRUE(near(logs[0]->forward(), dropPoint.forward()));
  EXPECT_EQ(lm.currentGrassLogNumber, 0) << "the caller advances the number";
  const Vec3 dropped = logs[0]->position();
  tractor->setPosition({40, 0, 40});
  EXPECT_TRUE(near(logs[0]->position(), dropped)) << "the log stays where it was dropped";

  // The list holds logs 0 and 1, so 2 is one past its end. The request has to end in a single
  // error naming the list, with the undropped log 1 still hidden and still under the tractor.
  lm.currentGrassLogNumber = 2;
  lm.SetGrassLogsPosition(dropPoint);
  // An ASSERT and not an EXPECT, because the next line reads errors[0] and must not run on an
  // empty vector.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("allGrassLogs"), std::string::npos) << errors[0];
  EXPECT_FALSE(logs[1]->activeSelf());
  EXPECT_EQ(logs[1]->parent(), tractor);
}

// -------------------------------------------------------------- checkpoints

class CheckpointTest : public LevelScriptsTest {
 protected:
  // Configures the checkpoint while it is hidden, then shows it and steps a frame so that it has
  // started before anything reaches it. The tractor is usually parked at kAway meanwhile, so
  // building a checkpoint does not set it off.
  CheckPointManager& checkpoint(Vec3 pos, const std::function<void(CheckPointManager&)>& configure) {
    Object& o = volume("CheckPoint", pos, "", {3, 2, 3});
    CheckPointManager& cp = o.add<CheckPointManager>();
    configure(cp);
    o.setActive(true);
    frames(1);
    return cp;
  }
};

TEST_F(CheckpointTest, ABodyNotTaggedPlayerNeverSetsOffACheckpoint) {
  Object& cart = hidden("Cart");
  cart.setTag("player");  // tags are case-sensitive
  at(cart, kAway);
  cart.add<RigidBody>();
  cart.add<BoxCollider>().size = {2, 1, 2};
  cart.setActive(true);
  Object& cutScene = hidden("CutScene");
  Object& seedScene = hidden("SeedScene");
  std::vector<Behaviour*> checkpoints = {
      &checkpoint({20, 0, 0}, [](CheckPointManager&) {}),
      &checkpoint({40, 0, 0}, [&](CheckPointManager& c) { c.cutScene = &cutScene; }),
      &checkpoint({60, 0, 0},
                  [&](CheckPointManager& c) {
                    c.isSeedingMachineTrigger = true;
                    c.seedingMachineCutScene = &seedScene;
                  }),
  };
  Object& grass = volume("GrassCheckPoint", {80, 0, 0}, "", {3, 2, 3});
  checkpoints.push_back(&grass.add<GrassCollectingCheckPointManager>());
  grass.setActive(true);
  // Started by hand so that countdownRunning() can turn false if a checkpoint reacts to the cart.
  gm->ResumeTimer();
  for (Behaviour* cp : checkpoints) {
    SCOPED_TRACE(cp->className());
    cart.setPosition(cp->object().position());
    // Two seconds, longer than the one-second tools step, so a checkpoint that reacted with a
    // delayed call would be caught too, not just one that reacted at once.
    advance(2);
    EXPECT_TRUE(cp->object().activeSelf());
    EXPECT_FALSE(gm->fader->activeSelf());
    EXPECT_TRUE(canvasShown());
    EXPECT_TRUE(countdownRunning());
    EXPECT_FALSE(cutScene.activeSelf());
    EXPECT_FALSE(seedScene.activeSelf());
    EXPECT_FLOAT_EQ(drag(*tractor), 0.5f);
  }
}

TEST_F(CheckpointTest, TheToolsStepShowsTheFirstToolWhoseFlagIsSet) {
  // Powers of two, so a case can set several flags in one int and the & below can pick them out
  // again.
  enum Flag { Cutter = 1, Seeder = 2, Fertilizer = 4, Farmer = 8, Hay = 16 };
  struct Case {
    int flags;
    const char* shown;  // which tool ends up shown, or "none"
    bool withoutFertilizerLoad = false;
  };
  // The first four cases each set two neighbouring flags and expect the left one to win. Together
  // they prove the whole order, cutter, seeder, fertilizer, farmer, hay, without trying every
  // combination. A new tool needs a pair with its neighbour on either side.
  const Case cases[] = {
      {Cutter | Seeder, "cutter"},           {Seeder | Fertilizer, "seeder"}, {Fertilizer | Farmer, "fertilizer"},
      {Farmer | Hay, "farmer"},              {Hay, "hay"},                    {0, "none"},
      {Fertilizer | Hay, "none", true},  // a set flag whose object is missing ends the search
  };
  // Holds its own references to the tools. The loop may therefore clear the detector's fertilizer
  // reference for one case and put it back from entry 2 on the next pass, so the position of that
  // entry matters.
  const std::vector<std::pair<const char*, Ref<Object>>> all = {
      {"cutter", tools->grassCuttingMachine},   {"seeder", tools->seedingMachine},
      {"fertilizer", detector->fertilzerPacketFull}, {"farmer", detector->farmerForFieldDrop},
      {"hay", tools->hayRolls}};
  float x = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    for (auto& [name, tool] : all) tool->setActive(false);
    detector->fertilzerPacketFull = c.withoutFertilizerLoad ? Ref<Object>() : all[2].second;
    CheckPointManager& cp = checkpoint({x += 20, 0, 0}, [&](CheckPointManager& k) {
      k.enableGrassCuttingMachine = c.flags & Cutter;
      k.enableSeedingMachine = c.flags & Seeder;
      k.enableFertilizerBagsForDrop = c.flags & Fertilizer;
      k.enableFarmersForDrop = c.flags & Farmer;
      k.enableHayRoll = c.flags & Hay;
    });
    touch(cp.object());
    advance(1);
    // Looks at all five tools, not just the expected one, so a second tool shown by mistake fails
    // too. For "none" no name matches, and all of them have to be hidden.
    for (auto& [name, tool] : all) EXPECT_EQ(tool->activeSelf(), std::string(name) == c.shown) << name;
    leave();
  }
  EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(CheckpointTest, TheToolsStepResumesTheVehicleUnlessItIsTheLastCheckpoint) {
  for (bool last : {false, true}) {
    SCOPED_TRACE(last ? "last checkpoint" : "checkpoint");
    CheckPointManager& cp = checkpoint({last ? 40.0f : 20.0f, 0, 0}, [&](CheckPointManager& k) {
      k.isLastCheckPoint = last;
      k.enableHayRoll = true;
    });
    touch(cp.object());
    // The second pass starts from the 0.01 the first one left behind, not from 0.5, so reading 20
    // here shows in both passes that this contact stopped the vehicle.
    EXPECT_FLOAT_EQ(drag(*tractor), 20);
    EXPECT_TRUE(gm->fader->activeSelf());
    frames(kSecond - 1);
    EXPECT_FALSE(tools->hayRolls->activeSelf()) << "the tools step waits the full second";
    frames(1);
    EXPECT_TRUE(tools->hayRolls->activeSelf());
    EXPECT_FALSE(gm->fader->activeSelf());
    // The fader's end step hid the controls first; only a checkpoint that is
    // not the last shows them again.
    EXPECT_EQ(canvasShown(), !last);
    EXPECT_FLOAT_EQ(drag(*tractor), last ? 20.0f : 0.01f);
    EXPECT_EQ(tractor->get<CarController>()->engineRunning, !last);
    leave();
    tools->hayRolls->setActive(false);
  }
}

TEST_F(CheckpointTest, SpawnPointAndNextObjectiveAreOptional) {
  Object& spawn = at(shown("NextStart"), {90, 0, 90}, 180);
  Object& objective = hidden("NextObjective");
  CheckPointManager& bare = checkpoint({20, 0, 0}, [](CheckPointManager&) {});
  touch(bare.object());
  advance(1);
  EXPECT_TRUE(near(tractor->position(), {20, 0, 0})) << "left where it stopped";
  EXPECT_TRUE(bare.object().activeSelf());
  // Without a next objective it stays and runs again on the next entry.
  leave();
  touch(bare.object());
  EXPECT_TRUE(gm->fader->activeSelf());
  // The tools step is a delayed call known by this name. Finding it pending again proves that the
  // second entry started the whole sequence anew.
  EXPECT_TRUE(bare.isInvoking("CheckForEnablingTools"));
  advance(1);
  leave();

  CheckPointManager& full = checkpoint({40, 0, 0}, [&](CheckPointManager& k) {
    k.spawnPointAfterTrigger = &spawn;
    k.nextObjectiveAfterTrigger = &objective;
  });
  touch(full.object());
  advance(1);
  EXPECT_TRUE(near(tractor->position(), spawn.position()));
  EXPECT_TRUE(near(tractor->forward(), spawn.forward()));
  EXPECT_TRUE(objective.activeSelf());
  EXPECT_FALSE(full.object().activeSelf());
}

TEST_F(CheckpointTest, SeedFillingCheckpointReturnsTheVehicleAtDistancePointNineWithTheCountdownRunning) {
  gm->ResumeTimer();
  Object& scene = hidden("SeedFillingScene");
  Object& spawn = at(shown("AfterSeedFilling"), {60, 0, 10}, 45);
  Object& objective = hidden("SowTheField");
  CheckPointManager& cp = checkpoint({20, 0, 0}, [&](CheckPointManager& k) {
    k.isSeedingMachineTrigger = true;
    k.seedingMachineCutScene = &scene;
    k.seedingMachineCutSceneTime = 4;
    k.enableSeedFillAfterCutScene = true;
    k.playerSpawnAfterSeedingCutScene = &spawn;
    k.nextObjective = &objective;
    k.enableGrassCuttingMachine = true;  // no tools step on this kind
  });
  touch(cp.object());
  EXPECT_TRUE(scene.activeSelf());
  EXPECT_FALSE(countdownRunning());
  EXPECT_FALSE(tractor->activeSelf());
  EXPECT_FALSE(canvasShown());
  EXPECT_FALSE(cameraShown());
  EXPECT_FALSE(cp.object().activeSelf()) << "fires once";

  frames(4 * kSecond - 1);
  EXPECT_FALSE(tractor->activeSelf());
  frames(1);  // the hidden checkpoint still runs its step
  EXPECT_FALSE(scene.activeSelf());
  EXPECT_TRUE(tractor->activeSelf());
  EXPECT_TRUE(canvasShown());
  EXPECT_TRUE(cameraShown());
  // The same distance the trolley gets at the start of a level. The camera was hidden during the
  // scene, so the value is checked once it is back.
  EXPECT_FLOAT_EQ(gm->vehicleCamera->distance, 0.9f);
  EXPECT_TRUE(near(tractor->position(), spawn.position()));
  EXPECT_TRUE(near(tractor->forward(), spawn.forward()));
  // Unlike the checkpoint that ends the level, this one gives the game back to the player, so the
  // countdown it stopped on entry has to be running again.
  EXPECT_TRUE(countdownRunning());
  EXPECT_TRUE(tools->wheelPileInSeedingMachine->activeSelf());
  EXPECT_TRUE(objective.activeSelf());
  EXPECT_FALSE(tools->grassCuttingMachine->activeSelf());
  EXPECT_FLOAT_EQ(drag(*tractor), 0.5f) << "only hidden, never stopped or resumed";
}

TEST_F(CheckpointTest, CutSceneCheckpointCompletesTheLevelWhenItsCutSceneEnds) {
  gm->ResumeTimer();
  Object& scene = hidden("EndingScene");
  CheckPointManager& cp = checkpoint({20, 0, 0}, [&](CheckPointManager& k) {
    k.cutScene = &scene;
    k.cutSceneTime = 3;
  });
  touch(cp.object());
  EXPECT_TRUE(scene.activeSelf());
  EXPECT_FALSE(tractor->activeSelf());
  EXPECT_FALSE(cameraShown());
  EXPECT_FALSE(canvasShown());
  EXPECT_FALSE(countdownRunning());
  EXPECT_TRUE(cp.object().activeSelf());
  frames(3 * kSecond - 1);
  EXPECT_FALSE(gm->completePanelShown);
  frames(1);
  EXPECT_FALSE(scene.activeSelf());
  EXPECT_TRUE(gm->completePanelShown);
  EXPECT_TRUE(gm->completePanel->activeSelf());
  // Three seconds have passed since the entry. A countdown still running would have taken units
  // off the 100.
  EXPECT_EQ(gm->totalTimeForThisLevel, 100) << "the countdown stopped at the entry";
}

TEST_F(CheckpointTest, GrassCollectingCheckpointFitsThePickerAfterTheFader) {
  // Tilt steering with a sensitivity other than 0 is chosen so that the 0 checked at the end is a
  // visible change. Both values are static and go back with the reset in TearDown.
  VehicleKit::scheme = ControlScheme::Tilt;
  VehicleKit::tiltSensitivity = 2;
  Object& spawn = at(shown("FirstRow"), {10, 0, 80}, 90);
  Object& rows = hidden("Rows");
  Object& o = volume("GrassCheckPoint", {20, 0, 0});
  auto& cp = o.add<GrassCollectingCheckPointManager>();
  cp.spawnPointAfterPickUp = &spawn;
  cp.objectToEnable = &rows;
  o.setActive(true);
  frames(1);
  touch(o);
  EXPECT_FLOAT_EQ(drag(*tractor), 20);
  EXPECT_TRUE(gm->fader->activeSelf());
  EXPECT_FALSE(canvasShown());
  frames(kSecond);
  EXPECT_TRUE(tools->grassCollectingMachine->activeSelf());
  EXPECT_TRUE(rows.activeSelf());
  EXPECT_FLOAT_EQ(drag(*tractor), 0.01f);
  EXPECT_TRUE(canvasShown()) << "shown after the fader's end step";
  EXPECT_FLOAT_EQ(gm->vehicleController->engineTorque, 20);
  EXPECT_FLOAT_EQ(gm->vehicleCamera->distance, 1.5f);
  EXPECT_TRUE(near(tractor->position(), spawn.position()));
  EXPECT_FALSE(gm->toOffControllsForGrassCollectingMachine->activeSelf());
  EXPECT_FLOAT_EQ(VehicleKit::tiltSensitivity, 0);
  EXPECT_FALSE(o.activeSelf());
}

TEST_F(CheckpointTest, GrassCollectingCheckpointWithoutAToolHolderOnlyHidesItself) {
  tools->destroy();
  Object& rows = hidden("Rows");
  Object& o = volume("GrassCheckPoint", {20, 0, 0});
  o.add<GrassCollectingCheckPointManager>().objectToEnable = &rows;
  o.setActive(true);
  frames(1);
  // Makes sure the holder is really gone before the checkpoint is tried; otherwise the case would
  // run the ordinary path and fail for another reason. From the destroy call on, the fixture's
  // tools pointer must not be used.
  ASSERT_FALSE(AttachedTractorTools::instance);
  touch(o);
  frames(kSecond);
  EXPECT_FALSE(o.activeSelf());
  EXPECT_FALSE(rows.activeSelf());
  // The stop and the hidden controls come from the entry, while the resume belongs to the work
  // that needs a tool holder. Without one the vehicle stays stopped, and this case records that.
  EXPECT_FLOAT_EQ(drag(*tractor), 20);
  EXPECT_FALSE(canvasShown());
  EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(CheckpointTest, EnablePanelOpensTheGiftPanelAndWritesItsLine) {
  gm->ResumeTimer();
  Object& o = hidden("GiftAnimation");
  TriggerObjectInGame& t = o.add<TriggerObjectInGame>();
  o.setActive(true);
  frames(1);
  EXPECT_EQ(t.gameManager.get(), gm);
  ASSERT_TRUE(t.callOperation("EnablePanel"));
  EXPECT_TRUE(gm->freeGiftPanel->activeSelf());
  EXPECT_FALSE(canvasShown());
  EXPECT_FALSE(countdownRunning());
  // Compares the whole list, so the operation has to log this one line, spelled exactly so, and no
  // other error.
  EXPECT_EQ(errors, std::vector<std::string>{"Call Recieved"});
}

// ----------------------------------------------------------- field machines

class FieldTest : public LevelScriptsTest {
 protected:
  // A row of field patches 4 units apart, their worked-soil renderers off.
  std::vector<Object*> field(int n) {
    std::vector<Object*> row;
    for (int i = 0; i < n; ++i) {
      // Patches are 1 wide and their centres lie 4 apart, while the machine volume reaches 0.25 to
      // each side of the tractor. The gap leaves exactly one patch touched per stop, which the
      // counts below depend on.
      Object& p = volume("Patch " + std::to_string(i), {4.0f * i, 0, 100}, "CultivatedPatch", {1, 1, 1});
      // A renderer that is off marks a patch as not yet worked; ploughing switches it on, and that
      // is also what keeps a second visit from counting.
      p.add<SpriteRenderer>().setEnabled(false);
      p.setActive(true);
      row.push_back(&p);
    }
    return row;
  }
};

TEST_F(FieldTest, EachPatchIsPloughedAndCountedOnce) {
  machine<FieldPloughingScript>("PloughVolume");
  std::vector<Object*> row = field(3);
  touch(*row[0]);
  leave();
  touch(*row[0]);
  touch(*row[1]);
  // Three visits but two different patches: each is worth 0.01, so a repeat that counted would
  // give 0.03.
  EXPECT_FLOAT_EQ(bar(), 0.02f);
  EXPECT_TRUE(row[0]->get<SpriteRenderer>()->enabled());
  EXPECT_TRUE(row[1]->get<SpriteRenderer>()->enabled());
  EXPECT_FALSE(row[2]->get<SpriteRenderer>()->enabled());
  EXPECT_EQ(gm->ploughBarStatusText->text, "2 %");
}

// Each of the three volumes lacks one of the conditions for counting: the first has no renderer,
// the second has one that is already on, the third has the wrong tag. One of them counting would
// move the bar away from 0.
TEST_F(FieldTest, OnlyAnUnworkedPatchWithARendererCounts) {
  machine<FieldPloughingScript>("PloughVolume");
  Object& bare = volume("NoRenderer", {0, 0, 120}, "CultivatedPatch", {1, 1, 1});
  bare.setActive(true);
  Object& worked = volume("Worked", {10, 0, 120}, "CultivatedPatch", {1, 1, 1});
  worked.add<SpriteRenderer>();
  worked.setActive(true);
  Object& other = volume("OtherTag", {20, 0, 120}, "Seed", {1, 1, 1});
  other.add<SpriteRenderer>().setEnabled(false);
  other.setActive(true);
  for (Object* o : {&bare, &worked, &other}) touch(*o);
  EXPECT_FLOAT_EQ(bar(), 0);
  EXPECT_FALSE(other.get<SpriteRenderer>()->enabled());
  EXPECT_FALSE(gm->fillImage->object().parent()->activeSelf()) << "the bar is not even shown";
}

TEST_F(FieldTest, SowingCountsEachSpotOnceAndSkipsSownSpots) {
  Object& effect = hidden("SowingEffect");
  auto& sower = machine<SeedingMachineTrigger>("SeedingVolume");
  sower.particles = &effect;
  Object& spot = volume("Spot", {0, 0, 140}, "Seed", {1, 1, 1});
  // The first child tells whether a spot is sown: hidden means it still counts, shown means it is
  // done. The second spot below is built with its child already shown.
  Object& sown = hidden("Sown", &spot);
  spot.setActive(true);
  Object& done = volume("SownSpot", {10, 0, 140}, "Seed", {1, 1, 1});
  shown("Sown", &done);
  done.setActive(true);
  frames(1);
  EXPECT_EQ(sower.gameManager.get(), gm);
  touch(spot);
  EXPECT_TRUE(sown.activeSelf());
  // A sown spot is worth 0.005, half a ploughed patch. The same total is checked again after
  // revisiting this spot and touching the one that was sown from the start.
  EXPECT_FLOAT_EQ(bar(), 0.005f);
  leave();
  touch(spot);
  touch(done);
  EXPECT_FLOAT_EQ(bar(), 0.005f);
  EXPECT_FALSE(effect.activeSelf()) << "spots are not the field";
}

TEST_F(FieldTest, LeavingOneFieldVolumeSwitchesTheSowingEffectOff) {
  Object& effect = hidden("SowingEffect");
  machine<SeedingMachineTrigger>("SeedingVolume").particles = &effect;
  // Along x, field A covers -5 to 5 and field B covers 3 to 13, so they overlap between 3 and 5.
  // The three positions below are 4 (both), -3 (A alone) and 11 (B alone).
  volume("FieldA", {0, 0, 160}, "Field", {10, 2, 10}).setActive(true);
  volume("FieldB", {8, 0, 160}, "Field", {10, 2, 10}).setActive(true);
  auto moveTo = [&](Vec3 p) {
    tractor->setPosition(p);
    frames(1);
  };
  moveTo({4, 0, 160});  // in both
  EXPECT_TRUE(effect.activeSelf());
  // The effect is a plain switch and no count of fields: the exit from B turns it off even though
  // the machine is still inside A. Nothing turns it on again until a field is entered anew.
  moveTo({-3, 0, 160});  // left B, still in A
  EXPECT_FALSE(effect.activeSelf());
  // The exit from A and the entry into B fall in the same frame, and the effect has to end up on.
  // That works if the entry has the last word.
  moveTo({11, 0, 160});  // left A, entered B
  EXPECT_TRUE(effect.activeSelf());
  leave();
  EXPECT_FALSE(effect.activeSelf());
}

class PumpTest : public LevelScriptsTest {
 protected:
  void SetUp() override {
    // Runs first because volume(), hidden() and the other helpers need the engine that it creates.
    LevelScriptsTest::SetUp();
    Object& o = volume("Pump", {20, 0, 20}, "", {3, 2, 3});
    pump = &o.add<WaterMotorTriggerScript>();
    button = &hidden("StartPump");
    scene = &hidden("PumpScene");
    spawn = &at(shown("PumpView"), {30, 0, 30}, 270);
    pump->machineButton = button;
    pump->cutSceneObject = scene;
    pump->cutSceneTime = 3;
    pump->playerSpawnPointForCutScene = spawn;
    o.setActive(true);
    frames(1);
  }
  WaterMotorTriggerScript* pump = nullptr;
  Object *button = nullptr, *scene = nullptr, *spawn = nullptr;
};

TEST_F(PumpTest, TheStartButtonFollowsTheVehicleInAndOut) {
  // A second pass shows that the button is not used up by the first visit; it is the press that
  // ends it.
  for (int pass = 0; pass < 2; ++pass) {
    touch(pump->object());
    EXPECT_TRUE(button->activeSelf());
    leave();
    EXPECT_FALSE(button->activeSelf());
  }
}

TEST_F(PumpTest, ThePressCompletesTheLevelExactlyCutSceneTimeLater) {
  gm->ResumeTimer();
  touch(pump->object());
  ASSERT_TRUE(pump->callOperation("OnStartMachineButtonClick"));
  // With the collider off the pump no longer notices the vehicle, which is why the later touch
  // does not bring the button back.
  EXPECT_FALSE(pump->object().get<BoxCollider>()->enabled());
  EXPECT_TRUE(near(tractor->position(), spawn->position()));
  EXPECT_TRUE(near(tractor->forward(), spawn->forward()));
  EXPECT_FLOAT_EQ(drag(*tractor), 20);
  EXPECT_TRUE(scene->activeSelf());
  EXPECT_FALSE(button->activeSelf());
  EXPECT_FALSE(cameraShown());
  EXPECT_FALSE(canvasShown());
  EXPECT_FALSE(countdownRunning());

  touch(pump->object());
  EXPECT_FALSE(button->activeSelf()) << "the button never returns";
  // The press came between two frames, and the 3 s scene lasts 192 of them. The touch above used
  // one and 190 pass here, which makes 191; the single frame after the next check is the 192nd.
  frames(3 * kSecond - 2);
  EXPECT_FALSE(gm->completePanelShown);
  frames(1);
  EXPECT_TRUE(gm->completePanelShown);
  EXPECT_FALSE(scene->activeSelf());
  EXPECT_EQ(gm->totalTimeForThisLevel, 100);
}

TEST_F(LevelScriptsTest, OperationsThatLevelsBindAreReachableByName) {
  struct Case {
    const char* type;
    const char* op;
  };
  // Levels reach these operations by text, so the spelling of class and method is part of what is
  // tested, odd spellings included. Renaming one in the code without the level data would leave a
  // button or event without effect.
  const Case cases[] = {{"NextObjectiveCheck", "EnableNextObjective"},
                        {"LevelManager", "SetGrassLogsPosition"},
                        {"TriggerObjectInGame", "EnablePanel"},
                        {"WaterMotorTriggerScript", "OnStartMachineButtonClick"},
                        {"SetPartcilesOnAndOff", "PlayParticles"},
                        {"SetPartcilesOnAndOff", "StopParticles"},
                        {"GrassCuttingEventTrigger", "DropGrassLog"},
                        {"GrassStakingScript", "EnableGrassLog"},
                        {"CutSceneLevelSixWork", "ShowFillButton"},
                        {"CutSceneLevelSixWork", "OnFillButtonClick"}};
  for (const Case& c : cases) {
    const TypeInfo* t = Registry::global().find(c.type);
    // Stops the case here if the type is not registered, because the next line follows the
    // pointer.
    ASSERT_NE(t, nullptr) << c.type;
    EXPECT_NE(t->findMethod(c.op), nullptr) << c.type << "." << c.op;
  }
  // This operation takes the drop point, so its registration also has to say that the argument is
  // an object.
  EXPECT_EQ(Registry::global().find("LevelManager")->findMethod("SetGrassLogsPosition")->arg, ValueKind::Object);

  Object& effects = hidden("Effects");
  Object& o = hidden("ParticleSwitch");
  auto& s = o.add<SetPartcilesOnAndOff>();
  s.particlesParent = &effects;
  o.setActive(true);
  s.callOperation("PlayParticles");
  EXPECT_TRUE(effects.activeSelf());
  s.callOperation("StopParticles");
  EXPECT_FALSE(effects.activeSelf());
}

// ----------------------------------------------------------- grass machines

TEST_F(LevelScriptsTest, GrassIsMownWithoutTouchingTheBar) {
  Animation& clip = animation("CutterAnimation", tractor, {"Cut"});
  auto& cutter = machine<GrassCuttingMechanism>("CutterVolume");
  cutter.grassCuttingAnimation = &clip;
  cutter.animationName = "Cut";
  // This tag is for grass that just disappears. The clip and the bar belong to the tag
  // "GrassCuttingAnimationPlay" of the following case, so here both have to stay as they were.
  Object& grass = volume("Grass", {0, 0, 180}, "Grass", {1, 1, 1});
  grass.setActive(true);
  touch(grass);
  EXPECT_FALSE(grass.activeSelf());
  EXPECT_FLOAT_EQ(bar(), 0);
  EXPECT_FALSE(clip.isPlaying());
}

TEST_F(LevelScriptsTest, MachineClipsStartAtMostOnceInThreeSecondsWhileEveryItemCounts) {
  struct Case {
    const char* machine;
    const char* tag;
    float share;  // of the plough bar per item
  };
  const Case cases[] = {{"GrassCuttingMechanism", "GrassCuttingAnimationPlay", 0.02f},
                        {"GrassPickerEventTrigger", "GrassLogs", 0.0f}};
  float z = 200;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.machine);
    // The bar keeps its total across the passes: the cutter leaves 3 * 0.02 = 0.06 behind, and the
    // picker is then checked to add nothing to that.
    const float before = bar();
    Animation& clip = animation("Clip", tractor, {"Work"});
    Object& v = volume(c.machine, {0, 0, 0}, "", {0.5f, 0.5f, 0.5f}, tractor);
    if (std::string(c.machine) == "GrassCuttingMechanism") {
      auto& m = v.add<GrassCuttingMechanism>();
      m.grassCuttingAnimation = &clip;
      m.animationName = "Work";
    } else {
      auto& m = v.add<GrassPickerEventTrigger>();
      m.grassPickerAnimationObject = &clip;
      m.animationName = "Work";
    }
    v.setActive(true);
    std::vector<Object*> items;
    for (int i = 0; i < 3; ++i) {
      items.push_back(&volume("Item", {10.0f * i, 0, z}, c.tag, {1, 1, 1}));
      items.back()->setActive(true);
    }
    z += 20;
    touch(*items[0]);
    EXPECT_TRUE(clip.isPlaying("Work"));
    // Stopped by hand, so a clip found playing later must have been started again and cannot be
    // the first run still going.
    clip.stop();
    advance(1);
    touch(*items[1]);
    EXPECT_FALSE(clip.isPlaying()) << "within 3 s the clip does not start again";
    // Timing in frames after the first contact: the second item is touched at 65, well inside the
    // 192 frames of the pause, and the third at 65 + 128 + 1 = 194, just past it. The item touched
    // during the pause is still hidden and counted.
    advance(2);
    touch(*items[2]);
    EXPECT_TRUE(clip.isPlaying("Work"));
    for (Object* item : items) EXPECT_FALSE(item->activeSelf());
    EXPECT_NEAR(bar() - before, 3 * c.share, 1e-6);
    leave();
    // Removed along with its clip before the next pass, so that the tractor carries one machine at
    // a time and the next item is not handled by two.
    v.destroy();
    clip.object().destroy();
    frames(1);
  }
}

TEST_F(LevelScriptsTest, DroppingGrassLogsNeedsALevelSetUpAndAdvancesTheLogNumber) {
  Object& dropPoint = shown("DropPoint", tractor);
  dropPoint.setLocalPosition({0, 0, -3});
  auto& dropper = machine<GrassCuttingEventTrigger>("Cutter");
  dropper.spawnPointForGrassLogs = &dropPoint;
  frames(1);
  dropper.DropGrassLog();  // no level set-up when it started: nothing
  EXPECT_TRUE(errors.empty()) << errors.front();

  Object& log = hidden("GrassLog", tractor);
  LevelManager& lm = levelSetUp([&](LevelManager& l) { l.allGrassLogs.emplace_back(&log); });
  // A second cutter, because the set-up did not exist when the first one started. This one starts
  // after it and is checked to hold it in levelManager.
  auto& withLevel = machine<GrassCuttingEventTrigger>("Cutter 2");
  withLevel.spawnPointForGrassLogs = &dropPoint;
  frames(1);
  EXPECT_EQ(withLevel.levelManager.get(), &lm);
  withLevel.DropGrassLog();
  EXPECT_TRUE(log.activeSelf());
  EXPECT_EQ(log.parent(), nullptr);
  EXPECT_EQ(lm.currentGrassLogNumber, 1);
  withLevel.DropGrassLog();  // one drop more than the level holds
  EXPECT_EQ(errors.size(), 1u);
  // The number goes up even when no log is left: the failed drop reports its error and still
  // counts, so it moves from 1 to 2 with a list of one log.
  EXPECT_EQ(lm.currentGrassLogNumber, 2);
}

TEST_F(LevelScriptsTest, ThreeRowEndsMoveTheVehicleRowByRowAndTheThirdCompletesTheStack) {
  Object& stackObject = hidden("Stack");
  auto& stack = stackObject.add<GrassStakingScript>();
  std::vector<Object*> stackLogs;
  for (int i = 0; i < 3; ++i) {
    stackLogs.push_back(&hidden("StackLog", &stackObject));
    stack.grassLogs.emplace_back(stackLogs.back());
  }
  stack.grassLogs.emplace_back();  // an empty entry is skipped
  stackObject.setActive(true);
  Object& next = hidden("StackObjective");
  Object& rows = shown("Rows");
  auto& picker = machine<GrassPickerEventTrigger>("PickerVolume");
  picker.grassStakingScript = &stack;
  picker.nextObjective = &next;
  picker.objectToOff = &rows;
  std::vector<Object*> starts;
  for (int i = 0; i < 3; ++i) {
    // Each row start has its own z and its own heading, so landing at the wrong one cannot look
    // right.
    starts.push_back(&at(shown("RowStart"), {-40.0f, 0, 30.0f * i}, 90.0f * i));
    picker.spawnPoints.emplace_back(starts.back());
  }

  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE("row end " + std::to_string(k + 1));
    Object& end = volume("LastInRow", {20.0f * k, 0, 240}, "LastInRow", {1, 1, 1});
    end.setActive(true);
    touch(end);
    EXPECT_FALSE(end.activeSelf());
    EXPECT_TRUE(gm->fader->activeSelf());
    EXPECT_FALSE(canvasShown());
    EXPECT_FLOAT_EQ(drag(*tractor), 20);
    const Vec3 stoppedAt = tractor->position();
    frames(kSecond);
    if (k < 3) {
      EXPECT_TRUE(near(tractor->position(), starts[static_cast<size_t>(k)]->position()));
      EXPECT_TRUE(canvasShown()) << "shown after the fader's end step";
      EXPECT_FLOAT_EQ(drag(*tractor), 0.01f);
      EXPECT_EQ(picker.spawnIndex, k + 1);
    } else {  // after the third nothing happens
      // The fourth row end still stops the vehicle and runs the fader, but there is no row left to
      // move to. The vehicle stays where it was stopped, and the controls hidden by the fader are
      // not shown again.
      EXPECT_TRUE(near(tractor->position(), stoppedAt));
      EXPECT_FALSE(canvasShown());
      EXPECT_EQ(picker.spawnIndex, 3);
    }
    // k counts from 0, so k = 2 is the third row end. It does two jobs at once: it moves the
    // vehicle to the last start and completes the stack. The fourth must leave all of that
    // unchanged.
    const bool stackDone = k >= 2;
    for (Object* l : stackLogs) EXPECT_EQ(l->activeSelf(), stackDone);
    EXPECT_EQ(next.activeSelf(), stackDone);
    EXPECT_EQ(rows.activeSelf(), !stackDone);
  }
  EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(LevelScriptsTest, TheStackerRisesOnceForEachLayerOfFourLogs) {
  struct Case {
    int logs, calls, raises, shownLogs;
  };
  // The stacker rises on the first call of each group of four, so on calls 1, 5 and 9: 5 calls
  // give 2 raises, 4 give 1 and 9 give 3. It does so even when the logs have run out, as with 2
  // logs or none, while the logs shown are the smaller of logs and calls.
  const Case cases[] = {{6, 5, 2, 5}, {2, 5, 2, 2}, {8, 4, 1, 4}, {0, 9, 3, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.logs << " logs, " << c.calls << " calls");
    Object& base = at(shown("StackBase"), {0, 0, 0}, 30);
    // The parent is turned and scaled so that a raise made in world space would show up as a
    // different local height. Each raise has to be 0.0375 in local y, so two of them take 0.1 to
    // 0.175, with x and z unchanged.
    base.setLocalScale({2, 2, 2});
    Object& stacker = shown("Stacker", &base);
    stacker.setLocalPosition({0.5f, 0.1f, -0.25f});
    Object& o = hidden("Stack");
    auto& stack = o.add<GrassStakingScript>();
    stack.grassStacker = &stacker;
    std::vector<Object*> logs;
    for (int i = 0; i < c.logs; ++i) {
      logs.push_back(&hidden("StackLog", &o));
      stack.grassLogs.emplace_back(logs.back());
    }
    o.setActive(true);
    for (int i = 0; i < c.calls; ++i) stack.callOperation("EnableGrassLog");
    const Vec3 p = stacker.localPosition();
    EXPECT_NEAR(p.y, 0.1f + 0.0375f * c.raises, 1e-6);
    EXPECT_FLOAT_EQ(p.x, 0.5f);
    EXPECT_FLOAT_EQ(p.z, -0.25f);
    for (int i = 0; i < c.logs; ++i) EXPECT_EQ(logs[static_cast<size_t>(i)]->activeSelf(), i < c.shownLogs) << i;
    EXPECT_EQ(stack.currentLogNumber, c.shownLogs);
    // The place within the layer starts over after every fourth call: 5 calls leave 1, and 4 calls
    // leave 0.
    EXPECT_EQ(stack.grassLogNumber, c.calls % 4);
  }
  EXPECT_TRUE(errors.empty()) << errors.front();
}

// --------------------------------------------------- cut scenes and scenery

TEST_F(LevelScriptsTest, LevelSixShowsOnlyThePlayersTractor) {
  // A stored number the garage does not have drives the free tractor (the
  // gameplay controller reports it), so the cut scene shows that one.
  const struct {
    // There are models 0 to 3, so 9 lies above the range and -1 below it, and both have to fall
    // back to model 0. The stored 0 gives the same picture by the ordinary route.
    int stored, shown;
  } cases[] = {{2, 2}, {0, 0}, {3, 3}, {9, 0}, {-1, 0}};
  for (const auto& c : cases) {
    eng().store().setInt("TractorUnlocked", c.stored);
    Object& o = hidden("LevelSixCutScene");
    auto& six = o.add<CutSceneLevelSixWork>();
    std::vector<Object*> models;
    for (int i = 0; i < 4; ++i) {
      models.push_back(&hidden("Model " + std::to_string(i)));
      six.allTractors.emplace_back(models.back());
    }
    o.setActive(true);
    frames(1);
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(models[static_cast<size_t>(i)]->activeSelf(), i == c.shown) << "stored " << c.stored << ", model " << i;
    o.destroy();
    // The models and the scene are removed and a frame is stepped, so the next pass starts without
    // objects from this one.
    for (Object* m : models) m->destroy();
    frames(1);
  }
  EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(LevelScriptsTest, LevelSixFillButtonHoldsEveryGameTimeStepUntilItIsPressed) {
  Object& o = hidden("LevelSixCutScene");
  auto& six = o.add<CutSceneLevelSixWork>();
  Object& fill = hidden("FillButton");
  six.fillButton = &fill;
  six.allTractors.emplace_back(&hidden("Model 0"));
  o.setActive(true);
  Object& ending = hidden("EndingScene");
  Object& cpObject = volume("CheckPoint", {20, 0, 0});
  auto& cp = cpObject.add<CheckPointManager>();
  cp.cutScene = &ending;
  cp.cutSceneTime = 3;
  cpObject.setActive(true);
  frames(1);
  touch(cpObject);    // its end step falls due in 3 s
  // Has to come after the contact, because entering this kind of checkpoint stops the countdown;
  // resumed earlier, it would be stopped again at once.
  gm->ResumeTimer();  // and a countdown runs beside it
  advance(1);
  EXPECT_EQ(gm->totalTimeForThisLevel, 99);

  ASSERT_TRUE(six.callOperation("ShowFillButton"));
  EXPECT_TRUE(fill.activeSelf());
  EXPECT_FLOAT_EQ(eng().timeScale(), 0);
  // Steps 1920 frames while the time scale is 0. Frames go on but game time stands still, so
  // neither the checkpoint's end step nor the countdown may come any nearer.
  advance(30);
  EXPECT_EQ(gm->totalTimeForThisLevel, 99);
  EXPECT_FALSE(gm->completePanelShown);
  EXPECT_TRUE(ending.activeSelf());

  ASSERT_TRUE(six.callOperation("OnFillButtonClick"));
  EXPECT_FLOAT_EQ(eng().timeScale(), 1);
  EXPECT_FALSE(fill.activeSelf());
  // 64 of the 192 frames of the scene passed before the hold, so 128 are left: 127 here and one
  // more below. The countdown's third unit falls due in that same last frame, which is how 99
  // becomes 97.
  frames(2 * kSecond - 1);
  EXPECT_FALSE(gm->completePanelShown) << "the step keeps the time it had left";
  frames(1);
  EXPECT_TRUE(gm->completePanelShown);
  EXPECT_EQ(gm->totalTimeForThisLevel, 97) << "the countdown goes on with the time that was left";
}

TEST_F(LevelScriptsTest, LevelNinePlaysTheClipOnEveryAnimationThatExists) {
  Animation& a = animation("Ox", nullptr, {"Walk"});
  Animation& gone = animation("Goat", nullptr, {"Walk"});
  Animation& c = animation("Farmer", nullptr, {"Walk"});
  Object& o = hidden("LevelNineCutScene");
  auto& nine = o.add<LevelNineCutSceneBScripts>();
  // The list mixes live entries with an empty one and one whose object is destroyed before the
  // scene starts. The last entry is a live one on purpose: it plays only if the loop skips the
  // gaps and does not end at the first.
  nine.animationObjects = {&a, Ref<Animation>(), &gone, &c};
  nine.animationName = "Walk";
  gone.object().destroy();
  frames(1);
  o.setActive(true);
  frames(1);
  EXPECT_TRUE(a.isPlaying("Walk"));
  EXPECT_TRUE(c.isPlaying("Walk"));
}

TEST_F(LevelScriptsTest, FinalCameraCirclesThePlayerAndLooksAtIt) {
  Object& player = at(shown("Player"), {10, 0, 0});
  Object& o = hidden("FinalCamera");
  at(o, {10, 2, -5});
  auto& cam = o.add<FinalCamScript>();
  cam.speed = 90;
  cam.player = &player;
  o.setActive(true);
  frames(1 + kSecond);  // the first frame starts it; 64 more turn it 90 degrees
  // Turning 90 degrees a second makes 90 / 64 = 1.40625 degrees a frame, and the starting frame
  // turns as well, so 65 frames make 91.40625 degrees. The offset {0, 2, -5} is the camera's start
  // position relative to the player; turning it about the vertical keeps its height.
  const Vec3 expected = player.position() + Quat::angleAxis(90 + 90.0f / 64, {0, 1, 0}) * Vec3{0, 2, -5};
  EXPECT_TRUE(near(o.position(), expected, 1e-3f)) << o.position().x << " " << o.position().z;
  const Vec3 toPlayer = (player.position() - o.position()).normalized();
  EXPECT_TRUE(near(o.forward(), toPlayer, 1e-3f));
  // Without roll, the up vector's y is the cosine of the pitch. Here the camera looks down with y
  // = -2 / sqrt(29), about -0.371, which gives about 0.928; a camera tilted sideways would give
  // less.
  EXPECT_NEAR(o.up().y, std::sqrt(1 - toPlayer.y * toPlayer.y), 1e-3) << "world up kept up";
}

TEST_F(LevelScriptsTest, AnimalCallsAtItsStartTimeThenEveryIntervalUntilDisabled) {
  Object& o = hidden("Cow");
  o.add<AudioSource>();
  auto& cow = o.add<AnimalsSoundPlay>();
  cow.animalSoundClip = "moo";
  cow.startTime = 2;
  cow.timeForDelay = 5;
  o.setActive(true);
  frames(1);
  const double started = eng().gameTime();
  // Thirteen seconds cover the calls at 2, 7 and 12 and stop well before the next one at 17, so
  // exactly three are expected.
  advance(13);
  ASSERT_EQ(sounds.size(), 3u);
  const double expected[] = {2, 7, 12};
  for (size_t i = 0; i < 3; ++i) {
    // Half a frame of tolerance means that a call has to land on its exact frame; one frame off
    // already fails.
    EXPECT_NEAR(sounds[i].at - started, expected[i], kFrame / 2) << i;
    EXPECT_EQ(sounds[i].clip, "moo");
  }
  // Disabled at 13 s, before the call due at 17. The ten seconds disabled and the ten after
  // enabling again would cover that call and later ones, so a repeat that merely paused would be
  // heard.
  cow.setEnabled(false);
  advance(10);
  cow.setEnabled(true);
  advance(10);
  EXPECT_EQ(sounds.size(), 3u) << "silent after being disabled, also once enabled again";
}

TEST_F(LevelScriptsTest, PatrolWalksItsPointsInOrderAndStandsStillWithoutAny) {
  auto patrol = [&](const std::string& name, std::vector<Vec3> where) -> Patrol& {
    Object& o = hidden(name);
    NavAgent& agent = o.add<NavAgent>();
    agent.speed = 8;
    auto& p = o.add<Patrol>();
    for (Vec3 v : where) p.points.emplace_back(&at(shown("Point"), v));
    o.setActive(true);
    return p;
  };
  Patrol& still = patrol("Still", {});
  Patrol& one = patrol("One", {{0, 0, 10}});
  Patrol& loop = patrol("Loop", {{0, 0, 10}, {10, 0, 10}, {10, 0, 0}});
  frames(1);
  EXPECT_FALSE(one.agent->autoBraking);
  // Begins with the destination chosen at the start and grows only when the destination changes,
  // so it records the order of the points and not the time spent on each.
  std::vector<Vec3> visited{loop.agent->destination()};
  for (int i = 0; i < 12 * kSecond; ++i) {
    frames(1);
    if (!near(loop.agent->destination(), visited.back())) visited.push_back(loop.agent->destination());
  }
  EXPECT_TRUE(near(still.object().position(), {0, 0, 0}));
  EXPECT_FALSE(still.agent->hasPath());
  EXPECT_TRUE(near(one.object().position(), {0, 0, 10}, 0.5f));
  EXPECT_TRUE(near(one.agent->destination(), {0, 0, 10}));
  // With a single point the next one is the same point again: the index stays 0 and the agent
  // keeps its destination.
  EXPECT_EQ(one.destPoint, 0);
  // The fifth entry is reached after about 10 + 10 + 14 + 10 = 44 units, which takes 5.5 s at
  // speed 8. Twelve seconds leave room for speeding up and for corners, and five entries prove
  // that the route starts over after the third point.
  ASSERT_GE(visited.size(), 5u);
  const Vec3 order[] = {{0, 0, 10}, {10, 0, 10}, {10, 0, 0}};
  for (size_t i = 0; i < visited.size(); ++i) EXPECT_TRUE(near(visited[i], order[i % 3])) << i;
  EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(LevelScriptsTest, PhysicsMoverWalksHorizontallyAndChoosesANewDestinationOnArrival) {
  Object& o = hidden("Sheep");
  o.add<RigidBody>();
  auto& sheep = o.add<SkinnedMeshMovements>();
  // Waypoints above the walking height: the mover arrives within sqrt(3) of
  // the point under one (where |v| = 2 h / sqrt(h^2 + 9) drops below 1).
  for (Vec3 p : {Vec3{10, 3, 0}, Vec3{-10, 3, 0}}) sheep.waypoints.emplace_back(&at(shown("Waypoint"), p));
  sheep.speed = 2;
  o.setActive(true);
  frames(2);
  ASSERT_EQ(sheep.rigidBody.get(), o.get<RigidBody>());
  // The first waypoint may be either of the two, so the direction is taken from the index and all
  // later checks are multiplied by it.
  const int first = sheep.index;
  const float dir = first == 0 ? 1.0f : -1.0f;
  const Vec3 v = sheep.rigidBody->velocity;
  EXPECT_FLOAT_EQ(v.y, 0);
  // The waypoint is 10 away and 3 up, so the full distance is sqrt(109), about 10.44. The speed is
  // spread over that slanted line and the vertical part is dropped, which leaves 2 * 10 / 10.44,
  // about 1.92, along x.
  EXPECT_NEAR(v.x, dir * 2 * 10 / std::sqrt(109.0f), 0.05f) << "speed times the horizontal share";
  EXPECT_NEAR(o.forward().x, dir, 1e-3);

  // Walk until it turns away from the first waypoint.
  int turnedAt = -1;
  for (int i = 0; i < 20 * kSecond && turnedAt < 0; ++i) {
    frames(1);
    // The product is positive while it walks towards the first waypoint and turns negative once it
    // heads for the other one, whichever came first.
    if (sheep.rigidBody->velocity.x * dir < 0) turnedAt = i;
  }
  ASSERT_GE(turnedAt, 0) << "never chose a new destination";
  EXPECT_NE(sheep.index, first);
  // The extra 0.1 allows for whole frames: at a speed of 2 the mover covers about 0.03 in one.
  EXPECT_NEAR(o.position().x, dir * 10, std::sqrt(3.0f) + 0.1f) << "it turned within the arrival radius";
}

TEST_F(LevelScriptsTest, PhysicsMoverSlowerThanOneChoosesEveryFrame) {
  Object& o = hidden("Goat");
  o.add<RigidBody>();
  auto& goat = o.add<SkinnedMeshMovements>();
  for (Vec3 p : {Vec3{10, 0, 0}, Vec3{-10, 0, 0}, Vec3{0, 0, 10}, Vec3{0, 0, -10}})
    goat.waypoints.emplace_back(&at(shown("Waypoint"), p));
  // The mover takes a speed below 1 as having arrived. At 0.5 that holds wherever it stands, so it
  // picks a new destination in every frame and never really gets to one.
  goat.speed = 0.5f;
  o.setActive(true);
  std::vector<int> drawn;
  for (int i = 0; i < 40; ++i) {
    frames(1);
    drawn.push_back(goat.index);
  }
  // unique() removes equal neighbours only, so the indices are sorted first; what is left is the
  // number of different waypoints drawn. With 40 even draws from four, missing one is very
  // unlikely.
  std::sort(drawn.begin(), drawn.end());
  drawn.erase(std::unique(drawn.begin(), drawn.end()), drawn.end());
  EXPECT_EQ(drawn.size(), 4u) << "a new destination is drawn each frame";
}

}  // namespace

namespace {

// A hen of level 0 wanders for six minutes between waypoints set a little
// above its feet: each new destination gives it one frame of velocity
// upwards, and gravity brings it back to the ground every time.
TEST_F(LevelScriptsTest, PhysicsMoverThatUsesGravityStaysOnTheGround) {
  // The run without gravity is the counterpart: it has to climb, which shows that the upward
  // velocity is really there and that gravity is what keeps the other hen down.
  for (bool gravity : {false, true}) {
    Object& o = hidden("Hen");
    o.add<RigidBody>().useGravity = gravity;
    auto& hen = o.add<SkinnedMeshMovements>();
    for (Vec3 p : {Vec3{-4, 0.35f, 2}, Vec3{2, 0.35f, -2}, Vec3{8, 0.35f, 2}})
      hen.waypoints.emplace_back(&at(shown("Waypoint"), p));
    // Just above 1, so the hen truly walks. With waypoints 0.35 up, 1.2 * h / sqrt(h^2 + 0.35^2)
    // drops below 1 within about 0.53 of a waypoint, and each arrival brings another hop.
    hen.speed = 1.2f;
    o.setActive(true);
    float highest = 0;
    for (int i = 0; i < 360 * kSecond; ++i) {
      frames(1);
      // Records the peak over all 23040 frames, since a look at the end alone would miss a hop
      // that grew in between and came down again.
      highest = std::max(highest, o.position().y);
    }
    if (gravity) {
      EXPECT_LT(highest, 0.02f) << "no more than a hop";
      EXPECT_NEAR(o.position().y, 0, 0.02f);
    } else {
      EXPECT_GT(o.position().y, 0.1f) << "without gravity nothing brings it down";
    }
    o.destroy();
    frames(1);
  }
}

}  // namespace
