// The persistent integer store on an SQLite file: one table "progress" of
// (key TEXT PRIMARY KEY, value INTEGER), WAL journal, synchronous FULL, every
// write its own autocommit upsert so the value is on disk when setInt returns.
// Reads go to the table each time: nothing cached can drift from the file.
//
// Sections: connection | opening and checking a file | the data directory
#include <sqlite3.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/core/log.h"
#include "platform/store/store.h"

namespace farm {
namespace {

namespace fs = std::filesystem;

constexpr const char* kTable = "progress";  // the statements below spell it out
constexpr int kBusyTimeoutMs = 1000;  // another process holding the file: wait this long, then fail the write

std::string errText(sqlite3* db) { return db ? sqlite3_errmsg(db) : "out of memory"; }

// ---------------------------------------------------------------- connection

class SqliteStore final : public Store {
 public:
  // Takes the connection only when every statement is ready; on a throw the
  // caller still owns it.
  SqliteStore(sqlite3* db, std::string path) : db_(db), path_(std::move(path)) {
    try {
      prepare(&get_, "SELECT value FROM progress WHERE key = ?1");
      prepare(&put_,
              "INSERT INTO progress(key, value) VALUES(?1, ?2) "
              "ON CONFLICT(key) DO UPDATE SET value = excluded.value");
      prepare(&all_, "SELECT key, value FROM progress ORDER BY key");
    } catch (...) {
      finalize();
      throw;
    }
  }
  ~SqliteStore() override {
    finalize();
    sqlite3_close(db_);
  }
  SqliteStore(const SqliteStore&) = delete;
  SqliteStore& operator=(const SqliteStore&) = delete;

  std::map<std::string, int> all() override {
    std::map<std::string, int> out;
    sqlite3_reset(all_);
    int rc;
    while ((rc = sqlite3_step(all_)) == SQLITE_ROW) {
      const auto* k = reinterpret_cast<const char*>(sqlite3_column_text(all_, 0));
      out[k ? k : ""] = sqlite3_column_int(all_, 1);
    }
    sqlite3_reset(all_);
    if (rc != SQLITE_DONE) throw StoreError("Store: cannot list " + path_ + ": " + errText(db_));
    return out;
  }
  bool durable() const override { return true; }

 protected:
  std::optional<int> read(const std::string& key) override {
    sqlite3_reset(get_);
    sqlite3_bind_text(get_, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    int rc = sqlite3_step(get_);
    std::optional<int> out;
    if (rc == SQLITE_ROW) out = sqlite3_column_int(get_, 0);
    std::string err = (rc == SQLITE_ROW || rc == SQLITE_DONE) ? "" : errText(db_);
    sqlite3_reset(get_);
    if (!err.empty()) throw StoreError("Store: cannot read '" + key + "' from " + path_ + ": " + err);
    return out;
  }

  void write(const std::string& key, int value) override {
    sqlite3_reset(put_);
    sqlite3_bind_text(put_, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(put_, 2, value);
    int rc = sqlite3_step(put_);
    std::string err = rc == SQLITE_DONE ? "" : errText(db_);
    sqlite3_reset(put_);
    if (!err.empty())
      throw StoreError("Store: cannot keep " + key + "=" + std::to_string(value) + " in " + path_ + ": " + err);
  }

 private:
  void finalize() {
    for (sqlite3_stmt** st : {&get_, &put_, &all_}) {
      sqlite3_finalize(*st);
      *st = nullptr;
    }
  }
  void prepare(sqlite3_stmt** st, const char* sql) {
    if (sqlite3_prepare_v2(db_, sql, -1, st, nullptr) != SQLITE_OK)
      throw StoreError("Store: cannot use " + path_ + ": " + errText(db_));
  }
  sqlite3* db_;
  std::string path_;
  sqlite3_stmt* get_ = nullptr;
  sqlite3_stmt* put_ = nullptr;
  sqlite3_stmt* all_ = nullptr;
};

// ---------------------------------------------------------------- opening and checking a file

struct Db {
  sqlite3* db = nullptr;
  ~Db() { if (db) sqlite3_close(db); }
  sqlite3* release() { sqlite3* d = db; db = nullptr; return d; }
};

bool exec(sqlite3* db, const char* sql, std::string& err) {
  char* msg = nullptr;
  int rc = sqlite3_exec(db, sql, nullptr, nullptr, &msg);
  if (rc != SQLITE_OK) {
    err = msg ? msg : errText(db);
    sqlite3_free(msg);
    return false;
  }
  return true;
}

// Runs a query whose first column is text; false with err on failure.
bool queryText(sqlite3* db, const char* sql, std::vector<std::string>& rows, std::string& err) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) {
    err = errText(db);
    return false;
  }
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    rows.emplace_back(t ? t : "");
  }
  if (rc != SQLITE_DONE) err = errText(db);
  sqlite3_finalize(st);
  return rc == SQLITE_DONE;
}

enum class Check { Ours, Empty, NotOurs };

// A failed look at the file: damage means it is not ours; anything else (a
// lock held by another process, an I/O error) says nothing about the file, so
// the file stays where it is and the open fails.
Check failedLook(sqlite3* db, const std::string& path, const std::string& why) {
  int code = sqlite3_errcode(db) & 0xff;
  if (code == SQLITE_NOTADB || code == SQLITE_CORRUPT) return Check::NotOurs;
  throw StoreError("Store: cannot read " + path + ": " + why);
}

// Ours: a readable database holding our table layout. Empty: a database with
// no tables (new). NotOurs: garbage, damage, or someone else's database.
Check checkFile(sqlite3* db, const std::string& path, std::string& why) {
  std::vector<std::string> rows;
  if (!queryText(db, "PRAGMA quick_check", rows, why)) return failedLook(db, path, why);
  if (rows.size() != 1 || rows[0] != "ok") {
    why = "damaged (" + (rows.empty() ? std::string("no check result") : rows[0]) + ")";
    return Check::NotOurs;
  }
  rows.clear();
  if (!queryText(db, "SELECT name FROM sqlite_master WHERE type = 'table'", rows, why))
    return failedLook(db, path, why);
  if (rows.empty()) return Check::Empty;
  if (std::find(rows.begin(), rows.end(), kTable) == rows.end()) {
    why = "a database without the progress table";
    return Check::NotOurs;
  }
  // Columns: name, declared type, primary key.
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, "PRAGMA table_info(progress)", -1, &st, nullptr) != SQLITE_OK) {
    why = errText(db);
    return failedLook(db, path, why);
  }
  std::vector<std::string> layout;
  while (sqlite3_step(st) == SQLITE_ROW) {
    auto text = [&](int col) {
      const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
      return std::string(t ? t : "");
    };
    layout.push_back(text(1) + " " + text(2) + (sqlite3_column_int(st, 5) ? " pk" : ""));
  }
  sqlite3_finalize(st);
  if (layout != std::vector<std::string>{"key TEXT pk", "value INTEGER"}) {
    why = "a progress table of another layout";
    return Check::NotOurs;
  }
  return Check::Ours;
}

// Moves the file (and its journal files) aside to "<path>.damaged-N".
std::string moveAside(const std::string& path) {
  std::error_code ec;
  for (int n = 1;; ++n) {
    std::string to = path + ".damaged-" + std::to_string(n);
    if (fs::exists(to, ec) || fs::exists(to + "-wal", ec)) continue;
    fs::rename(path, to, ec);
    if (ec) throw StoreError("Store: cannot move the damaged " + path + " aside to " + to + ": " + ec.message());
    // A stale journal must not be replayed into the fresh file: it goes with its database.
    for (const char* side : {"-wal", "-shm", "-journal"})
      if (fs::exists(path + side, ec)) fs::rename(path + side, to + side, ec);
    return to;
  }
}

sqlite3* openConnection(const std::string& path) {
  Db d;
  int rc = sqlite3_open_v2(path.c_str(), &d.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc != SQLITE_OK) throw StoreError("Store: cannot open " + path + ": " + errText(d.db));
  sqlite3_extended_result_codes(d.db, 1);
  sqlite3_busy_timeout(d.db, kBusyTimeoutMs);
  if (sqlite3_db_readonly(d.db, "main") == 1) throw StoreError("Store: " + path + " can only be read, not written");
  return d.release();
}

}  // namespace

std::unique_ptr<Store> openSqliteStore(const std::string& path, Log& log) {
  Db d;
  d.db = openConnection(path);
  std::string why;
  Check c = checkFile(d.db, path, why);
  if (c == Check::NotOurs) {
    sqlite3_close(d.release());
    std::string to = moveAside(path);
    log.error("Store: " + path + " is not a progress database (" + why + "); moved it aside to " + to +
              " and started a fresh store");
    d.db = openConnection(path);
    c = Check::Empty;
  }
  std::string err;
  // WAL keeps a write crash-safe without rewriting the file; FULL syncs each commit.
  std::vector<std::string> mode;
  if (!queryText(d.db, "PRAGMA journal_mode=WAL", mode, err))
    throw StoreError("Store: cannot set up " + path + ": " + err);
  if (mode.empty() || mode[0] != "wal")
    log.info("Store: " + path + " keeps a rollback journal (the file system refused write-ahead logging)");
  if (!exec(d.db, "PRAGMA synchronous=FULL", err)) throw StoreError("Store: cannot set up " + path + ": " + err);
  if (c == Check::Empty &&
      !exec(d.db, "CREATE TABLE IF NOT EXISTS progress(key TEXT PRIMARY KEY, value INTEGER)", err))
    throw StoreError("Store: cannot create the progress table in " + path + ": " + err);
  auto store = std::make_unique<SqliteStore>(d.db, path);
  d.release();
  return store;
}

// ---------------------------------------------------------------- the data directory

namespace {

// A file name as an SQLite URI path: the characters a URI gives a meaning to, escaped.
std::string uriPath(const std::string& path) {
  std::string out;
  for (char c : path) {
    if (c == '%' || c == '?' || c == '#') {
      static const char* hex = "0123456789ABCDEF";
      out += '%';
      out += hex[(static_cast<unsigned char>(c) >> 4) & 15];
      out += hex[static_cast<unsigned char>(c) & 15];
    } else {
      out += c;
    }
  }
  return out;
}

// The progress a store file holds, read without writing anything beside it.
// A folder that cannot be written has no room for the journal's side files,
// so the file is first read as it is and, failing that, as a file nothing
// else changes. False with the reason when neither works.
bool readStoreFile(const std::string& path, Store& into, std::string& why) {
  const std::string uri = "file:" + uriPath(path);
  for (const std::string& name : {uri + "?mode=ro", uri + "?immutable=1"}) {
    Db d;
    if (sqlite3_open_v2(name.c_str(), &d.db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) != SQLITE_OK) {
      why = errText(d.db);
      continue;
    }
    try {
      SqliteStore file(d.db, path);  // takes the connection once its statements are ready
      d.release();
      for (const auto& [key, value] : file.all()) into.setInt(key, value);
      return true;
    } catch (const StoreError& e) {
      why = e.what();
    }
  }
  return false;
}

}  // namespace

std::unique_ptr<Store> openDataDirStore(const std::string& dataDir, Log& log) {
  auto memory = [&](const std::string& why) -> std::unique_ptr<Store> {
    log.error("Store: cannot write the data directory " + dataDir + " (" + why +
              "); progress will not be kept after this run");
    auto store = std::make_unique<MemoryStore>();
    // What earlier runs kept there is still the player's: the run starts from it.
    const std::string file = (fs::path(dataDir) / "progress.db").string();
    std::error_code ec;
    std::string unread;
    if (fs::exists(file, ec) && !readStoreFile(file, *store, unread))
      log.error("Store: cannot read the progress in " + file + " (" + unread + "); this run starts from none");
    return store;
  };
  std::error_code ec;
  fs::create_directories(dataDir, ec);
  if (ec) return memory(ec.message());
  // A real write tells what the permission bits alone do not (read-only mounts, immutable folders).
  const std::string probe = (fs::path(dataDir) / (".write-test-" + std::to_string(::getpid()))).string();
  int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return memory(std::strerror(errno));
  ::close(fd);
  ::unlink(probe.c_str());
  try {
    return openSqliteStore((fs::path(dataDir) / "progress.db").string(), log);
  } catch (const StoreError& e) {
    return memory(e.what());
  }
}

}  // namespace farm
