// What the runner and the windowed frontend share: the run options of the
// command line and the presenter interface the frontend implements.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace farm {

class Engine;
struct Scenario;
class Recorder;

struct RunOptions {
  bool headless = false;
  bool window = false;        // --window with --scenario or --autoplay
  std::string scenario;       // --scenario FILE
  std::string trace;          // --trace FILE or "-"
  std::string dataDir;        // --data-dir DIR ("" = the user's data folder)
  std::string contentDir;     // --content DIR ("" = the project's content)
  uint32_t seed = 1;          // --seed N
  int fps = 60;               // --fps N
  bool autoplay = false;      // --autoplay
  double until = -1;          // --until SECONDS (< 0: not given)
  bool noAds = false;         // --no-ads
  long frames = -1;           // --frames N (< 0: not given)
  std::string screenshot;     // --screenshot FILE
  std::string record;         // --record FILE (windowed)
  int width = 1280, height = 720;  // --size WxH: the window's size in pixels
  int displayHz = 0;          // --display-hz N: the pace frames are drawn at (0: the display's own)
  std::string frameShots;     // --frame-shots DIR: every drawn frame as a PNG (windowed)
  // --render-scale: the 3D scene's linear scale, held (0.5..1), or 0 to
  // follow the GPU; < 0 when not given: a player's free play follows the
  // GPU, a run that plays a script or writes pictures draws at full scale.
  float renderScale = -1;
};

// The windowed presentation. The runner owns the loop: it steps the engine at
// fixed frames and calls present() with the time to wait until the next one.
class Presenter {
 public:
  virtual ~Presenter() = default;
  // Opens the window; false with a reason when no display can be opened.
  virtual bool open(Engine& e, const RunOptions& o, std::string& error) = 0;
  // Reads input (feeding UI controls and the driving UI), draws the current
  // state and shows it. Returns false when the player closed the window.
  virtual bool present(Engine& e) = 0;
  // Writes the last presented frame as PNG; false on failure, errno saying why.
  virtual bool screenshot(const std::string& file) = 0;
  // Seconds of real time since the presenter opened (drives the fixed step).
  virtual double clock() const = 0;
  // Median frame time in milliseconds over the frames presented so far.
  virtual double medianFrameMs() const = 0;
  // --record: the player's input is reported to `r` (app/recorder.h) as it
  // reaches the game; nullptr stops the reports.
  virtual void setRecorder(Recorder* r) { (void)r; }

  // Where the display runs faster than the fixed step, the presenter draws
  // between steps: the seconds between its drawn frames; 0 where it draws
  // once a step (the game's own rate or slower).
  virtual double drawInterval() const { return 0; }
  // Before each fixed step of a run it presents (where things stood).
  virtual void beforeStep(Engine& e) { (void)e; }
  // How far the clock has come from the last step towards the next, for the
  // frames presented from now on: 0..1, and 1 draws everything as it stands.
  virtual void setStepPhase(double t) { (void)t; }
  // The 3D scene's linear scale in the last frame (1: full).
  virtual double sceneScale() const { return 1; }
};

using PresenterFactory = std::unique_ptr<Presenter> (*)();

// What --autoplay gets from the runner: the running game, frames and the
// scenario language. The game's content fills in the driver that plays the
// levels through the menu with their solution scenarios.
class AutoplayHost {
 public:
  virtual ~AutoplayHost() = default;
  virtual Engine& engine() = 0;
  virtual const RunOptions& options() const = 0;
  // Steps one frame (and presents it when windowed); false when the run must stop.
  virtual bool stepFrame() = 0;
  // Plays a scenario file on the running game from its current frame; its
  // expects count towards the run's "N passed, M failed". Returns 0 when it
  // ran through, 1 when a check failed, 2 for a bad file, 3 for a content error.
  virtual int runScenario(const std::string& file) = 0;
  // The same for a scenario already read and checked (a part of a file).
  virtual int playScenario(const Scenario& s) = 0;
  // Where this run reads scenes, prefabs and solutions.
  virtual const std::string& contentDir() const = 0;
};
// Plays every level and prints one line per level; returns the exit code.
using AutoplayDriver = int (*)(AutoplayHost& host);
// Installs the driver (nullptr: none; --autoplay then exits 2).
void setAutoplayDriver(AutoplayDriver driver);

// A run after start-up (store, content, first scene): each shell drives it
// with its own loop. A scenario or autoplay plays through in play(), stepping
// its own frames; free play is one frame() at a time, from the desktop and
// headless loops or from the browser's frame callback.
class GameSession {
 public:
  virtual ~GameSession() = default;
  // A scenario or autoplay run: play() runs it to its end.
  virtual bool scripted() const = 0;
  virtual int play() = 0;
  // The same run one frame at a time, for the browser's frame callback: a
  // scenario steps one frame (presented when windowed) and what it does
  // before the next; false when it has ended (autoplay plays through at once).
  virtual bool playFrame() = 0;
  // One frame of free play; false when the run has ended.
  virtual bool frame() = 0;
  // Seconds until the next fixed frame is due (0 headless: no waiting).
  virtual double idleSeconds() const = 0;
  virtual Engine& engine() = 0;
  // --record: the lines that would end the recording at this frame (its
  // expects), for a recording handed over while the session goes on; "" when
  // not recording.
  virtual std::string recordingEnd() const { return {}; }
  // The end of the run: screenshot, trace, "N passed, M failed"; the exit code.
  virtual int finish() = 0;
};

}  // namespace farm
