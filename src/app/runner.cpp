// The farm executable: the command line of docs/scenario-language.md, start-up (types,
// store, content, first scene), and the headless and windowed loops.
//
// Sections: command line | start-up | loops | autoplay | runMain
#include "app/runner.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <new>
#include <random>
#include <regex>
#include <sys/stat.h>
#include <thread>

#include "app/console_log.h"
#include "app/recorder.h"
#include "app/scenario.h"
#include "app/scenario_runner.h"
#include "app/trace_log.h"
#include "game/register.h"
#include "platform/ads_sdk/ad_network.h"
#include "platform/analytics_sdk/analytics_service.h"
#include "platform/core/engine.h"
#include "platform/core/registry.h"
#include "platform/device/device.h"
#include "platform/scene_io/loader.h"
#include "platform/store/store.h"

namespace fs = std::filesystem;

namespace farm {

namespace {

AutoplayDriver gAutoplay = nullptr;

// Exit codes of docs/scenario-language.md, and 4 for a data folder another game holds
// (the README lists them all).
constexpr int kExitDone = 0, kExitFailed = 1, kExitUsage = 2, kExitContent = 3, kExitFolderInUse = 4;

// ---------------------------------------------------------------- command line

// Numbers on the command line are written in decimal, as in a scenario: the
// library would also take 0x10, 0o20 and 0b10000, and a double nan or inf.
const CLI::Validator kWholeNumber(
    [](std::string& s) {
      static const std::regex re("[+]?[0-9]+");
      return std::regex_match(s, re) ? std::string() : "'" + s + "' is not a decimal whole number";
    },
    "", "decimal");
const CLI::Validator kDecimal(
    [](std::string& s) {
      static const std::regex re("[+-]?([0-9]+[.]?[0-9]*|[.][0-9]+)([eE][+-]?[0-9]+)?");
      return std::regex_match(s, re) ? std::string() : "'" + s + "' is not a decimal number";
    },
    "", "decimal");

// "844x390" into its two numbers, each 200 to 8192 pixels.
bool parseWindowSize(const std::string& text, int& width, int& height) {
  int w = 0, h = 0, used = 0;
  if (std::sscanf(text.c_str(), "%5dx%5d%n", &w, &h, &used) != 2 || used != static_cast<int>(text.size()))
    return false;
  if (w < 200 || h < 200 || w > 8192 || h > 8192) return false;
  width = w;
  height = h;
  return true;
}

// Parses argv into `o`; returns an exit code when the run ends here (help,
// bad command line), else -1.
int parseCommandLine(int argc, char** argv, RunOptions& o, bool& seedGiven) {
  CLI::App app{"farm: the farming game. Without options it opens a window; with --headless, --scenario or "
               "--autoplay it runs on a simulated clock as fast as the machine can.",
               "farm"};
  app.add_flag("--headless", o.headless, "No window, audio or GPU; the simulated clock runs flat out");
  app.add_option("--scenario", o.scenario, "Run the commands of FILE from the first frame, then exit")
      ->type_name("FILE");
  app.add_option("--trace", o.trace, "Write the trace as JSON lines to FILE, or '-' for standard output")
      ->type_name("FILE|-");
  app.add_option("--data-dir", o.dataDir, "Where the store database and the analytics log live")
      ->type_name("DIR");
  app.add_option("--content", o.contentDir, "Where scenes, prefabs and solutions are read")->type_name("DIR");
  auto* seed = app.add_option("--seed", o.seed, "Seed of the device's random generator (default 1 headless)")
                   ->type_name("N")
                   ->check(kWholeNumber);
  app.add_option("--fps", o.fps, "Simulated frames per second (default 60)")
      ->type_name("N")
      ->check(kWholeNumber)
      ->check(CLI::Range(1, 1000));
  app.add_flag("--autoplay", o.autoplay, "Play every level in order through the menu with its solution");
  auto* until = app.add_option("--until", o.until, "Headless without a scenario: run that many simulated seconds")
                    ->type_name("SECONDS")
                    ->check(kDecimal)
                    ->check(CLI::NonNegativeNumber);
  app.add_flag("--no-ads", o.noAds, "The test ad network answers every load with no fill");
  app.add_flag("--window", o.window, "With --scenario or --autoplay: run in a real window");
  auto* frames = app.add_option("--frames", o.frames, "Exit after N frames")
                     ->type_name("N")
                     ->check(kWholeNumber)
                     ->check(CLI::NonNegativeNumber);
  app.add_option("--screenshot", o.screenshot, "Windowed: write the last presented frame to FILE as PNG at exit")
      ->type_name("FILE");
  std::string size;
  auto* sizeOption = app.add_option("--size", size, "Windowed: the window's size in pixels (default 1280x720)")
                         ->type_name("WxH");
  app.add_option("--display-hz", o.displayHz,
                 "Windowed: draw at N frames per second, between the fixed steps where N is above --fps "
                 "(default: the display's own rate)")
      ->type_name("N")
      ->check(kWholeNumber)
      ->check(CLI::Range(1, 1000));
  app.add_option("--frame-shots", o.frameShots, "Windowed: write every drawn frame to DIR as frame-NNNNN.png")
      ->type_name("DIR");
  std::string renderScale;
  auto* renderScaleOption =
      app.add_option("--render-scale", renderScale,
                     "Windowed: the 3D scene's linear scale, 0.5 to 1, or 'auto' to follow the GPU's time "
                     "(default: auto in free play, 1 where a script plays or pictures are written)")
          ->type_name("S|auto");
  app.add_option("--record", o.record,
                 "Windowed: write what the player does to FILE as a scenario that --scenario replays")
      ->type_name("FILE");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) return app.exit(e);  // --help
    std::cerr << "farm: " << e.what() << "\n(see farm --help)\n";
    return kExitUsage;
  }
  seedGiven = seed->count() > 0;
  (void)frames;
  auto usage = [](const std::string& m) {
    std::cerr << "farm: " << m << "\n(see farm --help)\n";
    return kExitUsage;
  };
  // A time that never comes would run for ever.
  if (until->count() > 0 && !std::isfinite(o.until)) return usage("--until takes a finite number of seconds");
  if (o.headless && o.window) return usage("--headless and --window exclude each other");
  if (!o.scenario.empty() && o.autoplay) return usage("--scenario and --autoplay exclude each other");
  if (o.until >= 0 && (!o.scenario.empty() || o.autoplay))
    return usage("--until runs the game without a scenario; a scenario says itself how long it waits");
  // A scenario, autoplay or a time limit means a headless run unless a window is asked for.
  if (!o.window && (!o.scenario.empty() || o.autoplay || o.until >= 0)) o.headless = true;
  if (o.headless && !o.screenshot.empty())
    return usage("--screenshot needs a window (a headless run presents no frame)");
  if (!o.record.empty() && (!o.scenario.empty() || o.autoplay))
    return usage("--record records a player's own play; it excludes --scenario and --autoplay");
  if (o.headless && !o.record.empty()) return usage("--record needs a window");
  if (o.headless && o.displayHz > 0) return usage("--display-hz needs a window (a headless run draws nothing)");
  if (o.headless && !o.frameShots.empty()) return usage("--frame-shots needs a window (a headless run draws nothing)");
  if (renderScaleOption->count() > 0) {
    if (o.headless) return usage("--render-scale needs a window (a headless run draws nothing)");
    static const std::regex number("(0?[.][5-9][0-9]*|1([.]0*)?)");
    if (renderScale == "auto") o.renderScale = 0;
    else if (std::regex_match(renderScale, number)) o.renderScale = std::stof(renderScale);
    else return usage("--render-scale takes 'auto' or a scale from 0.5 to 1; got '" + renderScale + "'");
  }
  if (sizeOption->count() > 0) {
    if (o.headless) return usage("--size needs a window (a headless run has no window size)");
    if (!parseWindowSize(size, o.width, o.height))
      return usage("--size takes WIDTHxHEIGHT in pixels, each 200 to 8192, such as 844x390; got '" + size + "'");
  }
  return -1;
}

// ---------------------------------------------------------------- start-up

std::string defaultDataDir() {
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return (fs::path(x) / "farm").string();
  if (const char* h = std::getenv("HOME"); h && *h) return (fs::path(h) / ".local/share/farm").string();
  return "farm-data";
}

// The project's content: beside the executable's directory (build/../content),
// else where the build was configured.
std::string defaultContentDir(const char* argv0) {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec && argv0) exe = fs::absolute(argv0, ec);
  if (!exe.empty()) {
    fs::path c = exe.parent_path().parent_path() / "content";
    if (fs::exists(c / "scenes" / "scenes.json", ec)) return c.string();
  }
#ifdef FARM_CONTENT_DIR
  return FARM_CONTENT_DIR;
#else
  return "content";
#endif
}

// The content folder as a file address ending in "/", for the browser that
// shows the game's own pages; bytes outside the plain set are escaped.
std::string fileAddress(const std::string& dir) {
  std::error_code ec;
  fs::path p = fs::absolute(dir, ec);
  std::string path = (ec ? fs::path(dir) : p).lexically_normal().generic_string();
  std::string out = "file://";
  for (unsigned char c : path) {
    if (std::isalnum(c) || std::strchr("/-._~", c)) {
      out += static_cast<char>(c);
    } else {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    }
  }
  if (out.back() != '/') out += '/';
  return out;
}

// An output of the run that names one of the game's own files would write
// over it (a trace truncating the store empties the player's progress):
// refused before anything is opened. "" when `output` is safe, else the clash.
std::string outputClash(const std::string& output, const std::string& dataDir, const std::string& contentDir) {
  std::error_code ec;
  auto canonical = [&](const std::string& p) {
    fs::path c = fs::weakly_canonical(fs::absolute(p, ec), ec);
    return ec ? fs::absolute(p, ec).lexically_normal() : c;
  };
  const fs::path out = canonical(output);
  struct stat outSt {};
  const bool outExists = ::stat(output.c_str(), &outSt) == 0;
  auto same = [&](const std::string& file) {
    struct stat st {};
    if (outExists && ::stat(file.c_str(), &st) == 0 && st.st_dev == outSt.st_dev && st.st_ino == outSt.st_ino)
      return true;  // a second name (a hard link) for the same file
    return canonical(file) == out;
  };
  std::vector<std::string> own = dataDirFiles(dataDir);
  for (const char* log : {ConsoleLog::kFileName, ConsoleLog::kPreviousFileName})
    own.push_back((fs::path(dataDir) / log).string());
  for (const std::string& file : own) {
    if (!same(file)) continue;
    const std::string name = fs::path(file).filename().string();
    const char* what = name == "progress.db"       ? "the store of the data folder"
                       : name == "farm.lock"       ? "the lock of the data folder"
                       : name == "analytics.jsonl" ? "the analytics log of the data folder"
                       : name.rfind("progress.db", 0) == 0 ? "a side file of the store of the data folder"
                                                           : "the game's log in the data folder";
    return "it is " + std::string(what) + " " + dataDir + " (" + file + ")";
  }
  // A file of the content (a scene, a prefab, a solution) would be written over.
  const fs::path content = canonical(contentDir);
  auto rel = out.lexically_relative(content);
  if (outExists && !S_ISDIR(outSt.st_mode) && !rel.empty() && *rel.begin() != ".." && rel != ".")
    return "it is a file of the content folder " + contentDir;
  return "";
}

void printSummary(int passed, int failed) {
  std::fflush(stdout);
  std::printf("%d passed, %d failed\n", passed, failed);
  std::fflush(stdout);
}

void printError(const std::string& m) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s\n", m.c_str());
  std::fflush(stderr);
}

// ---------------------------------------------------------------- loops

// One run: the engine, its trace, and how frames are stepped.
class Run : public AutoplayHost {
 public:
  explicit Run(const RunOptions& o) : o_(o), trace_(engine_) { dt_ = 1.0 / o.fps; }
  void setPresenter(Presenter* p) { presenter_ = p; }

  Engine& engine() override { return engine_; }
  const RunOptions& options() const override { return o_; }
  TraceLog& trace() { return trace_; }
  int passed() const { return passed_; }
  int failed() const { return failed_; }
  bool frameLimitHit() const { return frameLimitHit_; }

  // One fixed frame; windowed, paced against the presenter's clock and shown.
  bool stepFrame() override {
    if (o_.frames >= 0 && static_cast<long long>(engine_.frameCount()) >= o_.frames) {
      frameLimitHit_ = true;
      return false;
    }
    const double due = static_cast<double>(engine_.frameCount()) * dt_;
    if (presenter_) {
      waitUntil(due);
      presenter_->beforeStep(engine_);
    }
    engine_.step(dt_);
    if (presenter_) {
      if (presenter_->drawInterval() > 0) return presentBetween(due);
      presenter_->setStepPhase(1);
      presented_ = presenter_->present(engine_);
      return presented_;
    }
    return true;
  }

  // A scripted run on a display faster than the step: the display's frames
  // that fall between this step (due at `due`) and the next, each drawn at
  // its place between them. The schedule is the display's, not the clock's,
  // so a slow frame (a --frame-shots one) leaves none out.
  bool presentBetween(double due) {
    const double interval = presenter_->drawInterval();
    for (auto k = static_cast<long long>(std::ceil(due / interval - 1e-9));; ++k) {
      const double at = static_cast<double>(k) * interval;
      if (at >= due + dt_ - 1e-9) break;
      waitUntil(at);
      presenter_->setStepPhase((at - due) / dt_);
      presented_ = presenter_->present(engine_);
      if (!presented_) return false;
    }
    return true;
  }

  // Windowed: rests until the run's clock reaches `at` seconds.
  void waitUntil(double at) const {
    const double now = presenter_->clock() - clockStart_;
    if (at > now) std::this_thread::sleep_for(std::chrono::duration<double>(at - now));
  }

  int runScenario(const std::string& file) override {
    Scenario s;
    try {
      s = loadScenario(file);
      checkScenarioNames(s);
    } catch (const ScenarioError& e) {
      printError(e.what());
      return kExitUsage;
    }
    return play(s);
  }

  int playScenario(const Scenario& s) override { return play(s); }
  const std::string& contentDir() const override { return contentDir_; }
  void setContentDir(std::string dir) { contentDir_ = std::move(dir); }

  // Plays a checked scenario. Started before the first frame, its set-up
  // commands run while the first scene's objects exist and none has started.
  int play(const Scenario& s) {
    ScenarioRunner runner(engine_, trace_, s, hostFor(s));
    ScenarioRunner::Outcome out = runner.runSetup();
    if (out == ScenarioRunner::Outcome::Done) out = runner.runRest();
    return played(s, runner, out);
  }

  // The same play one frame at a time, for a loop that cannot block: each
  // call steps one frame (presented when windowed) and what the scenario does
  // before the next; false when it has ended, with its exit code in `code`.
  bool playFrame(const Scenario& s, int& code) {
    if (!playing_) playing_ = std::make_unique<ScenarioRunner>(engine_, trace_, s, hostFor(s));
    if (playing_->advance()) return true;
    code = played(s, *playing_, playing_->outcome());
    playing_.reset();
    return false;
  }

  // How a scenario run's frames are stepped.
  ScenarioHost hostFor(const Scenario& s) {
    ScenarioHost host;
    host.frameSeconds = dt_;
    host.seededAtStart = &s == startScenario_;
    host.step = [this] { return stepFrame(); };
    if (presenter_)
      host.screenshot = [this](const std::string& file, std::string& error) {
        if (!presented_) presented_ = presenter_->present(engine_);
        if (presenter_->screenshot(file)) return true;
        error = "cannot write the screenshot " + file + ": " + std::strerror(errno);
        return false;
      };
    return host;
  }

  // A scenario's checks count towards the run's; its outcome as an exit code.
  int played(const Scenario& s, const ScenarioRunner& runner, ScenarioRunner::Outcome out) {
    passed_ += runner.passed();
    failed_ += runner.failed();
    switch (out) {
      case ScenarioRunner::Outcome::Done: return kExitDone;
      case ScenarioRunner::Outcome::Failed: printError(runner.message()); return kExitFailed;
      case ScenarioRunner::Outcome::ContentError: reportContentError(runner.message()); return kExitContent;
      case ScenarioRunner::Outcome::Stopped:
        if (frameLimitHit_) {
          printError(s.file + ": stopped after " + std::to_string(o_.frames) + " frames (--frames)");
          return kExitDone;
        }
        printError(s.file + ": stopped: " + runner.message());
        return kExitFailed;
    }
    return kExitDone;
  }

  // One frame of free play, the frame every shell's loop calls: headless, one
  // fixed step; windowed, the fixed steps the presenter's clock has come to
  // (none or several, a few at most after a stall) and one present. False when
  // the run ends (--until, --frames, the window closed, the game quit, a scene
  // refused); `code` then holds the exit code.
  bool frame(int& code) {
    const long long untilFrames = o_.until >= 0 ? std::llround(o_.until * o_.fps) : -1;
    auto limit = [&] {
      long long n = static_cast<long long>(engine_.frameCount());
      return (o_.frames >= 0 && n >= o_.frames) || (untilFrames >= 0 && n >= untilFrames);
    };
    auto refused = [&] {
      if (engine_.contentError().empty()) return false;
      reportContentError(engine_.contentError());
      code = kExitContent;
      return true;
    };
    if (!presenter_) {
      if (quit() || (untilFrames >= 0 && static_cast<long long>(engine_.frameCount()) >= untilFrames)) return false;
      if (!stepFrame()) return false;
      return !refused();
    }
    double now = presenter_->clock();
    if (!framing_) {
      framing_ = true;
      last_ = now;
      acc_ = dt_;  // the first frame steps at once
    }
    acc_ += now - last_;
    last_ = now;
    if (acc_ > 0.25) acc_ = 0.25;  // after a stall, catch up a little rather than race
    bool atLimit = false;
    while (acc_ >= dt_ && !atLimit) {
      presenter_->beforeStep(engine_);
      engine_.step(dt_);
      acc_ -= dt_;
      if (refused()) return false;
      atLimit = limit();
    }
    // On a display faster than the step, the frame is drawn where the clock
    // stands between the last step and the next.
    presenter_->setStepPhase(presenter_->drawInterval() > 0 ? acc_ / dt_ : 1);
    presented_ = presenter_->present(engine_);
    return presented_ && !atLimit && !quit();
  }
  // How long the loop may rest before the next fixed frame is due, or the
  // next drawn frame where the display draws between steps.
  double idleSeconds() const {
    if (!presenter_) return 0;
    if (const double interval = presenter_->drawInterval(); interval > 0)
      return std::max(0.0, last_ + interval - presenter_->clock());
    return acc_ < dt_ ? dt_ - acc_ : 0;
  }

  void startClock() { clockStart_ = presenter_ ? presenter_->clock() : 0; }
  // The run's own scenario, whose set-up seed was applied before the first scene.
  void setStartScenario(const Scenario* s) { startScenario_ = s; }

  // A scene refused mid-run is an error line of the engine's log, which the
  // console already shows unless the log goes only to a trace on standard
  // output: the player sees the message once.
  void reportContentError(const std::string& message) {
    if (trace_.toStdout()) printError(message);
  }

 private:
  const RunOptions& o_;
  Presenter* presenter_ = nullptr;
  Engine engine_;
  TraceLog trace_;  // after the engine: it stops listening before the engine goes
  double dt_ = 1.0 / 60;
  double clockStart_ = 0;
  std::string contentDir_;
  const Scenario* startScenario_ = nullptr;
  std::unique_ptr<ScenarioRunner> playing_;  // a scenario played by playFrame
  int passed_ = 0, failed_ = 0;
  bool presented_ = false, frameLimitHit_ = false;
  bool framing_ = false;
  double last_ = 0, acc_ = 0;  // free play: the clock at the last frame, time not yet stepped
  bool quit() const { return engine_.quitRequested(); }
};

// A run after start-up, with what it owns, in the order it is torn down
// (last first: the recorder, then the window, then the game).
class StartedRun final : public GameSession {
 public:
  RunOptions o;
  Scenario scenario;
  DataDirLock folderLock;  // held until the game has gone
  std::unique_ptr<Run> run;
  std::unique_ptr<Presenter> presenter;  // after the run: it closes before the engine goes
  std::unique_ptr<ScenarioRecorder> recorder;
  bool counting = false;
  int code = kExitDone;

  bool scripted() const override { return !o.scenario.empty() || o.autoplay; }
  int play() override {
    code = !o.scenario.empty() ? run->play(scenario) : gAutoplay(*run);
    return code;
  }
  bool playFrame() override {
    if (o.scenario.empty()) {
      play();  // autoplay plays through at once
      return false;
    }
    return run->playFrame(scenario, code);
  }
  bool frame() override { return run->frame(code); }
  double idleSeconds() const override { return run->idleSeconds(); }
  Engine& engine() override { return run->engine(); }
  std::string recordingEnd() const override { return recorder ? recorder->closingLines() : std::string(); }
  int finish() override;
};



}  // namespace

// ---------------------------------------------------------------- autoplay

void setAutoplayDriver(AutoplayDriver driver) { gAutoplay = driver; }

// ---------------------------------------------------------------- runMain

int startRun(int argc, char** argv, PresenterFactory windowed, std::unique_ptr<GameSession>& started) {
  auto session = std::make_unique<StartedRun>();
  RunOptions& o = session->o;
  bool seedGiven = false;
  if (int code = parseCommandLine(argc, argv, o, seedGiven); code >= 0) return code;
  if (o.autoplay && !gAutoplay) {
    printError("autoplay: no levels to play (this build has no autoplay)");
    return kExitUsage;
  }

  registerPlatformTypes();
  registerGameTypes();
  // A run starts from the classes' initial values, whatever ran before it in this process.
  Registry::global().resetRunValues();
  // Headless and scenario runs end with their count of checks, whatever stops them.
  const bool counting = o.headless || !o.scenario.empty() || o.autoplay;
  session->counting = counting;

  // A bad scenario stops the run before anything is loaded.
  Scenario& scenario = session->scenario;
  if (!o.scenario.empty()) {
    try {
      scenario = loadScenario(o.scenario);
      checkScenarioNames(scenario);
    } catch (const ScenarioError& e) {
      printError(e.what());
      printSummary(0, 0);
      return kExitUsage;
    }
  }

  // No output of the run may write over the game's own files.
  const std::string dataDir = o.dataDir.empty() ? defaultDataDir() : o.dataDir;
  const std::string content = o.contentDir.empty() ? defaultContentDir(argc > 0 ? argv[0] : nullptr) : o.contentDir;
  {
    std::vector<std::pair<std::string, std::string>> outputs;  // (what, file)
    if (!o.trace.empty() && o.trace != "-") outputs.emplace_back("--trace " + o.trace, o.trace);
    if (!o.record.empty()) outputs.emplace_back("--record " + o.record, o.record);
    if (!o.screenshot.empty()) outputs.emplace_back("--screenshot " + o.screenshot, o.screenshot);
    for (const auto& c : scenario.commands)
      if (c.kind == ScenarioCommand::Kind::Screenshot)
        outputs.emplace_back(scenario.file + ":" + std::to_string(c.line) + ": screenshot " + c.key, c.key);
    for (const auto& [what, file] : outputs) {
      if (std::string clash = outputClash(file, dataDir, content); !clash.empty()) {
        printError("farm: " + what + ": refusing to write there: " + clash);
        if (counting) printSummary(0, 0);
        return kExitUsage;
      }
    }
  }

  // One game per data folder: a second one would read progress the first
  // is about to change, then write its stale sums over it.
  std::error_code ec;
  fs::create_directories(dataDir, ec);  // on failure the store says so and keeps progress in memory
  DataDirLock& folderLock = session->folderLock;
  const DataDirLock::Result locked = folderLock.take(dataDir);
  if (locked == DataDirLock::Result::Busy) {
    printError("farm: another game" +
               (folderLock.holder() > 0 ? " (process " + std::to_string(folderLock.holder()) + ")" : std::string()) +
               " is using the data folder " + dataDir + "; close it, or give this one its own --data-dir");
    if (counting) printSummary(0, 0);
    return kExitFolderInUse;
  }
  if (!folderLock.problem().empty()) printError("farm: " + folderLock.problem());

  session->run = std::make_unique<Run>(o);
  Run& run = *session->run;
  Engine& engine = run.engine();
  std::unique_ptr<Presenter>& presenter = session->presenter;
  if (!o.headless) {
    presenter = windowed ? windowed() : nullptr;
    if (!presenter) {
      printError("farm: this build has no window; run with --headless");
      return kExitUsage;
    }
    run.setPresenter(presenter.get());
  }

  std::string error;
  if (!run.trace().open(o.trace, error)) {
    printError("farm: " + error);
    return kExitUsage;
  }
  if (!o.headless) run.trace().setFlushEachRecord(true);
  // --record: a file that cannot be made stops the run before the window opens.
  std::unique_ptr<ScenarioRecorder>& recorder = session->recorder;
  if (presenter && !o.record.empty()) {
    recorder = std::make_unique<ScenarioRecorder>(engine);
    if (!recorder->open(o.record, error)) {
      printError("farm: " + error);
      return kExitUsage;
    }
  }
  // Log lines reach the console too, unless the trace already prints them;
  // in the window the information lines go to the data folder's log file.
  auto console = std::make_shared<ConsoleLog>(stderr, !run.trace().toStdout(), presenter != nullptr);
  run.trace().attach([console](LogLevel level, const std::string& text) { console->write(level, text); });

  console->openFile(dataDir);
  engine.setStore(openDataDirStore(dataDir, engine.log(), locked == DataDirLock::Result::Held));
  // A scenario's own seed (a recording's) stands unless --seed overrides it.
  uint32_t seed = o.seed;
  if (!seedGiven && !scenarioSeed(scenario, seed) && !o.headless) seed = std::random_device{}();
  engine.device().seed(seed);
  run.setStartScenario(&scenario);

  run.setContentDir(content);
  AdNetwork& ads = installTestAdNetwork(engine);
  ads.setContentDir(content);
  ads.setNoFill(o.noAds);
  installAnalytics(engine, dataDir);

  if (presenter) {
    if (!presenter->open(engine, o, error)) {
      printError("farm: cannot open a window: " + error);
      return kExitUsage;
    }
    run.startClock();
  }

  // The recording's set-up lines take the store as it is before the first scene.
  if (recorder) {
    RecordingStart start;
    start.seed = seed;
    start.fps = o.fps;
    start.noAds = o.noAds;
    start.store = engine.store().all();
    recorder->begin(start);
    presenter->setRecorder(recorder.get());
  }

  try {
    SceneLoader::install(engine, content);
    engine.device().pagesBase = fileAddress(content);
    engine.loadSceneNow(0);
  } catch (const ContentError& e) {
    printError(e.what());
    run.trace().flush();
    if (counting) printSummary(0, 0);
    return kExitContent;
  }

  started = std::move(session);
  return -1;
}

int StartedRun::finish() {
  // An output cut short (a full disk) is a failed run, not a quiet success.
  auto outputFailed = [&](const std::string& message) {
    printError("farm: " + message);
    if (code == kExitDone) code = kExitUsage;
  };
  std::string error;
  if (recorder) {
    presenter->setRecorder(nullptr);
    recorder->finish();
    if (!recorder->close(error)) outputFailed(error);
  }
  if (presenter && !o.screenshot.empty() && code != kExitContent && !presenter->screenshot(o.screenshot))
    outputFailed("cannot write the screenshot " + o.screenshot + ": " + std::strerror(errno));
  if (!run->trace().close(error)) outputFailed(error);
  if (counting) printSummary(run->passed(), run->failed());
  return code;
}

int runMain(int argc, char** argv, PresenterFactory windowed) {
  try {
    std::unique_ptr<GameSession> run;
    if (int code = startRun(argc, argv, windowed, run); code >= 0) return code;
    if (run->scripted()) {
      run->play();
    } else {
      while (run->frame())
        if (double rest = run->idleSeconds(); rest > 0) std::this_thread::sleep_for(std::chrono::duration<double>(rest));
    }
    return run->finish();
  } catch (const std::bad_alloc&) {
    // Loading reports the file it was reading; this is memory running out elsewhere.
    std::fflush(stdout);
    std::fputs("farm: out of memory\n", stderr);
    return kExitContent;
  }
}

}  // namespace farm
