// The web shell's store: the browser store on the page's local storage, in
// place of the desktop's SQLite file. The data folder names the items' prefix
// (the page's store_names.js says how), so a scenario run keeps a store of its
// own.
#include <emscripten.h>

#include <cstdlib>
#include <string>

#include "platform/core/log.h"
#include "platform/store/browser_store.h"
#include "platform/store/store.h"

namespace farm {

namespace {

// Every item under the prefix, one line each: name and value as JSON
// strings with a tab between (browser_store.h), or null when storage is
// refused (private mode, turned off). Nothing is written here: a full quota
// must not keep the player from what is already stored.
EM_JS(char*, page_storage_items, (const char* prefix), {
  try {
    var p = UTF8ToString(prefix);
    var s = window.localStorage;
    var out = "";
    for (var i = 0; i < s.length; i++) {
      var k = s.key(i);
      if (k !== null && k.startsWith(p)) out += JSON.stringify(k) + "\t" + JSON.stringify(s.getItem(k)) + "\n";
    }
    var n = lengthBytesUTF8(out) + 1;
    var buf = _malloc(n);
    stringToUTF8(out, buf, n);
    return buf;
  } catch (e) {
    if (window.farmPage && farmPage.cannotSave) farmPage.cannotSave();
    return 0;
  }
});

// One item as it is now, as a JSON string; "" when there is none, null when
// storage is refused.
EM_JS(char*, page_storage_item, (const char* name), {
  try {
    var v = window.localStorage.getItem(UTF8ToString(name));
    var out = v === null ? "" : JSON.stringify(v);
    var n = lengthBytesUTF8(out) + 1;
    var buf = _malloc(n);
    stringToUTF8(out, buf, n);
    return buf;
  } catch (e) {
    return 0;
  }
});

// A set the browser does not keep (quota full, storage turned off) is also
// the page's to tell the player, who has no console on a phone.
EM_JS(int, page_storage_set, (const char* name, const char* value), {
  try {
    window.localStorage.setItem(UTF8ToString(name), UTF8ToString(value));
    return 1;
  } catch (e) {
    if (window.farmPage && farmPage.cannotSave) farmPage.cannotSave();
    return 0;
  }
});

// The prefix of the items of the store in `folder`, as the page names them.
EM_JS(char*, page_store_prefix, (const char* folder), {
  var out = farmStoreNames.prefix(UTF8ToString(folder));
  var n = lengthBytesUTF8(out) + 1;
  var buf = _malloc(n);
  stringToUTF8(out, buf, n);
  return buf;
});

// The text a page function handed over, freed; false when it handed none.
bool take(char* raw, std::string& out) {
  if (!raw) return false;
  out = raw;
  std::free(raw);
  return true;
}

class PageStorage final : public StorageArea {
 public:
  bool items(const std::string& prefix, std::map<std::string, std::string>& out,
             std::vector<std::string>& unreadable) override {
    std::string text;
    if (!take(page_storage_items(prefix.c_str()), text)) return false;
    decodeItemList(text, out, unreadable);
    return true;
  }
  bool item(const std::string& name, std::optional<std::string>& out) override {
    std::string json;
    if (!take(page_storage_item(name.c_str()), json)) return false;
    out.reset();
    if (!json.empty()) out = decodeItemValue(json);
    return true;
  }
  bool setItem(const std::string& name, const std::string& value) override {
    return page_storage_set(name.c_str(), value.c_str()) != 0;
  }
};

}  // namespace

std::unique_ptr<Store> openDataDirStore(const std::string& dataDir, Log& log, bool) {
  std::string prefix;
  take(page_store_prefix(dataDir.c_str()), prefix);
  return openBrowserStore(std::make_unique<PageStorage>(), prefix, log);
}

}  // namespace farm
