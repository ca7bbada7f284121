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
// store database is moved aside to "<path>.damaged-N" with one error line and a
// fresh store is made. Throws StoreError when the file cannot be opened at all.
std::unique_ptr<Store> openSqliteStore(const std::string& path, Log& log);

// The store for a data directory: the SQLite file "progress.db" in it, or, when
// the directory cannot be written, an in-memory store with an error line saying
// that progress will not be kept.
std::unique_ptr<Store> openDataDirStore(const std::string& dataDir, Log& log);

}  // namespace farm
