/*
 * Keeps named integers in a map that answers every read, and passes writes on to browser storage
 * until one is refused. openBrowserStore lists the prefixed items once, parses them and hands the
 * values to BrowserStore. If the listing itself is refused, the run gets a memory store instead.
 */
#include "platform/store/browser_store.h"

#include <cerrno>
#include <cstdlib>
#include <limits>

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

class BrowserStore final : public Store {
 public:
  BrowserStore(std::unique_ptr<StorageArea> area, std::string prefix, Log& log,
               std::map<std::string, int> values)
      : area_(std::move(area)), prefix_(std::move(prefix)), log_(log), values_(std::move(values)) {}

  std::map<std::string, int> all() override { return values_; }
  bool durable() const override { return kept_; }

 protected:
  std::optional<int> read(const std::string& key) override {
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
  }
  void write(const std::string& key, int value) override {
    // The map changes first, so a value that storage refuses still counts for this run.
    values_[key] = value;
    if (!kept_) return;
    if (!area_->setItem(prefix_ + key, std::to_string(value))) {
      kept_ = false;  // from here on the run plays from memory
      log_.error("Store: the browser refused to keep '" + key +
                 "' (storage full or turned off); progress will not be kept after this page closes");
    }
  }

 private:
  std::unique_ptr<StorageArea> area_;
  std::string prefix_;
  Log& log_;
  std::map<std::string, int> values_;
  // Goes false once and stays so, which limits a full storage to one error line.
  bool kept_ = true;
};

}  // namespace

std::unique_ptr<Store> openBrowserStore(std::unique_ptr<StorageArea> area, const std::string& prefix, Log& log) {
  const std::string p = prefix + "/";
  std::map<std::string, std::string> items;
  if (!area->items(p, items)) {
    log.error("Store: the browser refuses local storage (private mode or turned off); progress will not be kept "
              "after this page closes");
    return std::make_unique<MemoryStore>();
  }
  std::map<std::string, int> values;
  for (const auto& [name, text] : items) {
    // With prefix "farm", p is "farm/" and "farm/coins" becomes the key "coins".
    std::string key = name.substr(p.size());
    int v = 0;
    if (parseInt(text, v)) values[key] = v;
    else log.error("Store: '" + key + "' holds '" + text + "', which is not an integer; it reads as 0");
  }
  return std::make_unique<BrowserStore>(std::move(area), p, log, std::move(values));
}

}  // namespace farm
