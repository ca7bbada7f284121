// The web shell: the game as a page. The page (index.html) passes the run's
// command line; the browser calls one frame at a time and nothing here
// blocks. A scenario (index.html?scenario=PATH) plays on a store of its own,
// one frame per browser frame, drawn as it plays.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "app/autoplay.h"
#include "app/runner.h"
#include "frontend/ad_overlay.h"
#include "frontend/driving_controls.h"
#include "frontend/gl_api.h"
#include "frontend/scene_scan.h"
#include "frontend/ui_layout.h"
#include "frontend/window.h"
#include "platform/ads_sdk/ad_network.h"
#include "platform/core/engine.h"
#include "platform/core/object.h"
#include "platform/device/device.h"
#include "platform/store/store.h"
#include "platform/ui/ui.h"
#include "platform/vehicle/vehicle.h"

namespace {

// The page's side (index.html keeps these in window.farmPage).
EM_JS(float, page_tilt, (), { return (window.farmPage && farmPage.tilt) || 0; });
EM_JS(int, page_upright, (), { return window.innerHeight > window.innerWidth ? 1 : 0; });
EM_JS(int, page_width, (), { return window.innerWidth; });
EM_JS(int, page_height, (), { return window.innerHeight; });
EM_JS(void, page_scene, (const char* name), {
  if (window.farmPage) farmPage.sceneShown(UTF8ToString(name));
});
EM_JS(void, page_ended, (int code), {
  if (window.farmPage) farmPage.ended(code);
});
EM_JS(int, page_visibility, (), {
  return window.farmPage && farmPage.visibility && farmPage.visibility.length ? farmPage.visibility.shift() : -1;
});
EM_JS(void, page_stopped, (const char* why, int code), {
  if (window.farmPage) farmPage.stopped(UTF8ToString(why), code);
});

// ---- the app: begin (app.js keeps these) ----
EM_JS(float, page_inset, (int side), {
  return (window.farmApp && farmApp.insetsNow) ? farmApp.insetsNow[side] : 0;
});
EM_JS(int, page_touch_only, (), { return (window.farmApp && farmApp.touchOnly()) ? 1 : 0; });
farm::SafeInsets pageInsets() { return {page_inset(0), page_inset(1), page_inset(2), page_inset(3)}; }
// ---- the app: end ----

std::unique_ptr<farm::GameSession> gRun;
farm::Presenter* gPresenter = nullptr;
std::string gShownScene;
bool gScenarioRun = false;

// ---- the display's pace
// The browser calls the page once a display frame: a 120 Hz phone's page 120
// times a second. The median of the last intervals between its calls is the
// display's rate (a dropped frame or a stall moves it little); &hz=N
// (--display-hz) sets the pace instead, the loop then called on a timer.
int gAskedHz = 0;
std::vector<double> gFrameTimes;  // the last calls, milliseconds, oldest first

std::vector<float> gIntervals;  // since the measure last read them (farm_frame_intervals)

void notePageFrame() {
  constexpr size_t kKept = 31;
  const double now = emscripten_get_now();
  if (!gFrameTimes.empty() && gIntervals.size() < 100000)
    gIntervals.push_back(static_cast<float>(now - gFrameTimes.back()));
  if (gFrameTimes.size() == kKept) gFrameTimes.erase(gFrameTimes.begin());
  gFrameTimes.push_back(now);
}

double measuredDisplayHz() {
  if (gFrameTimes.size() < 11) return 0;  // not known yet: drawn once a step
  std::vector<double> d;
  for (size_t i = 1; i < gFrameTimes.size(); ++i) d.push_back(gFrameTimes[i] - gFrameTimes[i - 1]);
  std::nth_element(d.begin(), d.begin() + static_cast<std::ptrdiff_t>(d.size() / 2), d.end());
  const double ms = d[d.size() / 2];
  return ms > 0 ? 1000.0 / ms : 0;
}

int askedDisplayHz(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; ++i)
    if (std::string(argv[i]) == "--display-hz") return std::atoi(argv[i + 1]);
  return 0;
}
// ---- end of the display's pace

std::unique_ptr<farm::Presenter> makePagePresenter() {
  farm::WindowShell shell;
  shell.tilt = [] { return page_tilt(); };
  shell.visibilityChange = [] { return page_visibility(); };
  shell.safeArea = pageInsets;
  // A scenario run's frames are timed as the desktop times its own: the
  // CPU's work and the GPU's drawing of it, waited for by reading a pixel
  // back. The player's game never waits: its frame overlaps the GPU's
  // drawing of the last one.
  if (gScenarioRun)
    shell.waitForGpu = [] {
      unsigned char px[4];
      farm::gl::ReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    };
  // Free play draws at the display's pace; a scenario run draws each step.
  if (!gScenarioRun && gAskedHz <= 0) shell.displayHz = [] { return measuredDisplayHz(); };
  shell.oncePerStep = gScenarioRun;
  auto p = farm::makeWindowPresenter(std::move(shell));
  gPresenter = p.get();
  return p;
}

// The run is over: as at a desktop exit, the window closes (printing its
// median frame time) before the page hears the exit code.
void end() {
  int code = gRun->finish();
  gPresenter = nullptr;
  gRun.reset();
  page_ended(code);
}

// The page hears each scene the game shows (its loading notice goes then).
void tellScene() {
  const std::string& scene = gRun->engine().sceneName();
  if (scene != gShownScene) {
    gShownScene = scene;
    page_scene(scene.c_str());
  }
}

void frame() {
  notePageFrame();
  // Held upright, the page's notice covers the game, which waits until the
  // phone is turned back.
  if (page_upright()) return;
  if (!gRun->frame()) {
    emscripten_cancel_main_loop();
    end();
    return;
  }
  tellScene();
}

// A scenario run, whichever way the phone is held: drawn (&window), one of
// its frames and what it does before the next; undrawn, as many frames as fit
// in a few milliseconds, so that the page keeps answering without the run
// being held to the display's rate.
void scenarioFrame() {
  const double until = emscripten_get_now() + (gPresenter ? 0 : 12);
  do {
    if (!gRun->playFrame()) {
      emscripten_cancel_main_loop();
      end();
      return;
    }
  } while (emscripten_get_now() < until);
  tellScene();
}

constexpr int kExitOutOfMemory = 3;  // the desktop's code for it

// What the desktop catches ends the page's run too, visibly: memory running
// out (a scenario too large for the page) stops the run, and the page says so.
template <class Step>
void guarded(Step step) {
  try {
    step();
  } catch (const std::bad_alloc&) {
    emscripten_cancel_main_loop();
    gPresenter = nullptr;
    gRun.reset();  // what it held goes back first
    std::fflush(stdout);
    std::fputs("farm: out of memory\n", stderr);
    page_stopped("out of memory", kExitOutOfMemory);
  }
}

// The running game's UI laid out as the window lays it out on this page now
// (its size in CSS pixels and its safe-area insets), for what the page reads.
void layOutPage(farm::SceneScan& scan, farm::UiLayout& ui) {
  scan.collect(gRun->engine());
  ui.build(scan.canvases, static_cast<float>(page_width()), static_cast<float>(page_height()), pageInsets());
}

}  // namespace

// What the page and its tests read of the running game.
extern "C" {

EMSCRIPTEN_KEEPALIVE int farm_ad_showing() {
  return gRun && gRun->engine().ads && gRun->engine().ads->fullScreenShowing() ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE int farm_stored(const char* key) { return gRun ? gRun->engine().store().getInt(key) : 0; }

EMSCRIPTEN_KEEPALIVE double farm_frames() {
  return gRun ? static_cast<double>(gRun->engine().frameCount()) : 0;
}

EMSCRIPTEN_KEEPALIVE double farm_median_frame_ms() { return gPresenter ? gPresenter->medianFrameMs() : 0; }

// ?record: the lines that end the recording at this frame, which the page
// adds to the file so far when it hands the recording over.
EMSCRIPTEN_KEEPALIVE const char* farm_recording_end() {
  static std::string out;
  out = gRun ? gRun->recordingEnd() : std::string();
  return out.c_str();
}

// The intervals between the page's free-play frames since the last call, in
// milliseconds, one a line; the call starts the next count.
EMSCRIPTEN_KEEPALIVE const char* farm_frame_intervals() {
  static std::string out;
  out.clear();
  char buf[32];
  for (float ms : gIntervals) {
    std::snprintf(buf, sizeof buf, "%.3f\n", static_cast<double>(ms));
    out += buf;
  }
  gIntervals.clear();
  return out.c_str();
}

// The 3D scene's linear scale in the last frame (1: full).
EMSCRIPTEN_KEEPALIVE double farm_scene_scale() { return gPresenter ? gPresenter->sceneScale() : 1; }

// The driven vehicle's position as "x y z", or "" when none is driven.
EMSCRIPTEN_KEEPALIVE const char* farm_vehicle_position() {
  static std::string out;
  out.clear();
  if (!gRun) return out.c_str();
  farm::SceneScan scan;
  scan.collect(gRun->engine());
  if (scan.drivingUI)
    if (farm::CarController* car = scan.drivingUI->activeCar()) {
      farm::Vec3 p = car->object().position();
      char buf[96];
      std::snprintf(buf, sizeof buf, "%.3f %.3f %.3f", static_cast<double>(p.x), static_cast<double>(p.y),
                    static_cast<double>(p.z));
      out = buf;
    }
  return out.c_str();
}

// Where a finger reaches each control now, one line each in CSS pixels:
// "PATH X Y" for every UI control a tap at its centre reaches (as the
// window lays it out), "ad-close X Y", and the driving controls of the
// current scheme as "drive:gas X Y", "drive:brake", "drive:left", "drive:right",
// "drive:wheel" while a driving UI is shown.
EMSCRIPTEN_KEEPALIVE const char* farm_controls() {
  static std::string out;
  out.clear();
  if (!gRun) return out.c_str();
  farm::SceneScan scan;
  farm::UiLayout ui;
  layOutPage(scan, ui);
  const float k = ui.fit().scale;
  char line[512];
  auto put = [&](const std::string& what, float x, float y) {
    std::snprintf(line, sizeof line, "%s %d %d\n", what.c_str(), static_cast<int>(x * k), static_cast<int>(y * k));
    out += line;
  };
  for (const farm::ControlSpot& c : farm::reachableControls(ui)) put(c.node->object->path(), c.x, c.y);
  farm::Rect2 c = farm::AdOverlay::closeButton(ui.fit());
  put("ad-close", c.x + c.w / 2, c.y + c.h / 2);
  if (scan.drivingUI) {
    // The centre of each part, found by sampling the canvas as a finger would.
    farm::DrivingControls d;
    d.layout(farm::VehicleKit::scheme, ui.fit());
    using Part = farm::DrivingControls::Part;
    const std::pair<Part, const char*> parts[] = {{Part::Gas, "gas"},     {Part::Brake, "brake"},
                                                  {Part::Left, "left"},   {Part::Right, "right"},
                                                  {Part::Wheel, "wheel"}};
    for (const auto& [part, name] : parts) {
      double sx = 0, sy = 0;
      int n = 0;
      for (float y = 0; y < ui.fit().height; y += 4)
        for (float x = 0; x < ui.fit().width; x += 4)
          if (d.partAt(x, y) == part) {
            sx += x;
            sy += y;
            ++n;
          }
      if (n) put(std::string("drive:") + name, static_cast<float>(sx / n), static_cast<float>(sy / n));
    }
  }
  return out.c_str();
}

// ---- the app: begin ----
// The texts on screen now, one a line (the page's tests read the hints).
EMSCRIPTEN_KEEPALIVE const char* farm_shown_texts() {
  static std::string out;
  out.clear();
  if (!gRun) return out.c_str();
  farm::SceneScan scan;
  farm::UiLayout ui;
  layOutPage(scan, ui);
  for (const farm::UiNode& n : ui.nodes())
    if (n.text) out += n.text->text + "\n";
  return out.c_str();
}
// ---- the app: end ----

}  // extern "C"

int main(int argc, char** argv) {
  farm::setAutoplayDriver(&farm::playAllLevels);
  for (int i = 1; i < argc; ++i) gScenarioRun = gScenarioRun || std::string(argv[i]) == "--scenario";
  gAskedHz = askedDisplayHz(argc, argv);
  int ended = 0;
  guarded([&] {
    if (int code = farm::startRun(argc, argv, &makePagePresenter, gRun); code >= 0) {
      page_ended(code);
      ended = code;
      return;
    }
    // ---- the app: begin ----
    farm::Device& device = gRun->engine().device();
    device.pagesBase.clear();  // the shipped pages sit beside the page
    // On a phone without keys, the hints name the on-screen controls only (a
    // scenario run keeps the desktop's hints, to compare with it).
    if (!gRun->scripted() && page_touch_only()) device.keyboard = false;
    // ---- the app: end ----
    if (gRun->scripted()) {
      emscripten_set_main_loop([] { guarded(scenarioFrame); }, 0, 0);
      return;
    }
    // "Yes" on the exit panel ends the run as on the desktop; the page then
    // closes itself where it may, or says goodbye (app.js).
    emscripten_set_main_loop([] { guarded(frame); }, gAskedHz > 0 ? gAskedHz : 0, 0);
  });
  return ended;
}
