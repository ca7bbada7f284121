// The data folder in a hostile world: a second game on it, whatever may
// stand at its lock file, a store file without write permission and the side
// files such a run used to leave, values no game wrote, a foreign database in
// write-ahead mode, and pipes where the game expects files. Nothing of the player's progress is lost,
// nothing hangs, and each case says what happened in one line.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <thread>

#include "farm_process.h"
#include "../support/name_identity.h"

using namespace farmtest;

namespace {

constexpr uid_t kNobody = 65534;

std::vector<std::string> errorLines(const std::string& err) {
  std::vector<std::string> out;
  for (const auto& l : lines(err))
    if (l.rfind("error: ", 0) == 0) out.push_back(l);
  return out;
}

void sql(const fs::path& file, const char* statements) { ASSERT_EQ(runSql(file, statements), ""); }

// What the store file holds for key, read without writing ("" when absent).
std::string storedText(const fs::path& file, const std::string& key) {
  sqlite3* db = nullptr;
  std::string out;
  if (sqlite3_open_v2(("file:" + file.string() + "?mode=ro").c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI,
                      nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT value FROM progress WHERE key = ?1", -1, &st, nullptr) == SQLITE_OK) {
      sqlite3_bind_text(st, 1, key.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(st) == SQLITE_ROW) out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return out;
}

class DataFolder : public ::testing::Test {
 public:
  ScratchDir dir{"folder"};
  fs::path data = dir / "data";
  fs::path db = data / "progress.db";

  fs::path content = quietContent();

  std::vector<std::string> args(const std::string& commands, const std::string& name = "play.scn") {
    const fs::path scn = dir / name;
    writeFile(scn, commands);
    fs::permissions(dir.path(), fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    fs::permissions(scn, fs::perms::others_read, fs::perm_options::add);
    return {"--scenario", scn.string(), "--data-dir", data.string(), "--content", content.string()};
  }
  Finished play(const std::string& commands, Child::Options o = {}) { return runFarm(args(commands), 60, o); }

  // The game runs as an unprivileged user in a folder it owns (root writes
  // through permission bits).
  Child::Options owner() {
    Child::Options o;
    content = runAsNobody(dir.path(), o);
    if (o.dropToNobody && ::chown(data.c_str(), kNobody, kNobody) != 0) ADD_FAILURE() << "chown " << data;
    return o;
  }
  bool ownedStoreWithCoins9(Child::Options& o);
};

// ---------------------------------------------------------------- one game per folder

// Waits until `fd` has something to read; false after `seconds`.
bool readable(int fd, double seconds) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, static_cast<int>(seconds * 1000)) == 1;
}

// Waits until the folder's lock file names `pid` (written once the lock is held).
bool lockedBy(const fs::path& data, pid_t pid) {
  for (int i = 0; i < 600; ++i) {
    if (readFile(data / "farm.lock") == std::to_string(pid) + "\n") return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// Reads a pipe to its end.
void drain(int fd) {
  char buf[65536];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 30000) != 1) return;
    ssize_t got = ::read(fd, buf, sizeof buf);
    if (got <= 0 && !(got < 0 && errno == EAGAIN)) return;
  }
}

// A first game that holds the folder: it plays `commands`, then stands still
// (its trace goes to a pipe nobody reads yet, and a run of marks fills it)
// until let go.
class HoldingGame {
 public:
  HoldingGame(DataFolder& f, std::string commands, const Child::Options& o) : pipe_(f.dir / "trace.pipe") {
    if (::mkfifo(pipe_.c_str(), 0666) != 0 || ::chmod(pipe_.c_str(), 0666) != 0) ADD_FAILURE() << "mkfifo " << pipe_;
    for (int i = 0; i < 3000; ++i) commands += "mark \"holding the folder " + std::to_string(i) + "\"\n";
    auto a = f.args(commands, "first.scn");
    a.insert(a.end(), {"--trace", pipe_.string()});
    child_ = std::make_unique<Child>(a, o);
    reader_ = ::open(pipe_.c_str(), O_RDONLY | O_NONBLOCK);
  }
  ~HoldingGame() {
    if (reader_ >= 0) ::close(reader_);
  }
  // Whether it got going and now stands still holding the folder.
  bool holding() {
    if (reader_ < 0 || !readable(reader_, 30)) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // its pipe fills; it waits
    return true;
  }
  pid_t pid() const { return child_->pid(); }
  // Reads its trace to the end and waits for it.
  Finished letGo() {
    drain(reader_);
    return child_->wait(60);
  }

 private:
  fs::path pipe_;
  std::unique_ptr<Child> child_;
  int reader_ = -1;
};

TEST_F(DataFolder, ASecondGameRefusesToStartNamingTheFirstAndTouchesNothing) {
  fs::create_directories(data);
  HoldingGame holder(*this, "set Coins 500\nexpect store Coins 500\n", {});
  ASSERT_TRUE(holder.holding()) << "the first game never got going";
  const std::string before = readFile(db);

  Finished second = runFarm(args("set Coins 1\nexpect store Coins 1\n", "second.scn"), 30);
  EXPECT_EQ(second.exitCode, 4) << second.how() << "\n" << second.out << second.err;
  auto said = lines(second.err);
  ASSERT_EQ(said.size(), 1u) << second.err;
  EXPECT_NE(said[0].find("another game (process " + std::to_string(holder.pid()) + ") is using the data folder " +
                         data.string()),
            std::string::npos)
      << said[0];
  EXPECT_TRUE(readFile(db) == before) << "the second game changed the store";

  Finished f = holder.letGo();
  EXPECT_EQ(f.exitCode, 0) << f.how() << f.err;
  EXPECT_EQ(storedText(db, "Coins"), "500");
}

TEST_F(DataFolder, AKilledGamesLockGoesWithIt) {
  fs::create_directories(data);
  const fs::path pipe = dir / "trace.pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  auto holding = args("set Coins 3\n", "first.scn");
  holding.insert(holding.end(), {"--trace", pipe.string()});
  {
    Child holder(holding, {});
    // Held until the pipe is opened: the game stands between its lock and its first record.
    ASSERT_TRUE(lockedBy(data, holder.pid()));
    Finished busy = runFarm(args("wait 0.1\n", "second.scn"), 30);
    ASSERT_EQ(busy.exitCode, 4) << busy.how() << busy.err;
    holder.kill();
    holder.wait(10);
  }
  Finished after = play("set Coins 4\nexpect store Coins 4\n");
  EXPECT_EQ(after.exitCode, 0) << after.how() << "\n" << after.out << after.err;
  EXPECT_TRUE(errorLines(after.err).empty()) << after.err;
}

// ---------------------------------------------------------------- what may stand at farm.lock

struct LockFileCase {
  const char* name;
  std::function<void(const fs::path& lock, DataFolder&)> make;
  std::string said;         // in the first game's one line about it
  bool otherAccount = false;  // the game runs as an account that cannot write the file
};
void PrintTo(const LockFileCase& c, std::ostream* os) { *os << c.name; }

class LockFileInTheWay : public DataFolder, public ::testing::WithParamInterface<LockFileCase> {};

TEST_P(LockFileInTheWay, TheFolderIsStillHeldAgainstASecondGameAndNothingIsWrittenThroughIt) {
  const LockFileCase& c = GetParam();
  Child::Options o;
  fs::create_directories(data);
  if (c.otherAccount) o = owner();
  Finished made = play("set Coins 7\n", o);
  if (made.exitCode == kCannotRunAsNobody) GTEST_SKIP() << "the game cannot be run as an unprivileged user here";
  ASSERT_EQ(made.exitCode, 0) << made.how() << made.err;
  const fs::path lock = data / "farm.lock";
  fs::remove(lock);
  const fs::path notes = dir / "notes.txt";
  writeFile(notes, "the player's own notes\n");
  c.make(lock, *this);
  ASSERT_FALSE(HasFatalFailure());
  const std::string found = nameIdentity(lock);

  HoldingGame holder(*this, "expect store Coins 7\nset Coins 500\nexpect store Coins 500\n", o);
  ASSERT_TRUE(holder.holding()) << "the first game never got going";
  Finished second = play("set Coins 1\nexpect store Coins 1\n", o);
  EXPECT_EQ(second.exitCode, 4) << second.how() << "\n" << second.out << second.err;
  EXPECT_NE(second.err.find("is using the data folder " + data.string()), std::string::npos) << second.err;

  Finished first = holder.letGo();
  EXPECT_EQ(first.exitCode, 0) << first.how() << "\n" << first.out << first.err;
  int naming = 0;
  for (const auto& l : lines(first.err))
    naming += l.find(lock.string()) != std::string::npos && l.find(c.said) != std::string::npos;
  EXPECT_EQ(naming, 1) << "one line says what is wrong with the lock file:\n" << first.err;
  EXPECT_EQ(storedText(db, "Coins"), "500");
  EXPECT_EQ(nameIdentity(lock), found) << "the lock file is left as it was";
  EXPECT_EQ(readFile(notes), "the player's own notes\n");
  EXPECT_FALSE(fs::exists(data / "missing"));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, LockFileInTheWay,
    ::testing::Values(
        LockFileCase{"Folder", [](const fs::path& l, DataFolder&) { fs::create_directory(l); }, "is a folder"},
        LockFileCase{"Pipe", [](const fs::path& l, DataFolder&) { ASSERT_EQ(::mkfifo(l.c_str(), 0666), 0); },
                     "is a pipe"},
        LockFileCase{"Socket",
                     [](const fs::path& l, DataFolder&) {
                       sockaddr_un a{};
                       a.sun_family = AF_UNIX;
                       ASSERT_LT(l.string().size(), sizeof a.sun_path);
                       std::strcpy(a.sun_path, l.c_str());
                       int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
                       ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
                       ::close(s);
                     },
                     "is a socket"},
        LockFileCase{"LinkToTheNullDevice", [](const fs::path& l, DataFolder&) { fs::create_symlink("/dev/null", l); },
                     "is a symbolic link"},
        LockFileCase{"LinkIntoAMissingFolder",
                     [](const fs::path& l, DataFolder& f) { fs::create_symlink(f.data / "missing" / "farm.lock", l); },
                     "is a symbolic link"},
        LockFileCase{"LinkToANotesFile",
                     [](const fs::path& l, DataFolder& f) { fs::create_symlink(f.dir / "notes.txt", l); },
                     "is a symbolic link"},
        LockFileCase{"LinkToTheStore", [](const fs::path& l, DataFolder& f) { fs::create_symlink(f.db, l); },
                     "is a symbolic link"},
        LockFileCase{"HardLinkToTheStore", [](const fs::path& l, DataFolder& f) { fs::create_hard_link(f.db, l); },
                     "is a hard link to another file"},
        LockFileCase{"ReadOnlyFileOfAnotherAccount",
                     [](const fs::path& l, DataFolder&) {
                       writeFile(l, "12345\n");
                       // As root the game runs as another account; else the bits keep its own out.
                       fs::permissions(l, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
                     },
                     "cannot be written", true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- a store file that cannot be written


// A store of 9 coins made by the unprivileged user in its own folder; false
// when that user cannot run the game here.
bool DataFolder::ownedStoreWithCoins9(Child::Options& o) {
  fs::create_directories(data);
  o = owner();
  Finished made = play("set Coins 9\n", o);
  if (made.exitCode == kCannotRunAsNobody) return false;
  EXPECT_EQ(made.exitCode, 0) << "the store could not be made: " << made.how() << made.err;
  return true;
}

void ownedBy(const fs::path& p, fs::perms mode) {
  if (::geteuid() == 0 && ::chown(p.c_str(), kNobody, kNobody) != 0) ADD_FAILURE() << "chown " << p;
  fs::permissions(p, mode);
}

TEST_F(DataFolder, AReadOnlyStoreIsReadSaidOnceAndLeavesNothingBeside) {
  Child::Options o;
  if (!ownedStoreWithCoins9(o)) GTEST_SKIP() << "the game cannot be run as an unprivileged user here";
  ASSERT_FALSE(HasFailure());
  ownedBy(db, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const std::set<std::string> found = listing(data);
  const std::string bytes = readFile(db);

  Finished f = play("expect store Coins 9\nset Coins 10\nexpect store Coins 10\n", o);
  EXPECT_EQ(f.exitCode, 0) << f.how() << "\n" << f.out << f.err;
  auto errors = errorLines(f.err);
  ASSERT_EQ(errors.size(), 1u) << f.err;
  EXPECT_NE(errors[0].find(db.string()), std::string::npos) << errors[0];
  EXPECT_NE(errors[0].find("progress will not be kept"), std::string::npos) << errors[0];
  EXPECT_EQ(listing(data), found) << "no side files left behind";
  EXPECT_TRUE(readFile(db) == bytes);

  // Writable again, the next run keeps what it writes.
  ownedBy(db, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  Finished again = play("expect store Coins 9\nset Coins 11\nexpect store Coins 11\n", o);
  EXPECT_EQ(again.exitCode, 0) << again.how() << "\n" << again.out << again.err;
  EXPECT_TRUE(errorLines(again.err).empty()) << again.err;
  EXPECT_EQ(storedText(db, "Coins"), "11");
}

TEST_F(DataFolder, SideFilesAnEarlierRunLeftReadOnlyAreRepairedAtStart) {
  Child::Options o;
  if (!ownedStoreWithCoins9(o)) GTEST_SKIP() << "the game cannot be run as an unprivileged user here";
  ASSERT_FALSE(HasFailure());
  // What a read-only run of an earlier version left: an empty log and an
  // index, both without write permission.
  const auto readOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  writeFile(data / "progress.db-wal", "");
  writeFile(data / "progress.db-shm", std::string(32768, '\0'));
  ownedBy(data / "progress.db-wal", readOnly);
  ownedBy(data / "progress.db-shm", readOnly);

  Finished f = play("expect store Coins 9\nset Coins 12\nexpect store Coins 12\n", o);
  EXPECT_EQ(f.exitCode, 0) << f.how() << "\n" << f.out << f.err;
  EXPECT_TRUE(errorLines(f.err).empty()) << "no write may fail:\n" << f.err;
  int said = 0;
  for (const auto& l : lines(f.err)) said += l.find("repaired") != std::string::npos;
  EXPECT_EQ(said, 1) << "the repair is said once:\n" << f.err;
  Finished kept = play("expect store Coins 12\n", o);
  EXPECT_EQ(kept.exitCode, 0) << kept.how() << "\n" << kept.out << kept.err;
}

// ---------------------------------------------------------------- values no game wrote

TEST_F(DataFolder, ValuesOutside32BitsAreReportedOnceAndReadAsTheNearest) {
  fs::create_directories(data);
  sql(db,
      "CREATE TABLE progress(key TEXT PRIMARY KEY, value INTEGER);"
      "INSERT INTO progress VALUES('Coins', 3000000000), ('Cash', -3000000000), ('Car1', 2.6), ('CarID', 'lots'),"
      "('TractorUnlocked', 2);");
  Finished f = play(
      "expect store Coins 2147483647\nexpect store Coins 2147483647\nexpect store Cash -2147483648\n"
      "expect store Car1 3\nexpect store CarID 0\nexpect store TractorUnlocked 2\nset Cash 5\nexpect store Cash 5\n");
  EXPECT_EQ(f.exitCode, 0) << f.how() << "\n" << f.out << f.err;
  auto errors = errorLines(f.err);
  ASSERT_EQ(errors.size(), 4u) << "one line per odd key:\n" << f.err;
  for (const auto& [key, shown] : std::vector<std::pair<std::string, std::string>>{
           {"Coins", "3000000000"}, {"Cash", "-3000000000"}, {"Car1", "2.6"}, {"CarID", "lots"}}) {
    int naming = 0;
    for (const auto& e : errors) naming += e.find("'" + key + "'") != std::string::npos && e.find(shown) != std::string::npos;
    EXPECT_EQ(naming, 1) << key << " " << shown << " in:\n" << f.err;
  }
  // Left as stored until the game writes the key.
  EXPECT_EQ(storedText(db, "Coins"), "3000000000");
  EXPECT_EQ(storedText(db, "Cash"), "5");
}

// ---------------------------------------------------------------- a foreign database

TEST_F(DataFolder, AForeignWriteAheadDatabaseIsMovedAsideByteForByteWithItsSideFiles) {
  fs::create_directories(data);
  // Another program's database, caught with its log not yet merged: copied
  // while its connection is open, as a crash would leave it.
  const fs::path other = dir / "other" / "scores.db";
  fs::create_directories(other.parent_path());
  sqlite3* conn = nullptr;
  ASSERT_EQ(sqlite3_open(other.c_str(), &conn), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(conn,
                         "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;"
                         "CREATE TABLE scores(name TEXT, points INTEGER); INSERT INTO scores VALUES('ann', 3);",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  std::map<std::string, std::string> found;
  for (const char* side : {"", "-wal", "-shm"}) {
    fs::copy_file(other.string() + side, db.string() + side);
    found[side] = readFile(db.string() + side);
  }
  sqlite3_close(conn);
  ASSERT_GT(found["-wal"].size(), 0u);

  Finished f = play("set Coins 7\nexpect store Coins 7\n");
  EXPECT_EQ(f.exitCode, 0) << f.how() << "\n" << f.out << f.err;
  auto errors = errorLines(f.err);
  ASSERT_EQ(errors.size(), 1u) << f.err;
  EXPECT_NE(errors[0].find("is not a progress database"), std::string::npos) << errors[0];
  for (const auto& [side, bytes] : found) {
    const fs::path aside = data / ("progress.db.damaged-1" + side);
    ASSERT_TRUE(fs::exists(aside)) << aside;
    EXPECT_TRUE(readFile(aside) == bytes) << aside << " is not the file that was found";
  }
}

// ---------------------------------------------------------------- pipes where files belong

struct PipeCase {
  const char* name;
  std::string where;    // under the scratch folder: "data/..." or "content/..."
  std::vector<std::string> args;
  int exitCode;
  std::string said;     // in the output
  bool gameContent = false;  // the game's own content (its ad service reads ad_ids.json), not the quiet scene
};

std::ostream& operator<<(std::ostream& o, const PipeCase& c) { return o << c.name; }

class PipeInPlaceOfAFile : public DataFolder, public ::testing::WithParamInterface<PipeCase> {};

TEST_P(PipeInPlaceOfAFile, IsRefusedWithTheUsualMessageAndNeverHangs) {
  const PipeCase& c = GetParam();
  fs::copy(c.gameContent ? reliabilityDir() / "../../content" : quietContent(), dir / "content",
           fs::copy_options::recursive);
  const fs::path pipe = dir / c.where;
  fs::create_directories(pipe.parent_path());
  fs::remove(pipe);
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  std::vector<std::string> a{"--data-dir", data.string()};
  for (const auto& w : c.args) a.push_back(w == "CONTENT" ? (dir / "content").string() : w == "PIPE" ? pipe.string() : w);
  Finished f = runFarm(a, 30);
  ASSERT_FALSE(f.timedOut) << "the game hung on " << pipe;
  EXPECT_EQ(f.exitCode, c.exitCode) << f.how() << "\n" << f.out << f.err;
  EXPECT_NE(f.err.find(c.said), std::string::npos) << f.err;
  struct stat st {};
  ASSERT_EQ(::stat(pipe.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the pipe is left where it was";
}

INSTANTIATE_TEST_SUITE_P(
    Files, PipeInPlaceOfAFile,
    ::testing::Values(
        PipeCase{"SceneFile", "content/scenes/yard.json", {"--headless", "--until", "1", "--content", "CONTENT"}, 3,
                 "scenes/yard.json: -: -: cannot read the file (not a regular file)"},
        PipeCase{"AdUnitIds", "content/ad_ids.json", {"--headless", "--until", "1", "--content", "CONTENT"}, 0,
                 "ad_ids.json: cannot be read (not a regular file); every ad unit id is empty", true},
        PipeCase{"ScenarioFile", "play.scn", {"--scenario", "PIPE", "--content", "CONTENT"}, 2,
                 "play.scn:0: cannot read the scenario file (not a regular file)"},
        PipeCase{"StoreFile", "data/progress.db", {"--headless", "--until", "1", "--content", "CONTENT"}, 0,
                 "progress.db is not a regular file); progress will not be kept"},
        // The game's own content: its analytics manager checks the log at start.
        PipeCase{"AnalyticsLog", "data/analytics.jsonl", {"--headless", "--until", "2"}, 0,
                 "Could not resolve all analytics package dependencies"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
