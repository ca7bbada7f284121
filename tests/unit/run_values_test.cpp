// Class-wide values (the menu's class-level fields, the animal vehicles' held
// buttons, the registered controllers, the vehicle kit's settings) belong to
// one run: a run started in a process that has played before starts from the
// classes' initial values, as a fresh launch does.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/runner.h"
#include "game/menu/main_menu_manager.h"
#include "game/register.h"
#include "platform/core/engine.h"
#include "platform/core/registry.h"
#include "platform/scene_io/loader.h"
#include "platform/vehicle/vehicle.h"

using namespace farm;
namespace fs = std::filesystem;

namespace {

// Every class-level field of the game, as the registry lists them.
std::vector<const FieldInfo*> classLevelFields() {
  std::vector<const FieldInfo*> out;
  for (const TypeInfo* t : Registry::global().all())
    for (const FieldInfo& f : t->fields)
      if (f.classLevel) out.push_back(&f);
  return out;
}

// What a run has left behind: every class-level int 7, every bool true.
void dirty(Engine& e) {
  for (const FieldInfo* f : classLevelFields()) {
    if (f->kind == FieldKind::Int) f->writeClass(7);
    if (f->kind == FieldKind::Bool) f->writeClass(true);
  }
  VehicleKit::scheme = ControlScheme::Tilt;
  VehicleKit::tiltSensitivity = 3;
  MainMenuManager::instance = &e.createObject("OldMenu").add<MainMenuManager>();
}

std::vector<Value> classLevelValues() {
  std::vector<Value> out;
  for (const FieldInfo* f : classLevelFields()) out.push_back(f->readClass());
  return out;
}

}  // namespace

TEST(RunValues, ANewRunStartsFromTheClassesInitialValues) {
  registerPlatformTypes();
  registerGameTypes();
  ASSERT_GE(classLevelFields().size(), 11u);  // the menu's five and the two animal vehicles' three each
  const fs::path data = fs::temp_directory_path() / ("farm-run-values-" + std::to_string(::getpid()));
  fs::remove_all(data);
  std::string content = std::string(FARM_SOURCE_DIR) + "/content", dir = data.string();
  std::vector<std::string> args = {"farm", "--headless", "--frames", "1", "--content", content, "--data-dir", dir};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  Registry::global().resetRunValues();
  const std::vector<Value> initial = classLevelValues();
  {
    Engine earlier;  // the run before, still holding its menu
    dirty(earlier);
    std::unique_ptr<GameSession> run;
    ASSERT_EQ(startRun(static_cast<int>(argv.size()), argv.data(), nullptr, run), -1);
    EXPECT_EQ(classLevelValues(), initial);
    // The menu's class-level values start at 0, the kit at its defaults, and
    // no controller of the earlier run is registered.
    for (int* v : {&MainMenuManager::soundCurrentValue, &MainMenuManager::musicCurrentValue,
                   &MainMenuManager::videosWatchedVehicleSelection, &MainMenuManager::currentVehicleNumber,
                   &MainMenuManager::appOpenAddStatus})
      EXPECT_EQ(*v, 0);
    EXPECT_EQ(VehicleKit::scheme, ControlScheme::TouchButtons);
    EXPECT_EQ(VehicleKit::tiltSensitivity, 1.0f);
    EXPECT_EQ(MainMenuManager::instance.get(), nullptr);
    run->finish();
  }
  fs::remove_all(data);
}
