// The windowed presentation: SDL2 window, OpenGL renderer, ImGui widgets,
// input and audio.
#pragma once
#include "app/app.h"

namespace farm {
std::unique_ptr<Presenter> makeWindowPresenter();
}
