// The persistent analytics manager: starts the analytics SDK and sends the
// game's events by name.
#pragma once
#include <string>

#include "platform/core/behaviour.h"

namespace farm {

class AnalyticsManager : public Behaviour {
 public:
  // The current manager; a later one always takes over.
  static Ref<AnalyticsManager> instance;

  void onCreate() override;
  void onStart() override;
  // Sends one event named sentString; a failed send writes "String Not Sent".
  void CustomAnalytics(std::string sentString);

  static void bind();
};

}  // namespace farm
