// A scenario played one frame at a time (the browser's frame callback) gives
// the same trace, count and exit code as the blocking run the desktop and
// headless loops use: the frame-stepping commands (wait, waitfor, goto,
// waitfor scene and the commands it runs inside the new scene's first frame)
// pick up where they left off.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/runner.h"

using namespace farm;
namespace fs = std::filesystem;

namespace {

const fs::path kSource = FARM_SOURCE_DIR;

std::string readFile(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Played {
  int code = -1;
  std::string trace;
  long long frames = 0;
};

// Plays `scenario` headless on a fresh data folder, blocking or frame by frame.
Played play(const fs::path& scenario, const std::vector<std::string>& extra, bool stepping, const fs::path& dir) {
  const fs::path data = dir / (stepping ? "stepping" : "blocking");
  fs::remove_all(data);
  fs::create_directories(data);
  const fs::path trace = data / "trace.jsonl";
  std::vector<std::string> args = {"farm",       "--scenario",   scenario.string(),         "--content",
                                   (kSource / "content").string(), "--data-dir", data.string(), "--trace",
                                   trace.string()};
  args.insert(args.end(), extra.begin(), extra.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  // Each run in a process of its own, as on the desktop.
  Played out;
  const pid_t child = ::fork();
  if (child == 0) {
    std::unique_ptr<GameSession> run;
    if (startRun(static_cast<int>(argv.size()), argv.data(), nullptr, run) != -1 || !run->scripted()) ::_exit(90);
    long long frames = 0;
    if (stepping) {
      while (run->playFrame()) ++frames;
    } else {
      run->play();
    }
    const int code = run->finish();
    std::ofstream(data / "frames") << frames;
    ::_exit(code);
  }
  int status = 0;
  EXPECT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status));
  out.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  out.trace = readFile(trace);
  std::istringstream(readFile(data / "frames")) >> out.frames;
  return out;
}

}  // namespace

TEST(ScenarioStepping, FrameByFrameMatchesTheBlockingRun) {
  const fs::path dir = fs::temp_directory_path() / ("farm-stepping-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  auto write = [&](const std::string& name, const std::string& text) {
    std::ofstream(dir / name) << text;
    return dir / name;
  };
  const fs::path level0 = kSource / "content/solutions/level0.scn";
  // The first level's way in, then a goal too far for the time given.
  std::string lost = readFile(level0);
  lost = lost.substr(0, lost.find("mark \"level 0\""));
  lost += "wait 0.5\ngoto path:Level1/Sack1/Marker 0.1\nexpect scene GamePlay\n";
  struct Case {
    const char* name;
    fs::path file;
    std::vector<std::string> extra;
    int code;
  };
  const Case cases[] = {
      {"the first level's solution", level0, {}, 0},
      {"a goto not reached in time", write("lost.scn", lost), {}, 1},
      {"stopped by --frames inside a goto", level0, {"--frames", "1200"}, 0},
      {"a waitfor that fails", write("never.scn", "waitfor scene MainMenu 30\nwaitfor scene GamePlay 1\n"), {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Played stepping = play(c.file, c.extra, true, dir);
    const Played blocking = play(c.file, c.extra, false, dir);
    EXPECT_EQ(blocking.code, c.code);
    EXPECT_EQ(stepping.code, blocking.code);
    EXPECT_FALSE(blocking.trace.empty());
    EXPECT_EQ(stepping.trace, blocking.trace);
    EXPECT_GT(stepping.frames, 0);
    EXPECT_EQ(blocking.frames, 0);
  }
  fs::remove_all(dir);
}
