// Main menu: start-up, settings, the garage carousel and its two ways of
// unlocking, mode and level selection with the level locks, and the store.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "game/ads/ad_ids.h"
#include "game/ads/ads_manger.h"
#include "game/menu/main_menu_manager.h"
#include "game/register.h"
#include "platform/ads_sdk/ad_network.h"
#include "platform/core/engine.h"
#include "platform/core/registry.h"
#include "platform/device/device.h"
#include "platform/media/media.h"
#include "platform/scene_io/loader.h"
#include "platform/store/store.h"
#include "platform/ui/ui.h"

using namespace farm;

namespace {

// Simulated time moves only in steps of this length, so a wait can end a frame late. The timing
// checks therefore leave a margin, such as 0.05 s after kWait.
constexpr double kFrame = 1.0 / 60;
// buildMenu copies this into waitTime and the tests derive their durations from it, so the loading
// pause can be changed here alone.
constexpr float kWait = 1.5f;

// The garage of the fixture: tractor 0 free, tractor 1 needs one video,
// tractor 2 needs three.
const std::vector<int> kPrices = {0, 1000, 2500, 4000, 6000};
// Runs parallel to kPrices, with the tractor number as index. Several tests depend on the 1 at
// index 1 (unlocks without a counter) and the 3 at index 2 (counts "0/3" to "2/3").
const std::vector<int> kVideos = {0, 1, 3, 2, 4};

// `shown` sets only the object's own flag. A child made shown under a hidden panel becomes visible
// once that panel is activated, which lets the panels be filled while they are hidden.
Object& make(Engine& e, Object& parent, const std::string& name, bool shown = true) {
  return e.createObject(name, &parent, shown);
}

Ref<Button> button(Engine& e, Object& parent, const std::string& name, bool shown = true) {
  return Ref<Button>(make(e, parent, name, shown).add<Button>());
}

// A recognisable initial text lets a test tell a field the menu has written from one it has left
// alone.
Ref<Text> text(Engine& e, Object& parent, const std::string& name, const std::string& initial = "") {
  Text& t = make(e, parent, name).add<Text>();
  t.text = initial;
  return Ref<Text>(t);
}

// The whole menu built in code: every field the controller reads, levels
// presented locked as the scene gives them. The root is left hidden.
MainMenuManager& buildMenu(Engine& e) {
  // The root has to stay inactive until all fields below are filled, because the controller reads
  // them when it starts. open() and the scene builder activate it afterwards.
  Object& root = e.createObject("Menu", nullptr, false);
  // This source is not assigned to mainAudioSource here. The start-up test checks that the
  // controller ends up with the source on its own object.
  root.add<AudioSource>().clip = "menu_music";
  MainMenuManager& m = root.add<MainMenuManager>();

  Object& click = make(e, root, "Click");
  m.clickAudioSource = Ref<AudioSource>(click.add<AudioSource>());
  m.clickClip = "click";

  // The dash differs from the "0" of an empty store, so finding "0" later proves that start-up
  // wrote the balances.
  m.totalCoinsText = text(e, root, "Coins", "-");
  m.totalCashText = text(e, root, "Cash", "-");
  // Each panel starts hidden, the main menu included, so a visible main menu after open() is the
  // controller's own doing.
  m.mainMenuPanel = Ref<Object>(make(e, root, "MainMenuPanel", false));
  m.exitGamePanel = Ref<Object>(make(e, root, "ExitPanel", false));
  m.settingsPanel = Ref<Object>(make(e, root, "SettingsPanel", false));
  m.storePanel = Ref<Object>(make(e, root, "StorePanel", false));
  m.modeSelectionPanel = Ref<Object>(make(e, root, "ModePanel", false));
  m.vehicleSelectionPanel = Ref<Object>(make(e, root, "GaragePanel", false));
  m.levelSelectionPanel = Ref<Object>(make(e, root, "LevelPanel", false));

  Object& main = *m.mainMenuPanel;
  m.exitButton = button(e, main, "Exit");
  m.settingsButton = button(e, main, "Settings");
  m.rateUsButton = button(e, main, "RateUs");
  m.storeButton = button(e, main, "Store");
  m.moreGamesButton = button(e, main, "MoreGames");
  m.playButton = button(e, main, "Play");
  m.getFreeCoinsButtonMainMenu = button(e, main, "FreeCoins");
  m.noButtonExitPanel = button(e, *m.exitGamePanel, "No");
  m.yesButtonExitPanel = button(e, *m.exitGamePanel, "Yes");

  Object& settings = *m.settingsPanel;
  m.backButtonSettingsPanel = button(e, settings, "Back");
  m.musicButton = button(e, settings, "Music");
  m.soundButton = button(e, settings, "Sound");
  // The order of these children matters: the sound test fetches "On" as child 0 and "Off" as child
  // 1.
  for (auto* toggle : {&m.musicButton, &m.soundButton}) {
    make(e, (*toggle)->object(), "On", true);
    make(e, (*toggle)->object(), "Off", false);
  }
  // Three highlighters give the valid scheme numbers 0 to 2. The stored values 7 and -1 in the
  // tests below have no entry here.
  for (const char* n : {"Touch", "Wheel", "Tilt"})
    m.controllButtonHighlighters.emplace_back(&make(e, settings, n, false));
  m.privacyPolicyButton = button(e, settings, "Privacy");

  // The top bar hangs from the root and not from a panel, so opening the store does not hide it.
  // That is why the store tests look at `interactable` for these two.
  m.cashButtonTopBar = button(e, root, "TopCash");
  m.coinsButtonTopBar = button(e, root, "TopCoins");
  Object& store = *m.storePanel;
  m.backButtonShopPanel = button(e, store, "Back");
  m.buttonFor750Coins = button(e, store, "750Coins");
  m.buttonFor2000Coins = button(e, store, "2000Coins");
  m.buttonFor250Cash = button(e, store, "250Cash");
  m.buttonFor650Cash = button(e, store, "650Cash");
  m.buttonFor500CoinsAnd150Cash = button(e, store, "500Coins150Cash");
  // The word "scene" must survive start-up: the counted-pack test expects it until the first video
  // is counted.
  m.videosWatchedFor2000Text = text(e, store, "Counter2000", "scene");
  m.videosWatchedTextFor650CashText = text(e, store, "Counter650", "scene");

  m.loadingScreen = Ref<Object>(make(e, root, "Loading", false));
  m.waitTime = kWait;

  Object& garage = *m.vehicleSelectionPanel;
  m.backButtonVehicleSelection = button(e, garage, "Back");
  m.nextButtonVehicleSelection = button(e, garage, "Next");
  m.previousButtonVehicleSelection = button(e, garage, "Previous");
  m.buyButtonVehicleSelection = button(e, garage, "Buy");
  m.getFreeButtonVehicleSelection = button(e, garage, "GetFree");
  m.unlockVehicleButtonVehicleSelection = button(e, garage, "Unlock");
  m.playButtonVehicleSelection = button(e, garage, "Play");
  Object& showroom = make(e, root, "Showroom");
  // The tractors sit under the showroom and not under the garage panel, so hiding that panel does
  // not hide them. Each starts inactive, and the carousel has to switch on the one it shows.
  for (size_t i = 0; i < kPrices.size(); ++i)
    m.allTractors.emplace_back(&make(e, showroom, "Tractor" + std::to_string(i), false));
  Object& spot = make(e, showroom, "Spot");
  // The start-up test compares the z of tractor 0 with this 6 to see that the shown tractor was
  // placed on the spot.
  spot.setPositionAndRotation({0, 0, 6}, Quat::euler({0, 150, 0}));
  m.tractorsSpawnPoint = Ref<Object>(spot);
  m.vehiclesPrices = kPrices;
  m.videosToWatchForEachVehicle = kVideos;
  // The counter is a child of the unlock button and disappears with it. Tests that care about the
  // counter's own state read activeSelf(), which ignores the parent.
  m.getFreeButtonTextField = text(e, m.unlockVehicleButtonVehicleSelection->object(), "Counter");
  m.lockedImageVehicleSelection = Ref<Object>(make(e, garage, "Lock"));
  m.notEnoughCoinsText = Ref<Object>(make(e, garage, "NotEnough", false));
  m.vehiclePriceText = text(e, garage, "Price");
  // These three tables and the names are indexed by tractor number like kPrices, so all of them
  // need the same length. A tractor added to one has to be added to the others.
  m.vehiclesPower = {3, 5, 6, 8, 10};
  m.vehiclesSpeed = {4, 5, 7, 7, 9};
  m.vehiclesCapacity = {2, 4, 6, 9, 10};
  m.tractorName = {"Sprout", "Ranger", "Harvest King", "Ironhorse", "Titan"};
  m.vehicleNameText = text(e, garage, "Name");
  m.powerSlider = Ref<Slider>(make(e, garage, "Power").add<Slider>());
  m.speedSlider = Ref<Slider>(make(e, garage, "Speed").add<Slider>());
  m.capacitySlider = Ref<Slider>(make(e, garage, "Capacity").add<Slider>());
  // The largest stat in the tables above is 10, so each value fits the slider's range unscaled.
  for (auto* s : {&m.powerSlider, &m.speedSlider, &m.capacitySlider}) (*s)->maxValue = 10;

  Object& mode = *m.modeSelectionPanel;
  m.backButtonModeSelection = button(e, mode, "Back");
  m.playButtonModeSelection = button(e, mode, "Play");
  // Starts hidden, so the start-up check that it is active shows that the controller switched it
  // on.
  m.offroadModeHighlighter = Ref<Object>(make(e, mode, "Highlight", false));

  Object& levels = *m.levelSelectionPanel;
  m.backButtonLevelSelection = button(e, levels, "Back");
  m.playButtonLevelSelection = button(e, levels, "Play");
  // The three lists filled here are parallel: entry i of each belongs to level i, and
  // LevelLockRefresh walks them with one index.
  for (int i = 0; i < 10; ++i) {
    const std::string n = std::to_string(i);
    Ref<Button> level = button(e, levels, "Level" + n);
    // Level and lock both start unpressable, so one that can be pressed later was opened by the
    // lock refresh and not by the fixture.
    level->interactable = false;
    Ref<Button> lock = button(e, level->object(), "Lock" + n);
    lock->interactable = false;
    m.totalLevelsOffRoadMode.emplace_back(&level->object());
    m.levelLocksOffRoadMode.emplace_back(&lock->object());
    // The badge is a child of the level and not of its lock, so its visibility is set and checked
    // separately from the lock's.
    m.adImagesOffRoadLevels.emplace_back(&make(e, level->object(), "Badge" + n, false));
  }
  m.rateUsUrl = "https://example.com/rate";
  m.moreGamesUrl = "https://example.com/more-games";
  m.privacyPolicyUrl = "https://example.com/privacy";
  return m;
}

// GoogleTest builds a new fixture, and with it a new engine and store, for each test. The static
// fields of MainMenuManager, such as currentVehicleNumber and soundCurrentValue, outlive the
// fixture, so SetUp has to clear them or the outcome would depend on test order.
class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both registrations run before each test, so they have to tolerate being repeated within one
    // process.
    farm::registerPlatformTypes();
    farm::registerGameTypes();
    // The class-level values start at 0 when the app starts.
    Registry::global().resetRunValues();
    // Each audio event counts, whatever caused it. Tests that check `clicks` therefore set it to 0
    // right before the action they measure.
    engine.trace().addListener([this](const TraceEvent& ev) {
      if (ev.kind == "audio") ++clicks;
    });
    // Only lines of level Error are kept, so a warning does not make an `errors.empty()` check
    // fail.
    engine.log().addListener([this](LogLevel level, const std::string& line) {
      if (level == LogLevel::Error) errors.push_back(line);
    });
  }

  // Builds the menu, shows it and runs its start.
  MainMenuManager& open() {
    // A test may call open() again, but must first destroy the earlier menu and step one frame.
    // Otherwise the new controller meets a registered one and removes itself, as
    // ASecondMenuControllerRemovesOnlyItself shows.
    MainMenuManager& m = buildMenu(engine);
    m.object().setActive(true);
    engine.step(kFrame);
    return m;
  }

  // The menu as the scene of index 1 (a gameplay scene of index 2 is empty);
  // every build of a scene is recorded in `loaded`.
  MainMenuManager& enterMenuScene() {
    // The table and builder are installed on the first call only. Later calls, such as the one
    // from returnToMenu(), go straight to loading the scene again.
    if (engine.sceneTable().empty()) {
      engine.setSceneTable({{"Splash", ""}, {"MainMenu", ""}, {"GamePlay", ""}});
      // The index is recorded before anything is built, so `loaded` also lists GamePlay, for which
      // no object is created.
      engine.setSceneBuilder([this](Engine& e, int index, const SceneEntry&) {
        loaded.push_back(index);
        if (index == 1) buildMenu(e).object().setActive(true);
      });
    }
    engine.loadSceneNow(1);
    engine.step(kFrame);
    // The builder does not pass its menu out, so the controller is fetched through the static
    // reference it sets at start. The frame stepped above gives it the chance to do so.
    MainMenuManager* m = MainMenuManager::instance.get();
    // An exception is used because GoogleTest's ASSERT macros return without a value and so cannot
    // stand in a function that returns a reference.
    if (!m) throw std::runtime_error("no menu controller registered");
    return *m;
  }

  // A level played and the menu entered again.
  MainMenuManager& returnToMenu() {
    // Leaving for scene 2 ends the old menu, so pointers and references into it must not be used
    // afterwards. Callers assign the result to their pointer again.
    engine.loadSceneNow(2);
    return enterMenuScene();
  }

  void run(double seconds) {
    // Steps whole frames until the sum reaches `seconds`, so it can pass the requested time by up
    // to about a frame.
    for (double t = 0; t < seconds; t += kFrame) engine.step(kFrame);
  }

  // A player's tap: only a shown, interactable button takes it.
  static void press(const Ref<Button>& b) {
    // A failed ASSERT leaves only this helper: the click is skipped and the failure recorded,
    // while the calling test goes on with its next line.
    ASSERT_TRUE(b->canBeClicked()) << b->object().path() << " cannot be pressed";
    b->click();
  }

  // True only if the object and all its ancestors are active. Use activeSelf() to test an object's
  // own flag inside a panel that may be closed.
  static bool shown(const Ref<Object>& o) { return o->activeInHierarchy(); }
  static bool shown(const Ref<Button>& b) { return b->object().activeInHierarchy(); }
  // Reads the engine's store and not the menu's texts, so a check proves that a value was saved
  // and not merely displayed.
  int stored(const std::string& key) { return engine.store().getInt(key); }

  // The ad service object, registered by hand so that the tests see only what
  // the menu writes into it.
  AdsManger& adService() {
    Object& o = engine.createObject("Ads", nullptr, false);
    AdsManger& ads = o.add<AdsManger>();
    // The object stays inactive and nothing starts it, so Instance has to be set here for the menu
    // to find the service. WithTheAdService activates a real one instead.
    AdsManger::Instance = Ref<AdsManger>(ads);
    return ads;
  }

  Engine engine;
  std::vector<int> loaded;
  int clicks = 0;
  std::vector<std::string> errors;
};

// ---------------------------------------------------------------- start-up

TEST_F(MenuTest, FreshInstallOpensOnTheFreeTractorAndTheFirstLevel) {
  MainMenuManager& m = open();
  EXPECT_TRUE(shown(m.mainMenuPanel));
  EXPECT_EQ(m.totalCoinsText->text, "0");
  EXPECT_EQ(m.totalCashText->text, "0");
  // Nothing is stored yet, and a missing scheme counts as 0, which selects the first highlighter.
  EXPECT_TRUE(m.controllButtonHighlighters[0]->activeSelf());
  EXPECT_FALSE(m.controllButtonHighlighters[1]->activeSelf());
  EXPECT_TRUE(m.offroadModeHighlighter->activeSelf());
  EXPECT_EQ(m.mainAudioSource.get(), m.object().get<AudioSource>());

  press(m.playButton);
  EXPECT_FALSE(shown(m.mainMenuPanel));
  EXPECT_TRUE(shown(m.vehicleSelectionPanel));
  EXPECT_EQ(MainMenuManager::currentVehicleNumber, 0);
  EXPECT_TRUE(shown(m.allTractors[0]));
  EXPECT_FALSE(shown(m.allTractors[1]));
  EXPECT_NEAR(m.allTractors[0]->position().z, 6.0f, 1e-4);
  EXPECT_EQ(m.vehiclePriceText->text, "Free");
  EXPECT_EQ(m.vehicleNameText->text, "Sprout");
  EXPECT_FLOAT_EQ(m.powerSlider->value, 3);
  EXPECT_TRUE(shown(m.playButtonVehicleSelection));
  EXPECT_FALSE(shown(m.buyButtonVehicleSelection));
  EXPECT_FALSE(shown(m.unlockVehicleButtonVehicleSelection));
  EXPECT_FALSE(shown(m.lockedImageVehicleSelection));
  EXPECT_FALSE(m.previousButtonVehicleSelection->interactable);
  EXPECT_TRUE(m.nextButtonVehicleSelection->interactable);

  // Called directly because the fixture has no button for a single mode. Mode 0 is the one that
  // refreshes the level locks.
  m.ModeSelected(0);
  EXPECT_TRUE(shown(m.levelSelectionPanel));
  // With an unlock count of 0, level 0 is open, level 1 is locked but carries the video badge and
  // a pressable lock, and level 2 is locked with no badge. LevelLockRefresh covers the other
  // counts.
  EXPECT_FALSE(shown(m.levelLocksOffRoadMode[0]));
  EXPECT_TRUE(m.totalLevelsOffRoadMode[0]->get<Button>()->interactable);
  EXPECT_TRUE(shown(m.levelLocksOffRoadMode[1]));
  EXPECT_FALSE(m.totalLevelsOffRoadMode[1]->get<Button>()->interactable);
  EXPECT_TRUE(shown(m.adImagesOffRoadLevels[1]));
  EXPECT_TRUE(m.levelLocksOffRoadMode[1]->get<Button>()->interactable);
  EXPECT_FALSE(shown(m.adImagesOffRoadLevels[2]));
  EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(MenuTest, StoredControlSchemeIsHighlightedAndOneOutOfRangeIsReported) {
  struct Case {
    int stored;
    int highlighted;  // -1: none
  };
  // The value 2 is the last valid scheme, while 7 and -1 lie on either side of the range. A bad
  // value must give one error naming the key and the value, and must not stop the rest of
  // start-up.
  for (const Case& c : {Case{2, 2}, Case{7, -1}, Case{-1, -1}}) {
    SCOPED_TRACE(c.stored);
    errors.clear();
    engine.store().setInt("CurrentControllsSelected", c.stored);
    MainMenuManager& m = open();
    // For the bad values `highlighted` is -1, which equals no i, so all three highlighters are
    // expected off.
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(m.controllButtonHighlighters[static_cast<size_t>(i)]->activeSelf(), i == c.highlighted);
    // The garage was still set up after the highlight step.
    EXPECT_EQ(m.vehiclePriceText->text, "Free");
    if (c.highlighted < 0) {
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_NE(errors[0].find("\"CurrentControllsSelected\""), std::string::npos) << errors[0];
      EXPECT_NE(errors[0].find(std::to_string(c.stored)), std::string::npos) << errors[0];
    } else {
      EXPECT_TRUE(errors.empty());
    }
    // The old controller must be gone before the next open(), and the destruction needs a frame to
    // take effect.
    m.object().destroy();
    engine.step(kFrame);
  }
}

TEST_F(MenuTest, ChoosingAControlSchemeMovesTheHighlightAndStoresIt) {
  MainMenuManager& m = open();
  // Drops the sounds counted during start-up, so that the check below sees only the choice's own
  // click.
  clicks = 0;
  m.ControllButtons(1);
  EXPECT_EQ(clicks, 1);
  EXPECT_FALSE(m.controllButtonHighlighters[0]->activeSelf());
  EXPECT_TRUE(m.controllButtonHighlighters[1]->activeSelf());
  EXPECT_EQ(stored("CurrentControllsSelected"), 1);
}

TEST_F(MenuTest, ASecondMenuControllerRemovesOnlyItself) {
  MainMenuManager& first = open();
  // This controller's fields are left unset on purpose of the check: it has to step aside before
  // it needs any of them.
  Object& other = engine.createObject("Menu2", nullptr, false);
  other.add<MainMenuManager>();
  other.setActive(true);
  engine.step(kFrame);
  EXPECT_EQ(MainMenuManager::instance.get(), &first);
  // Only the component goes. Its object must stay alive and active, because other components could
  // live on it.
  EXPECT_EQ(other.get<MainMenuManager>(), nullptr);
  EXPECT_TRUE(other.isAlive());
  EXPECT_TRUE(other.activeInHierarchy());
}

// ---------------------------------------------------------------- shell

TEST_F(MenuTest, ExitSettingsAndLinks) {
  MainMenuManager& m = open();
  press(m.exitButton);
  EXPECT_TRUE(shown(m.exitGamePanel));
  EXPECT_FALSE(shown(m.mainMenuPanel));
  press(m.noButtonExitPanel);
  EXPECT_FALSE(shown(m.exitGamePanel));
  EXPECT_TRUE(shown(m.mainMenuPanel));

  press(m.settingsButton);
  EXPECT_TRUE(shown(m.settingsPanel));
  EXPECT_FALSE(shown(m.mainMenuPanel));
  press(m.backButtonSettingsPanel);
  EXPECT_FALSE(shown(m.settingsPanel));
  EXPECT_TRUE(shown(m.mainMenuPanel));

  std::vector<std::string> urls;
  // The trace reports addresses that were really opened, so the refused file address leaves no
  // entry: three links are pressed and two are expected.
  engine.trace().addListener([&](const TraceEvent& ev) {
    if (ev.kind == "url") urls.push_back(ev.text);
  });
  press(m.rateUsButton);
  press(m.moreGamesButton);
  press(m.settingsButton);
  // Changed after start-up, which also shows that the button reads the field when it is pressed.
  m.privacyPolicyUrl = "file:///etc/passwd";  // refused by the device
  press(m.privacyPolicyButton);
  press(m.backButtonSettingsPanel);
  EXPECT_EQ(urls, (std::vector<std::string>{"https://example.com/rate", "https://example.com/more-games"}));

  // The exit panel was already opened and left with No above, so this shows that asking alone does
  // not quit.
  EXPECT_FALSE(engine.quitRequested());
  press(m.exitButton);
  press(m.yesButtonExitPanel);
  EXPECT_TRUE(engine.quitRequested());
}

// The sound setting lives for the run, the scene's audio for the visit: after
// a return to the menu the click plays again and the first press turns it on.
TEST_F(MenuTest, SoundToggleAcrossAReturnToTheMenu) {
  // Goes through real scene loads, since the test compares what survives them (the static setting)
  // with what is rebuilt (volume and icons).
  MainMenuManager* m = &enterMenuScene();
  press(m->settingsButton);
  Object& on = *m->soundButton->object().child(0);
  Object& off = *m->soundButton->object().child(1);
  // The stored value is inverted: 0 means sound on and 1 means off. The first press goes from 0 to
  // 1 and mutes the click source.
  press(m->soundButton);
  EXPECT_FALSE(on.activeSelf());
  EXPECT_TRUE(off.activeSelf());
  EXPECT_EQ(m->clickAudioSource->volume, 0);
  EXPECT_EQ(MainMenuManager::soundCurrentValue, 1);
  press(m->soundButton);
  EXPECT_TRUE(on.activeSelf());
  EXPECT_EQ(m->clickAudioSource->volume, 1);
  press(m->soundButton);  // off again, then leave and come back

  m = &returnToMenu();
  press(m->settingsButton);
  EXPECT_EQ(m->clickAudioSource->volume, 1);  // the scene's own
  EXPECT_TRUE(m->soundButton->object().child(0)->activeSelf());
  // The setting is still 1 from the earlier visit although the rebuilt scene sounds and shows
  // "On". This press takes it from 1 to 0, which changes nothing audible, and only the next press
  // mutes.
  press(m->soundButton);
  EXPECT_EQ(MainMenuManager::soundCurrentValue, 0);
  EXPECT_EQ(m->clickAudioSource->volume, 1);
  EXPECT_TRUE(m->soundButton->object().child(0)->activeSelf());
  press(m->soundButton);
  EXPECT_EQ(m->clickAudioSource->volume, 0);
  EXPECT_TRUE(m->soundButton->object().child(1)->activeSelf());

  // Music uses the same coding, 1 for off, but acts on the main source and not on the click
  // source.
  press(m->musicButton);
  EXPECT_EQ(m->mainAudioSource->volume, 0);
  EXPECT_EQ(MainMenuManager::musicCurrentValue, 1);
}

// ---------------------------------------------------------------- garage

TEST_F(MenuTest, CarouselStopsAtBothEnds) {
  MainMenuManager& m = open();
  press(m.playButton);
  const int last = static_cast<int>(kPrices.size()) - 1;
  // press() also asserts that Next is pressable, so the loop proves that the button stays enabled
  // on tractors 0 to 3 and is disabled only on arriving at 4.
  for (int i = 1; i <= last; ++i) {
    press(m.nextButtonVehicleSelection);
    EXPECT_EQ(MainMenuManager::currentVehicleNumber, i);
    EXPECT_TRUE(m.previousButtonVehicleSelection->interactable);
  }
  EXPECT_FALSE(m.nextButtonVehicleSelection->interactable);
  EXPECT_TRUE(shown(m.allTractors[static_cast<size_t>(last)]));
  EXPECT_FALSE(shown(m.allTractors[0]));
  // A locked tractor shows its price as a number, while an owned one shows "Free".
  EXPECT_EQ(m.vehiclePriceText->text, std::to_string(kPrices.back()));
  EXPECT_EQ(m.vehicleNameText->text, "Titan");
  EXPECT_TRUE(shown(m.lockedImageVehicleSelection));
  EXPECT_TRUE(shown(m.buyButtonVehicleSelection));
  EXPECT_FALSE(shown(m.playButtonVehicleSelection));
  EXPECT_FALSE(shown(m.getFreeButtonVehicleSelection));

  // The operation itself does not wrap either.
  m.nextButtonVehicleSelection->click();
  EXPECT_EQ(MainMenuManager::currentVehicleNumber, last);

  // Four presses lead from tractor 4 back to 0. The loop variable only counts them.
  for (int i = last - 1; i >= 0; --i) press(m.previousButtonVehicleSelection);
  EXPECT_EQ(MainMenuManager::currentVehicleNumber, 0);
  EXPECT_FALSE(m.previousButtonVehicleSelection->interactable);
  EXPECT_TRUE(m.nextButtonVehicleSelection->interactable);
  m.previousButtonVehicleSelection->click();
  EXPECT_EQ(MainMenuManager::currentVehicleNumber, 0);
}

TEST_F(MenuTest, OpeningTheGarageAlwaysShowsTractorZero) {
  MainMenuManager& m = open();
  press(m.playButton);
  // Two steps leave the garage on tractor 2, so the reopening has to switch that model off as well
  // as reset the number.
  press(m.nextButtonVehicleSelection);
  press(m.nextButtonVehicleSelection);
  press(m.backButtonVehicleSelection);
  EXPECT_TRUE(shown(m.mainMenuPanel));
  press(m.playButton);
  EXPECT_EQ(MainMenuManager::currentVehicleNumber, 0);
  EXPECT_TRUE(shown(m.allTractors[0]));
  EXPECT_FALSE(shown(m.allTractors[2]));
  EXPECT_EQ(m.vehiclePriceText->text, "Free");
}

TEST_F(MenuTest, BuyingWithCoins) {
  struct Case {
    int coins;
    bool bought;
  };
  // Tractor 1 costs 1000. Having exactly the price is enough, and one coin less is refused.
  for (const Case& c : {Case{1000, true}, Case{999, false}}) {
    SCOPED_TRACE(c.coins);
    // Both cases share one store, so the purchase made in the first has to be undone before the
    // second.
    engine.store().setInt("Coins", c.coins);
    engine.store().setInt("Car1", 0);
    engine.store().setInt("TractorUnlocked", 0);
    MainMenuManager& m = open();
    press(m.playButton);
    press(m.nextButtonVehicleSelection);
    press(m.buyButtonVehicleSelection);
    if (c.bought) {
      EXPECT_EQ(stored("Coins"), 0);
      // The value 3 under "Car" plus the number marks a tractor as owned.
      // PlayingTakesTheShownTractorToModeSelection writes it beforehand to get an owned tractor
      // without buying.
      EXPECT_EQ(stored("Car1"), 3);
      EXPECT_EQ(stored("TractorUnlocked"), 1);
      EXPECT_EQ(m.totalCoinsText->text, "0");
      EXPECT_EQ(m.vehiclePriceText->text, "Free");
      EXPECT_TRUE(shown(m.playButtonVehicleSelection));
      EXPECT_FALSE(shown(m.buyButtonVehicleSelection));
      EXPECT_FALSE(shown(m.unlockVehicleButtonVehicleSelection));
      EXPECT_FALSE(shown(m.lockedImageVehicleSelection));
      EXPECT_FALSE(shown(m.notEnoughCoinsText));
    } else {
      EXPECT_EQ(stored("Coins"), 999);
      EXPECT_EQ(stored("Car1"), 0);
      EXPECT_EQ(stored("TractorUnlocked"), 0);
      EXPECT_TRUE(shown(m.notEnoughCoinsText));
      EXPECT_TRUE(shown(m.buyButtonVehicleSelection));
      // The notice lasts about 2 s: it is still there at 1.9 s and gone at 2.1 s.
      run(1.9);
      EXPECT_TRUE(shown(m.notEnoughCoinsText));
      run(0.2);
      EXPECT_FALSE(shown(m.notEnoughCoinsText));
    }
    m.object().destroy();
    engine.step(kFrame);
  }
}

TEST_F(MenuTest, ASecondPressRestartsTheNotEnoughCoinsNotice) {
  MainMenuManager& m = open();
  press(m.playButton);
  press(m.nextButtonVehicleSelection);
  press(m.buyButtonVehicleSelection);
  // The first notice would end at 2.0 s. The press at 1.5 s moves the end to 3.5 s, so the text is
  // expected at 3.0 s and gone at 3.6 s. If the first timer kept running, it would hide the text
  // too early.
  run(1.5);
  press(m.buyButtonVehicleSelection);
  run(1.5);  // 3 s after the first press
  EXPECT_TRUE(shown(m.notEnoughCoinsText));
  run(0.6);
  EXPECT_FALSE(shown(m.notEnoughCoinsText));
}

TEST_F(MenuTest, ThreeVideosUnlockATractor) {
  MainMenuManager& m = open();
  press(m.playButton);
  press(m.nextButtonVehicleSelection);
  press(m.nextButtonVehicleSelection);  // tractor 2 needs 3
  EXPECT_TRUE(m.getFreeButtonTextField->object().activeSelf());
  EXPECT_EQ(m.getFreeButtonTextField->text, "0/3");
  // Stands for one watched video: this is the method that counts the reward, called here without
  // showing an ad.
  m.UnlockTractorCompletely();
  EXPECT_EQ(m.getFreeButtonTextField->text, "1/3");
  m.UnlockTractorCompletely();
  EXPECT_EQ(m.getFreeButtonTextField->text, "2/3");
  // Nothing may be saved before the last video, so two out of three leave the tractor locked in
  // the store.
  EXPECT_EQ(stored("Car2"), 0);
  EXPECT_TRUE(shown(m.unlockVehicleButtonVehicleSelection));
  m.UnlockTractorCompletely();
  EXPECT_EQ(stored("Car2"), 3);
  EXPECT_EQ(stored("TractorUnlocked"), 2);
  // The count goes back to 0 on the unlock, so the next tractor does not start with videos from
  // this one.
  EXPECT_EQ(m.getFreeButtonTextField->text, "0/3");
  EXPECT_EQ(MainMenuManager::videosWatchedVehicleSelection, 0);
  EXPECT_FALSE(shown(m.unlockVehicleButtonVehicleSelection));
  EXPECT_FALSE(shown(m.lockedImageVehicleSelection));
  EXPECT_TRUE(shown(m.playButtonVehicleSelection));
  EXPECT_EQ(m.vehiclePriceText->text, "Free");
}

TEST_F(MenuTest, OneVideoUnlocksATractorWithoutACounter) {
  MainMenuManager& m = open();
  press(m.playButton);
  press(m.nextButtonVehicleSelection);  // tractor 1 needs 1
  // The unlock button itself is visible here. Only the counter inside it is off, because a single
  // video needs no progress display.
  EXPECT_FALSE(m.getFreeButtonTextField->object().activeSelf());
  m.UnlockTractorCompletely();
  EXPECT_EQ(stored("Car1"), 3);
  EXPECT_EQ(stored("TractorUnlocked"), 1);
  EXPECT_TRUE(shown(m.playButtonVehicleSelection));
  EXPECT_FALSE(m.getFreeButtonTextField->object().activeSelf());
}

TEST_F(MenuTest, MovingAwayLosesTheCountedVideos) {
  MainMenuManager& m = open();
  press(m.playButton);
  press(m.nextButtonVehicleSelection);
  press(m.nextButtonVehicleSelection);
  m.UnlockTractorCompletely();
  m.UnlockTractorCompletely();
  EXPECT_EQ(m.getFreeButtonTextField->text, "2/3");
  // A step to tractor 3 and back is enough to drop the two counted videos.
  press(m.nextButtonVehicleSelection);
  press(m.previousButtonVehicleSelection);
  EXPECT_EQ(m.getFreeButtonTextField->text, "0/3");
  // Had the count been kept, this would be the third video and would unlock the tractor. Instead
  // it gives "1/3" and saves nothing.
  m.UnlockTractorCompletely();
  EXPECT_EQ(stored("Car2"), 0);
  EXPECT_EQ(m.getFreeButtonTextField->text, "1/3");
}

TEST_F(MenuTest, TheUnlockButtonAsksTheAdServiceForAVideo) {
  AdsManger& ads = adService();
  ads.rewardedVideo = Rewards::none;
  MainMenuManager& m = open();
  press(m.playButton);
  press(m.nextButtonVehicleSelection);
  clicks = 0;
  press(m.unlockVehicleButtonVehicleSelection);
  // The button only records what the video is for. The unlock comes later, when
  // UnlockTractorCompletely() is called for the finished video.
  EXPECT_EQ(ads.rewardedVideo, Rewards::unlockTractorCompletely);
  EXPECT_EQ(clicks, 1);
  // Asking for a video pays nothing by itself.
  EXPECT_EQ(stored("Car1"), 0);
}

TEST_F(MenuTest, PlayingTakesTheShownTractorToModeSelection) {
  // Must be written before the garage shows tractor 2, so that its Play button appears.
  engine.store().setInt("Car2", 3);
  MainMenuManager& m = open();
  press(m.playButton);
  press(m.nextButtonVehicleSelection);
  press(m.nextButtonVehicleSelection);
  ASSERT_TRUE(shown(m.playButtonVehicleSelection));
  press(m.playButtonVehicleSelection);
  // Playing saves the number of the shown tractor even though nothing was bought in this test.
  EXPECT_EQ(stored("TractorUnlocked"), 2);
  EXPECT_FALSE(shown(m.vehicleSelectionPanel));
  // The garage closes at once, but mode selection opens only when the loading pause ends. Between
  // the two, only the loading screen shows.
  EXPECT_TRUE(shown(m.loadingScreen));
  EXPECT_FALSE(shown(m.modeSelectionPanel));
  run(kWait + 0.05);
  EXPECT_FALSE(shown(m.loadingScreen));
  EXPECT_TRUE(shown(m.modeSelectionPanel));
}

// ------------------------------------------------ mode and level selection

TEST_F(MenuTest, ChoosingAModeClicksTwiceAndStoresIt) {
  MainMenuManager& m = open();
  // Opened by hand to skip the garage and its pause. ModeSelected has to close it again.
  m.modeSelectionPanel->setActive(true);
  clicks = 0;
  m.ModeSelected(1);
  // A single choice is expected to give two audio events, so merging or moving the click calls
  // changes this number.
  EXPECT_EQ(clicks, 2);
  EXPECT_EQ(stored("SelectedMode"), 1);
  EXPECT_FALSE(shown(m.modeSelectionPanel));
  EXPECT_TRUE(shown(m.levelSelectionPanel));
  EXPECT_TRUE(m.offroadModeHighlighter->activeSelf());
  // Other modes get no lock refresh.
  EXPECT_TRUE(shown(m.levelLocksOffRoadMode[0]));
}

TEST_F(MenuTest, LevelLockRefresh) {
  struct Case {
    int count;
    int lastOpen;  // highest level shown unlocked
    int badge;     // level with the video badge, -1 none
    // Zero by default, so only the row that tests the stored level has to name it.
    int levelNumber = 0;
  };
  // A count n opens levels 0 to n, capped at 9, and puts the badge on level n + 1 if there is one.
  // For example, 8 opens 0 to 8 with the badge on 9, while 9 and 10 open all ten and leave no
  // level for a badge.
  const Case cases[] = {
      {0, 0, 1}, {8, 8, 9}, {9, 9, -1}, {10, 9, -1},
      {-3, 0, 1},      // a negative count opens level 0 only
      {3, 3, -1, 19},  // a stored level above 18 stops before the badge
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "count " << c.count << " level " << c.levelNumber);
    engine.store().setInt("LevelsUnlockedCottonMode", c.count);
    engine.store().setInt("LevelNumberCottonMode", c.levelNumber);
    MainMenuManager& m = open();
    m.ModeSelected(0);
    for (int i = 0; i < 10; ++i) {
      const size_t k = static_cast<size_t>(i);
      SCOPED_TRACE(i);
      // A level's lock and its button are opposites: past lastOpen the lock shows and the level
      // cannot be pressed.
      EXPECT_EQ(shown(m.levelLocksOffRoadMode[k]), i > c.lastOpen);
      EXPECT_EQ(m.totalLevelsOffRoadMode[k]->get<Button>()->interactable, i <= c.lastOpen);
      EXPECT_EQ(shown(m.adImagesOffRoadLevels[k]), i == c.badge);
      // The lock itself can be pressed only on the badge level, since that is the one a video can
      // open.
      EXPECT_EQ(m.levelLocksOffRoadMode[k]->get<Button>()->interactable, i == c.badge);
    }
    EXPECT_TRUE(errors.empty()) << errors.front();
    m.object().destroy();
    engine.step(kFrame);
  }
}

TEST_F(MenuTest, RewardedLevelUnlock) {
  struct Case {
    int mode;
    int countBefore;
    int countAfter;
  };
  // The reward raises the count in mode 0 only. The last row goes from 9 to 10, past the highest
  // level index.
  for (const Case& c : {Case{0, 2, 3}, Case{1, 2, 2}, Case{0, 9, 10}}) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " count " << c.countBefore);
    engine.store().setInt("LevelsUnlockedCottonMode", c.countBefore);
    MainMenuManager& m = open();
    m.ModeSelected(c.mode);
    // The reward depends on the mode chosen before it, so ModeSelected has to come first.
    m.UpdateLevelLocksStatusForRewardedVideo();
    EXPECT_EQ(stored("LevelsUnlockedCottonMode"), c.countAfter);
    if (c.mode == 0) {
      // The count can be 10 while the lists end at index 9, hence the cap. The local name hides
      // the fixture's open() inside this block.
      const size_t open = static_cast<size_t>(std::min(c.countAfter, 9));
      EXPECT_FALSE(shown(m.levelLocksOffRoadMode[open]));
      // From a count of 9 on there is no next level, and index open + 1 would lie outside the
      // badge list.
      if (c.countAfter < 9) {
        EXPECT_TRUE(shown(m.adImagesOffRoadLevels[open + 1]));
      }
    } else {
      EXPECT_TRUE(shown(m.levelLocksOffRoadMode[0]));  // nothing refreshed
    }
    m.object().destroy();
    engine.step(kFrame);
  }
}

TEST_F(MenuTest, SelectingALevelStoresItAndLoadsGamePlayAfterTheWait) {
  MainMenuManager* m = &enterMenuScene();
  clicks = 0;
  m->SelectLevel(3);
  EXPECT_EQ(stored("LevelNumberCottonMode"), 3);
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(shown(m->loadingScreen));
  // At 1.4 s the pause of 1.5 s is still running and only the menu scene has been built. At about
  // 1.6 s GamePlay must have followed.
  run(kWait - 0.1);
  EXPECT_EQ(loaded, std::vector<int>{1});
  run(0.2);
  EXPECT_EQ(loaded, (std::vector<int>{1, 2}));
  // The menu behind `m` is gone by now, so only the engine is asked from here on.
  EXPECT_EQ(engine.sceneName(), "GamePlay");
}

TEST_F(MenuTest, BackFromModeSelectionShowsTheGarageNowAndAgainAfterTheWait) {
  MainMenuManager& m = open();
  m.modeSelectionPanel->setActive(true);
  press(m.backButtonModeSelection);
  EXPECT_FALSE(shown(m.modeSelectionPanel));
  EXPECT_TRUE(shown(m.vehicleSelectionPanel));
  EXPECT_FALSE(shown(m.playButtonModeSelection));
  // Back in mode selection has shown the garage at once and also started the pause. Closing the
  // garage does not end that pause, so the garage shows again after it.
  press(m.backButtonVehicleSelection);
  EXPECT_FALSE(shown(m.vehicleSelectionPanel));
  EXPECT_TRUE(shown(m.mainMenuPanel));
  run(kWait + 0.05);
  EXPECT_TRUE(shown(m.vehicleSelectionPanel));
}

TEST_F(MenuTest, BackFromLevelSelectionReturnsToModeSelection) {
  MainMenuManager& m = open();
  // Opened by hand, because the test needs only the way back and not the path through garage and
  // modes.
  m.levelSelectionPanel->setActive(true);
  press(m.backButtonLevelSelection);
  EXPECT_FALSE(shown(m.levelSelectionPanel));
  EXPECT_TRUE(shown(m.modeSelectionPanel));
  EXPECT_FALSE(shown(m.playButtonLevelSelection));
}

// ---------------------------------------------------------------- store

TEST_F(MenuTest, TopBarButtonsCannotBePressedWhileTheStoreIsOpen) {
  MainMenuManager& m = open();
  press(m.storeButton);
  EXPECT_TRUE(shown(m.storePanel));
  // The store lies over the main menu and does not replace it, unlike the exit and settings
  // panels.
  EXPECT_TRUE(shown(m.mainMenuPanel));
  EXPECT_FALSE(m.cashButtonTopBar->interactable);
  EXPECT_FALSE(m.coinsButtonTopBar->interactable);
  press(m.backButtonShopPanel);
  EXPECT_FALSE(shown(m.storePanel));
  EXPECT_TRUE(m.cashButtonTopBar->interactable);
  EXPECT_TRUE(m.coinsButtonTopBar->interactable);
}

TEST_F(MenuTest, SinglePacksPayEveryVideo) {
  struct Case {
    // A pointer to member lets one loop drive all five payout methods.
    void (MainMenuManager::*handler)();
    int coins;
    int cash;
  };
  const Case cases[] = {
      {&MainMenuManager::GiveUser1000Coins, 1000, 0},
      {&MainMenuManager::GiveUser200Cash, 0, 200},
      {&MainMenuManager::GiveUser750CoinsOnVideoWatched, 750, 0},
      {&MainMenuManager::GiveUser250CashOnVideoWatched, 0, 250},
      {&MainMenuManager::GiveUser500CoinsAnd150Cash, 500, 150},
  };
  // Balances other than zero show that a pack adds to what is there and does not overwrite it.
  engine.store().setInt("Coins", 10);
  engine.store().setInt("Cash", 20);
  MainMenuManager& m = open();
  for (const Case& c : cases) {
    // The rows build on each other, so the balance is read again each time. Coins start at 10,
    // stand at 2010 after the first row and at 3510 after the 750 pack has paid twice.
    const int coins = stored("Coins"), cash = stored("Cash");
    (m.*c.handler)();
    (m.*c.handler)();
    EXPECT_EQ(stored("Coins"), coins + 2 * c.coins);
    EXPECT_EQ(stored("Cash"), cash + 2 * c.cash);
    EXPECT_EQ(m.totalCoinsText->text, std::to_string(stored("Coins")));
    EXPECT_EQ(m.totalCashText->text, std::to_string(stored("Cash")));
  }
}

TEST_F(MenuTest, TheCombinedPackPaysCashFirst) {
  MainMenuManager& m = open();
  std::vector<std::string> writes;
  // Attached after open(), so writes made during start-up stay out of the list.
  engine.trace().addListener([&](const TraceEvent& ev) {
    if (ev.kind == "store") writes.push_back(ev.text);
  });
  m.GiveUser500CoinsAnd150Cash();
  // Compares the complete list, so a changed order or an additional store write fails as well.
  EXPECT_EQ(writes, (std::vector<std::string>{"Cash=150", "Coins=500"}));
}

TEST_F(MenuTest, CountedPacksPayEverySecondVideoAndStartAgainOnANewVisit) {
  MainMenuManager* m = &enterMenuScene();
  EXPECT_EQ(m->videosWatchedFor2000Text->text, "scene");

  m->GiveUser2000CoinsOnVideoWatched();
  EXPECT_EQ(m->videosWatchedFor2000Text->text, "1/2");
  EXPECT_EQ(stored("Coins"), 0);
  // Each counted pack has its own counter: this cash video must not complete the coin pack, which
  // stands at 1/2.
  m->GiveUser650CashOnVideoWatched();
  EXPECT_EQ(m->videosWatchedTextFor650CashText->text, "1/2");
  m->GiveUser2000CoinsOnVideoWatched();
  EXPECT_EQ(m->videosWatchedFor2000Text->text, "0/2");
  EXPECT_EQ(stored("Coins"), 2000);
  EXPECT_EQ(m->totalCoinsText->text, "2000");
  EXPECT_EQ(stored("Cash"), 0);  // the cash pack still waits for its second video
  // Leaves one coin video counted, which the return to the menu below has to discard.
  m->GiveUser2000CoinsOnVideoWatched();
  EXPECT_EQ(m->videosWatchedFor2000Text->text, "1/2");
  m->GiveUser650CashOnVideoWatched();
  EXPECT_EQ(stored("Cash"), 650);
  EXPECT_EQ(m->totalCashText->text, "650");
  EXPECT_EQ(m->videosWatchedTextFor650CashText->text, "0/2");

  // One video counted, a level played, back in the menu: two more are needed.
  m = &returnToMenu();
  // With the old count kept, this video would be the second and pay 2000. It must only bring the
  // new count to 1/2.
  m->GiveUser2000CoinsOnVideoWatched();
  EXPECT_EQ(stored("Coins"), 2000);
  EXPECT_EQ(m->videosWatchedFor2000Text->text, "1/2");
  m->GiveUser2000CoinsOnVideoWatched();
  EXPECT_EQ(stored("Coins"), 4000);
}

TEST_F(MenuTest, OfferButtonsWriteThePurposeOfTheVideo) {
  struct Case {
    // Points to the Ref field and not to a button, since the menu is built only after this table.
    Ref<Button> MainMenuManager::*button;
    Rewards purpose;
    // The free-coins button on the main menu is expected to make no click sound, while the store's
    // buttons make one each.
    int clicks;
  };
  const Case cases[] = {
      {&MainMenuManager::getFreeCoinsButtonMainMenu, Rewards::freeCoinsInMainMenu, 0},
      {&MainMenuManager::buttonFor750Coins, Rewards::giveUser750Coins, 1},
      {&MainMenuManager::buttonFor2000Coins, Rewards::giveUser2000Coins, 1},
      {&MainMenuManager::buttonFor250Cash, Rewards::giveUser250Cash, 1},
      {&MainMenuManager::buttonFor650Cash, Rewards::giveUser650Cash, 1},
      {&MainMenuManager::buttonFor500CoinsAnd150Cash, Rewards::giveUser500CoinsAnd150Cash, 1},
  };
  AdsManger& ads = adService();
  MainMenuManager& m = open();
  // The store opens over the main menu, so the free-coins button and the store's buttons can all
  // be pressed in the same loop.
  m.storePanel->setActive(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.purpose));
    // Reset for each row, so that a purpose left by the previous button cannot pass for this
    // one's.
    ads.rewardedVideo = Rewards::none;
    clicks = 0;
    press(m.*c.button);
    EXPECT_EQ(ads.rewardedVideo, c.purpose);
    EXPECT_EQ(clicks, c.clicks);
  }
  // Asking for videos pays nothing. The payout methods do that, and they are not called here.
  EXPECT_EQ(stored("Coins"), 0);
  EXPECT_EQ(stored("Cash"), 0);
}

// ------------------------------------------------------- with the ad service

// The menu on the running ad service and its test network: the app-open ad
// once per run, and the free-coins button paid through the reward dispatch.
TEST_F(MenuTest, WithTheAdService) {
  installTestAdNetwork(engine);
  std::map<std::string, int> shows;
  // Counts shows by their full trace text. The listener has to be in place before the menu first
  // opens, because the app-open ad is shown then.
  engine.trace().addListener([&](const TraceEvent& ev) {
    if (ev.kind == "ad" && ev.text.find(" show") != std::string::npos) ++shows[ev.text];
  });
  Object& service = engine.createObject("Ads", nullptr, false);
  AdsManger& ads = service.add<AdsManger>();
  // The ids are filled in while the object is inactive, because the service begins its work on
  // activation.
  ads.adIDs = std::make_shared<AdIds>();
  ads.adIDs->bannerOneID = "banner";
  ads.adIDs->interstitalIDs = {"inter0"};
  ads.adIDs->appOpenID = "open";
  ads.adIDs->rewardedID = "rewarded";
  ads.adIDs->rewardedInterstitialID = "rinter";
  service.setActive(true);
  run(1.0);  // every ad loaded
  // Here the service has registered itself, unlike the one made by adService().
  ASSERT_EQ(AdsManger::Instance.get(), &ads);

  MainMenuManager* m = &enterMenuScene();
  EXPECT_EQ(shows["app-open show"], 1);
  run(5.0);  // the app-open ad closes

  // The full path: the button records the purpose, the video runs on the test network, and the
  // service's reward dispatch calls the menu's payout. The purpose returns to none afterwards, so
  // one video cannot pay twice.
  press(m->getFreeCoinsButtonMainMenu);
  run(5.0);  // watched to the reward
  EXPECT_EQ(stored("Coins"), 1000);
  EXPECT_EQ(m->totalCoinsText->text, "1000");
  EXPECT_EQ(ads.rewardedVideo, Rewards::none);

  // The service lives through the scene changes, so a second visit to the menu must not show the
  // app-open ad again.
  returnToMenu();
  run(1.0);
  EXPECT_EQ(shows["app-open show"], 1);  // not again in this run
  EXPECT_TRUE(errors.empty()) << errors.front();
}

}  // namespace

// The menu's three addresses are pages shipped with the game: the device
// opens them from where the shell keeps them, and nothing that leaves them.
TEST(DeviceOpenURL, OpensWebAddressesAndTheShippedPagesOnly) {
  Engine engine;
  std::vector<std::string> opened;
  // Replaces the real opener with a recorder, so the test sees exactly which address would be
  // opened and nothing leaves the process.
  engine.device().urlOpener = [&](const std::string& u) { opened.push_back(u); };
  // The base is already percent-encoded and must be joined to the page path unchanged: encoding it
  // again would turn %20 into %2520.
  engine.device().pagesBase = "file:///games/ten%20fields/content/";
  // A shipped page must be "pages/", a non-empty lower-case name and ".html". The refused rows
  // each break this in one way: a parent path, an empty name, a subfolder, a query, a capital, a
  // leading slash or another extension. The last two use schemes that are refused outright.
  const struct {
    const char* url;
    const char* opens;  // nullptr: refused
  } cases[] = {
      {"pages/privacy.html", "file:///games/ten%20fields/content/pages/privacy.html"},
      {"pages/more-games.html", "file:///games/ten%20fields/content/pages/more-games.html"},
      {"https://example.com/rate", "https://example.com/rate"},
      {"pages/../progress.db", nullptr},
      {"pages/..html", nullptr},
      {"pages/.html", nullptr},
      {"pages/sub/rate.html", nullptr},
      {"pages/rate.html?x=1", nullptr},
      {"pages/Rate.html", nullptr},
      {"/pages/rate.html", nullptr},
      {"pages/rate.js", nullptr},
      {"file:///etc/passwd", nullptr},
      {"javascript:alert(1)", nullptr},
  };
  for (const auto& c : cases) {
    opened.clear();
    // The return value has to agree with what happened: true when an address was opened, false
    // when it was refused.
    EXPECT_EQ(engine.device().openURL(c.url), c.opens != nullptr) << c.url;
    EXPECT_EQ(opened, c.opens ? std::vector<std::string>{c.opens} : std::vector<std::string>{}) << c.url;
  }
  // In the browser the pages sit beside the page: the address stays relative.
  engine.device().pagesBase.clear();
  opened.clear();
  // With an empty base the accepted page path reaches the opener exactly as it was given.
  engine.device().openURL("pages/rate.html");
  EXPECT_EQ(opened, std::vector<std::string>{"pages/rate.html"});
}
