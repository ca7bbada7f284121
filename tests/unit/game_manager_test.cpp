// Gameplay controller: start-up from the stored progress, the player's
// vehicle, the HUD counters, the level end with its panels and progression,
// and the in-level rewarded offers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "game/analytics/analytics_manager.h"
#include "game/level/game_manager.h"
#include "game/register.h"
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

constexpr double kFrame = 1.0 / 64;  // exact in binary, so delays land on whole frames
constexpr int kLevels = 10;
constexpr int kTractors = 3;
const std::string kLevelKey = "LevelNumberCottonMode";
const std::string kUnlockedKey = "LevelsUnlockedCottonMode";
const std::string kTractorKey = "TractorUnlocked";
const std::string kControlsKey = "CurrentControllsSelected";

// A behaviour placed on a level root: notes what it finds when it starts.
class StartProbe : public Behaviour {
 public:
  bool sawVehicle = false, sawCountdown = false, started = false;
  void onStart() override {
    started = true;
    GameManager* gm = GameManager::instance.get();
    sawVehicle = gm && gm->currentPlayerOperatedVehicle && gm->currentPlayerOperatedVehicle->activeInHierarchy();
    sawCountdown = gm && gm->totalTimeForThisLevel == 61;
  }
};

class GameManagerTest : public ::testing::Test {
 protected:
  void SetUp() override { fresh(); }

  // A new engine and gameplay fixture (for tables of cases that each need a start).
  void fresh() {
    gm = nullptr;
    engine_.reset();
    engine_ = std::make_unique<Engine>();
    errors.clear();
    events.clear();
    sounds.clear();
    registerPlatformTypes();
    registerGameTypes();
    static bool probeBound = false;
    if (!probeBound) {
      probeBound = true;
      Bind<StartProbe>("StartProbe");
    }
    VehicleKit::reset();
    eng().log().printWhenUnheard = false;
    eng().log().addListener([this](LogLevel level, const std::string& text) {
      if (level == LogLevel::Error) errors.push_back(text);
    });
    eng().trace().addListener([this](const TraceEvent& e) {
      if (e.kind == "analytics") events.push_back(e.text);
      if (e.kind == "audio") sounds.push_back(e.text);
    });
    eng().setSceneTable({{"Splash", ""}, {"MainMenu", ""}, {"GamePlay", ""}});
    eng().setSceneBuilder([](Engine&, int, const SceneEntry&) {});
    build();
  }

  // ------------------------------------------------------------ fixture
  Object& hidden(const std::string& name, Object* parent = nullptr) {
    return eng().createObject(name, parent, false);
  }
  Object& shown(const std::string& name, Object* parent = nullptr) { return eng().createObject(name, parent); }
  Ref<Button> button(const std::string& name, Object& parent) { return shown(name, &parent).add<Button>(); }
  Ref<Text> label(const std::string& name, Object& parent, const std::string& initial = "") {
    Text& t = shown(name, &parent).add<Text>();
    t.text = initial;
    return t;
  }
  // A vehicle: a rigid body, optionally the kit's car, and its final camera first.
  Object& vehicle(const std::string& name, bool withCar) {
    Object& v = hidden(name);
    v.add<RigidBody>();
    if (withCar) v.add<CarController>();
    hidden(name + " FinalCamera", &v).add<Camera>();
    return v;
  }

  void build() {
    Object& gmObject = hidden("GameManager");
    gm = &gmObject.add<GameManager>();
    gmRoot = &gmObject;
    for (int i = 0; i < kLevels; ++i) {
      Object& level = hidden("Level " + std::to_string(i));
      Object& spawn = shown("Spawn", &level);
      spawn.setPosition({10.0f * i, 0, 5});
      spawn.setEulerAngles({0, 10.0f * i, 0});
      gm->levels.emplace_back(&level);
    }
    for (int i = 0; i < kTractors; ++i) gm->allPlayerTractors.emplace_back(&vehicle("Tractor " + std::to_string(i), true));
    gm->ploughPlayer = &vehicle("OxPlough", false);
    gm->animalCartPlayer = &vehicle("AnimalCart", false);
    gm->vehicleCamera = &hidden("FollowCamera").add<FollowCamera>();
    gm->vehicleCanvas = &shown("DrivingUI");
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
    Object& ploughBar = hidden("PloughBar", &hud);
    Image& fill = shown("Fill", &ploughBar).add<Image>();
    fill.filled = true;
    fill.setFillAmount(0);
    gm->fillImage = &fill;
    gm->ploughBarStatusText = label("PloughText", ploughBar, "0 %");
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
    gm->loadingTime = 2;

    for (int i = 0; i < kLevels; ++i) {
      gm->timePerLevel.push_back(60 + i);
      gm->coinsRewardForEachLevel.push_back(100 * (i + 1));
      gm->cashRewardForEachLevel.push_back(10 * (i + 1));
    }
    gm->totalCollisionsToCheck = 3;
    gm->maxValueToPlough = 1.0f;
  }

  // Shows the controller and runs the frame in which it starts.
  void start() {
    gmRoot->setActive(true);
    eng().step(kFrame);
  }
  void advance(double seconds) {
    for (long i = std::lround(seconds / kFrame); i > 0; --i) eng().step(kFrame);
  }
  int stored(const std::string& key) { return eng().store().getInt(key); }
  void store(const std::string& key, int v) { eng().store().setInt(key, v); }
  Object& tractor(int i) const { return *gm->allPlayerTractors[static_cast<size_t>(i)]; }
  Object& level(int i) const { return *gm->levels[static_cast<size_t>(i)]; }
  bool groupShown(int i) const { return gm->allControllsButtons[static_cast<size_t>(i)]->activeSelf(); }
  float drag(Object& v) const { return v.get<RigidBody>()->drag; }
  static void press(const Ref<Button>& b) {
    ASSERT_TRUE(b->canBeClicked()) << b->object().path() << " cannot be pressed";
    b->click();
  }
  AnalyticsService& withAnalytics() {
    AnalyticsService& service = installAnalytics(eng(), "");
    Object& o = hidden("Analytics");
    o.add<AnalyticsManager>();
    o.setActive(true);
    return service;
  }
  long count(const std::vector<std::string>& v, const std::string& s) const {
    return std::count(v.begin(), v.end(), s);
  }

  Engine& eng() { return *engine_; }
  std::unique_ptr<Engine> engine_;
  GameManager* gm = nullptr;
  Object* gmRoot = nullptr;
  std::vector<std::string> errors, events, sounds;
};

// ------------------------------------------------------------------ start-up

TEST_F(GameManagerTest, FreshStoreStartsLevelZeroOnTractorZeroWithTouchButtons) {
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
  EXPECT_EQ(gm->sackBagsCollectionText->text, "0/5");
  EXPECT_EQ(gm->fertilizerBagsCollectionText->text, "0/5");
  EXPECT_EQ(gm->totalTimeForThisLevel, 60);
  EXPECT_EQ(gm->timerText->text, "--:--") << "the countdown does not run until the level starts it";
  EXPECT_EQ(GameManager::instance.get(), gm);
  EXPECT_TRUE(errors.empty()) << errors.front();
}

struct VehicleCase {
  int level, storedTractor;
  bool cart;
};

TEST_F(GameManagerTest, LevelsFourSixAndSevenStartWithTheCartWhateverTractorIsStored) {
  const VehicleCase cases[] = {{4, 2, true}, {6, 1, true}, {7, 2, true}, {5, 2, false},
                               {8, 1, false}, {3, 2, false}, {9, 1, false}};
  for (const VehicleCase& c : cases) {
    SCOPED_TRACE("level " + std::to_string(c.level));
    fresh();
    store(kLevelKey, c.level);
    store(kTractorKey, c.storedTractor);
    start();
    Object& expected = c.cart ? *gm->animalCartPlayer : tractor(c.storedTractor);
    EXPECT_EQ(gm->currentPlayerOperatedVehicle.get(), &expected);
    EXPECT_TRUE(expected.activeSelf());
    EXPECT_EQ(gm->isAnimalCartPlayer, c.cart);
    EXPECT_EQ(gm->isTractorPlayer, !c.cart);
    EXPECT_FALSE(tractor(c.storedTractor).activeSelf() && c.cart);
    // The cart leaves the follow camera as the scene has it (hidden here).
    EXPECT_EQ(gm->vehicleCamera->object().activeSelf(), !c.cart);
    EXPECT_EQ(gm->vehicleController.get(), c.cart ? nullptr : tractor(c.storedTractor).get<CarController>());
    EXPECT_EQ(groupShown(2), c.cart);
    EXPECT_EQ(groupShown(0), !c.cart);
    EXPECT_TRUE(level(c.level).activeSelf());
    EXPECT_NEAR((expected.position() - Vec3{10.0f * c.level, 0, 5}).length(), 0.0f, 1e-4f);
    EXPECT_NEAR(expected.eulerAngles().y, 10.0f * c.level, 1e-3f);
  }
}

TEST_F(GameManagerTest, DebugLevelNumberIsStoredAndPlayed) {
  store(kLevelKey, 2);
  gm->debugLevelNumber = 6;
  start();
  EXPECT_EQ(stored(kLevelKey), 6);
  EXPECT_EQ(gm->levelNumber, 6);
  EXPECT_TRUE(level(6).activeSelf());
  EXPECT_FALSE(level(2).activeSelf());
}

TEST_F(GameManagerTest, DebugLevelNumberZeroLeavesTheStoredLevel) {
  store(kLevelKey, 3);
  start();
  EXPECT_EQ(stored(kLevelKey), 3);
  EXPECT_EQ(gm->levelNumber, 3);
}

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
  for (const SchemeCase& c : cases) {
    SCOPED_TRACE("stored scheme " + std::to_string(c.stored));
    VehicleKit::scheme = ControlScheme::SteeringWheel;
    VehicleKit::gyroSensitivity = 0.0f;
    store(kControlsKey, c.stored);
    gm->callOperation("SetControlls");
    EXPECT_EQ(VehicleKit::scheme, c.expected);
    EXPECT_FLOAT_EQ(VehicleKit::gyroSensitivity, c.expectedGyro);
  }
}

TEST_F(GameManagerTest, TiltGetsItsSensitivityBackAtEveryStart) {
  store(kControlsKey, 2);
  start();
  gm->OffControllsForGrassCuttingMachine();
  EXPECT_FLOAT_EQ(VehicleKit::gyroSensitivity, 0.0f);
  EXPECT_FALSE(gm->toOffControllsForGrassCollectingMachine->activeSelf());
  // The next load of the gameplay scene starts its own controller.
  eng().loadSceneNow(2);
  Object& o = hidden("GameManager2");
  GameManager& next = o.add<GameManager>();
  o.setActive(true);
  EXPECT_EQ(GameManager::instance.get(), &next) << "the unloaded controller counts as none";
  next.callOperation("SetControlls");
  EXPECT_FLOAT_EQ(VehicleKit::gyroSensitivity, 2.0f);
}

TEST_F(GameManagerTest, GrassCollectingMachineLeavesOtherSchemesAlone) {
  start();
  VehicleKit::gyroSensitivity = 1.5f;
  gm->OffControllsForGrassCuttingMachine();
  EXPECT_FLOAT_EQ(VehicleKit::gyroSensitivity, 1.5f);
}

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
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(c.key), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find(std::to_string(c.value)), std::string::npos) << errors[0];
    // The level still plays: its countdown and rewards come from the nearest level.
    EXPECT_EQ(gm->totalTimeForThisLevel, 60 + c.expectedLevel);
  }
}

TEST_F(GameManagerTest, LevelBehavioursStartAfterTheWholeStartUp) {
  store(kLevelKey, 1);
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
  gm->SetCameraForGrassPickerMachine();
  EXPECT_FLOAT_EQ(gm->vehicleController->engineTorque, 20.0f);
  EXPECT_FLOAT_EQ(gm->vehicleCamera->distance, 1.5f);
  EXPECT_FLOAT_EQ(gm->vehicleCamera->height, 0.4f);
  EXPECT_FLOAT_EQ(gm->vehicleCamera->pitch, 23.0f);
}

}  // namespace
