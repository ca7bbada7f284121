// The test ad network's controls, as the scenario runner and the windowed
// frontend drive them. The advertising SDK stand-in implements it; the
// game never sees this interface (it calls the SDK operations).
#pragma once
#include <string>

namespace farm {

enum class AdFillMode { Fill, NoFill, Error };

class AdNetwork {
 public:
  virtual ~AdNetwork() = default;
  // placement: "banner", "interstitial", "rewarded", "rewarded-interstitial", "app-open" or "all".
  // False for an unknown placement.
  virtual bool setPlacementMode(const std::string& placement, AdFillMode mode) = 0;
  virtual void setUnitMode(const std::string& unitId, AdFillMode mode) = 0;
  virtual void setLatency(double seconds) = 0;       // default 0.5
  virtual void setShowSeconds(double seconds) = 0;   // default 3
  virtual void setViewerEarns(bool earns) = 0;       // default true
  // A full-screen ad is on screen (taps on the game are ignored meanwhile).
  virtual bool fullScreenShowing() const = 0;
  // The viewer closes the full-screen ad now (windowed close button): a skip
  // for a rewarded ad whose time has not run out.
  virtual void closeFullScreen() = 0;
  // What the windowed frontend draws: the ad on screen and its seconds left.
  virtual std::string fullScreenKind() const = 0;
  virtual double fullScreenSecondsLeft() const = 0;
};

}  // namespace farm
