// The analytics SDK stand-in's controls for the scenario runner.
#pragma once
#include <string>

namespace farm {

class Engine;

class AnalyticsService {
 public:
  virtual ~AnalyticsService() = default;
  // While failing, every send raises an error inside the SDK call.
  virtual void setFailing(bool failing) = 0;
  // Events sent so far in this run.
  virtual int eventCount() const = 0;
};

// Makes the analytics stand-in of this engine (once; later calls return the
// same one) and points engine.analytics at it. Events are appended to
// dataDir/analytics.jsonl ("" keeps them in the trace only). It lives as long
// as the engine. The SDK calls make one without a file on first use when
// nobody has.
AnalyticsService& installAnalytics(Engine& e, const std::string& dataDir);

}  // namespace farm
