// Bad scene and prefab files through the farm executable: each is refused
// with exit code 3 and one message "FILE: OBJECT/PATH: FIELD: what", never a
// crash and never half a scene.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <map>

#include "farm_process.h"

using namespace farmtest;

namespace {

using Files = std::map<std::string, std::string>;  // path under the content folder -> text

// The scene table most cases share: one scene whose file name is relative to scenes/, so
// "farm.json" here means scenes/farm.json in the expected messages. Cases that break the table
// itself write their own instead.
const char* kTable = R"({"scenes": [{"name": "Farm", "file": "farm.json"}]})";

// The farm scene with `objects` as its object list.
Files scene(const std::string& objects, Files more = {}) {
  // emplace leaves a key that is already present alone, so a scenes.json or farm.json passed in
  // `more` would win over the ones added here. The usual extras are prefab files.
  more.emplace("scenes/scenes.json", kTable);
  // `objects` is pasted in as raw text, not parsed, so it may hold several objects separated by
  // commas, and even bytes that are not valid JSON. R"({"id": "barn"}, {"id": "barn"})" becomes a
  // list of two.
  more.emplace("scenes/farm.json", "{\"objects\": [" + objects + "]}");
  return more;
}

// Wraps one leaf in `depth` objects, each the only child of the one around it. Depth 2 gives n,
// holding n, holding leaf. The text is put together by loops, first all the openings and then as
// many "]}" closings, so a depth of 100000 costs the test itself no call stack.
std::string nestedChildren(int depth) {
  std::string s;
  for (int i = 0; i < depth; ++i) s += R"({"name": "n", "children": [)";
  s += R"({"name": "leaf"})";
  for (int i = 0; i < depth; ++i) s += "]}";
  return s;
}

// One refused content folder and what the game must say about it. It stays an aggregate so that a
// case can leave out `also`, which is then empty. `name` becomes part of the test's name, so it
// must be unique and made of letters, digits and underscores.
struct BadContent {
  const char* name;
  Files files;
  std::string message;  // the start of the one message
  std::string also;     // text it must contain further on ("" for none)
};

// gtest prints a parameter through this operator when it lists or reports a case; without it the
// output would be a dump of the struct's bytes.
std::ostream& operator<<(std::ostream& o, const BadContent& c) { return o << c.name; }

// Indents the lines of a run's error output for a failure message. It filters nothing, so
// unexpected lines show up beside the content message.
std::string contentErrors(const std::string& err) {
  std::string s;
  for (const auto& l : lines(err)) s += "  " + l + "\n";
  return s;
}

// The largest scene the format allows (a grid of a million cells) fits well
// within this; a file that asks for more must be refused long before.
Child::Options capped() {
  Child::Options o;
  // Handed to the child process only, not to the test. The cases that lean on it are the grids and
  // the deep nesting, where a short file describes far more objects than it has bytes.
  o.memoryLimitMb = 3072;
  return o;
}

// Holds no state of its own: it names the suite and ties it to BadContent. Each case makes its own
// scratch folder in the test body, so cases cannot see each other's files.
class RefusedContent : public ::testing::TestWithParam<BadContent> {};

TEST_P(RefusedContent, ExitsThreeWithOneMessageNamingFileObjectAndField) {
  ScratchDir dir("content");
  // The scratch folder is itself the content folder; the data folder and the trace are put beside
  // scenes/ and prefabs/ in it.
  for (const auto& [rel, text] : GetParam().files) writeFile(dir / rel, text);
  Finished f = runFarm({"--headless", "--until", "1", "--content", dir.path().string(), "--data-dir",
                        (dir / "data").string(), "--trace", (dir / "trace.jsonl").string()},
                       120, capped());
  // Stops here on a wrong exit code, since the checks below only mean something for a run that was
  // refused.
  ASSERT_EQ(f.exitCode, 3) << f.how() << "\n" << f.err;
  auto errs = lines(f.err);
  // Must be an ASSERT: errs[0] is read right after, and an empty list would be read out of bounds.
  ASSERT_EQ(errs.size(), 1u) << "one message, found:\n" << contentErrors(f.err);
  // rfind with position 0 can only match at the very start, so this is a prefix test. What follows
  // the prefix, such as the JSON parser's own wording, is left open.
  EXPECT_EQ(errs[0].rfind(GetParam().message, 0), 0u) << errs[0];
  if (!GetParam().also.empty()) {
    EXPECT_NE(errs[0].find(GetParam().also), std::string::npos) << errs[0];
  }
  // Nothing of the refused scene ever ran.
  for (const auto& l : lines(readFile(dir / "trace.jsonl"))) {
    // The `false` turns exceptions off, so a line that is not JSON gives a discarded value instead
    // of throwing from parse.
    auto j = nlohmann::json::parse(l, nullptr, false);
    // Other kinds of record are allowed in the trace; only a "scene" record would show that the
    // scene had been loaded.
    EXPECT_NE(j.value("kind", ""), "scene") << l;
  }
}

// Prefab a holds b and b holds a, so the cycle closes on the second mention of a, inside b's file.
// That is why the expected message names prefabs/b.json and the path A/B/a: object names for the
// prefabs already entered, and the id for the reference that was refused.
const std::string kPrefabA = R"({"object": {"name": "A", "children": [{"id": "b", "prefab": "b"}]}})";
const std::string kPrefabB = R"({"object": {"name": "B", "children": [{"id": "a", "prefab": "a"}]}})";
// A valid object with an id and a Text but no children. "#sign/board" therefore finds the id and
// must fail on the child path alone.
const std::string kSign = R"({"id": "sign", "name": "Sign", "components": [{"type": "Text", "fields": {"text": "hi"}}]})";

// In the expected messages "-" fills the object or field slot when the fault belongs to neither. A
// path uses an object's name, or its id when it has no name, and a fault inside a prefab names the
// prefab's file but the path as placed in the scene: "Sack 1/Label", not "Sack/Label". The grid
// limit is 1000000 cells: 2000 x 1000 is over it in one grid, while GridsOfHugeGrids uses two of
// exactly 1000 x 1000, each allowed alone, that would multiply to 10^12 cells.
INSTANTIATE_TEST_SUITE_P(
    Files, RefusedContent,
    ::testing::Values(
        // Broken files.
        BadContent{"TruncatedJson", {{"scenes/scenes.json", kTable}, {"scenes/farm.json", R"({"objects": [{"id": "barn", "na)"}},
                   "scenes/farm.json: -: -: not valid JSON: ", "line 1"},
        BadContent{"EmptyFile", {{"scenes/scenes.json", kTable}, {"scenes/farm.json", ""}},
                   "scenes/farm.json: -: -: not valid JSON: "},
        BadContent{"InvalidUtf8", scene("{\"name\": \"Ba\xff\xfern\"}"), "scenes/farm.json: -: -: not valid JSON: "},
        BadContent{"NumberBeyondDouble", scene(R"({"name": "Barn", "transform": {"position": [1e400, 0, 0]}})"),
                   "scenes/farm.json: -: -: "},
        BadContent{"NotASceneFile", {{"scenes/scenes.json", kTable}, {"scenes/farm.json", "[1, 2, 3]"}},
                   "scenes/farm.json: -: -: a scene file is {\"objects\": [...]}"},
        BadContent{"ObjectsNotAList", {{"scenes/scenes.json", kTable}, {"scenes/farm.json", R"({"objects": {}})"}},
                   "scenes/farm.json: -: objects: expected an array"},
        BadContent{"MissingSceneFile", {{"scenes/scenes.json", kTable}}, "scenes/farm.json: -: -: cannot read the file"},
        BadContent{"SceneFileIsAFolder", {{"scenes/scenes.json", kTable}, {"scenes/farm.json/x", "{}"}},
                   "scenes/farm.json: -: -: "},
        BadContent{"BrokenSceneTable", {{"scenes/scenes.json", R"({"scenes": [{"name": "Farm", "file": )"}},
                   "scenes/scenes.json: -: -: not valid JSON: "},
        BadContent{"SceneTableLeavingItsFolder",
                   {{"scenes/scenes.json", R"({"scenes": [{"name": "Farm", "file": "../farm.json"}]})"}},
                   "scenes/scenes.json: -: scenes[0].file: "},
        // Wrong types.
        BadContent{"ActiveNotABool", scene(R"({"name": "Barn", "active": "yes"})"),
                   "scenes/farm.json: Barn: active: expected true or false, found the string \"yes\""},
        BadContent{"PositionWithText", scene(R"({"name": "Barn", "transform": {"position": [1, "x", 3]}})"),
                   "scenes/farm.json: Barn: transform.position: expected numbers"},
        BadContent{"FieldOfTheWrongType",
                   scene(R"({"name": "Sign", "components": [{"type": "Text", "fields": {"fontSize": "big"}}]})"),
                   "scenes/farm.json: Sign: Text.fontSize: expected a number, found the string \"big\""},
        BadContent{"IntegerTooLarge",
                   scene(R"({"name": "Splash", "components": [{"type": "SplashScreenScript", "fields": {"loadingTime": 1e12}}]})"),
                   "scenes/farm.json: Splash: SplashScreenScript.loadingTime: expected an integer"},
        BadContent{"UnknownEnumName", scene(R"({"name": "Barn", "mesh": {"shape": "cube"}})"),
                   "scenes/farm.json: Barn: mesh.shape: unknown enum name 'cube'"},
        BadContent{"ChildOfAChildNotAnObject", scene(R"({"name": "Barn", "children": [{"name": "Loft", "children": [7]}]})"),
                   "scenes/farm.json: Barn/Loft: -: an object is {...}, found the number 7"},
        // Unknown names.
        BadContent{"UnknownKey", scene(R"({"name": "Barn", "colour": [1, 0, 0]})"),
                   "scenes/farm.json: Barn: colour: unknown key"},
        BadContent{"UnknownType", scene(R"({"name": "Barn", "components": [{"type": "Tractr"}]})"),
                   "scenes/farm.json: Barn: components[0].type: unknown type 'Tractr'"},
        BadContent{"UnknownField",
                   scene(R"({"name": "Sign", "components": [{"type": "Text", "fields": {"colour": [1, 0, 0]}}]})"),
                   "scenes/farm.json: Sign: Text.colour: unknown field of Text"},
        BadContent{"BindingToAnUnknownOperation",
                   scene(R"({"id": "menu", "name": "Menu", "components": [{"type": "SplashScreenScript"}]},
                            {"name": "Play", "components": [{"type": "Button", "onClick": [{"target": "#menu", "call": "Fly"}]}]})"),
                   "scenes/farm.json: Play: Button.onClick[0].call: no component on '#menu'"},
        // References.
        BadContent{"DanglingReference",
                   scene(R"({"name": "Fps", "components": [{"type": "FPS_COUNTE", "fields": {"m_Text": "#nowhere"}}]})"),
                   "scenes/farm.json: Fps: FPS_COUNTE.m_Text: dangling reference '#nowhere'"},
        BadContent{"DanglingChildPath",
                   scene(kSign + R"(, {"name": "Fps", "components": [{"type": "FPS_COUNTE", "fields": {"m_Text": "#sign/board"}}]})"),
                   "scenes/farm.json: Fps: FPS_COUNTE.m_Text: dangling reference '#sign/board'"},
        BadContent{"ReferenceWithoutTheComponent",
                   scene(R"({"id": "barn", "name": "Barn"}, {"name": "Fps", "components": [{"type": "FPS_COUNTE", "fields": {"m_Text": "#barn"}}]})"),
                   "scenes/farm.json: Fps: FPS_COUNTE.m_Text: '#barn' (Barn) has no Text component"},
        BadContent{"DuplicateId", scene(R"({"id": "barn"}, {"id": "barn"})"), "scenes/farm.json: barn: id: duplicate id 'barn'"},
        // Prefabs.
        BadContent{"MissingPrefab", scene(R"({"id": "sack", "prefab": "sack"})"),
                   "scenes/farm.json: sack: prefab: prefab 'sack' not found"},
        BadContent{"PrefabLeavingItsFolder", scene(R"({"id": "x", "prefab": "../scenes/farm"})"),
                   "scenes/farm.json: x: prefab: a prefab is named by a file of prefabs/"},
        BadContent{"PrefabCycle", scene(R"({"id": "a", "prefab": "a"})", {{"prefabs/a.json", kPrefabA}, {"prefabs/b.json", kPrefabB}}),
                   "prefabs/b.json: A/B/a: prefab: prefab reference cycle: a -> b -> a"},
        BadContent{"PrefabContainingItself",
                   scene(R"({"id": "a", "prefab": "a"})",
                         {{"prefabs/a.json", R"({"object": {"name": "A", "children": [{"id": "again", "prefab": "a"}]}})"}}),
                   "prefabs/a.json: A/again: prefab: prefab reference cycle: a -> a"},
        BadContent{"GridOfItsOwnPrefab",
                   scene(R"({"id": "g", "prefab": "g"})",
                         {{"prefabs/g.json", R"({"object": {"name": "G", "grid": {"prefab": "g", "rows": 1, "cols": 1}}})"}}),
                   "prefabs/g.json: G/g 0,0: grid.prefab: prefab reference cycle: g -> g"},
        BadContent{"BrokenPrefab", scene(R"({"id": "sack", "prefab": "sack"})", {{"prefabs/sack.json", R"({"object": {"name": )"}}),
                   "prefabs/sack.json: -: -: not valid JSON: "},
        BadContent{"PrefabNumberBeyondDouble", scene(R"({"id": "sack", "prefab": "sack"})", {{"prefabs/sack.json", R"({"object": {"transform": {"scale": [1e999, 1, 1]}}})"}}),
                   "prefabs/sack.json: -: -: "},
        BadContent{"PrefabOfTheWrongShape", scene(R"({"id": "sack", "prefab": "sack"})", {{"prefabs/sack.json", R"({"objects": []})"}}),
                   "prefabs/sack.json: -: objects: unknown key"},
        BadContent{"FaultInsideAPrefab",
                   scene(R"({"id": "sack", "prefab": "sack", "name": "Sack 1"})",
                         {{"prefabs/sack.json", R"({"object": {"name": "Sack", "children": [{"name": "Label", "components": [{"type": "Text", "fields": {"fontSize": "big"}}]}]}})"}}),
                   "prefabs/sack.json: Sack 1/Label: Text.fontSize: expected a number"},
        // Grids.
        BadContent{"HugeGrid", scene(R"({"name": "Field", "grid": {"prefab": "patch", "rows": 2000, "cols": 1000}})",
                                     {{"prefabs/patch.json", R"({"object": {"name": "patch"}})"}}),
                   "scenes/farm.json: Field: grid: 2000 x 1000 = 2000000 cells is more than 1000000"},
        BadContent{"NegativeGrid", scene(R"({"name": "Field", "grid": {"prefab": "patch", "rows": -1, "cols": 5}})",
                                         {{"prefabs/patch.json", R"({"object": {"name": "patch"}})"}}),
                   "scenes/farm.json: Field: grid: rows and cols must not be negative"},
        BadContent{"GridsOfHugeGrids",
                   scene(R"({"name": "Fields", "grid": {"prefab": "field", "rows": 1000, "cols": 1000}})",
                         {{"prefabs/patch.json", R"({"object": {"name": "patch"}})"},
                          {"prefabs/field.json", R"({"object": {"name": "Field", "grid": {"prefab": "patch", "rows": 1000, "cols": 1000}}})"}}),
                   "prefabs/field.json: Fields/field 0,", "1000000"},
        // Shapes no real scene has.
        BadContent{"ChildrenNestedTooDeep", scene(nestedChildren(100000)), "scenes/farm.json: n/n/n/n/n/n/n/n/", "children"}),
    [](const auto& info) { return std::string(info.param.name); });

// A scene refused in the middle of a run (the splash loading the next one)
// stops the game the same way, and is reported once.
TEST(RefusedContentLater, ASceneRefusedMidRunExitsThreeWithOneMessage) {
  ScratchDir dir("content");
  writeFile(dir / "scenes/scenes.json",
            R"({"scenes": [{"name": "Splash", "file": "splash.json"}, {"name": "Farm", "file": "farm.json"}]})");
  // A loadingTime of 1 lets the splash ask for the next scene well before the run's end at 5.
  writeFile(dir / "scenes/splash.json",
            R"({"objects": [{"name": "Splash", "components": [{"type": "SplashScreenScript", "fields": {"loadingTime": 1}}]}]})");
  // The fault sits in the second object, after a valid one, so a loader that accepted objects one
  // by one would already have taken "Ok" when it met "Barn".
  writeFile(dir / "scenes/farm.json", R"({"objects": [{"name": "Ok"}, {"name": "Barn", "active": "yes"}]})");
  const std::string message = "scenes/farm.json: Barn: active: expected true or false, found the string \"yes\"";
  // Both rounds use the same folders. The trace file of the first round is still there in the
  // second, which reads its records from standard output instead.
  for (bool traceOnStdout : {false, true}) {
    SCOPED_TRACE(traceOnStdout ? "trace on standard output" : "trace in a file");
    const std::string trace = traceOnStdout ? "-" : (dir / "trace.jsonl").string();
    Finished f = runFarm({"--headless", "--until", "5", "--content", dir.path().string(), "--data-dir",
                          (dir / "data").string(), "--trace", trace},
                         60);
    // EXPECT, not ASSERT, so that a failure in one round still lets the other checks and the other
    // round run.
    EXPECT_EQ(f.exitCode, 3) << f.how() << "\n" << f.err;
    int shown = 0;
    // Counts the lines that hold the message, each adding 0 or 1. Unlike the test above, other
    // lines on the error output are accepted, because a scene did run before the refusal.
    for (const auto& l : lines(f.err)) shown += l.find(message) != std::string::npos;
    EXPECT_EQ(shown, 1) << "the message once on the console, found:\n" << contentErrors(f.err);
    const std::string records = traceOnStdout ? f.out : readFile(dir / "trace.jsonl");
    int scenes = 0;
    for (const auto& l : lines(records)) {
      auto j = nlohmann::json::parse(l, nullptr, false);
      // is_object comes first because value() throws on anything else, including the discarded
      // result of a line that is not JSON.
      if (j.is_object() && j.value("kind", "") == "scene") {
        ++scenes;
        EXPECT_EQ(j.value("name", ""), "Splash") << "the refused scene never counts as loaded";
      }
    }
    // Exactly one, the splash. With none, the name check in the loop would never have run and
    // would have proved nothing.
    EXPECT_EQ(scenes, 1);
  }
}

}  // namespace
