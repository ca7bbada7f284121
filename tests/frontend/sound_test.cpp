// The sound mixer's side of start-up: looking for a sound device writes
// nothing to the terminal, whatever the sound library has to say.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "frontend/audio_mixer.h"

using namespace farm;

namespace {

// Everything written to the process's standard error while `f` runs.
template <class F>
std::string stderrOf(F f) {
  std::fflush(stderr);
  std::FILE* sink = std::tmpfile();
  if (!sink) return "(no scratch file)";
  const int saved = dup(STDERR_FILENO);
  dup2(fileno(sink), STDERR_FILENO);
  f();
  std::fflush(stderr);
  dup2(saved, STDERR_FILENO);
  ::close(saved);
  std::string out;
  std::rewind(sink);
  for (int c; (c = std::fgetc(sink)) != EOF;) out += static_cast<char>(c);
  std::fclose(sink);
  return out;
}

}  // namespace

TEST(SoundDevice, OpeningItWritesNothingToTheTerminalAndAFailureSaysWhy) {
  AudioMixer m;
  std::string error;
  bool opened = false;
  const std::string noise = stderrOf([&] { opened = m.open(error); });
  EXPECT_EQ(noise, "");
  if (!opened) {
    EXPECT_FALSE(error.empty()) << "no device, and no reason given";
  }
  EXPECT_EQ(stderrOf([] { std::fputs("after\n", stderr); }), "after\n") << "the terminal is back";
  m.close();
}
