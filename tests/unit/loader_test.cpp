// Scene loader: refused files name file, object path and field; good files
// build objects, references, prefab instances, grids and control bindings.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "game/register.h"
#include "platform/core/behaviour.h"
#include "platform/core/engine.h"
#include "platform/media/media.h"
#include "platform/physics/physics.h"
#include "platform/scene_io/loader.h"
#include "platform/ui/ui.h"

using namespace farm;
namespace fs = std::filesystem;

namespace {

// The two enumerators take the default values 0 and 1, and the name list of farmEnumNames keeps
// the same order.
enum class Mood { Calm, Angry };
// The parameter has no name because only its type matters: it picks this overload for Mood. The
// list must follow the enumerators, so that "Angry" at index 1 comes back as Mood::Angry. The
// refusal of mood "Sad" prints the list in this same order, so a new enumerator changes that
// expected message too.
const std::vector<std::string>& farmEnumNames(Mood) {
  static const std::vector<std::string> names{"Calm", "Angry"};
  return names;
}

// Target of references and bound calls. Hit adds one and HitBy adds its argument, so the total
// tells which calls ran: HitBy with 3 and then Hit leave 4.
class LtTarget : public Behaviour {
 public:
  int hits = 0;
  void Hit() { ++hits; }
  void HitBy(int n) { hits += n; }
};

// Holds one field for each kind of value the tests put in a scene: numbers, a flag, text, an enum,
// a vector, lists, and references to an object or to a component. The initial values differ from
// what the good files set, so a field the loader skipped shows up.
class LtHolder : public Behaviour {
 public:
  int count = 0;
  float speed = 0;
  bool flag = false;
  std::string label;
  Mood mood = Mood::Calm;
  Vec3 offset{};
  std::vector<int> numbers;
  Ref<Object> thing;
  Ref<LtTarget> target;
  std::vector<Ref<Object>> things;
  // Bound through classField, not field, so the name is known to the loader yet refused. The
  // "class-level value" row expects that message and not "unknown field".
  static int herd;  // class-level: scenes cannot set it
  // What the references held when the engine ran onCreate after the load.
  bool targetSeenAtCreate = false;
  // Copies the state of the reference at the moment the hook runs. Looking at target after the
  // load could not tell whether it was filled in before or after onCreate.
  void onCreate() override { targetSeenAtCreate = static_cast<bool>(target); }
};

// A non-const static member needs this definition outside the class, because the binding takes its
// address.
int LtHolder::herd = 0;

// Makes the two test classes known by the names scene files use in "type", and their members by
// the names used in "fields" and "call". A member left out here is unknown to scenes even though
// it is public.
void bindTestTypes() {
  // SetUp calls this before every test, while the bindings are made once for the whole process.
  // The flag turns the later calls into no-ops.
  static bool done = false;
  if (done) return;
  done = true;
  Bind<LtTarget>("LtTarget").field("hits", &LtTarget::hits).method("Hit", &LtTarget::Hit).method("HitBy", &LtTarget::HitBy);
  Bind<LtHolder>("LtHolder")
      .field("count", &LtHolder::count)
      .field("speed", &LtHolder::speed)
      .field("flag", &LtHolder::flag)
      .field("label", &LtHolder::label)
      .field("mood", &LtHolder::mood)
      .field("offset", &LtHolder::offset)
      .field("numbers", &LtHolder::numbers)
      .field("thing", &LtHolder::thing)
      .field("target", &LtHolder::target)
      .field("things", &LtHolder::things)
      .classField("herd", &LtHolder::herd);
}

// GoogleTest builds a new fixture object for each test, so every test starts with its own Engine
// and its own content folder. Only the type bindings carry over from one test to the next.
class LoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Types are registered before any scene is loaded, since scenes name their components by
    // string. The platform's and the game's come along with the test's own: scenes below use
    // SphereCollider, Button and AnimationClip by name.
    registerPlatformTypes();
    registerGameTypes();
    bindTestTypes();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process id and the test name together keep runs in parallel processes, and tests within
    // one process, out of each other's folders.
    dir_ = fs::temp_directory_path() / ("farm-loader-" + std::to_string(::getpid()) + "-" + info->name());
    // Process ids come round again, so a folder left by a run that broke off may still be there.
    // When nothing exists at the path, remove_all does nothing.
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "scenes");
    fs::create_directories(dir_ / "prefabs");
    // The table has one entry, so scene index 0 is scenes/test.json, the file that load() rewrites
    // on each call.
    write("scenes/scenes.json", R"({"scenes": [{"name": "Test", "file": "test.json"}]})");
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Creates the parent folders first, which lets a test write prefabs/crops/wheat.json without
  // further setup. An existing file is replaced. The stream is a temporary that closes at the end
  // of the statement, so the text is on disk before a load reads it. Binary mode keeps line ends
  // as given.
  void write(const std::string& rel, const std::string& text) {
    fs::create_directories((dir_ / rel).parent_path());
    std::ofstream(dir_ / rel, std::ios::binary) << text;
  }
  // Loads scene 0; returns the content error, "" when the scene loaded.
  std::string load(const std::string& sceneText) {
    // The scene file is replaced on every call, so one test can load several scenes in turn
    // through the same table entry.
    write("scenes/test.json", sceneText);
    try {
      // Installing comes before loadSceneNow, because it ties the engine to this test's content
      // folder. Both stand inside the try, so a ContentError from either becomes the returned
      // text.
      SceneLoader::install(engine, dir_.string());
      engine.loadSceneNow(0);
    } catch (const ContentError& e) {
      // Only ContentError turns into a result. Any other exception leaves load() and fails the
      // test, so it cannot pass for a refused file.
      return e.what();
    }
    return "";
  }
  // Looks objects up by name path from a root, such as "Barn/Door/Hinge", and not by the file's
  // id. An object without a name goes by its id, which is why at("crate") works. A missing object
  // throws, which ends the test with the path in the message instead of going on with a null
  // pointer.
  Object& at(const std::string& path) {
    Object* o = engine.findByPath(path);
    if (!o) throw std::runtime_error("no object at " + path);
    return *o;
  }
  // Finds the object through at() and then the component of type T on it. A missing component
  // throws too, so the returned reference can be used without a check.
  template <class T>
  T& comp(const std::string& path) {
    T* c = at(path).get<T>();
    if (!c) throw std::runtime_error("no component at " + path);
    return *c;
  }

  Engine engine;
  fs::path dir_;
};

// Compares axis by axis with an absolute tolerance of 0.0001, since rotations and world positions
// pass through float arithmetic. The checks are non-fatal, so one failure still reports the other
// axes.
void expectNear(Vec3 a, Vec3 b) {
  EXPECT_NEAR(a.x, b.x, 1e-4f);
  EXPECT_NEAR(a.y, b.y, 1e-4f);
  EXPECT_NEAR(a.z, b.z, 1e-4f);
}

// ---------------------------------------------------------------- refused files

struct BadFile {
  // Label of the row, shown in the trace when a check on it fails.
  const char* what;
  std::map<std::string, std::string> prefabs;  // name -> file text
  std::string scene;
  std::string error;  // the whole message, or its start when it ends in "..."
};

// Each message reads file, object path, field and fault, with "-" where there is no object or
// field to name. The path takes an object's name, or its id when it has none: id "a" named
// "Holder" is reported as Holder. In the cycle row the path P/Q/p crosses two prefabs, and the
// file named is q.json, because the reference that closes the circle stands there.
TEST_F(LoaderTest, RefusesBadFilesWithOneErrorNamingFileObjectAndField) {
  // Some rows sit right at an edge. The truncated text is 23 characters long, so the parser stops
  // at column 24. The grid of 1001 x 1000 goes over the limit of 1000000 by one row of 1000. In
  // the row with two colliders, "a" already has its body when "b" turns out faulty, so the refusal
  // has finished objects to take down.
  const std::vector<BadFile> cases = {
      {"truncated JSON", {}, R"({"objects": [{"id": "a")",
       "scenes/test.json: -: -: not valid JSON: parse error at line 1, column 24: ..."},
      {"not a scene", {}, R"([1, 2])", R"(scenes/test.json: -: -: a scene file is {"objects": [...]}, found an array)"},
      {"unknown type", {}, R"({"objects": [{"id": "a", "components": [{"type": "Nope"}]}]})",
       "scenes/test.json: a: components[0].type: unknown type 'Nope'"},
      {"fault after bodies and colliders were made", {},
       R"({"objects": [{"id": "a", "collider": {"body": true}}, {"id": "b", "collider": {"shape": "sphere", "radius": "big"}}]})",
       R"(scenes/test.json: b: collider.radius: expected a number, found the string "big")"},
      {"unknown field", {}, R"({"objects": [{"id": "a", "components": [{"type": "LtHolder", "fields": {"cout": 1}}]}]})",
       "scenes/test.json: a: LtHolder.cout: unknown field of LtHolder"},
      {"class-level value", {}, R"({"objects": [{"id": "a", "components": [{"type": "LtHolder", "fields": {"herd": 4}}]}]})",
       "scenes/test.json: a: LtHolder.herd: a class-level value of LtHolder, not set by scenes"},
      {"wrong value type", {},
       R"({"objects": [{"id": "root", "children": [{"id": "a", "components": [{"type": "LtHolder", "fields": {"count": "three"}}]}]}]})",
       R"(scenes/test.json: root/a: LtHolder.count: expected an integer, found the string "three")"},
      {"fraction for an integer", {}, R"({"objects": [{"id": "a", "components": [{"type": "LtHolder", "fields": {"count": 1.5}}]}]})",
       "scenes/test.json: a: LtHolder.count: expected an integer, found the number 1.5"},
      {"scalar for an array", {}, R"({"objects": [{"id": "a", "components": [{"type": "LtHolder", "fields": {"numbers": 3}}]}]})",
       "scenes/test.json: a: LtHolder.numbers: expected an array, found the number 3"},
      {"wrong element type", {},
       R"({"objects": [{"id": "a", "components": [{"type": "LtHolder", "fields": {"numbers": [1, true]}}]}]})",
       "scenes/test.json: a: LtHolder.numbers[1]: expected an integer, found true"},
      {"dangling reference", {},
       R"({"objects": [{"id": "a", "name": "Holder", "components": [{"type": "LtHolder", "fields": {"thing": "#ghost"}}]}]})",
       "scenes/test.json: Holder: LtHolder.thing: dangling reference '#ghost': no object with id 'ghost' in scenes/test.json"},
      {"dangling child path", {},
       R"({"objects": [{"id": "b"}, {"id": "a", "components": [{"type": "LtHolder", "fields": {"things": ["#b", "#b/Lid"]}}]}]})",
       "scenes/test.json: a: LtHolder.things[1]: dangling reference '#b/Lid': no child 'Lid' under b"},
      {"reference without the component asked for", {},
       R"({"objects": [{"id": "b"}, {"id": "a", "components": [{"type": "LtHolder", "fields": {"target": "#b"}}]}]})",
       "scenes/test.json: a: LtHolder.target: '#b' (b) has no LtTarget component"},
      {"reference that is not one", {}, R"({"objects": [{"id": "a", "components": [{"type": "LtHolder", "fields": {"thing": "b"}}]}]})",
       R"(scenes/test.json: a: LtHolder.thing: expected a reference "#id" or "#id/child/path" or null, found the string "b")"},
      {"duplicate id", {}, R"({"objects": [{"id": "a", "name": "First"}, {"id": "x", "children": [{"id": "a"}]}]})",
       "scenes/test.json: x/a: id: duplicate id 'a' (also used by First)"},
      {"unknown enum name", {}, R"({"objects": [{"id": "a", "components": [{"type": "LtHolder", "fields": {"mood": "Sad"}}]}]})",
       "scenes/test.json: a: LtHolder.mood: unknown enum name 'Sad' (expected one of: Calm, Angry)"},
      {"unknown mesh shape", {}, R"({"objects": [{"id": "a", "mesh": {"shape": "cone"}}]})",
       "scenes/test.json: a: mesh.shape: unknown enum name 'cone' (expected one of: box, cylinder, sphere, plane)"},
      {"sphere collider with a size", {}, R"({"objects": [{"id": "a", "collider": {"shape": "sphere", "size": [1, 1, 1]}}]})",
       "scenes/test.json: a: collider.size: a sphere collider takes radius, not size"},
      {"short vector", {}, R"({"objects": [{"id": "a", "transform": {"position": [1, 2]}}]})",
       "scenes/test.json: a: transform.position: expected [x, y, z], found an array"},
      {"unknown key in an object", {}, R"({"objects": [{"id": "a", "colour": [1, 0, 0]}]})",
       "scenes/test.json: a: colour: unknown key (expected one of: id, name, tag, active, transform, mesh, collider, "
       "components, children, grid)"},
      {"unknown key in a component", {}, R"({"objects": [{"id": "a", "components": [{"type": "LtHolder", "feilds": {}}]}]})",
       "scenes/test.json: a: components[0].feilds: unknown key (expected one of: type, fields, enabled, onClick, events)"},
      {"prefab not found", {}, R"({"objects": [{"id": "s", "prefab": "nothere"}]})",
       "scenes/test.json: s: prefab: prefab 'nothere' not found (no file prefabs/nothere.json)"},
      {"prefab outside its folder", {}, R"({"objects": [{"id": "s", "prefab": "../scenes/test"}]})",
       "scenes/test.json: s: prefab: a prefab is named by a file of prefabs/ without \"..\" or a leading '/', found "
       "'../scenes/test'"},
      {"prefab reference cycle",
       {{"p", R"({"object": {"name": "P", "children": [{"prefab": "q"}]}})"},
        {"q", R"({"object": {"name": "Q", "children": [{"prefab": "p"}]}})"}},
       R"({"objects": [{"id": "s", "prefab": "p"}]})", "prefabs/q.json: P/Q/p: prefab: prefab reference cycle: p -> q -> p"},
      {"fault inside a prefab names the prefab file",
       {{"sack", R"({"object": {"name": "Sack", "children": [{"id": "lid", "components": [{"type": "LtHolder", "fields": {"speed": "fast"}}]}]}})"}},
       R"({"objects": [{"id": "s1", "prefab": "sack", "overrides": {"name": "Sack 1"}}]})",
       R"(prefabs/sack.json: Sack 1/lid: LtHolder.speed: expected a number, found the string "fast")"},
      {"prefab reference escaping its instance",
       {{"sack", R"({"object": {"name": "Sack", "components": [{"type": "LtHolder", "fields": {"thing": "#outside"}}]}})"}},
       R"({"objects": [{"id": "outside"}, {"id": "s1", "prefab": "sack"}]})",
       "prefabs/sack.json: Sack: LtHolder.thing: dangling reference '#outside': no object with id 'outside' in prefab 'sack'"},
      {"unknown key in overrides", {{"sack", R"({"object": {"name": "Sack"}})"}},
       R"({"objects": [{"id": "s1", "prefab": "sack", "overrides": {"mesh": {}}}]})",
       "scenes/test.json: s1: overrides.mesh: unknown key (expected one of: name, tag, active, components)"},
      {"grid larger than a million cells", {{"patch", R"({"object": {}})"}},
       R"({"objects": [{"id": "g", "grid": {"prefab": "patch", "rows": 1001, "cols": 1000}}]})",
       "scenes/test.json: g: grid: 1001 x 1000 = 1001000 cells is more than 1000000"},
      {"misspelt tag", {},
       R"({"objects": [{"id": "yard", "children": [{"id": "s", "name": "Sack 1", "tag": "Sak"}]}]})",
       "scenes/test.json: yard/Sack 1: tag: unknown tag 'Sak' (expected one of: Boundary, CultivatedPatch, "
       "Fertilizer, Field, FieldArea, FinishPoint, GiftBox, Grass, GrassCuttingAnimationPlay, GrassLogs, "
       "LastInRow, Player, PlayerSwtichToPloughPlayer, Sack, Seed, Untagged)"},
      {"tag in the wrong case", {}, R"({"objects": [{"id": "p", "tag": "player"}]})",
       "scenes/test.json: p: tag: unknown tag 'player' (expected one of: ..."},
      {"unknown tag inside a prefab", {{"bag", R"({"object": {"name": "Bag", "tag": "Fertiliser"}})"}},
       R"({"objects": [{"id": "b1", "prefab": "bag"}]})",
       "prefabs/bag.json: Bag: tag: unknown tag 'Fertiliser' (expected one of: ..."},
      {"unknown tag on an instance", {{"bag", R"({"object": {"name": "Bag", "tag": "Fertilizer"}})"}},
       R"({"objects": [{"id": "b1", "prefab": "bag", "overrides": {"name": "Bag 1", "tag": "Bag"}}]})",
       "scenes/test.json: Bag 1: tag: unknown tag 'Bag' (expected one of: ..."},
      {"grid with a negative size", {{"patch", R"({"object": {}})"}},
       R"({"objects": [{"id": "g", "grid": {"prefab": "patch", "rows": -1, "cols": 3}}]})",
       "scenes/test.json: g: grid: rows and cols must not be negative (found -1 x 3)"},
  };
  // The rows share one engine and one folder, so a row must leave nothing behind that the next one
  // could see. The checks and the clean-up at the end of the loop body keep it so.
  for (const BadFile& c : cases) {
    SCOPED_TRACE(c.what);
    // The prefab files must be on disk before load() runs, because the scene refers to them.
    for (const auto& [name, text] : c.prefabs) write("prefabs/" + name + ".json", text);
    std::string error = load(c.scene);
    // An expected text ending in "..." is compared only up to the dots. Rows use it where the rest
    // is a parser's own wording or the long tag list already spelled out in full by the "misspelt
    // tag" row. The size test comes first because size() - 3 is unsigned and would wrap for a
    // shorter string. The whole message is still printed on failure.
    if (c.error.size() > 3 && c.error.compare(c.error.size() - 3, 3, "...") == 0)
      EXPECT_EQ(error.substr(0, c.error.size() - 3), c.error.substr(0, c.error.size() - 3)) << error;
    else
      EXPECT_EQ(error, c.error);
    // No partial scene: whatever the builder made is gone, and frames go on without it.
    EXPECT_TRUE(engine.roots().empty()) << c.what;
    // Runs one frame after the refusal. An object, body or collider still registered with the
    // engine would be met here, which the check for empty roots alone would not show.
    engine.step(1.0 / 60);
    // Names such as sack, bag and patch come back in several rows with other contents. Removing
    // the files means a row finds just the prefabs it lists.
    for (const auto& [name, text] : c.prefabs) fs::remove(dir_ / "prefabs" / (name + ".json"));
  }
}

// Two faults that lie before any object is read: the table names a file that does not exist, and
// the table names a file outside its folder. Both put "-" for the object path.
TEST_F(LoaderTest, RefusesAMissingSceneFileAndABadSceneTable) {
  // Replaces the table SetUp wrote, so index 0 now leads to a file that was never made. This is
  // why the test calls the loader itself instead of going through load().
  write("scenes/scenes.json", R"({"scenes": [{"name": "Gone", "file": "gone.json"}]})");
  SceneLoader::install(engine, dir_.string());
  try {
    engine.loadSceneNow(0);
    // FAIL records the failure and returns from the test. It throws nothing, so the catch below
    // does not take it for a refusal.
    FAIL() << "a missing scene file loaded";
  } catch (const ContentError& e) {
    EXPECT_EQ(std::string(e.what()), "scenes/gone.json: -: -: cannot read the file (No such file or directory)");
  }
  write("scenes/scenes.json", R"({"scenes": [{"name": "Up", "file": "../escape.json"}]})");
  try {
    // Reads the table without an engine or a scene load, so the error can only come from the check
    // of the table entry. The target file does not exist either, yet the message is about the
    // path, so the path is judged before the file is opened.
    SceneLoader(dir_.string()).readSceneTable();
    FAIL() << "a scene file outside scenes/ was accepted";
  } catch (const ContentError& e) {
    EXPECT_EQ(std::string(e.what()),
              "scenes/scenes.json: -: scenes[0].file: a scene is a file of scenes/ without \"..\" or a leading '/', "
              "found '../escape.json'");
  }
}

// ---------------------------------------------------------------- good files

TEST_F(LoaderTest, BuildsObjectsWithTransformMeshColliderAndFieldValues) {
  // An assertion, not an expectation: without a loaded scene the lookups below would just throw.
  // The crate uses the short keys mesh and collider, while the pond lists SphereCollider and
  // RigidBody as plain components, so both ways of making physics parts are covered.
  ASSERT_EQ(load(R"({"objects": [
    // comments are allowed in content files
    {"id": "crate", "tag": "Sack", "active": false,
     "transform": {"position": [1, 2, 3], "rotation": [0, 90, 0], "scale": [2, 2, 2]},
     "mesh": {"shape": "cylinder", "size": [1, 2, 1], "color": [0.5, 0.25, 0]},
     "collider": {"shape": "box", "size": [2, 1, 4], "center": [0, 0.5, 0], "trigger": true,
                  "body": {"drag": 0.5, "kinematic": true}},
     "components": [{"type": "LtHolder", "enabled": false, "fields": {
        "count": 7, "speed": 2.5, "flag": true, "label": "hay", "mood": "Angry",
        "offset": [0.5, 0.5], "numbers": [3, 1, 2]}}],
     "children": [{"name": "Child", "transform": {"position": [0, 0, 1]}}]},
    {"id": "pond", "components": [{"type": "SphereCollider", "fields": {"radius": 3, "isTrigger": true}},
                                  {"type": "RigidBody", "fields": {"mass": 2, "velocity": [0, 0, 1]}}]}
  ]})"),
            "");
  // The crate is inactive and still found, so the lookup by path also covers hidden objects.
  Object& crate = at("crate");
  // The scene gives the crate no name, so its id serves both as fileId and as the name in the
  // path.
  EXPECT_EQ(crate.fileId(), "crate");
  EXPECT_EQ(crate.tag(), "Sack");
  EXPECT_FALSE(crate.activeSelf());
  expectNear(crate.localPosition(), {1, 2, 3});
  expectNear(crate.localEulerAngles(), {0, 90, 0});
  expectNear(crate.localScale(), {2, 2, 2});
  // The child sits one unit along the parent's forward, which the 90 degree yaw turns to +X, scaled by 2.
  expectNear(at("crate/Child").position(), {3, 2, 3});
  EXPECT_EQ(crate.mesh.shape, MeshDesc::Shape::Cylinder);
  expectNear(crate.mesh.color, {0.5f, 0.25f, 0});
  // The collider key builds more than one component: shape "box" gives a BoxCollider, "trigger"
  // sets its isTrigger, and the nested "body" adds a RigidBody to the same object, with
  // "kinematic" stored as isKinematic.
  auto& box = comp<BoxCollider>("crate");
  expectNear(box.size, {2, 1, 4});
  expectNear(box.center, {0, 0.5f, 0});
  EXPECT_TRUE(box.isTrigger);
  auto& body = comp<RigidBody>("crate");
  EXPECT_FLOAT_EQ(body.drag, 0.5f);
  EXPECT_TRUE(body.isKinematic);
  // The platform's own types by name, as components.
  EXPECT_FLOAT_EQ(comp<SphereCollider>("pond").radius, 3);
  EXPECT_TRUE(comp<SphereCollider>("pond").isTrigger);
  EXPECT_FLOAT_EQ(comp<RigidBody>("pond").mass, 2);
  expectNear(comp<RigidBody>("pond").velocity, {0, 0, 1});
  auto& h = comp<LtHolder>("crate");
  // "enabled" stands beside "fields" in the file, because it is the state of the component and not
  // one of the bound members.
  EXPECT_FALSE(h.enabled());
  EXPECT_EQ(h.count, 7);
  EXPECT_FLOAT_EQ(h.speed, 2.5f);
  EXPECT_TRUE(h.flag);
  EXPECT_EQ(h.label, "hay");
  EXPECT_EQ(h.mood, Mood::Angry);
  // The file gives two numbers for offset, and z becomes 0. A component field accepts this short
  // form, while transform.position with two numbers is refused in the table of bad files.
  expectNear(h.offset, {0.5f, 0.5f, 0});
  // The list keeps the order of the file; 3, 1, 2 is unsorted so that a reordering would show.
  EXPECT_EQ(h.numbers, (std::vector<int>{3, 1, 2}));
}

// The holder stands before the barn in the file, so its references point at objects not yet read
// at that place. In a reference the first part is an id and the rest are child names: "#barn/Door"
// starts at id barn, while the lookup path is "Barn/Door".
TEST_F(LoaderTest, ResolvesReferencesByIdAndChildPathToTheComponentAskedFor) {
  ASSERT_EQ(load(R"({"objects": [
    {"id": "holder", "components": [{"type": "LtHolder", "fields": {
        "thing": "#barn/Door/Hinge", "target": "#barn/Door", "things": ["#barn", null, "#holder"]}}]},
    {"id": "barn", "name": "Barn", "children": [
      {"name": "Door", "components": [{"type": "LtTarget"}], "children": [{"name": "Hinge"}]}]}
  ]})"),
            "");
  auto& h = comp<LtHolder>("holder");
  EXPECT_EQ(h.thing.get(), &at("Barn/Door/Hinge"));
  // The same kind of text yields a component here, because the field is a Ref<LtTarget>. An object
  // without that component is refused, as the row with "#b" shows.
  EXPECT_EQ(h.target.get(), at("Barn/Door").get<LtTarget>());
  // Fatal, because the lines below index into the list.
  ASSERT_EQ(h.things.size(), 3u);
  EXPECT_EQ(h.things[0].get(), &at("Barn"));
  // A null entry stays in the list as an empty reference and keeps its place, so "#holder" remains
  // at index 2.
  EXPECT_FALSE(h.things[1]);
  EXPECT_EQ(h.things[2].get(), &at("holder"));
  // Forward references are in place before the engine runs the hooks.
  EXPECT_TRUE(h.targetSeenAtCreate);
}

// Covers what an instance takes from its prefab, what it replaces, and where an id is looked up.
// References written in the prefab stay within the instance, and those written in the scene's
// overrides are resolved in the scene.
TEST_F(LoaderTest, PrefabInstancesTakeOverridesAndKeepTheirIdsToThemselves) {
  // The prefab uses the id "lid", and the scene below has an object with that id too. With two
  // instances there are three lids in all, and none counts as a duplicate, because each instance
  // has its own set of ids.
  write("prefabs/sack.json", R"({"object": {"id": "root", "name": "Sack", "tag": "Fertilizer",
     "transform": {"position": [9, 9, 9], "scale": [3, 3, 3]},
     "components": [{"type": "LtHolder", "fields": {"count": 5, "label": "seed", "thing": "#lid"}}],
     "children": [{"id": "lid", "name": "Lid", "components": [{"type": "LtTarget"}]}]}})");
  ASSERT_EQ(load(R"({"objects": [
    {"id": "s1", "prefab": "sack", "transform": {"position": [3, 0, 8]},
     "overrides": {"name": "Sack 1", "tag": "Sack", "active": false,
                   "components": [{"type": "LtHolder", "fields": {"count": 2, "target": "#s2/Lid"}},
                                  {"type": "LtTarget"}]}},
    {"id": "s2", "prefab": "sack"},
    {"id": "lid", "name": "SceneLid"}
  ]})"),
            "");
  Object& s1 = at("Sack 1");
  // The id comes from the scene's entry, not from "root" in the prefab file.
  EXPECT_EQ(s1.fileId(), "s1");
  EXPECT_EQ(s1.tag(), "Sack");
  EXPECT_FALSE(s1.activeSelf());
  expectNear(s1.localPosition(), {3, 0, 8});
  // The instance gives a position but no scale. The transform is merged part by part, so the
  // position becomes (3, 0, 8) and the scale stays (3, 3, 3).
  expectNear(s1.localScale(), {3, 3, 3});
  auto& h1 = comp<LtHolder>("Sack 1");
  EXPECT_EQ(h1.count, 2);          // overridden
  EXPECT_EQ(h1.label, "seed");     // kept from the prefab
  EXPECT_EQ(h1.thing.get(), &at("Sack 1/Lid"));                 // "#lid" inside the prefab: its own lid
  EXPECT_EQ(h1.target.get(), at("Sack/Lid").get<LtTarget>());   // "#s2/Lid" from the scene: into the other instance
  EXPECT_NE(s1.get<LtTarget>(), nullptr);                       // an override of a type the prefab lacks is added
  // The override names a type the prefab already has, so its fields go into the existing
  // component. A second LtHolder would give a size of 2.
  EXPECT_EQ(s1.getAll<LtHolder>().size(), 1u);

  // The second instance has no overrides and must show the prefab's own values, which proves that
  // the changes to the first did not reach the shared prefab. It is found as "Sack", the prefab's
  // name, and not by its id s2.
  Object& s2 = at("Sack");
  EXPECT_EQ(s2.tag(), "Fertilizer");
  expectNear(s2.localPosition(), {9, 9, 9});
  EXPECT_EQ(comp<LtHolder>("Sack").count, 5);
  EXPECT_EQ(comp<LtHolder>("Sack").thing.get(), &at("Sack/Lid"));
}

// A cell lies at origin + (col * spacing[0], 0, row * spacing[1]) and is named by prefab, row and
// column. Children are added row by row, so with 3 columns cell 1,2 has index 1 * 3 + 2 = 5.
TEST_F(LoaderTest, GridLaysOutNamedInstancesOnTheXZPlane) {
  write("prefabs/patch.json", R"({"object": {"id": "p", "tag": "CultivatedPatch", "children": [{"name": "Seed"}]}})");
  write("prefabs/crops/wheat.json", R"({"object": {}})");
  ASSERT_EQ(load(R"({"objects": [
    {"id": "field", "name": "Field", "grid": {"prefab": "patch", "rows": 2, "cols": 3, "spacing": [2, 4],
                                              "origin": [1, 0, 1]}},
    {"id": "none", "grid": {"prefab": "patch", "rows": 0, "cols": 5}},
    {"id": "deep", "grid": {"prefab": "crops/wheat", "rows": 1, "cols": 1}}
  ]})"),
            "");
  Object& field = at("Field");
  // Fatal, since child(5) below needs all six cells.
  ASSERT_EQ(field.childCount(), 6u);
  EXPECT_EQ(field.child(0)->name(), "patch 0,0");
  EXPECT_EQ(field.child(5)->name(), "patch 1,2");
  // Both checks give 5, but by different sums: x = 1 + 2 * 2 for column 2, and z = 1 + 1 * 4 for
  // row 1. Swapping the two spacings would give 9 and 3 instead.
  expectNear(at("Field/patch 0,2").localPosition(), {5, 0, 1});
  expectNear(at("Field/patch 1,0").localPosition(), {1, 0, 5});
  EXPECT_EQ(at("Field/patch 1,2").tag(), "CultivatedPatch");
  EXPECT_NE(engine.findByPath("Field/patch 1,2/Seed"), nullptr);
  // Zero rows are allowed and make an empty holder; a negative count is refused in the table of
  // bad files.
  EXPECT_EQ(at("none").childCount(), 0u);
  EXPECT_NE(engine.findByPath("deep/wheat 0,0"), nullptr);  // a prefab in a subfolder: named by its file
}

// A button keeps its calls in three parallel lists, for targets, names and arguments, where one
// index makes up one call. The loads after the click check that a wrong call is refused at load
// time and not first when someone clicks.
TEST_F(LoaderTest, ButtonOnClickBindsOperationsOfTheTarget) {
  ASSERT_EQ(load(R"({"objects": [
    {"id": "menu", "components": [{"type": "LtTarget"}]},
    {"id": "play", "components": [{"type": "Button", "onClick": [
        {"target": "#menu", "call": "HitBy", "arg": 3}, {"target": "#menu", "call": "Hit"}]}]}
  ]})"),
            "");
  auto& b = comp<Button>("play");
  EXPECT_EQ(b.onClickCalls, (std::vector<std::string>{"HitBy", "Hit"}));
  // Arguments are stored as text whatever their form in the file: the number 3 becomes "3", and a
  // call without an argument gets "", which keeps the lists equally long.
  EXPECT_EQ(b.onClickArgs, (std::vector<std::string>{"3", ""}));
  ASSERT_EQ(b.onClickTargets.size(), 2u);
  EXPECT_EQ(b.onClickTargets[0].get(), &at("menu"));
  b.click();
  // HitBy turns the text "3" back into a number and adds 3, then Hit adds 1.
  EXPECT_EQ(comp<LtTarget>("menu").hits, 4);

  // The new load replaces the scene file, so the references taken above are not used from here on.
  // The operation is sought on the components of the target object, so the message names the
  // object.
  EXPECT_EQ(load(R"({"objects": [
    {"id": "menu", "components": [{"type": "LtTarget"}]},
    {"id": "play", "components": [{"type": "Button", "onClick": [{"target": "#menu", "call": "ControllButtons"}]}]}
  ]})"),
            "scenes/test.json: play: Button.onClick[0].call: no component on '#menu' (menu) has an operation named "
            "'ControllButtons'");
  // The operation exists, but its text does not convert to the int it takes, so the fault is put
  // on arg and not on call.
  EXPECT_EQ(load(R"({"objects": [
    {"id": "menu", "components": [{"type": "LtTarget"}]},
    {"id": "play", "components": [{"type": "Button", "onClick": [{"target": "#menu", "call": "HitBy", "arg": "lots"}]}]}
  ]})"),
            "scenes/test.json: play: Button.onClick[0].arg: LtTarget.HitBy takes an int, not 'lots'");
  // onClick is a known key for components in general, so this is not reported as an unknown key.
  // Even an empty list is refused on a type other than Button.
  EXPECT_EQ(load(R"({"objects": [{"id": "t", "components": [{"type": "LtTarget", "onClick": []}]}]})"),
            "scenes/test.json: t: LtTarget.onClick: only a Button takes onClick");
}

// Clip events go through the same kind of binding as button calls, with a time added to each. The
// argument is written as the text "2" here and as a bare number in the button test; both forms are
// accepted.
TEST_F(LoaderTest, AnimationClipEventsBindOperationsWithTheirTimes) {
  ASSERT_EQ(load(R"({"objects": [
    {"id": "gm", "components": [{"type": "LtTarget"}]},
    {"id": "cut", "components": [{"type": "AnimationClip", "fields": {"clipName": "intro"},
      "events": [{"time": 1.5, "target": "#gm", "call": "HitBy", "arg": "2"}]}]}
  ]})"),
            "");
  auto& clip = comp<AnimationClip>("cut");
  // Exact comparison works because 1.5 has an exact float value.
  EXPECT_EQ(clip.eventTimes, (std::vector<float>{1.5f}));
  EXPECT_EQ(clip.eventCalls, (std::vector<std::string>{"HitBy"}));
  EXPECT_EQ(clip.eventArgs, (std::vector<std::string>{"2"}));
  ASSERT_EQ(clip.eventTargets.size(), 1u);
  EXPECT_EQ(clip.eventTargets[0].get(), &at("gm"));
}

}  // namespace
