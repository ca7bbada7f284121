// Where log lines go besides the trace: headless, all of them to the
// terminal; in the window, information lines to the data folder's log file
// and errors to both.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "app/console_log.h"
#include "../support/name_identity.h"

using namespace farm;
namespace fs = std::filesystem;

namespace {

// Writes lines through ConsoleLog and reads back where they ended up, with a temporary file as the
// terminal and a folder of the test's own as the data folder. Tests write both before and after
// openFile, since window lines are held until the folder is known and must then come out in their
// order. The last, parameterised test first puts something at farm.log, then checks that it is not
// written through and that the lines still arrive in the file or on the terminal.
std::string readAll(std::FILE* f) {
  std::fflush(f);
  std::rewind(f);
  std::string out;
  for (int c; (c = std::fgetc(f)) != EOF;) out += static_cast<char>(c);
  return out;
}

// A missing file reads as "", the same as an empty one. Do not call it on a pipe: opening one that
// has no writer would block.
std::string readFile(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class ConsoleLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    terminal = std::tmpfile();
    ASSERT_NE(terminal, nullptr);
    dir = fs::temp_directory_path() / ("farm_console_log_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    // A parameterised test's name contains a slash, so the path can be two levels deep, and
    // create_directories makes both.
    fs::create_directories(dir);
  }
  void TearDown() override {
    // Closing a file from tmpfile also deletes it.
    std::fclose(terminal);
    fs::remove_all(dir);
  }
  std::FILE* terminal = nullptr;
  fs::path dir;
};

}  // namespace

TEST_F(ConsoleLogTest, HeadlessEveryLineGoesToTheTerminalAndNoFileIsMade) {
  // The first flag lets lines go to the terminal, the second says that the game has a window.
  // Without a window openFile makes no file, and information lines appear on the terminal without
  // a prefix.
  ConsoleLog log(terminal, true, false);
  log.write(LogLevel::Info, "loaded");
  log.openFile(dir.string());
  log.write(LogLevel::Error, "broken");
  EXPECT_EQ(readAll(terminal), "loaded\nerror: broken\n");
  EXPECT_FALSE(fs::exists(dir / ConsoleLog::kFileName));
}

TEST_F(ConsoleLogTest, WindowInformationGoesToTheFileAndErrorsToBoth) {
  {
    ConsoleLog log(terminal, true, true);
    log.write(LogLevel::Info, "before the file");  // held until the data folder is known
    // An error shows on the terminal at once and is also held for the file, so the file has it in
    // its place after the earlier information line.
    log.write(LogLevel::Error, "early error");
    log.openFile(dir.string());
    log.write(LogLevel::Info, "Displayed app open ad");
    log.write(LogLevel::Error, "broken");
    EXPECT_EQ(log.filePath(), (dir / ConsoleLog::kFileName).string());
    // Written as it comes: a game that dies leaves its log.
    EXPECT_EQ(readFile(dir / ConsoleLog::kFileName),
              "info: before the file\nerror: early error\ninfo: Displayed app open ad\nerror: broken\n");
  }
  EXPECT_EQ(readAll(terminal), "error: early error\nerror: broken\n");
}

TEST_F(ConsoleLogTest, TheLastRunsFileIsKeptAndATraceOnStandardOutputLeavesTheTerminalQuiet) {
  std::ofstream(dir / ConsoleLog::kFileName) << "info: the last run\n";
  // With the first flag false even an error stays off the terminal, which keeps a trace on
  // standard output free of other lines.
  ConsoleLog log(terminal, false, true);
  log.openFile(dir.string());
  log.write(LogLevel::Error, "broken");
  EXPECT_EQ(readFile(dir / ConsoleLog::kPreviousFileName), "info: the last run\n");
  EXPECT_EQ(readFile(dir / ConsoleLog::kFileName), "error: broken\n");
  EXPECT_EQ(readAll(terminal), "");
}

TEST_F(ConsoleLogTest, AFolderThatCannotBeWrittenSendsTheLinesToTheTerminalAfterAll) {
  // A folder under a plain file: nobody, root included, can write there.
  std::ofstream(dir / "file") << "x";
  const fs::path under = dir / "file";
  ConsoleLog log(terminal, true, true);
  log.write(LogLevel::Info, "before");
  log.openFile(under.string());
  log.write(LogLevel::Info, "after");
  const std::string out = readAll(terminal);
  EXPECT_NE(out.find("farm: cannot write the log file"), std::string::npos) << out;
  // The newline at the start of the pattern requires the notice to come first. The held line
  // follows it and then the new one, though in a window information lines normally stay off the
  // terminal.
  EXPECT_NE(out.find("\nbefore\nafter\n"), std::string::npos) << out;
}

// ---------------------------------------------------------------- what may stand at farm.log

namespace {

struct LogFileCase {
  const char* name;
  // Puts something at farm.log in `dir`; `outside` is a file beyond the data folder.
  std::function<void(const fs::path& dir, const fs::path& outside)> make;
  bool previousTaken;  // farm.previous.log is a folder with a file in it: the rename fails
  const char* said;    // in the one line on the terminal
  bool written;        // this run's lines go to farm.log
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// LogFileCase. Without it a failure would print the raw bytes of the struct instead of the case's
// name.
void PrintTo(const LogFileCase& c, std::ostream* os) { *os << c.name; }

// WithParamInterface adds just the parameter; TestWithParam would bring in ::testing::Test a
// second time beside the fixture's.
class LogFileInTheWay : public ConsoleLogTest, public ::testing::WithParamInterface<LogFileCase> {};

}  // namespace

TEST_P(LogFileInTheWay, NothingIsWrittenThroughItAndWhatIsLostIsSaid) {
  const LogFileCase& c = GetParam();
  // The data folder lies one level below `dir`, so outside.log is beyond it and TearDown still
  // removes it.
  const fs::path data = dir / "data", log = data / ConsoleLog::kFileName;
  const fs::path previous = data / ConsoleLog::kPreviousFileName, outside = dir / "outside.log";
  fs::create_directories(data);
  std::ofstream(data / "progress.db") << "the player's progress";
  if (c.previousTaken) {
    fs::create_directories(previous);
    std::ofstream(previous / "kept") << "x";
  }
  // Runs after progress.db is written, because a hard link needs an existing file. The identity is
  // taken next, before the log can touch the name.
  c.make(data, outside);
  const std::string found = farmtest::nameIdentity(log);

  {
    ConsoleLog console(terminal, true, true);
    console.write(LogLevel::Info, "before the file");
    console.openFile(data.string());  // never waits on a pipe
    console.write(LogLevel::Info, "after");
  }
  const std::string out = readAll(terminal);
  int farmLines = 0;
  // Moving `at` one past each hit lets the search go on to the next. Exactly one notice is
  // expected, however many things went wrong.
  for (size_t at = 0; (at = out.find("farm: ", at)) != std::string::npos; ++at) ++farmLines;
  EXPECT_EQ(farmLines, 1) << out;
  EXPECT_NE(out.find(c.said), std::string::npos) << out;
  EXPECT_EQ(readFile(data / "progress.db"), "the player's progress");
  // For the link to a new path this is the telling check: opening farm.log through the link would
  // have created the file it points to.
  EXPECT_FALSE(fs::exists(outside));
  if (c.previousTaken) {
    EXPECT_EQ(readFile(previous / "kept"), "x");
  }
  if (c.written) {
    // The old log could not be renamed, so this run's two lines replace its text; the notice on
    // the terminal tells of that loss.
    EXPECT_EQ(readFile(log), "info: before the file\ninfo: after\n");
  } else {
    EXPECT_EQ(farmtest::nameIdentity(log), found) << "what stands at farm.log is left as it was";
    EXPECT_NE(out.find("\nbefore the file\nafter\n"), std::string::npos) << "its lines go to the terminal:\n" << out;
  }
}

// The cases spell out farm.log, so they depend on ConsoleLog::kFileName having that value. Each
// case's name becomes part of a test name, so it must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Kinds, LogFileInTheWay,
    ::testing::Values(
        LogFileCase{"LinkToTheStore",
                    [](const fs::path& d, const fs::path&) { fs::create_symlink(d / "progress.db", d / "farm.log"); },
                    true, "farm.log (a symbolic link, not a plain file: left as it is)", false},
        LogFileCase{"LinkToANewPathOutside",
                    [](const fs::path& d, const fs::path& out) { fs::create_symlink(out, d / "farm.log"); }, false,
                    "(a symbolic link, not a plain file", false},
        LogFileCase{"HardLinkToTheStore",
                    [](const fs::path& d, const fs::path&) { fs::create_hard_link(d / "progress.db", d / "farm.log"); },
                    true, "(a hard link to another file, not a plain file", false},
        LogFileCase{"Pipe",
                    [](const fs::path& d, const fs::path&) { ASSERT_EQ(::mkfifo((d / "farm.log").c_str(), 0600), 0); },
                    true, "(a pipe, not a plain file", false},
        LogFileCase{"Folder", [](const fs::path& d, const fs::path&) { fs::create_directory(d / "farm.log"); }, false,
                    "(a folder, not a plain file", false},
        LogFileCase{"LastRunsLogWithItsNewNameTaken",
                    [](const fs::path& d, const fs::path&) { std::ofstream(d / "farm.log") << "info: the last run\n"; },
                    true, "cannot keep the last run's log as", true}),
    [](const auto& info) { return std::string(info.param.name); });
