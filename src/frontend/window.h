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
};

std::unique_ptr<Presenter> makeWindowPresenter();
std::unique_ptr<Presenter> makeWindowPresenter(WindowShell shell);

}  // namespace farm
