// The windowed presenter: opens the SDL window with its GL context, ImGui
// and the audio device, turns the player's input into UI presses and
// driving inputs, draws the frame and keeps its timings.
//
// Sections: opening | input | sound | drawing | screenshots and timing
#include "frontend/window.h"

#include <SDL.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <vector>

#include <backends/imgui_impl_sdl.h>
#include <imgui.h>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include "app/recorder.h"
#include "frontend/ad_overlay.h"
#include "frontend/asset_names.h"
#include "frontend/audio_mixer.h"
#include "frontend/banner_clearance.h"
#include "frontend/driving_controls.h"
#include "frontend/game_sound.h"
#include "frontend/gl_api.h"
#include "frontend/gpu_timer.h"
#include "frontend/pointer_input.h"
#include "frontend/rain_overlay.h"
#include "frontend/renderer.h"
#include "frontend/resolution_scale.h"
#include "frontend/scene_scan.h"
#include "frontend/shortcuts.h"
#include "frontend/ui_layout.h"
#include "frontend/ui_painter.h"
#include "frontend/ui_renderer.h"
#include "platform/ads_sdk/ad_network.h"
#include "platform/core/engine.h"
#include "platform/device/device.h"
#include "platform/media/media.h"
#include "platform/ui/ui.h"
#include "platform/vehicle/vehicle.h"

namespace farm {

namespace {

class WindowPresenter final : public Presenter {
 public:
  explicit WindowPresenter(WindowShell shell) : shell_(std::move(shell)) {}
  ~WindowPresenter() override;
  bool open(Engine& e, const RunOptions& o, std::string& error) override;
  bool present(Engine& e) override;
  bool screenshot(const std::string& file) override;
  double clock() const override;
  double medianFrameMs() const override;
  void setRecorder(Recorder* r) override {
    recorder_ = r;
    pointers_.setRecorder(r);
  }
  double drawInterval() const override;
  double displayHz() const;  // 0: not known
  void beforeStep(Engine& e) override;
  void setStepPhase(double t) override { renderer_.setStepPhase(static_cast<float>(t)); }
  double sceneScale() const override { return renderer_.sceneScale(); }

 private:
  void handleEvent(Engine& e, const SDL_Event& ev);
  void setForeground(Engine& e, bool foreground);
  void pointerDown(Engine& e, long long id, float wx, float wy);
  void pointerMove(long long id, float wx, float wy);
  void pointerUp(Engine& e, long long id, float wx, float wy);
  void updateSound(Engine& e, float dt);
  void updateDriving(float dt);
  // Follows the driving keys from their events; false for any other key.
  bool trackDrivingKey(SDL_Scancode code, bool down);
  DrivingControls::Keys drivingKeys() const;  // none while a full-screen ad is up
  float readTilt() const;
  void relayout(Engine& e);
  void shutdown();
  void followDensity();
  void openSceneScale(const RunOptions& o);
  void followGpu();
  bool waitsForGpu() const;  // each frame's time includes the GPU's drawing of it
  void openDisplayPace(const RunOptions& o);
  void writeFrameShot();
  bool writePicture(const std::string& file);  // the last frame as PNG

  WindowShell shell_;
  SDL_Window* window_ = nullptr;
  SDL_GLContext gl_ = nullptr;
  SDL_Sensor* accel_ = nullptr;
  bool imgui_ = false;
  bool quit_ = false;
  bool sdlUp_ = false;
  Uint64 start_ = 0;
  double lastPresent_ = -1;
  int winW_ = 1280, winH_ = 720, fbW_ = 1280, fbH_ = 720;

  Renderer renderer_;
  FontSet fonts_;
  UiRenderer uiRenderer_;
  SceneScan scan_;
  UiLayout ui_;
  PointerRouter pointers_;
  DrivingControls driving_;
  ButtonKeys buttonKeys_;
  Uint8 drivingKeys_[4] = {};  // up, down, left, right: which of each role's two keys are down
  AdOverlay adOverlay_;
  RainOverlay rain_;
  AudioMixer mixer_;
  AssetNameCheck names_;  // reports sprite and clip names missing from their tables
  GameSound sound_{mixer_, names_};
  bool gameCodeRan_ = false;  // the event being handled reached game code
  int screenSaver_ = -2;      // the last sleep setting applied
  Engine* engine_ = nullptr;
  Recorder* recorder_ = nullptr;  // --record
  std::vector<double> frameMs_;

  // The display's pace (see "pace between steps").
  int stepHz_ = 60;          // the game's fixed steps per second
  double askedHz_ = 0;       // --display-hz, else the display mode's rate (0: unknown)
  SceneScan stepScan_;       // what the renderer draws, as it stood before a step
  std::string frameShots_;   // --frame-shots
  std::string contentDir_;   // where the fonts are looked for first

  // The 3D scene's scale (see "the scene's scale").
  ResolutionScale sceneScale_;
  GpuTimer gpuTimer_;
  std::vector<float> gpuMs_;  // the times followed, for the figure at exit
  float lastDrawnScale_ = 1;  // the scene's scale in the last frame
  long frameShotCount_ = 0;
};

// ---------------------------------------------------------------- opening

bool WindowPresenter::open(Engine& e, const RunOptions& o, std::string& error) {
  engine_ = &e;
  SDL_SetHint(SDL_HINT_ORIENTATIONS, "LandscapeLeft LandscapeRight");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) {
    error = std::string("cannot open a display: ") + SDL_GetError();
    return false;
  }
  sdlUp_ = true;
  // Without a display SDL falls back to drawing off screen, where nobody
  // would see the game: that counts as no display, unless asked for by name.
  const char* driver = SDL_GetCurrentVideoDriver();
  std::string name = driver ? driver : "";
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  if ((name == "offscreen" || name == "dummy") && !(asked && name == asked)) {
    error = "cannot open a display: no display found (only the " + name + " video driver)";
    shutdown();
    return false;
  }
#ifdef FARM_GLES
  // WebGL2 in the browser.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
  const char* contextName = "WebGL2";
#else
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  const char* contextName = "OpenGL 3.3";
#endif
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  window_ = SDL_CreateWindow("Ten Fields", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, o.width, o.height,
                             SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!window_) {
    error = std::string("cannot open a window: ") + SDL_GetError();
    shutdown();
    return false;
  }
  SDL_SetWindowMinimumSize(window_, std::min(480, o.width), std::min(270, o.height));
  gl_ = SDL_GL_CreateContext(window_);
  if (!gl_) {
    error = std::string("cannot create an ") + contextName + " context: " + SDL_GetError();
    shutdown();
    return false;
  }
  SDL_GL_MakeCurrent(window_, gl_);
  openDisplayPace(o);
  std::string missing;
  if (!gl::load(missing)) {
    error = "OpenGL entry point missing: " + missing;
    shutdown();
    return false;
  }
  if (!renderer_.init(error)) {
    error = "renderer: " + error;
    shutdown();
    return false;
  }
  openSceneScale(o);

  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  imgui_ = true;
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;  // the UI is ours; nothing to remember between runs
  io.LogFilename = nullptr;
  int winW = 0, winH = 0, fbW = 0, fbH = 0;
  SDL_GetWindowSize(window_, &winW, &winH);
  SDL_GL_GetDrawableSize(window_, &fbW, &fbH);
  contentDir_ = o.contentDir;
  fonts_.load(io, winW > 0 ? static_cast<float>(fbW) / static_cast<float>(winW) : 1.0f, o.contentDir);
  ImGui_ImplSDL2_InitForOpenGL(window_, gl_);
  if (!uiRenderer_.init(io, error)) {
    shutdown();
    return false;
  }

  // Tilt steering reads the accelerometer where the device has one.
  if (SDL_InitSubSystem(SDL_INIT_SENSOR) == 0)
    for (int i = 0; i < SDL_NumSensors() && !accel_; ++i)
      if (SDL_SensorGetDeviceType(i) == SDL_SENSOR_ACCEL) accel_ = SDL_SensorOpen(i);

  std::string audioError;
  if (!mixer_.open(audioError))
    std::fprintf(stderr, "farm: no sound device, playing without sound (%s)\n", audioError.c_str());
  sound_.listen(e);
  e.device().urlOpener = [](const std::string& url) { SDL_OpenURL(url.c_str()); };
  e.device().keyboard = true;  // the driving hint names the keys too

  start_ = SDL_GetPerformanceCounter();
  return true;
}

void WindowPresenter::shutdown() {
  if (engine_ && Engine::current() == engine_) engine_->device().urlOpener = nullptr;
  mixer_.close();
  if (accel_) SDL_SensorClose(accel_);
  accel_ = nullptr;
  if (imgui_) {
    uiRenderer_.shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
    imgui_ = false;
  }
  if (gl_) {
    gpuTimer_.shutdown();
    renderer_.shutdown();
    SDL_GL_DeleteContext(gl_);
    gl_ = nullptr;
  }
  if (window_) SDL_DestroyWindow(window_);
  window_ = nullptr;
  if (sdlUp_) SDL_Quit();
  sdlUp_ = false;
}

WindowPresenter::~WindowPresenter() {
  if (!frameMs_.empty())
    std::fprintf(stderr, "median frame %.2f ms over %zu frames\n", medianFrameMs(), frameMs_.size());
  if (!frameMs_.empty() && sceneScale_.adaptive()) {
    std::vector<float> v(gpuMs_);
    if (!v.empty()) std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    std::fprintf(stderr, "scene scale %.4f at the end (following the GPU: a median %.2f ms over %zu frames)\n",
                 static_cast<double>(sceneScale_.scale()), v.empty() ? 0.0 : static_cast<double>(v[v.size() / 2]),
                 v.size());
  }
  shutdown();
}

// ---------------------------------------------------------------- input

void WindowPresenter::relayout(Engine& e) {
  scan_.collect(e);
  ui_.build(scan_.canvases, static_cast<float>(winW_), static_cast<float>(winH_),
            shell_.safeArea ? shell_.safeArea() : SafeInsets{});
}

void WindowPresenter::pointerDown(Engine& e, long long id, float wx, float wy) {
  float x = ui_.toCanvas(wx), y = ui_.toCanvas(wy);
  if (recorder_ && e.ads && e.ads->fullScreenShowing() && AdOverlay::closeButton(ui_.fit()).contains(x, y))
    recorder_->adClosed();
  if (adOverlay_.press(e.ads, x, y, ui_.fit())) return;
  // A banner takes its taps: an ad click, never the game's.
  if (std::string banner = AdOverlay::pressBanner(e.ads, x, y, ui_.fit()); !banner.empty()) {
    if (recorder_) recorder_->bannerClicked(banner);
    return;
  }
  gameCodeRan_ = true;
  if (pointers_.down(id, x, y, ui_, false)) return;
  if (scan_.drivingUI) driving_.down(id, x, y);
}

void WindowPresenter::pointerMove(long long id, float wx, float wy) {
  float x = ui_.toCanvas(wx), y = ui_.toCanvas(wy);
  if (pointers_.anyHeld()) gameCodeRan_ = true;  // a slider's listeners, a press area's end
  pointers_.move(id, x, y, ui_);
  driving_.move(id, x, y);
}

void WindowPresenter::pointerUp(Engine& e, long long id, float wx, float wy) {
  float x = ui_.toCanvas(wx), y = ui_.toCanvas(wy);
  bool adUp = e.ads && e.ads->fullScreenShowing();
  gameCodeRan_ = true;
  pointers_.up(id, x, y, ui_, adUp);
  driving_.up(id);
}

void WindowPresenter::setForeground(Engine& e, bool foreground) {
  mixer_.setPaused(!foreground);
  if (e.device().appForeground() != foreground) {
    if (recorder_) recorder_->appForeground(foreground);
    e.device().setAppForeground(foreground);  // the app-open ad listens for the return
    gameCodeRan_ = true;
  }
}

void WindowPresenter::handleEvent(Engine& e, const SDL_Event& ev) {
  switch (ev.type) {
    case SDL_QUIT:
      quit_ = true;
      break;
    case SDL_WINDOWEVENT:
      switch (ev.window.event) {
        case SDL_WINDOWEVENT_CLOSE: quit_ = true; break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          pointers_.cancelAll();
          driving_.releaseAll();
          std::fill(std::begin(drivingKeys_), std::end(drivingKeys_), Uint8{0});
          if (buttonKeys_.releaseAll(recorder_)) gameCodeRan_ = true;
          break;
        case SDL_WINDOWEVENT_MINIMIZED: setForeground(e, false); break;
        case SDL_WINDOWEVENT_RESTORED: setForeground(e, true); break;
        default: break;
      }
      break;
    case SDL_APP_WILLENTERBACKGROUND: setForeground(e, false); break;
    case SDL_APP_DIDENTERFOREGROUND: setForeground(e, true); break;
    case SDL_KEYUP:
      // The animal-drawn vehicles' buttons follow each key as it comes, so a
      // release lands before the taps and keys that came after it.
      if (trackDrivingKey(ev.key.keysym.scancode, false) && buttonKeys_.apply(e, drivingKeys(), recorder_))
        gameCodeRan_ = true;
      break;
    case SDL_KEYDOWN:
      if (ev.key.repeat) break;
      if (trackDrivingKey(ev.key.keysym.scancode, true)) {
        if (buttonKeys_.apply(e, drivingKeys(), recorder_)) gameCodeRan_ = true;
        break;
      }
      if (ev.key.keysym.sym == SDLK_ESCAPE || ev.key.keysym.sym == SDLK_AC_BACK) {
        if (pressPauseButton(e, recorder_)) gameCodeRan_ = true;
      } else if (ev.key.keysym.sym == SDLK_F3) {
        if (toggleFrameRateCounter(e, recorder_)) gameCodeRan_ = true;
      }
      break;
    case SDL_MOUSEBUTTONDOWN:
      if (ev.button.which != SDL_TOUCH_MOUSEID && ev.button.button == SDL_BUTTON_LEFT)
        pointerDown(e, PointerRouter::kMouse, static_cast<float>(ev.button.x), static_cast<float>(ev.button.y));
      break;
    case SDL_MOUSEMOTION:
      if (ev.motion.which != SDL_TOUCH_MOUSEID)
        pointerMove(PointerRouter::kMouse, static_cast<float>(ev.motion.x), static_cast<float>(ev.motion.y));
      break;
    case SDL_MOUSEBUTTONUP:
      if (ev.button.which != SDL_TOUCH_MOUSEID && ev.button.button == SDL_BUTTON_LEFT)
        pointerUp(e, PointerRouter::kMouse, static_cast<float>(ev.button.x), static_cast<float>(ev.button.y));
      break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      // Finger positions are fractions of the window.
      float x = ev.tfinger.x * static_cast<float>(winW_), y = ev.tfinger.y * static_cast<float>(winH_);
      long long id = static_cast<long long>(ev.tfinger.fingerId & 0x7fffffffffffLL);
      if (ev.type == SDL_FINGERDOWN) pointerDown(e, id, x, y);
      else if (ev.type == SDL_FINGERMOTION) pointerMove(id, x, y);
      else pointerUp(e, id, x, y);
      break;
    }
    default: break;
  }
}

float WindowPresenter::readTilt() const {
  if (shell_.tilt) return std::clamp(shell_.tilt(), -1.0f, 1.0f);
  if (!accel_) return 0;
  float a[3] = {0, 0, 0};
  if (SDL_SensorGetData(accel_, a, 3) != 0) return 0;
  // Held in landscape, turning the device like a wheel moves gravity along
  // its long (y) axis; a quarter turn is full lock.
  return std::clamp(a[1] / SDL_STANDARD_GRAVITY, -1.0f, 1.0f);
}

bool WindowPresenter::trackDrivingKey(SDL_Scancode code, bool down) {
  // Up/W, Down/S, Left/A, Right/D: a bit for each of a role's two keys.
  static const SDL_Scancode keysOf[4][2] = {{SDL_SCANCODE_UP, SDL_SCANCODE_W},
                                            {SDL_SCANCODE_DOWN, SDL_SCANCODE_S},
                                            {SDL_SCANCODE_LEFT, SDL_SCANCODE_A},
                                            {SDL_SCANCODE_RIGHT, SDL_SCANCODE_D}};
  for (int role = 0; role < 4; ++role)
    for (int i = 0; i < 2; ++i)
      if (keysOf[role][i] == code) {
        if (down) drivingKeys_[role] |= static_cast<Uint8>(1 << i);
        else drivingKeys_[role] &= static_cast<Uint8>(~(1 << i));
        return true;
      }
  return false;
}

DrivingControls::Keys WindowPresenter::drivingKeys() const {
  DrivingControls::Keys keys;
  if (engine_->ads && engine_->ads->fullScreenShowing()) return keys;
  keys.up = drivingKeys_[0] != 0;
  keys.down = drivingKeys_[1] != 0;
  keys.left = drivingKeys_[2] != 0;
  keys.right = drivingKeys_[3] != 0;
  return keys;
}

void WindowPresenter::updateDriving(float dt) {
  const DrivingControls::Keys keys = drivingKeys();
  buttonKeys_.apply(*engine_, keys, recorder_);  // a held button hidden since lets go
  DrivingUI* d = scan_.drivingUI;
  if (!d) {
    driving_.releaseAll();
    return;
  }
  driving_.layout(VehicleKit::scheme, ui_.fit());
  float tilt = VehicleKit::scheme == ControlScheme::Tilt ? readTilt() : 0.0f;
  driving_.apply(*d, keys, tilt, dt);
  if (recorder_) recorder_->drivingInputs(*d);
}

// ---------------------------------------------------------------- sound

void WindowPresenter::updateSound(Engine& e, float dt) { sound_.update(e, scan_, dt); }

// ---------------------------------------------------------------- drawing

bool WindowPresenter::present(Engine& e) {
  if (!window_) return false;
  engine_ = &e;
  double now = clock();
  float dt = lastPresent_ < 0 ? 1.0f / 60 : static_cast<float>(now - lastPresent_);
  lastPresent_ = now;

  SDL_GetWindowSize(window_, &winW_, &winH_);
  SDL_GL_GetDrawableSize(window_, &fbW_, &fbH_);
  followDensity();
  relayout(e);
  SDL_Event ev;
  while (SDL_PollEvent(&ev)) {
    ImGui_ImplSDL2_ProcessEvent(&ev);
    gameCodeRan_ = false;
    handleEvent(e, ev);
    // A press may show or hide panels: the next event (and the picture)
    // must meet the UI as it is now.
    if (gameCodeRan_) relayout(e);
  }
  // A browser sends no frames while the page is hidden: a return hears both changes at once.
  if (shell_.visibilityChange)
    for (int shown; (shown = shell_.visibilityChange()) >= 0;) {
      gameCodeRan_ = false;
      setForeground(e, shown == 1);
      if (gameCodeRan_) relayout(e);
    }
  pointers_.dropVanished();
  if (e.ads && e.ads->fullScreenShowing()) {
    // The ad covers the game: nothing it showed stays held underneath.
    if (pointers_.anyHeld()) {
      pointers_.cancelAll();
      relayout(e);
    }
    driving_.releaseAll();
  }

  int sleep = e.device().sleepTimeout == Device::kNeverSleep ? 1 : 0;
  if (sleep != screenSaver_) {
    if (sleep) SDL_DisableScreenSaver();
    else SDL_EnableScreenSaver();
    screenSaver_ = sleep;
  }
  updateDriving(dt);
  // The sounds not yet made, one a frame once the first frame is up (a
  // sound played sooner is made when it plays).
  if (!frameMs_.empty()) mixer_.makeNextSound();
  updateSound(e, dt);

  if (SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED) return !quit_;  // nothing to show

  if (shell_.waitForGpu) shell_.waitForGpu();  // the last frame's showing is not this frame's cost
  followGpu();
  Uint64 t0 = SDL_GetPerformanceCounter();
  renderer_.prepare(e, scan_, fbW_, fbH_, dt * e.timeScale());
  rain_.step(renderer_.rainIntensity(), dt, ui_.fit());
  // The 3D goes to the rasteriser first: a software one draws its opaque
  // part while this thread builds the UI.
  lastDrawnScale_ = renderer_.sceneScale();
  gpuTimer_.begin(lastDrawnScale_);
  renderer_.draw();

  ImGui_ImplSDL2_NewFrame();
  // A coarse clock (a browser's) can put two frames at the same instant.
  if (ImGui::GetIO().DeltaTime <= 0) ImGui::GetIO().DeltaTime = 1e-4f;
  ImGui::NewFrame();
  ImDrawList* dl = ImGui::GetBackgroundDrawList();
  dl->_FringeScale = 1.0f / fonts_.density;  // edges one pixel soft, not one point, on a dense screen
  rain_.paint(dl, ui_.fit());
  if (scan_.drivingUI) driving_.paint(dl, ui_.fit().scale);
  paintUi(dl, ui_, fonts_, pointers_);
  drawTestBanners(dl, e.ads, fonts_, ui_.fit());
  adOverlay_.paint(dl, e.ads, fonts_, ui_.fit());
  ImGui::Render();
  uiRenderer_.draw(ImGui::GetDrawData());
  gpuTimer_.end();
  // The frame's cost is the CPU work plus the GPU finishing it, and the swap
  // itself when it does not wait for the display (with vsync the swap's wait
  // is the display's pace, not the frame's cost).
  if (shell_.waitForGpu) shell_.waitForGpu();
  else gl::Finish();
  Uint64 t1 = SDL_GetPerformanceCounter();
  SDL_GL_SwapWindow(window_);
  Uint64 t2 = SDL_GetPerformanceCounter();
  Uint64 spent = (t1 - t0) + (SDL_GL_GetSwapInterval() == 0 ? t2 - t1 : 0);
  frameMs_.push_back(1000.0 * static_cast<double>(spent) / static_cast<double>(SDL_GetPerformanceFrequency()));
  if (!frameShots_.empty()) writeFrameShot();
  return !quit_;
}

// ---------------------------------------------------------------- the screen's density

// The window moved to a screen of another density (a page zoomed, or its
// pixel ratio changed): the text and icons are baked again at the new one,
// so they stay sharp and keep their size in points.
void WindowPresenter::followDensity() {
  if (winW_ <= 0 || fbW_ <= 0) return;  // minimised: no size to go by
  const float density = static_cast<float>(fbW_) / static_cast<float>(winW_);
  if (std::fabs(density - fonts_.density) < 0.01f) return;
  ImGuiIO& io = ImGui::GetIO();
  io.Fonts->Clear();
  fonts_.load(io, density, contentDir_);
  uiRenderer_.uploadAtlas(io);
}

// ---------------------------------------------------------------- the scene's scale

// A player's free play follows the GPU; a run that plays a script or writes
// pictures draws at full scale (its pictures stay as they were), unless
// --render-scale says otherwise.
void WindowPresenter::openSceneScale(const RunOptions& o) {
  const bool picturesOrScript = !o.scenario.empty() || o.autoplay || !o.screenshot.empty() || !o.frameShots.empty();
  const float asked = o.renderScale >= 0 ? o.renderScale : picturesOrScript ? 1.0f : 0.0f;
  if (asked > 0) sceneScale_.setFixed(asked);
  else sceneScale_.setAdaptive();
  if (sceneScale_.adaptive() && !gpuTimer_.init() && !waitsForGpu())
    sceneScale_.setFixed(1);  // no GPU time to follow: full scale
  renderer_.setSceneScale(sceneScale_.scale());
}

// The GPU's time for a recent frame against the display's interval; the
// scale for the frame about to be drawn.
// Where each frame waits for the GPU (the desktop's finish, the page's read
// back in a scenario), the frame's own time is what must fit, the stretch
// of a smaller picture included; where it does not wait (the page's free
// play), the timer's GPU time.
void WindowPresenter::followGpu() {
  float ms = 0, drawnAt = 1;
  // The display's interval; the step's where the display is not known.
  const double hz = displayHz() > 0 ? displayHz() : stepHz_;
  const bool timed = gpuTimer_.take(ms, drawnAt);
  if (waitsForGpu() && !frameMs_.empty()) {
    ms = static_cast<float>(frameMs_.back());
    drawnAt = lastDrawnScale_;
  } else if (!timed) {
    return renderer_.setSceneScale(sceneScale_.scale());
  }
  sceneScale_.measured(ms, drawnAt, static_cast<float>(1000 / hz));
  if (gpuMs_.size() < 100000) gpuMs_.push_back(ms);
  renderer_.setSceneScale(sceneScale_.scale());
}

bool WindowPresenter::waitsForGpu() const {
#ifdef FARM_GLES
  return static_cast<bool>(shell_.waitForGpu);  // a browser's finish waits for nothing
#else
  return true;
#endif
}

// ---------------------------------------------------------------- pace between steps

// The display's own rate drives the swap (adaptive sync where offered); a
// pace asked for on the command line is kept by the loop's clock instead,
// since a virtual display's swap would hold it to its own rate.
void WindowPresenter::openDisplayPace(const RunOptions& o) {
  stepHz_ = o.fps;
  frameShots_ = o.frameShots;
  if (o.displayHz > 0) {
    askedHz_ = o.displayHz;
    SDL_GL_SetSwapInterval(0);
    return;
  }
  if (SDL_GL_SetSwapInterval(-1) != 0) SDL_GL_SetSwapInterval(1);
  SDL_DisplayMode mode;
  if (SDL_GetWindowDisplayMode(window_, &mode) == 0 && mode.refresh_rate > 0) askedHz_ = mode.refresh_rate;
}

double WindowPresenter::displayHz() const { return shell_.displayHz ? shell_.displayHz() : askedHz_; }

double WindowPresenter::drawInterval() const {
  const double hz = displayHz();
  // A display near the step's rate (a 60 Hz one measured at 61) draws each
  // step as it stands: today's picture, with no blending to pay for.
  return hz > 1.2 * stepHz_ && !shell_.oncePerStep ? 1.0 / hz : 0;
}

void WindowPresenter::beforeStep(Engine& e) {
  if (drawInterval() <= 0) return;
  stepScan_.collect(e);
  renderer_.keepPlacements(stepScan_);
}

void WindowPresenter::writeFrameShot() {
  char name[32];
  std::snprintf(name, sizeof name, "/frame-%05ld.png", frameShotCount_++);
  if (!writePicture(frameShots_ + name))
    std::fprintf(stderr, "farm: cannot write the frame %s%s: %s\n", frameShots_.c_str(), name, std::strerror(errno));
}

// ---------------------------------------------------------------- screenshots and timing

bool WindowPresenter::screenshot(const std::string& file) {
  if (!writePicture(file)) return false;
  // Beside the picture, where its controls and the banners were, for the
  // tests that check nothing a player needs lies under a banner.
  std::ofstream layout(layoutFileFor(file), std::ios::trunc);
  layout << layoutReport(ui_, engine_ ? engine_->ads : nullptr, winW_, winH_) << "\n";
  return static_cast<bool>(layout.flush());
}

bool WindowPresenter::writePicture(const std::string& file) {
  if (!window_ || frameMs_.empty()) return false;
  // The back buffer is undefined after a swap: draw the last frame again
  // (same instances, same UI draw data) and read it before showing anything.
  renderer_.draw();
  uiRenderer_.draw(ImGui::GetDrawData());
  std::vector<unsigned char> px(static_cast<size_t>(fbW_) * static_cast<size_t>(fbH_) * 3);
  gl::PixelStorei(GL_PACK_ALIGNMENT, 1);
  gl::ReadPixels(0, 0, fbW_, fbH_, GL_RGB, GL_UNSIGNED_BYTE, px.data());
  const size_t row = static_cast<size_t>(fbW_) * 3;
  std::vector<unsigned char> flipped(px.size());
  for (int y = 0; y < fbH_; ++y)
    std::copy_n(px.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(fbH_ - 1 - y) * row), row,
                flipped.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(y) * row));
  // Encoded in memory, then written with every step checked: a full disk
  // fails the screenshot (errno says why) instead of leaving a cut file.
  std::vector<unsigned char> png;
  auto append = [](void* to, void* data, int size) {
    auto* bytes = static_cast<unsigned char*>(data);
    static_cast<std::vector<unsigned char>*>(to)->insert(static_cast<std::vector<unsigned char>*>(to)->end(), bytes,
                                                          bytes + size);
  };
  if (!stbi_write_png_to_func(append, &png, fbW_, fbH_, 3, flipped.data(), static_cast<int>(row))) {
    errno = ENOMEM;
    return false;
  }
  std::FILE* out = std::fopen(file.c_str(), "wb");
  if (!out) return false;
  const bool written = std::fwrite(png.data(), 1, png.size(), out) == png.size() && std::fflush(out) == 0;
  const int err = errno;
  const bool closed = std::fclose(out) == 0;
  if (!written) errno = err;
  return written && closed;
}

double WindowPresenter::clock() const {
  if (!start_) return 0;
  return static_cast<double>(SDL_GetPerformanceCounter() - start_) / static_cast<double>(SDL_GetPerformanceFrequency());
}

double WindowPresenter::medianFrameMs() const {
  if (frameMs_.empty()) return 0;
  std::vector<double> v(frameMs_);
  auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
  std::nth_element(v.begin(), mid, v.end());
  if (v.size() % 2) return *mid;
  double upper = *mid;
  double lower = *std::max_element(v.begin(), mid);
  return (lower + upper) * 0.5;
}

}  // namespace

std::unique_ptr<Presenter> makeWindowPresenter() { return std::make_unique<WindowPresenter>(WindowShell{}); }
std::unique_ptr<Presenter> makeWindowPresenter(WindowShell shell) {
  return std::make_unique<WindowPresenter>(std::move(shell));
}

}  // namespace farm
