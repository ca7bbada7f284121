// Guidance and the mission line: which objectives of a level count as open,
// where the guide points, its beacons and HUD map, and the mission steps.
// Each case builds a small level in code: a gameplay controller holding the
// vehicle and the driving controls, a level root with a few objectives, and
// the guide with its HUD objects.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/level/final_cam_clear_view.h"
#include "game/level/game_manager.h"
#include "game/level/level_objectives.h"
#include "game/level/mission_steps.h"
#include "game/level/objective_guide.h"
#include "game/level/worked_ground.h"
#include "game/level/scripts/check_point_manager.h"
#include "game/level/scripts/final_cam_script.h"
#include "game/level/scripts/level_manager.h"
#include "game/level/scripts/water_motor_trigger_script.h"
#include "game/register.h"
#include "platform/core/engine.h"
#include "platform/media/media.h"
#include "platform/physics/physics.h"
#include "platform/scene_io/loader.h"
#include "platform/ui/ui.h"

using namespace farm;

namespace {

constexpr double kFrame = 1.0 / 64;

class GuidanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_ = std::make_unique<Engine>();
    registerPlatformTypes();
    registerGameTypes();
    e().log().printWhenUnheard = false;
    e().log().addListener([this](LogLevel level, const std::string& text) {
      if (level == LogLevel::Error) errors.push_back(text);
    });
    Object& gmObject = e().createObject("GameManager", nullptr, false);
    gm = &gmObject.add<GameManager>();
    gm->setEnabled(false);  // registered, without its scene start-up
    controls = &e().createObject("DrivingUI");
    gm->vehicleCanvas = controls;
    vehicle = &e().createObject("Tractor");
    gm->currentPlayerOperatedVehicle = vehicle;
    gmObject.setActive(true);

    root = &e().createObject("Level", nullptr, false);
    root->add<LevelManager>().gameManager = gm;
    sack = &spot("Sack", "Sack", {10, 0, 0});
    bag = &spot("Bag", "Fertilizer", {0, 0, 30});
    field = &e().createObject("Field", root);
    for (float x : {50.0f, 52.0f, 54.0f}) {
      Object& p = spot("Patch", "CultivatedPatch", {x, 0, 0}, field);
      p.add<SpriteRenderer>().setEnabled(false);
      patches.push_back(&p);
    }
  }
  void TearDown() override { engine_.reset(); }

  Engine& e() { return *engine_; }
  Object& spot(const std::string& name, const std::string& tag, Vec3 at, Object* parent = nullptr) {
    Object& o = e().createObject(name, parent ? parent : root);
    o.setTag(tag);
    o.setPosition(at);
    return o;
  }
  // The guide with its HUD: a panel holding the map and the label.
  ObjectiveGuide& guide() {
    Object& g = e().createObject("Guidance", nullptr, false);
    ObjectiveGuide& og = g.add<ObjectiveGuide>();
    og.beaconCount = 4;
    og.mapRange = 100;
    og.beaconClearance = 0;
    Object& panel = e().createObject("GuidePanel", nullptr, false);
    og.panel = &panel;
    Object& map = e().createObject("GuideMap", &panel);
    map.add<UiRect>().size = {150, 150, 0};
    og.map = &map;
    Object& label = e().createObject("GuideLabel", &panel);
    label.add<UiRect>();
    og.label = &label.add<Text>();
    g.setActive(true);
    return og;
  }
  void start() {
    root->setActive(true);
    frames(1);
  }
  void frames(int n) {
    for (; n > 0; --n) e().step(kFrame);
  }
  std::vector<Object*> shownBeacons(ObjectiveGuide& g) {
    std::vector<Object*> out;
    for (Object* c : g.object().children())
      if (c->name() == "Beacon" && c->activeSelf()) out.push_back(c);
    return out;
  }
  const ObjectiveSpot& spotOf(const std::vector<ObjectiveSpot>& all, const Object* o) {
    for (const ObjectiveSpot& s : all)
      if (s.object.get() == o) return s;
    ADD_FAILURE() << "no objective for " << o->name();
    return all.front();
  }

  std::unique_ptr<Engine> engine_;
  GameManager* gm = nullptr;
  Object *controls = nullptr, *vehicle = nullptr, *root = nullptr;
  Object *sack = nullptr, *bag = nullptr, *field = nullptr;
  std::vector<Object*> patches;
  std::vector<std::string> errors;
};

TEST_F(GuidanceTest, EachKindOfObjectiveIsOpenUntilItsWorkIsDone) {
  Object& seed = spot("Seed", "Seed", {0, 0, -20});
  Object& sown = e().createObject("Sown", &seed, false);
  Object& pump = spot("Pump", "", {-30, 0, 0});
  pump.add<BoxCollider>().isTrigger = true;
  pump.add<WaterMotorTriggerScript>();
  Object& checkpoint = e().createObject("CheckPoint", root, false);
  checkpoint.add<CheckPointManager>();
  Object& bare = spot("BarePatch", "CultivatedPatch", {0, 0, 60});  // no renderer: never counts
  start();
  auto all = collectObjectives(*root, {});
  struct Case {
    const char* name;
    Object* object;
    ObjectiveKind kind;
    bool openAtStart;
    std::function<void()> finish;  // what the player's work does to it
  };
  std::vector<Case> cases = {
      {"sack picked up", sack, ObjectiveKind::Sack, true, [&] { sack->setActive(false); }},
      {"patch ploughed", patches[0], ObjectiveKind::Field, true,
       [&] { patches[0]->get<SpriteRenderer>()->setEnabled(true); }},
      {"spot sown", &seed, ObjectiveKind::Field, true, [&] { sown.setActive(true); }},
      {"pump started", &pump, ObjectiveKind::Pump, true, [&] { pump.get<BoxCollider>()->setEnabled(false); }},
      {"checkpoint shown", &checkpoint, ObjectiveKind::Checkpoint, false, [&] { checkpoint.setActive(true); }},
      {"patch without a renderer", &bare, ObjectiveKind::Field, false, [] {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ObjectiveSpot& s = spotOf(all, c.object);
    EXPECT_EQ(s.kind, c.kind);
    EXPECT_EQ(objectiveOpen(s), c.openAtStart);
    c.finish();
    EXPECT_EQ(objectiveOpen(s), !c.openAtStart && c.object != &bare);
  }
  EXPECT_TRUE(errors.empty());
}

TEST_F(GuidanceTest, TheGuidePointsAtTheNearestOpenObjectiveAsTheyAreCollected) {
  ObjectiveGuide& g = guide();
  start();
  EXPECT_EQ(g.target.get(), sack);
  EXPECT_EQ(g.targetKind, "Sack");
  EXPECT_FLOAT_EQ(g.targetDistance, 10);
  EXPECT_EQ(g.label->text, "Sack  10 m");
  EXPECT_TRUE(g.panel->activeSelf());
  sack->setActive(false);
  frames(1);
  EXPECT_EQ(g.target.get(), bag);
  EXPECT_EQ(g.label->text, "Fertilizer  30 m");
  // Driving towards the field makes its nearest unworked patch the target.
  vehicle->setPosition({45, 0, 0});
  frames(1);
  EXPECT_EQ(g.target.get(), patches[0]);
  patches[0]->get<SpriteRenderer>()->setEnabled(true);
  frames(1);
  EXPECT_EQ(g.target.get(), patches[1]);
  EXPECT_EQ(g.targetKind, "Field");
}

TEST_F(GuidanceTest, OneBeaconPerObjectiveAndOneOverTheMiddleOfWhatIsLeftOfAField) {
  ObjectiveGuide& g = guide();
  start();
  auto beacons = shownBeacons(g);
  ASSERT_EQ(beacons.size(), 3u);  // sack, bag, field; nearest first
  EXPECT_NEAR(beacons[0]->position().x, 10, 1e-4);
  EXPECT_NEAR(beacons[2]->position().x, 52, 1e-4);
  EXPECT_GT(beacons[0]->position().y, 3);  // standing above its objective
  patches[2]->get<SpriteRenderer>()->setEnabled(true);
  frames(1);
  EXPECT_NEAR(shownBeacons(g)[2]->position().x, 51, 1e-4);
  for (Object* p : patches) p->get<SpriteRenderer>()->setEnabled(true);
  frames(1);
  EXPECT_EQ(shownBeacons(g).size(), 2u);
  // An objective close by is in view itself: no beacon, but still on the map.
  g.beaconClearance = 15;
  frames(1);
  ASSERT_EQ(shownBeacons(g).size(), 1u);
  EXPECT_NEAR(shownBeacons(g)[0]->position().z, 30, 1e-4);
  int dots = 0;
  for (Object* c : g.map->children()) dots += c->name() == "GuideDot" && c->activeSelf();
  EXPECT_EQ(dots, 2);
}

TEST_F(GuidanceTest, BeaconsAndMapGiveWayWhenTheDrivingControlsAreHidden) {
  ObjectiveGuide& g = guide();
  start();
  controls->setActive(false);  // a cut scene, a fader or a panel has the screen
  frames(1);
  EXPECT_FALSE(g.panel->activeSelf());
  EXPECT_TRUE(shownBeacons(g).empty());
  EXPECT_EQ(g.target.get(), sack);  // still known, for when driving resumes
  controls->setActive(true);
  frames(1);
  EXPECT_TRUE(g.panel->activeSelf());
  EXPECT_EQ(shownBeacons(g).size(), 3u);
}

TEST_F(GuidanceTest, TheMapIsHeadingUp) {
  ObjectiveGuide& g = guide();
  vehicle->setRotation(Quat::euler(0, 90, 0));  // facing +X: the sack is straight ahead
  start();
  Object* pointer = nullptr;
  for (Object* c : g.map->children())
    if (c->name() == "GuidePointer" && c->activeSelf()) pointer = c;
  ASSERT_NE(pointer, nullptr);
  Vec3 off = pointer->get<UiRect>()->offset;
  EXPECT_NEAR(off.x, 0, 1e-3);
  EXPECT_LT(off.y, 0);  // up on the screen
}

TEST_F(GuidanceTest, WorkedSpotsAreDressedOnceInTheWayTheVehicleWent) {
  Object& seed = spot("Seed", "Seed", {0, 0, -20});
  Object& sown = e().createObject("Sown", &seed, false);
  Object& grass = spot("Grass", "Grass", {-20, 0, 0});
  grass.mesh = {MeshDesc::Shape::Box, {1.6f, 0.7f, 1.6f}, {0.4f, 0.7f, 0.3f}};
  Object& wg = e().createObject("WorkedGround", nullptr, false);
  wg.add<WorkedGround>();
  wg.setActive(true);
  vehicle->setRotation(Quat::euler(0, 90, 0));  // going along +X
  start();
  auto count = [&](const char* name) {
    int n = 0;
    for (Object* c : wg.children()) n += c->name() == name;
    return n;
  };
  EXPECT_EQ(wg.childCount(), 0u);  // nothing worked yet
  patches[0]->get<SpriteRenderer>()->setEnabled(true);
  sown.setActive(true);
  grass.setActive(false);
  frames(1);
  EXPECT_EQ(count("Furrow"), 3);
  EXPECT_EQ(count("Seedling"), 4);
  EXPECT_EQ(count("MownPatch"), 1);
  EXPECT_EQ(count("CutGrassRow"), 1);
  for (Object* c : wg.children()) {
    if (c->name() != "Furrow") continue;
    Vec3 along = c->rotation() * Vec3{0, 0, 1};
    EXPECT_NEAR(std::fabs(along.x), 1, 1e-4) << "furrows run the way the plough went";
    EXPECT_NEAR(c->position().x, 50, 1e-4);
  }
  frames(3);  // each spot is dressed once
  EXPECT_EQ(wg.childCount(), 9u);
  EXPECT_TRUE(errors.empty());
}

TEST(FinalCamClearView, RisesOverAPostBetweenItAndTheVehicleAndNoHigherThanItMay) {
  // Where the post stands in the scene: the camera takes every shown solid
  // shape but the vehicle's and its own parts, found below flat shapes and
  // among a field's patches as well as at the top.
  enum class Post { None, Root, UnderFlat, AmongPatches, UnderHidden, OfTheVehicle, OfTheCamera, Destroyed };
  struct Case {
    const char* what;
    Post post;
    float maxRise;
    bool risen, clearAtEnd;
  };
  const Case cases[] = {
      {"nothing in the way", Post::None, 10, false, true},
      {"a gate post in the way", Post::Root, 10, true, true},
      {"a post too tall to clear", Post::Root, 0.5f, true, false},
      {"a post on a flat yard", Post::UnderFlat, 10, true, true},
      {"a post among a field's patches", Post::AmongPatches, 10, true, true},
      {"a post under a hidden branch", Post::UnderHidden, 10, false, true},
      {"the vehicle's own mast", Post::OfTheVehicle, 10, false, true},
      {"the camera's own part", Post::OfTheCamera, 10, false, true},
      {"a post on its way out", Post::Destroyed, 10, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Engine e;
    registerPlatformTypes();
    registerGameTypes();
    Object& vehicle = e.createObject("Tractor");
    Object& ground = e.createObject("Ground");  // under the view: never in the way
    ground.mesh = {MeshDesc::Shape::Plane, {300, 1, 300}, {0, 1, 0}};
    Object& cam = e.createObject("FinalCamera", &vehicle, false);
    cam.setLocalPosition({0, 3.24f, 8.55f});
    cam.add<FinalCamScript>().player = &vehicle;  // speed 0: it holds still
    auto patch = [&](Object& field, int i) {
      Object& p = e.createObject("Patch", &field);
      p.mesh = {MeshDesc::Shape::Plane, {1.96f, 1, 1.96f}, {0, 1, 0}};
      p.setPosition({static_cast<float>(i % 8) * 2 - 30, 0, static_cast<float>(i / 8) * 2});
    };
    Object* parent = nullptr;
    switch (c.post) {
      case Post::None:
      case Post::Root:
      case Post::Destroyed: break;
      case Post::UnderFlat:
        parent = &e.createObject("Yard");
        parent->mesh = {MeshDesc::Shape::Plane, {20, 1, 20}, {0, 1, 0}};
        break;
      case Post::AmongPatches:
        parent = &e.createObject("Field");
        for (int i = 0; i < 40; ++i) patch(*parent, i);
        break;
      case Post::UnderHidden:
        parent = &e.createObject("Shed");
        parent->setActive(false);
        break;
      case Post::OfTheVehicle: parent = &vehicle; break;
      case Post::OfTheCamera: parent = &cam; break;
    }
    if (c.post != Post::None) {
      Object& post = e.createObject("GatePost", parent);
      post.mesh = {MeshDesc::Shape::Cylinder, {0.3f, 4.0f, 0.3f}, {1, 1, 1}};
      post.setPosition({0, 2, 4});
      if (c.post == Post::AmongPatches)
        for (int i = 40; i < 80; ++i) patch(*parent, i);
      if (c.post == Post::Destroyed) post.destroy();
    }
    Camera& lens = cam.add<Camera>();
    FinalCamClearView& clear = cam.add<FinalCamClearView>();
    clear.maxRise = c.maxRise;
    cam.setActive(true);
    for (int i = 0; i < 180; ++i) e.step(1.0 / 60);
    EXPECT_EQ(clear.rise > 0, c.risen);
    EXPECT_LE(clear.rise, c.maxRise + 1e-4f);
    // The drawn view rises; the camera object stays where its circling puts it.
    EXPECT_NEAR(cam.position().y, 3.24f, 1e-5f);
    EXPECT_NEAR(lens.drawnPosition().y, 3.24f + clear.rise, 1e-3f);
    const Vec3 eye = lens.drawnPosition();
    // The sight line to the vehicle's middle passes over the post's top (4 m) at z 4.
    const float atPost = 1.0f + (eye.y - 1.0f) * (4.0f / 8.55f);
    EXPECT_EQ(!c.risen || atPost > 4.0f, c.clearAtEnd);
  }
}

// The final camera circles the vehicle at the height and distance the level
// gives it, frame by frame as a camera without the clear view does, while the
// view drawn through it stands lifted over the post and looks at the vehicle.
TEST(FinalCamClearView, TheCameraKeepsItsCircleWhileTheDrawnViewIsLifted) {
  Engine e;
  registerPlatformTypes();
  registerGameTypes();
  Object& vehicle = e.createObject("Tractor");
  vehicle.setPosition({3, 0, -2});
  Object& post = e.createObject("GatePost");
  post.mesh = {MeshDesc::Shape::Cylinder, {0.3f, 4.0f, 0.3f}, {1, 1, 1}};
  post.setPosition({3, 2, 2});
  auto finalCamera = [&](const char* name) -> Object& {
    Object& cam = e.createObject(name, &vehicle, false);
    cam.setLocalPosition({0, 3.24f, 8.55f});
    cam.setLocalEulerAngles({15, 180, 0});
    FinalCamScript& circling = cam.add<FinalCamScript>();
    circling.speed = 20;
    circling.player = &vehicle;
    cam.add<Camera>();
    return cam;
  };
  Object& plain = finalCamera("PlainCamera");
  Object& cam = finalCamera("FinalCamera");
  FinalCamClearView& clear = cam.add<FinalCamClearView>();
  const Camera& lens = *cam.get<Camera>();
  plain.setActive(true);
  cam.setActive(true);
  const Vec3 centre = vehicle.position();
  const float height = cam.position().y;
  const float distance = std::hypot(cam.position().x - centre.x, cam.position().z - centre.z);
  float lifted = 0;
  for (int i = 0; i < 240; ++i) {
    e.step(1.0 / 60);
    SCOPED_TRACE(i);
    const Vec3 p = cam.position(), q = plain.position();
    ASSERT_EQ(p.x, q.x);
    ASSERT_EQ(p.y, q.y);
    ASSERT_EQ(p.z, q.z);
    ASSERT_EQ(cam.rotation(), plain.rotation());
    EXPECT_NEAR(p.y, height, 1e-4f);
    EXPECT_NEAR(std::hypot(p.x - centre.x, p.z - centre.z), distance, 1e-3f);
    const Vec3 eye = lens.drawnPosition();
    EXPECT_NEAR(eye.x, p.x, 1e-4f);
    EXPECT_NEAR(eye.z, p.z, 1e-4f);
    EXPECT_NEAR(eye.y, p.y + clear.rise, 1e-3f);
    // The drawn view looks at the vehicle.
    const Vec3 ahead = lens.drawnRotation() * Vec3{0, 0, 1}, towards = (centre - eye).normalized();
    EXPECT_NEAR(ahead.x, towards.x, 1e-3f);
    EXPECT_NEAR(ahead.y, towards.y, 1e-3f);
    EXPECT_NEAR(ahead.z, towards.z, 1e-3f);
    lifted = std::max(lifted, clear.rise);
  }
  EXPECT_GT(lifted, 1.0f) << "the post stood in the way at the start of the circle";
  cam.setActive(false);  // put away: the camera's own view again
  EXPECT_EQ(lens.viewShift, Vec3{});
  EXPECT_EQ(lens.viewTurn, Quat{});
}

TEST(TravelDirection, TractorsDriveAlongZAndAnimalVehiclesAlongMinusY) {
  Engine e;
  Object& tractor = e.createObject("Tractor");
  tractor.setRotation(Quat::euler(0, 90, 0));
  Vec3 t = travelDirection(tractor);
  EXPECT_NEAR(t.x, 1, 1e-4);
  EXPECT_NEAR(t.z, 0, 1e-4);
  Object& ox = e.createObject("OxPlough");  // modelled Z up, walking along its own -Y
  ox.setRotation(Quat::euler(-90, 0, 0));
  Vec3 o = travelDirection(ox);
  Vec3 want = -ox.up();
  EXPECT_NEAR(o.y, 0, 1e-4);
  EXPECT_NEAR(o.x, want.x, 1e-4);
  EXPECT_NEAR(o.z, want.z, 1e-4);
  EXPECT_NEAR(o.length(), 1, 1e-4);
}

TEST_F(GuidanceTest, MissionStepsMoveOnWithWhatIsShownAndNeverBack) {
  Object& canvas = e().createObject("MissionCanvas", nullptr, false);
  MissionSteps& m = canvas.add<MissionSteps>();
  Text& l0 = e().createObject("Line0", &canvas).add<Text>();
  Text& l1 = e().createObject("Line1", &canvas).add<Text>();
  l0.text = "Drive the cart to the ox yard,";
  l1.text = "then plough.";
  m.line0 = &l0;
  m.line1 = &l1;
  Object& yard = e().createObject("Yard", nullptr, false);
  Object& plough = e().createObject("PloughField", nullptr, false);
  m.stepShown = {Ref<Object>(&yard), Ref<Object>(&plough)};
  m.stepLine0 = {"In the yard.", "Plough the field."};
  m.stepLine1 = {"Take the plough."};  // a short list leaves the line empty
  canvas.setActive(true);
  frames(1);
  EXPECT_EQ(l0.text, "Drive the cart to the ox yard,");
  plough.setActive(true);
  frames(1);
  EXPECT_EQ(l0.text, "Plough the field.");
  EXPECT_EQ(l1.text, "");
  EXPECT_EQ(m.currentStep, 1);
  yard.setActive(true);  // an earlier step shown later does not take the line back
  plough.setActive(false);
  frames(1);
  EXPECT_EQ(l0.text, "Plough the field.");
}

}  // namespace

namespace {

// A wide field of many patches: the guide's pointer and the field's beacon
// follow the open patches exactly as they are worked and the vehicle moves,
// and hiding the field (a change above its patches) closes them all.
TEST_F(GuidanceTest, AWideFieldIsFollowedPatchByPatchAsItIsWorked) {
  ObjectiveGuide& g = guide();
  sack->setActive(false);
  bag->setActive(false);
  uint32_t seed = 7;
  auto rnd = [&] { return static_cast<float>((seed = seed * 1664525u + 1013904223u) >> 8) / 16777216.0f; };
  for (int i = 0; i < 600; ++i) {
    Object& p = spot("Patch", "CultivatedPatch", {-150 + 300 * rnd(), 0, -150 + 300 * rnd()}, field);
    p.add<SpriteRenderer>().setEnabled(false);
    patches.push_back(&p);
  }
  start();
  auto nearestOpen = [&](Vec3 from) {
    Object* best = nullptr;
    float d = 0;
    for (Object* p : patches) {
      if (p->get<SpriteRenderer>()->enabled()) continue;
      float pd = std::hypot(p->position().x - from.x, p->position().z - from.z);
      if (!best || pd < d) best = p, d = pd;
    }
    return best;
  };
  for (int round = 0; round < 40; ++round) {
    vehicle->setPosition({-200 + 400 * rnd(), 0, -200 + 400 * rnd()});
    // Work the five patches nearest the vehicle, as a plough would.
    for (int k = 0; k < 5; ++k)
      if (Object* p = nearestOpen(vehicle->position())) p->get<SpriteRenderer>()->setEnabled(true);
    frames(8);  // past the guide's tenth of a second
    ASSERT_EQ(g.target.get(), nearestOpen(vehicle->position())) << "round " << round;
  }
  // The field's beacon stands over the middle of what is left.
  Vec3 sum{};
  int open = 0;
  for (Object* p : patches)
    if (!p->get<SpriteRenderer>()->enabled()) sum += p->position(), ++open;
  bool found = false;
  for (Object* b : shownBeacons(g))
    found = found || (std::fabs(b->position().x - sum.x / open) < 1e-2f && std::fabs(b->position().z - sum.z / open) < 1e-2f);
  EXPECT_TRUE(found) << "no beacon over the middle of the " << open << " open patches";
  field->setActive(false);
  frames(8);
  EXPECT_EQ(g.target.get(), nullptr);
  EXPECT_TRUE(shownBeacons(g).empty());
}

}  // namespace

namespace {

// A field laid out with an absurd spacing, as the scene loader makes it: a
// million metres between patches, or more than a float holds (patches at
// infinity, and at no number at all where 0 meets infinity). The guide's
// search goes by the patches there are: it points at the nearest open one
// and follows them as they are worked, however far apart they lie.
class AbsurdSpacing : public GuidanceTest, public ::testing::WithParamInterface<double> {};

TEST_P(AbsurdSpacing, TheNearestSpotIsFoundAmongThePatchesThereAre) {
  ObjectiveGuide& g = guide();
  sack->setActive(false);
  bag->setActive(false);
  field->setActive(false);
  Object& far = e().createObject("FarField", root);
  const float sx = static_cast<float>(GetParam()), sz = static_cast<float>(2 * GetParam());
  std::vector<Object*> open;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 3; ++c) {
      Object& p = spot("Patch", "CultivatedPatch", {sx * static_cast<float>(c), 0, sz * static_cast<float>(r)}, &far);
      p.add<SpriteRenderer>().setEnabled(false);
      open.push_back(&p);
    }
  const bool finite = std::isfinite(sx * 2) && std::isfinite(sz * 3);
  vehicle->setPosition({1, 0, 1});
  start();
  while (!open.empty()) {
    frames(8);  // past the guide's tenth of a second
    Object* t = g.target.get();
    auto it = std::find(open.begin(), open.end(), t);
    ASSERT_NE(it, open.end()) << open.size() << " open: the guide points at one of them";
    if (finite) {
      for (Object* p : open)
        EXPECT_LE(g.targetDistance, std::hypot(p->position().x - 1, p->position().z - 1)) << p->path();
      EXPECT_NEAR(g.targetDistance, std::hypot(t->position().x - 1, t->position().z - 1), 1e-3f * g.targetDistance + 1e-3f);
    }
    t->get<SpriteRenderer>()->setEnabled(true);  // worked
    open.erase(it);
  }
  frames(8);
  EXPECT_EQ(g.target.get(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Spacings, AbsurdSpacing, ::testing::Values(1e6, 1e39));

}  // namespace
