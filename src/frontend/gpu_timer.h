// The GPU's time for each frame, from timer queries read a few frames later
// (never waited for), where the driver has them (desktop GL 3.3; WebGL2 with
// its timer query extension).
#pragma once
#include "frontend/gl_api.h"

namespace farm {

class GpuTimer {
 public:
  // Needs a current context; false (and nothing measured) without queries.
  bool init();
  void shutdown();
  // Around one frame's GL work; `tag` comes back with its time.
  void begin(float tag);
  void end();
  // The newest frame whose time is in: its milliseconds and tag; false when none came in since the last call.
  bool take(float& ms, float& tag);

 private:
  static constexpr int kSlots = 4;
  GLuint queries_[kSlots] = {};
  float tags_[kSlots] = {};
  bool pending_[kSlots] = {};
  int next_ = 0;
  bool running_ = false, ready_ = false;
};

}  // namespace farm
