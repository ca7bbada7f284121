// Frame-rate counter: frames drawn per half second of real time, shown as
// "{0} FPS" in the text widget of its own object.
#pragma once
#include <string>

#include "platform/core/behaviour.h"
#include "platform/ui/ui.h"

namespace farm {

class FPS_COUNTE : public Behaviour {
 public:
  static constexpr float fpsMeasurePeriod = 0.5f;
  static constexpr const char* display = "{0} FPS";

  int m_FpsAccumulator = 0;
  float m_FpsNextPeriod = 0;
  int m_CurrentFps = 0;
  Ref<Text> m_Text;

  void onStart() override;
  void onFrame() override;
  static void bind();
};

}  // namespace farm
