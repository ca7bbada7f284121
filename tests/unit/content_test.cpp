// The game's own content: every scene and every prefab loads, every level of
// the gameplay scene starts without an error line, and the prefab-instance
// additions the levels are built with (children, attach) behave as written in
// docs/scene-format.md.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "app/autoplay.h"
#include "app/scenario_runner.h"
#include "game/level/game_manager.h"
#include "game/level/scripts/level_manager.h"
#include "game/level/scripts/next_objective_check.h"
#include "game/menu/main_menu_manager.h"
#include "game/register.h"
#include "platform/core/engine.h"
#include "platform/core/registry.h"
#include "platform/physics/physics.h"
#include "platform/scene_io/loader.h"
#include "platform/store/store.h"
#include "platform/ui/ui.h"

using namespace farm;
namespace fs = std::filesystem;

namespace {

const fs::path kContent = fs::path(FARM_SOURCE_DIR) / "content";
constexpr int kLevels = 10;

// Collects the error lines an engine writes.
struct ErrorLines {
  std::vector<std::string> lines;
  void listen(Engine& e) {
    e.log().printWhenUnheard = false;
    e.log().addListener([this](LogLevel level, const std::string& text) {
      if (level == LogLevel::Error) lines.push_back(text);
    });
  }
  std::string joined() const {
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out;
  }
};

// A folder of content made for one test: scene files and prefab files.
class TempContent {
 public:
  explicit TempContent(const std::string& name) {
    dir_ = fs::temp_directory_path() / ("farm-content-" + std::to_string(::getpid()) + "-" + name);
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "scenes");
    fs::create_directories(dir_ / "prefabs");
  }
  ~TempContent() { fs::remove_all(dir_); }
  void write(const std::string& rel, const std::string& text) const {
    fs::create_directories((dir_ / rel).parent_path());
    std::ofstream(dir_ / rel) << text;
  }
  // One scene named "Test" holding `objects`.
  void scene(const std::string& objects) const {
    write("scenes/scenes.json", R"({"scenes": [{"name": "Test", "file": "test.json"}]})");
    write("scenes/test.json", "{\"objects\": [" + objects + "]}");
  }
  std::string dir() const { return dir_.string(); }
  // Links the game's prefabs into this folder.
  void useGamePrefabs() const {
    fs::remove_all(dir_ / "prefabs");
    fs::create_directory_symlink(kContent / "prefabs", dir_ / "prefabs");
  }

 private:
  fs::path dir_;
};

class ContentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registerPlatformTypes();
    registerGameTypes();
    Registry::global().resetRunValues();  // each level starts as a new run would
  }
};

std::vector<std::string> prefabNames() {
  std::vector<std::string> names;
  for (const auto& f : fs::recursive_directory_iterator(kContent / "prefabs")) {
    if (!f.is_regular_file() || f.path().extension() != ".json") continue;
    std::string rel = fs::relative(f.path(), kContent / "prefabs").replace_extension("").generic_string();
    names.push_back(rel);
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

// ---------------------------------------------------------------- the game's files

TEST_F(ContentTest, EverySceneOfTheTableLoads) {
  Engine e;
  ErrorLines errors;
  errors.listen(e);
  SceneLoader loader(kContent.string());
  std::vector<SceneEntry> table = loader.readSceneTable();
  ASSERT_EQ(table.size(), 3u);
  SceneLoader::install(e, kContent.string());
  for (size_t i = 0; i < table.size(); ++i) {
    SCOPED_TRACE(table[i].name);
    EXPECT_NO_THROW(e.loadSceneNow(static_cast<int>(i)));
    EXPECT_GT(e.objectCount(), 0u);
  }
}

TEST_F(ContentTest, EveryPrefabLoadsOnItsOwn) {
  std::vector<std::string> names = prefabNames();
  ASSERT_FALSE(names.empty());
  TempContent c("prefabs");
  c.useGamePrefabs();
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    c.scene(R"({"id": "it", "prefab": ")" + name + R"("})");
    Engine e;
    SceneLoader::install(e, c.dir());
    EXPECT_NO_THROW(e.loadSceneNow(0));
  }
}

// ---------------------------------------------------------------- the levels

// Loads the gameplay scene on level n and plays its first seconds untouched.
class LevelStart : public ContentTest, public ::testing::WithParamInterface<int> {};

TEST_P(LevelStart, StartsOnItsRootWithoutAnErrorLine) {
  const int n = GetParam();
  Engine e;
  ErrorLines errors;
  errors.listen(e);
  e.store().setInt("LevelNumberCottonMode", n);
  SceneLoader::install(e, kContent.string());
  e.loadSceneNow(2);
  for (int f = 0; f < 4 * 60; ++f) e.step(1.0 / 60);
  EXPECT_EQ(errors.joined(), "");

  GameManager* gm = GameManager::instance.get();
  ASSERT_NE(gm, nullptr);
  ASSERT_EQ(gm->levels.size(), static_cast<size_t>(kLevels));
  for (int k = 0; k < kLevels; ++k) EXPECT_EQ(gm->levels[k]->activeSelf(), k == n) << "level root " << k;
  LevelManager* level = LevelManager::instance.get();
  ASSERT_NE(level, nullptr);
  EXPECT_EQ(&level->object(), gm->levels[n].get());

  // Every vehicle stands upright on its spawn: the cart's model is built with
  // Z up, so its spawn carries the turn that stands it on the ground.
  Object& vehicle = *gm->currentPlayerOperatedVehicle;
  Vec3 up = gm->isAnimalCartPlayer ? vehicle.rotation() * Vec3{0, 0, 1} : vehicle.up();
  EXPECT_NEAR(up.y, 1.0f, 1e-3f);
  EXPECT_EQ(gm->isAnimalCartPlayer, n == 4 || n == 6 || n == 7);
}

INSTANTIATE_TEST_SUITE_P(Levels, LevelStart, ::testing::Range(0, kLevels));

// ---------------------------------------------------------------- solutions

// A ploughed field is one stretch of soil: the cultivated patches of a field
// meet their neighbours edge to edge, so no light seam of the ground beneath
// shows between worked patches.
TEST_F(ContentTest, CultivatedPatchesMeetTheirNeighboursWithoutAGap) {
  Engine e;
  SceneLoader::install(e, kContent.string());
  e.loadSceneNow(2);
  std::vector<Object*> patches = e.findAllWithTag("CultivatedPatch", false);
  ASSERT_FALSE(patches.empty());
  int pairs = 0;
  for (Object* a : patches) {
    const Vec3 pa = a->position(), fa = mul(a->lossyScale(), a->mesh.size);
    for (Object* b : patches) {
      if (b == a || b->parent() != a->parent()) continue;
      const Vec3 d = b->position() - pa, fb = mul(b->lossyScale(), b->mesh.size);
      // Neighbours in a row or a column: one step along one axis.
      const bool alongX = std::fabs(d.z) < 1e-3f && std::fabs(d.x) < 1.5f * fa.x + 0.5f;
      const bool alongZ = std::fabs(d.x) < 1e-3f && std::fabs(d.z) < 1.5f * fa.z + 0.5f;
      if (!alongX && !alongZ) continue;
      ++pairs;
      const float gap = alongX ? std::fabs(d.x) - 0.5f * (fa.x + fb.x) : std::fabs(d.z) - 0.5f * (fa.z + fb.z);
      EXPECT_LE(gap, 1e-4f) << a->path() << " and " << b->path() << " leave a seam of " << gap << " m";
    }
  }
  EXPECT_GT(pairs, 0);
}

// A solution plays through the game's own controls: its level part (from the
// mark on) never puts the vehicle somewhere, overwrites a field or calls an
// operation behind the player's back.
// Level 0's hen wanders between waypoints set above its feet for six
// minutes and stays on the ground, as every animal of the levels does.
TEST_F(ContentTest, TheAnimalsWalkOnTheGround) {
  Engine e;
  e.store().setInt("LevelNumberCottonMode", 0);
  SceneLoader::install(e, kContent.string());
  e.loadSceneNow(2);
  e.step(1.0 / 60);  // the gameplay controller enables the level
  std::vector<Object*> walkers;
  for (Component* c : e.componentsOfType(Registry::global().find("SkinnedMeshMovements"))) {
    RigidBody* b = c->object().get<RigidBody>();
    ASSERT_NE(b, nullptr) << c->object().path();
    EXPECT_TRUE(b->useGravity) << c->object().path() << ": a walker falls back to the ground";
    if (c->object().activeInHierarchy()) walkers.push_back(&c->object());
  }
  ASSERT_FALSE(walkers.empty()) << "level 0 has its hen";
  float highest = 0;
  for (int f = 0; f < 360 * 60; ++f) {
    e.step(1.0 / 60);
    for (Object* w : walkers) highest = std::max(highest, w->position().y);
  }
  EXPECT_LT(highest, 0.05f) << "a hop at a new destination, never a climb";
}

TEST_F(ContentTest, EverySolutionReachesItsLevelAndPlaysItThroughTheControls) {
  for (int n = 0; n < kLevels; ++n) {
    const std::string file = solutionFile(kContent.string(), n);
    SCOPED_TRACE(file);
    Scenario s;
    ASSERT_NO_THROW(s = loadScenario(file));
    ASSERT_NO_THROW(checkScenarioNames(s));
    SolutionParts parts = splitSolution(s);
    ASSERT_FALSE(parts.prelude.commands.empty());
    ASSERT_EQ(parts.play.commands.front().kind, ScenarioCommand::Kind::Mark);
    for (const ScenarioCommand& c : parts.play.commands) {
      EXPECT_NE(c.kind, ScenarioCommand::Kind::Teleport) << c.line << ": " << c.text;
      EXPECT_NE(c.kind, ScenarioCommand::Kind::SetField) << c.line << ": " << c.text;
      EXPECT_NE(c.kind, ScenarioCommand::Kind::Set) << c.line << ": " << c.text;
      EXPECT_NE(c.kind, ScenarioCommand::Kind::Call) << c.line << ": " << c.text;
    }
  }
}

TEST_F(ContentTest, ASolutionWithoutAMarkIsRefused) {
  Scenario s = parseScenario("waitfor scene MainMenu 30\npress name:level0\n", "no_mark.scn");
  try {
    splitSolution(s);
    ADD_FAILURE() << "split";
  } catch (const ScenarioError& e) {
    EXPECT_NE(std::string(e.what()).find("no_mark.scn:0: no mark"), std::string::npos) << e.what();
  }
}

// ---------------------------------------------------------------- the garage

// The garage counts videos only where the rules show their counter: a tractor
// that needs one video shows no count at all (its unlock button and video
// badge say enough), one that needs three shows "0/3".
TEST_F(ContentTest, TheGarageShowsAVideoCountOnlyForATractorNeedingMoreThanOne) {
  Engine e;
  ErrorLines errors;
  errors.listen(e);
  SceneLoader::install(e, kContent.string());
  e.loadSceneNow(1);
  e.step(1.0 / 60);
  auto press = [&](const char* name) {
    Object* o = e.findByName(name);
    ASSERT_NE(o, nullptr) << name;
    ASSERT_TRUE(o->get<Button>()->canBeClicked()) << name;
    o->get<Button>()->click();
    for (int f = 0; f < 30; ++f) e.step(1.0 / 60);
  };
  // Every shown label that reads as a count of videos.
  auto counts = [&] {
    std::vector<std::string> out;
    const std::regex count("[0-9]+ */ *[0-9]+");
    e.forEachObject([&](Object& o) {
      for (Text* t : o.getAll<Text>())
        if (t->isActiveAndEnabled() && std::regex_search(t->text, count)) out.push_back(o.path() + " " + t->text);
    });
    return out;
  };
  MainMenuManager* menu = MainMenuManager::instance.get();
  ASSERT_NE(menu, nullptr);
  press("play_button");
  press("garage_next");
  ASSERT_EQ(MainMenuManager::currentVehicleNumber, 1);
  ASSERT_EQ(menu->videosToWatchForEachVehicle.at(1), 1);
  EXPECT_TRUE(menu->unlockVehicleButtonVehicleSelection->object().activeInHierarchy());
  EXPECT_EQ(counts(), std::vector<std::string>{});
  press("garage_next");
  ASSERT_EQ(menu->videosToWatchForEachVehicle.at(2), 3);
  EXPECT_EQ(counts(), std::vector<std::string>{menu->getFreeButtonTextField->object().path() + " 0/3"});
  EXPECT_EQ(errors.joined(), "");
}

// ---------------------------------------------------------------- instance additions

TEST_F(ContentTest, InstanceChildrenAndAttachedObjectsBelongToTheScene) {
  TempContent c("attach");
  c.write("prefabs/kart.json", R"({"object": {"id": "kart", "name": "Kart", "children": [
      {"name": "First"}, {"name": "Tools", "children": [{"id": "mower", "name": "Mower"}]}]}})");
  c.scene(R"({"id": "goal", "name": "Goal"},
             {"id": "kart", "prefab": "kart",
              "children": [{"id": "extra", "name": "Extra",
                            "components": [{"type": "NextObjectiveCheck", "fields": {"nextObjective": "#goal"}}]}],
              "attach": {"Tools/Mower": [{"id": "blade", "name": "Blade"}]}},
             {"id": "user", "name": "User",
              "components": [{"type": "NextObjectiveCheck", "fields": {"nextObjective": "#blade"}}]})");
  Engine e;
  SceneLoader::install(e, c.dir());
  ASSERT_NO_THROW(e.loadSceneNow(0));
  Object* kart = e.findByName("Kart");
  ASSERT_NE(kart, nullptr);
  // Added after the prefab's own children: the first child stays first.
  ASSERT_EQ(kart->childCount(), 3u);
  EXPECT_EQ(kart->child(0)->name(), "First");
  EXPECT_EQ(kart->child(2)->name(), "Extra");
  Object* blade = e.findByPath("Kart/Tools/Mower/Blade");
  ASSERT_NE(blade, nullptr);
  // References both ways between the scene and the added objects.
  auto* extra = kart->child(2)->get<NextObjectiveCheck>();
  ASSERT_NE(extra, nullptr);
  EXPECT_EQ(extra->nextObjective.get(), e.findByName("Goal"));
  auto* user = e.findByName("User")->get<NextObjectiveCheck>();
  EXPECT_EQ(user->nextObjective.get(), blade);
}

TEST_F(ContentTest, RefusedAdditionsNameThePlace) {
  TempContent c("attach-refused");
  c.write("prefabs/kart.json", R"({"object": {"id": "kart", "name": "Kart", "children": [{"name": "Tools"}]}})");
  struct Case {
    const char* instance;
    const char* message;
  };
  const Case cases[] = {
      {R"("attach": {"Tools/Seeder": [{"name": "X"}]})",
       "scenes/test.json: kart: attach.Tools/Seeder: no child 'Tools/Seeder' in prefab 'kart'"},
      {R"("attach": {"Tools": {"name": "X"}})", "scenes/test.json: kart: attach.Tools: expected an array"},
      {R"("attach": ["Tools"])", "scenes/test.json: kart: attach: expected an object of child paths"},
      {R"("children": {"name": "X"})", "scenes/test.json: kart: children: expected an array"},
      {R"("children": [{"name": "X", "prefab": "none"}])", "prefab 'none' not found"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.instance);
    c.scene(std::string(R"({"id": "kart", "prefab": "kart", )") + k.instance + "}");
    Engine e;
    SceneLoader::install(e, c.dir());
    try {
      e.loadSceneNow(0);
      ADD_FAILURE() << "loaded";
    } catch (const ContentError& err) {
      EXPECT_NE(std::string(err.what()).find(k.message), std::string::npos) << err.what();
    }
  }
}
