// The windowed presentation: SDL2 window, OpenGL renderer, ImGui widgets,
// input and audio.
#pragma once
#include <functional>

#include "app/app.h"
#include "frontend/ui_layout.h"

namespace farm {

// What a shell adds to the window where SDL alone falls short (the browser).
struct WindowShell {
  // The device's sideways tilt, -1..1; empty: SDL's accelerometer.
  std::function<float()> tilt;
  // Waits until the GPU has drawn all it was sent, for the frame's timing;
  // empty: glFinish. A browser's finish waits for nothing (the page reads a
  // pixel back instead where it times its frames).
  std::function<void()> waitForGpu;
  // The page's next change of visibility the game has not heard yet: 0
  // hidden, 1 shown, -1 none. A hidden page is the app in the background;
  // empty: only SDL's minimise and restore (the desktop).
  std::function<int()> visibilityChange;
  // What a phone's notch and rounded corners take from the window's edges
  // (the page's safe-area insets); empty: nothing.
  std::function<SafeInsets()> safeArea;
  // The display's frames per second as the shell measures them (0: not
  // known yet); empty: SDL's display mode, or --display-hz.
  std::function<double()> displayHz;
  // The shell's own loop shows one frame a step (a scenario in the page, one
  // step a browser frame): nothing drawn between steps, though the display's
  // rate still sets the GPU's budget.
  bool oncePerStep = false;
};

std::unique_ptr<Presenter> makeWindowPresenter();
std::unique_ptr<Presenter> makeWindowPresenter(WindowShell shell);

}  // namespace farm
