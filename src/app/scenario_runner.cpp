// The run loop: runs a scenario's commands in order, the ones that let time
// pass one frame at a time, whether the host blocks or calls back each frame.
#include "app/scenario_runner.h"

#include <cmath>

#include "app/scenario_runner_internal.h"
#include "app/trace_log.h"
#include "platform/ads_sdk/ad_network.h"
#include "platform/analytics_sdk/analytics_service.h"
#include "platform/core/engine.h"
#include "platform/device/device.h"
#include "platform/store/store.h"

namespace farm {

using namespace scenario_detail;

ScenarioRunner::~ScenarioRunner() = default;

ScenarioRunner::ScenarioRunner(Engine& e, TraceLog& trace, const Scenario& s, ScenarioHost host)
    : engine_(e), trace_(trace), scenario_(s), host_(std::move(host)) {
  // Index of the first command that lets time pass, or the number of commands if there is none.
  // For seed, set, wait it is 2, so runSetup() covers the first two.
  setupEnd_ = s.commands.size();
  for (size_t i = 0; i < s.commands.size(); ++i)
    if (s.commands[i].passesTime()) {
      setupEnd_ = i;
      break;
    }
}

bool ScenarioRunner::endPassing(Outcome& out, Outcome o, bool stepped) {
  out = o;
  // Destroys the Passing, so a caller's reference to it is dead after this call. Callers therefore
  // return the result directly. Their Cmd stays valid because it belongs to the scenario. The
  // returned flag tells proceed() whether a frame went by.
  active_.reset();
  return stepped;
}

ScenarioRunner::Outcome ScenarioRunner::stepFrame() {
  // Comes before the step so that the frame already runs with the held inputs, and again on each
  // frame because something else may have changed them.
  applyDriving();
  // Without a step callback the engine is stepped here by a fixed time. With one, the host steps
  // the frame, and false from it stops the run.
  if (!host_.step) {
    engine_.step(host_.frameSeconds);
  } else if (!host_.step()) {
    message_ = "the window was closed";
    return Outcome::Stopped;
  }
  if (!engine_.contentError().empty()) {
    message_ = engine_.contentError();
    return Outcome::ContentError;
  }
  return Outcome::Done;
}

ScenarioRunner::Outcome ScenarioRunner::runCommand(const Cmd& c) {
  switch (c.kind) {
    case Cmd::Kind::Wait:
    case Cmd::Kind::WaitFor:
      // Goes on frame by frame in tick().
      active_ = std::make_unique<Passing>();
      active_->cmd = &c;
      // Time is counted in whole frames: 2 seconds at 1/60 s a frame are 120 frames. A time below
      // half a frame rounds to 0, so a wait ends at once and a waitfor gets a single look.
      active_->limit = std::llround(c.seconds / host_.frameSeconds);
      return Outcome::Done;
    case Cmd::Kind::Expect: {
      std::string found;
      return expectResult(c, evaluate(c.cond, found) == Check::Holds, found);
    }
    case Cmd::Kind::Press: return press(c);
    case Cmd::Kind::Down: return pressArea(c, true);
    case Cmd::Kind::Up: return pressArea(c, false);
    case Cmd::Kind::Drive: return drive(c);
    case Cmd::Kind::Goto: return goTo(c);
    case Cmd::Kind::Teleport: return teleport(c);
    case Cmd::Kind::Set:
      try {
        engine_.store().setInt(c.key, c.intValue);
      } catch (const std::exception& e) {
        return fail(c, e.what());
      }
      return Outcome::Done;
    case Cmd::Kind::SetField: return setField(c);
    case Cmd::Kind::Call: return call(c);
    case Cmd::Kind::AdsPlacement:
    case Cmd::Kind::AdsUnit:
    case Cmd::Kind::AdsLatency:
    case Cmd::Kind::AdsShow:
    case Cmd::Kind::AdsViewer: return ads(c);
    case Cmd::Kind::Net: engine_.device().reachable = c.flag; return Outcome::Done;
    case Cmd::Kind::Memory: engine_.device().systemMemoryMB = c.intValue; return Outcome::Done;
    case Cmd::Kind::App: engine_.device().setAppForeground(c.flag); return Outcome::Done;
    case Cmd::Kind::Analytics:
      if (!engine_.analytics) unsupported(c, "this build has no analytics service");
      else engine_.analytics->setFailing(c.flag);
      return Outcome::Done;
    case Cmd::Kind::Screenshot: {
      if (!host_.screenshot) {
        trace_.write({"screenshot", c.key + " skipped (headless)", {{"file", c.key}}});
        return Outcome::Done;
      }
      std::string error;
      if (!host_.screenshot(c.key, error)) return fail(c, error);
      trace_.write({"screenshot", c.key, {{"file", c.key}}});
      return Outcome::Done;
    }
    case Cmd::Kind::Mark: trace_.mark(c.key); return Outcome::Done;
    case Cmd::Kind::Seed:
      // Applied before the first scene when the run could; otherwise from here on.
      if (!(inSetup_ && host_.seededAtStart)) engine_.device().seed(c.seed);
      return Outcome::Done;
    case Cmd::Kind::Controls: return controls(c);
    case Cmd::Kind::AdsClose:
      if (!engine_.ads) unsupported(c, "this build has no test ad network");
      else engine_.ads->closeFullScreen();
      return Outcome::Done;
    case Cmd::Kind::AdsClick: return clickBanner(c);
    case Cmd::Kind::Show: return showObject(c, true);
    case Cmd::Kind::Hide: return showObject(c, false);
  }
  return Outcome::Done;
}

// A scene loads at the end of a frame and starts at the beginning of the
// next: `waitfor scene` ends there, inside that frame, after its objects'
// start-up and before its updates, and the commands up to the next one that
// lets time pass run there too, as a player's first tap would meet the scene.
bool ScenarioRunner::tickWaitFor(Outcome& out) {
  Passing& p = *active_;
  const Cmd& c = *p.cmd;
  const bool scene = c.cond.kind == Cond::Kind::Scene;
  std::string found;
  Check k = evaluate(c.cond, found);
  if (k == Check::Holds) return endPassing(out, expectResult(c, true, ""), false);
  if (k == Check::Error && !scene) return endPassing(out, expectResult(c, false, found), false);
  // Tested after the condition, so the state left by the last permitted frame still counts. With a
  // limit of 120 the condition is looked at up to 121 times here, the last time with n at 120.
  if (p.n >= p.limit) return endPassing(out, expectResult(c, false, "after " + num(c.seconds) + " s: " + found), false);
  bool met = false;
  Outcome inside = Outcome::Done;
  if (scene)
    engine_.setSceneStartHook([&] {
      std::string ignored;
      // Another scene may start first; the hook then stays in place for the next start.
      if (evaluate(c.cond, ignored) != Check::Holds) return;
      met = true;
      engine_.setSceneStartHook(nullptr);
      inside = expectResult(c, true, "");
      // Stops before a command that passes time. Such a command would put its own Passing in
      // active_ while this wait is still using it. next_ moves on here, so proceed() does not run
      // these commands again.
      if (inside == Outcome::Done) inside = runUntilTimePasses();
      applyDriving();  // a drive given here holds from this frame on
    });
  Outcome o = stepFrame();
  // The hook refers to local variables of this call and must not outlive it, whether or not it was
  // used.
  if (scene) engine_.setSceneStartHook(nullptr);
  // The commands run inside the frame come first: if one failed, its outcome is reported, else
  // that of the frame.
  if (met) return endPassing(out, inside != Outcome::Done ? inside : o, true);
  if (o != Outcome::Done) return endPassing(out, o, true);
  ++p.n;
  return true;
}

// Needs an active_ command. True means that a frame was stepped. False means that the command
// ended before one, and `out` then holds its outcome.
bool ScenarioRunner::tick(Outcome& out) {
  const Cmd& c = *active_->cmd;
  if (c.kind == Cmd::Kind::Goto) return tickGoto(out);
  if (c.kind == Cmd::Kind::WaitFor) return tickWaitFor(out);
  // wait
  if (active_->n >= active_->limit) return endPassing(out, Outcome::Done, false);
  if (Outcome o = stepFrame(); o != Outcome::Done) return endPassing(out, o, true);
  ++active_->n;
  return true;
}

ScenarioRunner::Outcome ScenarioRunner::runUntilTimePasses() {
  while (next_ < end_ && !scenario_.commands[next_].passesTime())
    if (Outcome o = runCommand(scenario_.commands[next_++]); o != Outcome::Done) return o;
  return Outcome::Done;
}

// Runs until one frame has been stepped, and then returns true, or until the range or the run
// ends, and then returns false with the outcome. Commands that take no time therefore run together
// between two frames.
bool ScenarioRunner::proceed(size_t to, Outcome& out) {
  end_ = to;
  for (;;) {
    if (active_) {
      Outcome o = Outcome::Done;
      const bool stepped = tick(o);
      // A failure is reported even when a frame was stepped with it. A command that ends well
      // after its frame returns true below, and the next command waits for the next call.
      if (!active_ && o != Outcome::Done) {
        out = o;
        return false;
      }
      if (stepped) return true;
      continue;
    }
    if (next_ >= end_) {
      out = Outcome::Done;
      return false;
    }
    inSetup_ = next_ < setupEnd_;
    // next_ moves on before the command runs, so it already points past the command if that one
    // fails.
    Outcome o = runCommand(scenario_.commands[next_++]);
    inSetup_ = false;
    if (o != Outcome::Done) {
      out = o;
      return false;
    }
  }
}

ScenarioRunner::Outcome ScenarioRunner::runSetup() {
  Outcome o = Outcome::Done;
  next_ = 0;
  proceed(setupEnd_, o);  // nothing before the first time-passing command steps a frame
  return o;
}

// Finds the first seed in the part before time passes without running anything, so it can be
// applied before the first scene. A seed after that point gives false.
bool scenarioSeed(const Scenario& s, uint32_t& seed) {
  for (const Cmd& c : s.commands) {
    if (c.passesTime()) break;
    if (c.kind == Cmd::Kind::Seed) {
      seed = c.seed;
      return true;
    }
  }
  return false;
}
ScenarioRunner::Outcome ScenarioRunner::runRest() {
  Outcome o = Outcome::Done;
  // Starts at the first time-passing command whatever next_ held, then blocks, stepping frame
  // after frame until the range ends or a command fails.
  next_ = setupEnd_;
  while (proceed(scenario_.commands.size(), o)) {
  }
  return o;
}

bool ScenarioRunner::advance() {
  // Once the run has ended, further calls change nothing and outcome_ keeps the result. Unlike
  // runRest(), this goes on from next_, where runSetup() left it.
  if (ended_) return false;
  if (proceed(scenario_.commands.size(), outcome_)) return true;
  ended_ = true;
  return false;
}

}  // namespace farm
