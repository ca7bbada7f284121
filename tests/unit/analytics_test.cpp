// Analytics: the manager's life, the dependency check and sending events
// through the SDK stand-in.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "game/analytics/analytics_manager.h"
#include "game/register.h"
#include "platform/analytics_sdk/analytics.h"
#include "platform/analytics_sdk/analytics_service.h"
#include "platform/core/engine.h"
#include "platform/scene_io/loader.h"

using namespace farm;

namespace {

// Runs analytics managers on an engine without a screen, stepped by hand, and checks what an event
// or the dependency check leaves in the log, the trace and the analytics.jsonl file. The fixture's
// listeners copy log lines and traced events into vectors, which the tests compare after each send
// or step. The service is installed before a manager is made, except in the last test, where the
// SDK has to make its own. Tests that loop over cases build an engine for each case, so no service
// or log line carries over.
constexpr double kFrame = 1.0 / 60;

// A log line with the frame and thread on which the listener ran, so a test can check when and
// where it was delivered as well as what it said.
struct Line {
  LogLevel level;
  std::string text;
  uint64_t frame;
  std::thread::id thread;
};

class AnalyticsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registerPlatformTypes();
    registerGameTypes();
    dir = std::filesystem::temp_directory_path() /
          ("farm_analytics_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Clears what an aborted run may have left: old lines in analytics.jsonl would spoil the line
    // counts.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    engine.log().addListener([this](LogLevel l, const std::string& t) {
      lines.push_back({l, t, engine.frameCount(), std::this_thread::get_id()});
    });
    engine.trace().addListener([this](const TraceEvent& e) {
      if (e.kind == "analytics") traced.push_back(e.text);
    });
  }
  // Three steps are enough even for a manager made at the very end of a test: the check starts in
  // the first step and its outcome is logged in frame 3.
  void TearDown() override {
    // Let a pending dependency check finish: its worker touches the log file.
    for (int i = 0; i < 3; ++i) engine.step(kFrame);
    std::filesystem::remove_all(dir);
  }

  // The object is created inactive and switched on once the component is in place. The manager has
  // registered itself as the instance by the time this returns; no step is needed for that.
  AnalyticsManager& makeManager(const char* name = "Analytics") {
    Object& o = engine.createObject(name, nullptr, false);
    auto& m = o.add<AnalyticsManager>();
    o.setActive(true);
    return m;
  }
  // Reads the file afresh on each call while the service is still alive, so a line counts once it
  // has reached the file. A missing file gives an empty list.
  std::vector<std::string> fileLines() const {
    std::vector<std::string> out;
    std::ifstream in(dir / "analytics.jsonl");
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  }
  // Matches the whole text and returns the first hit, or null. The pointer goes into `lines` and
  // may dangle once another line is logged.
  const Line* find(const std::string& text) const {
    for (auto& l : lines)
      if (l.text == text) return &l;
    return nullptr;
  }

  Engine engine;
  std::filesystem::path dir;
  std::vector<Line> lines;
  std::vector<std::string> traced;
};

TEST_F(AnalyticsTest, EveryNewManagerTakesOverAndSurvivesLoads) {
  installAnalytics(engine, dir.string());
  AnalyticsManager& first = makeManager("First");
  EXPECT_EQ(AnalyticsManager::instance.get(), &first);
  EXPECT_TRUE(first.object().survivesLoads());
  AnalyticsManager& second = makeManager("Second");
  engine.step(kFrame);
  EXPECT_EQ(AnalyticsManager::instance.get(), &second);
  EXPECT_TRUE(second.object().survivesLoads());
  EXPECT_NE(engine.findByName("First"), nullptr);  // no duplicate test: both live
}

TEST_F(AnalyticsTest, InstallIsOncePerEngine) {
  AnalyticsService& s = installAnalytics(engine, dir.string());
  // The second call names another folder and still gets the first service back; equal addresses
  // show that it was not replaced.
  EXPECT_EQ(&installAnalytics(engine, "elsewhere"), &s);
  EXPECT_EQ(engine.analytics, &s);
  Engine other;
  EXPECT_NE(&installAnalytics(other, ""), &s);
}

TEST_F(AnalyticsTest, DependencyCheckOutcomeReachesTheLogOnTheMainThreadAtAFixedFrame) {
  struct Case {
    const char* name;
    std::string dataDir;
    LogLevel level;
    std::string text;
  };
  // A link where the log belongs would append the events to the store.
  std::filesystem::create_directories(dir / "linked");
  std::ofstream(dir / "linked" / "progress.db") << "the player's progress";
  std::filesystem::create_symlink(dir / "linked" / "progress.db", dir / "linked" / "analytics.jsonl");
  const std::vector<Case> cases = {
      {"writable data directory", dir.string(), LogLevel::Info, "The analytics package is correctly configured"},
      {"no data directory file", "", LogLevel::Info, "The analytics package is correctly configured"},
      {"missing data directory", (dir / "missing").string(), LogLevel::Error,
       "Could not resolve all analytics package dependencies: UnavailableMissing"},
      {"a link in place of the log", (dir / "linked").string(), LogLevel::Error,
       "Could not resolve all analytics package dependencies: UnavailablePermission"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new engine for each case, because a second install on the same engine would return the
    // first case's service with its old folder.
    Engine e;
    std::vector<Line> got;
    e.log().addListener([&](LogLevel l, const std::string& t) {
      got.push_back({l, t, e.frameCount(), std::this_thread::get_id()});
    });
    installAnalytics(e, c.dataDir);
    Object& o = e.createObject("Analytics", nullptr, false);
    o.add<AnalyticsManager>();
    o.setActive(true);
    e.step(kFrame);  // starts the check
    e.step(kFrame);
    // The worker may have finished long ago, but nothing may be logged yet: the outcome waits for
    // frame 3 however fast the check ran, so a run's log does not depend on thread timing.
    EXPECT_TRUE(got.empty());
    e.step(kFrame);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].level, c.level);
    EXPECT_EQ(got[0].text, c.text);
    EXPECT_EQ(got[0].frame, 3u);
    // The listener must run on the thread that steps the engine, not on the worker that made the
    // check.
    EXPECT_EQ(got[0].thread, std::this_thread::get_id());
  }
}

TEST_F(AnalyticsTest, EventsGoToTheTraceAndTheLogFileInOrder) {
  AnalyticsService& s = installAnalytics(engine, dir.string());
  AnalyticsManager& m = makeManager();
  engine.step(kFrame);
  m.CustomAnalytics("level_pause3");
  m.CustomAnalytics("level_resume3");
  // No step lies between sending and looking, so a send has to reach the trace and the file before
  // it returns.
  EXPECT_EQ(traced, (std::vector<std::string>{"level_pause3", "level_resume3"}));
  EXPECT_EQ(s.eventCount(), 2);
  auto file = fileLines();
  ASSERT_EQ(file.size(), 2u);
  // One step of 1/60 s puts the clock at 0.01666..., which is written with three decimals as
  // 0.017, in frame 1.
  EXPECT_EQ(file[0], R"({"t":0.017,"frame":1,"event":"level_pause3"})");
  EXPECT_NE(file[1].find(R"("event":"level_resume3")"), std::string::npos);
}

TEST_F(AnalyticsTest, EventsAreSentBeforeTheCheckHasFinished) {
  installAnalytics(engine, dir.string());
  AnalyticsManager& m = makeManager();
  // One step starts the check, whose outcome comes in frame 3, so the event below is sent while
  // the result is still open.
  engine.step(kFrame);
  m.CustomAnalytics("level_start0");
  EXPECT_EQ(traced, std::vector<std::string>{"level_start0"});
}

TEST_F(AnalyticsTest, AFailedSendLogsStringNotSentAndIsLost) {
  struct Case {
    const char* name;
    std::string event;
    bool failing;
  };
  // The first case fails because of the service; the other three are refused for their names while
  // the service works.
  const std::vector<Case> cases = {
      {"service set to fail", "level_fail0", true},
      {"not an event name", "level fail", false},
      {"empty name", "", false},
      {"name too long", std::string(41, 'a'), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Engine e;
    std::vector<std::pair<LogLevel, std::string>> got;
    e.log().addListener([&](LogLevel l, const std::string& t) { got.push_back({l, t}); });
    AnalyticsService& s = installAnalytics(e, "");
    Object& o = e.createObject("Analytics", nullptr, false);
    auto& m = o.add<AnalyticsManager>();
    o.setActive(true);
    s.setFailing(c.failing);
    m.CustomAnalytics(c.event);
    // No frame has been stepped, so the dependency check has logged nothing and the one line must
    // come from the send.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].first, LogLevel::Error);
    EXPECT_EQ(got[0].second, "String Not Sent");
    EXPECT_EQ(s.eventCount(), 0);
  }
}

TEST_F(AnalyticsTest, SendingWorksAgainOnceTheServiceRecovers) {
  AnalyticsService& s = installAnalytics(engine, dir.string());
  AnalyticsManager& m = makeManager();
  s.setFailing(true);
  m.CustomAnalytics("level_complete2");
  s.setFailing(false);
  m.CustomAnalytics("level_complete3");
  // The failed event is not kept for a later try: after recovery both the trace and the file hold
  // the second event alone.
  EXPECT_EQ(traced, std::vector<std::string>{"level_complete3"});
  EXPECT_EQ(fileLines().size(), 1u);
}

TEST_F(AnalyticsTest, AnUnwritableLogFileFailsTheSend) {
  std::filesystem::create_directories(dir / "analytics.jsonl");  // a directory where the file should be
  installAnalytics(engine, dir.string());
  AnalyticsManager& m = makeManager();
  m.CustomAnalytics("level_pause0");
  EXPECT_NE(find("String Not Sent"), nullptr);
  // Writing the file is part of the send, so an event that could not be written must not appear in
  // the trace either.
  EXPECT_TRUE(traced.empty());
}

TEST_F(AnalyticsTest, WithoutAnInstalledServiceTheSdkMakesOneWithoutAFile) {
  AnalyticsManager& m = makeManager();
  m.CustomAnalytics("level_pause1");
  EXPECT_EQ(traced, std::vector<std::string>{"level_pause1"});
  ASSERT_NE(engine.analytics, nullptr);
  // The count shows that the service found on the engine is the one the event went through.
  EXPECT_EQ(engine.analytics->eventCount(), 1);
}

}  // namespace
