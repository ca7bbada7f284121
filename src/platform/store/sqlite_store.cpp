// The persistent integer store on an SQLite file: one table "progress" of
// (key TEXT PRIMARY KEY, value INTEGER), WAL journal, synchronous FULL, every
// write its own autocommit upsert so the value is on disk when setInt returns.
// Reads go to the table each time: nothing cached can drift from the file.
//
// Sections: connection | opening and checking a file | the data directory
#include <sqlite3.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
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

// The files SQLite keeps beside a database.
constexpr const char* kSideFiles[] = {"-wal", "-shm", "-journal"};

// Something other than a regular file stands at path (a pipe, a device, a
// folder): opening it could block for ever or read nothing sensible.
bool notARegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

// A stored value as the game's 32-bit integer: the nearest one. `shown` is
// the value as stored, for the report, when it is not one already.
int storedInt(sqlite3_stmt* st, int col, std::string& shown) {
  auto clamp = [](double d) {
    if (std::isnan(d)) return 0;
    if (d >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (d <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(std::llround(d));
  };
  switch (sqlite3_column_type(st, col)) {
    case SQLITE_INTEGER: {
      sqlite3_int64 v = sqlite3_column_int64(st, col);
      if (v >= INT_MIN && v <= INT_MAX) return static_cast<int>(v);
      shown = std::to_string(v);
      return v < 0 ? INT_MIN : INT_MAX;
    }
    case SQLITE_FLOAT: {
      char buf[40];
      std::snprintf(buf, sizeof buf, "%.17g", sqlite3_column_double(st, col));
      shown = buf;
      return clamp(sqlite3_column_double(st, col));
    }
    case SQLITE_NULL: shown = "null"; return 0;
    case SQLITE_BLOB: shown = "a blob of " + std::to_string(sqlite3_column_bytes(st, col)) + " bytes"; break;
    default: {
      const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
      std::string text = t ? t : "";
      if (text.size() > 40) text = text.substr(0, 37) + "...";
      shown = "the text \"" + text + "\"";
    }
  }
  return clamp(sqlite3_column_double(st, col));
}

// ---------------------------------------------------------------- connection

class SqliteStore final : public Store {
 public:
  // Takes the connection only when every statement is ready; on a throw the
  // caller still owns it.
  SqliteStore(sqlite3* db, std::string path, Log* log) : db_(db), path_(std::move(path)), log_(log) {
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
      out[k ? k : ""] = value(all_, 1, k ? k : "");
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
    if (rc == SQLITE_ROW) out = value(get_, 0, key);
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
    reported_.erase(key);  // the game's own value replaced the odd one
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
  // A value the game did not write (too wide, a fraction, text) is reported
  // once and read as the nearest 32-bit integer; the file keeps it until the
  // game writes that key.
  int value(sqlite3_stmt* st, int col, const std::string& key) {
    std::string shown;
    int v = storedInt(st, col, shown);
    if (!shown.empty() && log_ && reported_.insert(key).second)
      log_->error("Store: '" + key + "' in " + path_ + " holds " + shown +
                  ", which is not a 32-bit integer; it reads as " + std::to_string(v) + " until the game writes it");
    return v;
  }
  sqlite3* db_;
  std::string path_;
  Log* log_;
  std::set<std::string> reported_;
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

// Moves the file (and its side files) aside to "<path>.damaged-N", as they are.
std::string moveAside(const std::string& path) {
  std::error_code ec;
  for (int n = 1;; ++n) {
    std::string to = path + ".damaged-" + std::to_string(n);
    if (fs::exists(to, ec) || fs::exists(to + "-wal", ec)) continue;
    fs::rename(path, to, ec);
    if (ec) throw StoreError("Store: cannot move the damaged " + path + " aside to " + to + ": " + ec.message());
    // A stale journal must not be replayed into the fresh file: it goes with its database.
    for (const char* side : kSideFiles)
      if (fs::exists(path + side, ec)) fs::rename(path + side, to + side, ec);
    return to;
  }
}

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

// Side files that a read-only look made beside path (a reader sets up the
// write-ahead index, with the database's own permission bits) are removed
// again when this goes, after the looking connection has closed, so the look
// leaves the folder as it found it, whichever way it ends.
class SideFilesAsFound {
 public:
  explicit SideFilesAsFound(std::string path) : path_(std::move(path)) {
    std::error_code ec;
    for (const char* side : kSideFiles) found_.push_back(fs::exists(path_ + side, ec));
  }
  ~SideFilesAsFound() {
    std::error_code ec;
    for (size_t i = 0; i < found_.size(); ++i)
      if (!found_[i]) fs::remove(path_ + kSideFiles[i], ec);
  }
  SideFilesAsFound(const SideFilesAsFound&) = delete;
  SideFilesAsFound& operator=(const SideFilesAsFound&) = delete;
  bool any() const { return std::find(found_.begin(), found_.end(), true) != found_.end(); }

 private:
  std::string path_;
  std::vector<bool> found_;
};

sqlite3* openConnection(const std::string& path) {
  Db d;
  int rc = sqlite3_open_v2(path.c_str(), &d.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc != SQLITE_OK) throw StoreError("Store: cannot open " + path + ": " + errText(d.db));
  sqlite3_extended_result_codes(d.db, 1);
  sqlite3_busy_timeout(d.db, kBusyTimeoutMs);
  if (sqlite3_db_readonly(d.db, "main") == 1) throw StoreError("Store: " + path + " can only be read, not written");
  return d.release();
}

// Looks at the file without changing it or its side files: a look through a
// writing connection would merge a found write-ahead log into the file and
// delete it, and what is moved aside must be what was found. With side files
// beside it, a copy of all of them is looked at (a hot journal needs a writer
// to be read at all); without, the file itself, read-only.
Check inspect(const std::string& path, std::string& why) {
  std::error_code ec;
  if (!fs::exists(path, ec) || fs::file_size(path, ec) == 0) return Check::Empty;
  SideFilesAsFound sides(path);
  if (sides.any()) {
    const fs::path copyDir = fs::temp_directory_path(ec) / ("farm-store-look-" + std::to_string(::getpid()));
    struct Gone {
      fs::path dir;
      ~Gone() {
        std::error_code e;
        fs::remove_all(dir, e);
      }
    } gone{copyDir};
    const std::string copy = (copyDir / "progress.db").string();
    bool copied = !ec && fs::create_directories(copyDir, ec) && fs::copy_file(path, copy, ec);
    for (const char* side : kSideFiles)
      if (copied && fs::exists(path + side, ec)) copied = fs::copy_file(path + side, copy + side, ec);
    if (copied) {
      Db d;
      d.db = openConnection(copy);
      return checkFile(d.db, path, why);
    }
  }
  Db d;
  if (sqlite3_open_v2(("file:" + uriPath(path) + "?mode=ro").c_str(), &d.db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI,
                      nullptr) != SQLITE_OK)
    throw StoreError("Store: cannot read " + path + ": " + errText(d.db));
  sqlite3_extended_result_codes(d.db, 1);
  sqlite3_busy_timeout(d.db, kBusyTimeoutMs);
  return checkFile(d.db, path, why);
}

}  // namespace

std::unique_ptr<Store> openSqliteStore(const std::string& path, Log& log) {
  // A pipe in place of the file would hold the open for ever.
  for (const char* side : {"", "-wal", "-shm", "-journal"})
    if (notARegularFile(path + side)) throw StoreError("Store: " + path + side + " is not a regular file");
  std::string why;
  Check c = inspect(path, why);
  if (c == Check::NotOurs) {
    std::string to = moveAside(path);
    log.error("Store: " + path + " is not a progress database (" + why + "); moved it aside to " + to +
              " and started a fresh store");
    c = Check::Empty;
  }
  Db d;
  d.db = openConnection(path);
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
  // A file that opens for writing may still refuse every write (a side file
  // left read-only): found now, not write by write later.
  if (!exec(d.db, "BEGIN IMMEDIATE", err)) {
    if ((sqlite3_extended_errcode(d.db) & 0xff) == SQLITE_READONLY)
      throw StoreError("Store: " + path + " opens read-only (" + err + ")");
  } else {
    exec(d.db, "ROLLBACK", err);
  }
  auto store = std::make_unique<SqliteStore>(d.db, path, &log);
  d.release();
  return store;
}

// ---------------------------------------------------------------- the data directory

namespace {

// The progress a store file holds, read without writing anything beside it.
// A folder that cannot be written has no room for the journal's side files,
// so the file is first read as it is and, failing that, as a file nothing
// else changes. False with the reason when neither works.
bool readStoreFile(const std::string& path, Store& into, Log& log, std::string& why) {
  for (const char* side : {"", "-wal", "-shm", "-journal"})
    if (notARegularFile(path + side)) {
      why = path + side + " is not a regular file";
      return false;
    }
  const std::string uri = "file:" + uriPath(path);
  SideFilesAsFound sides(path);
  for (const std::string& name : {uri + "?mode=ro", uri + "?immutable=1"}) {
    Db d;
    if (sqlite3_open_v2(name.c_str(), &d.db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) != SQLITE_OK) {
      why = errText(d.db);
      continue;
    }
    std::map<std::string, int> values;
    try {
      SqliteStore file(d.db, path, &log);  // takes the connection once its statements are ready
      d.release();
      values = file.all();
    } catch (const StoreError& e) {
      why = e.what();
      continue;
    }
    for (const auto& [key, value] : values) into.setInt(key, value);
    return true;
  }
  return false;
}

// Side files that an earlier run left without write permission beside a
// store that can be written (an old read-only run's leftovers) would make
// every write of this run fail. The folder is this game's (its lock is
// held), so nobody else has them open: the index is dropped (the next open
// rebuilds it) and the log made writable again.
void repairSideFiles(const std::string& file, Log& log) {
  if (::access(file.c_str(), W_OK) != 0) return;
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return;
  std::string repaired;
  for (const char* side : {"-shm", "-wal"}) {
    const std::string p = file + side;
    if (::access(p.c_str(), F_OK) != 0 || ::access(p.c_str(), W_OK) == 0 || notARegularFile(p)) continue;
    bool ok = std::string(side) == "-shm" ? ::unlink(p.c_str()) == 0 : ::chmod(p.c_str(), st.st_mode & 07777) == 0;
    if (ok) repaired += (repaired.empty() ? "" : ", ") + p;
  }
  if (!repaired.empty())
    log.info("Store: " + repaired + " could not be written (left so by an earlier run); repaired");
}

}  // namespace

std::unique_ptr<Store> openDataDirStore(const std::string& dataDir, Log& log, bool folderLocked) {
  const std::string file = (fs::path(dataDir) / "progress.db").string();
  auto memory = [&](const std::string& why) -> std::unique_ptr<Store> {
    log.error("Store: cannot write the data directory " + dataDir + " (" + why +
              "); progress will not be kept after this run");
    auto store = std::make_unique<MemoryStore>();
    // What earlier runs kept there is still the player's: the run starts from it.
    std::error_code ec;
    std::string unread;
    // Something other than a file there has been named by the line above already.
    if (fs::is_regular_file(file, ec) && !readStoreFile(file, *store, log, unread))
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
  // Another game may hold the folder unseen: writing would put stale sums over its progress.
  if (!folderLocked) return memory("no lock could be had on it");
  repairSideFiles(file, log);
  try {
    return openSqliteStore(file, log);
  } catch (const StoreError& e) {
    return memory(e.what());
  }
}

}  // namespace farm
