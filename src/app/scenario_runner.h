// Plays a parsed scenario on a running engine: resolves its references,
// presses controls, drives the current vehicle, checks conditions and writes
// press, expect and mark records to the trace.
//
// Sections: host | checks before the run | runner
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/scenario.h"
#include "platform/core/ref.h"

namespace farm {

class Engine;
class Object;
class Component;
class PressArea;
class TraceLog;

// ---------------------------------------------------------------- host

// What the loop that hosts a scenario gives it.
struct ScenarioHost {
  double frameSeconds = 1.0 / 60;  // real seconds per frame
  // Steps one frame (and presents it when windowed); false when the window was
  // closed. Empty: the runner steps the engine itself.
  std::function<bool()> step;
  // Windowed only: writes the current frame as PNG; empty when headless.
  std::function<bool(const std::string& file, std::string& error)> screenshot;
  // The run applied the scenario's set-up `seed` (or --seed) before its first
  // scene was made; the line itself then leaves the generator alone.
  bool seededAtStart = false;
};

// The seed of a scenario's set-up part, if it has one.
bool scenarioSeed(const Scenario& s, uint32_t& seed);

// ---------------------------------------------------------------- checks before the run

// Checks what can be known before the first frame: every @Class names a
// registered class, every field and operation exists on it and values fit
// the field. Throws ScenarioError naming file, line and word.
void checkScenarioNames(const Scenario& s);

// ---------------------------------------------------------------- runner

class ScenarioRunner {
 public:
  enum class Outcome {
    Done,          // every command ran
    Failed,        // an expect, waitfor or command failed (exit 1)
    ContentError,  // a scene load was refused (exit 3)
    Stopped,       // the window was closed
  };
  ScenarioRunner(Engine& e, TraceLog& trace, const Scenario& s, ScenarioHost host);
  ~ScenarioRunner();

  // The commands before the first that lets time pass; the runner calls this
  // after the first scene's objects exist and before any of them starts.
  Outcome runSetup();
  // Everything after them.
  Outcome runRest();
  // The same run one frame at a time, for a loop that cannot block (the
  // browser's frame callback): runs the commands up to the next frame, steps
  // that one frame through the host and returns true; false once the run has
  // ended, with outcome() saying how. Started before the first frame, as
  // runSetup is; the two entry points are not mixed on one runner.
  bool advance();
  Outcome outcome() const { return outcome_; }

  int passed() const { return passed_; }
  int failed() const { return failed_; }
  // What stopped the run (a failure or content error), as printed.
  const std::string& message() const { return message_; }

  // A resolved reference: an object, and the component a field held.
  struct Target {
    Object* object = nullptr;
    Component* component = nullptr;
  };
  // Resolves `r` now; false with what was missing.
  bool resolve(const ScenarioRef& r, Target& out, std::string& why);

 private:
  struct FieldSlot;
  enum class Check { Holds, NotYet, Error };

  // Runs commands from the next up to `to` until one steps a frame (true) or
  // they ran out or one failed (false, how in `out`).
  bool proceed(size_t to, Outcome& out);
  // Runs the next commands up to the first that lets time pass.
  Outcome runUntilTimePasses();
  // A command that lets time pass is started by runCommand and then goes on
  // one frame at a time: tick() does what one turn of its loop did (at most
  // one frame) and clears active_ when the command has ended, with `out`.
  struct Passing;
  bool tick(Outcome& out);
  bool tickWaitFor(Outcome& out);
  bool tickGoto(Outcome& out);
  // The command letting time pass has ended with `o`; returns `stepped`.
  bool endPassing(Outcome& out, Outcome o, bool stepped);
  Outcome runCommand(const ScenarioCommand& c);
  Outcome stepFrame();
  Outcome fail(const ScenarioCommand& c, const std::string& why);
  Outcome expectResult(const ScenarioCommand& c, bool ok, const std::string& found);
  Check evaluate(const ScenarioCondition& cond, std::string& found);
  bool resolveField(const ScenarioRef& r, FieldSlot& out, std::string& why);
  Component* findInstance(const std::string& className, std::string& why);
  bool vehicleSupported() const;
  Object* vehicle(std::string& why);
  // The vehicle a drive, goto or teleport moves; null with that command's
  // outcome in `done` where the build has none (unsupported) or it cannot
  // be found (failed).
  Object* commandVehicle(const ScenarioCommand& c, Outcome& done);
  void holdDriving(bool hold);
  void applyDriving();
  // A vehicle driven by held on-screen buttons (the animal-drawn ones): the
  // press areas whose behaviour names the vehicle as the object it moves,
  // by role, found when a drive or goto starts.
  struct HeldButtons {
    Ref<PressArea> forward, left, right;
    float leftTurn = -1;  // degrees per second about the vehicle's own Z axis while left is held
  };
  bool findButtons(Object& vehicle);
  // Holds forward or not and one turn (-1 left, 1 right, 0 none) on those
  // buttons, pressing and releasing only what changes.
  void holdButtons(bool forward, int turn);
  Outcome clickBanner(const ScenarioCommand& c);
  void unsupported(const ScenarioCommand& c, const std::string& why);
  void tracePress(const ScenarioCommand& c, const char* what, bool clicked, const std::string& reason);
  Outcome press(const ScenarioCommand& c);
  Outcome pressArea(const ScenarioCommand& c, bool begin);
  Outcome drive(const ScenarioCommand& c);
  Outcome goTo(const ScenarioCommand& c);
  Outcome teleport(const ScenarioCommand& c);
  Outcome call(const ScenarioCommand& c);
  Outcome setField(const ScenarioCommand& c);
  Outcome ads(const ScenarioCommand& c);
  Outcome controls(const ScenarioCommand& c);
  Outcome showObject(const ScenarioCommand& c, bool shown);

  Engine& engine_;
  TraceLog& trace_;
  const Scenario& scenario_;
  ScenarioHost host_;
  size_t setupEnd_ = 0;
  size_t next_ = 0, end_ = 0;  // the command proceed() takes next, and where it stops
  bool inSetup_ = false;
  std::unique_ptr<Passing> active_;  // the command letting time pass, while it goes on
  bool ended_ = false;
  Outcome outcome_ = Outcome::Done;
  int passed_ = 0, failed_ = 0;
  std::string message_;
  // A drive in force: its inputs are held on the current vehicle each frame.
  bool driving_ = false;
  float throttle_ = 0, steer_ = 0;
  // Found instances by class, kept while alive within one scene.
  struct Cached {
    std::string className;
    Ref<Component> found;
    long long generation = -1;
  };
  std::vector<Cached> cache_;
  long long drivingUiGeneration_ = -1;  // scene count when the driving UIs were told
  HeldButtons buttons_;
  bool buttonDriving_ = false;  // the drive in force holds buttons, not car inputs
};

}  // namespace farm
