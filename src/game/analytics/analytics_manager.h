// The persistent analytics service: sends named events for the game.
#pragma once
#include <string>

#include "platform/core/behaviour.h"

namespace farm {

class AnalyticsManager : public Behaviour {
 public:
  static Ref<AnalyticsManager> instance;

  void CustomAnalytics(std::string eventName);

  static void bind();
};

}  // namespace farm
