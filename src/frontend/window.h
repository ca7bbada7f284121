// The windowed presentation: SDL2 window, OpenGL renderer, ImGui widgets,
// input and audio.
#pragma once

namespace farm {
}
