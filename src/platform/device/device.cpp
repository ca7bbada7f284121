/*
 * Opens addresses, passes on quit requests and foreground changes, and draws random numbers. An
 * address must pass one of two checks, shipped page or web scheme; otherwise it is logged and
 * refused before anything is traced or opened. Both random overloads draw from one generator, so
 * after a given seed the results depend on the order of calls.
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

// "pages/" and a plain file name of lower-case letters, digits and dashes
// ending in ".html": nothing that leaves the game's own pages.
static bool isShippedPage(const std::string& url) {
  const std::string head = "pages/", tail = ".html";
  // The length test comes first so the subtraction below cannot wrap. It also refuses an empty
  // name: "pages/.html" is exactly 6 + 5 characters.
  if (url.size() <= head.size() + tail.size() || url.compare(0, head.size(), head) != 0 ||
      url.compare(url.size() - tail.size(), tail.size(), tail) != 0)
    return false;
  for (size_t i = head.size(); i < url.size() - tail.size(); ++i) {
    const char c = url[i];
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
  }
  return true;
}

bool Device::openURL(const std::string& url) {
  const bool shipped = isShippedPage(url);
  if (!shipped && !hasWebScheme(url)) {
    engine_.log().error("Device.openURL: refused '" + url +
                        "': only http and https addresses and the game's own pages open");
    return false;
  }
  engine_.trace().emit({"url", url, {}});
  if (urlOpener) urlOpener(shipped ? pagesBase + url : url);
  return true;
}

void Device::quit() {
  engine_.trace().emit({"quit", "quit", {}});
  engine_.requestQuit();
}

void Device::setAppForeground(bool foreground) {
  // Listeners hear changes only; repeating the current state does nothing.
  if (foreground == foreground_) return;
  foreground_ = foreground;
  for (size_t i = 0; i < appListeners_.size(); ++i) {
    auto& l = appListeners_[i];
    engine_.guard("Device", foreground ? "appForeground" : "appBackground", [&] { l(foreground); });
  }
}

int Device::randomRange(int minInclusive, int maxExclusive) {
  if (maxExclusive <= minInclusive) return minInclusive;
  // The distribution includes both ends, hence the minus one: (0, 3) yields 0, 1 or 2.
  std::uniform_int_distribution<int> d(minInclusive, maxExclusive - 1);
  return d(rng_);
}

float Device::randomRange(float min, float max) {
  if (max <= min) return min;
  std::uniform_real_distribution<float> d(min, max);
  return d(rng_);
}

}  // namespace farm
