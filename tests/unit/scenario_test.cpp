// Scenario files: splitting words, references, and a table of good and bad
// lines with what each parses to or the error it must name.
#include <gtest/gtest.h>

#include "app/scenario.h"

using namespace farm;

namespace {

using Cmd = ScenarioCommand;
using Cond = ScenarioCondition;
using Form = ScenarioRef::Form;

std::string parseError(const std::string& text) {
  try {
    parseScenario(text, "t.scn");
  } catch (const ScenarioError& e) {
    return e.what();
  }
  return "";
}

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
  for (const auto& c : cases) {
    std::vector<std::string> words;
    std::string error;
    EXPECT_TRUE(splitScenarioWords(c.line, words, error)) << c.line << ": " << error;
    EXPECT_EQ(words, c.words) << c.line;
  }
  for (const char* bad : {"mark \"open", "mark \"a\"b", "mark a\"b\""}) {
    std::vector<std::string> words;
    std::string error;
    EXPECT_FALSE(splitScenarioWords(bad, words, error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
  }
}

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
  for (const char* bad : {"Play", "@", "@1Game", "@Game.", "@Game.f[", "@Game.f[]", "@Game.f[-1]",
                          "@Game.f[x]", "@Game.f[1]x", "@Game.a.b", "$car", "tag:", "name:", "path:",
                          "path:/A", "path:A//B", "path:A/", "#id"}) {
    ScenarioRef r;
    std::string error;
    EXPECT_FALSE(parseScenarioRef(bad, r, error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
  }
}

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
  EXPECT_EQ(c.cond.text, "text @GameManager.ploughBarStatusText \"3 / 5\"");

  // near's optional tolerance is taken before the timeout.
  c = parseOne("waitfor near $vehicle 1 2 3");
  EXPECT_DOUBLE_EQ(c.cond.tol, 0.01);
  EXPECT_DOUBLE_EQ(c.seconds, kWaitForTimeout);
  c = parseOne("waitfor near $vehicle 1 2 3 0.5");
  EXPECT_DOUBLE_EQ(c.cond.tol, 0.5);
  EXPECT_DOUBLE_EQ(c.seconds, kWaitForTimeout);
  c = parseOne("waitfor near $vehicle 1 -2 3e1 0.5 9");
  EXPECT_DOUBLE_EQ(c.cond.y, -2);
  EXPECT_DOUBLE_EQ(c.cond.z, 30);
  EXPECT_DOUBLE_EQ(c.seconds, 9);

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

  c = parseOne("call @GameManager.AddSackBag");
  EXPECT_EQ(c.ref.form, Form::Class);
  EXPECT_EQ(c.key, "AddSackBag");
  EXPECT_FALSE(c.hasArg);
  c = parseOne("call @MainMenuManager.panels[2].SetActive true");
  EXPECT_EQ(c.ref.form, Form::ClassField);
  EXPECT_EQ(c.ref.index, 2);
  EXPECT_EQ(c.key, "SetActive");
  EXPECT_EQ(c.value, "true");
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
