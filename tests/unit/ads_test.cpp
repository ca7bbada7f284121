// Advertising: the test ad network, the ad service's placements and the
// reward dispatch.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "game/ads/ads_manger.h"
#include "game/level/game_manager.h"
#include "game/menu/main_menu_manager.h"
#include "game/register.h"
#include "platform/ads_sdk/ad_network.h"
#include "platform/ads_sdk/ads_sdk.h"
#include "platform/core/engine.h"
#include "platform/device/device.h"
#include "platform/physics/physics.h"
#include "platform/scene_io/loader.h"
#include "platform/store/store.h"
#include "platform/ui/ui.h"

using namespace farm;

namespace {

// Steps an engine through simulated time in frames of 1/60 s and checks what the ad network
// double, the ad service and the reward dispatch leave behind. The base fixture turns trace events
// and log lines into plain lists, so a test acts, runs some seconds and then counts records. A
// service starts on the frame after it is made and a load answers about half a second later, which
// is why many tests run 0.6 s before they show anything. Later fixtures add temporary files, a
// menu controller and a gameplay controller, which the dispatch finds through static instances.
constexpr double kFrame = 1.0 / 60;

// One "ad" trace event flattened for searching. `t` is the engine's real time when the listener
// heard the event, so differences between records measure waits even while the game is paused.
struct AdRecord {
  std::string placement, what, unit;
  double t;
  std::string text;
};

// Returns the first field with that key, or an empty string when the event has none, so a record
// without a unit simply gets a blank one. The field must hold a string: std::get throws for
// another type.
std::string fieldOf(const TraceEvent& e, const std::string& key) {
  for (auto& f : e.fields)
    if (f.key == key) return std::get<std::string>(f.value);
  return "";
}

// Each test gets a fresh fixture from gtest, hence its own engine, network and lists. The lists
// only grow unless a test clears them, so counts include everything since start-up.
class AdsFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    registerPlatformTypes();
    registerGameTypes();
    net = &installTestAdNetwork(engine);
    // Events arrive while the recorded call is still running, so a test can count a "load" or
    // "show" straight after the call without stepping the engine.
    engine.trace().addListener([this](const TraceEvent& e) {
      if (e.kind == "ad") ads.push_back({fieldOf(e, "placement"), fieldOf(e, "what"), fieldOf(e, "unit"),
                                         engine.realTime(), e.text});
      // Get_Reward puts the time scale back to 1, so the time of such a change is how the tests
      // learn when a reward was dispatched.
      if (e.kind == "timescale") timeScaleChanges.push_back(engine.realTime());
    });
    engine.log().addListener([this](LogLevel, const std::string& line) { logs.push_back(line); });
  }

  void run(double seconds) {
    // Rounds to whole frames, since the quotient may fall just below an integer and truncation
    // would then lose a frame. For example 0.45 s is 27 frames and 0.1 s is 6.
    long n = std::lround(seconds / kFrame);
    for (long i = 0; i < n; ++i) engine.step(kFrame);
  }

  // Gives the placements different unit names so that count() can tell them apart, and builds a
  // new record per call so that a test may change its own copy. The banner positions keep their
  // defaults, which later tests expect as 0 and 4.
  static std::shared_ptr<AdIds> testIds() {
    auto ids = std::make_shared<AdIds>();
    ids->bannerOneID = "banner";
    ids->interstitalIDs = {"inter0", "inter1"};
    ids->appOpenID = "open";
    ids->rewardedID = "rewarded";
    ids->rewardedInterstitialID = "rinter";
    return ids;
  }

  // A service on a fresh object; started by the next frame.
  AdsManger& makeService(std::shared_ptr<AdIds> ids = testIds()) {
    // The object is created inactive so that the ids are in place before the service wakes.
    // Activating it first would let the service wake without them.
    Object& o = engine.createObject("Ads", nullptr, false);
    auto& m = o.add<AdsManger>();
    m.adIDs = std::move(ids);
    o.setActive(true);
    return m;
  }

  // Counts exact matches of placement and event. A blank unit matches any unit, which gives totals
  // over both interstitial entries, for instance.
  int count(const std::string& placement, const std::string& what, const std::string& unit = "") const {
    int n = 0;
    for (auto& a : ads)
      if (a.placement == placement && a.what == what && (unit.empty() || a.unit == unit)) ++n;
    return n;
  }
  // Searches from the newest record back and gives null when nothing matches. The result points
  // into `ads`, so it holds only until another record is appended.
  const AdRecord* last(const std::string& placement, const std::string& what) const {
    for (auto it = ads.rbegin(); it != ads.rend(); ++it)
      if (it->placement == placement && it->what == what) return &*it;
    return nullptr;
  }
  // Compares whole lines, so the expected text must match to the last character. Tests that know
  // only a part of a line search `logs` themselves.
  bool logged(const std::string& line) const {
    return std::find(logs.begin(), logs.end(), line) != logs.end();
  }
  // Finds a banner by width, 320 for the small one and 300 for the large one. The state is copied
  // into one static shared by all calls, so a second call overwrites what an earlier pointer
  // shows; call it again for each check instead of keeping the pointer.
  const AdBannerState* banner(int width) const {
    static AdBannerState found;
    for (auto& b : net->banners())
      if (b.width == width) return &(found = b);
    return nullptr;
  }

  Engine engine;
  AdNetwork* net = nullptr;
  std::vector<AdRecord> ads;
  std::vector<double> timeScaleChanges;
  std::vector<std::string> logs;
};

// ---------------------------------------------------------------- test ad network

using TestAdNetworkTest = AdsFixture;

// A second install on the same engine hands back the network already there, while another engine
// gets its own. Tests with a local engine therefore do not disturb the fixture's network.
TEST_F(TestAdNetworkTest, InstallIsOncePerEngine) {
  EXPECT_EQ(&installTestAdNetwork(engine), net);
  EXPECT_EQ(engine.ads, net);
  Engine other;
  EXPECT_NE(&installTestAdNetwork(other), net);
}

TEST_F(TestAdNetworkTest, LoadAnswersAfterTheLatencyOnALaterFrame) {
  auto ad = ads::InterstitialAd::create(engine, "u");
  int loaded = 0;
  ad->onAdLoaded.add([&] { ++loaded; });
  ad->loadAd({});
  EXPECT_EQ(count("interstitial", "load"), 1);
  // 27 frames stay short of the latency of about 0.5 s, and the 6 frames that follow pass it at
  // 0.55 s. The callback and isLoaded() must change together.
  run(0.45);
  EXPECT_EQ(loaded, 0);
  EXPECT_FALSE(ad->isLoaded());
  run(0.1);
  EXPECT_EQ(loaded, 1);
  EXPECT_TRUE(ad->isLoaded());
  EXPECT_NEAR(last("interstitial", "loaded")->t, 0.5, kFrame);
}

// Shows which setting wins: a mode set for a unit beats the mode of its placement, "all" covers
// every placement, and the no-fill switch beats the default fill. Settings for another unit or
// placement have no effect.
TEST_F(TestAdNetworkTest, FillModesByPlacementUnitAndNoAds) {
  struct Case {
    const char* name;
    std::function<void(AdNetwork&)> setUp;
    bool loads;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"fill by default", [](AdNetwork&) {}, true, ""},
      {"placement no fill", [](AdNetwork& n) { n.setPlacementMode("rewarded", AdFillMode::NoFill); }, false,
       "No fill"},
      {"all no fill", [](AdNetwork& n) { n.setPlacementMode("all", AdFillMode::NoFill); }, false, "No fill"},
      {"unit overrides placement",
       [](AdNetwork& n) {
         n.setPlacementMode("rewarded", AdFillMode::NoFill);
         n.setUnitMode("u", AdFillMode::Fill);
       },
       true, ""},
      {"other unit untouched", [](AdNetwork& n) { n.setUnitMode("v", AdFillMode::NoFill); }, true, ""},
      {"no ads beats fill", [](AdNetwork& n) { n.setNoFill(true); }, false, "No fill"},
      {"other placement untouched", [](AdNetwork& n) { n.setPlacementMode("banner", AdFillMode::NoFill); }, true,
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Modes stay set on a network, so each case needs a new engine; otherwise one case's no-fill
    // would leak into the next.
    Engine e;
    AdNetwork& n = installTestAdNetwork(e);
    c.setUp(n);
    auto ad = ads::RewardedAd::create(e, "u");
    // The dash marks that the failure handler did not run, so a load that succeeds can be told
    // from one that failed with some message.
    std::string failure = "-";
    ad->onAdFailedToLoad.add([&](const ads::AdError& err) { failure = err.message; });
    ad->loadAd({});
    // 40 frames are about 0.67 s, enough for the load to answer either way.
    for (int i = 0; i < 40; ++i) e.step(kFrame);
    EXPECT_EQ(ad->isLoaded(), c.loads);
    EXPECT_EQ(failure, c.loads ? "-" : c.message);
  }
}

// The return value tells whether the placement name is known, so a misspelt name can be reported
// by the caller rather than silently ignored.
TEST_F(TestAdNetworkTest, UnknownPlacementIsRefused) {
  EXPECT_FALSE(net->setPlacementMode("popup", AdFillMode::NoFill));
  EXPECT_TRUE(net->setPlacementMode("app-open", AdFillMode::NoFill));
}

// Being offline is reported through the failure handler after the usual wait, not thrown from
// loadAd() as in error mode.
TEST_F(TestAdNetworkTest, OfflineLoadFails) {
  engine.device().reachable = false;
  auto ad = ads::InterstitialAd::create(engine, "u");
  std::string failure;
  ad->onAdFailedToLoad.add([&](const ads::AdError& err) { failure = err.message; });
  ad->loadAd({});
  run(0.6);
  EXPECT_FALSE(ad->isLoaded());
  EXPECT_NE(failure.find("offline"), std::string::npos);
}

TEST_F(TestAdNetworkTest, ErrorModeRaisesInsideTheCall) {
  net->setPlacementMode("banner", AdFillMode::Error);
  auto b = ads::BannerView::create(engine, "u", ads::AdSize::banner(), ads::AdPosition::Top);
  EXPECT_THROW(b->loadAd({}), ads::AdsError);
  EXPECT_THROW(b->show(), ads::AdsError);
  EXPECT_THROW(b->hide(), ads::AdsError);
  // Each of the three calls throws and leaves one "failed" record. The load is refused before it
  // is recorded, so no "load" appears and no answer is left pending.
  EXPECT_EQ(count("banner", "failed"), 3);
  EXPECT_EQ(count("banner", "load"), 0);
}

// Follows a rewarded ad through a show time of 2 s. The reward has to come before the close,
// because a listener that reacts to the close may already rely on the reward.
TEST_F(TestAdNetworkTest, RewardedAdIsOnScreenForTheShowTimeThenRewardsAndCloses) {
  net->setShowSeconds(2);
  auto ad = ads::RewardedAd::create(engine, "u");
  std::vector<std::string> events;
  ad->onAdOpening.add([&] { events.push_back("opening"); });
  ad->onUserEarnedReward.add([&](const ads::Reward&) { events.push_back("reward"); });
  ad->onAdClosed.add([&] { events.push_back("closed"); });
  ad->loadAd({});
  run(0.6);
  ad->show();
  EXPECT_TRUE(net->fullScreenShowing());
  EXPECT_EQ(net->fullScreenKind(), "rewarded");
  // 60 of the 120 frames have passed, so about 1 s is left and only the opening has been reported.
  // The next 63 frames go just beyond the end.
  run(1.0);
  EXPECT_NEAR(net->fullScreenSecondsLeft(), 1.0, kFrame);
  EXPECT_EQ(events, std::vector<std::string>{"opening"});
  run(1.05);
  EXPECT_FALSE(net->fullScreenShowing());
  EXPECT_EQ(events, (std::vector<std::string>{"opening", "reward", "closed"}));
  EXPECT_FALSE(ad->isLoaded());  // an ad is shown once
}

// There are two ways to lose the reward: the viewer is set not to earn it, or the ad is closed by
// hand one frame after it opens. In the second case the viewer would have earned it, so only the
// early close can explain its absence.
TEST_F(TestAdNetworkTest, ViewerWhoClosesEarlyGetsNoReward) {
  struct Case {
    const char* name;
    bool earns;
    bool closeButton;
  };
  for (const Case c : {Case{"viewer skips", false, false}, Case{"close button", true, true}}) {
    SCOPED_TRACE(c.name);
    Engine e;
    AdNetwork& n = installTestAdNetwork(e);
    n.setViewerEarns(c.earns);
    auto ad = ads::RewardedAd::create(e, "u");
    int rewards = 0, closed = 0;
    ad->onUserEarnedReward.add([&](const ads::Reward&) { ++rewards; });
    ad->onAdClosed.add([&] { ++closed; });
    ad->loadAd({});
    for (int i = 0; i < 40; ++i) e.step(kFrame);
    ad->show();
    e.step(kFrame);
    if (c.closeButton) n.closeFullScreen();
    // Four more seconds run past the normal end of the show, which proves that an ad closed by
    // hand does not report a second close or a late reward.
    for (int i = 0; i < 240; ++i) e.step(kFrame);
    EXPECT_EQ(rewards, 0);
    EXPECT_EQ(closed, 1);
  }
}

TEST_F(TestAdNetworkTest, FullScreenShowsThatCannotPresent) {
  std::shared_ptr<ads::AppOpenAd> a, b;
  // An app-open ad is not created first and loaded later: the loader hands the finished ad to the
  // callback, so `a` and `b` stay null until the latency has passed.
  ads::AppOpenAd::load(engine, "u", ads::ScreenOrientation::LandscapeLeft, {},
                       [&](std::shared_ptr<ads::AppOpenAd> ad, const ads::AdError*) { a = ad; });
  ads::AppOpenAd::load(engine, "u", ads::ScreenOrientation::LandscapeLeft, {},
                       [&](std::shared_ptr<ads::AppOpenAd> ad, const ads::AdError*) { b = ad; });
  run(0.6);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->orientation(), ads::ScreenOrientation::LandscapeLeft);
  std::vector<std::string> failures;
  auto note = [&](const ads::AdError& err) { failures.push_back(err.message); };
  a->onAdFailedToPresentFullScreenContent.add(note);
  b->onAdFailedToPresentFullScreenContent.add(note);
  a->show();
  b->show();  // another ad is on screen
  // The first ad has to leave the screen before it is shown again. Otherwise the second attempt
  // would fail for the busy screen and not because the ad was used up.
  run(3.1);
  a->show();  // already shown
  run(0.1);
  EXPECT_EQ(failures, (std::vector<std::string>{"Another ad is on screen", "The ad has already been shown"}));
}

TEST_F(TestAdNetworkTest, BannerStateForTheFrontend) {
  auto b = ads::BannerView::create(engine, "u", ads::AdSize::mediumRectangle(), ads::AdPosition::BottomLeft);
  b->loadAd({});
  // Hiding comes before the load has finished and must be remembered: the banner ends up loaded
  // but not visible.
  b->hide();
  run(0.6);
  ASSERT_EQ(net->banners().size(), 1u);
  // This is a copy, so it keeps the state from before show(). The later check reads the network's
  // list again for that reason.
  AdBannerState s = net->banners()[0];
  EXPECT_EQ(s.width, 300);
  EXPECT_EQ(s.height, 250);
  EXPECT_EQ(s.position, 4);
  EXPECT_TRUE(s.loaded);
  EXPECT_FALSE(s.visible);
  b->show();
  EXPECT_TRUE(net->banners()[0].visible);
  b->destroy();
  // Showing a destroyed view neither throws nor brings it back; the network's list stays empty.
  b->show();
  EXPECT_TRUE(net->banners().empty());
  EXPECT_EQ(count("banner", "destroy"), 1);
}

// The throwing handler is added first, so the second one can only run if the error is caught per
// handler and not around the whole list. The error's text must still reach the log.
TEST_F(TestAdNetworkTest, HandlerErrorsAreGuardedAndTheRestStillRun) {
  auto ad = ads::InterstitialAd::create(engine, "u");
  int second = 0;
  ad->onAdLoaded.add([] { throw std::runtime_error("handler broke"); });
  ad->onAdLoaded.add([&] { ++second; });
  ad->loadAd({});
  run(0.6);
  EXPECT_EQ(second, 1);
  EXPECT_TRUE(std::any_of(logs.begin(), logs.end(),
                          [](const std::string& l) { return l.find("handler broke") != std::string::npos; }));
}

TEST_F(TestAdNetworkTest, AppStateReachesListenersOnTheNextFrame) {
  std::vector<ads::AppState> states;
  ads::addAppStateChangedListener(engine, [&](ads::AppState s) { states.push_back(s); });
  // Both changes happen between two frames. They are queued and delivered in order on the next
  // step, not merged into the final state, so a listener sees the trip to the background too.
  engine.device().setAppForeground(false);
  engine.device().setAppForeground(true);
  EXPECT_TRUE(states.empty());
  engine.step(kFrame);
  EXPECT_EQ(states, (std::vector<ads::AppState>{ads::AppState::Background, ads::AppState::Foreground}));
}

// ---------------------------------------------------------------- unit ids file

class AdUnitIdsFileTest : public AdsFixture {
 protected:
  // Writes a file named after the running test, so tests do not share one. A second call in the
  // same test overwrites it, and the temporary stream closes at the end of its statement, so the
  // content is complete before the path is used.
  std::string write(const std::string& text) {
    auto path = std::filesystem::temp_directory_path() /
                ("farm_ad_ids_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".json");
    std::ofstream(path) << text;
    files.push_back(path);
    return path.string();
  }
  void TearDown() override {
    // A test that wrote several times lists the same path several times. Removing a file that is
    // already gone just returns false, so the repeats do no harm.
    for (auto& f : files) std::filesystem::remove(f);
  }
  std::vector<std::filesystem::path> files;
};

TEST_F(AdUnitIdsFileTest, ReadsEveryField) {
  auto ids = ads::readAdUnitIdsFile(
      write(R"({"AppId":"app","bannerOneID":"b1","bannerTwoID":"b2","interstitalIDs":["i0","i1"],
               "appOpenID":"o","rewardedID":"r","rewardedInterstitialID":"ri",
               "centerTopBannerPosition":"Bottom","largeBannerBottomLeftPosition":5})"),
      engine);
  EXPECT_EQ(ids.appId, "app");
  EXPECT_EQ(ids.bannerOneId, "b1");
  EXPECT_EQ(ids.bannerTwoId, "b2");
  EXPECT_EQ(ids.interstitialIds, (std::vector<std::string>{"i0", "i1"}));
  EXPECT_EQ(ids.appOpenId, "o");
  EXPECT_EQ(ids.rewardedId, "r");
  EXPECT_EQ(ids.rewardedInterstitialId, "ri");
  // Positions can be given by name or by number: "Bottom" becomes 1 and the number 5 is kept as it
  // is.
  EXPECT_EQ(ids.centerTopBannerPosition, 1);
  EXPECT_EQ(ids.largeBannerBottomLeftPosition, 5);
  EXPECT_TRUE(logs.empty());
}

// Every bad text must yield exactly one log line that contains `mentions`, and leave the defaults
// 0 and 4 for the positions. Field names are case-sensitive: 'bannerOneId' is reported as unknown,
// although it differs from the real name only in its last letter.
TEST_F(AdUnitIdsFileTest, BadInputNamesTheFieldAndKeepsDefaults) {
  struct Case {
    const char* text;
    const char* mentions;
  };
  const std::vector<Case> cases = {
      {R"({"bannerOneID": 7})", "'bannerOneID' must be a string"},
      {R"({"largeBannerBottomLeftPosition": 9})", "'largeBannerBottomLeftPosition' must be a position"},
      {R"({"interstitalIDs": "i0"})", "'interstitalIDs' must be an array"},
      {R"({"bannerOneId": "b"})", "unknown field 'bannerOneId'"},
      {R"({"bannerOneID": )", "parse"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Exactly one line is expected per text, so lines from the previous case have to go first.
    logs.clear();
    auto ids = ads::readAdUnitIdsFile(write(c.text), engine);
    EXPECT_EQ(ids.bannerOneId, "");
    EXPECT_EQ(ids.centerTopBannerPosition, 0);
    EXPECT_EQ(ids.largeBannerBottomLeftPosition, 4);
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_NE(logs[0].find(c.mentions), std::string::npos) << logs[0];
  }
}

TEST_F(AdUnitIdsFileTest, MissingFileGivesDefaultsAndOneLine) {
  auto ids = ads::readAdUnitIdsFile("/nonexistent/ad_ids.json", engine);
  EXPECT_TRUE(ids.interstitialIds.empty());
  EXPECT_EQ(ids.largeBannerBottomLeftPosition, 4);
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_NE(logs[0].find("/nonexistent/ad_ids.json"), std::string::npos);
}

TEST_F(AdUnitIdsFileTest, TheGamesFileIsCompleteAndClean) {
  // AdIds::load takes no path and finds the file through the network's content directory, so this
  // must be set before the call.
  net->setContentDir(std::string(FARM_SOURCE_DIR) + "/content");
  auto ids = AdIds::load(engine);
  // gtest evaluates the streamed part only when the check fails, so logs[0] is not touched when
  // the list is empty.
  EXPECT_TRUE(logs.empty()) << logs[0];
  EXPECT_EQ(ids->interstitalIDs.size(), 2u);
  for (const std::string* s : {&ids->bannerOneID, &ids->appOpenID, &ids->rewardedID, &ids->rewardedInterstitialID,
                               &ids->interstitalIDs[0], &ids->interstitalIDs[1]})
    EXPECT_FALSE(s->empty());
  EXPECT_EQ(ids->centerTopBannerPosition, BannerPosition::Top);
  EXPECT_EQ(ids->largeBannerBottomLeftPosition, BannerPosition::BottomLeft);
}

// ---------------------------------------------------------------- service life

using AdServiceTest = AdsFixture;

TEST_F(AdServiceTest, StartsTheSdkAndIssuesEveryFirstLoad) {
  AdsManger& m = makeService();
  // These three checks come before any frame: the sleep setting, the static instance and surviving
  // scene loads are settled on activation, while the SDK starts with the first step.
  EXPECT_EQ(engine.device().sleepTimeout, Device::kNeverSleep);
  EXPECT_EQ(AdsManger::Instance.get(), &m);
  EXPECT_TRUE(m.object().survivesLoads());
  engine.step(kFrame);
  EXPECT_TRUE(m.isAdInitialized);
  EXPECT_TRUE(m.isInternet);
  EXPECT_EQ(count("sdk", "init"), 1);
  EXPECT_EQ(count("banner", "load"), 2);
  // Both views are hidden when they are created, since a load that completes would otherwise put a
  // banner on screen that nobody asked for.
  EXPECT_EQ(count("banner", "hide"), 2);
  EXPECT_EQ(count("interstitial", "load", "inter0"), 1);
  EXPECT_EQ(count("app-open", "load", "open"), 1);
  EXPECT_EQ(count("rewarded", "load", "rewarded"), 1);
  EXPECT_EQ(count("rewarded-interstitial", "load", "rinter"), 1);
  EXPECT_FALSE(m.reqRewardedAdVideo);
  EXPECT_FALSE(m.IsRewardedVideoAvailable());
  // The purpose starts as a paying value and not as none. A reward that arrives before any request
  // therefore pays this one, as a dispatch test below checks.
  EXPECT_EQ(m.rewardedVideo, Rewards::coins1000FromMainMenu);
  run(0.6);
  EXPECT_TRUE(m.IsRewardedVideoAvailable());
  EXPECT_TRUE(m.IsAdAvailable());
  EXPECT_TRUE(logged("HandleRewardedAdLoaded event received"));
  // Both views: created once, anchored from the record, hidden.
  ASSERT_TRUE(banner(320) && banner(300));
  EXPECT_EQ(banner(320)->position, 0);
  EXPECT_EQ(banner(300)->position, 4);
  EXPECT_FALSE(banner(320)->visible);
  EXPECT_FALSE(banner(300)->visible);
}

// Started offline, the service does not initialise and holds no rewarded ad, so the question must
// be answered without touching one.
TEST_F(AdServiceTest, IsRewardedVideoAvailableIsFalseBeforeAnyRewardedAd) {
  engine.device().reachable = false;
  AdsManger& m = makeService();
  engine.step(kFrame);
  EXPECT_FALSE(m.IsRewardedVideoAvailable());
}

TEST_F(AdServiceTest, SecondServiceIsDestroyedAtCreation) {
  AdsManger& first = makeService();
  run(0.6);
  // Keeps the first service's ad to prove later that the duplicate did not replace it with a new
  // load.
  auto loadedRewarded = first.rewardedAd;
  Object& second = engine.createObject("Ads2", nullptr, false);
  second.add<AdsManger>().adIDs = testIds();
  second.setActive(true);
  // The step gives the destruction of the duplicate time to take effect; after it the object can
  // no longer be found by name.
  engine.step(kFrame);
  EXPECT_EQ(engine.findByName("Ads2"), nullptr);
  EXPECT_EQ(AdsManger::Instance.get(), &first);
  EXPECT_EQ(first.rewardedAd, loadedRewarded);
  EXPECT_TRUE(first.IsRewardedVideoAvailable());
  EXPECT_EQ(count("sdk", "init"), 1);
}

TEST_F(AdServiceTest, StartedOfflineTheFirstShowInitialisesAndShowsNothing) {
  engine.device().reachable = false;
  AdsManger& m = makeService();
  engine.step(kFrame);
  EXPECT_FALSE(m.isAdInitialized);
  EXPECT_TRUE(ads.empty());
  m.Small_Banner_Show_Center_Top();  // still offline: nothing at all
  EXPECT_FALSE(m.isAdInitialized);
  engine.device().reachable = true;
  // The first request made online is used up by the initialisation: it creates and loads the
  // banners but shows nothing. Only the next request puts the small banner on screen.
  m.Small_Banner_Show_Center_Top();
  EXPECT_TRUE(m.isAdInitialized);
  EXPECT_EQ(count("banner", "show"), 0);
  ASSERT_TRUE(banner(320));
  EXPECT_FALSE(banner(320)->visible);
  run(0.6);
  m.Small_Banner_Show_Center_Top();
  EXPECT_TRUE(banner(320)->visible);
  EXPECT_TRUE(banner(320)->loaded);
}

// A scenario's `traced ad` tells the small banner from the large one by the text.
TEST_F(AdServiceTest, BannerRecordsCarryTheirSizeInTheirText) {
  AdsManger& m = makeService();
  engine.step(kFrame);
  m.Small_Banner_Show_Center_Top();
  m.Large_Banner_Show_Right_Bottom();
  run(0.6);
  m.Small_Banner_Show_Center_Top();
  m.Large_Banner_Show_Right_Bottom();
  std::vector<std::string> texts;
  for (const auto& a : ads)
    if (a.placement == "banner") texts.push_back(a.text);
  for (const char* want : {"banner load 320x50", "banner loaded 320x50", "banner show 320x50", "banner load 300x250",
                           "banner loaded 300x250", "banner show 300x250"})
    EXPECT_NE(std::find(texts.begin(), texts.end(), want), texts.end()) << want;
  // The two endings cannot be confused: "300x250" ends in "250", not in "x50". This covers every
  // banner record, the hide records from start-up included.
  for (const auto& t : texts) EXPECT_TRUE(t.ends_with("x50") || t.ends_with("x250")) << t;
}

TEST_F(AdServiceTest, HideFirstInitialisesEvenOfflineAndItsLoadsFail) {
  engine.device().reachable = false;
  AdsManger& m = makeService();
  engine.step(kFrame);
  // Unlike a show, a hide does not check the connection before it initialises the service. The
  // loads are therefore issued offline, and both banners fail after the latency.
  m.Large_Banner_Hide_Right_Bottom();
  EXPECT_TRUE(m.isAdInitialized);
  EXPECT_EQ(count("banner", "hide"), 2);  // the two new views, not the request
  run(0.6);
  EXPECT_EQ(count("banner", "failed"), 2);
  EXPECT_FALSE(m.IsRewardedVideoAvailable());
  EXPECT_TRUE(logged("Failed to load the ad. (reason: Network error: the device is offline)"));
}

// Each start-up load is guarded by itself: the banner error is logged, the interstitial error is
// swallowed, and the three loads after them are still issued.
TEST_F(AdServiceTest, GuardedStartUpStepsLogAndTheRestRun) {
  net->setPlacementMode("banner", AdFillMode::Error);
  net->setPlacementMode("interstitial", AdFillMode::Error);
  AdsManger& m = makeService();
  engine.step(kFrame);
  EXPECT_TRUE(logged("Ad network error in load (banner unit 'banner')"));
  EXPECT_EQ(count("interstitial", "load"), 0);  // its error is dropped silently
  EXPECT_FALSE(logged("Ad network error in load (interstitial unit 'inter0')"));
  EXPECT_EQ(count("app-open", "load"), 1);
  EXPECT_EQ(count("rewarded", "load"), 1);
  EXPECT_EQ(count("rewarded-interstitial", "load"), 1);
  (void)m;
}

TEST_F(AdServiceTest, BannersSwapAsTheCallersPairsAsk) {
  AdsManger& m = makeService();
  run(0.6);
  // One pair of calls as a screen would make it, with the visibility expected afterwards. The
  // steps share one service, so each starts from the state the previous one left, and the pairs
  // come in both orders, show first and hide first.
  struct Step {
    const char* name;
    std::function<void()> pair;
    bool small, large;
  };
  const std::vector<Step> steps = {
      {"gameplay starts", [&] { m.Small_Banner_Show_Center_Top(); m.Large_Banner_Hide_Right_Bottom(); }, true,
       false},
      {"pause opens", [&] { m.Large_Banner_Show_Right_Bottom(); m.Small_Banner_Hide_Center_Top(); }, false, true},
      {"pause closes", [&] { m.Small_Banner_Show_Center_Top(); m.Large_Banner_Hide_Right_Bottom(); }, true, false},
      {"menu loading screen shown",
       [&] { m.Large_Banner_Show_Right_Bottom(); m.Small_Banner_Hide_Center_Top(); m.HideTopLeftBanner(); }, false,
       true},
      {"menu loading screen hidden",
       [&] { m.Large_Banner_Hide_Right_Bottom(); m.Small_Banner_Show_Center_Top(); m.HideTopLeftBanner(); }, true,
       false},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    s.pair();
    EXPECT_EQ(banner(320)->visible, s.small);
    EXPECT_EQ(banner(300)->visible, s.large);
  }
  // Views that no operation creates never show and never fail.
  m.ShowTopLeftBanner();
  m.Small_Banner_Show_Left_Bottom();
  m.Small_Banner_Hide_Left_Top();
  m.DestroyTopLeftBanner();
  m.Small_Banner_Destroy_Left_Top();
  // Still only the small and the large view exist: calls for the other positions did not create
  // one on demand.
  EXPECT_EQ(net->banners().size(), 2u);
  EXPECT_FALSE(m.topLeft);
}

TEST_F(AdServiceTest, OfflineShowsDoNothingAndHidesStillHide) {
  AdsManger& m = makeService();
  run(0.6);
  m.Small_Banner_Show_Center_Top();
  // The connection is lost while the small banner is visible. The show of the large one is
  // ignored, but the hide must still work, or a banner could not be taken off the screen offline.
  engine.device().reachable = false;
  m.Large_Banner_Show_Right_Bottom();
  m.Small_Banner_Hide_Center_Top();
  EXPECT_FALSE(banner(300)->visible);
  EXPECT_FALSE(banner(320)->visible);
}

TEST_F(AdServiceTest, DestroyedBannerIsNotMadeAgain) {
  AdsManger& m = makeService();
  run(0.6);
  m.Small_Banner_Destroy_Center_Top();
  m.SmallBannerRequestCenterTop();
  m.Small_Banner_Show_Center_Top();
  // Two loads are those from start-up. Neither the request nor the show after the destroy has
  // added a third.
  EXPECT_EQ(count("banner", "load"), 2);
  EXPECT_EQ(banner(320), nullptr);
}

TEST_F(AdServiceTest, BannerShowErrorIsLogged) {
  AdsManger& m = makeService();
  run(0.6);
  // The error is switched on after the banners have loaded, so start-up succeeds and it is the
  // show call that throws.
  net->setUnitMode("banner", AdFillMode::Error);
  m.Small_Banner_Show_Center_Top();
  EXPECT_TRUE(logged("Ad network error in show (banner unit 'banner')"));
}

// ---------------------------------------------------------------- interstitials

using InterstitialTest = AdsFixture;

TEST_F(InterstitialTest, LoadedOneIsShownAndTheNextLoadStartsAtOnce) {
  AdsManger& m = makeService();
  run(0.6);
  m.ShowInterstitial();
  EXPECT_EQ(count("interstitial", "show", "inter0"), 1);
  // The second load is issued inside ShowInterstitial, with no frame in between. The next ad is
  // still about half a second away, so the following call shows nothing.
  EXPECT_EQ(count("interstitial", "load", "inter0"), 2);
  EXPECT_EQ(m.idCountInter, 0);
  m.ShowInterstitial();  // the new load has not completed
  EXPECT_EQ(count("interstitial", "show"), 1);
}

// Timeline: the first entry fails at about 0.5 s, the service waits another 0.5 s, the second
// entry starts loading at about 1.0 s and is ready at about 1.5 s. The runs end at 0.6, 1.1 and
// 1.7 s to look between these steps.
TEST_F(InterstitialTest, EntryZeroFailsAndEntryOneLoads) {
  net->setUnitMode("inter0", AdFillMode::NoFill);
  AdsManger& m = makeService();
  run(0.6);
  EXPECT_EQ(count("interstitial", "failed", "inter0"), 1);
  EXPECT_EQ(count("interstitial", "load", "inter1"), 0);  // the fallback waits 0.5 s
  run(0.5);
  EXPECT_EQ(m.idCountInter, 1);
  EXPECT_EQ(count("interstitial", "load", "inter1"), 1);
  run(0.6);
  m.ShowInterstitial();
  EXPECT_EQ(count("interstitial", "show", "inter1"), 1);
  // Showing the ad resets the index, so the next cycle starts with the first entry again and does
  // not stay with the one that happened to fill.
  EXPECT_EQ(m.idCountInter, 0);
  EXPECT_EQ(last("interstitial", "load")->unit, "inter0");
}

TEST_F(InterstitialTest, BothFailThenTheNextShowRestartsTheCycle) {
  net->setPlacementMode("interstitial", AdFillMode::NoFill);
  AdsManger& m = makeService();
  // Two latencies and the wait between them take about 1.5 s, so after 3 s both entries have
  // failed and the service rests. `allowLoading` being true is what lets a later show start a new
  // cycle.
  run(3);
  EXPECT_TRUE(m.allowLoading);
  EXPECT_EQ(count("interstitial", "load"), 2);
  net->setPlacementMode("interstitial", AdFillMode::Fill);
  m.ShowInterstitial();
  EXPECT_EQ(count("interstitial", "show"), 0);
  EXPECT_FALSE(m.allowLoading);
  EXPECT_EQ(m.idCountInter, 0);
  // Two loads of the first entry, one from the failed cycle and one from the restart, plus one of
  // the second entry make the total of three checked below.
  EXPECT_EQ(count("interstitial", "load", "inter0"), 2);
  m.ShowInterstitial();  // the load is under way
  EXPECT_EQ(count("interstitial", "show"), 0);
  EXPECT_EQ(count("interstitial", "load"), 3);
  run(0.6);
  m.ShowInterstitial();
  EXPECT_EQ(count("interstitial", "show"), 1);
}

TEST_F(InterstitialTest, AnEmptyIdStopsTheCycleForGood) {
  auto ids = testIds();
  ids->interstitalIDs = {"inter0", ""};
  net->setPlacementMode("interstitial", AdFillMode::NoFill);
  AdsManger& m = makeService(ids);
  run(3);
  EXPECT_EQ(count("interstitial", "load"), 1);
  // The cycle stopped before a second load was issued and left the flag false. A show restarts
  // loading only when the flag is true, so filling again afterwards changes nothing.
  EXPECT_FALSE(m.allowLoading);
  net->setPlacementMode("interstitial", AdFillMode::Fill);
  m.ShowInterstitial();
  run(1);
  m.ShowInterstitial();
  EXPECT_EQ(count("interstitial", "load"), 1);
  EXPECT_EQ(count("interstitial", "show"), 0);
}

TEST_F(InterstitialTest, PriorityClearsThePurposeAndShowsTheRegularOne) {
  AdsManger& m = makeService();
  run(0.6);
  m.rewardedVideo = Rewards::unlockNextLevel;
  m.Show_Interstitial_Priority();
  // The purpose is cleared so that a reward coming later cannot pay for a request this
  // interstitial has replaced.
  EXPECT_EQ(m.rewardedVideo, Rewards::none);
  EXPECT_EQ(count("interstitial", "show"), 1);
  EXPECT_EQ(count("interstitial", "load"), 1);  // it issues no load
}

TEST_F(InterstitialTest, InterstitialOrRewardedFallsBackToTheRewardedAd) {
  net->setPlacementMode("interstitial", AdFillMode::NoFill);
  AdsManger& m = makeService();
  // At 0.6 s the first entry has failed and the second has not been requested yet, so no
  // interstitial is held and the rewarded ad must step in.
  run(0.6);
  m.Show_Interstitial_Or_Rewarded();
  EXPECT_EQ(count("rewarded", "show"), 1);
}

// ---------------------------------------------------------------- rewarded videos

class RewardedTest : public AdsFixture {
 protected:
  // Real time of the first record after `from`.
  static double firstAfter(const std::vector<double>& times, double from) {
    // The times are in recorded order, so the first larger one is the earliest. A change at
    // exactly `from` is skipped.
    for (double t : times)
      if (t > from) return t;
    return -1;
  }
};

TEST_F(RewardedTest, RewardedAdPaysOneTenthOfASecondAfterTheRewardEvenWhenPaused) {
  AdsManger& m = makeService();
  run(0.6);
  // With the game paused, the ad's show time and the wait before the payment must both run on real
  // time, or the player would remain paused with no reward.
  engine.setTimeScale(0);
  m.rewardedVideo = Rewards::unlockTractor;
  m.ShowRewardedInterstitialAd();
  EXPECT_EQ(count("rewarded", "show"), 1);
  // The reward comes about 3 s after the show, so this stops some 0.05 s later, inside the 0.1 s
  // wait. The purpose must still be set here, and the next 0.2 s pay it.
  run(3.05);
  const AdRecord* reward = last("rewarded", "reward");
  ASSERT_NE(reward, nullptr);
  EXPECT_EQ(m.rewardedVideo, Rewards::unlockTractor);
  run(0.2);
  double paid = firstAfter(timeScaleChanges, reward->t);
  EXPECT_NEAR(paid - reward->t, 0.1, kFrame);
  // The wait may end up to a frame late but not early; the small tolerance only absorbs rounding.
  EXPECT_GE(paid - reward->t, 0.1 - 1e-6);
  EXPECT_EQ(engine.timeScale(), 1.0f);
  EXPECT_EQ(m.rewardedVideo, Rewards::none);
  // Closing loads the next rewarded ad.
  EXPECT_TRUE(logged("HandleRewardedAdClosed event received"));
  EXPECT_EQ(count("rewarded", "load"), 2);
}

TEST_F(RewardedTest, RewardedInterstitialPaysThreeTenthsAfterItsCallback) {
  // With no rewarded ad to be had, ShowRewardedInterstitialAd falls back to the rewarded
  // interstitial. When both are loaded it takes the rewarded one, as the previous test shows.
  net->setPlacementMode("rewarded", AdFillMode::NoFill);
  AdsManger& m = makeService();
  run(0.6);
  engine.setTimeScale(0.5f);  // the dispatch is what sets it back to 1
  // Drops the record of the change this test has just made, so that what remains comes from the
  // dispatch.
  timeScaleChanges.clear();
  m.rewardedVideo = Rewards::cash600FromStore;
  m.ShowRewardedInterstitialAd();
  EXPECT_EQ(count("rewarded-interstitial", "show"), 1);
  EXPECT_EQ(count("rewarded-interstitial", "load"), 2);  // a fresh one loads while it is on screen
  run(3.05);
  const AdRecord* reward = last("rewarded-interstitial", "reward");
  ASSERT_NE(reward, nullptr);
  EXPECT_EQ(count("rewarded-interstitial", "load"), 3);  // and another when it is dismissed
  run(0.7);
  // 0.2 s of game time at 0.5 is 0.4 s, then 0.1 s of real time.
  EXPECT_NEAR(firstAfter(timeScaleChanges, reward->t) - reward->t, 0.5, kFrame);
  EXPECT_EQ(m.rewardedVideo, Rewards::none);
}

TEST_F(RewardedTest, RewardedInterstitialAtTimeScaleOneAndZero) {
  struct Case {
    const char* name;
    float scale;
  };
  for (const Case c : {Case{"time scale 1", 1.0f}, Case{"time scale 0", 0.0f}}) {
    SCOPED_TRACE(c.name);
    // The fixture's lists follow the fixture's engine, so this local engine gets a listener of its
    // own below to catch the moment of the reward.
    Engine e;
    installTestAdNetwork(e).setPlacementMode("rewarded", AdFillMode::NoFill);
    std::vector<double> dispatches;
    Object& o = e.createObject("Ads", nullptr, false);
    auto& m = o.add<AdsManger>();
    m.adIDs = testIds();
    o.setActive(true);
    for (int i = 0; i < 40; ++i) e.step(kFrame);
    e.setTimeScale(c.scale);
    m.rewardedVideo = Rewards::unlockMode;
    m.ShowRewardedInterstitialAd();
    double rewardAt = -1;
    e.trace().addListener([&](const TraceEvent& ev) {
      if (ev.kind == "ad" && ev.text == "rewarded-interstitial reward") rewardAt = e.realTime();
    });
    while (rewardAt < 0 && e.realTime() < 10) e.step(kFrame);
    ASSERT_GE(rewardAt, 0);
    // Within a frame for each of the two waits.
    auto paidWithin = [&](double deadline) -> double {
      while (m.rewardedVideo != Rewards::none && e.realTime() < deadline) e.step(kFrame);
      // -1 means the deadline passed with the purpose still unpaid.
      return m.rewardedVideo == Rewards::none ? e.realTime() : -1;
    };
    double from = rewardAt;
    if (c.scale == 0.0f) {
      EXPECT_EQ(paidWithin(rewardAt + 8), -1);  // 8 s paused: still waiting
      // No game time passed during the pause, so the whole 0.3 s is still owed and is measured
      // from the moment the game resumes.
      from = e.realTime();
      e.setTimeScale(1);
    }
    double t = paidWithin(from + 1);
    EXPECT_GE(t - from, 0.3 - 1e-6);
    // Each of the two waits ends on a frame and may overshoot by one, so the limit is 0.3 + 2/60,
    // about 0.333 s.
    EXPECT_LE(t - from, 0.3 + 2 * kFrame + 1e-6);
    EXPECT_EQ(e.timeScale(), 1.0f);
  }
}

TEST_F(RewardedTest, ASkipWithoutRewardKeepsThePurposeAndLoadsTheNextAd) {
  net->setViewerEarns(false);
  AdsManger& m = makeService();
  run(0.6);
  m.rewardedVideo = Rewards::skipLevelOnFailPanel;
  m.ShowRewardedInterstitialAd();
  run(4);
  EXPECT_EQ(count("rewarded", "closed"), 1);
  EXPECT_EQ(count("rewarded", "reward"), 0);
  // Closing without a reward runs no dispatch, so the purpose stays set; only the next ad is
  // loaded.
  EXPECT_EQ(m.rewardedVideo, Rewards::skipLevelOnFailPanel);
  EXPECT_EQ(count("rewarded", "load"), 2);
  run(0.6);
  EXPECT_TRUE(m.IsRewardedVideoAvailable());
}

TEST_F(RewardedTest, NothingLoadedLeavesThePurposeForALaterButton) {
  net->setPlacementMode("rewarded", AdFillMode::NoFill);
  net->setPlacementMode("rewarded-interstitial", AdFillMode::NoFill);
  AdsManger& m = makeService();
  run(0.6);
  m.rewardedVideo = Rewards::unlockNextLevel;
  m.ShowRewardedInterstitialAd();
  run(4);
  EXPECT_EQ(m.rewardedVideo, Rewards::unlockNextLevel);
  EXPECT_EQ(count("rewarded", "show") + count("rewarded-interstitial", "show"), 0);
}

TEST_F(RewardedTest, AHeldRewardedInterstitialIsOfferedAgainAndFailsToPresent) {
  net->setPlacementMode("rewarded", AdFillMode::NoFill);
  AdsManger& m = makeService();
  run(0.6);
  // Set after the first ad has loaded, so that this one can be shown but the loads that follow
  // fail. The service then keeps the used ad instead of replacing it.
  net->setPlacementMode("rewarded-interstitial", AdFillMode::NoFill);
  auto held = m.rewardedInterstitialAd;
  m.ShowRewardedInterstitialAd();
  run(4);
  EXPECT_EQ(m.rewardedInterstitialAd, held);  // later loads failed
  m.rewardedVideo = Rewards::unlockMode;
  m.ShowRewardedInterstitialAd();
  run(1);
  EXPECT_TRUE(logged("Rewardedinterstitial failed to loadThe ad has already been shown"));
  // The failed presentation gives no reward, so the new purpose is not paid and not cleared.
  EXPECT_EQ(m.rewardedVideo, Rewards::unlockMode);
}

TEST_F(RewardedTest, RewardedShowErrorIsLoggedAndNothingPays) {
  AdsManger& m = makeService();
  run(0.6);
  // The ad is already loaded, so the error comes from show(). The service must catch it, or it
  // would escape into the button that asked for the ad.
  net->setUnitMode("rewarded", AdFillMode::Error);
  m.ShowRewardedInterstitialAd();
  EXPECT_TRUE(logged("Ad network error in show (rewarded unit 'rewarded')"));
  EXPECT_FALSE(net->fullScreenShowing());
}

// ---------------------------------------------------------------- reward dispatch

class DispatchTest : public AdsFixture {
 protected:
  // A menu controller registered as the current one, with its balance labels.
  MainMenuManager& makeMenu() {
    Object& o = engine.createObject("Menu", nullptr, false);
    auto& menu = o.add<MainMenuManager>();
    // The payment handlers write the new balances into these labels, so each one needs a real text
    // component. A test below takes one away to make a handler fail.
    for (Ref<Text>* t : {&menu.totalCoinsText, &menu.totalCashText, &menu.videosWatchedFor2000Text,
                         &menu.videosWatchedTextFor650CashText}) {
      Object& label = engine.createObject("Label", &o, false);
      *t = &label.add<Text>();
    }
    MainMenuManager::instance = &menu;
    return menu;
  }

 public:
  // Public because the case lambdas below call it through a LevelDispatchTest reference from a
  // derived test class, where C++ refuses protected access.
  int coins() { return engine.store().getInt("Coins"); }
  int cash() { return engine.store().getInt("Cash"); }
};

TEST_F(DispatchTest, EveryValueEndsAtNoneWithTimeScaleOne) {
  AdsManger& m = makeService();
  engine.step(kFrame);
  for (int v = 0; v <= 26; ++v) {
    SCOPED_TRACE(v);
    // Set to 0 on every pass, so the 1 found afterwards must come from this very dispatch.
    engine.setTimeScale(0);
    m.rewardedVideo = static_cast<Rewards>(v == 26 ? 99 : v);  // 99: outside the enumeration
    m.Get_Reward();
    EXPECT_EQ(engine.timeScale(), 1.0f);
    EXPECT_EQ(m.rewardedVideo, Rewards::none);
  }
  EXPECT_EQ(coins(), 0);  // no controller alive: nothing paid
  EXPECT_EQ(cash(), 0);
}

TEST_F(DispatchTest, MenuValuesPayOnTheMenuController) {
  struct Case {
    Rewards purpose;
    int coins, cash;
  };
  const std::vector<Case> cases = {
      {Rewards::coins1000FromMainMenu, 100, 0},  // 100, not 1000
      {Rewards::coins1000fromStore, 1000, 0},
      {Rewards::coins3000FromStore, 0, 0},
      {Rewards::cash200FromStore, 0, 200},
      {Rewards::cash600FromStore, 0, 0},
      {Rewards::freeCoinsInMainMenu, 1000, 0},
      {Rewards::giveUser750Coins, 750, 0},
      {Rewards::giveUser250Cash, 0, 250},
      {Rewards::giveUser500CoinsAnd150Cash, 500, 150},
      {Rewards::unlockTractor, 0, 0},
      {Rewards::unlockMode, 0, 0},
      {Rewards::skipLevelOnPausePanel, 0, 0},  // a gameplay value with no gameplay controller
      {Rewards::none, 0, 0},
  };
  AdsManger& m = makeService();
  MainMenuManager& menu = makeMenu();
  engine.step(kFrame);
  for (const auto& c : cases) {
    SCOPED_TRACE(farmEnumNames(Rewards{})[static_cast<size_t>(c.purpose)]);
    // The store carries balances from case to case, so the payment is checked as a difference.
    int coins0 = coins(), cash0 = cash();
    m.rewardedVideo = c.purpose;
    m.Get_Reward();
    EXPECT_EQ(coins() - coins0, c.coins);
    EXPECT_EQ(cash() - cash0, c.cash);
    // The label shows the total balance, not the amount paid, and is compared only for cases that
    // pay coins.
    if (c.coins) {
      EXPECT_EQ(menu.totalCoinsText->text, std::to_string(coins()));
    }
  }
}

// Each pack counts its own videos. The requests alternate coins, cash, coins, cash: with one
// shared counter the second request would already have paid, but both balances are still 0 after
// the first round.
TEST_F(DispatchTest, TwoVideoPacksPayOnTheSecondVideo) {
  AdsManger& m = makeService();
  makeMenu();
  engine.step(kFrame);
  for (Rewards r : {Rewards::giveUser2000Coins, Rewards::giveUser650Cash}) {
    m.rewardedVideo = r;
    m.Get_Reward();
  }
  EXPECT_EQ(coins(), 0);
  EXPECT_EQ(cash(), 0);
  for (Rewards r : {Rewards::giveUser2000Coins, Rewards::giveUser650Cash}) {
    m.rewardedVideo = r;
    m.Get_Reward();
  }
  EXPECT_EQ(coins(), 2000);
  EXPECT_EQ(cash(), 650);
}

TEST_F(DispatchTest, ARewardWithNoRequestPaysTheStartValue) {
  AdsManger& m = makeService();
  makeMenu();
  engine.step(kFrame);
  // check_on_PC dispatches after 0.1 s with no ad involved. The purpose still has its start value,
  // which pays 100 with a menu alive; the second call finds none and adds nothing.
  m.check_on_PC();
  run(0.15);
  EXPECT_EQ(coins(), 100);
  m.check_on_PC();  // a second reward with no new request pays none
  run(0.2);
  EXPECT_EQ(coins(), 100);
  EXPECT_EQ(m.rewardedVideo, Rewards::none);
}

TEST_F(DispatchTest, MenuValuesPayNothingOnceTheMenuIsGone) {
  AdsManger& m = makeService();
  MainMenuManager& menu = makeMenu();
  engine.step(kFrame);
  // The static instance was set by hand and is not cleared here. After the step the dispatch has
  // to treat the destroyed controller as absent.
  engine.destroy(&menu.object());
  engine.step(kFrame);
  m.rewardedVideo = Rewards::coins1000fromStore;
  m.Get_Reward();
  EXPECT_EQ(coins(), 0);
  EXPECT_EQ(m.rewardedVideo, Rewards::none);
}

TEST_F(DispatchTest, AFailingHandlerIsLoggedAndThePurposeStillResets) {
  AdsManger& m = makeService();
  MainMenuManager& menu = makeMenu();
  // Without the label the handler fails after it has stored the 200 cash. The payment therefore
  // stays, the error is logged under Get_Reward, and the purpose is still cleared, so the same
  // reward cannot be paid again.
  menu.totalCashText.reset();
  engine.step(kFrame);
  m.rewardedVideo = Rewards::cash200FromStore;
  m.Get_Reward();
  EXPECT_EQ(cash(), 200);
  EXPECT_EQ(m.rewardedVideo, Rewards::none);
  EXPECT_TRUE(std::any_of(logs.begin(), logs.end(),
                          [](const std::string& l) { return l.find("Get_Reward") != std::string::npos; }));
}

// A gameplay controller registered as the current one, with what the reward
// handlers touch, on stored level `level`.
class LevelDispatchTest : public DispatchTest {
 protected:
  // Builds a controller with only the parts the reward handlers use. The parts start shown or
  // hidden as needed for a visible change: the gift panel starts shown and must be hidden, the
  // post-complete panel starts hidden and must appear.
  GameManager& makeLevel(int level) {
    engine.store().setInt("LevelNumberCottonMode", level);
    Object& o = engine.createObject("GameManager", nullptr, false);
    auto& gm = o.add<GameManager>();
    auto child = [&](const char* name, bool shown) -> Object& {
      Object& c = engine.createObject(name, &o, false);
      c.setActive(shown);
      return c;
    };
    // The amounts differ per level, so a payment reveals which entry was used: level 2 must pay
    // 30, as the levels count from 0.
    gm.coinsRewardForEachLevel = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100};
    gm.loadingScreen = &child("Loading", false);
    gm.completePanel = &child("Complete", true);
    gm.postCompletePanel = &child("PostComplete", false);
    gm.rewardDoubledText = &child("Doubled", false);
    gm.doubleRewardAdButtonCompletePanel = &child("Double", true).add<Button>();
    gm.freeGiftPanel = &child("GiftPanel", true);
    gm.vehicleCanvas = &child("Canvas", false);
    gm.giftAwardedTextGiftButton = &child("GiftText", false).add<Text>();
    Object& vehicle = child("Tractor", true);
    vehicle.add<RigidBody>();
    gm.currentPlayerOperatedVehicle = &vehicle;
    GameManager::instance = &gm;
    return gm;
  }

 public:
  int level() { return engine.store().getInt("LevelNumberCottonMode"); }
};

TEST_F(LevelDispatchTest, GameplayValuesPayOnTheGameplayController) {
  struct Case {
    Rewards purpose;
    int level;
    std::function<void(LevelDispatchTest&, GameManager&)> check;
  };
  const std::vector<Case> cases = {
      {Rewards::coins1000FromMainMenu, 3,  // the HUD gift without a menu
       [](LevelDispatchTest& t, GameManager& gm) {
         // The same purpose that pays 100 through the menu pays 500 through the gameplay
         // controller.
         EXPECT_EQ(t.coins(), 500);
         EXPECT_EQ(gm.giftAwardedTextGiftButton->text, "500 Coins Rewarded");
       }},
      {Rewards::skipLevelOnPausePanel, 3,
       [](LevelDispatchTest& t, GameManager& gm) {
         EXPECT_EQ(t.level(), 4);
         // No frame runs between the dispatch and the check, so the scene change is only scheduled
         // and can be seen as a pending call.
         EXPECT_TRUE(gm.isInvoking("LoadGamePlay"));
       }},
      {Rewards::skipLevelOnFailPanel, 9,  // the last level: back to the menu, still level 9
       [](LevelDispatchTest& t, GameManager& gm) {
         // Level 9 is the tenth and last entry. Moving to 10 would leave the reward list, so the
         // stored level stays put and the menu is loaded instead.
         EXPECT_EQ(t.level(), 9);
         EXPECT_TRUE(gm.isInvoking("LoadMainMenu"));
         EXPECT_EQ(t.coins(), 0);
       }},
      {Rewards::doubleRewardOnCompletePanel, 2,
       [](LevelDispatchTest& t, GameManager& gm) {
         EXPECT_EQ(t.coins(), 30);
         // The button is disabled once it has paid, so the same level cannot be doubled twice.
         EXPECT_FALSE(gm.doubleRewardAdButtonCompletePanel->interactable);
       }},
      {Rewards::doubleRewardOnPreCompletePanel, 2,
       [](LevelDispatchTest& t, GameManager& gm) {
         EXPECT_EQ(t.coins(), 30);
         EXPECT_TRUE(gm.postCompletePanel->activeSelf());
       }},
      {Rewards::giveUserGiftOnTriggerPanel, 0,
       [](LevelDispatchTest& t, GameManager& gm) {
         EXPECT_EQ(t.coins(), 500);
         EXPECT_FALSE(gm.freeGiftPanel->activeSelf());
       }},
      {Rewards::coins1000fromStore, 0,  // a menu value with no menu controller
       [](LevelDispatchTest& t, GameManager&) { EXPECT_EQ(t.coins(), 0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(farmEnumNames(Rewards{})[static_cast<size_t>(c.purpose)]);
    // Coins start at 0 in every case, so the checks can name plain amounts instead of differences.
    engine.store().setInt("Coins", 0);
    logs.clear();
    GameManager& gm = makeLevel(c.level);
    // The service from the first case is still alive in later ones and is used again; a second one
    // would be destroyed as a duplicate.
    AdsManger& m = AdsManger::Instance ? *AdsManger::Instance : makeService();
    m.rewardedVideo = c.purpose;
    m.Get_Reward();
    c.check(*this, gm);
    EXPECT_EQ(m.rewardedVideo, Rewards::none);
    EXPECT_TRUE(logs.empty()) << logs[0];
    engine.destroy(&gm.object());
    // Lets the destruction take effect, so the next case starts with its own controller alone.
    engine.step(kFrame);
  }
}

TEST_F(LevelDispatchTest, TheMenuActionWinsWhileTheMenuIsAlive) {
  AdsManger& m = makeService();
  makeLevel(0);
  makeMenu();
  m.rewardedVideo = Rewards::coins1000FromMainMenu;
  m.Get_Reward();
  // With both controllers alive the amount tells which one acted: 100 is the menu's, 500 would be
  // the gameplay controller's.
  EXPECT_EQ(coins(), 100);
}

TEST_F(DispatchTest, CheckOnPcWithNoneOnlyRestoresTheTimeScale) {
  AdsManger& m = makeService();
  makeMenu();
  engine.step(kFrame);
  m.rewardedVideo = Rewards::none;
  engine.setTimeScale(0);
  m.check_on_PC();
  // After 3 frames the 0.1 s wait is still running, and after 9 frames in all it is over. It has
  // to count real time, since the time scale is 0 throughout.
  run(0.05);
  EXPECT_EQ(engine.timeScale(), 0.0f);
  run(0.1);
  EXPECT_EQ(engine.timeScale(), 1.0f);
  EXPECT_EQ(coins(), 0);
}

// ---------------------------------------------------------------- app-open

using AppOpenTest = AdsFixture;

TEST_F(AppOpenTest, ShownOnRequestThenReloadedWhenDismissed) {
  AdsManger& m = makeService();
  run(0.6);
  ASSERT_TRUE(m.IsAdAvailable());
  m.ShowAddOpenAdd();
  // By the end of this frame the service has been told that the ad is on screen. That sets
  // `isShowingAd`, which turns the second request away.
  engine.step(kFrame);
  EXPECT_TRUE(m.isShowingAd);
  EXPECT_TRUE(logged("Displayed app open ad"));
  EXPECT_TRUE(logged("Recorded ad impression"));
  m.ShowAddOpenAdd();  // one on screen already
  EXPECT_EQ(count("app-open", "show"), 1);
  run(3.1);
  EXPECT_TRUE(logged("Closed app open ad"));
  EXPECT_FALSE(m.isShowingAd);
  EXPECT_EQ(count("app-open", "load"), 2);
  run(0.6);
  EXPECT_TRUE(m.IsAdAvailable());
}

TEST_F(AppOpenTest, ReturnToTheForegroundShowsTheHeldAd) {
  AdsManger& m = makeService();
  run(0.6);
  engine.device().setAppForeground(false);
  engine.step(kFrame);
  EXPECT_TRUE(logged("App State is Background"));
  EXPECT_EQ(count("app-open", "show"), 0);
  engine.device().setAppForeground(true);
  engine.step(kFrame);
  EXPECT_TRUE(logged("App State is Foreground"));
  EXPECT_EQ(count("app-open", "show"), 1);
  // Gives the service a frame to learn that the ad has opened; from then on its flag keeps further
  // returns to the foreground from asking for another show.
  engine.step(kFrame);
  // Back and forth while it is on screen: nothing more.
  engine.device().setAppForeground(false);
  engine.device().setAppForeground(true);
  run(0.5);
  EXPECT_EQ(count("app-open", "show"), 1);
  EXPECT_TRUE(m.isShowingAd);
}

TEST_F(AppOpenTest, LoadFailureIsLoggedAndNotRetried) {
  net->setPlacementMode("app-open", AdFillMode::NoFill);
  AdsManger& m = makeService();
  // Three seconds leave ample time for a retry such as the interstitials make, yet a single load
  // is expected. The later show has no ad and must do nothing.
  run(3);
  EXPECT_TRUE(logged("Failed to load the ad. (reason: No fill)"));
  EXPECT_EQ(count("app-open", "load"), 1);
  m.ShowAddOpenAdd();
  EXPECT_EQ(count("app-open", "show"), 0);
}

TEST_F(AppOpenTest, FailureToPresentDropsTheAdAndLoadsAnother) {
  AdsManger& m = makeService();
  run(0.6);
  m.ShowRewardedInterstitialAd();  // a rewarded ad takes the screen
  m.ShowAddOpenAdd();
  engine.step(kFrame);
  EXPECT_TRUE(logged("Failed to present the ad (reason: Another ad is on screen)"));
  // The ad that could not be presented is given up at once. Its replacement has been requested but
  // needs the usual latency, so none is available at this point.
  EXPECT_FALSE(m.IsAdAvailable());
  EXPECT_FALSE(m.isShowingAd);
  EXPECT_EQ(count("app-open", "load"), 2);
}

}  // namespace
