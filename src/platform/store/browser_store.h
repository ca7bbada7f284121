// The browser's store: the named integers kept in the page's local storage,
// one item per key under a prefix ("farm/coins"), read once at start and
// written through on every set, so progress survives a reload and a closed
// tab. A browser that refuses storage (private mode, a full quota) leaves the
// run playing from memory, with one error line, as an unwritable data folder
// does on the desktop.
#pragma once
#include <map>
#include <memory>
#include <string>

#include "platform/store/store.h"

namespace farm {

// Where the items live: the page's local storage in the web build, a map in tests.
class StorageArea {
 public:
  virtual ~StorageArea() = default;
  // Every item whose name starts with `prefix`; false when storage is refused.
  virtual bool items(const std::string& prefix, std::map<std::string, std::string>& out) = 0;
  // Writes one item at once; false when it was not kept.
  virtual bool setItem(const std::string& name, const std::string& value) = 0;
};

// The store on `area` under "<prefix>/". An item that is not a 32-bit integer
// reads as 0 with one error line naming it.
std::unique_ptr<Store> openBrowserStore(std::unique_ptr<StorageArea> area, const std::string& prefix, Log& log);

}  // namespace farm
