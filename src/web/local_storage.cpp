// The web shell's store: the browser store on the page's local storage, in
// place of the desktop's SQLite file. The data folder's name is the prefix of
// the items ("farm/coins"), so a scenario run keeps a store of its own.
#include <emscripten.h>

#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/core/log.h"
#include "platform/store/browser_store.h"
#include "platform/store/store.h"

namespace farm {

namespace {

// Every item under the prefix as one JSON object, or null when storage is
// refused (private mode, turned off): a probe write tells.
EM_JS(char*, page_storage_items, (const char* prefix), {
  try {
    var p = UTF8ToString(prefix);
    var s = window.localStorage;
    var probe = p + "\u0001probe";
    s.setItem(probe, "1");
    s.removeItem(probe);
    var items = {};
    for (var i = 0; i < s.length; i++) {
      var k = s.key(i);
      if (k !== null && k.startsWith(p)) items[k] = s.getItem(k);
    }
    var out = JSON.stringify(items);
    var n = lengthBytesUTF8(out) + 1;
    var buf = _malloc(n);
    stringToUTF8(out, buf, n);
    return buf;
  } catch (e) {
    return 0;
  }
});

EM_JS(int, page_storage_set, (const char* name, const char* value), {
  try {
    window.localStorage.setItem(UTF8ToString(name), UTF8ToString(value));
    return 1;
  } catch (e) {
    return 0;
  }
});

class PageStorage final : public StorageArea {
 public:
  bool items(const std::string& prefix, std::map<std::string, std::string>& out) override {
    char* raw = page_storage_items(prefix.c_str());
    if (!raw) return false;
    nlohmann::json j = nlohmann::json::parse(raw, nullptr, false);
    std::free(raw);
    if (!j.is_object()) return false;
    for (auto it = j.begin(); it != j.end(); ++it)
      if (it.value().is_string()) out[it.key()] = it.value().get<std::string>();
    return true;
  }
  bool setItem(const std::string& name, const std::string& value) override {
    return page_storage_set(name.c_str(), value.c_str()) != 0;
  }
};

}  // namespace

std::unique_ptr<Store> openDataDirStore(const std::string& dataDir, Log& log, bool) {
  return openBrowserStore(std::make_unique<PageStorage>(), dataDir, log);
}

}  // namespace farm
