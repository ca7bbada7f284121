// The analytics SDK stand-in's controls for the scenario runner.
#pragma once

namespace farm {

class AnalyticsService {
 public:
  virtual ~AnalyticsService() = default;
  // While failing, every send raises an error inside the SDK call.
  virtual void setFailing(bool failing) = 0;
};

}  // namespace farm
