/*
 * Carries out app-level requests and reports them through the engine. openURL and quit emit a
 * trace event before acting, and app state changes reach the listeners through the engine's guard.
 * Both randomRange overloads draw from one seeded generator, so the order of calls affects the
 * results.
 */
#include "platform/device/device.h"

#include "platform/core/engine.h"

namespace farm {

Device::Device(Engine& e) : engine_(e) {}

static bool hasWebScheme(const std::string& url) {
  auto starts = [&](const char* p) {
    std::string s(p);
    if (url.size() <= s.size()) return false;
    for (size_t i = 0; i < s.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(url[i])) != s[i]) return false;
    return true;
  };
  if (!starts("http://") && !starts("https://")) return false;
  for (unsigned char c : url)
    if (c < 0x21 || c == 0x7f) return false;  // no spaces or control characters
  return true;
}

bool Device::openURL(const std::string& url) {
  if (!hasWebScheme(url)) {
    engine_.log().error("Device.openURL: refused '" + url + "': only http and https addresses open");
    return false;
  }
  engine_.trace().emit({"url", url, {}});
  // Without an opener the address is only traced, and the call still returns true.
  if (urlOpener) urlOpener(url);
  return true;
}

void Device::quit() {
  engine_.trace().emit({"quit", "quit", {}});
  engine_.requestQuit();
}

void Device::setAppForeground(bool foreground) {
  if (foreground == foreground_) return;
  // Stored first, so a listener that asks appForeground() sees the new state.
  foreground_ = foreground;
  for (size_t i = 0; i < appListeners_.size(); ++i) {
    auto& l = appListeners_[i];
    engine_.guard("Device", foreground ? "appForeground" : "appBackground", [&] { l(foreground); });
  }
}

int Device::randomRange(int minInclusive, int maxExclusive) {
  if (maxExclusive <= minInclusive) return minInclusive;
  // The distribution includes both ends, hence the - 1: (0, 3) draws 0, 1 or 2.
  std::uniform_int_distribution<int> d(minInclusive, maxExclusive - 1);
  return d(rng_);
}

float Device::randomRange(float min, float max) {
  if (max <= min) return min;
  std::uniform_real_distribution<float> d(min, max);
  return d(rng_);
}

}  // namespace farm
