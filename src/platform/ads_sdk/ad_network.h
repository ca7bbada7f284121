// The test ad network's controls, as the scenario runner and the windowed
// frontend drive them. The advertising SDK stand-in implements it; the
// game never sees this interface (it calls the SDK operations).
#pragma once
#include <string>
#include <vector>

namespace farm {

class Engine;

enum class AdFillMode { Fill, NoFill, Error };

// A banner view as the windowed frontend draws it.
struct AdBannerState {
  std::string unitId;
  int width = 0, height = 0;  // density-independent units
  int position = 0;           // anchor ordinal: top, bottom, top-left, top-right,
                              // bottom-left, bottom-right, centre
  bool visible = false;       // shown by the game
  bool loaded = false;        // has an ad to draw
};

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

  // --no-ads: every load is answered with no fill, whatever the modes say.
  virtual void setNoFill(bool noFill) = 0;
  // The live banner views, in creation order (destroyed ones are left out).
  virtual std::vector<AdBannerState> banners() const = 0;
  // The viewer taps the banner at `index` of banners(): a shown, loaded one
  // takes the tap (traced "banner click"; the ad's page is the network's
  // business, the game never hears of it). False when nothing took it.
  virtual bool clickBanner(size_t index) {
    (void)index;
    return false;
  }
  // Where the unit ids file "ad_ids.json" is read (default "content").
  virtual void setContentDir(const std::string& dir) = 0;
};

// Makes the test ad network of this engine (once; later calls return the same
// one) and points engine.ads at it. It lives as long as the engine. The SDK
// calls make it on first use when nobody has.
AdNetwork& installTestAdNetwork(Engine& e);

}  // namespace farm
