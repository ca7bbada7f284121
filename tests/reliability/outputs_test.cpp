// What a run writes: an output that names one of the game's own files is
// refused before anything opens (the progress stays as it was), and an
// output cut short by a full disk fails the run with one line naming the
// file and the system's reason.
#include <gtest/gtest.h>
#include <unistd.h>

#include "farm_process.h"

using namespace farmtest;

namespace {

// ---------------------------------------------------------------- outputs over the game's own files

struct Clash {
  const char* name;
  // Placeholders: DATA the data folder, CONTENT a copy of the quiet content,
  // SCN a scenario whose one line is `scenarioLine`.
  std::vector<std::string> args;
  std::string scenarioLine;
  std::string said;  // the start of the option or line named in the refusal
};

// GoogleTest prints parameters through this operator, so a failure shows the case name instead of
// raw bytes.
std::ostream& operator<<(std::ostream& o, const Clash& c) { return o << c.name; }

class OutputOverTheGamesFiles : public ::testing::TestWithParam<Clash> {};

// Three runs share one data folder: the first stores Coins 7, the second is given the clashing
// output and must exit 2, and the third reads the 7 back through the game.
TEST_P(OutputOverTheGamesFiles, IsRefusedBeforeAnythingOpensAndTheProgressStays) {
  ScratchDir dir("outputs");
  const fs::path data = dir / "data", content = dir / "content";
  // The clashing run gets a copy, so a scene it did overwrite would not be the one other tests
  // use.
  fs::copy(quietContent(), content, fs::copy_options::recursive);
  const fs::path keep = dir / "keep.scn";
  writeFile(keep, "set Coins 7\n");
  Finished made = runFarm({"--scenario", keep.string(), "--data-dir", data.string(), "--content", content.string()});
  ASSERT_EQ(made.exitCode, 0) << made.how() << made.err;
  writeFile(data / "analytics.jsonl", "{\"event\": \"level_complete0\"}\n");
  ::link((data / "progress.db").c_str(), (dir / "second-name.db").c_str());
  // The hard link made above gives the store a second name that no tidying of paths can match to
  // the first. Both snapshots are taken after the setup, so any difference later comes from the
  // clashing run.
  const std::string store = readFile(data / "progress.db");
  const std::string scene = readFile(content / "scenes/yard.json");

  const fs::path scn = dir / "shot.scn";
  // Replaces the first occurrence of each placeholder within an argument, DIR being the scratch
  // folder itself. "DATA/../data/./progress.db" keeps its detour and becomes the data folder's
  // path followed by "/../data/./progress.db", another spelling of the store.
  auto place = [&](std::string a) {
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"DATA", data.string()},
                                   {"CONTENT", content.string()}, {"SCN", scn.string()}, {"DIR", dir.path().string()}})
      if (size_t at = a.find(from); at != std::string::npos) a.replace(at, from.size(), to);
    return a;
  };
  // The line under test comes second, after the wait, which is why the scenario case looks for
  // ":2: screenshot " in the refusal. Cases without SCN write this file but never pass it.
  writeFile(scn, "wait 0.1\n" + place(GetParam().scenarioLine) + "\n");
  std::vector<std::string> args{"--data-dir", data.string(), "--content", content.string()};
  for (const std::string& a : GetParam().args) args.push_back(place(a));
  Finished f = runFarm(args, 30);
  EXPECT_EQ(f.exitCode, 2) << f.how() << "\n" << f.out << f.err;
  auto said = lines(f.err);
  // This must stop the test on failure, since the checks below read said[0].
  ASSERT_EQ(said.size(), 1u) << f.err;
  EXPECT_NE(said[0].find(GetParam().said), std::string::npos) << said[0];
  EXPECT_NE(said[0].find("refusing to write there"), std::string::npos) << said[0];
  // Comparing inside EXPECT_TRUE keeps a failure from printing the whole database, as EXPECT_EQ
  // would.
  EXPECT_TRUE(readFile(data / "progress.db") == store) << "the store was written over";
  EXPECT_TRUE(readFile(content / "scenes/yard.json") == scene) << "the scene was written over";
  EXPECT_EQ(readFile(data / "analytics.jsonl"), "{\"event\": \"level_complete0\"}\n");

  // Equal bytes in progress.db say nothing about its side files, so the value is also read through
  // the game.
  const fs::path check = dir / "check.scn";
  writeFile(check, "expect store Coins 7\n");
  Finished after = runFarm({"--scenario", check.string(), "--data-dir", data.string(), "--content", content.string()});
  EXPECT_EQ(after.exitCode, 0) << after.how() << "\n" << after.out << after.err;
}

// The first three cases reach the same store by its plain path, by a path with dots and by a hard
// link. The name generator at the end makes test names, which must be unique and hold no spaces or
// punctuation.
INSTANTIATE_TEST_SUITE_P(
    Paths, OutputOverTheGamesFiles,
    ::testing::Values(
        Clash{"TraceOnTheStore", {"--headless", "--until", "1", "--trace", "DATA/progress.db"}, "", "--trace "},
        Clash{"TraceOnTheStoreByAnotherPath",
              {"--headless", "--until", "1", "--trace", "DATA/../data/./progress.db"}, "", "--trace "},
        Clash{"TraceOnASecondNameOfTheStore", {"--headless", "--until", "1", "--trace", "DIR/second-name.db"}, "",
              "--trace "},
        Clash{"TraceOnTheWriteAheadLog", {"--headless", "--until", "1", "--trace", "DATA/progress.db-wal"}, "",
              "side file of the store"},
        Clash{"TraceOnTheAnalyticsLog", {"--headless", "--until", "1", "--trace", "DATA/analytics.jsonl"}, "",
              "analytics log"},
        Clash{"TraceOnAScene", {"--headless", "--until", "1", "--trace", "CONTENT/scenes/yard.json"}, "",
              "content folder"},
        Clash{"RecordingOnTheStore", {"--record", "DATA/progress.db"}, "", "--record "},
        Clash{"ScreenshotOnTheSceneTable", {"--screenshot", "CONTENT/scenes/scenes.json"}, "", "--screenshot "},
        Clash{"ScenarioScreenshotOnTheStore", {"--scenario", "SCN"}, "screenshot DATA/progress.db", ":2: screenshot "}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- outputs cut short

struct CutShort {
  const char* name;
  std::vector<std::string> args;  // OUT: the output file
  bool window;                    // needs a display (run under xvfb-run)
  std::string said;               // the line, up to the file
};

std::ostream& operator<<(std::ostream& o, const CutShort& c) { return o << c.name; }

class OutputCutShort : public ::testing::TestWithParam<CutShort> {};

// A full disk two ways: /dev/full refuses every write, and a cap on the file
// size stops a real file part way (the trace after a few records).
TEST_P(OutputCutShort, FailsTheRunNamingTheFileAndTheReason) {
  // Each case runs once per way of filling the disk, except that windowed cases run with /dev/full
  // only.
  const CutShort& c = GetParam();
  if (c.window && !onPath("xvfb-run")) GTEST_SKIP() << "no xvfb-run for a windowed run";
  ScratchDir dir("cut");
  const fs::path scn = dir / "marks.scn";
  // The 400 labels come to 3890 characters, 2800 for "record " and 1090 digits. With a line end
  // for each record that makes 4290, already past the 4096-byte cap set below.
  std::string marks;
  for (int i = 0; i < 400; ++i) marks += "mark \"record " + std::to_string(i) + "\"\n";
  writeFile(scn, marks);
  // The reasons are the system's texts for ENOSPC and EFBIG. The second depends on Child ignoring
  // SIGXFSZ, which would otherwise end the run by a signal.
  for (const auto& [out, reason, capped] :
       {std::tuple<std::string, std::string, bool>{"/dev/full", "No space left on device", false},
        {(dir / "out").string(), "File too large", true}}) {
    if (capped && c.window) continue;  // the display server would be capped too
    SCOPED_TRACE(out);
    std::vector<std::string> args{"--data-dir", (dir / "data").string(), "--content", quietContent().string()};
    // Here a placeholder must be the whole argument, unlike in the clash tests, where it may be
    // part of a path.
    for (const auto& a : c.args) args.push_back(a == "OUT" ? out : a == "SCN" ? scn.string() : a);
    // The display number falls between 20200 and 29199: process 12345 gives 12345 % 9000 = 3345,
    // so 23545. Test processes running side by side thus seldom ask for the same one.
    Child::Options o;
    // A display number of this process's own: see the screenshot tests.
    if (c.window) o.launcher = {"xvfb-run", "-n", std::to_string(20200 + ::getpid() % 9000), "-a", "-s", "-screen 0 1280x720x24"};
    // The cap holds for any file this run writes, those in the data folder included, not just the
    // output under test.
    if (capped) o.fileSizeLimit = 4096;
    Finished f = runFarm(args, 120, o);
    // A killed child keeps exitCode -1, which would pass here, so the signal is checked as well.
    EXPECT_NE(f.exitCode, 0) << f.how() << "\n" << f.out << f.err;
    EXPECT_EQ(f.signal, 0) << f.how();
    // Other lines may appear on standard error, but exactly one must hold the full text, such as
    // "cannot write the trace file /dev/full: No space left on device".
    int naming = 0;
    for (const auto& l : lines(f.err)) naming += l.find(c.said + out + ": " + reason) != std::string::npos;
    EXPECT_EQ(naming, 1) << "one line naming " << out << " and why:\n" << f.err;
  }
}

// Only the trace case runs without a window, so it alone meets the size cap; the other two are
// skipped where xvfb-run is absent.
INSTANTIATE_TEST_SUITE_P(
    Files, OutputCutShort,
    ::testing::Values(CutShort{"Trace", {"--scenario", "SCN", "--trace", "OUT"}, false, "cannot write the trace file "},
                      CutShort{"Screenshot", {"--window", "--frames", "5", "--screenshot", "OUT"}, true,
                               "cannot write the screenshot "},
                      CutShort{"Recording", {"--frames", "5", "--record", "OUT"}, true, "cannot write the recording "}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- the command line

struct BadFlag {
  const char* name;
  std::vector<std::string> args;
  std::string said;
};

std::ostream& operator<<(std::ostream& o, const BadFlag& c) { return o << c.name; }

class BadNumberOnTheCommandLine : public ::testing::TestWithParam<BadFlag> {};

TEST_P(BadNumberOnTheCommandLine, ExitsTwoNamingTheOption) {
  ScratchDir dir("flags");
  std::vector<std::string> args{"--content", quietContent().string(), "--data-dir", (dir / "data").string()};
  // The options under test follow valid content and data folders, so the refusal can be put down
  // to the number.
  args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
  // The short limit matters for values such as nan and inf: time never compares as past them, so a
  // run that accepted one might not end by itself.
  Finished f = runFarm(args, 10);
  ASSERT_FALSE(f.timedOut) << "the run never ended";
  EXPECT_EQ(f.exitCode, 2) << f.how() << "\n" << f.out << f.err;
  EXPECT_NE(f.err.find(GetParam().said), std::string::npos) << f.err;
}

// C's own parsers can read several of these: strtod takes nan, inf and 0x1p3 (8), and strtol with
// base 0 takes 0x10 (16) and 0x3c (60). The cases require plain decimal notation instead, and a
// negative time is refused too.
INSTANTIATE_TEST_SUITE_P(
    Flags, BadNumberOnTheCommandLine,
    ::testing::Values(BadFlag{"UntilNan", {"--until", "nan"}, "--until"},
                      BadFlag{"UntilInfinite", {"--until", "inf"}, "--until"},
                      BadFlag{"UntilNegative", {"--until", "-1"}, "--until"},
                      BadFlag{"UntilHexadecimal", {"--until", "0x1p3"}, "--until"},
                      BadFlag{"SeedHexadecimal", {"--headless", "--until", "1", "--seed", "0x10"}, "--seed"},
                      BadFlag{"FpsHexadecimal", {"--headless", "--until", "1", "--fps", "0x3c"}, "--fps"},
                      BadFlag{"FramesBinary", {"--headless", "--frames", "0b101"}, "--frames"}),
    [](const auto& info) { return std::string(info.param.name); });

// Relies on the quiet content having no solutions/level0.scn; adding one there would take away
// what this test checks.
TEST(Autoplay, AMissingFirstSolutionIsNamed) {
  ScratchDir dir("autoplay");
  fs::copy(quietContent(), dir / "content", fs::copy_options::recursive);
  Finished f = runFarm({"--autoplay", "--content", (dir / "content").string(), "--data-dir", (dir / "data").string()});
  EXPECT_EQ(f.exitCode, 2) << f.how() << "\n" << f.out << f.err;
  // The expected path is built from the same folder that was passed as --content, so the message
  // must show it in that form.
  EXPECT_NE(f.err.find((dir / "content" / "solutions" / "level0.scn").string()), std::string::npos) << f.err;
}

}  // namespace
