// Placeholder until the SQLite store lands.
#include "platform/core/log.h"
#include "platform/store/store.h"

namespace farm {
std::unique_ptr<Store> openSqliteStore(const std::string&, Log&) { return std::make_unique<MemoryStore>(); }
std::unique_ptr<Store> openDataDirStore(const std::string&, Log&) { return std::make_unique<MemoryStore>(); }
}  // namespace farm
