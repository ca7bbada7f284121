// Malformed scenario files through the farm executable: every bad line stops
// the run before the first frame with exit code 2 and a message naming the
// file and the line.
#include <gtest/gtest.h>

#include "farm_process.h"

using namespace farmtest;

namespace {

// Runs the farm executable on scenario files it cannot accept and checks how it refuses them, with
// one accepted file as a contrast. Each case writes its file into its own scratch folder, starts
// the program there with quiet content, and judges it from outside by exit code, stderr, last
// stdout line and trace file. The parameterized test takes its bad lines from a table, and two
// plain tests cover a byte-order mark and files that cannot be read.
struct BadLine {
  const char* name;
  std::string line;
};

// GoogleTest prints a parameter through this; the line itself may hold a NUL or bytes that are not
// text, so only the name is shown.
std::ostream& operator<<(std::ostream& o, const BadLine& c) { return o << c.name; }

class MalformedScenarioLine : public ::testing::TestWithParam<BadLine> {};

// The bad line comes third, between good ones.
TEST_P(MalformedScenarioLine, ExitsTwoNamingFileAndLineBeforeAnyFrame) {
  ScratchDir dir("scenario");
  const fs::path scn = dir / "bad.scn";
  writeFile(scn, "# a scenario with one bad line\nwait 0.1\n" + GetParam().line + "\nwait 0.1\n");
  const fs::path trace = dir / "trace.jsonl";
  Finished f = runFarm({"--scenario", scn.string(), "--content", quietContent().string(), "--data-dir",
                        (dir / "data").string(), "--trace", trace.string()},
                       30);
  ASSERT_EQ(f.exitCode, 2) << f.how() << "\n" << f.out << f.err;
  // Searching only at position 0 makes this a starts-with test, so nothing may come before the
  // message on stderr.
  EXPECT_EQ(f.err.rfind(scn.string() + ":3: ", 0), 0u) << f.err;
  auto out = lines(f.out);
  ASSERT_FALSE(out.empty());
  // The summary still closes stdout, and the bad line does not count as a failed expectation.
  EXPECT_EQ(out.back(), "0 passed, 0 failed");
  // Both a missing and an empty trace pass; existence is tested first so that a missing file is
  // not read.
  EXPECT_TRUE(!fs::exists(trace) || readFile(trace).empty()) << "no frame ran:\n" << readFile(trace);
}

// The NUL case gives its length, 6 + 1 + 4 = 11, because a plain literal would end at the NUL and
// leave the valid "wait 1". Names must be unique and free of spaces and punctuation, since they
// become part of the test names.
INSTANTIATE_TEST_SUITE_P(
    Lines, MalformedScenarioLine,
    ::testing::Values(
        BadLine{"UnknownCommand", "plough the field"}, BadLine{"TooFewWords", "wait"},
        BadLine{"TooManyWords", "wait 1 2"}, BadLine{"NegativeSeconds", "wait -1"},
        BadLine{"CommaDecimal", "wait 1,5"}, BadLine{"NotANumber", "wait nan"}, BadLine{"Infinite", "wait inf"},
        BadLine{"BeyondDouble", "wait 1e999"}, BadLine{"HexadecimalNumber", "wait 0x1"},
        BadLine{"HexadecimalFloat", "drive 0x1p-1 0"}, BadLine{"NulInAWord", std::string("wait 1\0junk", 11)},
        BadLine{"NotText", "\xff\xfe wait"}, BadLine{"MissingCondition", "waitfor"},
        BadLine{"UnknownCondition", "waitfor shiny name:Yard"}, BadLine{"NegativeTimeout", "waitfor shown name:Yard -3"},
        BadLine{"ConditionTooShort", "expect text name:Yard"}, BadLine{"ConditionTooLong", "expect shown name:Yard now"},
        BadLine{"NearTooShort", "expect near name:Yard 1 2"}, BadLine{"UnknownReferenceForm", "press PlayButton"},
        BadLine{"EmptyName", "press name:"}, BadLine{"BadPath", "press path:/Yard"},
        BadLine{"BadClassName", "press @9Lives"}, BadLine{"UnknownClass", "press @Tractr"},
        BadLine{"BadIndex", "expect field @FPS_COUNTE.m_CurrentFps[x] 1"},
        BadLine{"UnknownField", "setfield @FPS_COUNTE.speed 1"},
        BadLine{"ValueNotOfTheField", "setfield @FPS_COUNTE.m_CurrentFps fast"},
        BadLine{"UnknownOperation", "call @SplashScreenScript.Fly"},
        BadLine{"OperationMissing", "call @SplashScreenScript"},
        BadLine{"ArgumentToAnOperationWithout", "call @SplashScreenScript.LoadMainMenu 5"},
        BadLine{"StoreValueNotAnInteger", "set Coins lots"}, BadLine{"StoreValueBeyond32Bits", "set Coins 99999999999"},
        BadLine{"ThrottleOutOfRange", "drive 2 0"}, BadLine{"UnknownAdPlacement", "ads everywhere fill"},
        BadLine{"UnknownAdMode", "ads banner sometimes"}, BadLine{"AdUnitTooShort", "ads unit"},
        BadLine{"UnknownNetState", "net maybe"}, BadLine{"NegativeMemory", "memory -5"},
        BadLine{"UnknownAppState", "app sideways"}, BadLine{"UnknownAnalyticsMode", "analytics sometimes"},
        BadLine{"UnterminatedQuote", "mark \"never closed"}, BadLine{"StrayQuote", "mark half\"way"},
        BadLine{"TextAfterAQuote", "mark \"closed\"early"}, BadLine{"NegativeGotoTimeout", "goto name:Yard -1"}),
    [](const auto& info) { return std::string(info.param.name); });

// Editors on some systems start a text file with a byte-order mark.
TEST(ScenarioFile, ALeadingByteOrderMarkIsNotPartOfTheFirstCommand) {
  ScratchDir dir("scenario");
  const fs::path scn = dir / "bom.scn";
  writeFile(scn, "\xEF\xBB\xBFwait 0.1\nexpect shown name:Yard\n");
  Finished f = runFarm({"--scenario", scn.string(), "--content", quietContent().string(), "--data-dir",
                        (dir / "data").string()},
                       30);
  EXPECT_EQ(f.exitCode, 0) << f.how() << "\n" << f.out << f.err;
  auto out = lines(f.out);
  ASSERT_FALSE(out.empty());
  // Only the expect is counted, not the wait.
  EXPECT_EQ(out.back(), "1 passed, 0 failed");
}

TEST(ScenarioFile, OneThatCannotBeReadExitsTwoNamingIt) {
  ScratchDir dir("scenario");
  // A folder exists but has no text to read, unlike the missing path.
  fs::create_directories(dir / "a-folder");
  for (const fs::path& scn : {dir / "missing.scn", dir / "a-folder"}) {
    SCOPED_TRACE(scn.string());
    Finished f = runFarm({"--scenario", scn.string(), "--content", quietContent().string(), "--data-dir",
                          (dir / "data").string()},
                         30);
    EXPECT_EQ(f.exitCode, 2) << f.how() << "\n" << f.out << f.err;
    EXPECT_EQ(f.err.rfind(scn.string() + ":0: cannot read the scenario file", 0), 0u) << f.err;
  }
}

}  // namespace
