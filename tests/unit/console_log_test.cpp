// Where log lines go besides the trace: headless, all of them to the
// terminal; in the window, information lines to the data folder's log file
// and errors to both.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/console_log.h"

using namespace farm;
namespace fs = std::filesystem;

namespace {

// The tests send lines through ConsoleLog and compare what reaches a temporary file, standing for
// the terminal, with what reaches a log file in a folder of the test's own. This helper flushes
// and rewinds the stream, then reads it to the end, so it returns everything written so far and
// not just the newest lines. Lines written before openFile matter as much as later ones, since the
// log must hold them until it knows whether the folder can be used.
std::string readAll(std::FILE* f) {
  std::fflush(f);
  std::rewind(f);
  std::string out;
  for (int c; (c = std::fgetc(f)) != EOF;) out += static_cast<char>(c);
  return out;
}

// A file that is missing or can't be opened gives an empty string, not a failure.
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
    // Process id and test name together keep runs going on at the same time out of each other's
    // folders.
    dir = fs::temp_directory_path() / ("farm_console_log_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override {
    std::fclose(terminal);
    fs::remove_all(dir);
  }
  std::FILE* terminal = nullptr;
  fs::path dir;
};

}  // namespace

TEST_F(ConsoleLogTest, HeadlessEveryLineGoesToTheTerminalAndNoFileIsMade) {
  // The last argument chooses between window (true) and headless (false). The one before it says
  // whether the terminal may be written to.
  ConsoleLog log(terminal, true, false);
  log.write(LogLevel::Info, "loaded");
  log.openFile(dir.string());
  log.write(LogLevel::Error, "broken");
  // On the terminal an information line stands bare and an error gets a prefix; the log file
  // prefixes both kinds.
  EXPECT_EQ(readAll(terminal), "loaded\nerror: broken\n");
  EXPECT_FALSE(fs::exists(dir / ConsoleLog::kFileName));
}

TEST_F(ConsoleLogTest, WindowInformationGoesToTheFileAndErrorsToBoth) {
  {
    ConsoleLog log(terminal, true, true);
    log.write(LogLevel::Info, "before the file");  // held until the data folder is known
    // Goes to the terminal at once and is also held for the file, where it keeps its place after
    // the earlier information line.
    log.write(LogLevel::Error, "early error");
    log.openFile(dir.string());
    log.write(LogLevel::Info, "Displayed app open ad");
    log.write(LogLevel::Error, "broken");
    EXPECT_EQ(log.filePath(), (dir / ConsoleLog::kFileName).string());
    // Written as it comes: a game that dies leaves its log.
    EXPECT_EQ(readFile(dir / ConsoleLog::kFileName),
              "info: before the file\nerror: early error\ninfo: Displayed app open ad\nerror: broken\n");
  }
  // The early error appears once: opening the file does not repeat held lines on the terminal.
  EXPECT_EQ(readAll(terminal), "error: early error\nerror: broken\n");
}

TEST_F(ConsoleLogTest, TheLastRunsFileIsKeptAndATraceOnStandardOutputLeavesTheTerminalQuiet) {
  // The temporary stream closes at the end of this statement, so the text is on disk before
  // openFile moves it to the previous run's name.
  std::ofstream(dir / ConsoleLog::kFileName) << "info: the last run\n";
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
  // Three things are expected in order: the complaint about the file, the held line, then the
  // later one. In window mode neither information line would reach the terminal if the file had
  // opened.
  const std::string out = readAll(terminal);
  EXPECT_NE(out.find("farm: cannot write the log file"), std::string::npos) << out;
  EXPECT_NE(out.find("\nbefore\nafter\n"), std::string::npos) << out;
}
