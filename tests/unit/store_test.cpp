// The persistent store: values kept across reopening, damaged files moved
// aside (never lost), a data directory that cannot be written, failed writes.
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sqlite3.h>
#include <sys/ioctl.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/core/log.h"
#include "platform/store/store.h"

using namespace farm;
namespace fs = std::filesystem;

namespace {

// Reads in binary so contents can be compared byte for byte. A file that cannot be opened reads as
// an empty string, the same as an empty file.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs raw SQL through a connection of its own, past the store. It returns void because the ASSERT
// macros need that; a failure ends only this helper, and the calling test goes on.
void sql(const fs::path& file, const char* statements) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, statements, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

// Makes dir unwritable even for root where the file system allows it; false
// when nothing here can make it so.
bool makeUnwritable(const fs::path& dir) {
  fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
  auto writable = [&] {
    const fs::path probe = dir / "probe";
    // Only a real attempt to create a file gives the answer, since the permission bits do not bind
    // root.
    int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT, 0600);
    if (fd < 0) return false;
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
  };
  if (!writable()) return true;
  // Root ignores permission bits: the immutable attribute stops it.
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return false;
  int flags = 0;
  // The present flags are read first and the immutable one added to them, so the directory's other
  // attributes are kept. If the read fails, nothing is written.
  bool set = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags |= FS_IMMUTABLE_FL, ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
  ::close(fd);
  // Setting the flag is not taken as proof; the directory is probed once more.
  return set && !writable();
}

// Entries of an immutable directory cannot be deleted, so this has to run before the test
// directory is removed. A path that does not exist is passed over, which lets TearDown call it
// after every test.
void clearImmutable(const fs::path& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return;
  int flags = 0;
  if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_IMMUTABLE_FL)) {
    flags &= ~FS_IMMUTABLE_FL;
    ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
  }
  ::close(fd);
}

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process id and the test's name keep tests running side by side out of each other's
    // files. The removal that follows clears leftovers of an earlier run that had the same id.
    dir_ = fs::temp_directory_path() / ("farm-store-" + std::to_string(::getpid()) + "-" + info->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    db_ = dir_ / "progress.db";
    // Errors are kept apart from all other levels, so a test can demand exactly one error whatever
    // else is logged.
    log_.addListener([this](LogLevel level, const std::string& text) {
      (level == LogLevel::Error ? errors_ : infos_).push_back(text);
    });
  }
  void TearDown() override {
    clearImmutable(dir_ / "read-only");
    // With an error code the file system calls report failure instead of throwing out of TearDown.
    std::error_code ec;
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir_, ec);
  }
  // Each call makes a new store on the same file. A test reopens by letting one store go and
  // calling this again.
  std::unique_ptr<Store> open() { return openSqliteStore(db_.string(), log_); }

  fs::path dir_, db_;
  Log log_;
  std::vector<std::string> errors_, infos_;
};

// The inner block destroys the first store before the second opens, so the later reads can only
// come from the file.
TEST_F(StoreTest, MissingKeysReadZeroAndValuesSurviveReopening) {
  {
    auto s = open();
    EXPECT_TRUE(s->durable());
    EXPECT_EQ(s->getInt("Coins"), 0);
    s->setInt("Coins", 1500);
    s->setInt("Cash", -3);
    // Overwrites 1500 with the largest 32-bit int, so a narrower column or conversion would show.
    s->setInt("Coins", 2147483647);
    EXPECT_EQ(s->getInt("Coins"), 2147483647);
  }
  auto s = open();
  EXPECT_EQ(s->getInt("Coins"), 2147483647);
  EXPECT_EQ(s->getInt("Cash"), -3);
  EXPECT_EQ(s->getInt("LevelNumberCottonMode"), 0);
  // Reading a missing key must not create it: LevelNumberCottonMode was just read as 0 and is
  // absent here.
  EXPECT_EQ(s->all(), (std::map<std::string, int>{{"Cash", -3}, {"Coins", 2147483647}}));
  EXPECT_TRUE(errors_.empty());
}

TEST_F(StoreTest, AWriteIsOnDiskWhenSetIntReturns) {
  auto s = open();
  s->setInt("TractorUnlocked", 4);
  // A second reader of the file sees it at once, while the store is still open.
  sqlite3* db = nullptr;
  // Opened read-only, SQLite does not create a missing file, so this also fails if the store made
  // none.
  ASSERT_EQ(sqlite3_open_v2(db_.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT value FROM progress WHERE key = 'TractorUnlocked'", -1, &st, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(st, 0), 4);
  // The statement goes first: sqlite3_close refuses a connection that still has unfinalized
  // statements.
  sqlite3_finalize(st);
  sqlite3_close(db);
}

TEST_F(StoreTest, AFileThatIsNotOursIsMovedAsideAndAFreshStoreMade) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
    // The text expected between the brackets of the logged error.
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"garbage", [](const fs::path& p) { std::ofstream(p, std::ios::binary) << "coins=1500\nnot a database at all\n"; },
       "file is not a database"},
      {"a foreign database", [](const fs::path& p) { sql(p, "CREATE TABLE scores(name TEXT, points REAL);"); },
       "a database without the progress table"},
      {"our table name with another layout", [](const fs::path& p) { sql(p, "CREATE TABLE progress(k TEXT, v TEXT);"); },
       "a progress table of another layout"},
      {"a damaged header",
       [](const fs::path& p) {
         // A valid database comes first, then its first 16 bytes, where SQLite keeps its format
         // mark, are overwritten in place. The text has 17 characters and 16 are written; opening
         // for both in and out keeps the rest of the file.
         sql(p, "CREATE TABLE progress(key TEXT PRIMARY KEY, value INTEGER); INSERT INTO progress VALUES('Coins', 9);");
         std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
         f.write("NOT SQLITE AT ALL", 16);
       },
       "file is not a database"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one directory and the files moved aside stay there, so the number in the
    // name climbs: the third case must end at damaged-3.
    ++n;
    errors_.clear();
    // Takes away the fresh store left by the case before; on the first pass there is nothing to
    // remove, which is no error.
    fs::remove(db_);
    c.make(db_);
    const std::string before = slurp(db_);
    auto s = open();
    const fs::path aside = dir_ / ("progress.db.damaged-" + std::to_string(n));
    ASSERT_TRUE(fs::exists(aside));
    EXPECT_EQ(slurp(aside), before);  // moved, never rewritten
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_EQ(errors_[0], "Store: " + db_.string() + " is not a progress database (" + c.reason +
                              "); moved it aside to " + aside.string() + " and started a fresh store");
    EXPECT_EQ(s->getInt("Coins"), 0);
    s->setInt("Coins", 10);
    // Closed before the reopening below, so the 10 is read from the new file and not from this
    // store.
    s.reset();
    EXPECT_EQ(open()->getInt("Coins"), 10);
  }
}

TEST_F(StoreTest, ADataDirectoryThatCannotBeWrittenGivesAMemoryStoreAndAnError) {
  // A writable directory (made when missing) gives the durable file store.
  auto good = openDataDirStore((dir_ / "new" / "data").string(), log_, true);
  EXPECT_TRUE(good->durable());
  EXPECT_TRUE(fs::exists(dir_ / "new" / "data" / "progress.db"));
  good.reset();

  std::ofstream(dir_ / "plain-file") << "x";
  const fs::path readOnly = dir_ / "read-only";
  fs::create_directories(readOnly);
  const bool haveReadOnly = makeUnwritable(readOnly);
  // The parent is a plain file, so no directory can be created under it, not even by root.
  std::vector<fs::path> dirs = {dir_ / "plain-file" / "data"};  // cannot even be made
  if (haveReadOnly) dirs.push_back(readOnly);
  for (const fs::path& d : dirs) {
    SCOPED_TRACE(d.string());
    errors_.clear();
    auto s = openDataDirStore(d.string(), log_, true);
    EXPECT_FALSE(s->durable());
    s->setInt("Coins", 5);  // the run goes on in memory
    EXPECT_EQ(s->getInt("Coins"), 5);
    ASSERT_EQ(errors_.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The cause inside the brackets is left open, as it may differ between the directories.
    EXPECT_EQ(errors_[0].rfind("Store: cannot write the data directory " + d.string() + " (", 0), 0u) << errors_[0];
    EXPECT_NE(errors_[0].find("progress will not be kept"), std::string::npos) << errors_[0];
  }
  if (!haveReadOnly) GTEST_SKIP() << "no way to make a read-only directory here; only the uncreatable one was checked";
}

TEST_F(StoreTest, WithoutTheFoldersLockTheProgressIsReadAndNothingWritten) {
  const fs::path data = dir_ / "data";
  // The temporary store is gone at the end of this statement, so the file is closed before its
  // bytes are taken.
  openDataDirStore(data.string(), log_, true)->setInt("Coins", 9);
  const std::string bytes = slurp(data / "progress.db");
  errors_.clear();
  // The last argument tells whether the caller has the folder's lock. Without it the saved 9 can
  // still be read, but the store is not durable and the file must stay as it is.
  auto s = openDataDirStore(data.string(), log_, false);
  EXPECT_FALSE(s->durable());
  EXPECT_EQ(s->getInt("Coins"), 9);
  s->setInt("Coins", 10);
  // Closed before the bytes are compared, so a write made on closing would be noticed too.
  s.reset();
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_NE(errors_[0].find("no lock could be had on it"), std::string::npos) << errors_[0];
  EXPECT_TRUE(slurp(data / "progress.db") == bytes);
}

TEST_F(StoreTest, AWriteTheFileCannotTakeThrowsWithTheReason) {
  auto s = open();
  s->setInt("Coins", 1);
  // Another process holds the file's write lock past the store's wait.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(db_.c_str(), &other), SQLITE_OK);
  // An exclusive transaction takes its lock at once and not at its first write, so the store's
  // next write runs into it.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  try {
    s->setInt("Coins", 2);
    FAIL() << "the write was reported kept";
  } catch (const StoreError& e) {
    EXPECT_NE(std::string(e.what()).find("database is locked"), std::string::npos) << e.what();
  }
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  // The refused 2 must not linger in the store: a read gives the last value that was really kept.
  EXPECT_EQ(s->getInt("Coins"), 1);
}

TEST_F(StoreTest, ALockedFileIsNotTakenForDamage) {
  // A well-formed progress file, so the lock is the only thing that can stop it from opening.
  sql(db_, "CREATE TABLE progress(key TEXT PRIMARY KEY, value INTEGER); INSERT INTO progress VALUES('Coins', 9);");
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(db_.c_str(), &other), SQLITE_OK);
  // In exclusive locking mode a connection keeps its lock even after the transaction ends. The
  // rollback alone would not free the file; closing the connection does, and the last open relies
  // on that.
  ASSERT_EQ(sqlite3_exec(other, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_THROW(open(), StoreError);
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  // Being busy must raise an error and leave the file in place, since moving it aside would hide
  // good progress behind a fresh store.
  EXPECT_FALSE(fs::exists(dir_ / "progress.db.damaged-1"));
  EXPECT_EQ(open()->getInt("Coins"), 9);
}

}  // namespace
