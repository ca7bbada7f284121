// The persistent integer store: named signed 32-bit integers that survive
// restarts. A key never written reads 0. A write is durable when setInt
// returns; a write the store cannot keep throws StoreError.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace farm {

class Log;

class StoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Store {
 public:
  virtual ~Store() = default;
  int getInt(const std::string& key) { return read(key).value_or(0); }
  void setInt(const std::string& key, int value) {
    write(key, value);
    if (onWrite) onWrite(key, value);
  }
  // Every stored key and value, in key order.
  virtual std::map<std::string, int> all() = 0;
  // Whether values survive the process ("memory" stores do not).
  virtual bool durable() const = 0;
  // Called after each successful write (the trace listens).
  std::function<void(const std::string&, int)> onWrite;

 protected:
  virtual std::optional<int> read(const std::string& key) = 0;
  virtual void write(const std::string& key, int value) = 0;
};

class MemoryStore final : public Store {
 public:
  std::map<std::string, int> all() override { return values_; }
  bool durable() const override { return false; }

 protected:
  std::optional<int> read(const std::string& key) override {
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
  }
  void write(const std::string& key, int value) override { values_[key] = value; }

 private:
  std::map<std::string, int> values_;
};

// Opens (or creates) the SQLite store file at path. A file that is not a
// store database is looked at without a change, then moved aside with its
// side files to "<path>.damaged-N" with one error line, and a fresh store is
// made. A stored value that is not a 32-bit integer is reported once and
// reads as the nearest one. Throws StoreError when the file cannot be opened
// for writing at all.
std::unique_ptr<Store> openSqliteStore(const std::string& path, Log& log);

// The store for a data directory: the SQLite file "progress.db" in it, or, when
// the directory cannot be written (or the file is not a regular file, or it
// opens read-only, or the game does not hold the folder's lock), an in-memory
// store with an error line saying that progress will not be kept; what the
// file holds is read without leaving anything beside it. `folderLocked`: this
// game holds the folder's lock (DataDirLock), so it alone writes there, and
// side files an earlier run left read-only may be repaired.
std::unique_ptr<Store> openDataDirStore(const std::string& dataDir, Log& log, bool folderLocked);

// One game per data folder: a lock on the folder itself, held while this
// lives. Nothing put in the folder can stand in for it or move it, and the
// system lets go of it when the process ends, killed or not, so a stale lock
// never keeps a player out. "farm.lock" in the folder names the holder's
// process for a person looking (and for a second game's message), when it is
// a plain file of its own; it is never written through a link.
class DataDirLock {
 public:
  enum class Result {
    Held,         // this game owns the folder
    Busy,         // another game holds it (holder() is its process id, 0 when unknown)
    Unavailable,  // no lock can be had there (a folder that cannot be opened, a file system
                  // without locks): the store must not be written
  };
  DataDirLock() = default;
  ~DataDirLock();
  DataDirLock(const DataDirLock&) = delete;
  DataDirLock& operator=(const DataDirLock&) = delete;

  Result take(const std::string& dataDir);
  long holder() const { return holder_; }
  const std::string& file() const { return file_; }
  // What is wrong with the lock file and how to mend it; "" when nothing is.
  // Held with a problem: the folder is locked, the file was left as it is.
  const std::string& problem() const { return problem_; }

 private:
  int folderFd_ = -1;
  int fd_ = -1;
  long holder_ = 0;
  std::string file_, problem_;
};

// The files of a data directory that the game owns: the store, its side
// files, the lock and the analytics log. An output of the run must not be
// one of them.
std::vector<std::string> dataDirFiles(const std::string& dataDir);

}  // namespace farm
