#include "platform/store/browser_store.h"

#include <cerrno>
#include <cstdlib>
#include <limits>
#include <set>

#include <nlohmann/json.hpp>

#include "platform/core/log.h"

namespace farm {

namespace {

// "-12" and "7" are integers; "", "1.5", "12abc" and anything past 32 bits are not.
bool parseInt(const std::string& text, int& out) {
  if (text.empty()) return false;
  // strtoll sets errno on overflow but does not clear it on success, so an old error would reject
  // a good number.
  errno = 0;
  char* end = nullptr;
  long long v = std::strtoll(text.c_str(), &end, 10);
  if (errno || *end || end == text.c_str() || text[0] == ' ' || text[0] == '+') return false;
  // 3000000000 fits a long long but not an int, so it is refused here, not cut short by the cast.
  if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return false;
  out = static_cast<int>(v);
  return true;
}

// A JSON string's text, or nothing when it does not decode.
std::optional<std::string> jsonText(const std::string& json) {
  nlohmann::json j = nlohmann::json::parse(json, nullptr, false);
  if (!j.is_string()) return std::nullopt;
  return j.get<std::string>();
}

class BrowserStore final : public Store {
 public:
  BrowserStore(std::unique_ptr<StorageArea> area, std::string prefix, Log& log)
      : area_(std::move(area)), prefix_(std::move(prefix)), log_(log) {}

  std::map<std::string, int> all() override {
    std::map<std::string, int> out;
    if (!list(out)) throw StoreError("Store: the browser refused to list what it keeps");
    return out;
  }
  // What is kept now, each odd item said once; false when storage is refused.
  bool list(std::map<std::string, int>& out) {
    std::map<std::string, std::string> items;
    std::vector<std::string> unreadable;
    if (!area_->items(prefix_, items, unreadable)) return false;
    for (const std::string& name : unreadable)
      if (reportedNames_.insert(name).second)
        log_.error("Store: the item '" + name + "' has a name that is not text; it is left as it is");
    for (const auto& [name, text] : items)
      if (name.compare(0, prefix_.size(), prefix_) == 0) {
        const std::string key = name.substr(prefix_.size());
        out[key] = value(key, text);
      }
    return true;
  }
  // A set either is kept or throws.
  bool durable() const override { return true; }

 protected:
  std::optional<int> read(const std::string& key) override {
    std::optional<std::string> text;
    if (!area_->item(prefix_ + key, text)) throw StoreError("Store: the browser refused to read '" + key + "'");
    if (!text) return std::nullopt;
    return value(key, *text);
  }
  void write(const std::string& key, int value) override {
    if (!area_->setItem(prefix_ + key, std::to_string(value)))
      throw StoreError("Store: the browser cannot keep " + key + "=" + std::to_string(value) +
                       " (its storage is full or turned off)");
    reported_.erase(key);  // the game's own value replaced the odd one
  }

 private:
  // An item that is not an integer reads as 0, said once until the game writes it.
  int value(const std::string& key, const std::string& text) {
    int v = 0;
    if (parseInt(text, v)) return v;
    auto it = reported_.find(key);
    if (it == reported_.end() || it->second != text) {
      reported_[key] = text;
      log_.error("Store: '" + key + "' holds '" + text + "', which is not an integer; it reads as 0");
    }
    return 0;
  }

  std::unique_ptr<StorageArea> area_;
  std::string prefix_;
  Log& log_;
  std::map<std::string, std::string> reported_;  // key -> the odd text already said
  std::set<std::string> reportedNames_;
};

}  // namespace

std::unique_ptr<Store> openBrowserStore(std::unique_ptr<StorageArea> area, const std::string& prefix, Log& log) {
  // What is kept is read first, before anything is written: its odd items
  // are said now, and a full quota stops new writes, not the old progress.
  auto store = std::make_unique<BrowserStore>(std::move(area), prefix, log);
  std::map<std::string, int> kept;
  if (store->list(kept)) return store;
  log.error("Store: the browser refuses local storage (private mode or turned off); progress will not be kept "
            "after this page closes");
  return std::make_unique<MemoryStore>();
}

void decodeItemList(const std::string& text, std::map<std::string, std::string>& out,
                    std::vector<std::string>& unreadable) {
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    const size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    const std::string name = line.substr(0, tab);
    if (std::optional<std::string> n = jsonText(name)) out[*n] = decodeItemValue(line.substr(tab + 1));
    else unreadable.push_back(name.size() >= 2 ? name.substr(1, name.size() - 2) : name);
  }
}

std::string decodeItemValue(const std::string& json) { return jsonText(json).value_or(json); }

}  // namespace farm
