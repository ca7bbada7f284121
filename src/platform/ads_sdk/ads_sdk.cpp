// The advertising SDK stand-in and its built-in test ad network.
//
// Loads are answered after the network's latency (simulated real time) with
// fill, no fill or a network error; full-screen ads stay on screen for the
// show time and then close (rewarded ones grant the reward first unless the
// viewer closes early). Everything the network reports is queued and
// delivered by the engine's frame hook, so it reaches the game on the main
// thread at a frame fixed by the simulated clock, whichever thread queued it.
//
// Sections: network | SDK calls | unit ids file
#include <algorithm>
#include <map>
#include <mutex>
#include <optional>

#include <nlohmann/json.hpp>

#include "platform/ads_sdk/ad_network.h"
#include "platform/ads_sdk/ads_sdk.h"
#include "platform/core/engine.h"
#include "platform/core/files.h"
#include "platform/device/device.h"

namespace farm {
namespace ads {

const char* appStateName(AppState s) { return s == AppState::Foreground ? "Foreground" : "Background"; }

namespace detail {

// ---------------------------------------------------------------- network

// Simulated clocks step in 1/60 s; a due time equal to "now" up to rounding counts as reached.
constexpr double kDueSlack = 1e-9;

// Goes through the event's snapshot and gives each handler its own guard call, labelled with the
// class and event name.
template <class... A, class... V>
void fire(Engine& e, const char* cls, const char* ev, const AdEvent<A...>& event, const V&... args) {
  for (auto& h : event.snapshot()) e.guard(cls, ev, [&] { h(args...); });
}

// Holds the simulated network: answer modes, the one full-screen ad on screen, the live banners
// and a queue of timed deliveries. SDK calls change state and post callbacks; frame() later closes
// the full-screen ad and runs what is due. It must be owned by a shared_ptr, since ads take a weak
// pointer from shared_from_this().
class Network final : public AdNetwork, public std::enable_shared_from_this<Network> {
 public:
  explicit Network(Engine& e) : engine(e) {}

  // --- AdNetwork ---
  bool setPlacementMode(const std::string& placement, AdFillMode mode) override {
    static const char* const known[] = {"banner", "interstitial", "rewarded", "rewarded-interstitial",
                                        "app-open"};
    // "all" overwrites the five placement entries, so a single placement set afterwards still gets
    // its own mode. Unit modes are kept and go on taking precedence.
    if (placement == "all") {
      for (const char* p : known) placementModes_[p] = mode;
      return true;
    }
    for (const char* p : known)
      if (placement == p) {
        placementModes_[p] = mode;
        return true;
      }
    return false;
  }
  void setUnitMode(const std::string& unitId, AdFillMode mode) override { unitModes_[unitId] = mode; }
  void setLatency(double seconds) override { latency_ = std::max(0.0, seconds); }
  void setShowSeconds(double seconds) override { showSeconds_ = std::max(0.0, seconds); }
  void setViewerEarns(bool earns) override { viewerEarns_ = earns; }
  bool fullScreenShowing() const override { return showing_.has_value(); }
  void closeFullScreen() override {
    // Only brings the closing time forward; the next frame() does the closing. An ad shown at 10 s
    // for 3 s and closed at 11 s has closeAt 11 and end 13, so its reward is not granted.
    if (showing_) showing_->closeAt = std::min(showing_->closeAt, engine.realTime());
  }
  std::string fullScreenKind() const override { return showing_ ? showing_->ad->placement() : ""; }
  double fullScreenSecondsLeft() const override {
    return showing_ ? std::max(0.0, showing_->end - engine.realTime()) : 0.0;
  }
  void setNoFill(bool noFill) override { noFill_ = noFill; }
  std::vector<AdBannerState> banners() const override {
    std::vector<AdBannerState> out;
    // The list holds weak pointers, so banners that were released or destroyed are skipped rather
    // than returned.
    for (auto& w : banners_)
      if (auto b = w.lock(); b && !b->destroyed())
        out.push_back({b->unitId(), b->size().width, b->size().height, static_cast<int>(b->position()),
                       b->visible(), b->loaded()});
    return out;
  }
  bool clickBanner(size_t index) override {
    size_t i = 0;
    for (auto& w : banners_) {
      auto b = w.lock();
      if (!b || b->destroyed()) continue;
      // Counts live banners only, to match the order of banners(): with the first of three
      // destroyed, index 1 is the third one created.
      if (i++ != index) continue;
      // The index did find a banner, but one that is hidden or has no ad takes no tap and leaves
      // no trace.
      if (!b->visible() || !b->loaded()) return false;
      trace(*b, "click");
      return true;
    }
    return false;
  }
  void setContentDir(const std::string& dir) override { contentDir = dir; }

  // --- for the SDK calls ---
  void trace(const Ad& ad, const char* what, const std::string& reason = "") {
    TraceEvent ev{"ad", std::string(ad.placement()) + " " + what,
                  {{"placement", std::string(ad.placement())}, {"what", std::string(what)},
                   {"unit", ad.unitId()}}};
    // The size tells the small banner from the large one, in the text too
    // ("banner show 320x50"), so a scenario's `traced` can.
    if (auto* b = dynamic_cast<const BannerView*>(&ad)) {
      std::string size = std::to_string(b->size().width) + "x" + std::to_string(b->size().height);
      ev.text += " " + size;
      ev.fields.push_back({"size", size});
    }
    if (!reason.empty()) ev.fields.push_back({"reason", reason});
    engine.trace().emit(ev);
  }

  // An SDK call on an ad whose placement or unit is set to fail raises.
  void raiseIfError(const Ad& ad, const char* call) {
    // Only the Error mode raises; NoFill passes here and is answered later through the load
    // callback.
    if (modeFor(ad) != AdFillMode::Error) return;
    std::string msg = std::string("Ad network error in ") + call + " (" + ad.placement() + " unit '" +
                      ad.unitId() + "')";
    trace(ad, "failed", msg);
    throw AdsError(msg);
  }

  // Issues a load; `done` runs after the latency with the ad marked loaded or
  // failed, and gets the error or null.
  void startLoad(const std::shared_ptr<Ad>& ad, std::function<void(const AdError*)> done) {
    // Raises before the status changes or anything is queued, so a load that throws gets no
    // callback as well.
    raiseIfError(*ad, "load");
    trace(*ad, "load");
    ad->status_ = Ad::Status::Loading;
    std::optional<AdError> error;
    // The outcome is fixed when the load is issued: a mode change or a regained connection during
    // the latency does not alter it. No fill is tested first, so it is also the reason given while
    // offline.
    if (noFill_ || modeFor(*ad) == AdFillMode::NoFill) error = AdError{"No fill"};
    else if (!engine.device().reachable) error = AdError{"Network error: the device is offline"};
    // The captured shared pointer keeps the ad alive until its answer, even if the game has
    // dropped it. The plain this is enough, since the queue belongs to the network and frame()
    // runs it.
    post(latency_, [this, ad, error, done = std::move(done)] {
      // An ad destroyed during the latency must not come back as Loaded, so its answer is dropped
      // without a trace or callback.
      if (ad->status_ == Ad::Status::Destroyed) return;
      ad->status_ = error ? Ad::Status::Failed : Ad::Status::Loaded;
      trace(*ad, error ? "failed" : "loaded", error ? error->message : "");
      // The pointer refers to the error stored in this queued function, so it is valid only during
      // the call; a receiver that needs it later must copy it.
      done(error ? &*error : nullptr);
    });
  }

  // The show() methods fill this by position, so the order of the members is part of the contract:
  // presented, failure, reward, closed.
  struct FullScreen {
    std::function<void()> presented;                    // opening / presented (+ impression, paid)
    std::function<void(const AdError&)> failedToShow;  // may be empty
    std::function<void()> reward;                       // empty for ads without a reward
    std::function<void()> closed;
  };

  // Puts a loaded full-screen ad on screen for the show time.
  void showFullScreen(const std::shared_ptr<Ad>& ad, FullScreen f) {
    raiseIfError(*ad, "show");
    std::string why;
    // Used and Showing are tested first, because they also differ from Loaded and would otherwise
    // be reported as "not ready".
    if (ad->status_ == Ad::Status::Used || ad->status_ == Ad::Status::Showing) why = "The ad has already been shown";
    else if (ad->status_ != Ad::Status::Loaded) why = "The ad is not ready";
    else if (showing_) why = "Another ad is on screen";
    if (!why.empty()) {
      trace(*ad, "failed", why);
      // The refusal reaches the game from frame(), not from inside its own show() call. Without a
      // failure callback only the trace tells of it.
      if (f.failedToShow) post(0, [fail = std::move(f.failedToShow), why] { fail(AdError{why}); });
      return;
    }
    ad->status_ = Ad::Status::Showing;
    trace(*ad, "show");
    double now = engine.realTime();
    Showing s;
    s.ad = ad;
    s.end = now + showSeconds_;
    // A viewer who does not earn closes a rewarded ad halfway: with 3 s it closes after 1.5 s,
    // before its end, so no reward is due. Ads without a reward run their full time. This must
    // read f.reward before the next line moves it away.
    s.closeAt = viewerEarns_ || !f.reward ? s.end : now + showSeconds_ / 2;
    s.reward = std::move(f.reward);
    s.closed = std::move(f.closed);
    // Set at once, so a second show() is refused even before the presented callback has been
    // delivered.
    showing_ = std::move(s);
    post(0, std::move(f.presented));
  }

  // Queues a delivery `delay` seconds of real time from now (any thread).
  void post(double delay, std::function<void()> f) {
    // Guards queue_ and seq_, as deliveries may be posted from other threads while frame() takes
    // some out.
    std::lock_guard<std::mutex> lock(mu_);
    queue_.push_back({engine.realTime() + delay, seq_++, std::move(f)});
  }

  // The frame hook: the full-screen ad's end, then due deliveries in due-time
  // order (ties in the order queued). Deliveries queued meanwhile wait for
  // the next frame.
  void frame() {
    double now = engine.realTime();
    if (showing_ && now + kDueSlack >= showing_->closeAt) {
      // Taken out and cleared before the callbacks run, so a reward or closed handler can show the
      // next ad without being refused because of this one.
      Showing s = std::move(*showing_);
      showing_.reset();
      s.ad->status_ = Ad::Status::Used;
      // The reward depends on the ad's full time, not on its closing, and comes before closed, so
      // a closed handler can tell whether it was earned.
      if (s.reward && now + kDueSlack >= s.end) {
        trace(*s.ad, "reward");
        s.reward();
      }
      trace(*s.ad, "closed");
      s.closed();
    }
    std::vector<Pending> due;
    {
      std::lock_guard<std::mutex> lock(mu_);
      // A stable sort leaves equal due times in the order they were queued; two calls posted with
      // delay 0 at the same time run first come, first served.
      std::stable_sort(queue_.begin(), queue_.end(),
                       [](const Pending& a, const Pending& b) { return a.due < b.due; });
      auto it = std::find_if(queue_.begin(), queue_.end(),
                             [now](const Pending& p) { return p.due > now + kDueSlack; });
      // Due deliveries are moved out under the lock and run after it is released. A callback that
      // posts again would otherwise lock the same mutex twice, and its push could move the queue
      // being walked.
      due.assign(std::make_move_iterator(queue_.begin()), std::make_move_iterator(it));
      queue_.erase(queue_.begin(), it);
    }
    for (auto& p : due) p.f();
  }

  void addBanner(const std::shared_ptr<BannerView>& b) { banners_.push_back(b); }

  void addAppStateListener(std::function<void(AppState)> l) { appListeners_.push_back(std::move(l)); }
  void appStateChanged(bool foreground) {
    // Queued like the ad events, so listeners are called from frame() and not from the device's
    // own callback.
    post(0, [this, foreground] {
      AppState s = foreground ? AppState::Foreground : AppState::Background;
      // Goes by index and copies the listener, because a listener may add another and make the
      // vector reallocate. One added during the pass is called in the same pass.
      for (size_t i = 0; i < appListeners_.size(); ++i) {
        auto l = appListeners_[i];
        engine.guard("AppStateEventNotifier", "appStateChanged", [&] { l(s); });
      }
    });
  }

  Engine& engine;
  std::string contentDir = "content";

 private:
  // The most specific setting wins: unit, then placement, then Fill. With "rewarded" on NoFill and
  // one rewarded unit on Fill, that unit still loads while the others get no fill.
  AdFillMode modeFor(const Ad& ad) const {
    if (auto it = unitModes_.find(ad.unitId()); it != unitModes_.end()) return it->second;
    if (auto it = placementModes_.find(ad.placement()); it != placementModes_.end()) return it->second;
    return AdFillMode::Fill;
  }

  // A queued callback with the real time, in seconds, from which frame() may run it.
  struct Pending {
    double due;
    uint64_t seq;
    std::function<void()> f;
  };
  // The ad on screen and its two times. closeAt is at most end: equal for a full view, earlier for
  // a skip, and only a closing at end grants the reward.
  struct Showing {
    std::shared_ptr<Ad> ad;
    double end = 0;      // the ad's time runs out (the reward is earned)
    double closeAt = 0;  // the viewer closes it
    std::function<void()> reward, closed;
  };

  std::map<std::string, AdFillMode> placementModes_, unitModes_;
  double latency_ = 0.5;
  double showSeconds_ = 3;
  bool viewerEarns_ = true;
  bool noFill_ = false;
  std::optional<Showing> showing_;
  // Weak, so being listed here does not keep a banner alive.
  std::vector<std::weak_ptr<BannerView>> banners_;
  std::vector<std::function<void(AppState)>> appListeners_;
  // Protects queue_ and seq_ only; the other members are used without a lock.
  std::mutex mu_;
  std::vector<Pending> queue_;
  uint64_t seq_ = 0;
};

// Creates the test network on first use, so SDK calls need no prior setup. If the engine holds
// another implementation of AdNetwork the cast fails and this throws, as the SDK calls need
// Network's own methods.
static Network& networkOf(Engine& e) {
  if (!e.ads) installTestAdNetwork(e);
  auto* n = dynamic_cast<Network*>(e.ads);
  if (!n) throw AdsError("the engine's ad network is not the test ad network");
  return *n;
}

}  // namespace detail

// ---------------------------------------------------------------- SDK calls

using detail::fire;
using detail::networkOf;

// Keeps only a weak pointer to the network, so an ad the game still holds does not prolong the
// network's life.
Ad::Ad(Engine& e, const char* placement, std::string unitId)
    : net_(networkOf(e).shared_from_this()), placement_(placement), unitId_(std::move(unitId)) {}

// The returned pointer keeps the network alive for the length of the SDK call; if it is already
// gone this throws AdsError.
std::shared_ptr<detail::Network> Ad::network() const {
  auto n = net_.lock();
  if (!n) throw AdsError("the ad network of this ad is gone");
  return n;
}

void initialize(Engine& e, std::function<void(const InitializationStatus&)> onComplete) {
  auto& n = networkOf(e);
  e.trace().emit({"ad", "sdk init", {{"placement", std::string("sdk")}, {"what", std::string("init")}}});
  // Completion is delivered by a later frame(), so onComplete does not run inside initialize(). An
  // empty callback is accepted.
  n.post(0, [&e, onComplete = std::move(onComplete)] {
    if (onComplete) e.guard("MobileAds", "initialize", [&] { onComplete(InitializationStatus{}); });
  });
}

void addAppStateChangedListener(Engine& e, std::function<void(AppState)> listener) {
  networkOf(e).addAppStateListener(std::move(listener));
}

// --- banners

BannerView::BannerView(Engine& e, const std::string& unitId, AdSize size, AdPosition position)
    : Ad(e, "banner", unitId), size_(size), position_(position) {}

std::shared_ptr<BannerView> BannerView::create(Engine& e, const std::string& unitId, AdSize size,
                                               AdPosition position) {
  std::shared_ptr<BannerView> b(new BannerView(e, unitId, size, position));
  // Listed with the network so that banners() and clickBanner() can find it; the pointer returned
  // here is what keeps it alive between loads.
  networkOf(e).addBanner(b);
  return b;
}

void BannerView::loadAd(const AdRequest&) {
  if (destroyed()) return;
  auto n = network();
  // The load callback holds this pointer, so the banner and its event handlers outlast the
  // latency.
  auto self = std::static_pointer_cast<BannerView>(shared_from_this());
  Engine* e = &n->engine;
  n->startLoad(self, [self, e](const AdError* err) {
    // Set before the events fire, so a handler already sees the new state. A failed reload clears
    // it, and the banner stops counting as having an ad.
    self->loaded_ = !err;
    if (err) fire(*e, "BannerView", "onAdFailedToLoad", self->onAdFailedToLoad, *err);
    else fire(*e, "BannerView", "onAdLoaded", self->onAdLoaded);
  });
}

void BannerView::show() {
  if (destroyed()) return;
  auto n = network();
  n->raiseIfError(*this, "show");
  // Visibility is separate from loading: a banner may be shown before its ad arrives, but
  // clickBanner() wants both.
  visible_ = true;
  n->trace(*this, "show");
}

void BannerView::hide() {
  if (destroyed()) return;
  auto n = network();
  n->raiseIfError(*this, "hide");
  visible_ = false;
  n->trace(*this, "hide");
}

void BannerView::destroy() {
  if (destroyed()) return;
  // Set first, so a second destroy() returns early and a load still waiting is dropped.
  status_ = Status::Destroyed;
  visible_ = false;
  // Locks the weak pointer directly instead of calling network(), so destroying a banner after the
  // network is gone does not throw.
  if (auto n = net_.lock()) n->trace(*this, "destroy");
}

// --- interstitials

InterstitialAd::InterstitialAd(Engine& e, const std::string& unitId) : Ad(e, "interstitial", unitId) {}

std::shared_ptr<InterstitialAd> InterstitialAd::create(Engine& e, const std::string& unitId) {
  return std::shared_ptr<InterstitialAd>(new InterstitialAd(e, unitId));
}

void InterstitialAd::loadAd(const AdRequest&) {
  auto n = network();
  auto self = std::static_pointer_cast<InterstitialAd>(shared_from_this());
  Engine* e = &n->engine;
  n->startLoad(self, [self, e](const AdError* err) {
    if (err) fire(*e, "InterstitialAd", "onAdFailedToLoad", self->onAdFailedToLoad, *err);
    else fire(*e, "InterstitialAd", "onAdLoaded", self->onAdLoaded);
  });
}

void InterstitialAd::show() {
  auto n = network();
  auto self = std::static_pointer_cast<InterstitialAd>(shared_from_this());
  Engine& e = n->engine;
  // The two nulls are failure and reward: a refused show is only traced, and with no reward the ad
  // runs its full time even when the viewer is set not to earn.
  n->showFullScreen(self, {[self, &e] { fire(e, "InterstitialAd", "onAdOpening", self->onAdOpening); },
                           nullptr, nullptr,
                           [self, &e] { fire(e, "InterstitialAd", "onAdClosed", self->onAdClosed); }});
}

// --- rewarded ads

RewardedAd::RewardedAd(Engine& e, const std::string& unitId) : Ad(e, "rewarded", unitId) {}

std::shared_ptr<RewardedAd> RewardedAd::create(Engine& e, const std::string& unitId) {
  return std::shared_ptr<RewardedAd>(new RewardedAd(e, unitId));
}

void RewardedAd::loadAd(const AdRequest&) {
  auto n = network();
  auto self = std::static_pointer_cast<RewardedAd>(shared_from_this());
  Engine* e = &n->engine;
  n->startLoad(self, [self, e](const AdError* err) {
    if (err) fire(*e, "RewardedAd", "onAdFailedToLoad", self->onAdFailedToLoad, *err);
    else fire(*e, "RewardedAd", "onAdLoaded", self->onAdLoaded);
  });
}

void RewardedAd::show() {
  auto n = network();
  auto self = std::static_pointer_cast<RewardedAd>(shared_from_this());
  Engine& e = n->engine;
  // On a full view the events come as opening, earned reward, closed; after a skip the reward is
  // left out, and a refused show brings only the failure event.
  n->showFullScreen(
      self, {[self, &e] { fire(e, "RewardedAd", "onAdOpening", self->onAdOpening); },
             [self, &e](const AdError& err) { fire(e, "RewardedAd", "onAdFailedToShow", self->onAdFailedToShow, err); },
             [self, &e] { fire(e, "RewardedAd", "onUserEarnedReward", self->onUserEarnedReward, Reward{}); },
             [self, &e] { fire(e, "RewardedAd", "onAdClosed", self->onAdClosed); }});
}

// --- rewarded interstitials

RewardedInterstitialAd::RewardedInterstitialAd(Engine& e, const std::string& unitId)
    : Ad(e, "rewarded-interstitial", unitId) {}

// Static, because the game gets the ad only through the callback. The queued function holds the
// sole reference until then, so an ad that the callback does not keep is released.
void RewardedInterstitialAd::load(Engine& e, const std::string& unitId, const AdRequest&, LoadCallback done) {
  auto& n = networkOf(e);
  std::shared_ptr<RewardedInterstitialAd> ad(new RewardedInterstitialAd(e, unitId));
  n.startLoad(ad, [ad, &e, done = std::move(done)](const AdError* err) {
    if (!done) return;
    // The callback gets either an ad and a null error, or a null ad and the error.
    e.guard("RewardedInterstitialAd", "load", [&] { done(err ? nullptr : ad, err); });
  });
}

void RewardedInterstitialAd::show(std::function<void(const Reward&)> onUserEarnedReward) {
  auto n = network();
  auto self = std::static_pointer_cast<RewardedInterstitialAd>(shared_from_this());
  Engine& e = n->engine;
  const char* cls = "RewardedInterstitialAd";
  n->showFullScreen(
      self, {[self, &e, cls] {
               // Both events belong to one delivery, so the paid event follows presentation in the
               // same frame.
               fire(e, cls, "onAdDidPresentFullScreenContent", self->onAdDidPresentFullScreenContent);
               fire(e, cls, "onPaidEvent", self->onPaidEvent, AdValue{});
             },
             [self, &e, cls](const AdError& err) {
               fire(e, cls, "onAdFailedToPresentFullScreenContent", self->onAdFailedToPresentFullScreenContent, err);
             },
             [cb = std::move(onUserEarnedReward), &e, cls] {
               // The reward callback belongs to this one show() and may be empty; it runs only if
               // the ad reaches its full time.
               if (cb) e.guard(cls, "userEarnedReward", [&] { cb(Reward{}); });
             },
             [self, &e, cls] {
               fire(e, cls, "onAdDidDismissFullScreenContent", self->onAdDidDismissFullScreenContent);
             }});
}

// --- app-open ads

AppOpenAd::AppOpenAd(Engine& e, const std::string& unitId, ScreenOrientation orientation)
    : Ad(e, "app-open", unitId), orientation_(orientation) {}

void AppOpenAd::load(Engine& e, const std::string& unitId, ScreenOrientation orientation, const AdRequest&,
                     LoadCallback done) {
  auto& n = networkOf(e);
  std::shared_ptr<AppOpenAd> ad(new AppOpenAd(e, unitId, orientation));
  // Answered as for rewarded interstitials: the lambda holds the ad through the latency, and on
  // failure the callback gets null and the error.
  n.startLoad(ad, [ad, &e, done = std::move(done)](const AdError* err) {
    if (!done) return;
    e.guard("AppOpenAd", "load", [&] { done(err ? nullptr : ad, err); });
  });
}

void AppOpenAd::show() {
  auto n = network();
  auto self = std::static_pointer_cast<AppOpenAd>(shared_from_this());
  Engine& e = n->engine;
  const char* cls = "AppOpenAd";
  // Three events are fired in order from one delivery: presented, impression, paid. There is no
  // reward, so only closeFullScreen() can end the ad early.
  n->showFullScreen(
      self, {[self, &e, cls] {
               fire(e, cls, "onAdDidPresentFullScreenContent", self->onAdDidPresentFullScreenContent);
               fire(e, cls, "onAdDidRecordImpression", self->onAdDidRecordImpression);
               fire(e, cls, "onPaidEvent", self->onPaidEvent, AdValue{});
             },
             [self, &e, cls](const AdError& err) {
               fire(e, cls, "onAdFailedToPresentFullScreenContent", self->onAdFailedToPresentFullScreenContent, err);
             },
             nullptr,
             [self, &e, cls] {
               fire(e, cls, "onAdDidDismissFullScreenContent", self->onAdDidDismissFullScreenContent);
             }});
}

// ---------------------------------------------------------------- unit ids file

AdUnitIds readAdUnitIds(Engine& e) {
  return readAdUnitIdsFile(networkOf(e).contentDir + "/ad_ids.json", e);
}

// Problems go to the log and reading goes on where it can. An unreadable, malformed or non-object
// file returns the default ids; a bad field leaves its own default and the other fields are still
// read.
AdUnitIds readAdUnitIdsFile(const std::string& file, Engine& e) {
  AdUnitIds ids;
  auto bad = [&](const std::string& what) { e.log().error("Ad unit ids " + file + ": " + what); };
  std::string text, why;
  if (!readRegularFile(file, text, why)) {
    bad("cannot be read (" + why + "); every ad unit id is empty");
    return ids;
  }
  nlohmann::json j;
  try {
    j = nlohmann::json::parse(text);
  } catch (const nlohmann::json::parse_error& err) {
    bad(std::string(err.what()) + "; every ad unit id is empty");
    return ids;
  }
  if (!j.is_object()) {
    bad("must hold one object; every ad unit id is empty");
    return ids;
  }
  // The index in this list is the position value: "BottomLeft" is stored as 4. Reordering it would
  // change what existing files mean.
  static const char* const positions[] = {"Top", "Bottom", "TopLeft", "TopRight", "BottomLeft", "BottomRight",
                                          "Center"};
  // Writes out only for a string, so a value of another type keeps the default.
  auto str = [&](const std::string& key, const nlohmann::json& v, std::string& out) {
    if (v.is_string()) out = v.get<std::string>();
    else bad("field '" + key + "' must be a string");
  };
  auto pos = [&](const std::string& key, const nlohmann::json& v, int& out) {
    // Accepts the number itself or, below, its name, matched with exact case. Others, such as 7 or
    // "top", are logged and leave the default in place.
    if (v.is_number_integer() && v.get<int>() >= 0 && v.get<int>() <= 6) {
      out = v.get<int>();
      return;
    }
    if (v.is_string())
      for (int i = 0; i < 7; ++i)
        if (v.get<std::string>() == positions[i]) {
          out = i;
          return;
        }
    bad("field '" + key + "' must be a position 0 to 6 or one of Top, Bottom, TopLeft, TopRight, "
        "BottomLeft, BottomRight, Center");
  };
  for (auto& [key, v] : j.items()) {
    // Keys are compared exactly, with their odd spellings and capitals; one that differs ends up
    // as an unknown field.
    if (key == "AppId") str(key, v, ids.appId);
    else if (key == "bannerOneID") str(key, v, ids.bannerOneId);
    else if (key == "bannerTwoID") str(key, v, ids.bannerTwoId);
    else if (key == "appOpenID") str(key, v, ids.appOpenId);
    else if (key == "rewardedID") str(key, v, ids.rewardedId);
    else if (key == "rewardedInterstitialID") str(key, v, ids.rewardedInterstitialId);
    else if (key == "centerTopBannerPosition") pos(key, v, ids.centerTopBannerPosition);
    else if (key == "largeBannerBottomLeftPosition") pos(key, v, ids.largeBannerBottomLeftPosition);
    else if (key == "interstitalIDs") {
      if (!v.is_array()) {
        bad("field 'interstitalIDs' must be an array of strings");
        continue;
      }
      for (size_t i = 0; i < v.size(); ++i) {
        std::string s;
        str("interstitalIDs[" + std::to_string(i) + "]", v[i], s);
        // A wrong element is logged but still added as an empty string, so later ids keep their
        // index: ["a", 5, "b"] gives "a", "", "b".
        ids.interstitialIds.push_back(s);
      }
    } else {
      bad("unknown field '" + key + "'");
    }
  }
  return ids;
}

}  // namespace ads

// ---------------------------------------------------------------- install

AdNetwork& installTestAdNetwork(Engine& e) {
  // A repeated call must return here, or a second listener and frame hook would be added and the
  // ads already made would belong to the older network.
  if (auto* n = dynamic_cast<ads::detail::Network*>(e.ads)) return *n;
  auto net = std::make_shared<ads::detail::Network>(e);
  // The device listener holds a weak pointer, so it does not share ownership with the frame hook
  // and does nothing once the network is gone.
  std::weak_ptr<ads::detail::Network> weak = net;
  e.device().addAppStateListener([weak](bool foreground) {
    if (auto n = weak.lock()) n->appStateChanged(foreground);
  });
  // The frame hook owns the network, so it lives exactly as long as the engine.
  e.addFrameHook([net] { net->frame(); });
  // A plain pointer without ownership; it stays valid because the hook added above holds the
  // shared one.
  e.ads = net.get();
  return *net;
}

}  // namespace farm
