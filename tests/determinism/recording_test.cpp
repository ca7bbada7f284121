// farm --record: the lines the recorder writes for each input the window
// reports, the references it picks, its waits, and the round trip: a session
// recorded on one engine, replayed by the scenario runner on a fresh one,
// arrives at the same store, trace records, driving inputs and shown flags.
// Then the window's side: the pointer router and the keyboard shortcuts
// report exactly the inputs that reach the game.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/recorder.h"
#include "app/scenario.h"
#include "app/scenario_runner.h"
#include "app/trace_log.h"
#include "frontend/pointer_input.h"
#include "frontend/scene_scan.h"
#include "frontend/shortcuts.h"
#include "frontend/ui_layout.h"
#include "game/register.h"
#include "platform/ads_sdk/ad_network.h"
#include "platform/ads_sdk/ads_sdk.h"
#include "platform/core/engine.h"
#include "platform/device/device.h"
#include "platform/physics/physics.h"
#include "platform/scene_io/loader.h"
#include "platform/store/store.h"
#include "platform/ui/ui.h"
#include "platform/vehicle/vehicle.h"

using namespace farm;
namespace fs = std::filesystem;
using Kind = ScenarioCommand::Kind;

namespace {

// The counts live in the store and not in members, so comparing the stores of two engines also
// compares how often each input arrived.
void bump(Engine& e, const std::string& key) { e.store().setInt(key, e.store().getInt(key) + 1); }

// Counts the press-begins and press-ends its object gets, in the store.
class PressCounter : public Behaviour {
 public:
  void onPressBegin() override { bump(engine(), "begins"); }
  void onPressEnd() override { bump(engine(), "ends"); }
  static void bind() { Bind<PressCounter>("PressCounter"); }
};

// Puts an interstitial on screen as soon as it has loaded.
class AdShower : public Behaviour {
 public:
  // The listener is added before loadAd() so that the load cannot finish unheard. The ad is held
  // in a member because it has to outlive this call: the load finishes later, and the callback
  // uses it through `this`.
  void onStart() override {
    ad = ads::InterstitialAd::create(engine(), "test-interstitial");
    ad->onAdLoaded.add([this] { ad->show(); });
    ad->loadAd({});
  }
  static void bind() { Bind<AdShower>("AdShower"); }
  std::shared_ptr<ads::InterstitialAd> ad;
};

// Each Table calls this, and a test may build two. The static's initialiser runs once per process,
// so the types are registered a single time however many tables there are.
void registerOnce() {
  static const bool done = [] {
    registerPlatformTypes();
    registerGameTypes();
    PressCounter::bind();
    AdShower::bind();
    return true;
  }();
  (void)done;
}

// The frame is part of the equality, so two sessions match only when the same records came in the
// same order and on the same frames.
struct Seen {
  uint64_t frame;
  std::string kind, text;
  bool operator==(const Seen&) const = default;
};

// The small game both sides of a round trip play: a button, a press area, a
// slider and a frame-rate counter on a canvas, a driving UI with its car, an
// interstitial that shows itself, and the app's foreground in the store.
struct Table {
  Engine e;
  Object* canvas = nullptr;
  Button* play = nullptr;
  PressArea* gas = nullptr;
  Slider* volume = nullptr;
  DrivingUI* controls = nullptr;
  CarController* car = nullptr;
  Object* fpsCounter = nullptr;
  std::vector<Seen> seen;  // store and ad records of the engine's trace bus

  // The types are registered before any component is added, and the trace listener is in place
  // before the first object exists, so it misses nothing from the set-up. The listeners hold
  // `this`, so a Table has to stay where it was built. Roots are created inactive and wait for
  // show(), which leaves a test time to fill the store or attach a recorder first.
  Table() {
    registerOnce();
    installTestAdNetwork(e);
    e.trace().addListener([this](const TraceEvent& ev) {
      if (ev.kind == "store" || ev.kind == "ad") seen.push_back({e.frameCount(), ev.kind, ev.text});
    });
    // This puts the app's state where the final comparison looks: without it a background or
    // foreground that was lost in the replay would leave no mark in the store.
    e.device().addAppStateListener([this](bool fg) { e.store().setInt("foreground", fg ? 1 : 0); });
    canvas = &e.createObject("Canvas", nullptr, false);
    canvas->add<Canvas>();
    // Offsets count from the middle of the canvas. On the 1280x720 layout of WindowReports the
    // middle is 640,360, so Play's -200 puts its centre at y 160, Gas lands at 940,560 and Volume
    // at y 460. The constants there must follow if these move.
    play = &control<Button>("Play", {0, -200, 0});
    play->addListener([this] { bump(e, "clicks"); });
    gas = &control<PressArea>("Gas", {300, 200, 0});
    gas->object().add<PressCounter>();
    volume = &control<Slider>("Volume", {0, 100, 0});
    // The value is stored in whole hundredths: a slider at 0.25 stores 25. Rounding, and not
    // cutting off, keeps a value just under a whole hundredth from losing one.
    volume->addListener([this](float v) { e.store().setInt("volume", static_cast<int>(std::lround(v * 100))); });
    fpsCounter = &e.createObject("FPSCounter", canvas, true);
    controls = &e.createObject("DrivingControls", canvas, true).add<DrivingUI>();
    Object& tractor = e.createObject("Tractor", nullptr, false);
    tractor.add<RigidBody>();
    car = &tractor.add<CarController>();
    e.createObject("Ads", nullptr, false).add<AdShower>();
  }
  template <class T>
  T& control(const char* name, Vec3 offset) {
    Object& o = e.createObject(name, canvas, true);
    auto& r = o.add<UiRect>();
    r.offset = offset;
    r.size = {200, 80, 0};
    return o.add<T>();
  }
  void show() {
    // The loop walks a copy of the root list, so an activation that adds or removes a root cannot
    // upset the iteration.
    for (Object* r : std::vector<Object*>(e.roots())) r->setActive(true);
  }
  // Steps until the count reaches `frame`; a frame already passed does nothing, so calls have to
  // go forward. The 1/60 step matches the rate of 60 that the tests give to begin(), from which
  // the recorded waits are worked out.
  void stepTo(uint64_t frame) {
    while (e.frameCount() < frame) e.step(1.0 / 60);
  }
  bool adShowing() const { return e.ads->fullScreenShowing(); }
};

// A file that cannot be opened reads as an empty string, so a missing recording shows up in the
// comparison that follows and not here.
std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The lines of a recording that are commands (no comments, no blank lines).
std::vector<std::string> commandLines(const std::string& text) {
  // Only lines that start with '#' are dropped. A remark behind a command, such as "# frame 3",
  // stays and is compared with the rest.
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '#') out.push_back(line);
  return out;
}

class RecordingTest : public ::testing::Test {
 protected:
  // The folder carries the test's name, so tests running side by side do not share a file.
  // Whatever an aborted run left there is cleared before the folder is made again.
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("farm_recording_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    file = (dir / "session.scn").string();
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
  std::string file;
};

// ---------------------------------------------------------------- round trip

TEST_F(RecordingTest, ASessionReplaysOnAFreshEngineToTheSameEnd) {
  // The test plays the window's part: it reports each input to the recorder and makes the same
  // input on the game, in the same frame. Table a is the recorded session, and Table b gets
  // nothing but the file.
  Table a;
  a.e.store().setInt("coins", 5);  // saved by an earlier session
  a.e.device().seed(42);
  ScenarioRecorder rec(a.e);
  std::string error;
  ASSERT_TRUE(rec.open(file, error)) << error;
  // The seed given here is the one the device was seeded with, and the store is passed as it
  // stands before the first frame. The replay starts from these lines alone, so a difference in
  // either would send it another way.
  rec.begin({42, 60, false, a.e.store().all()});
  a.show();

  a.stepTo(3);
  rec.click(*a.play, nullptr);
  a.play->click();
  a.stepTo(5);
  rec.pressBegin(*a.gas);
  a.gas->pressBegin();
  a.stepTo(9);
  rec.pressEnd(*a.gas);
  a.gas->pressEnd();
  a.stepTo(10);
  rec.slide(*a.volume, 0.25f);
  a.volume->setValue(0.25f);
  a.stepTo(12);
  a.controls->keyThrottle = 1;
  a.controls->touchSteer = -0.5f;
  // Driving is reported after the fields are set, unlike the clicks and presses above, because the
  // recorder is handed only the component and reads the values from it.
  rec.drivingInputs(*a.controls);
  a.stepTo(20);
  // A third has no exact decimal or binary form, so this value shows whether the written text is
  // precise enough to give the same float back.
  a.controls->wheelSteer = 1.0f / 3;
  a.controls->tilt = -0.1f;
  rec.drivingInputs(*a.controls);
  a.stepTo(25);
  rec.appForeground(false);
  a.e.device().setAppForeground(false);
  a.stepTo(26);
  rec.appForeground(true);
  a.e.device().setAppForeground(true);
  // A press held when the interstitial comes up: the window lets go of it.
  a.stepTo(28);
  rec.pressBegin(*a.gas);
  a.gas->pressBegin();
  while (!a.adShowing() && a.e.frameCount() < 120) a.e.step(1.0 / 60);
  ASSERT_TRUE(a.adShowing());
  rec.pressEnd(*a.gas);
  a.gas->pressEnd();
  // From here the waits are relative, as the test does not know on which frame the interstitial
  // came up. The loop above stops at frame 120, so an ad that never loads fails the assertion and
  // does not hang the test.
  a.stepTo(a.e.frameCount() + 10);
  rec.adClosed();
  a.e.ads->closeFullScreen();
  a.stepTo(a.e.frameCount() + 10);
  rec.shown(*a.fpsCounter, false, "F3");
  a.fpsCounter->setActive(false);
  a.stepTo(a.e.frameCount() + 7);
  rec.finish();
  // One draw after the recording has ended. Table b makes the same draw at its end, and equal
  // numbers show that the replay left the random generator at the same point of its sequence.
  const int draw = a.e.device().randomRange(0, 1 << 30);

  Table b;
  TraceLog trace(b.e);
  Scenario s = parseScenario(readFile(file), file);
  checkScenarioNames(s);
  ScenarioRunner runner(b.e, trace, s, ScenarioHost{});
  b.show();
  ASSERT_EQ(runner.runSetup(), ScenarioRunner::Outcome::Done) << runner.message();
  ASSERT_EQ(runner.runRest(), ScenarioRunner::Outcome::Done) << runner.message() << "\n" << readFile(file);

  EXPECT_EQ(runner.failed(), 0);
  EXPECT_EQ(runner.passed(), 1 + static_cast<int>(a.e.store().all().size()));  // the scene and each value
  EXPECT_EQ(b.e.frameCount(), a.e.frameCount());
  EXPECT_EQ(b.e.store().all(), a.e.store().all());
  EXPECT_EQ(b.seen, a.seen);
  // Two sessions in which nothing arrived would also compare equal, so these lines make sure that
  // the clicks, presses and slide really reached the first game. The next check does the same for
  // the closed ad.
  for (const char* key : {"clicks", "begins", "ends", "volume"}) EXPECT_GT(a.e.store().getInt(key), 0) << key;
  EXPECT_TRUE(std::any_of(a.seen.begin(), a.seen.end(), [](const Seen& x) { return x.text == "interstitial closed"; }));
  EXPECT_EQ(b.controls->wheelSteer, a.controls->wheelSteer);  // bit for bit
  EXPECT_EQ(b.controls->tilt, a.controls->tilt);
  EXPECT_EQ(b.car->input.throttle, a.car->input.throttle);
  EXPECT_EQ(b.car->input.steer, a.car->input.steer);
  // The steering still comes from touchSteer, although wheelSteer and tilt were set later in the
  // session.
  EXPECT_FLOAT_EQ(b.car->input.steer, -0.5f);
  EXPECT_FALSE(b.fpsCounter->activeSelf());
  EXPECT_EQ(b.e.device().randomRange(0, 1 << 30), draw);
}

// The page hands a recording over while the session goes on: the lines so
// far and the end they would have now replay to that frame, and finishing
// later writes the same end for the frame it finishes on.
TEST_F(RecordingTest, ARecordingHandedOverMidSessionReplaysToWhereItWasHandedOver) {
  Table a;
  a.e.store().setInt("coins", 5);
  ScenarioRecorder rec(a.e);
  std::string error;
  ASSERT_TRUE(rec.open(file, error)) << error;
  rec.begin({7, 60, false, a.e.store().all()});
  a.show();
  a.stepTo(4);
  rec.click(*a.play, nullptr);
  a.play->click();
  a.stepTo(11);
  // The file is read while the recorder still has it open, so this relies on every reported line
  // being on disk at once. closingLines() only returns the end: the recorder goes on writing after
  // it.
  const std::string handedOver = readFile(file) + rec.closingLines();
  const auto storedThen = a.e.store().all();
  const uint64_t frameThen = a.e.frameCount();
  a.stepTo(15);
  rec.click(*a.play, nullptr);  // the session goes on after the hand-over
  a.play->click();
  a.stepTo(18);
  // Taken on the same frame as finish(), with nothing in between, so both have to produce the same
  // wait and the same expectations.
  const std::string endNow = rec.closingLines();
  rec.finish();
  const std::string whole = readFile(file);
  // Guards the subtraction below: with a file shorter than the end, the unsigned difference would
  // wrap to a huge position and substr would throw.
  ASSERT_GE(whole.size(), endNow.size());
  EXPECT_EQ(whole.substr(whole.size() - endNow.size()), endNow);

  Table b;
  TraceLog trace(b.e);
  Scenario s = parseScenario(handedOver, file);
  checkScenarioNames(s);
  ScenarioRunner runner(b.e, trace, s, ScenarioHost{});
  b.show();
  ASSERT_EQ(runner.runSetup(), ScenarioRunner::Outcome::Done) << runner.message();
  ASSERT_EQ(runner.runRest(), ScenarioRunner::Outcome::Done) << runner.message() << "\n" << handedOver;
  EXPECT_EQ(runner.failed(), 0);
  EXPECT_EQ(b.e.frameCount(), frameThen);
  EXPECT_EQ(b.e.store().all(), storedThen);
  EXPECT_NE(storedThen, a.e.store().all());  // the later click is not in it
}

// ---------------------------------------------------------------- lines

TEST_F(RecordingTest, EachReportIsOneLineAfterTheWaitToItsFrame) {
  // Only the recorder hears the inputs of this test; the game does not get the clicks or presses.
  // The store therefore still holds just the two values set here when the closing lines are
  // written.
  Table t;
  t.show();
  ScenarioRecorder rec(t.e);
  std::string error;
  ASSERT_TRUE(rec.open(file, error)) << error;
  t.e.store().setInt("Coins", 250);
  t.e.store().setInt("Level Number", 3);
  rec.begin({7, 60, true, t.e.store().all()});
  EXPECT_EQ(commandLines(readFile(file)),
            (std::vector<std::string>{"seed 7", "set Coins 250", "set \"Level Number\" 3", "ads all nofill  # --no-ads"}));

  struct Case {
    const char* what;
    uint64_t frame;
    std::function<void()> report;
    std::vector<std::string> lines;  // after the set-up lines and earlier cases
  };
  // The cases share one recorder and build on each other, so their order matters and their frames
  // may not go back. Waits count from the last written line at 60 frames a second: frame 3 is 3/60
  // = 0.05, and frame 4 to 24 is 20/60 = 0.333333. A second report on the same frame gets no wait.
  // Unchanged driving inputs write nothing, not even a wait, so the background report on frame 25
  // carries the one from frame 24.
  const std::vector<Case> cases = {
      {"a tap", 3, [&] { rec.click(*t.play, nullptr); }, {"wait 0.05  # frame 3", "press path:Canvas/Play"}},
      {"a key on the same frame", 3, [&] { rec.click(*t.play, "Escape"); }, {"press path:Canvas/Play  # Escape"}},
      {"press-begin", 4, [&] { rec.pressBegin(*t.gas); }, {"wait 0.016667  # frame 4", "down path:Canvas/Gas"}},
      {"press-end", 24, [&] { rec.pressEnd(*t.gas); }, {"wait 0.333333  # frame 24", "up path:Canvas/Gas"}},
      {"a slider", 24, [&] { rec.slide(*t.volume, 0.1f); }, {"call path:Canvas/Volume.SetValue 0.1  # dragged"}},
      {"driving", 24, [&] {
         // The line lists touch throttle, touch steer, wheel, tilt, key throttle and key steer, in
         // that order, which is why these three values stand first, third and last in it.
         t.controls->touchThrottle = 1;
         t.controls->keySteer = -1;
         t.controls->wheelSteer = 1.0f / 3;
         rec.drivingInputs(*t.controls);
       },
       {"controls path:Canvas/DrivingControls 1 0 0.33333334 0 0 -1"}},
      {"the same driving again", 25, [&] { rec.drivingInputs(*t.controls); }, {}},
      {"background", 25, [&] { rec.appForeground(false); }, {"wait 0.016667  # frame 25", "app background"}},
      {"foreground", 25, [&] { rec.appForeground(true); }, {"app foreground"}},
      {"the ad's close button", 25, [&] { rec.adClosed(); }, {"ads close"}},
      {"a tapped banner", 25, [&] { rec.bannerClicked("320x50"); }, {"ads click 320x50"}},
      {"a key hides", 25, [&] { rec.shown(*t.fpsCounter, false, "F3"); }, {"hide path:Canvas/FPSCounter  # F3"}},
      {"a key shows", 25, [&] { rec.shown(*t.fpsCounter, true, "F3"); }, {"show path:Canvas/FPSCounter  # F3"}},
  };
  std::vector<std::string> want = commandLines(readFile(file));
  for (const auto& c : cases) {
    t.stepTo(c.frame);
    c.report();
    // The expected text grows with each case and is compared with the whole file, so a report that
    // altered or repeated an earlier line fails too.
    want.insert(want.end(), c.lines.begin(), c.lines.end());
    EXPECT_EQ(commandLines(readFile(file)), want) << c.what;
  }
  // Under a full-screen ad the release is replayed as the window made it.
  while (!t.adShowing() && t.e.frameCount() < 120) t.e.step(1.0 / 60);
  ASSERT_TRUE(t.adShowing());
  // The press was already reported as ended on frame 24. This report only shows that the recorder
  // chooses another command while a full-screen ad is up: a direct call of PressEnd in place of
  // "up".
  rec.pressEnd(*t.gas);
  EXPECT_EQ(commandLines(readFile(file)).back(), "call path:Canvas/Gas.PressEnd  # let go under an ad");

  // One more frame, so that the end has a wait of its own to write: 1/60, or 0.016667.
  t.e.step(1.0 / 60);
  rec.finish();
  rec.click(*t.play, nullptr);  // after the end: dropped
  std::vector<std::string> lines = commandLines(readFile(file));
  ASSERT_GE(lines.size(), 4u);
  // rfind from position 0 tests for a prefix. The frame number behind it is left open, since it
  // depends on when the ad came up.
  EXPECT_EQ(lines[lines.size() - 4].rfind("wait 0.016667  # frame ", 0), 0u) << lines[lines.size() - 4];
  // No scene was loaded, so the name is empty and has to be written as a pair of quotes to remain
  // an argument.
  EXPECT_EQ(lines[lines.size() - 3], "expect scene \"\"");
  EXPECT_EQ(lines[lines.size() - 2], "expect store Coins 250");
  EXPECT_EQ(lines[lines.size() - 1], "expect store \"Level Number\" 3");
  // Every line reads back as a scenario.
  EXPECT_NO_THROW(checkScenarioNames(parseScenario(readFile(file), file)));
}

TEST_F(RecordingTest, ReferencesPickOutTheControlOrTheRecordingSaysItCannot) {
  Table t;
  Object& twin1 = t.e.createObject("Twin", t.canvas, true);
  Object& twin2 = t.e.createObject("Twin", t.canvas, true);
  Object& slashed = t.e.createObject("A/B", t.canvas, true);
  Object& spaced = t.e.createObject("Big \"Go\" #1", t.canvas, true);
  Object& nested = t.e.createObject("Inner", &twin2, true);
  t.show();
  ScenarioRecorder rec(t.e);
  std::string error;
  ASSERT_TRUE(rec.open(file, error)) << error;
  rec.begin({1, 60, false, {}});
  std::vector<std::string> logged;
  // The log is followed as well as the file, because an object that cannot be named must be
  // announced in both.
  t.e.log().addListener([&](LogLevel, const std::string& line) { logged.push_back(line); });

  struct Case {
    Object* object;
    const char* line;  // nullptr: cannot be named
  };
  // The recorder tries the path first and falls back to the name; a reference counts only if it
  // leads back to the very object. In the last case the spaces force quotes around the whole
  // reference, the inner quotes get a backslash, and the '#' inside them does not start a remark.
  const Case cases[] = {
      {&twin1, "show path:Canvas/Twin"},
      {&twin2, nullptr},                    // its path and name reach the first twin
      {&nested, "show name:Inner"},         // the path through the twin misses; the name does not
      {&slashed, "show name:A/B"},          // a '/' breaks the path; the name still picks it out
      {&spaced, "show \"path:Canvas/Big \\\"Go\\\" #1\""},
  };
  for (const auto& c : cases) {
    // Both counts are taken before the report, so the checks below see what this one object added
    // and nothing from earlier cases.
    size_t before = logged.size();
    size_t linesBefore = commandLines(readFile(file)).size();
    rec.shown(*c.object, true, nullptr);
    std::vector<std::string> lines = commandLines(readFile(file));
    if (c.line) {
      EXPECT_EQ(lines.back(), c.line);
      EXPECT_EQ(logged.size(), before) << c.object->path();
      // The runner resolves the reference to this very object.
      Scenario s = parseScenario(lines.back(), "line");
      // The line is parsed alone and resolved on the engine it was recorded on. Matching text
      // would not be enough: with twins, a well-formed reference can still reach the wrong object.
      ScenarioRunner::Target target;
      TraceLog trace(t.e);
      std::string why;
      ScenarioRunner r(t.e, trace, s, ScenarioHost{});
      ASSERT_TRUE(r.resolve(s.commands[0].ref, target, why)) << why;
      EXPECT_EQ(target.object, c.object);
    } else {
      // No command may be written for it, since a replay would act on the other twin. The file
      // gets a '#' line in its place, which commandLines() leaves out, so the count stays the
      // same.
      EXPECT_EQ(lines.size(), linesBefore);
      ASSERT_EQ(logged.size(), before + 1) << c.object->path();
      EXPECT_NE(logged.back().find("the replay will miss it"), std::string::npos) << logged.back();
      EXPECT_NE(readFile(file).find("# Recording: showing an object on '" + c.object->path()), std::string::npos);
    }
  }
}

TEST_F(RecordingTest, DrivingInputsAndSliderValuesReadBackBitForBit) {
  Table t;
  t.show();
  ScenarioRecorder rec(t.e);
  std::string error;
  ASSERT_TRUE(rec.open(file, error)) << error;
  rec.begin({1, 60, false, {}});
  // A fixed seed, so that a value which fails once fails on every run.
  std::mt19937 rng(20);
  std::uniform_real_distribution<float> any(-1, 1);
  std::vector<std::array<float, 6>> written;
  std::vector<float> slid;
  for (int i = 0; i < 500; ++i) {
    std::array<float, 6> v{any(rng), any(rng), any(rng), any(rng), any(rng), any(rng)};
    // The first row holds the awkward values: negative zero, both ends of the range, a very small
    // number, the largest float below 1, and 0.1, which has no exact binary form.
    if (i == 0) v = {-0.0f, 1, -1, 1e-7f, std::nextafter(1.0f, 0.0f), 0.1f};
    t.controls->touchThrottle = v[0];
    t.controls->touchSteer = v[1];
    t.controls->wheelSteer = v[2];
    t.controls->tilt = v[3];
    t.controls->keyThrottle = v[4];
    t.controls->keySteer = v[5];
    // Inputs equal to the last ones are not written, so the count checked below relies on each row
    // differing from the row before it.
    rec.drivingInputs(*t.controls);
    written.push_back(v);
    // Scaled by 1000 so that the slider's text is also tried with several digits before the point,
    // which the driving inputs never have.
    slid.push_back(v[0] * 1000);
    rec.slide(*t.volume, slid.back());
  }
  Scenario s = parseScenario(readFile(file), file);
  std::vector<std::array<float, 6>> read;
  std::vector<float> values;
  for (const auto& c : s.commands) {
    if (c.kind == Kind::Controls) read.push_back(c.inputs);
    if (c.kind == Kind::Call) values.push_back(std::stof(c.value));
  }
  // The sizes are asserted first, because the loop below indexes both lists by the same number.
  ASSERT_EQ(read.size(), written.size());
  ASSERT_EQ(values.size(), slid.size());
  for (size_t i = 0; i < read.size(); ++i) {
    for (size_t k = 0; k < 6; ++k) {
      EXPECT_EQ(read[i][k], written[i][k]) << i << "." << k;
      // Negative zero compares equal to zero, so the sign needs a check of its own.
      EXPECT_EQ(std::signbit(read[i][k]), std::signbit(written[i][k])) << i << "." << k;
    }
    EXPECT_EQ(values[i], slid[i]) << i;
  }
}

TEST(RecordedWaits, GiveTheFramesBackAtAnyRate) {
  for (int fps : {1, 24, 30, 60, 90, 144, 1000})
    for (uint64_t frames : {1ull, 2ull, 7ull, 59ull, 61ull, 1001ull, 123457ull, 9876543ull}) {
      std::string s = recordedWaitSeconds(frames, fps);
      double seconds = std::strtod(s.c_str(), nullptr);
      // The seconds are rounded text and the frames come back by rounding to the nearest. One
      // frame at 60 fps is written 0.016667, which divides to 1.00002 and gives 1. The long waits
      // matter most here, as a tiny error in the text is multiplied by the rate.
      EXPECT_EQ(std::llround(seconds / (1.0 / fps)), static_cast<long long>(frames)) << fps << " fps: " << s;
    }
}

// A session closed in the frame that loaded a scene ends before that scene
// starts, which `expect scene` asks for: the recording then checks the load.
TEST_F(RecordingTest, ASessionEndingAsASceneLoadsChecksTheLoad) {
  for (bool started : {false, true}) {
    Table t;
    // loadScene() takes an index into this table, so 1 is Yard. The index and the name both appear
    // in the traced form of the line, "1 Yard".
    t.e.setSceneTable({{"Lane", ""}, {"Yard", ""}});
    t.show();
    t.stepTo(3);
    ScenarioRecorder rec(t.e);
    std::string error;
    ASSERT_TRUE(rec.open(file, error)) << error;
    rec.begin({1, 60, false, {}});
    t.e.loadScene(1);
    t.stepTo(started ? 5 : 4);  // loaded at the end of frame 4, started in frame 5
    rec.finish();
    std::vector<std::string> scene;
    for (const auto& l : commandLines(readFile(file)))
      if (l.find("scene") != std::string::npos) scene.push_back(l);
    // The whole list is compared, so the recording must hold exactly one line about a scene: the
    // plain expectation once the scene has started, the traced one while it has only been loaded.
    EXPECT_EQ(scene, std::vector<std::string>{started ? "expect scene Yard" : "expect traced scene \"1 Yard\""});
  }
}

TEST_F(RecordingTest, AFileThatCannotBeMadeIsRefusedWithTheReason) {
  Table t;
  ScenarioRecorder rec(t.e);
  std::string error;
  // The parent folders do not exist, and open() is expected to refuse and not to create them.
  EXPECT_FALSE(rec.open((dir / "no" / "such" / "dir" / "x.scn").string(), error));
  EXPECT_NE(error.find("cannot write the recording"), std::string::npos) << error;
  // Reports to a recorder without a file go nowhere, quietly.
  rec.begin({1, 60, false, {}});
  rec.click(*t.play, nullptr);
  rec.finish();
  // A run that never began (the window did not open) leaves no file.
  {
    // open() makes the file at once, before begin(). The inner block ends this recorder's life
    // before the last check, as it is the destructor that takes the unused file away.
    ScenarioRecorder unused(t.e);
    ASSERT_TRUE(unused.open(file, error)) << error;
    EXPECT_TRUE(fs::exists(file));
  }
  EXPECT_FALSE(fs::exists(file));
}

// ---------------------------------------------------------------- the window's reports

// What a recorder heard, one word per report.
class Heard final : public Recorder {
 public:
  std::vector<std::string> log;
  void click(Button& b, const char* via) override {
    // `via` is the key that caused the click, or null for a pointer.
    log.push_back("click " + b.object().name() + (via ? std::string(" ") + via : ""));
  }
  void pressBegin(PressArea& p) override { log.push_back("begin " + p.object().name()); }
  // pressed() is read at the moment of the report, so this also checks the order: the router has
  // to report the release before it lets go of the area, or the extra words make the case fail.
  void pressEnd(PressArea& p) override {
    log.push_back("end " + p.object().name() + (p.pressed() ? "" : " (not held!)"));
  }
  void slide(Slider& s, float v) override { log.push_back("slide " + s.object().name() + " " + std::to_string(v)); }
  void drivingInputs(DrivingUI&) override { log.push_back("driving"); }
  void appForeground(bool fg) override { log.push_back(fg ? "foreground" : "background"); }
  void adClosed() override { log.push_back("ad closed"); }
  void shown(Object& o, bool shown, const char* via) override {
    // Here `via` is appended without a check and must not be null, unlike in click().
    log.push_back(std::string(shown ? "show " : "hide ") + o.name() + " " + via);
  }
};

class WindowReports : public ::testing::Test {
 protected:
  // The layout is built once, after the objects are shown, and the cases reuse it. One that moves
  // a control would have to call relayout() again.
  void SetUp() override {
    t.show();
    router.setRecorder(&heard);
    relayout();
  }
  void relayout() {
    SceneScan scan;
    scan.collect(t.e);
    ui.build(scan.canvases, 1280, 720);
  }
  Table t;
  UiLayout ui;
  PointerRouter router;
  Heard heard;
  // Centres of the controls in canvas units (the canvas is 1280x720).
  static constexpr float kPlayX = 640, kPlayY = 160, kGasX = 940, kGasY = 560, kVolY = 460;
};

TEST_F(WindowReports, OnlyTheInputsThatReachTheGameAreReported) {
  struct Case {
    const char* what;
    std::function<void()> input;
    std::vector<std::string> heard;
  };
  const long long mouse = PointerRouter::kMouse, finger = 7;
  // The router is shared, so each case has to let go of its pointer before it ends, or the next
  // one starts with a press still held. The last argument of down() and up() says whether an ad is
  // up.
  const std::vector<Case> cases = {
      {"a tap on the button", [&] {
         router.down(mouse, kPlayX, kPlayY, ui, false);
         router.up(mouse, kPlayX, kPlayY, ui, false);
       }, {"click Play"}},
      {"released off the button", [&] {
         router.down(mouse, kPlayX, kPlayY, ui, false);
         router.move(mouse, 10, 10, ui);
         router.up(mouse, 10, 10, ui, false);
       }, {}},
      {"released while an ad is up", [&] {
         router.down(mouse, kPlayX, kPlayY, ui, false);
         router.up(mouse, kPlayX, kPlayY, ui, true);
       }, {}},
      {"a press area held and let go", [&] {
         router.down(finger, kGasX, kGasY, ui, false);
         router.up(finger, kGasX, kGasY, ui, false);
       }, {"begin Gas", "end Gas"}},
      {"slid off the press area", [&] {
         router.down(finger, kGasX, kGasY, ui, false);
         router.move(finger, 10, 10, ui);
         router.up(finger, 10, 10, ui, false);
       }, {"begin Gas", "end Gas"}},
      {"held when the window loses focus", [&] {
         router.down(finger, kGasX, kGasY, ui, false);
         router.cancelAll();
       }, {"begin Gas", "end Gas"}},
      {"held when the control is hidden", [&] {
         router.down(finger, kGasX, kGasY, ui, false);
         // The layout is not rebuilt, so it is dropVanished() that notices the hidden object and
         // ends the press. The area is shown again for the cases that follow.
         t.gas->object().setActive(false);
         router.dropVanished();
         t.gas->object().setActive(true);
       }, {"begin Gas", "end Gas"}},
      {"a slider dragged: each new value once", [&] {
         // The slider is 200 wide around x 640, so pressing its middle gives 0.5 at once. The move
         // to the same spot changes nothing and is not reported; x 740 is the right edge and gives
         // 1. Letting go adds no report.
         router.down(mouse, 640, kVolY, ui, false);
         router.move(mouse, 640, kVolY, ui);
         router.move(mouse, 740, kVolY, ui);
         router.up(mouse, 740, kVolY, ui, false);
       }, {"slide Volume 0.500000", "slide Volume 1.000000"}},
  };
  for (const auto& c : cases) {
    heard.log.clear();
    c.input();
    EXPECT_EQ(heard.log, c.heard) << c.what;
  }
}

TEST_F(WindowReports, KeysReportThePauseButtonAndTheCounterTheyReach) {
  Object& pause = t.e.createObject("PauseButton", t.canvas, true);
  Button& b = pause.add<Button>();
  int clicks = 0;
  b.addListener([&] { ++clicks; });
  EXPECT_TRUE(pressPauseButton(t.e, &heard));
  // The counter starts out shown, so the first call hides it and the second brings it back.
  EXPECT_TRUE(toggleFrameRateCounter(t.e, &heard));
  EXPECT_TRUE(toggleFrameRateCounter(t.e, &heard));
  b.interactable = false;  // a key that reaches nothing is not reported
  EXPECT_FALSE(pressPauseButton(t.e, &heard));
  // The report alone would not prove that the key did anything, so the button's own listener
  // counts too: one click from the first press, none from the refused one.
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(heard.log, (std::vector<std::string>{"click PauseButton Escape", "hide FPSCounter F3", "show FPSCounter F3"}));
}

}  // namespace
