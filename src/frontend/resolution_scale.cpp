#include "frontend/resolution_scale.h"

#include <algorithm>
#include <cmath>

namespace farm {

void ResolutionScale::setFixed(float scale) {
  adaptive_ = false;
  fixed_ = std::clamp(scale, kFloor, 1.0f);
}

void ResolutionScale::setAdaptive() {
  adaptive_ = true;
  level_ = kLevels - 1;
  recent_.clear();
  tryingHigher_ = false;
  wait_ = 0;
  nextWait_ = 1;
  cameDownFrom_ = -1;
  downWait_ = 0;
  nextDownWait_ = 1;
  overMs_ = -1;
}

void ResolutionScale::measured(float gpuMs, float drawnAt, float intervalMs) {
  if (!adaptive_ || !(gpuMs >= 0) || !(intervalMs > 0)) return;
  const float now = levelScale(level_);
  if (std::fabs(drawnAt - now) > 1e-4f) return;  // drawn before the last change
  const int was = level_;
  recent_.push_back(gpuMs);
  if (recent_.size() < kFrames) return;
  // The median of the frames since the change: one stall moves nothing.
  std::vector<float> v(recent_);
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
  const float median = v[v.size() / 2];
  recent_.clear();
  // The time taken to go mostly with the pixels drawn: the square of the
  // linear scale. That overstates what a higher scale costs (some of the
  // work is per shape), which only makes the way up careful.
  auto predicted = [&](int level) {
    const float k = levelScale(level) / now;
    return median * k * k;
  };
  int to = level_;
  // A way down that saved too little: back to where it came from, and the
  // next try down waits twice as long.
  const bool paid = cameDownFrom_ < 0 || median < kPaid * cameDownMs_;
  const int from = cameDownFrom_;
  cameDownFrom_ = -1;
  if (!paid) {
    nextDownWait_ = std::min(2 * nextDownWait_, kMaxWait);
    downWait_ = nextDownWait_;
    level_ = from;
    overMs_ = -1;
    return;
  }
  if (from >= 0) nextDownWait_ = 1;
  if (median > kOver * intervalMs) {
    if (downWait_ > 0) {
      --downWait_;
      return;
    }
    // A try up that did not hold: the next one waits twice as long.
    if (tryingHigher_) {
      nextWait_ = std::min(2 * nextWait_, kMaxWait);
      wait_ = nextWait_;
    }
    // A level not just tried comes down on a second judging over the
    // budget, judged later by the better of the two: the frames of a start
    // or a scene's first moments are slower than the level is.
    float overMs = median;
    if (!tryingHigher_) {
      if (overMs_ < 0) {
        overMs_ = median;
        return;
      }
      overMs = std::min(overMs_, median);
    }
    tryingHigher_ = false;
    while (to > 0 && predicted(to) > kOver * intervalMs) --to;
    if (to < level_) {
      cameDownFrom_ = level_;
      cameDownMs_ = overMs;
    }
  } else {
    if (tryingHigher_) nextWait_ = 1;  // it held
    tryingHigher_ = false;
    if (median < kRoom * intervalMs && to < kLevels - 1) {
      if (wait_ > 0) {
        --wait_;
      } else {
        // At least a level up, more where the pixels' share says it fits.
        ++to;
        while (to < kLevels - 1 && predicted(to + 1) < kRoom * intervalMs) ++to;
        tryingHigher_ = true;
      }
    }
  }
  level_ = to;
  if (level_ != was || median <= kOver * intervalMs) overMs_ = -1;
}

}  // namespace farm
