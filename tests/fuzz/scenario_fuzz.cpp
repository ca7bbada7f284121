// Fuzzes the scenario parser and the name checks that run before the first
// frame. Every input must parse or be refused with one ScenarioError that
// names the file and a line of it.
#include <cstdint>
#include <string>

#include "app/scenario.h"
#include "app/scenario_runner.h"
#include "game/register.h"
#include "platform/scene_io/loader.h"

using namespace farm;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool types = (registerPlatformTypes(), registerGameTypes(), true);
  (void)types;
  const std::string text(reinterpret_cast<const char*>(data), size);
  int lineCount = 1;
  for (char c : text) lineCount += c == '\n';
  try {
    Scenario s = parseScenario(text, "fuzz.scn");
    for (const auto& c : s.commands)
      if (c.line < 1 || c.line > lineCount) __builtin_trap();
    checkScenarioNames(s);
  } catch (const ScenarioError& e) {
    if (std::string(e.what()).rfind("fuzz.scn:" + std::to_string(e.line()) + ": ", 0) != 0) __builtin_trap();
    if (e.line() < 1 || e.line() > lineCount) __builtin_trap();  // a line the file does not have
  }
  return 0;
}
