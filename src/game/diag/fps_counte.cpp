#include "game/diag/fps_counte.h"

#include "platform/core/engine.h"

namespace farm {

void FPS_COUNTE::onStart() {
  m_FpsNextPeriod = static_cast<float>(engine().realTime()) + fpsMeasurePeriod;
  m_Text = Ref<Text>(object().get<Text>());
}

void FPS_COUNTE::onFrame() {
  ++m_FpsAccumulator;
  if (static_cast<float>(engine().realTime()) > m_FpsNextPeriod) {
    m_CurrentFps = static_cast<int>(static_cast<float>(m_FpsAccumulator) / fpsMeasurePeriod);
    m_FpsAccumulator = 0;
    // The boundary moves by exactly one period, so after a stall it lags and
    // catches up one period per frame.
    m_FpsNextPeriod += fpsMeasurePeriod;
    std::string text = display;
    text.replace(text.find("{0}"), 3, std::to_string(m_CurrentFps));
    m_Text->text = text;
  }
}

void FPS_COUNTE::bind() {
  Bind<FPS_COUNTE>("FPS_COUNTE")
      .field("m_FpsAccumulator", &FPS_COUNTE::m_FpsAccumulator)
      .field("m_FpsNextPeriod", &FPS_COUNTE::m_FpsNextPeriod)
      .field("m_CurrentFps", &FPS_COUNTE::m_CurrentFps)
      .field("m_Text", &FPS_COUNTE::m_Text);
}

}  // namespace farm
