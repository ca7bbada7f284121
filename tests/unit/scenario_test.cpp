// Scenario files: splitting words, references, and a table of good and bad
// lines with what each parses to or the error it must name.
#include <gtest/gtest.h>

#include "app/scenario.h"
#include "app/scenario_runner.h"
#include "app/trace_log.h"
#include "game/register.h"
#include "platform/ads_sdk/ad_network.h"
#include "platform/core/engine.h"
#include "platform/physics/physics.h"
#include "platform/scene_io/loader.h"
#include "platform/ui/ui.h"
#include "platform/vehicle/vehicle.h"

using namespace farm;

namespace {

using Cmd = ScenarioCommand;
using Cond = ScenarioCondition;
using Form = ScenarioRef::Form;

// Returns the message of the ScenarioError that `text` raises, or an empty string when it parses.
// A bad line that is wrongly accepted therefore shows up as an empty message, which cannot begin
// with the expected error, and its row fails.
std::string parseError(const std::string& text) {
  try {
    parseScenario(text, "t.scn");
  } catch (const ScenarioError& e) {
    return e.what();
  }
  return "";
}

// Uses EXPECT because an ASSERT cannot stand in a function that returns a value. When the line
// gives no command, a default Cmd is returned, so the caller's checks fail one by one instead of
// indexing an empty vector. A ScenarioError is not caught here and fails the calling test.
Cmd parseOne(const std::string& line) {
  Scenario s = parseScenario(line, "t.scn");
  EXPECT_EQ(s.commands.size(), 1u) << line;
  return s.commands.empty() ? Cmd{} : s.commands[0];
}

TEST(ScenarioWords, QuotesCommentsAndSpaces) {
  struct Case {
    const char* line;
    std::vector<std::string> words;
  } cases[] = {
      {"", {}},
      {"   # only a comment", {}},
      {"wait 1", {"wait", "1"}},
      {"  wait\t 1  ", {"wait", "1"}},
      {"text name:Title \"Hello world\"", {"text", "name:Title", "Hello world"}},
      {"text name:T \"\"", {"text", "name:T", ""}},
      {"text name:T \"say \\\"hi\\\" \\\\ ok\"", {"text", "name:T", "say \"hi\" \\ ok"}},
      {"mark \"a # not a comment\" # but this is", {"mark", "a # not a comment"}},
      {"press name:Level#2", {"press", "name:Level#2"}},
      {"press \"name:Play Button\"", {"press", "name:Play Button"}},
      {"wait 1\r", {"wait", "1"}},
  };
  // A `#` begins a comment only where a new word would begin: `name:Level#2` stays whole and a
  // quoted `#` is text. An empty pair of quotes still counts as a word, and a carriage return at
  // the end of a line is dropped like a space.
  for (const auto& c : cases) {
    std::vector<std::string> words;
    std::string error;
    EXPECT_TRUE(splitScenarioWords(c.line, words, error)) << c.line << ": " << error;
    EXPECT_EQ(words, c.words) << c.line;
  }
  // The three ways a quote can be wrong: never closed, followed by text without a space, and
  // opened in the middle of a word. A quoted word has to be quoted from its first character to its
  // last, as in "name:Play Button".
  for (const char* bad : {"mark \"open", "mark \"a\"b", "mark a\"b\""}) {
    std::vector<std::string> words;
    std::string error;
    EXPECT_FALSE(splitScenarioWords(bad, words, error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
  }
}

// The index is -1 when none was written. Dots and brackets are taken apart only after `@`:
// `name:a.b` keeps its dot in the value, while `@GameManager.levels[3]` splits into class, field
// and index 3.
TEST(ScenarioRefs, EveryFormAndItsParts) {
  struct Case {
    const char* word;
    Form form;
    const char* cls;
    const char* field;
    int index;
    const char* value;
  } cases[] = {
      {"@GameManager", Form::Class, "GameManager", "", -1, ""},
      {"@GameManager.levels", Form::ClassField, "GameManager", "levels", -1, ""},
      {"@GameManager.levels[3]", Form::ClassField, "GameManager", "levels", 3, ""},
      {"@Fps_2.m_CurrentFps", Form::ClassField, "Fps_2", "m_CurrentFps", -1, ""},
      {"$vehicle", Form::Vehicle, "", "", -1, ""},
      {"tag:FinishPoint", Form::Tag, "", "", -1, "FinishPoint"},
      {"name:Play Button", Form::Name, "", "", -1, "Play Button"},
      {"name:a.b", Form::Name, "", "", -1, "a.b"},
      {"path:Canvas/Menu/Play", Form::Path, "", "", -1, "Canvas/Menu/Play"},
      {"path:Root", Form::Path, "", "", -1, "Root"},
  };
  for (const auto& c : cases) {
    // A new reference for each row, so an index or field left by the row before cannot hide a part
    // that the parser failed to set.
    ScenarioRef r;
    std::string error;
    ASSERT_TRUE(parseScenarioRef(c.word, r, error)) << c.word << ": " << error;
    EXPECT_EQ(r.form, c.form) << c.word;
    EXPECT_EQ(r.className, c.cls) << c.word;
    EXPECT_EQ(r.field, c.field) << c.word;
    EXPECT_EQ(r.index, c.index) << c.word;
    EXPECT_EQ(r.value, c.value) << c.word;
    EXPECT_EQ(r.text, c.word);
  }
  // Since `[-1]` is refused here, an index of -1 in a parsed reference can only mean that no index
  // was given. Path parts must not be empty, so a leading, doubled or trailing slash is an error
  // too.
  for (const char* bad : {"Play", "@", "@1Game", "@Game.", "@Game.f[", "@Game.f[]", "@Game.f[-1]",
                          "@Game.f[x]", "@Game.f[1]x", "@Game.a.b", "$car", "tag:", "name:", "path:",
                          "path:/A", "path:A//B", "path:A/", "#id"}) {
    ScenarioRef r;
    std::string error;
    EXPECT_FALSE(parseScenarioRef(bad, r, error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
  }
}

// These commands are only parsed, never run, so the classes and fields they name need not exist.
// The same Cmd variable is assigned anew for each line, and no value is carried from one line to
// the next.
TEST(ScenarioParse, CommandsParseToTheirParts) {
  Cmd c = parseOne("wait 2.5");
  EXPECT_EQ(c.kind, Cmd::Kind::Wait);
  EXPECT_DOUBLE_EQ(c.seconds, 2.5);
  EXPECT_TRUE(c.passesTime());

  c = parseOne("waitfor shown name:Panel");
  EXPECT_EQ(c.kind, Cmd::Kind::WaitFor);
  EXPECT_EQ(c.cond.kind, Cond::Kind::Shown);
  EXPECT_EQ(c.cond.ref.value, "Panel");
  EXPECT_DOUBLE_EQ(c.seconds, kWaitForTimeout);

  c = parseOne("waitfor text @GameManager.ploughBarStatusText \"3 / 5\" 12");
  EXPECT_EQ(c.cond.kind, Cond::Kind::Text);
  EXPECT_EQ(c.cond.ref.field, "ploughBarStatusText");
  EXPECT_EQ(c.cond.str, "3 / 5");
  EXPECT_DOUBLE_EQ(c.seconds, 12);
  // The condition's own text leaves out the timeout of 12 but keeps the quotes as written. Failure
  // messages are built on this text and report the waiting time separately.
  EXPECT_EQ(c.cond.text, "text @GameManager.ploughBarStatusText \"3 / 5\"");

  // near's optional tolerance is taken before the timeout.
  c = parseOne("waitfor near $vehicle 1 2 3");
  EXPECT_DOUBLE_EQ(c.cond.tol, 0.01);
  EXPECT_DOUBLE_EQ(c.seconds, kWaitForTimeout);
  c = parseOne("waitfor near $vehicle 1 2 3 0.5");
  EXPECT_DOUBLE_EQ(c.cond.tol, 0.5);
  EXPECT_DOUBLE_EQ(c.seconds, kWaitForTimeout);
  // A single number after the three coordinates is the tolerance, so a timeout can be given only
  // together with a tolerance, as here with 0.5 and 9. Decimal numbers may have an exponent (3e1
  // is 30); integers may not, and `set Coins 1e3` is among the bad lines below.
  c = parseOne("waitfor near $vehicle 1 -2 3e1 0.5 9");
  EXPECT_DOUBLE_EQ(c.cond.y, -2);
  EXPECT_DOUBLE_EQ(c.cond.z, 30);
  EXPECT_DOUBLE_EQ(c.seconds, 9);

  // A whole number after `scene` is read as the scene's index and any other word as its name. In
  // the first case `intValue` holds the answer, in the second `str`, and `byIndex` tells which one
  // to use.
  c = parseOne("expect scene 2");
  EXPECT_TRUE(c.cond.byIndex);
  EXPECT_EQ(c.cond.intValue, 2);
  c = parseOne("expect scene GamePlay");
  EXPECT_FALSE(c.cond.byIndex);
  EXPECT_EQ(c.cond.str, "GamePlay");

  c = parseOne("expect store Coins -20");
  EXPECT_EQ(c.cond.str, "Coins");
  EXPECT_EQ(c.cond.intValue, -20);

  c = parseOne("expect not-traced log \"String Not Sent\"");
  EXPECT_EQ(c.cond.kind, Cond::Kind::NotTraced);
  EXPECT_EQ(c.cond.str, "log");
  EXPECT_EQ(c.cond.str2, "String Not Sent");

  // The expected value stays the word as written. How it is compared depends on the field's kind:
  // further down, `1` matches a bool that is true and `Angry` matches an enum value.
  c = parseOne("expect field @FPSCounter.m_CurrentFps 60");
  EXPECT_EQ(c.cond.kind, Cond::Kind::Field);
  EXPECT_EQ(c.cond.str, "60");

  c = parseOne("drive 1 -0.5");
  EXPECT_DOUBLE_EQ(c.throttle, 1);
  EXPECT_DOUBLE_EQ(c.steer, -0.5);

  c = parseOne("goto tag:Sack");
  EXPECT_DOUBLE_EQ(c.seconds, kGotoTimeout);
  c = parseOne("goto tag:Sack 20");
  EXPECT_DOUBLE_EQ(c.seconds, 20);

  c = parseOne("set LevelNumberCottonMode 3");
  EXPECT_EQ(c.key, "LevelNumberCottonMode");
  EXPECT_EQ(c.intValue, 3);

  c = parseOne("setfield @GameManager.levelNumber 4");
  EXPECT_EQ(c.ref.field, "levelNumber");
  EXPECT_EQ(c.value, "4");

  // Read alone, `@GameManager.AddSackBag` would be a class and a field. For `call` the part after
  // the last dot is the operation, so what remains is a plain class reference.
  c = parseOne("call @GameManager.AddSackBag");
  EXPECT_EQ(c.ref.form, Form::Class);
  EXPECT_EQ(c.key, "AddSackBag");
  EXPECT_FALSE(c.hasArg);
  c = parseOne("call @MainMenuManager.panels[2].SetActive true");
  EXPECT_EQ(c.ref.form, Form::ClassField);
  EXPECT_EQ(c.ref.index, 2);
  EXPECT_EQ(c.key, "SetActive");
  EXPECT_EQ(c.value, "true");
  // The split at the last dot matters for object names that contain dots themselves:
  // `name:v1.2.Fire` is the operation Fire on the object v1.2, not on v1.
  c = parseOne("call name:v1.2.Fire 3");
  EXPECT_EQ(c.ref.value, "v1.2");
  EXPECT_EQ(c.key, "Fire");

  c = parseOne("ads rewarded-interstitial nofill");
  EXPECT_EQ(c.kind, Cmd::Kind::AdsPlacement);
  EXPECT_EQ(c.key, "rewarded-interstitial");
  EXPECT_EQ(c.value, "nofill");
  c = parseOne("ads unit ca-app-pub-1/2 error");
  EXPECT_EQ(c.kind, Cmd::Kind::AdsUnit);
  EXPECT_EQ(c.key, "ca-app-pub-1/2");
  c = parseOne("ads latency 0");
  EXPECT_EQ(c.kind, Cmd::Kind::AdsLatency);
  c = parseOne("ads viewer skip");
  EXPECT_FALSE(c.flag);

  // What `flag` means depends on the command, so true does not stand for "working" everywhere:
  // `app foreground` and `analytics fail` both set it, `net off` and `ads viewer skip` leave it
  // false.
  EXPECT_FALSE(parseOne("net off").flag);
  EXPECT_TRUE(parseOne("app foreground").flag);
  EXPECT_TRUE(parseOne("analytics fail").flag);
  EXPECT_EQ(parseOne("memory 1024").intValue, 1024);
  EXPECT_EQ(parseOne("mark \"level 3\"").key, "level 3");
  EXPECT_EQ(parseOne("screenshot out/menu.png").key, "out/menu.png");
}

TEST(ScenarioParse, LinesAndCommentsOfAWholeFile) {
  Scenario s = parseScenario("# a test\n\nset Coins 5   # start rich\n  \nwait 1\nexpect store Coins 5\n",
                             "x.scn");
  ASSERT_EQ(s.commands.size(), 3u);
  EXPECT_EQ(s.commands[0].line, 3);
  EXPECT_EQ(s.commands[0].text, "set Coins 5");
  EXPECT_EQ(s.commands[1].line, 5);
  EXPECT_EQ(s.commands[2].line, 6);
  EXPECT_EQ(s.file, "x.scn");
}

// Every bad line names the file, its line and the word at fault.
TEST(ScenarioParse, BadLinesNameFileLineAndWord) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"jump 3", "t.scn:1: unknown command 'jump'"},
      {"wait 1\n\nwiat 2", "t.scn:3: unknown command 'wiat'"},
      {"wait", "t.scn:1: too few words for 'wait'"},
      {"wait 1 2", "t.scn:1: unexpected word '2'"},
      {"wait soon", "t.scn:1: bad number 'soon'"},
      {"wait -1", "t.scn:1: negative seconds '-1'"},
      {"wait 1s", "t.scn:1: bad number '1s'"},
      {"wait nan", "t.scn:1: bad number 'nan'"},
      {"waitfor", "t.scn:1: missing condition after 'waitfor'"},
      {"waitfor glowing name:A", "t.scn:1: unknown condition 'glowing'"},
      {"waitfor shown name:A x", "t.scn:1: bad number 'x' for timeout"},
      {"waitfor shown name:A 1 2", "t.scn:1: unexpected word '2'"},
      {"expect shown name:A 5", "t.scn:1: unexpected word '5'"},
      {"expect shown", "t.scn:1: too few words for condition 'shown'"},
      {"expect shown Play", "t.scn:1: unknown reference form 'Play'"},
      {"expect text name:A", "t.scn:1: too few words for condition 'text'"},
      {"expect store Coins many", "t.scn:1: bad integer 'many'"},
      {"expect store Coins 1.5", "t.scn:1: bad integer '1.5'"},
      {"expect store Coins 99999999999", "t.scn:1: bad integer '99999999999'"},
      {"expect scene -1", "t.scn:1: negative scene index '-1'"},
      {"expect fill name:Bar full", "t.scn:1: bad number 'full'"},
      {"expect field name:A 1", "t.scn:1: expected a field reference @Class.field, got 'name:A'"},
      {"expect field @GameManager 1", "t.scn:1: expected a field reference"},
      {"expect near name:A 1 2", "t.scn:1: too few words for condition 'near'"},
      {"expect near name:A 1 2 z", "t.scn:1: bad number 'z' for Z"},
      {"expect inside name:A 0 0 1", "t.scn:1: too few words for condition 'inside'"},
      {"expect inside name:A 0 0 1 north", "t.scn:1: bad number 'north' for Z1"},
      {"expect traced log", "t.scn:1: too few words for condition 'traced'"},
      {"press", "t.scn:1: too few words for 'press'"},
      {"press name:A name:B", "t.scn:1: unexpected word 'name:B'"},
      {"press @Menu.buttons[x]", "t.scn:1: bad index in reference '@Menu.buttons[x]'"},
      {"down id:play", "t.scn:1: unknown reference form 'id:play'"},
      {"down #play", "t.scn:1: too few words for 'down'"},  // "#" begins a comment
      {"drive 1", "t.scn:1: too few words for 'drive'"},
      {"drive 2 0", "t.scn:1: throttle '2' is outside -1..1"},
      {"drive 0 -1.5", "t.scn:1: steer '-1.5' is outside -1..1"},
      {"goto tag:Sack soon", "t.scn:1: bad number 'soon'"},
      {"set Coins", "t.scn:1: too few words for 'set'"},
      {"set Coins 1e3", "t.scn:1: bad integer '1e3'"},
      {"setfield @GameManager.levelNumber", "t.scn:1: too few words for 'setfield'"},
      {"setfield $vehicle 1", "t.scn:1: expected a field reference"},
      {"call @GameManager", "t.scn:1: expected REF.Operation, got '@GameManager'"},
      {"call @GameManager.Add-Sack", "t.scn:1: bad operation name 'Add-Sack'"},
      {"call Game.Start", "t.scn:1: unknown reference form 'Game'"},
      {"call @A.B 1 2", "t.scn:1: unexpected word '2'"},
      {"ads", "t.scn:1: too few words for 'ads'"},
      {"ads popup fill", "t.scn:1: unknown ad placement 'popup'"},
      {"ads banner maybe", "t.scn:1: unknown ad mode 'maybe'"},
      {"ads unit id1", "t.scn:1: too few words for 'ads'"},
      {"ads latency fast", "t.scn:1: bad number 'fast'"},
      {"ads viewer watch", "t.scn:1: unknown viewer choice 'watch'"},
      {"net maybe", "t.scn:1: unknown net state 'maybe'"},
      {"memory lots", "t.scn:1: bad integer 'lots'"},
      {"memory -5", "t.scn:1: negative memory size '-5'"},
      {"app sleep", "t.scn:1: unknown app state 'sleep'"},
      {"analytics broken", "t.scn:1: unknown analytics mode 'broken'"},
      {"screenshot", "t.scn:1: too few words for 'screenshot'"},
      {"mark two words", "t.scn:1: unexpected word 'words'"},
      {"mark \"open", "t.scn:1: unterminated quote"},
  };
  for (const auto& c : cases) {
    std::string error = parseError(c.text);
    // rfind with position 0 is zero only if the message begins with the expected text. A row may
    // therefore leave out the end of a message, as `expected a field reference` does, but must
    // have the file, the line and the words up to that point right.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << "line: " << c.text << "\n  got: " << error;
  }
}

TEST(ScenarioParse, UnreadableFileIsAnError) {
  try {
    loadScenario("/nonexistent/dir/x.scn");
    FAIL() << "no error";
  } catch (const ScenarioError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("/nonexistent/dir/x.scn:0: cannot read", 0), 0u) << e.what();
  }
}

}  // namespace

// ---------------------------------------------------------------- playing scenarios

namespace {

enum class Mood { Calm, Busy, Angry };
// The unnamed parameter only selects this overload by its enum type; its value is not used. The
// names stand in the order of the enumerators, so position 2 is Angry in both. A new enumerator
// needs its name at the same place in the list.
const std::vector<std::string>& farmEnumNames(Mood) {
  static const std::vector<std::string> names{"Calm", "Busy", "Angry"};
  return names;
}

// A behaviour with a field of every kind and operations of every argument kind.
class ScenarioProbe : public Behaviour {
 public:
  // Stays empty unless a test assigns it, and then decides which probe `@ScenarioProbe` means. It
  // is static and so outlives the fixture's engine, which is why TearDown clears it.
  static Ref<ScenarioProbe> instance;
  static int herd;  // class-level: one for every probe
  int count = 0;
  float speed = 1;
  bool started = false;
  // Copy of `speed` taken in onStart. It shows whether a `setfield` came before the start or after
  // it, which `speed` alone could not tell.
  float speedAtStart = 0;
  std::string label = "probe";
  Mood mood = Mood::Calm;
  Vec3 spot{};
  std::vector<int> scores{10, 20};
  std::vector<Ref<Object>> items;
  Ref<Button> button;
  // Name of the object last given to Take, or "none" for a null pointer. It is not bound below, so
  // scenario text cannot read it; the tests look at the member directly.
  std::string taken;
  int frames = 0;
  void onFrame() override { ++frames; }
  void onStart() override {
    started = true;
    speedAtStart = speed;
  }
  void Add(int n) { count += n; }
  void Scale(float f) { speed *= f; }
  void SetStarted(bool b) { started = b; }
  void Rename(std::string s) { label = std::move(s); }
  void Take(Object* o) { taken = o ? o->name() : "none"; }
  void Ping() { ++count; }
  // Makes the members known under the names that scenario text uses, so a name changed here must
  // be changed in the scenario strings as well. The kinds differ on purpose: `spot` is a vector
  // and `button` a component reference, both of which `expect field` has to refuse.
  static void bind() {
    Bind<ScenarioProbe>("ScenarioProbe")
        .instance(&ScenarioProbe::instance)
        .classField("herd", &ScenarioProbe::herd)
        .field("count", &ScenarioProbe::count)
        .field("speed", &ScenarioProbe::speed)
        .field("started", &ScenarioProbe::started)
        .field("speedAtStart", &ScenarioProbe::speedAtStart)
        .field("label", &ScenarioProbe::label)
        .field("mood", &ScenarioProbe::mood)
        .field("spot", &ScenarioProbe::spot)
        .field("scores", &ScenarioProbe::scores)
        .field("items", &ScenarioProbe::items)
        .field("button", &ScenarioProbe::button)
        .field("frames", &ScenarioProbe::frames)
        .method("Add", &ScenarioProbe::Add)
        .method("Scale", &ScenarioProbe::Scale)
        .method("SetStarted", &ScenarioProbe::SetStarted)
        .method("Rename", &ScenarioProbe::Rename)
        .method("Take", &ScenarioProbe::Take)
        .method("Ping", &ScenarioProbe::Ping);
  }
};
Ref<ScenarioProbe> ScenarioProbe::instance;
int ScenarioProbe::herd = 3;

// An ad network whose full-screen ad is on screen when the test says so.
class ScreenAd : public AdNetwork {
 public:
  bool showing = false;
  std::string lastPlacement;
  bool setPlacementMode(const std::string& p, AdFillMode) override {
    // Keeps the placement but drops the mode, so a test can check which placement an `ads` command
    // reached and not what it asked for.
    lastPlacement = p;
    return true;
  }
  void setUnitMode(const std::string&, AdFillMode) override {}
  void setLatency(double) override {}
  void setShowSeconds(double) override {}
  void setViewerEarns(bool) override {}
  // The tests set `showing` directly. While it is true, the runner ignores `press` and `down`, as
  // the ad would cover the controls.
  bool fullScreenShowing() const override { return showing; }
  void closeFullScreen() override { showing = false; }
  std::string fullScreenKind() const override { return showing ? "interstitial" : ""; }
  double fullScreenSecondsLeft() const override { return 0; }
  void setNoFill(bool) override {}
  std::vector<AdBannerState> banners() const override { return {}; }
  void setContentDir(const std::string&) override {}
};

// A small scene built in code: two probes, a button, a press area and items.
class ScenarioPlay : public ::testing::Test {
 protected:
  void SetUp() override {
    registerPlatformTypes();
    registerGameTypes();
    // Static because the registry is global to the process, while SetUp runs again for each test.
    // The probe is thus bound once, however many tests use the fixture.
    static bool bound = false;
    if (!bound) {
      ScenarioProbe::bind();
      bound = true;
    }
    // The root begins inactive and is switched on as the last step, when its children, labels and
    // references are complete. No frame is stepped here, so onStart has not run when a test begins
    // to play its scenario.
    Object& root = engine.createObject("Root", nullptr, false);
    Object& a = engine.createObject("ProbeA", &root);
    // ProbeA is made before ProbeB, and the tests depend on that order: with no registered
    // instance, `@ScenarioProbe` means the first live probe, which is this one.
    first = &a.add<ScenarioProbe>();
    Object& b = engine.createObject("ProbeB", &root);
    second = &b.add<ScenarioProbe>();
    second->label = "second";
    Object& btn = engine.createObject("Go", &root);
    button = &btn.add<Button>();
    button->addListener([this] { ++clicks; });
    Object& pad = engine.createObject("Pad", &root);
    area = &pad.add<PressArea>();
    Object& item = engine.createObject("Item", &root);
    item.setPosition({1, 2, 3});
    // The second element is left empty on purpose. It lets the tests see that an empty reference
    // reads as hidden, and that `expect shown` on it fails with a message naming the element.
    first->items = {Ref<Object>(&item), Ref<Object>()};
    first->button = Ref<Button>(button);
    root.setActive(true);
  }
  void TearDown() override { ScenarioProbe::instance.reset(); }

  // Plays `text` as a scenario started before the first frame.
  ScenarioRunner::Outcome play(const std::string& text, std::string* message = nullptr) {
    // May be called several times in one test. Each call has a new runner, whose passed and failed
    // counts begin at zero, but the engine, its frame count, its objects and the clicks go on from
    // the call before.
    scenario = parseScenario(text, "t.scn");
    ScenarioHost host;
    host.step = [this] {
      // The fixed step of 1/60 s makes times countable in frames: a timeout of 2 s is 120 frames.
      engine.step(1.0 / 60);
      return true;
    };
    runner = std::make_unique<ScenarioRunner>(engine, trace, scenario, host);
    // runSetup plays the commands that come before time passes. If one of them fails, the rest is
    // not played and that outcome is returned; the runner stays available, so the test can still
    // ask for its message and counts.
    auto out = runner->runSetup();
    if (out == ScenarioRunner::Outcome::Done) out = runner->runRest();
    if (message) *message = runner->message();
    return out;
  }

  // Declared before `trace`, which takes the engine in its constructor. Members are built in this
  // order and destroyed in reverse, so the trace never outlasts the engine it refers to.
  Engine engine;
  TraceLog trace{engine};
  // The pointers from here to `area` do not own what they point to; the objects belong to the
  // engine. After a test has destroyed one, its pointer may only be compared with another, not
  // followed.
  ScenarioProbe* first = nullptr;
  ScenarioProbe* second = nullptr;
  Button* button = nullptr;
  PressArea* area = nullptr;
  int clicks = 0;
  Scenario scenario;
  std::unique_ptr<ScenarioRunner> runner;
};

using Outcome = ScenarioRunner::Outcome;

// The commands before the first wait run after the objects exist and before
// any of them starts, so they shape the start.
TEST_F(ScenarioPlay, SetUpCommandsRunBeforeAnyStart) {
  trace.attach(nullptr);
  ASSERT_EQ(play("expect field @ScenarioProbe.started false\n"
                 "setfield @ScenarioProbe.speed 3\n"
                 "wait 0.02\n"
                 "expect field @ScenarioProbe.started true\n"
                 "expect field @ScenarioProbe.speedAtStart 3\n"),
            Outcome::Done)
      << runner->message();
  // Only the three `expect` lines are counted as passed; `setfield` and `wait` add nothing.
  EXPECT_EQ(runner->passed(), 3);
}

TEST_F(ScenarioPlay, ClassPrefersTheRegisteredInstanceWhileItLives) {
  ScenarioRunner::Target t;
  std::string why;
  // An empty scenario plays no command and no frame. It is here to create the runner, whose
  // resolve the test then calls directly.
  play("");
  ScenarioRef r;
  ASSERT_TRUE(parseScenarioRef("@ScenarioProbe", r, why));
  ASSERT_TRUE(runner->resolve(r, t, why)) << why;
  EXPECT_EQ(t.component, first);  // no instance registered: the first live one
  ScenarioProbe::instance = Ref<ScenarioProbe>(second);
  ASSERT_TRUE(runner->resolve(r, t, why)) << why;
  EXPECT_EQ(t.component, second);
  engine.destroy(&second->object());
  engine.step(1.0 / 60);
  // The registered instance was the second probe and is now gone. The reference falls back to the
  // first live probe instead of failing, and only when that one is destroyed too does resolve
  // report that none is left.
  ASSERT_TRUE(runner->resolve(r, t, why)) << why;
  EXPECT_EQ(t.component, first);
  engine.destroy(&first->object());
  engine.step(1.0 / 60);
  EXPECT_FALSE(runner->resolve(r, t, why));
  EXPECT_EQ(why, "no live ScenarioProbe");
}

TEST_F(ScenarioPlay, FieldsOfEveryScalarKindAndReferences) {
  // The item stands at 1 2 3, and `inside` looks at X and Z only. For corners 2 4 and 0 2, X 1
  // lies within 0..2 and Z 3 within 2..4. For 1 3 and 5 5 the item is exactly on a corner. The
  // speed is 1, so matching 1.00001 shows that floats are compared with a small tolerance.
  ASSERT_EQ(play("setfield @ScenarioProbe.mood Angry\n"
                 "expect field @ScenarioProbe.mood Angry\n"
                 "setfield @ScenarioProbe.label \"a b\"\n"
                 "expect field @ScenarioProbe.label \"a b\"\n"
                 "setfield @ScenarioProbe.scores[1] 25\n"
                 "expect field @ScenarioProbe.scores[1] 25\n"
                 "setfield @ScenarioProbe.started true\n"
                 "expect field @ScenarioProbe.started 1\n"
                 "expect field @ScenarioProbe.speed 1.00001\n"
                 "expect near @ScenarioProbe.items[0] 1 2 3\n"
                 // An area of the ground: corners in either order, its edge inside.
                 "expect inside @ScenarioProbe.items[0] 2 4 0 2\n"
                 "expect inside name:Item 1 3 5 5\n"
                 "expect hidden @ScenarioProbe.items[1]\n"
                 "expect interactable @ScenarioProbe.button\n"
                 "expect shown @ScenarioProbe.button\n"),
            Outcome::Done)
      << runner->message();
  EXPECT_EQ(first->mood, Mood::Angry);
  EXPECT_EQ(first->label, "a b");
  EXPECT_EQ(first->scores[1], 25);
}

// A class-level value reads and writes like a field, with or without a live
// behaviour of its class.
TEST_F(ScenarioPlay, ClassLevelValuesAreFieldsWithoutAnInstance) {
  // Set again here because `herd` is static and keeps whatever an earlier test wrote; the last
  // line of this test restores it for the same reason.
  ScenarioProbe::herd = 3;
  ASSERT_EQ(play("expect field @ScenarioProbe.herd 3\nsetfield @ScenarioProbe.herd 7\n"), Outcome::Done)
      << runner->message();
  EXPECT_EQ(ScenarioProbe::herd, 7);
  // Destroys the root and with it both probes. What follows can therefore succeed only if the
  // class-level value is reached through the class and not through a live behaviour.
  engine.destroy(first->object().parent());
  engine.step(1.0 / 60);
  ASSERT_EQ(play("expect field @ScenarioProbe.herd 7\nsetfield @ScenarioProbe.herd 2\n"
                 "expect field @ScenarioProbe.herd 2\n"),
            Outcome::Done)
      << runner->message();
  EXPECT_EQ(ScenarioProbe::herd, 2);
  std::string message;
  EXPECT_EQ(play("expect field @ScenarioProbe.herd 5\n", &message), Outcome::Failed);
  EXPECT_EQ(message, "expect failed: 1: field @ScenarioProbe.herd 5: found 2");
  for (const char* bad : {"setfield @ScenarioProbe.herd many", "expect field @ScenarioProbe.herd[0] 1",
                          "expect shown @ScenarioProbe.herd"})
    EXPECT_THROW(checkScenarioNames(parseScenario(bad, "t.scn")), ScenarioError) << bad;
  ScenarioProbe::herd = 3;
}

TEST_F(ScenarioPlay, CallConvertsTheArgumentToTheOperationsKind) {
  // None of these commands passes time, so no probe has started and the results come from the
  // calls alone: 0 + 4 for the count and 1 * 2.5 for the speed.
  ASSERT_EQ(play("call @ScenarioProbe.Add 4\n"
                 "call @ScenarioProbe.Scale 2.5\n"
                 "call @ScenarioProbe.SetStarted false\n"
                 "call @ScenarioProbe.Rename \"big barn\"\n"
                 "call @ScenarioProbe.Take name:Item\n"
                 "call name:ProbeB.Ping\n"),
            Outcome::Done)
      << runner->message();
  EXPECT_EQ(first->count, 4);
  EXPECT_FLOAT_EQ(first->speed, 2.5f);
  EXPECT_FALSE(first->started);
  EXPECT_EQ(first->label, "big barn");
  EXPECT_EQ(first->taken, "Item");
  // `name:ProbeB.Ping` names an object, not a class, so the operation is looked up among that
  // object's components. Only the second probe is counted up; the first one keeps the 4 from Add.
  EXPECT_EQ(second->count, 1);
}

TEST_F(ScenarioPlay, WaitforHoldsAtTheFrameItBecomesTrue) {
  // The 2 at the end is the timeout, 120 frames here. The wait ends as soon as the probe has
  // counted 30 frames, and a `waitfor` that holds counts as one passed check.
  ASSERT_EQ(play("waitfor field @ScenarioProbe.frames 30 2\n"), Outcome::Done) << runner->message();
  EXPECT_EQ(engine.frameCount(), 30u);
  EXPECT_EQ(runner->passed(), 1);
  // A condition that already holds lets no frame pass.
  ASSERT_EQ(play("waitfor field @ScenarioProbe.frames 30\nwait 0\n"), Outcome::Done);
  EXPECT_EQ(engine.frameCount(), 30u);
}

// Failures at run time name the line and what was found or missing.
TEST_F(ScenarioPlay, RuntimeFailuresNameLineAndReference) {
  // "expect failed" is for conditions, `waitfor` included, and "command failed" for commands that
  // could not be carried out. The rows share one scene, so each relies on values that earlier rows
  // leave alone: the calls to Add fail before they add, and the count stays 0. In the row ending
  // in 2.9, the item's Z of 3 is just outside.
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"waitfor shown name:Nowhere 0.5", "expect failed: 1: shown name:Nowhere: after 0.5 s: no object named 'Nowhere'"},
      {"expect field @ScenarioProbe.count 2", "expect failed: 1: field @ScenarioProbe.count 2: found 0"},
      {"expect field @ScenarioProbe.mood Busy", "expect failed: 1: field @ScenarioProbe.mood Busy: found Calm"},
      {"expect interactable name:Item", "expect failed: 1: interactable name:Item: no button on Root/Item"},
      {"expect near name:Item 0 0 0 1", "expect failed: 1: near name:Item 0 0 0 1: found it at 1 2 3"},
      {"expect inside name:Item 2 0 4 9", "expect failed: 1: inside name:Item 2 0 4 9: found it at 1 2 3"},
      {"expect inside name:Item 0 0 9 2.9", "expect failed: 1: inside name:Item 0 0 9 2.9: found it at 1 2 3"},
      {"expect hidden name:Go", "expect failed: 1: hidden name:Go: found shown"},
      {"expect shown @ScenarioProbe.items[1]", "expect failed: 1: shown @ScenarioProbe.items[1]: @ScenarioProbe.items[1] is empty"},
      {"expect shown @ScenarioProbe.items[5]", "expect failed: 1: shown @ScenarioProbe.items[5]: @ScenarioProbe.items[5]: index 5 is outside items (2 elements)"},
      {"press name:Item", "command failed: 1: press name:Item: no button on Root/Item"},
      {"down name:Nowhere", "command failed: 1: down name:Nowhere: no object named 'Nowhere'"},
      {"call name:Item.Ping", "command failed: 1: call name:Item.Ping: no component of Root/Item has an operation named 'Ping'"},
      {"call name:ProbeA.Add", "command failed: 1: call name:ProbeA.Add: ScenarioProbe.Add needs int argument"},
      {"call name:ProbeA.Add many", "command failed: 1: call name:ProbeA.Add many: bad argument 'many' for ScenarioProbe.Add (int)"},
      {"call name:ProbeA.Ping 3", "command failed: 1: call name:ProbeA.Ping 3: ScenarioProbe.Ping takes no argument"},
      {"setfield @ScenarioProbe.scores[9] 1", "command failed: 1: setfield @ScenarioProbe.scores[9] 1: @ScenarioProbe.scores[9]: index 9 is outside scores (2 elements)"},
  };
  for (const auto& c : cases) {
    std::string message;
    EXPECT_EQ(play(c.text, &message), Outcome::Failed) << c.text;
    EXPECT_EQ(message.rfind(c.message, 0), 0u) << c.text << "\n  got: " << message;
    // The count is 1 and not the number of rows so far, because play makes a new runner for each
    // row.
    EXPECT_EQ(runner->failed(), 1) << c.text;
  }
}

// What can be known before the first frame is checked then (exit 2).
TEST_F(ScenarioPlay, NamesAreCheckedBeforeTheRun) {
  // These mistakes are found from the registered classes alone, without running a frame. They
  // cover the class, the field, the index, the field's kind, the value and the operation's
  // argument.
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"press @NoSuchClass", "t.scn:1: no class named 'NoSuchClass'"},
      {"expect field @ScenarioProbe.colour 1", "t.scn:1: class ScenarioProbe has no field 'colour'"},
      {"expect field @ScenarioProbe.scores 1", "t.scn:1: ScenarioProbe.scores is an array: give an element"},
      {"expect field @ScenarioProbe.count[0] 1", "t.scn:1: ScenarioProbe.count is not an array"},
      {"expect shown @ScenarioProbe.count", "t.scn:1: '@ScenarioProbe.count' is a int field, not a reference"},
      {"expect field @ScenarioProbe.button 1", "t.scn:1: '@ScenarioProbe.button' is a component reference field, not an int"},
      {"expect field @ScenarioProbe.spot 1", "t.scn:1: '@ScenarioProbe.spot' is a vector field"},
      {"setfield @ScenarioProbe.count lots", "t.scn:1: 'lots' is not a value of ScenarioProbe.count (int)"},
      {"setfield @ScenarioProbe.mood Sleepy", "t.scn:1: 'Sleepy' is not a value of ScenarioProbe.mood (enum: Calm, Busy, Angry)"},
      {"expect field @ScenarioProbe.started maybe", "t.scn:1: 'maybe' is not a value of ScenarioProbe.started (bool)"},
      {"call @ScenarioProbe.Fly", "t.scn:1: class ScenarioProbe has no operation 'Fly'"},
      {"call @ScenarioProbe.Ping 1", "t.scn:1: ScenarioProbe.Ping takes no argument"},
      {"call @ScenarioProbe.Scale", "t.scn:1: ScenarioProbe.Scale needs float argument"},
      {"call @ScenarioProbe.Scale fast", "t.scn:1: bad argument 'fast' for ScenarioProbe.Scale (float)"},
      {"call @ScenarioProbe.Take Item", "t.scn:1: unknown reference form 'Item'"},
  };
  for (const auto& c : cases) {
    std::string error;
    try {
      checkScenarioNames(parseScenario(c.text, "t.scn"));
    } catch (const ScenarioError& e) {
      error = e.what();
    }
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << "\n  got: " << error;
  }
  // An object's name can only be looked up in a running scene. `name:Item` and even
  // `name:Anything` therefore pass this check; a missing object is reported when the command runs.
  EXPECT_NO_THROW(checkScenarioNames(parseScenario(
      "setfield @ScenarioProbe.mood Busy\ncall @ScenarioProbe.Take name:Item\npress name:Anything\n", "t.scn")));
}

TEST_F(ScenarioPlay, TapsAreIgnoredWhileAFullScreenAdShows) {
  ScreenAd ad;
  // The engine keeps a plain pointer to this local object, while the engine itself belongs to the
  // fixture and lives longer. That is why the pointer is set back to null before the test ends.
  engine.ads = &ad;
  ad.showing = true;
  // An ignored tap is not a failure, so the outcome is still Done. `call name:Go.Click` runs the
  // button's operation directly, without a tap, and gets through although the ad is showing.
  ASSERT_EQ(play("press name:Go\ndown name:Pad\nmark ad\ncall name:Go.Click\n"), Outcome::Done);
  EXPECT_EQ(clicks, 1);  // only the call
  EXPECT_FALSE(area->pressed());
  ad.showing = false;
  ASSERT_EQ(play("press name:Go\ndown name:Pad\nexpect traced press \"name:Pad down clicked\"\n"), Outcome::Done)
      << runner->message();
  EXPECT_EQ(clicks, 2);
  EXPECT_TRUE(area->pressed());
  ASSERT_EQ(play("ads interstitial nofill\n"), Outcome::Done);
  EXPECT_EQ(ad.lastPlacement, "interstitial");
  engine.ads = nullptr;
}

TEST_F(ScenarioPlay, HiddenOrLockedControlsIgnoreTaps) {
  button->interactable = false;
  ASSERT_EQ(play("press name:Go\nexpect traced press \"name:Go ignored (not interactable)\"\n"), Outcome::Done)
      << runner->message();
  // Made interactable again before the button is hidden, so that being hidden is the one reason
  // left for ignoring the second tap.
  button->interactable = true;
  button->object().setActive(false);
  ASSERT_EQ(play("press name:Go\nexpect traced press \"name:Go ignored (hidden)\"\n"), Outcome::Done)
      << runner->message();
  EXPECT_EQ(clicks, 0);
}

// Without an ad network or analytics service the commands are traced as
// unsupported and the run goes on.
TEST_F(ScenarioPlay, MissingServicesAreTracedAsUnsupported) {
  ASSERT_EQ(engine.ads, nullptr);
  // The commands without a service behind them do not count as failed either. A scenario that sets
  // up ads or analytics can thus also be played in a build that has neither.
  ASSERT_EQ(play("ads banner fill\nads latency 1\nanalytics fail\n"
                 "expect traced unsupported \"ads banner fill: this build has no test ad network\"\n"
                 "expect traced unsupported \"analytics fail: this build has no analytics service\"\n"),
            Outcome::Done)
      << runner->message();
  EXPECT_EQ(runner->failed(), 0);
}

TEST_F(ScenarioPlay, ExpectAfterAMarkSeesOnlyLaterRecords) {
  // The first press leaves a `clicked` record, but it lies before the mark, so `not-traced` holds.
  // The press after the mark leaves a record that the last line can see. Without the mark the
  // first record would make `not-traced` fail.
  ASSERT_EQ(play("press name:Go\nmark later\nexpect not-traced press \"name:Go\"\npress name:Go\n"
                 "expect traced press \"name:Go clicked\"\n"),
            Outcome::Done)
      << runner->message();
}

// A scene's controller that wires its button and sets a field at start-up,
// as the menu controller does.
class SceneWirer : public Behaviour {
 public:
  Ref<Button> button;
  bool wired = false;
  int clicks = 0, frames = 0;
  void onStart() override {
    wired = true;
    // The listener is added at start and not before, so a click counted in `clicks` proves that
    // the scene had started when the button was pressed.
    if (button) button->addListener([this] { ++clicks; });
  }
  void onFrame() override { ++frames; }
  static void bind() {
    Bind<SceneWirer>("SceneWirer")
        .field("button", &SceneWirer::button)
        .field("wired", &SceneWirer::wired)
        .field("clicks", &SceneWirer::clicks)
        .field("frames", &SceneWirer::frames);
  }
};

// Scene 1 ("Yard") is a wired button and an unwired one, loaded at the end of the first frame.
class ScenarioSceneStart : public ScenarioPlay {
 protected:
  void SetUp() override {
    ScenarioPlay::SetUp();
    static bool bound = false;
    if (!bound) {
      SceneWirer::bind();
      bound = true;
    }
    engine.setSceneTable({{"Lane", ""}, {"Yard", ""}});
    // Builds the scenes in code. Index 1 gets its objects, any other index stays empty. The wirer
    // receives its button right after it is added, which is in time because it reads the reference
    // only in onStart.
    engine.setSceneBuilder([](Engine& e, int index, const SceneEntry&) {
      if (index != 1) return;
      Object& start = e.createObject("Start");
      Button& b = start.add<Button>();
      e.createObject("Idle").add<Button>();
      e.createObject("Wirer").add<SceneWirer>().button = Ref<Button>(&b);
    });
    engine.loadScene(1);
  }
};

// A command after `waitfor scene` meets the scene as a player's first tap
// would: started (buttons wired, start-up fields set), not yet updated.
TEST_F(ScenarioSceneStart, WaitforSceneHoldsOnceItsObjectsHaveStarted) {
  // At 1/60 s a step, `wait 0.05` is three frames. The `frames` field reads 0 before the wait
  // because the scene's first update is still to come, and 4 after it: that update and three more.
  // The last line shows that a scene can also be awaited by index and that a running one holds at
  // once.
  ASSERT_EQ(play("waitfor scene Yard 1\n"
                 "expect field @SceneWirer.wired true\n"
                 "expect field @SceneWirer.frames 0\n"
                 "press name:Start\n"
                 "expect traced press \"name:Start clicked\"\n"
                 "expect field @SceneWirer.clicks 1\n"
                 "wait 0.05\n"
                 "expect field @SceneWirer.frames 4\n"
                 "waitfor scene 1\n"),
            Outcome::Done)
      << runner->message();
  // Loaded in frame 1, started in frame 2 (whose update follows the commands), then three frames.
  EXPECT_EQ(engine.frameCount(), 5u);
}

TEST_F(ScenarioSceneStart, ALoadedSceneIsNotYetTheSceneUntilItStarts) {
  std::string message;
  // The wait covers one frame. Yard is loaded at the end of it and would start in the next, so
  // `expect scene` finds it loaded but does not accept it yet. The 2 in the message is the
  // scenario's own line number.
  ASSERT_EQ(play("wait 0.0167\nexpect scene Yard\n", &message), Outcome::Failed);
  EXPECT_EQ(message, "expect failed: 2: scene Yard: found scene 1 Yard, not started yet");
}

TEST_F(ScenarioSceneStart, APressOnAButtonNothingListensToIsNotAClick) {
  // Nothing adds a listener to Idle, neither the scene builder nor SceneWirer. The press is traced
  // with its reason, so a button that was never wired cannot pass for one that works.
  ASSERT_EQ(play("waitfor scene Yard 1\npress name:Idle\n"
                 "expect traced press \"name:Idle ignored (no handler)\"\n"
                 "expect not-traced press \"name:Idle clicked\"\n"),
            Outcome::Done)
      << runner->message();
}

// The current vehicle of a gameplay controller, built in code.
class ScenarioVehicle : public ScenarioPlay {
 protected:
  void SetUp() override {
    ScenarioPlay::SetUp();
    // The controller class is looked up by name in the registry. If the class or its vehicle field
    // is not there, the tests of this fixture are skipped, not failed.
    const TypeInfo* gm = Registry::global().find("GameManager");
    field = gm ? gm->findField("currentPlayerOperatedVehicle") : nullptr;
    if (!field) GTEST_SKIP() << "no gameplay controller with a player vehicle in this build";
    Object& holder = engine.createObject("Controller", nullptr, false);  // never shown: no hooks run
    controller = &holder.addComponent(gm->factory());
    // Inactive until the body, the collider and the controller are all in place. The local `car`
    // is the object and hides the member of the same name, which is the CarController; hence
    // `this->car` below.
    Object& car = engine.createObject("Car", nullptr, false);
    car.add<RigidBody>();
    car.add<BoxCollider>();
    this->car = &car.add<CarController>();
    Object& cart = engine.createObject("Cart", nullptr, false);
    // The cart has a press area but no CarController. It stands for a vehicle driven by buttons,
    // which `goto` and `drive` cannot steer.
    cart.add<PressArea>();
    this->cart = &cart;
    Object& goal = engine.createObject("Goal");
    goal.setPosition({0, 0, 15});
    Object& far = engine.createObject("Far");
    far.setPosition({0, 0, 500});
    car.setActive(true);
    cart.setActive(true);
  }
  // Makes `vehicle` the one that `$vehicle` refers to, by writing the controller's reference field
  // through the registry. Until a test calls this, the field is empty.
  void drive(Object* vehicle) { field->setRef(*controller, 0, vehicle); }

  const FieldInfo* field = nullptr;
  Component* controller = nullptr;
  CarController* car = nullptr;
  Object* cart = nullptr;
};

TEST_F(ScenarioVehicle, GotoSteersTheCarToItsGoal) {
  drive(&car->object());
  ASSERT_EQ(play("goto name:Goal 20\nexpect traced goto \"name:Goal reached\"\n"), Outcome::Done)
      << runner->message();
  Vec3 p = car->object().position();
  // Distance on the ground only, with height left out, to the goal at X 0 and Z 15. The brake is
  // still fully on after the command has ended, so the car does not go on driving past the goal.
  EXPECT_LE(std::hypot(p.x, p.z - 15), 2.01f);
  EXPECT_EQ(car->input.brake, 1.0f);
}

TEST_F(ScenarioVehicle, GotoFailsAfterItsTimeout) {
  drive(&car->object());
  std::string message;
  ASSERT_EQ(play("goto name:Far 2\n", &message), Outcome::Failed);
  EXPECT_EQ(message.rfind("command failed: 1: goto name:Far 2: not reached after 2 s;", 0), 0u) << message;
  // Two seconds at 60 frames each: the command gives up at its timeout and not earlier or later.
  // Far is 500 away, out of reach in that time.
  EXPECT_EQ(engine.frameCount(), 120u);
}

TEST_F(ScenarioVehicle, ButtonDrivenVehiclesAreUnsupportedForNow) {
  drive(cart);
  // Neither command fails or waits. Each is traced as unsupported with the vehicle's name, and the
  // frame count of 0 shows that `goto` did not use up its timeout first.
  ASSERT_EQ(play("goto name:Goal\ndrive 1 0\nexpect traced unsupported \"goto name:Goal: the vehicle Cart\"\n"
                 "expect traced unsupported \"drive 1 0: the vehicle Cart\"\n"),
            Outcome::Done)
      << runner->message();
  EXPECT_EQ(engine.frameCount(), 0u);
}

TEST_F(ScenarioVehicle, NoVehicleFailsCommandsAndReadsAsHidden) {
  std::string message;
  ASSERT_EQ(play("expect hidden $vehicle\nteleport name:Goal\n", &message), Outcome::Failed);
  EXPECT_EQ(message, "command failed: 2: teleport name:Goal: $vehicle: GameManager.currentPlayerOperatedVehicle is empty");
}

TEST_F(ScenarioVehicle, DriveHoldsTheInputsAndTeleportPlacesTheCar) {
  drive(&car->object());
  Object& ui = engine.createObject("DrivingUI");
  DrivingUI& d = ui.add<DrivingUI>();
  ASSERT_EQ(play("drive 0.5 -0.25\nwait 0.5\nteleport name:Far\n"), Outcome::Done) << runner->message();
  EXPECT_TRUE(d.scenarioDriving);
  // The inputs still have the values from `drive` after half a second of frames and a teleport, so
  // they are held and not applied for a single frame.
  EXPECT_FLOAT_EQ(car->input.throttle, 0.5f);
  EXPECT_FLOAT_EQ(car->input.steer, -0.25f);
  // Compared exactly, which works because no frame follows the teleport and physics has not moved
  // the car again. The teleport also clears the velocity, so the speed gained while driving is not
  // carried to the new place.
  EXPECT_EQ(car->object().position(), (Vec3{0, 0, 500}));
  EXPECT_EQ(car->object().get<RigidBody>()->velocity, Vec3{});
}

}  // namespace
