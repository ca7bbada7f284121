// Device and app services: reachability, memory size, screen sleep, opening
// a web address, quitting, and the seeded random generator.
#pragma once
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace farm {

class Engine;

class Device {
 public:
  explicit Device(Engine& e);
  // Network reachability (default true).
  bool reachable = true;
  // System memory size in MB (default 4096).
  int systemMemoryMB = 4096;
  static constexpr int kNeverSleep = -1;
  // Screen sleep timeout in seconds, or kNeverSleep (default 30).
  int sleepTimeout = 30;
  // Opens http and https addresses, and the pages shipped with the game
  // ("pages/NAME.html", read from `pagesBase`), never through a shell.
  // Traced as "url" as given; returns false (with a log line) for any other
  // address.
  bool openURL(const std::string& url);
  // Where the shipped pages are: the content folder's as a file address on
  // the desktop; empty in the browser, where they sit beside the page.
  std::string pagesBase;
  // Asks the app to quit (traced as "quit").
  void quit();
  // Integer in [minInclusive, maxExclusive); minInclusive when the range is empty.
  int randomRange(int minInclusive, int maxExclusive);
  // Float in [min, max].
  float randomRange(float min, float max);
  void seed(uint32_t s) { rng_.seed(s); }
  // The player has keys to drive with (the desktop window sets it; default false).
  bool keyboard = false;
  // How the windowed app opens an address (the frontend sets it).
  std::function<void(const std::string&)> urlOpener;
  // The app's foreground notifications: listeners get true on a return to the
  // foreground, false when the app goes to the background.
  void addAppStateListener(std::function<void(bool foreground)> f) { appListeners_.push_back(std::move(f)); }
  void setAppForeground(bool foreground);
  bool appForeground() const { return foreground_; }

 private:
  Engine& engine_;
  std::mt19937 rng_{1};
  std::vector<std::function<void(bool)>> appListeners_;
  bool foreground_ = true;
};

}  // namespace farm
