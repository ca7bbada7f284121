// The log writes every line each time, and folds only a flood of one error
// line: after ten copies within one second, the rest of that second is held
// and counted in one line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/log.h"

using namespace farm;

namespace {

struct Step {
  double t;
  char op;  // 'e' error, 'i' information, 't' tick; 'E' ten errors at t
  const char* text;
};

std::vector<std::string> run(const std::vector<Step>& steps, int* held = nullptr) {
  Log log;
  double now = 0;
  log.setClock([&] { return now; });
  std::vector<std::string> out;
  log.addListener([&](LogLevel level, const std::string& text) {
    out.push_back((level == LogLevel::Error ? "E " : "I ") + text);
  });
  for (const Step& s : steps) {
    now = s.t;
    if (s.op == 'e') log.error(s.text);
    if (s.op == 'E')
      for (int i = 0; i < 10; ++i) log.error(s.text);
    if (s.op == 'i') log.info(s.text);
    if (s.op == 't') log.tick();
  }
  if (held) *held = log.foldedRepeats();
  return out;
}

std::vector<std::string> copies(const char* line, int n) { return std::vector<std::string>(n, line); }

std::vector<std::string> join(std::vector<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

TEST(LogFolding, OnlyAFloodOfOneErrorLineIsHeldAndCounted) {
  struct Case {
    const char* what;
    std::vector<Step> steps;
    std::vector<std::string> want;
    int held;
  } cases[] = {
      {"a repeated line is written each time", {{0, 'e', "String Not Sent"}, {0.5, 'e', "String Not Sent"}},
       copies("E String Not Sent", 2), 0},
      {"two copies a second apart", {{0, 'e', "x"}, {1, 't', ""}, {1, 'e', "x"}, {2, 'e', "x"}}, copies("E x", 3), 0},
      {"ten in a second are all written", {{0, 'E', "x"}, {0.9, 't', ""}}, copies("E x", 10), 0},
      {"the eleventh is held until the second is over, then counted",
       {{0, 'E', "x"}, {0.5, 'e', "x"}, {0.99, 'e', "x"}, {0.999, 't', ""}, {1, 't', ""}, {1, 'e', "x"}},
       join({copies("E x", 10), {"E x (2 more held within one second)", "E x"}}), 2},
      {"without a tick, the next copy brings the count first",
       {{0, 'E', "x"}, {0.5, 'e', "x"}, {3, 'e', "x"}}, join({copies("E x", 10), {"E x (1 more held within one second)", "E x"}}), 1},
      {"lines are counted apart", {{0, 'E', "a"}, {0, 'E', "b"}, {0, 'e', "a"}},
       join({copies("E a", 10), copies("E b", 10)}), 1},
      {"information lines are never held", {{0, 'E', "Call Recieved"}, {0, 'i', "Call Recieved"}},
       join({copies("E Call Recieved", 10), {"I Call Recieved"}}), 0},
  };
  for (const auto& c : cases) {
    int held = -1;
    EXPECT_EQ(run(c.steps, &held), c.want) << c.what;
    EXPECT_EQ(held, c.held) << c.what;
  }
}

// A fault in every frame at 60 frames a second for three seconds: ten lines
// and one count a second.
TEST(LogFolding, AFaultInEveryFrameWritesTenLinesAndACountASecond) {
  std::vector<Step> steps;
  for (int frame = 1; frame <= 180; ++frame) {
    steps.push_back({frame / 60.0, 't', ""});
    steps.push_back({frame / 60.0, 'e', "Fps.onFrame: boom"});
  }
  steps.push_back({181 / 60.0, 't', ""});
  int held = 0;
  std::vector<std::string> got = run(steps, &held);
  std::vector<std::string> second = join({copies("E Fps.onFrame: boom", 10), {"E Fps.onFrame: boom (50 more held within one second)"}});
  EXPECT_EQ(got, join({second, second, second}));
  EXPECT_EQ(held, 150);  // 180 copies, 30 written
}

}  // namespace
