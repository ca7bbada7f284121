// The advertising SDK as the game calls it: initialisation, ad requests,
// banner views, interstitials, rewarded ads, rewarded interstitials, app-open
// ads and the app's foreground notifications. The built-in test ad network
// (ad_network.h) serves every load and show.
//
// Every event reaches the game on the main thread, from the engine's frame
// hook, at a frame fixed by the simulated clock; each handler runs inside the
// engine guard. An SDK call made while the network is told to fail (`ads ...
// error`) raises AdsError.
//
// Sections: basics | initialisation and app state | banners | interstitials |
// rewarded ads | rewarded interstitials | app-open ads | unit ids file
#pragma once
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace farm {

class Engine;

namespace ads {

// ---------------------------------------------------------------- basics

// An error raised inside an SDK call.
class AdsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A request for an ad; the default one has no keywords, targeting or extras.
struct AdRequest {
  std::vector<std::string> keywords;
};

// Why a load or a show failed.
struct AdError {
  std::string message;
  const std::string& getMessage() const { return message; }
};

// What a rewarded ad grants (the game does not read it).
struct Reward {
  std::string type = "coins";
  double amount = 1;
};

// Revenue reported for an impression (the game does not read it).
struct AdValue {
  long long valueMicros = 0;
  std::string currencyCode = "USD";
};

// Where a banner sits, by ordinal: the game stores these numbers.
enum class AdPosition { Top, Bottom, TopLeft, TopRight, BottomLeft, BottomRight, Center };

// Banner sizes in density-independent units.
struct AdSize {
  int width = 320;
  int height = 50;
  static AdSize banner() { return {320, 50}; }
  static AdSize mediumRectangle() { return {300, 250}; }
};

enum class ScreenOrientation { Portrait, LandscapeLeft, LandscapeRight };

enum class AppState { Foreground, Background };
const char* appStateName(AppState s);  // "Foreground", "Background"

// A list of handlers: add returns a token that remove takes back. Handlers run
// in the order they were added, each in the engine guard.
template <class... A>
class AdEvent {
 public:
  using Handler = std::function<void(A...)>;
  int add(Handler h) {
    handlers_.emplace_back(++next_, std::move(h));
    return next_;
  }
  void remove(int token) {
    for (auto it = handlers_.begin(); it != handlers_.end(); ++it)
      if (it->first == token) { handlers_.erase(it); return; }
  }
  size_t count() const { return handlers_.size(); }
  // The handlers as they are now (a handler may add or remove others).
  std::vector<Handler> snapshot() const {
    std::vector<Handler> out;
    for (auto& h : handlers_) out.push_back(h.second);
    return out;
  }

 private:
  std::vector<std::pair<int, Handler>> handlers_;
  int next_ = 0;
};

namespace detail {
class Network;
}

// What every ad object shares. The network keeps an ad alive while it has work
// for it (a load under way, the ad on screen), as a real SDK does, so events
// still arrive after the game has dropped its handle.
class Ad : public std::enable_shared_from_this<Ad> {
 public:
  virtual ~Ad() = default;
  Ad(const Ad&) = delete;
  Ad& operator=(const Ad&) = delete;
  const std::string& unitId() const { return unitId_; }
  const char* placement() const { return placement_; }

 protected:
  Ad(Engine& e, const char* placement, std::string unitId);
  friend class detail::Network;
  enum class Status { Idle, Loading, Loaded, Failed, Showing, Used, Destroyed };
  std::shared_ptr<detail::Network> network() const;  // throws AdsError when gone
  std::weak_ptr<detail::Network> net_;
  const char* placement_;
  std::string unitId_;
  Status status_ = Status::Idle;
};

// ---------------------------------------------------------------- initialisation and app state

struct InitializationStatus {
  bool ready = true;
};

// Starts the SDK; onComplete runs from the next frame hook. Loads may be issued at once.
void initialize(Engine& e, std::function<void(const InitializationStatus&)> onComplete);

// The app's moves between foreground and background (from the device).
void addAppStateChangedListener(Engine& e, std::function<void(AppState)> listener);

// ---------------------------------------------------------------- banners

class BannerView final : public Ad {
 public:
  static std::shared_ptr<BannerView> create(Engine& e, const std::string& unitId, AdSize size,
                                            AdPosition position);
  AdEvent<> onAdLoaded;
  AdEvent<const AdError&> onAdFailedToLoad;
  void loadAd(const AdRequest& request);
  void show();
  void hide();
  // Removes the view; later calls on it do nothing.
  void destroy();
  AdSize size() const { return size_; }
  AdPosition position() const { return position_; }
  bool visible() const { return visible_; }
  bool loaded() const { return loaded_; }
  bool destroyed() const { return status_ == Status::Destroyed; }

 private:
  BannerView(Engine& e, const std::string& unitId, AdSize size, AdPosition position);
  friend class detail::Network;
  AdSize size_;
  AdPosition position_;
  bool visible_ = true;  // a new view shows itself, as on a device
  bool loaded_ = false;
};

// ---------------------------------------------------------------- interstitials

class InterstitialAd final : public Ad {
 public:
  static std::shared_ptr<InterstitialAd> create(Engine& e, const std::string& unitId);
  AdEvent<> onAdLoaded;
  AdEvent<const AdError&> onAdFailedToLoad;
  AdEvent<> onAdOpening;
  AdEvent<> onAdClosed;
  void loadAd(const AdRequest& request);
  bool isLoaded() const { return status_ == Status::Loaded; }
  void show();

 private:
  InterstitialAd(Engine& e, const std::string& unitId);
};

// ---------------------------------------------------------------- rewarded ads

class RewardedAd final : public Ad {
 public:
  static std::shared_ptr<RewardedAd> create(Engine& e, const std::string& unitId);
  AdEvent<> onAdLoaded;
  AdEvent<const AdError&> onAdFailedToLoad;
  AdEvent<> onAdOpening;
  AdEvent<const AdError&> onAdFailedToShow;
  AdEvent<const Reward&> onUserEarnedReward;
  AdEvent<> onAdClosed;
  void loadAd(const AdRequest& request);
  bool isLoaded() const { return status_ == Status::Loaded; }
  void show();

 private:
  RewardedAd(Engine& e, const std::string& unitId);
};

// ---------------------------------------------------------------- rewarded interstitials

class RewardedInterstitialAd final : public Ad {
 public:
  // The completion gets the loaded ad, or null and the error.
  using LoadCallback = std::function<void(std::shared_ptr<RewardedInterstitialAd>, const AdError*)>;
  static void load(Engine& e, const std::string& unitId, const AdRequest& request, LoadCallback done);
  AdEvent<const AdError&> onAdFailedToPresentFullScreenContent;
  AdEvent<> onAdDidPresentFullScreenContent;
  AdEvent<> onAdDidDismissFullScreenContent;
  AdEvent<const AdValue&> onPaidEvent;
  // The reward callback runs when the viewer has watched to the reward. An ad
  // is shown once; a second show fails to present.
  void show(std::function<void(const Reward&)> onUserEarnedReward);

 private:
  RewardedInterstitialAd(Engine& e, const std::string& unitId);
  friend class detail::Network;
  std::function<void(const Reward&)> rewardCallback_;
};

// ---------------------------------------------------------------- app-open ads

class AppOpenAd final : public Ad {
 public:
  using LoadCallback = std::function<void(std::shared_ptr<AppOpenAd>, const AdError*)>;
  static void load(Engine& e, const std::string& unitId, ScreenOrientation orientation,
                   const AdRequest& request, LoadCallback done);
  AdEvent<> onAdDidDismissFullScreenContent;
  AdEvent<const AdError&> onAdFailedToPresentFullScreenContent;
  AdEvent<> onAdDidPresentFullScreenContent;
  AdEvent<> onAdDidRecordImpression;
  AdEvent<const AdValue&> onPaidEvent;
  // An ad is shown once; a second show fails to present.
  void show();
  ScreenOrientation orientation() const { return orientation_; }

 private:
  AppOpenAd(Engine& e, const std::string& unitId, ScreenOrientation orientation);
  ScreenOrientation orientation_;
};

// ---------------------------------------------------------------- unit ids file

// The app's ad unit ids as the designers keep them in "ad_ids.json" of the
// content directory. Positions are AdPosition ordinals.
struct AdUnitIds {
  std::string appId;
  std::string bannerOneId;
  std::string bannerTwoId;
  std::vector<std::string> interstitialIds;
  std::string appOpenId;
  std::string rewardedId;
  std::string rewardedInterstitialId;
  int centerTopBannerPosition = 0;        // top
  int largeBannerBottomLeftPosition = 4;  // bottom-left
};

// Reads the unit ids file of the engine's ad network (its content directory,
// else "content/ad_ids.json"). A missing or bad file gives one error line naming
// the file and the field, and the defaults for what could not be read.
AdUnitIds readAdUnitIds(Engine& e);
AdUnitIds readAdUnitIdsFile(const std::string& file, Engine& e);

}  // namespace ads
}  // namespace farm
