// The scenario commands that replays of windowed play use: `seed`, `controls`,
// `ads close`, `show` and `hide`: what the parser accepts and refuses, and
// what the runner does with them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/scenario.h"
#include "app/scenario_runner.h"
#include "app/trace_log.h"
#include "game/register.h"
#include "platform/ads_sdk/ad_network.h"
#include "platform/ads_sdk/ads_sdk.h"
#include "platform/core/engine.h"
#include "platform/device/device.h"
#include "platform/physics/physics.h"
#include "platform/scene_io/loader.h"
#include "platform/vehicle/vehicle.h"

using namespace farm;

namespace {

// The platform's and the game's types; each set registers once per process.
void registerOnce() {
  registerPlatformTypes();
  registerGameTypes();
}

using Kind = ScenarioCommand::Kind;

// Each text is parsed as a whole scenario of its own and must yield exactly one command. The seeds
// are the two ends of a 32-bit unsigned range, 0 and 4294967295. The quoted path keeps its space
// as part of one word, and the trailing `# keys` does not count as an extra word.
TEST(ReplayCommandsParse, AcceptedLines) {
  struct Case {
    const char* text;
    Kind kind;
  };
  const Case cases[] = {
      {"seed 0", Kind::Seed},
      {"seed 4294967295", Kind::Seed},
      {"controls name:Pad 1 -1 0.5 0 0 0", Kind::Controls},
      {"controls \"path:HUD/Driving Controls\" 0 0 0 -0.25 1 -1  # keys", Kind::Controls},
      {"ads close", Kind::AdsClose},
      {"show name:FPSCounter", Kind::Show},
      {"hide path:HUD/FPSCounter", Kind::Hide},
  };
  for (const auto& c : cases) {
    Scenario s = parseScenario(c.text, "t.scn");
    ASSERT_EQ(s.commands.size(), 1u) << c.text;
    EXPECT_EQ(s.commands[0].kind, c.kind) << c.text;
  }
  // The kinds alone would not show a value cut short or wrapped, so this parse looks at the stored
  // values. Each float used here has an exact binary form, which is why the whole array can be
  // compared with plain equality.
  Scenario s = parseScenario("seed 4294967295\ncontrols name:Pad 1 -1 0.5 0 0.125 0", "t.scn");
  EXPECT_EQ(s.commands[0].seed, 4294967295u);
  EXPECT_EQ(s.commands[1].ref.value, "Pad");
  EXPECT_EQ(s.commands[1].inputs, (std::array<float, 6>{1, -1, 0.5f, 0, 0.125f, 0}));
}

TEST(ReplayCommandsParse, RefusedLinesNameTheLineAndTheFault) {
  struct Case {
    const char* text;
    int line;
    const char* message;
  };
  const Case cases[] = {
      {"seed -1", 1, "bad seed '-1'"},
      {"seed 4294967296", 1, "bad seed '4294967296'"},
      {"seed 1.5", 1, "bad seed '1.5'"},
      {"seed", 1, "too few words for 'seed'"},
      {"wait 1\nseed 3", 2, "seed must come before the first wait, waitfor or goto"},
      {"seed 1\nset a 1\nseed 2", 3, "a second seed"},
      {"controls name:Pad 1 0 0 0 0", 1, "too few words for 'controls'"},
      {"controls name:Pad 0 0 2 0 0 0", 1, "wheel '2' is outside -1..1"},
      {"controls name:Pad 0 0 0 0 0 x", 1, "bad number 'x' for key steer"},
      {"controls Pad 0 0 0 0 0 0", 1, "unknown reference form 'Pad'"},
      {"ads close now", 1, "unexpected word 'now'"},
      {"show", 1, "too few words for 'show'"},
      {"hide name:A name:B", 1, "unexpected word 'name:B'"},
  };
  for (const auto& c : cases) {
    try {
      parseScenario(c.text, "t.scn");
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const ScenarioError& e) {
      EXPECT_EQ(e.line(), c.line) << c.text;
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.text << " -> " << e.what();
    }
  }
  try {
    // The parser has no complaint about an unknown class that this test relies on; both calls sit
    // in the same try, and only the message is checked.
    checkScenarioNames(parseScenario("controls @NoSuchClass 0 0 0 0 0 0", "t.scn"));
    ADD_FAILURE() << "an unknown class passed the checks";
  } catch (const ScenarioError& e) {
    EXPECT_NE(std::string(e.what()).find("no class named 'NoSuchClass'"), std::string::npos) << e.what();
  }
}

// A driving UI with its car, a plain object, and the test ad network.
class ReplayCommandsRun : public ::testing::Test {
 protected:
  // The HUD and the tractor are created inactive and switched on only when their children and
  // components are in place. The body goes on the tractor before the controller. The trace is
  // attached before a test creates an ad, so the ad's events can be waited for.
  void SetUp() override {
    registerOnce();
    installTestAdNetwork(e);
    Object& hud = e.createObject("HUD", nullptr, false);
    ui = &e.createObject("Pad", &hud, true).add<DrivingUI>();
    counter = &e.createObject("FPSCounter", &hud, true);
    Object& tractor = e.createObject("Tractor", nullptr, false);
    tractor.add<RigidBody>();
    car = &tractor.add<CarController>();
    hud.setActive(true);
    tractor.setActive(true);
    trace.attach(nullptr);
  }
  // The control scheme is shared by the whole process, so a scheme chosen in one test would
  // otherwise carry over into the next.
  void TearDown() override { VehicleKit::reset(); }
  // Runs the text as a whole scenario; returns the outcome.
  ScenarioRunner::Outcome run(const std::string& text, ScenarioHost host = {}) {
    // Errors from parsing or from the name check are thrown out of this helper, while a command
    // that fails as it runs comes back as an Outcome. The rest runs only if the set-up ended in
    // Done, so a set-up failure is what gets returned. The message is copied out because the
    // runner ends with this call; the engine and its objects stay, so a test can run several texts
    // on the same scene.
    scenario = parseScenario(text, "t.scn");
    checkScenarioNames(scenario);
    ScenarioRunner r(e, trace, scenario, host);
    ScenarioRunner::Outcome o = r.runSetup();
    if (o == ScenarioRunner::Outcome::Done) o = r.runRest();
    message = r.message();
    return o;
  }
  Engine e;
  // Built from `e`, so it must be declared after it; members are destroyed in reverse order, which
  // ends the trace before the engine.
  TraceLog trace{e};
  Scenario scenario;
  std::string message;
  DrivingUI* ui = nullptr;
  Object* counter = nullptr;
  CarController* car = nullptr;
};

TEST_F(ReplayCommandsRun, ControlsFeedTheDrivingUiWhichDrivesItsCarOnTheNextFrame) {
  ASSERT_EQ(run("controls path:HUD/Pad 0.5 -0.25 0.75 0.1 1 0.5"), ScenarioRunner::Outcome::Done) << message;
  EXPECT_EQ(ui->touchThrottle, 0.5f);
  EXPECT_EQ(ui->touchSteer, -0.25f);
  EXPECT_EQ(ui->wheelSteer, 0.75f);
  EXPECT_EQ(ui->tilt, 0.1f);
  EXPECT_EQ(ui->keyThrottle, 1.0f);
  EXPECT_EQ(ui->keySteer, 0.5f);
  EXPECT_FALSE(ui->scenarioDriving);  // the UI keeps driving, as in the window
  EXPECT_EQ(car->input.throttle, 0);  // nothing until the UI's next frame
  // The scheme picks the steering input, the keys add to it.
  struct Case {
    ControlScheme scheme;
    float steer;
  };
  // The inputs were fed once and stay in the UI over all three frames. With 0.5 from the keys,
  // touch gives -0.25 + 0.5 = 0.25, tilt gives 0.1 + 0.5 = 0.6, and the wheel's 0.75 + 0.5 = 1.25
  // is held to 1.
  for (const Case& c : {Case{ControlScheme::TouchButtons, 0.25f}, Case{ControlScheme::SteeringWheel, 1.0f},
                        Case{ControlScheme::Tilt, 0.6f}}) {
    VehicleKit::scheme = c.scheme;
    e.step(1.0 / 60);
    EXPECT_EQ(car->input.throttle, 1.0f);
    EXPECT_FLOAT_EQ(car->input.steer, c.steer);
  }
}

TEST_F(ReplayCommandsRun, ControlsOnSomethingElseFail) {
  EXPECT_EQ(run("controls path:HUD/FPSCounter 1 0 0 0 0 0"), ScenarioRunner::Outcome::Failed);
  EXPECT_NE(message.find("no driving UI on HUD/FPSCounter"), std::string::npos) << message;
  EXPECT_EQ(run("controls name:Nowhere 1 0 0 0 0 0"), ScenarioRunner::Outcome::Failed);
  EXPECT_NE(message.find("no object named 'Nowhere'"), std::string::npos) << message;
}

TEST_F(ReplayCommandsRun, ShowAndHideSetTheObjectsOwnFlag) {
  // One object is reached both by path and by name. The last command hides it, so the final flag
  // differs from the active state SetUp gave it; its parent HUD stays active throughout.
  ASSERT_EQ(run("hide path:HUD/FPSCounter\nexpect hidden name:FPSCounter\nshow name:FPSCounter\nexpect shown "
                "name:FPSCounter\nhide name:FPSCounter"),
            ScenarioRunner::Outcome::Done)
      << message;
  EXPECT_FALSE(counter->activeSelf());
  EXPECT_EQ(run("show name:Nowhere"), ScenarioRunner::Outcome::Failed);
}

TEST_F(ReplayCommandsRun, AdsCloseEndsTheFullScreenAdAtTheNextFrame) {
  auto ad = ads::InterstitialAd::create(e, "test-interstitial");
  int closed = 0;
  ad->onAdClosed.add([&] { ++closed; });
  // Both handlers are in place before loadAd, so neither event can be missed. Showing from the
  // load handler gives the scenario's `waitfor` something to wait for.
  ad->onAdLoaded.add([&] { ad->show(); });
  ad->loadAd({});
  // The first `ads close` runs with no ad on screen and must not fail the scenario. The second
  // only asks for the close; the wait of about 1/60 second supplies the frame in which it happens.
  ASSERT_EQ(run("ads close\nwaitfor traced ad \"interstitial show\" 2\nwait 1\nads close\nwait 0.016667\n"
                "expect traced ad \"interstitial closed\""),
            ScenarioRunner::Outcome::Done)
      << message;
  EXPECT_EQ(closed, 1);
  EXPECT_FALSE(e.ads->fullScreenShowing());
}

TEST_F(ReplayCommandsRun, TheSetUpSeedSeedsUnlessTheRunAlreadyDid) {
  const std::string text = "seed 99\nwait 0.1";
  uint32_t seed = 0;
  ASSERT_TRUE(scenarioSeed(parseScenario(text, "t.scn"), seed));
  EXPECT_EQ(seed, 99u);
  EXPECT_FALSE(scenarioSeed(parseScenario("wait 0.1\nset a 1", "t.scn"), seed));

  // A second generator with the same seed supplies the expected first draw, so no generated number
  // is written into the test. Anything that drew from the engine's device during the run would
  // shift its sequence and break the comparison.
  Device probe(e);
  probe.seed(99);
  const int first = probe.randomRange(0, 1 << 30);

  // A different seed beforehand makes a skipped `seed 99` show up as a different draw.
  e.device().seed(5);
  ASSERT_EQ(run(text), ScenarioRunner::Outcome::Done) << message;
  EXPECT_EQ(e.device().randomRange(0, 1 << 30), first);

  // Seeded before the first scene, the line leaves the generator as it is.
  probe.seed(5);
  const int fifth = probe.randomRange(0, 1 << 30);
  e.device().seed(5);
  ScenarioHost host;
  host.seededAtStart = true;
  ASSERT_EQ(run(text, host), ScenarioRunner::Outcome::Done) << message;
  EXPECT_EQ(e.device().randomRange(0, 1 << 30), fifth);
}

}  // namespace
