// The analytics SDK stand-in: events go to the trace and, with a data
// directory, are appended to analytics.jsonl there; the dependency check runs
// on a worker thread and its completion is handed to the game by the frame hook.
#include "platform/analytics_sdk/analytics.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <future>
#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/analytics_sdk/analytics_service.h"
#include "platform/core/engine.h"
#include "platform/core/files.h"

namespace farm {
namespace analytics {

const char* dependencyStatusName(DependencyStatus s) {
  switch (s) {
    case DependencyStatus::Available: return "Available";
    case DependencyStatus::UnavailableDisabled: return "UnavailableDisabled";
    case DependencyStatus::UnavailableInvalid: return "UnavailableInvalid";
    case DependencyStatus::UnavailableMissing: return "UnavailableMissing";
    case DependencyStatus::UnavailablePermission: return "UnavailablePermission";
    case DependencyStatus::UnavailableUpdaterequired: return "UnavailableUpdaterequired";
    case DependencyStatus::UnavailableUpdating: return "UnavailableUpdating";
    case DependencyStatus::UnavailableOther: return "UnavailableOther";
  }
  return "UnavailableOther";
}

namespace {

// Frames between a dependency check's start and its completion reaching the game.
constexpr uint64_t kCheckFrames = 2;

// A web page starts no threads: there the check runs on the main thread when
// its completion is handed over, at the same frame as on a worker.
#ifdef __EMSCRIPTEN__
constexpr std::launch kCheckLaunch = std::launch::deferred;
#else
constexpr std::launch kCheckLaunch = std::launch::async;
#endif

bool validEventName(const std::string& n) {
  if (n.empty() || n.size() > 40) return false;
  if (!std::isalpha(static_cast<unsigned char>(n[0]))) return false;
  for (unsigned char c : n)
    if (!std::isalnum(c) && c != '_') return false;
  return true;
}

// Opens the log for appending. Only a plain file of its own (or none yet)
// will do: a pipe in its place would hold the open, or each write, for ever,
// and through a link the lines would land in another file (the store). -1
// when it cannot be had.
int openLog(const std::string& file) {
  std::string kind, why;
  return openOwnFile(file, O_WRONLY | O_APPEND | O_CREAT, kind, why);
}

// Appends one line in a single write; false when the log cannot take it.
bool appendLine(const std::string& file, const std::string& line) {
  int fd = openLog(file);
  if (fd < 0) return false;
  const bool ok = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  return ::close(fd) == 0 && ok;
}

// What the SDK needs: a log file it can append to (none without a data directory).
DependencyStatus checkLogFile(const std::string& file) {
  if (file.empty()) return DependencyStatus::Available;
  std::error_code ec;
  auto dir = std::filesystem::path(file).parent_path();
  if (!dir.empty() && !std::filesystem::is_directory(dir, ec)) return DependencyStatus::UnavailableMissing;
  int fd = openLog(file);
  if (fd < 0) return DependencyStatus::UnavailablePermission;
  ::close(fd);
  return DependencyStatus::Available;
}

class StandIn final : public AnalyticsService {
 public:
  StandIn(Engine& e, std::string file) : engine_(e), file_(std::move(file)) {}
  ~StandIn() override {
    for (auto& c : checks_)
      if (c.result.valid()) c.result.wait();
  }

  void setFailing(bool failing) override { failing_ = failing; }
  int eventCount() const override { return count_; }

  void startCheck(std::function<void(DependencyStatus)> done) {
    Check c;
    c.deliverFrame = engine_.frameCount() + kCheckFrames;
    c.done = std::move(done);
    c.result = std::async(kCheckLaunch, [file = file_] { return checkLogFile(file); });
    checks_.push_back(std::move(c));
  }

  void send(const std::string& name) {
    if (failing_) throw AnalyticsError("analytics: sending '" + name + "' failed (the service is set to fail)");
    if (!validEventName(name))
      throw AnalyticsError("analytics: '" + name +
                           "' is not an event name (1 to 40 letters, digits or underscores, from a letter)");
    if (!file_.empty()) {
      char t[32];
      std::snprintf(t, sizeof t, "%.3f", engine_.realTime());
      const std::string line = std::string("{\"t\":") + t + ",\"frame\":" + std::to_string(engine_.frameCount()) +
                               ",\"event\":" + nlohmann::json(name).dump() + "}\n";
      if (!appendLine(file_, line)) throw AnalyticsError("analytics: cannot append to " + file_);
    }
    ++count_;
    engine_.trace().emit({"analytics", name, {{"event", name}}});
  }

  // The frame hook: completions whose frame has come, in the order started.
  void frame() {
    for (size_t i = 0; i < checks_.size();) {
      if (engine_.frameCount() < checks_[i].deliverFrame) {
        ++i;
        continue;
      }
      Check c = std::move(checks_[i]);
      checks_.erase(checks_.begin() + static_cast<long>(i));
      DependencyStatus s = c.result.get();  // waits for a slow worker: the frame stays fixed
      if (c.done) engine_.guard("AnalyticsSdk", "checkAndFixDependencies", [&] { c.done(s); });
    }
  }

 private:
  struct Check {
    uint64_t deliverFrame = 0;
    std::future<DependencyStatus> result;
    std::function<void(DependencyStatus)> done;
  };
  Engine& engine_;
  std::string file_;
  bool failing_ = false;
  int count_ = 0;
  std::vector<Check> checks_;
};

StandIn& standInOf(Engine& e) {
  if (!e.analytics) installAnalytics(e, "");
  auto* s = dynamic_cast<StandIn*>(e.analytics);
  if (!s) throw AnalyticsError("the engine's analytics service is not the stand-in");
  return *s;
}

}  // namespace

void checkAndFixDependenciesAsync(Engine& e, std::function<void(DependencyStatus)> onComplete) {
  standInOf(e).startCheck(std::move(onComplete));
}

void logEvent(Engine& e, const std::string& name) { standInOf(e).send(name); }

}  // namespace analytics

AnalyticsService& installAnalytics(Engine& e, const std::string& dataDir) {
  if (auto* s = dynamic_cast<analytics::StandIn*>(e.analytics)) return *s;
  std::string file = dataDir.empty() ? "" : (std::filesystem::path(dataDir) / "analytics.jsonl").string();
  auto s = std::make_shared<analytics::StandIn>(e, file);
  // The frame hook owns the stand-in, so it lives exactly as long as the engine.
  e.addFrameHook([s] { s->frame(); });
  e.analytics = s.get();
  return *s;
}

}  // namespace farm
