// The browser's store: the named integers kept in the page's local storage,
// one item per key under a prefix ("farm/coins"). Each read takes the item
// as it is now and each set writes it at once, so progress survives a
// reload and a closed tab, and a second tab of the game adds to what the
// first one kept instead of writing its own old sums back. A set the
// browser cannot keep (a full quota) throws StoreError, as the desktop's
// file does; a browser that refuses storage from the start (private mode,
// turned off) leaves the run playing from memory, with one error line.
#pragma once
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/store/store.h"

namespace farm {

// Where the items live: the page's local storage in the web build, a map in tests.
class StorageArea {
 public:
  virtual ~StorageArea() = default;
  // Every item whose name starts with `prefix`; false when storage is refused.
  // An item whose name cannot be read as text goes to `unreadable`, spelled
  // as the page escapes it; one whose value cannot be read comes with that
  // spelling as its value.
  virtual bool items(const std::string& prefix, std::map<std::string, std::string>& out,
                     std::vector<std::string>& unreadable) = 0;
  // One item as it is now (another tab may have written it); false when
  // storage is refused, `out` empty when there is no such item.
  virtual bool item(const std::string& name, std::optional<std::string>& out) = 0;
  // Writes one item at once; false when it was not kept.
  virtual bool setItem(const std::string& name, const std::string& value) = 0;
};

// The store on `area`, its items named `prefix` + key. What is stored is read
// first, item by item: an item that is not a 32-bit integer (or not readable
// at all) reads as 0 with one error line naming it, and the rest reads as kept.
std::unique_ptr<Store> openBrowserStore(std::unique_ptr<StorageArea> area, const std::string& prefix, Log& log);

// The page's list of items: one line each, the name and the value as JSON
// strings with a tab between. A name or value that does not decode (a lone
// surrogate) is passed on in its JSON spelling, as StorageArea::items says.
void decodeItemList(const std::string& text, std::map<std::string, std::string>& out,
                    std::vector<std::string>& unreadable);
// One value of that list's kind; its JSON spelling when it does not decode.
std::string decodeItemValue(const std::string& json);

}  // namespace farm
