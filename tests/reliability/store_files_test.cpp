// The store file and data directory as the player's machine may leave them:
// a damaged or foreign file is reported once, moved aside untouched and
// replaced by a fresh store; a data directory that cannot be written gives
// one error at start, and the game runs on with its progress in memory.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <functional>
#include <set>

#include "farm_process.h"

using namespace farmtest;

namespace {

std::vector<std::string> errorLines(const std::string& err) {
  std::vector<std::string> out;
  for (const auto& l : lines(err))
    if (l.rfind("error: ", 0) == 0) out.push_back(l);
  return out;
}

std::string joined(const std::vector<std::string>& v) {
  std::string s;
  for (const auto& l : v) s += "  " + l + "\n";
  return s;
}

void sql(const fs::path& file, const char* statements) { ASSERT_EQ(runSql(file, statements), ""); }

class StoreFiles : public ::testing::Test {
 public:  // the damage cases below prepare the folder through these
  ScratchDir dir{"store"};
  fs::path data = dir / "data";
  fs::path db = data / "progress.db";

  // Plays `lines` (scenario commands) on the data directory.
  Finished play(const std::string& commands, const fs::path& dataDir, Child::Options o = {},
                const fs::path& content = quietContent()) {
    const fs::path scn = dir / "play.scn";
    writeFile(scn, commands);
    fs::permissions(dir.path(), fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    fs::permissions(scn, fs::perms::others_read, fs::perm_options::add);
    return runFarm({"--scenario", scn.string(), "--data-dir", dataDir.string(), "--content", content.string()},
                   60, o);
  }
  // A genuine store file with a few pages of values.
  void genuineStore() {
    std::string s;
    for (int i = 0; i < 400; ++i) s += "set Key" + std::to_string(i) + " " + std::to_string(i * 7) + "\n";
    Finished f = play(s, data);
    ASSERT_EQ(f.exitCode, 0) << f.how() << f.err;
    ASSERT_TRUE(errorLines(f.err).empty()) << f.err;
    ASSERT_GT(fs::file_size(db), 3 * 4096u);
  }
};

struct DamageCase {
  const char* name;
  std::function<void(StoreFiles&)> damage;
  int movedTo;  // the .damaged-N number the file must go to
};
// ctest's names carry the parameter as printed: its name, not its bytes.
void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

class DamagedStore : public StoreFiles, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedStore, IsReportedOnceMovedAsideUntouchedAndAFreshStoreKept) {
  fs::create_directories(data);
  GetParam().damage(*this);
  ASSERT_FALSE(HasFatalFailure());
  const std::string before = readFile(db);
  const fs::path aside = data / ("progress.db.damaged-" + std::to_string(GetParam().movedTo));
  ASSERT_FALSE(fs::exists(aside));

  Finished f = play("expect store Key1 0\nset Coins 77\nexpect store Coins 77\n", data);
  EXPECT_EQ(f.exitCode, 0) << f.how() << "\n" << f.out << f.err;
  auto errors = errorLines(f.err);
  ASSERT_EQ(errors.size(), 1u) << "one error line, found:\n" << joined(errors);
  EXPECT_NE(errors[0].find("Store: " + db.string() + " is not a progress database"), std::string::npos) << errors[0];
  EXPECT_NE(errors[0].find("moved it aside to " + aside.string()), std::string::npos) << errors[0];
  ASSERT_TRUE(fs::exists(aside)) << "the damaged file is kept";
  EXPECT_TRUE(readFile(aside) == before) << "the file moved aside is byte for byte the damaged one";

  // The fresh store is the one kept from now on: no more complaints.
  Finished again = play("expect store Coins 77\n", data);
  EXPECT_EQ(again.exitCode, 0) << again.how() << "\n" << again.out << again.err;
  EXPECT_TRUE(errorLines(again.err).empty()) << again.err;
  EXPECT_TRUE(readFile(aside) == before);
}

INSTANTIATE_TEST_SUITE_P(
    Files, DamagedStore,
    ::testing::Values(
        DamageCase{"Garbage", [](StoreFiles& t) { writeFile(t.db, std::string(5000, 'x') + "not a database"); }, 1},
        DamageCase{"ForeignDatabase",
                   [](StoreFiles& t) { sql(t.db, "CREATE TABLE players(name TEXT); INSERT INTO players VALUES('a');"); },
                   1},
        DamageCase{"ProgressTableOfAnotherLayout",
                   [](StoreFiles& t) { sql(t.db, "CREATE TABLE progress(key TEXT, value TEXT, extra BLOB);"); }, 1},
        DamageCase{"OverwrittenPages",
                   [](StoreFiles& t) {
                     t.genuineStore();
                     std::string bytes = readFile(t.db);
                     for (size_t i = 4096; i < 3 * 4096 && i < bytes.size(); ++i) bytes[i] = static_cast<char>(0xA5);
                     writeFile(t.db, bytes);
                   },
                   1},
        DamageCase{"Truncated",
                   [](StoreFiles& t) {
                     t.genuineStore();
                     std::string bytes = readFile(t.db);
                     writeFile(t.db, bytes.substr(0, bytes.size() / 2 + 100));
                   },
                   1},
        DamageCase{"WithAnEarlierDamagedFileKept",
                   [](StoreFiles& t) {
                     writeFile(t.data / "progress.db.damaged-1", "an earlier one");
                     writeFile(t.db, "SQLite format 3 but not really");
                   },
                   2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StoreFiles, AnEmptyFileIsAFreshStoreNotDamage) {
  writeFile(db, "");
  Finished f = play("set Coins 5\nexpect store Coins 5\n", data);
  EXPECT_EQ(f.exitCode, 0) << f.how() << f.err;
  EXPECT_TRUE(errorLines(f.err).empty()) << f.err;
  EXPECT_FALSE(fs::exists(data / "progress.db.damaged-1"));
}

// ---------------------------------------------------------------- a data directory that cannot be written

struct UnwritableCase {
  const char* name;
  bool withProgress;  // a store file from earlier runs is in the folder
};
void PrintTo(const UnwritableCase& c, std::ostream* os) { *os << c.name; }

class UnwritableDataDir : public StoreFiles, public ::testing::WithParamInterface<UnwritableCase> {};

TEST_P(UnwritableDataDir, OneErrorAtStartAndTheGameRunsInMemory) {
  std::string before;
  if (GetParam().withProgress) {
    Finished f = play("set Coins 9\n", data);
    ASSERT_EQ(f.exitCode, 0) << f.err;
    before = readFile(db);
  } else {
    fs::create_directories(data);
  }
  const std::set<std::string> found = listing(data);  // the store and the earlier run's folder lock
  // Root writes anywhere; the game then runs as an unprivileged user, from a
  // copy of the executable and content beside the data, since the checkout
  // may sit in a folder only root can enter.
  Child::Options o;
  o.mustNotWrite = data;
  const fs::path content = runAsNobody(dir.path(), o);
  fs::permissions(data, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                            fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  if (GetParam().withProgress)
    fs::permissions(db, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

  // The progress already there is read; what the run adds lives in memory.
  const std::string earlier = GetParam().withProgress ? "expect store Coins 9\n" : "expect store Coins 0\n";
  Finished f = play(earlier + "set Coins 5\nexpect store Coins 5\nwait 0.5\nexpect store Coins 5\n", data, o, content);
  if (f.exitCode == 125 || f.exitCode == 124) GTEST_SKIP() << "cannot make a folder read-only for the game here";
  if (f.exitCode == kCannotRunAsNobody)
    GTEST_SKIP() << "the game cannot be run as an unprivileged user here: " << o.exe
                 << " is in a folder that user cannot enter (TMPDIR is private)";
  EXPECT_EQ(f.exitCode, 0) << f.how() << "\n" << f.out << f.err;
  auto errors = errorLines(f.err);
  ASSERT_EQ(errors.size(), 1u) << "one error line, found:\n" << joined(errors);
  EXPECT_NE(errors[0].find("cannot write the data directory " + data.string()), std::string::npos) << errors[0];
  EXPECT_NE(errors[0].find("progress will not be kept"), std::string::npos) << errors[0];
  if (GetParam().withProgress) {
    EXPECT_TRUE(readFile(db) == before) << "the earlier progress file is left as it was";
  } else {
    EXPECT_FALSE(fs::exists(db));
  }
  EXPECT_EQ(listing(data), found) << "nothing new in the folder";
}

INSTANTIATE_TEST_SUITE_P(Folders, UnwritableDataDir,
                         ::testing::Values(UnwritableCase{"Empty", false}, UnwritableCase{"HoldingProgress", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StoreFiles, ADataDirectoryThatCannotBeMadeRunsInMemoryWithOneError) {
  writeFile(dir / "a-file", "in the way");
  const fs::path under = dir / "a-file" / "data";
  Finished f = play("set Coins 5\nexpect store Coins 5\n", under);
  EXPECT_EQ(f.exitCode, 0) << f.how() << "\n" << f.out << f.err;
  auto errors = errorLines(f.err);
  ASSERT_EQ(errors.size(), 1u) << "one error line, found:\n" << joined(errors);
  EXPECT_NE(errors[0].find("progress will not be kept"), std::string::npos) << errors[0];
}

}  // namespace
