// Gameplay controller: start-up from the stored progress, the player's
// vehicle, the HUD counters, the level end with its panels and progression,
// and the in-level rewarded offers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "game/ads/ad_ids.h"
#include "game/ads/ads_manger.h"
#include "game/analytics/analytics_manager.h"
#include "game/level/game_manager.h"
#include "game/level/scripts/level_manager.h"
#include "game/level/scripts/player_collisions_detector.h"
#include "game/presentation/fail_cause_note.h"
#include "game/presentation/level_reward_count.h"
#include "game/register.h"
#include "platform/ads_sdk/ad_network.h"
#include "platform/analytics_sdk/analytics_service.h"
#include "platform/core/engine.h"
#include "platform/media/media.h"
#include "platform/physics/physics.h"
#include "platform/scene_io/loader.h"
#include "platform/store/store.h"
#include "platform/ui/ui.h"
#include "platform/vehicle/vehicle.h"

using namespace farm;

namespace {

// One second is exactly 64 steps, so advance(1.0 - kFrame) runs 63 frames and a following
// advance(kFrame) lands on the second itself. The tests use that pair to pin a delay to a single
// frame.
constexpr double kFrame = 1.0 / 64;  // exact in binary, so delays land on whole frames
// Levels are numbered 0 to 9, so 9 is the last level in the cases below and 12 is out of range.
constexpr int kLevels = 10;
constexpr int kTractors = 3;
// These are the store keys the controller reads at start-up. They are spelled out here as
// literals, so a renamed key in the game fails these tests instead of following along.
const std::string kLevelKey = "LevelNumberCottonMode";
const std::string kUnlockedKey = "LevelsUnlockedCottonMode";
const std::string kTractorKey = "TractorUnlocked";
const std::string kControlsKey = "CurrentControllsSelected";

// A behaviour placed on a level root: notes what it finds when it starts.
class StartProbe : public Behaviour {
 public:
  // All three flags start false, so a probe that does not run, or runs too early, fails the checks
  // that read them.
  bool sawVehicle = false, sawCountdown = false, started = false;
  void onStart() override {
    started = true;
    GameManager* gm = GameManager::instance.get();
    sawVehicle = gm && gm->currentPlayerOperatedVehicle && gm->currentPlayerOperatedVehicle->activeInHierarchy();
    // 61 is the countdown build() gives level 1 (60 + 1), so this flag can become true only for a
    // probe on that level.
    sawCountdown = gm && gm->totalTimeForThisLevel == 61;
  }
};

// Builds a complete gameplay scene in code, with the controller still inactive. A test first
// writes the store and changes controller fields, then calls start(); after that it drives time
// with advance() and reads results from the objects, the store and the recorded errors, events,
// sounds and ad acts.
class GameManagerTest : public ::testing::Test {
 protected:
  void SetUp() override { fresh(); }

  // A new engine and gameplay fixture (for tables of cases that each need a start).
  void fresh() {
    // The old engine is destroyed before the next one is constructed. Assigning the new one
    // directly would build it while the old one still existed, and two engines would overlap.
    gm = nullptr;
    engine_.reset();
    engine_ = std::make_unique<Engine>();
    // Tables that call fresh() for each case check exact counts, such as one error per case, so
    // what an earlier case recorded must go.
    errors.clear();
    events.clear();
    sounds.clear();
    registerPlatformTypes();
    registerGameTypes();
    static bool probeBound = false;
    // The probe is bound once per process, while the two registration calls above run for each new
    // engine.
    if (!probeBound) {
      probeBound = true;
      Bind<StartProbe>("StartProbe");
    }
    // The control scheme and tilt sensitivity are static members of VehicleKit and outlive an
    // engine, so without this reset one test's scheme would leak into the next.
    VehicleKit::reset();
    eng().log().printWhenUnheard = false;
    // Only Error entries are collected; warnings and plain messages do not make an errors.empty()
    // check fail.
    eng().log().addListener([this](LogLevel level, const std::string& text) {
      if (level == LogLevel::Error) errors.push_back(text);
    });
    // Trace entries are sorted by kind into separate lists, in the order they happen, which lets a
    // test compare a whole sequence of analytics events with one vector.
    eng().trace().addListener([this](const TraceEvent& e) {
      if (e.kind == "analytics") events.push_back(e.text);
      if (e.kind == "audio") sounds.push_back(e.text);
      if (e.kind == "ad") adActs.push_back(e.text);
    });
    // The position in this table is the scene index the tests check: 1 is the menu and 2 is
    // gameplay.
    eng().setSceneTable({{"Splash", ""}, {"MainMenu", ""}, {"GamePlay", ""}});
    // The builder adds nothing, so loading a scene leaves it empty and a test that goes on
    // afterwards must create its own objects.
    eng().setSceneBuilder([](Engine&, int, const SceneEntry&) {});
    build();
  }

  // ------------------------------------------------------------ fixture
  Object& hidden(const std::string& name, Object* parent = nullptr) {
    // The last argument creates the object inactive, which holds back the start-up of its
    // behaviours until something activates it.
    return eng().createObject(name, parent, false);
  }
  Object& shown(const std::string& name, Object* parent = nullptr) { return eng().createObject(name, parent); }
  // The button's own object is active, but its panel may be hidden; a test that presses it has to
  // have the panel up first.
  Ref<Button> button(const std::string& name, Object& parent) { return shown(name, &parent).add<Button>(); }
  Ref<Text> label(const std::string& name, Object& parent, const std::string& initial = "") {
    Text& t = shown(name, &parent).add<Text>();
    t.text = initial;
    return t;
  }
  // A vehicle: a rigid body, optionally the kit's car, and its final camera first.
  Object& vehicle(const std::string& name, bool withCar) {
    // Vehicles begin hidden, so a visible one in a test was shown by the controller. Without the
    // car, get<CarController>() gives null, which is how the plough and the cart differ from the
    // tractors.
    Object& v = hidden(name);
    v.add<RigidBody>();
    if (withCar) v.add<CarController>();
    // The camera has to stay the first child, because the level-end test finds it with child(0).
    hidden(name + " FinalCamera", &v).add<Camera>();
    return v;
  }

  void build() {
    // The controller's object is hidden, so nothing of it runs while the fields below are filled
    // in; start() activates it.
    Object& gmObject = hidden("GameManager");
    gm = &gmObject.add<GameManager>();
    gmRoot = &gmObject;
    for (int i = 0; i < kLevels; ++i) {
      Object& level = hidden("Level " + std::to_string(i));
      Object& spawn = shown("Spawn", &level);
      // Position and heading both depend on the level number, so a vehicle put at the wrong spawn
      // is noticed. Level 4, for example, has its spawn at x = 40 with a heading of 40 degrees.
      spawn.setPosition({10.0f * i, 0, 5});
      spawn.setEulerAngles({0, 10.0f * i, 0});
      gm->levels.emplace_back(&level);
    }
    // These vehicles carry the kit's car, and their order matches the stored tractor index.
    for (int i = 0; i < kTractors; ++i) gm->allPlayerTractors.emplace_back(&vehicle("Tractor " + std::to_string(i), true));
    gm->ploughPlayer = &vehicle("OxPlough", false);
    gm->animalCartPlayer = &vehicle("AnimalCart", false);
    gm->vehicleCamera = &hidden("FollowCamera").add<FollowCamera>();
    gm->vehicleCanvas = &shown("DrivingUI");
    // The order gives groupShown() its indices: 0 tractor, 1 plough, 2 cart. The groups start
    // visible, so a hidden one shows that the controller switched it off.
    for (const char* g : {"TractorButtons", "PloughButtons", "CartButtons"}) gm->allControllsButtons.emplace_back(&shown(g));
    gm->toOffControllsForGrassCollectingMachine = &shown("TiltControls");

    Object& hud = shown("HUD");
    gm->pauseButtonGamePlay = button("Pause", hud);
    gm->freeGiftButtonGamePlay = button("Gift", hud);
    Object& giftText = hidden("GiftText", &hud);
    gm->giftAwardedTextGiftButton = &giftText.add<Text>();
    gm->sackCollectedBar = &hidden("SackBar", &hud);
    gm->sackBagsCollectionText = label("SackText", *gm->sackCollectedBar);
    gm->fertilizersCollectedBar = &hidden("FertilizerBar", &hud);
    gm->fertilizerBagsCollectionText = label("FertilizerText", *gm->fertilizersCollectedBar);
    // The bar starts hidden and is reached in the tests as the parent of the fill image, so the
    // image must remain its direct child.
    Object& ploughBar = hidden("PloughBar", &hud);
    Image& fill = shown("Fill", &ploughBar).add<Image>();
    fill.filled = true;
    fill.setFillAmount(0);
    gm->fillImage = &fill;
    gm->ploughBarStatusText = label("PloughText", ploughBar, "0 %");
    // The placeholder stays until a countdown step writes the label, so a test can tell from it
    // that no time has been written yet.
    gm->timerText = label("Timer", hud, "--:--");
    gm->collisionsBar = &hidden("CollisionBar", &hud);
    gm->collisonsBarTextField = label("CollisionText", *gm->collisionsBar);
    gm->failAudioSource = &shown("FailSound", &hud).add<AudioSource>();
    gm->failCollisionClip = "hit";

    gm->fader = &hidden("Fader");
    gm->pausePanel = &hidden("PausePanel");
    gm->resumeButtonPausePanel = button("Resume", *gm->pausePanel);
    gm->homeButtonPausePanel = button("Home", *gm->pausePanel);
    gm->restartButtonPausePanel = button("Restart", *gm->pausePanel);
    gm->skipLevelAdButtonPausePanel = button("Skip", *gm->pausePanel);
    gm->completePanel = &hidden("CompletePanel");
    gm->doubleRewardClaimButtonPreCompletePanel = button("Claim", *gm->completePanel);
    gm->noThanksButtonPreCompletePanel = button("NoThanks", *gm->completePanel);
    gm->postCompletePanel = &hidden("PostCompletePanel");
    gm->nextButtonCompletePanel = button("Next", *gm->postCompletePanel);
    gm->homeButtonCompletePanel = button("Home", *gm->postCompletePanel);
    gm->restartButtonCompletePanel = button("Restart", *gm->postCompletePanel);
    gm->doubleRewardAdButtonCompletePanel = button("Double", *gm->postCompletePanel);
    gm->rewardDoubledText = &hidden("RewardDoubled");
    gm->failPanel = &hidden("FailPanel");
    gm->restartButtonFailPanel = button("Restart", *gm->failPanel);
    gm->homeButtonFailPanel = button("Home", *gm->failPanel);
    gm->skipLevelButtonFailPanel = button("Skip", *gm->failPanel);
    gm->freeGiftPanel = &hidden("GiftBoxPanel");
    gm->freeGiftTriggerPanelButton = button("Claim", *gm->freeGiftPanel);
    gm->noThanksButtonTriggerPanelButton = button("NoThanks", *gm->freeGiftPanel);
    gm->animationObjectOnTrigger = &hidden("GiftBoxTimer");
    gm->loadingScreen = &hidden("Loading");
    // Two seconds pass between a panel button and its scene load; the tests that wait for a load
    // rely on this number.
    gm->loadingTime = 2;

    for (int i = 0; i < kLevels; ++i) {
      // Level i gets 60 + i seconds, 100 * (i + 1) coins and 10 * (i + 1) cash, so each level's
      // values are distinct. Level 2 has 62 seconds and pays 300 coins and 30 cash.
      gm->timePerLevel.push_back(60 + i);
      gm->coinsRewardForEachLevel.push_back(100 * (i + 1));
      gm->cashRewardForEachLevel.push_back(10 * (i + 1));
    }
    // Tests that need another collision limit or plough threshold overwrite these after build()
    // and before start().
    gm->totalCollisionsToCheck = 3;
    gm->maxValueToPlough = 1.0f;
  }

  // Shows the controller and runs the frame in which it starts.
  void start() {
    // Activation and one frame together complete the start-up. The frame also uses 1/64 s, but the
    // countdown is not affected because it waits for ResumeTimer().
    gmRoot->setActive(true);
    eng().step(kFrame);
  }
  void advance(double seconds) {
    // Rounds to whole frames and counts down, so 1.5 s becomes 96 steps and 0 s runs none. The
    // collision table depends on the latter for hits at time 0.
    for (long i = std::lround(seconds / kFrame); i > 0; --i) eng().step(kFrame);
  }
  // A key that was not written reads as 0, which is why the tests can compare unpaid coins and
  // cash with 0.
  int stored(const std::string& key) { return eng().store().getInt(key); }
  void store(const std::string& key, int v) { eng().store().setInt(key, v); }
  Object& tractor(int i) const { return *gm->allPlayerTractors[static_cast<size_t>(i)]; }
  Object& level(int i) const { return *gm->levels[static_cast<size_t>(i)]; }
  bool groupShown(int i) const { return gm->allControllsButtons[static_cast<size_t>(i)]->activeSelf(); }
  float drag(Object& v) const { return v.get<RigidBody>()->drag; }
  static void press(const Ref<Button>& b) {
    // A fatal check returns from this helper only. The calling test carries on after a failed
    // press, so later failures in the same test may be consequences of this one.
    ASSERT_TRUE(b->canBeClicked()) << b->object().path() << " cannot be pressed";
    b->click();
  }
  // Creates the service and then the manager that sends to it. The tests call this before start(),
  // so the controller finds the manager from its first frame; the returned service lets a test
  // make sends fail.
  AnalyticsService& withAnalytics() {
    AnalyticsService& service = installAnalytics(eng(), "");
    Object& o = hidden("Analytics");
    o.add<AnalyticsManager>();
    o.setActive(true);
    return service;
  }
  // The ad service on the test ad network, started before the controller.
  AdsManger& withAds(bool fill = true) {
    AdNetwork& net = installTestAdNetwork(eng());
    network = &net;
    // The mode is set before the manager starts, so its very first load requests already come back
    // without an ad.
    if (!fill) net.setPlacementMode("all", AdFillMode::NoFill);
    auto ids = std::make_shared<AdIds>();
    ids->bannerOneID = "banner";
    ids->interstitalIDs = {"inter0", "inter1"};
    ids->appOpenID = "open";
    ids->rewardedID = "rewarded";
    ids->rewardedInterstitialID = "rinter";
    Object& o = hidden("Ads");
    AdsManger& ads = o.add<AdsManger>();
    ads.adIDs = ids;
    o.setActive(true);
    // One frame lets the manager start while the controller is still inactive.
    eng().step(kFrame);
    return ads;
  }
  // Visible flag of the small (320 wide) or large (300 wide) banner view.
  bool bannerShown(int width) const {
    // The first banner of the given width decides the answer; a width with no banner counts as not
    // shown. The network pointer must be set, so withAds() has to run first.
    for (const AdBannerState& b : network->banners())
      if (b.width == width) return b.visible;
    return false;
  }
  long count(const std::vector<std::string>& v, const std::string& s) const {
    return std::count(v.begin(), v.end(), s);
  }

  Engine& eng() { return *engine_; }
  std::unique_ptr<Engine> engine_;
  // Both pointers refer to objects in the current engine. fresh() replaces them, so a reference
  // taken before that call must not be used after it.
  GameManager* gm = nullptr;
  Object* gmRoot = nullptr;
  std::vector<std::string> errors, events, sounds, adActs;
  // Stays null in tests that do not call withAds().
  AdNetwork* network = nullptr;
};

// ------------------------------------------------------------------ start-up

TEST_F(GameManagerTest, FreshStoreStartsLevelZeroOnTractorZeroWithTouchButtons) {
  // The kit is set to tilt beforehand, so finding touch buttons afterwards proves that start-up
  // applied the scheme; the missing store key reads as 0, which selects them.
  VehicleKit::scheme = ControlScheme::Tilt;
  start();
  EXPECT_EQ(gm->levelNumber, 0);
  EXPECT_TRUE(level(0).activeSelf());
  for (int i = 1; i < kLevels; ++i) EXPECT_FALSE(level(i).activeSelf()) << "level " << i;
  EXPECT_TRUE(tractor(0).activeSelf());
  EXPECT_FALSE(tractor(1).activeSelf());
  EXPECT_EQ(gm->currentPlayerOperatedVehicle.get(), &tractor(0));
  EXPECT_EQ(gm->vehicleController.get(), tractor(0).get<CarController>());
  EXPECT_TRUE(gm->isTractorPlayer);
  EXPECT_FALSE(gm->isPloughPlayer || gm->isAnimalCartPlayer);
  EXPECT_TRUE(gm->vehicleCamera->object().activeSelf());
  EXPECT_EQ(VehicleKit::scheme, ControlScheme::TouchButtons);
  EXPECT_TRUE(groupShown(0));
  EXPECT_FALSE(groupShown(1));
  EXPECT_FALSE(groupShown(2));
  EXPECT_NEAR((tractor(0).position() - Vec3{0, 0, 5}).length(), 0.0f, 1e-5f);
  // The totals are not set in build(), so these labels also check the controller's default of five
  // for both collections.
  EXPECT_EQ(gm->sackBagsCollectionText->text, "0/5");
  EXPECT_EQ(gm->fertilizerBagsCollectionText->text, "0/5");
  EXPECT_EQ(gm->totalTimeForThisLevel, 60);
  EXPECT_EQ(gm->timerText->text, "--:--") << "the countdown does not run until the level starts it";
  EXPECT_EQ(GameManager::instance.get(), gm);
  // gtest evaluates the streamed text only when the check fails, so errors.front() is read only
  // when the list has an entry. The same form is used throughout the tests.
  EXPECT_TRUE(errors.empty()) << errors.front();
}

// storedTractor matters for the cart levels too: that tractor has to stay hidden there.
struct VehicleCase {
  int level, storedTractor;
  bool cart;
};

// The table holds the three cart levels and their neighbours 3, 5, 8 and 9, with a tractor other
// than 0 stored in each case, so falling back to tractor 0 would show up.
TEST_F(GameManagerTest, LevelsFourSixAndSevenStartWithTheCartWhateverTractorIsStored) {
  const VehicleCase cases[] = {{4, 2, true}, {6, 1, true}, {7, 2, true}, {5, 2, false},
                               {8, 1, false}, {3, 2, false}, {9, 1, false}};
  for (const VehicleCase& c : cases) {
    SCOPED_TRACE("level " + std::to_string(c.level));
    // The store belongs to the engine, so values are written after fresh(); written before it they
    // would be lost.
    fresh();
    store(kLevelKey, c.level);
    store(kTractorKey, c.storedTractor);
    start();
    Object& expected = c.cart ? *gm->animalCartPlayer : tractor(c.storedTractor);
    EXPECT_EQ(gm->currentPlayerOperatedVehicle.get(), &expected);
    EXPECT_TRUE(expected.activeSelf());
    EXPECT_EQ(gm->isAnimalCartPlayer, c.cart);
    EXPECT_EQ(gm->isTractorPlayer, !c.cart);
    // Tests something only on cart levels. For a tractor level the expression is false whatever
    // the tractor does, and its visibility is checked above through the expected vehicle.
    EXPECT_FALSE(tractor(c.storedTractor).activeSelf() && c.cart);
    // The cart leaves the follow camera as the scene has it (hidden here).
    EXPECT_EQ(gm->vehicleCamera->object().activeSelf(), !c.cart);
    // The cart has no kit car, so the controller pointer is null there and code that uses it has
    // to allow for that.
    EXPECT_EQ(gm->vehicleController.get(), c.cart ? nullptr : tractor(c.storedTractor).get<CarController>());
    EXPECT_EQ(groupShown(2), c.cart);
    EXPECT_EQ(groupShown(0), !c.cart);
    EXPECT_TRUE(level(c.level).activeSelf());
    EXPECT_NEAR((expected.position() - Vec3{10.0f * c.level, 0, 5}).length(), 0.0f, 1e-4f);
    // The heading passes through the object's rotation and back to degrees, so it gets a wider
    // tolerance than the position.
    EXPECT_NEAR(expected.eulerAngles().y, 10.0f * c.level, 1e-3f);
  }
}

// A non-zero debug number replaces the stored level and is written back, so it stays in effect for
// later starts: 2 in the store becomes 6.
TEST_F(GameManagerTest, DebugLevelNumberIsStoredAndPlayed) {
  store(kLevelKey, 2);
  gm->debugLevelNumber = 6;
  start();
  EXPECT_EQ(stored(kLevelKey), 6);
  EXPECT_EQ(gm->levelNumber, 6);
  EXPECT_TRUE(level(6).activeSelf());
  EXPECT_FALSE(level(2).activeSelf());
}

// Zero stands for no override, so this field cannot be used to force level 0.
TEST_F(GameManagerTest, DebugLevelNumberZeroLeavesTheStoredLevel) {
  store(kLevelKey, 3);
  start();
  EXPECT_EQ(stored(kLevelKey), 3);
  EXPECT_EQ(gm->levelNumber, 3);
}

// expectedGyro is compared with the kit's tilt sensitivity after the scheme is applied.
struct SchemeCase {
  int stored;
  ControlScheme expected;
  float expectedGyro;
};

TEST_F(GameManagerTest, StoredControlSchemeIsAppliedToTheKit) {
  // The kit starts as an earlier level left it: wheel, tilt steering switched off.
  const SchemeCase cases[] = {{0, ControlScheme::TouchButtons, 0.0f},
                              {1, ControlScheme::SteeringWheel, 0.0f},
                              {2, ControlScheme::Tilt, 2.0f},
                              {3, ControlScheme::SteeringWheel, 0.0f},
                              {-1, ControlScheme::SteeringWheel, 0.0f}};
  // The operation is called by name on a controller that has not started, so only the mapping is
  // tested. The kit is put back by hand in each round instead of by fresh(). Values 3 and -1 end
  // on the wheel that was there before, and only 2 lifts the sensitivity from 0 to 2.
  for (const SchemeCase& c : cases) {
    SCOPED_TRACE("stored scheme " + std::to_string(c.stored));
    VehicleKit::scheme = ControlScheme::SteeringWheel;
    VehicleKit::tiltSensitivity = 0.0f;
    store(kControlsKey, c.stored);
    gm->callOperation("SetControlls");
    EXPECT_EQ(VehicleKit::scheme, c.expected);
    EXPECT_FLOAT_EQ(VehicleKit::tiltSensitivity, c.expectedGyro);
  }
}

// Switching off tilt for the machine writes 0 into static kit state, which a scene load does not
// undo. The next controller has to restore it, or tilt steering would stay dead in later levels.
TEST_F(GameManagerTest, TiltGetsItsSensitivityBackAtEveryStart) {
  store(kControlsKey, 2);
  start();
  gm->OffControllsForGrassCuttingMachine();
  EXPECT_FLOAT_EQ(VehicleKit::tiltSensitivity, 0.0f);
  EXPECT_FALSE(gm->toOffControllsForGrassCollectingMachine->activeSelf());
  // The next load of the gameplay scene starts its own controller.
  eng().loadSceneNow(2);
  Object& o = hidden("GameManager2");
  GameManager& next = o.add<GameManager>();
  // Activation alone makes this the current instance; no frame is run, because this controller has
  // none of the scene fields that its start-up works with.
  o.setActive(true);
  EXPECT_EQ(GameManager::instance.get(), &next) << "the unloaded controller counts as none";
  next.callOperation("SetControlls");
  EXPECT_FLOAT_EQ(VehicleKit::tiltSensitivity, 2.0f);
}

// The empty store selects touch buttons, so the tilt sensitivity keeps its 1.5 and is not set to
// 0.
TEST_F(GameManagerTest, GrassCollectingMachineLeavesOtherSchemesAlone) {
  start();
  VehicleKit::tiltSensitivity = 1.5f;
  gm->OffControllsForGrassCuttingMachine();
  EXPECT_FLOAT_EQ(VehicleKit::tiltSensitivity, 1.5f);
}

// The two indices are treated differently. A level is moved to the closest end, 12 to 9 and -2 to
// 0, while both tractor values, 7 and -1, end on tractor 0.
struct BadIndexCase {
  const char* key;
  int value;
  int expectedLevel, expectedTractor;
};

TEST_F(GameManagerTest, StoredIndexOutsideTheSceneUsesTheNearestValidOneAndSaysSo) {
  const BadIndexCase cases[] = {{"LevelNumberCottonMode", 12, 9, 0},
                                {"LevelNumberCottonMode", -2, 0, 0},
                                {"TractorUnlocked", 7, 0, 0},
                                {"TractorUnlocked", -1, 0, 0}};
  for (const BadIndexCase& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + std::to_string(c.value));
    fresh();
    store(c.key, c.value);
    start();
    EXPECT_EQ(gm->levelNumber, c.expectedLevel);
    EXPECT_TRUE(level(c.expectedLevel).activeSelf());
    EXPECT_EQ(gm->currentPlayerOperatedVehicle.get(), &tractor(c.expectedTractor));
    EXPECT_EQ(stored(c.key), c.value) << "the stored value is left alone";
    // Fatal on purpose: the lines below read errors[0], which exists only if this holds. One bad
    // value must give exactly one message, naming both the key and the value.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(c.key), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find(std::to_string(c.value)), std::string::npos) << errors[0];
    // The level still plays: its countdown and rewards come from the nearest level.
    EXPECT_EQ(gm->totalTimeForThisLevel, 60 + c.expectedLevel);
  }
}

TEST_F(GameManagerTest, LevelBehavioursStartAfterTheWholeStartUp) {
  store(kLevelKey, 1);
  // The level is still hidden here, so the probe starts only once the controller shows the level.
  // That makes it a witness of the order: vehicle and countdown first, level behaviours
  // afterwards.
  StartProbe& probe = level(1).add<StartProbe>();
  start();
  EXPECT_TRUE(probe.started);
  EXPECT_TRUE(probe.sawVehicle);
  EXPECT_TRUE(probe.sawCountdown);
}

TEST_F(GameManagerTest, ASecondControllerInTheSceneDestroysItsOwnObject) {
  start();
  Object& other = hidden("GameManager copy");
  other.add<GameManager>();
  // A Ref turns empty when its object is destroyed, so it can be tested after the step, whereas
  // the plain reference would then point at nothing.
  Ref<Object> copy(&other);
  other.setActive(true);
  eng().step(kFrame);
  EXPECT_FALSE(copy);
  EXPECT_EQ(GameManager::instance.get(), gm);
  EXPECT_TRUE(errors.empty()) << "the copy runs no start-up: " << errors.front();
}

// ------------------------------------------------------------------- vehicle

TEST_F(GameManagerTest, StopAndResumeBrakeAndRestartTheTractor) {
  start();
  CarController& car = *tractor(0).get<CarController>();
  gm->StopPlayer();
  EXPECT_FLOAT_EQ(drag(tractor(0)), 20.0f);
  EXPECT_FALSE(car.engineRunning);
  gm->ResumePlayer();
  EXPECT_FLOAT_EQ(drag(tractor(0)), 0.01f);
  EXPECT_TRUE(car.engineRunning);
}

// Level 4 starts with the cart, whose controller pointer is null. The tractors' engines must still
// run afterwards, which shows that the stop did not fall through to another vehicle.
TEST_F(GameManagerTest, StopPlayerWithoutAKitControllerOnlySetsTheDrag) {
  store(kLevelKey, 4);
  start();
  ASSERT_EQ(gm->currentPlayerOperatedVehicle.get(), gm->animalCartPlayer.get());
  gm->StopPlayer();
  EXPECT_FLOAT_EQ(drag(*gm->animalCartPlayer), 20.0f);
  for (int i = 0; i < kTractors; ++i) EXPECT_TRUE(tractor(i).get<CarController>()->engineRunning);
  gm->ResumePlayer();
  EXPECT_FLOAT_EQ(drag(*gm->animalCartPlayer), 0.01f);
  EXPECT_TRUE(errors.empty()) << errors.front();
}

// The switch hides the tractors as a group, not just the one in use, and takes the follow camera
// away. Exactly one of the three vehicle flags stays true.
TEST_F(GameManagerTest, SwitchToPloughShowsOnlyThePloughButtonsAndNoTractor) {
  store(kTractorKey, 1);
  start();
  gm->SwitchToPloughPlayer();
  EXPECT_EQ(gm->currentPlayerOperatedVehicle.get(), gm->ploughPlayer.get());
  EXPECT_TRUE(gm->ploughPlayer->activeSelf());
  for (int i = 0; i < kTractors; ++i) EXPECT_FALSE(tractor(i).activeSelf()) << "tractor " << i;
  EXPECT_FALSE(gm->vehicleCamera->object().activeSelf());
  EXPECT_TRUE(gm->isPloughPlayer);
  EXPECT_FALSE(gm->isTractorPlayer || gm->isAnimalCartPlayer);
  EXPECT_FALSE(groupShown(0));
  EXPECT_TRUE(groupShown(1));
  EXPECT_FALSE(groupShown(2));
  // The controller fetched at start stays: the brake goes to the plough, the
  // engine call to the tractor's controller.
  gm->StopPlayer();
  EXPECT_FLOAT_EQ(drag(*gm->ploughPlayer), 20.0f);
  EXPECT_FALSE(tractor(1).get<CarController>()->engineRunning);
}

TEST_F(GameManagerTest, SwitchSkipsEmptyTractorSlots) {
  start();
  // A null entry is added after start-up, so it is the loop in the switch that has to skip it.
  gm->allPlayerTractors.emplace_back(nullptr);
  gm->SwitchToPloughPlayer();
  EXPECT_TRUE(gm->isPloughPlayer);
  EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(GameManagerTest, DrivingUiAndGrassPickerCamera) {
  start();
  gm->VehicleCanvasStatus(false);
  EXPECT_FALSE(gm->vehicleCanvas->activeSelf());
  gm->VehicleCanvasStatus(true);
  EXPECT_TRUE(gm->vehicleCanvas->activeSelf());
  // The camera and the engine are tuned in one call. It writes to vehicleController, so this test
  // stays on a tractor level.
  gm->SetCameraForGrassPickerMachine();
  EXPECT_FLOAT_EQ(gm->vehicleController->engineTorque, 20.0f);
  EXPECT_FLOAT_EQ(gm->vehicleCamera->distance, 1.5f);
  EXPECT_FLOAT_EQ(gm->vehicleCamera->height, 0.4f);
  EXPECT_FLOAT_EQ(gm->vehicleCamera->pitch, 23.0f);
}

// ---------------------------------------------------------- counters and HUD

TEST_F(GameManagerTest, SackPickupsCountToTheTotalAndTheLabelFollowsASecondLater) {
  start();
  for (int pickup = 1; pickup <= 4; ++pickup) {
    gm->AddSackBag(1);
    EXPECT_EQ(gm->sackBagsCollected, pickup);
  }
  gm->AddSackBag(1);
  EXPECT_EQ(gm->sackBagsCollected, 5) << "the fifth pickup sets the total";
  EXPECT_EQ(gm->sackBagsCollectionText->text, "0/5");
  // 63 of the 64 frames have passed. The check excludes only the final text.
  advance(1.0 - kFrame);
  EXPECT_NE(gm->sackBagsCollectionText->text, "5/5");
  advance(kFrame);
  EXPECT_EQ(gm->sackBagsCollectionText->text, "5/5");
  gm->AddSackBag(1);
  EXPECT_EQ(gm->sackBagsCollected, 5) << "a sixth pickup stays at the total";
}

TEST_F(GameManagerTest, EachPickupShowsTheLoadAtTheNewCountOnTheVehicle) {
  // Keeps plain pointers to the load objects, so the test can look at them apart from the
  // detector's own lists.
  struct {
    std::vector<Object*> sacks, bags;
  } loads;
  // Added before start(), so that the detector becomes the current instance when the controller
  // shows tractor 0.
  auto& router = tractor(0).add<PlayerCollisionsDetector>();
  // Six entries are needed for five sacks, because a pickup uses the new count, 1 to 5, as the
  // index and leaves entry 0 alone.
  for (int i = 0; i < 6; ++i) {
    loads.sacks.push_back(&hidden("Sack load", &tractor(0)));
    router.allSacks.emplace_back(loads.sacks.back());
  }
  // With three entries the valid indices end at 2, so the third and fourth fertilizer pickups
  // point past the end. They must still be counted.
  for (int i = 0; i < 3; ++i) {
    loads.bags.push_back(&hidden("Bag load", &tractor(0)));
    router.allFertilizerPackets.emplace_back(loads.bags.back());
  }
  start();
  ASSERT_EQ(PlayerCollisionsDetector::instance.get(), &router);
  gm->AddSackBag(1);
  gm->AddSackBag(1);
  EXPECT_FALSE(loads.sacks[0]->activeSelf()) << "entry 0 is never shown by a pickup";
  EXPECT_TRUE(loads.sacks[1]->activeSelf());
  EXPECT_TRUE(loads.sacks[2]->activeSelf());
  EXPECT_FALSE(loads.sacks[3]->activeSelf());
  for (int i = 0; i < 3; ++i) gm->AddSackBag(1);
  // Hidden by hand so that the sixth pickup has something to show: the count stays at 5, and entry
  // 5 is switched on again.
  loads.sacks[5]->setActive(false);
  gm->AddSackBag(1);  // a sixth pickup shows entry 5 again
  EXPECT_TRUE(loads.sacks[5]->activeSelf());
  // A shorter load array shows nothing past its end and counting goes on.
  for (int i = 0; i < 4; ++i) gm->AddFertilizerBag(1);
  EXPECT_TRUE(loads.bags[2]->activeSelf());
  EXPECT_EQ(gm->fertilizersBagsCollected, 4);
  EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(GameManagerTest, FinishPointShowsOnlyOnceBothCollectionsAreComplete) {
  // The finish point is looked up through the LevelManager of the running level, so it is placed
  // on level 0, the one an empty store selects.
  auto& levelSetUp = level(0).add<LevelManager>();
  Object& finish = hidden("FinishPoint", &level(0));
  levelSetUp.finshPointForLevel = &finish;
  start();
  for (int i = 0; i < 5; ++i) gm->AddSackBag(1);
  EXPECT_FALSE(finish.activeSelf()) << "sacks alone never reveal it";
  // Four of five bags leave the point hidden although the sacks are complete; the fifth makes both
  // conditions true.
  for (int i = 0; i < 4; ++i) gm->AddFertilizerBag(1);
  EXPECT_FALSE(finish.activeSelf());
  gm->AddFertilizerBag(1);
  EXPECT_TRUE(finish.activeSelf());
}

TEST_F(GameManagerTest, FertilizerPickupsCountTheSameWay) {
  // Set before start(), since the label is written during start-up and must already read "0/2".
  // The third pickup below then stays at 2.
  gm->totalFertilizersBagsToCollect = 2;
  start();
  EXPECT_EQ(gm->fertilizerBagsCollectionText->text, "0/2");
  for (int pickup = 0; pickup < 3; ++pickup) gm->AddFertilizerBag(1);
  EXPECT_EQ(gm->fertilizersBagsCollected, 2);
  advance(1.0);
  EXPECT_EQ(gm->fertilizerBagsCollectionText->text, "2/2");
}

TEST_F(GameManagerTest, CounterPanelsShowWhenTheLevelAsks) {
  start();
  gm->EnableSackCollectedBar();
  gm->EnableFertilizerCollectPanel();
  EXPECT_TRUE(gm->sackCollectedBar->activeSelf());
  EXPECT_TRUE(gm->fertilizersCollectedBar->activeSelf());
}

struct FillCase {
  // The amount goes into one FillBar() call on a fresh controller, so it is the whole running
  // total as well.
  float add;
  const char* label;
};

TEST_F(GameManagerTest, PloughBarShowsItsPercentRoundingHalvesToEven) {
  // The values with halves are exact in binary, so the rounding rule itself is tested: 12.5 goes
  // to 12 and 37.5 to 38, each to the even number. 6.25 simply becomes 6, and 1.5 shows as 100 %
  // while the running total stays 1.5.
  const FillCase cases[] = {{0.37f, "37 %"}, {0.125f, "12 %"}, {0.375f, "38 %"}, {0.0625f, "6 %"}, {1.5f, "100 %"}};
  for (const FillCase& c : cases) {
    SCOPED_TRACE(c.label);
    fresh();
    start();
    Object& bar = *gm->fillImage->object().parent();
    ASSERT_FALSE(bar.activeSelf());
    gm->FillBar(c.add);
    EXPECT_TRUE(bar.activeSelf()) << "the first call shows the bar";
    EXPECT_EQ(gm->ploughBarStatusText->text, c.label);
    EXPECT_FLOAT_EQ(gm->valueToAddForEachTrigger, c.add) << "the running total is kept unclamped";
  }
}

// The threshold is checked before adding. Two calls with 0.5 reach 1.0 and only draw the bar; the
// third finds it full, leaves the total alone and starts the end of the level. A level therefore
// needs one more trigger than the sum suggests.
TEST_F(GameManagerTest, FullPloughBarEndsTheLevelOnTheCallAfterItFills) {
  start();
  Object& bar = *gm->fillImage->object().parent();
  gm->FillBar(0.5f);
  gm->FillBar(0.5f);
  EXPECT_EQ(gm->ploughBarStatusText->text, "100 %");
  EXPECT_FALSE(gm->fader->activeSelf()) << "reaching the threshold only shows the bar";
  gm->FillBar(0.01f);
  EXPECT_TRUE(gm->fader->activeSelf());
  EXPECT_FALSE(bar.activeSelf());
  EXPECT_FLOAT_EQ(drag(tractor(0)), 20.0f);
  EXPECT_FLOAT_EQ(gm->valueToAddForEachTrigger, 1.0f) << "nothing is added once full";
  gm->FillBar(0.01f);
  EXPECT_FALSE(bar.activeSelf()) << "each later call shows and hides the bar again";
}

TEST_F(GameManagerTest, PloughBarWithAThresholdAboveOneNeverEndsTheLevel) {
  // The running total climbs to about 6, well past 1.2, yet the level goes on. The comparison must
  // therefore use the fill shown on the bar, which stops at 1, so a threshold above 1 is out of
  // reach.
  gm->maxValueToPlough = 1.2f;
  start();
  for (int i = 0; i < 300; ++i) gm->FillBar(0.02f);
  EXPECT_FALSE(gm->fader->activeSelf());
  EXPECT_EQ(gm->ploughBarStatusText->text, "100 %");
}

TEST_F(GameManagerTest, CountdownStepsEverySecondAndFailsOneSecondAfterZero) {
  // With 3 seconds the steps come at 1, 2 and 3 s, the label reads 00:00 at 3 s, the fader starts
  // at 4 s and the fail panel opens at 5 s.
  gm->timePerLevel[0] = 3;
  start();
  gm->ResumeTimer();
  advance(1.0);
  EXPECT_EQ(gm->timerText->text, "00:02");
  advance(2.0);
  EXPECT_EQ(gm->timerText->text, "00:00");
  EXPECT_FALSE(gm->fader->activeSelf());
  advance(1.0);
  EXPECT_TRUE(gm->fader->activeSelf()) << "fails 1 s after 00:00";
  EXPECT_FALSE(gm->failPanel->activeSelf());
  advance(1.0);
  EXPECT_TRUE(gm->failPanel->activeSelf());
  EXPECT_TRUE(gm->failPanelShown);
  EXPECT_FALSE(tractor(0).activeSelf());
  EXPECT_TRUE(gm->fader->activeSelf()) << "the fader stays under the fail panel";
}

// The zero check comes before the label is written, so a countdown of 0 fails at the first step,
// one second after ResumeTimer(), with the placeholder still in place.
TEST_F(GameManagerTest, CountdownOfZeroFailsAtItsFirstStep) {
  gm->timePerLevel[0] = 0;
  start();
  gm->ResumeTimer();
  advance(1.0 - kFrame);
  EXPECT_FALSE(gm->fader->activeSelf());
  advance(kFrame);
  EXPECT_TRUE(gm->fader->activeSelf());
  EXPECT_EQ(gm->timerText->text, "--:--");
}

TEST_F(GameManagerTest, CountdownLabelHasMinutesAndSecondsOfTwoDigits) {
  // The first step leaves 125 seconds, which is 2 * 60 + 5 and gives "02:05".
  gm->timePerLevel[0] = 126;
  start();
  gm->ResumeTimer();
  advance(1.0);
  EXPECT_EQ(gm->timerText->text, "02:05");
}

// Time spent stopped is not made up afterwards: five seconds pass without a change, and the next
// step comes a full second after the resume.
TEST_F(GameManagerTest, StoppedCountdownHoldsUntilResumed) {
  start();
  gm->ResumeTimer();
  advance(1.0);
  gm->StopTimer();
  advance(5.0);
  EXPECT_EQ(gm->totalTimeForThisLevel, 59);
  gm->ResumeTimer();
  advance(1.0);
  EXPECT_EQ(gm->totalTimeForThisLevel, 58);
}

// counted and sounds leave out the collision that ends the level: with a limit of 3 the third hit
// writes "3 / 3" and fails, but collisionsDone stays at 2 and no third sound is played.
struct CollisionCase {
  int limit;
  std::vector<double> at;  // seconds after start of each collision
  int counted;             // collisionsDone at the end
  const char* label;
  bool fails;
  int sounds;
};

// A gap of exactly 1.5 s already counts. In the last row the hits at 0, 1.5 and 3.0 count while
// those at 1.0 and 2.0 are ignored; ignored hits do not restart the wait, or the one at 1.5 would
// be lost too.
TEST_F(GameManagerTest, BoundaryCollisionsCountAtMostEveryOneAndAHalfSecondsAndFailAtTheLimit) {
  const CollisionCase cases[] = {
      {0, {0}, 0, "0 / 0", true, 0},
      {1, {0}, 0, "1 / 1", true, 0},
      {3, {0, 1.0}, 1, "1 / 3", false, 1},          // the second is within 1.5 s
      {3, {0, 1.5, 3.0}, 2, "3 / 3", true, 2},     // the third reaches the limit
      {3, {0, 1.0, 1.5, 2.0, 3.0}, 2, "3 / 3", true, 2},
  };
  for (const CollisionCase& c : cases) {
    SCOPED_TRACE("limit " + std::to_string(c.limit) + ", " + std::to_string(c.at.size()) + " collisions");
    fresh();
    gm->totalCollisionsToCheck = c.limit;
    start();
    double now = 0;
    for (double t : c.at) {
      // The times in the table run from the start, so the clock moves by the difference to the
      // previous hit.
      advance(t - now);
      now = t;
      gm->AddOneCollision();
    }
    EXPECT_EQ(gm->collisionsDone, c.counted);
    EXPECT_EQ(gm->collisonsBarTextField->text, c.label);
    EXPECT_EQ(gm->fader->activeSelf(), c.fails);
    EXPECT_EQ(static_cast<int>(sounds.size()), c.sounds);
    if (c.fails) {
      EXPECT_FLOAT_EQ(drag(tractor(0)), 20.0f);
    }
  }
}

// The second hit comes a second after the first has started the fail. It must neither open the
// panel again nor send a second fail event; the number at the end of the event is the level.
TEST_F(GameManagerTest, CollisionsAfterTheLimitOpenTheFailPanelOnce) {
  gm->totalCollisionsToCheck = 1;
  withAnalytics();
  start();
  gm->AddOneCollision();
  advance(1.0);
  gm->AddOneCollision();
  advance(2.0);
  EXPECT_TRUE(gm->failPanel->activeSelf());
  EXPECT_EQ(count(events, "level_fail0"), 1);
}

// The fail panel names what ended the level: the first of the countdown and
// the collision limit to start the fail fader, whatever follows under it.
TEST_F(GameManagerTest, TheFailPanelNamesTheCauseThatEndedTheLevel) {
  using Cause = GameManager::FailCause;
  using Step = void (*)(GameManager&);
  // Only sets the remaining time; the fail itself comes from the next countdown step, which the
  // loop below has started.
  const Step runOut = [](GameManager& g) { g.totalTimeForThisLevel = 0; };
  const Step lastHit = [](GameManager& g) {
    g.totalCollisionsToCheck = 1;
    g.AddOneCollision();
  };
  // Resumes the countdown as well, so that another step at zero can come due after the collision
  // limit has ended the level.
  const Step runOutAgain = [](GameManager& g) {
    g.totalTimeForThisLevel = 0;
    g.ResumeTimer();
  };
  struct Case {
    const char* what;
    Step first, then;  // then: 1.5 s later, under the fader or the panel
    Cause cause;
    const char* note;  // "" for no cause: the note is hidden
  };
  const Case cases[] = {
      {"the countdown runs out", runOut, nullptr, Cause::outOfTime, "Out of time"},
      {"the collision limit", lastHit, nullptr, Cause::tooManyHits, "Too many hits"},
      {"the limit, then the countdown runs out", lastHit, runOutAgain, Cause::tooManyHits, "Too many hits"},
      {"the countdown, then the limit", runOut, lastHit, Cause::outOfTime, "Out of time"},
      {"the fail fader started by the scene", [](GameManager& g) { g.ShowFaiderOnFail(); }, nullptr, Cause::none,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fresh();
    // The note sits under the hidden fail panel, so it cannot start before that panel opens. The
    // initial text makes a note that was not updated visible in the checks.
    Object& card = shown("FailCard", gm->failPanel.get());
    Ref<Text> note = label("FailNote", card, "scene text");
    card.add<FailCauseNote>().note = note;
    withAnalytics();
    start();
    EXPECT_EQ(gm->failCause(), Cause::none);
    gm->ResumeTimer();
    c.first(*gm);
    // When time runs out, the fader starts at 1 s and the panel would open at 2 s, so the second
    // step falls under the fader. With the collision limit the fader starts at once and the panel
    // is already open at 1.5 s.
    advance(1.5);
    if (c.then) c.then(*gm);
    advance(3.0);
    ASSERT_TRUE(gm->failPanel->activeSelf());
    EXPECT_EQ(gm->failCause(), c.cause);
    EXPECT_EQ(note->text, c.note);
    EXPECT_EQ(note->object().activeSelf(), *c.note != '\0');
    EXPECT_EQ(count(events, "level_fail0"), 1) << "the fail and its event stay the rules' own";
  }
}

TEST_F(GameManagerTest, CollisionPanelShowsOnceWithItsCount) {
  start();
  gm->ShowCollisionsPanel();
  EXPECT_TRUE(gm->collisionsBar->activeSelf());
  EXPECT_EQ(gm->collisonsBarTextField->text, "0 / 3");
  // The text is replaced by hand, so a second call that wrote the count again would be noticed.
  gm->collisonsBarTextField->text = "kept";
  gm->ShowCollisionsPanel();
  EXPECT_EQ(gm->collisonsBarTextField->text, "kept");
}

// ------------------------------------------------------------ level end

TEST_F(GameManagerTest, FinishPointLeadsToTheCompletePanelSixSecondsLaterAndPaysOnce) {
  store(kLevelKey, 2);
  store("Coins", 50);
  withAnalytics();
  start();
  Object& finalCamera = *tractor(0).child(0);
  gm->ResumeTimer();
  gm->ShowFader();
  EXPECT_TRUE(gm->fader->activeSelf());
  advance(1.0);
  EXPECT_FALSE(gm->fader->activeSelf());
  EXPECT_TRUE(finalCamera.activeSelf());
  EXPECT_FALSE(gm->vehicleCanvas->activeSelf());
  EXPECT_FALSE(gm->vehicleCamera->object().activeSelf());
  advance(5.0 - kFrame);
  EXPECT_FALSE(gm->completePanel->activeSelf());
  advance(kFrame);
  EXPECT_TRUE(gm->completePanel->activeSelf());
  EXPECT_FALSE(tractor(0).activeSelf());
  EXPECT_EQ(stored("Coins"), 50 + 300);
  EXPECT_EQ(stored("Cash"), 30);
  EXPECT_EQ(gm->totalTimeForThisLevel, 62) << "the fader stopped the countdown";
  // Both ways into the level end are repeated, and the wait is longer than the whole sequence, so
  // a delayed second payment or event would also be caught.
  gm->ShowCompletePanel();
  gm->ShowFader();
  advance(7.0);
  EXPECT_EQ(stored("Coins"), 350) << "paid once per load";
  EXPECT_EQ(count(events, "level_complete2"), 1);
}

TEST_F(GameManagerTest, PreCompleteDeclineShowsThePostCompletePanel) {
  start();
  gm->ShowCompletePanel();
  press(gm->noThanksButtonPreCompletePanel);
  EXPECT_FALSE(gm->completePanel->activeSelf());
  EXPECT_TRUE(gm->postCompletePanel->activeSelf());
}

TEST_F(GameManagerTest, InGameAndToolFadersHideThemselvesAfterFaderTime) {
  start();
  gm->ShowFaderInGame();
  EXPECT_TRUE(gm->fader->activeSelf());
  EXPECT_FALSE(gm->vehicleCanvas->activeSelf());
  // Shown by hand while the fader runs, to prove that its end hides the driving UI once more. A
  // caller that shows the UI too early loses it again.
  gm->vehicleCanvas->setActive(true);
  advance(1.0);
  EXPECT_FALSE(gm->fader->activeSelf());
  EXPECT_FALSE(gm->vehicleCanvas->activeSelf()) << "the caller shows the driving UI again";
  gm->ShowCarAttachFader();
  EXPECT_TRUE(gm->fader->activeSelf());
  advance(1.0);
  EXPECT_FALSE(gm->fader->activeSelf());
  EXPECT_TRUE(errors.empty()) << errors.front();
}


TEST_F(GameManagerTest, PanelButtonsAdvanceOnlyAfterCompletionAndLoadBehindTheLoadingScreen) {
  struct Case {
    const char* name;
    int level, unlocked;
    // A pointer to member names the button without a controller, so the table can be built once
    // and applied to the new controller of each case.
    Ref<Button> GameManager::*button;
    int expectedLevel, expectedUnlocked, expectedScene;
  };
  // Next and home on the complete panel both advance, from level 2 to 3, and differ only in the
  // scene they load. The unlocked value goes up by one even on an earlier level, 6 to 7, and stays
  // at 9 on the last level, where next leads to the menu. Restart and the pause and fail buttons
  // leave both values alone.
  const Case cases[] = {
      {"next on level 8", 8, 8, &GameManager::nextButtonCompletePanel, 9, 9, 2},
      {"next on level 9", 9, 9, &GameManager::nextButtonCompletePanel, 9, 9, 1},
      {"next on an earlier level", 2, 6, &GameManager::nextButtonCompletePanel, 3, 7, 2},
      {"home on the complete panel", 2, 6, &GameManager::homeButtonCompletePanel, 3, 7, 1},
      {"restart on the complete panel", 2, 6, &GameManager::restartButtonCompletePanel, 2, 6, 2},
      {"home on the pause panel", 2, 6, &GameManager::homeButtonPausePanel, 2, 6, 1},
      {"restart on the pause panel", 2, 6, &GameManager::restartButtonPausePanel, 2, 6, 2},
      {"home on the fail panel", 2, 6, &GameManager::homeButtonFailPanel, 2, 6, 1},
      {"restart on the fail panel", 2, 6, &GameManager::restartButtonFailPanel, 2, 6, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    store(kLevelKey, c.level);
    store(kUnlockedKey, c.unlocked);
    start();
    Button& b = *(gm->*c.button);
    b.object().parent()->setActive(true);  // its panel is up
    press(gm->*c.button);
    EXPECT_EQ(stored(kLevelKey), c.expectedLevel);
    EXPECT_EQ(stored(kUnlockedKey), c.expectedUnlocked);
    EXPECT_TRUE(gm->loadingScreen->activeSelf());
    advance(2.0 - kFrame);
    // -1 is the index before any scene has been loaded, so it shows that the press did not load
    // one early.
    EXPECT_EQ(eng().sceneIndex(), -1) << "loads after loadingTime";
    advance(kFrame);
    EXPECT_EQ(eng().sceneIndex(), c.expectedScene);
  }
}

TEST_F(GameManagerTest, PauseTogglesWithoutStoppingTheClockAndReportsInAlternation) {
  store(kLevelKey, 3);
  withAnalytics();
  start();
  gm->ResumeTimer();
  // Two rounds show that pause and resume keep alternating. The countdown goes on under the panel
  // because the time scale stays 1, so 2 * 5 s are missing from level 3's 63 seconds.
  for (int round = 0; round < 2; ++round) {
    press(gm->pauseButtonGamePlay);
    EXPECT_TRUE(gm->pausePanel->activeSelf());
    EXPECT_TRUE(gm->pausePanelShown);
    EXPECT_FALSE(tractor(0).activeSelf());
    EXPECT_FLOAT_EQ(eng().timeScale(), 1.0f);
    advance(5.0);
    press(gm->resumeButtonPausePanel);
    EXPECT_FALSE(gm->pausePanel->activeSelf());
    EXPECT_TRUE(tractor(0).activeSelf());
  }
  EXPECT_EQ(gm->totalTimeForThisLevel, 63 - 10) << "10 s paused took 10 s off the countdown";
  const std::vector<std::string> expected = {"level_start3", "level_pause3", "level_resume3", "level_pause3",
                                             "level_resume3"};
  EXPECT_EQ(events, expected);
}

TEST_F(GameManagerTest, LevelStartIsReportedOnceAndHomeReportsTheWayBack) {
  store(kLevelKey, 5);
  withAnalytics();
  start();
  EXPECT_TRUE(events.empty()) << "nothing before the countdown runs";
  // The first ResumeTimer() reports the level start; stopping and resuming again must not add a
  // second report.
  gm->ResumeTimer();
  gm->StopTimer();
  gm->ResumeTimer();
  // The panel is shown directly, not with the pause button, so no pause event appears in the
  // expected list.
  gm->pausePanel->setActive(true);
  press(gm->homeButtonPausePanel);
  const std::vector<std::string> expected = {"level_start5", "back_home_after5"};
  EXPECT_EQ(events, expected);
}

TEST_F(GameManagerTest, AFailingAnalyticsSendIsLoggedAndThePanelStillOpens) {
  AnalyticsService& analytics = withAnalytics();
  start();
  // Switched on after start-up, so the pause event is the one send that fails and the single log
  // entry belongs to it.
  analytics.setFailing(true);
  press(gm->pauseButtonGamePlay);
  EXPECT_TRUE(gm->pausePanel->activeSelf());
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(count(errors, "String Not Sent"), 1);
}

// Neither analytics nor ads are installed here, so the panel calls have to cope with both managers
// being absent.
TEST_F(GameManagerTest, WithoutServicesThePanelsWorkTheSame) {
  start();
  press(gm->pauseButtonGamePlay);
  press(gm->resumeButtonPausePanel);
  gm->ShowCompletePanel();
  EXPECT_TRUE(gm->completePanel->activeSelf());
  EXPECT_TRUE(errors.empty()) << errors.front();
}

// --------------------------------------------------------- rewarded offers

TEST_F(GameManagerTest, HudGiftsAlternateCoinsAndCashAndTheirNoticeHides) {
  start();
  Object& notice = gm->giftAwardedTextGiftButton->object();
  gm->GiveUserGiftInGamePlay();
  EXPECT_EQ(stored("Coins"), 500);
  EXPECT_TRUE(notice.activeSelf());
  EXPECT_EQ(gm->giftAwardedTextGiftButton->text, "500 Coins Rewarded");
  advance(1.5);
  EXPECT_FALSE(notice.activeSelf());
  gm->GiveUserGiftInGamePlay();
  EXPECT_EQ(stored("Cash"), 250);
  EXPECT_EQ(stored("Coins"), 500);
  EXPECT_EQ(gm->giftAwardedTextGiftButton->text, "250 Cash Rewarded");
  // A gift box gift after them is coins again; one after a single HUD gift is cash.
  gm->ShowTriggerPanel();
  gm->RewardUserOnGameplayTriggerPanel();
  EXPECT_EQ(stored("Coins"), 1000);
  gm->ShowTriggerPanel();
  gm->RewardUserOnGameplayTriggerPanel();
  EXPECT_EQ(stored("Cash"), 500);
}

TEST_F(GameManagerTest, GiftValueOutsideCoinsAndCashPaysNothingButClosesTheGiftBox) {
  start();
  // Neither coins nor cash matches 2. The vehicle must still be released and the panel closed, or
  // the player would be stuck behind the offer.
  gm->valuesForFreeGift = 2;
  gm->ShowTriggerPanel();
  gm->RewardUserOnGameplayTriggerPanel();
  EXPECT_FALSE(gm->freeGiftPanel->activeSelf());
  EXPECT_FLOAT_EQ(drag(tractor(0)), 0.01f);
  EXPECT_EQ(stored("Coins"), 0);
  EXPECT_EQ(stored("Cash"), 0);
}

TEST_F(GameManagerTest, GiftBoxOffersAfterTwoSecondsAndDecliningReleasesEverything) {
  start();
  gm->ResumeTimer();
  gm->ShowUIAnimationObjectTriggerPanel();
  EXPECT_TRUE(gm->animationObjectOnTrigger->activeSelf());
  advance(2.0);
  EXPECT_FALSE(gm->animationObjectOnTrigger->activeSelf());
  // The animation hides itself but does not open the offer; the caller does that, as this test
  // does here.
  gm->ShowTriggerPanel();
  EXPECT_TRUE(gm->freeGiftPanel->activeSelf());
  EXPECT_FALSE(gm->vehicleCanvas->activeSelf());
  EXPECT_FLOAT_EQ(drag(tractor(0)), 20.0f);
  // Read while the offer is open, so the later checks do not depend on how many steps ran during
  // the animation.
  const int left = gm->totalTimeForThisLevel;
  advance(3.0);
  EXPECT_EQ(gm->totalTimeForThisLevel, left) << "the countdown waits while the offer is open";
  press(gm->noThanksButtonTriggerPanelButton);
  EXPECT_FALSE(gm->freeGiftPanel->activeSelf());
  EXPECT_TRUE(gm->vehicleCanvas->activeSelf());
  EXPECT_FLOAT_EQ(drag(tractor(0)), 0.01f);
  EXPECT_TRUE(tractor(0).get<CarController>()->engineRunning);
  advance(1.0);
  EXPECT_EQ(gm->totalTimeForThisLevel, left - 1);
  EXPECT_EQ(stored("Coins") + stored("Cash"), 0);
}

// The HUD gift closes the offer and restarts the countdown but does not release the brake or show
// the driving UI. Those two steps belong to the gift box's own ways out.
TEST_F(GameManagerTest, HudGiftWhileTheGiftBoxIsOpenClosesItButLeavesTheVehicleBraked) {
  start();
  gm->ResumeTimer();
  gm->ShowTriggerPanel();
  const int left = gm->totalTimeForThisLevel;
  gm->GiveUserGiftInGamePlay();
  EXPECT_FALSE(gm->freeGiftPanel->activeSelf());
  // The log text is matched exactly, so its spelling is part of the check.
  EXPECT_EQ(count(errors, "Call Recieved"), 1);
  EXPECT_FALSE(gm->vehicleCanvas->activeSelf());
  EXPECT_FLOAT_EQ(drag(tractor(0)), 20.0f);
  EXPECT_EQ(stored("Coins"), 500);
  advance(1.0);
  EXPECT_EQ(gm->totalTimeForThisLevel, left - 1) << "the countdown runs again";
}

TEST_F(GameManagerTest, DoublingOnThePreCompleteOfferPaysTheCoinsAgainAndShowsTheNotice) {
  store(kLevelKey, 1);
  start();
  gm->ShowCompletePanel();
  EXPECT_EQ(stored("Coins"), 200);
  EXPECT_EQ(stored("Cash"), 20);
  // Level 1 pays 200 coins, and each of the two doublings adds another 200: 400 after this one,
  // 600 after the one on the complete panel.
  gm->DoubleRewardOnPreCompletePanel();
  EXPECT_EQ(stored("Coins"), 400);
  EXPECT_EQ(stored("Cash"), 20) << "cash is not doubled";
  EXPECT_FALSE(gm->completePanel->activeSelf());
  EXPECT_TRUE(gm->postCompletePanel->activeSelf());
  EXPECT_TRUE(gm->rewardDoubledText->activeSelf());
  advance(2.0);
  EXPECT_FALSE(gm->rewardDoubledText->activeSelf());
  // The complete panel's own offer is separate and is taken once.
  gm->DoubleRewardOnCompletePanel();
  EXPECT_EQ(stored("Coins"), 600);
  EXPECT_FALSE(gm->doubleRewardAdButtonCompletePanel->interactable);
}

// The completion panel's labels follow what was paid: the coins shown and
// how they were paid match the stored coins, the double button says what a
// press pays and, once spent, what it paid.
TEST_F(GameManagerTest, CompletionLabelsSayWhatEachDoublingPaid) {
  struct Case {
    const char* what;
    // The two doublings are independent, so the table covers all four combinations. On level 0 the
    // coins are 100 times the number of payments, from one to three.
    bool preComplete, completePanel;  // which doublings were taken
    const char* coins;
    const char* payments;  // "" while the coins were paid once (the label hidden)
    const char* offer;
    bool spent;
  };
  const Case cases[] = {
      {"no doubling", false, false, "+100", "", "DOUBLE COINS", false},
      {"the pre-complete offer", true, false, "+200", "(2 x 100)", "+100 MORE COINS", false},
      {"the complete panel's button", false, true, "+200", "(2 x 100)", "DOUBLE COINS", true},
      {"both", true, true, "+300", "(3 x 100)", "+100 MORE COINS", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fresh();
    Object& row = shown("Earnings", gm->postCompletePanel.get());
    // This local name hides the fixture's count() helper inside the loop.
    LevelRewardCount& count = row.add<LevelRewardCount>();
    count.coinsText = label("Coins", row);
    count.cashText = label("Cash", row);
    count.multiplierText = label("Times", row);
    count.multiplierText->object().setActive(false);
    count.doubledNotice = gm->rewardDoubledText;
    count.spentDoubleButton = gm->doubleRewardAdButtonCompletePanel;
    count.offerLabel = label("DoubleLabel", gm->doubleRewardAdButtonCompletePanel->object());
    Object& spentLook = hidden("Spent", &gm->doubleRewardAdButtonCompletePanel->object());
    spentLook.add<Text>();
    count.spentLook = &spentLook;
    start();
    gm->ShowCompletePanel();
    if (c.preComplete) {
      gm->DoubleRewardOnPreCompletePanel();
    } else {
      press(gm->noThanksButtonPreCompletePanel);
    }
    advance(0.5);
    if (c.completePanel) gm->DoubleRewardOnCompletePanel();
    advance(2.0);
    // Skips the leading plus sign, so "+300" is compared as 300. The store starts empty in each
    // case, which makes the stored coins equal to what this level paid.
    EXPECT_EQ(stored("Coins"), std::stoi(c.coins + 1)) << "the panel shows what was paid";
    EXPECT_EQ(count.coinsText->text, c.coins);
    EXPECT_EQ(count.cashText->text, "+10");
    EXPECT_EQ(count.multiplierText->object().activeSelf(), *c.payments != '\0');
    if (*c.payments) {
      EXPECT_EQ(count.multiplierText->text, c.payments);
    }
    EXPECT_EQ(count.offerLabel->text, c.offer);
    EXPECT_EQ(spentLook.activeSelf(), c.spent);
    if (c.spent) {
      // The spent button names the amount its own press paid, 100, even when the total above reads
      // 300.
      EXPECT_EQ(spentLook.get<Text>()->text, "+100 COINS PAID");
    }
  }
}

TEST_F(GameManagerTest, SkipOnTheFailPanelOfTheLastLevelReturnsToTheMenu) {
  store(kLevelKey, 9);
  start();
  // Called directly, as the ad service would after a video; the level cannot go past 9, so the
  // menu is loaded in place of gameplay.
  gm->SkipLevelOnFailPanel();
  EXPECT_EQ(stored(kLevelKey), 9);
  advance(2.0);
  EXPECT_EQ(eng().sceneIndex(), 1);
}

TEST_F(GameManagerTest, SkipOnThePausePanelAdvancesWithoutPaying) {
  store(kLevelKey, 4);
  start();
  gm->SkipLevelOnPausePanel();
  EXPECT_EQ(stored(kLevelKey), 5);
  // The unlocked value started at 0 and goes up by one. It is not set to the new level number 5.
  EXPECT_EQ(stored(kUnlockedKey), 1);
  EXPECT_EQ(stored("Coins"), 0);
  advance(2.0);
  EXPECT_EQ(eng().sceneIndex(), 2);
}

// ------------------------------------------------------------ ad service

TEST_F(GameManagerTest, SmallBannerInPlayAndLargeBannerWithAnInterstitialOnPanels) {
  withAds();
  start();
  advance(1.0);  // the banners and the first interstitial load
  EXPECT_TRUE(bannerShown(320));
  EXPECT_FALSE(bannerShown(300));
  // Drops what was recorded during start-up and loading, so the count below covers only the pause.
  adActs.clear();
  press(gm->pauseButtonGamePlay);
  EXPECT_TRUE(bannerShown(300));
  EXPECT_FALSE(bannerShown(320));
  EXPECT_EQ(count(adActs, "interstitial show"), 1);
  // The full-screen ad has to be gone before the resume button is used.
  advance(4.0);  // the interstitial closes
  press(gm->resumeButtonPausePanel);
  EXPECT_TRUE(bannerShown(320));
  EXPECT_FALSE(bannerShown(300));
  gm->ShowCompletePanel();
  EXPECT_TRUE(bannerShown(300));
  EXPECT_FALSE(bannerShown(320));
  EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(GameManagerTest, RewardedButtonsStoreTheirPurposeAndKeepTheirPanelWithoutAVideo) {
  struct Case {
    Ref<Button> GameManager::*button;
    Rewards purpose;
  };
  // The HUD gift goes by the purpose coins1000FromMainMenu, although its first reward is 500
  // coins, as the last test shows.
  const Case cases[] = {
      {&GameManager::skipLevelAdButtonPausePanel, Rewards::skipLevelOnPausePanel},
      {&GameManager::skipLevelButtonFailPanel, Rewards::skipLevelOnFailPanel},
      {&GameManager::doubleRewardAdButtonCompletePanel, Rewards::doubleRewardOnCompletePanel},
      {&GameManager::doubleRewardClaimButtonPreCompletePanel, Rewards::doubleRewardOnPreCompletePanel},
      {&GameManager::freeGiftButtonGamePlay, Rewards::coins1000FromMainMenu},
      {&GameManager::freeGiftTriggerPanelButton, Rewards::giveUserGiftOnTriggerPanel},
  };
  // One start serves the whole table, with no ad available. A press then records its purpose and
  // must leave the offer open, so the player can decline or try again.
  AdsManger& ads = withAds(false);
  start();
  advance(1.0);
  for (const Case& c : cases) {
    Button& b = *(gm->*c.button);
    SCOPED_TRACE(b.object().path());
    Object* panel = b.object().parent();
    panel->setActive(true);
    // Cleared before each press, so the purpose found afterwards was set by this button and is not
    // left from the previous one.
    ads.rewardedVideo = Rewards::none;
    press(gm->*c.button);
    EXPECT_EQ(ads.rewardedVideo, c.purpose);
    EXPECT_TRUE(panel->activeSelf()) << "no video: the offer stays up";
    EXPECT_FALSE(network->fullScreenShowing());
  }
  EXPECT_EQ(stored("Coins") + stored("Cash"), 0);
}

TEST_F(GameManagerTest, HudGiftIsPaidAfterTheRewardedVideo) {
  withAds();
  start();
  advance(1.0);  // the rewarded ad loads
  press(gm->freeGiftButtonGamePlay);
  EXPECT_TRUE(network->fullScreenShowing());
  // The wait covers both the video and the short delay before the reward is handed out. Checking
  // the store right after the video could come too early.
  advance(3.2);  // watched to the end, then the reward dispatch
  EXPECT_EQ(stored("Coins"), 500);
  EXPECT_EQ(gm->giftAwardedTextGiftButton->text, "500 Coins Rewarded");
  // The purpose is cleared once the reward is paid, so a later video cannot pay this gift a second
  // time.
  EXPECT_EQ(AdsManger::Instance->rewardedVideo, Rewards::none);
}

}  // namespace
