// Scenario files: the parsed form of the commands, conditions and references
// of a scenario (docs/scenario-language.md), and the parser that checks a whole file
// before any frame runs.
//
// Sections: references | conditions | commands | parser
#pragma once
#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/vehicle/vehicle.h"

namespace farm {

// ---------------------------------------------------------------- references

// Where a command or condition looks for its object or field.
struct ScenarioRef {
  enum class Form {
    None,
    Class,       // @Class
    ClassField,  // @Class.field or @Class.field[i]
    Vehicle,     // $vehicle
    Tag,         // tag:TAG
    Name,        // name:NAME
    Path,        // path:A/B/C
  };
  Form form = Form::None;
  std::string className;  // Class, ClassField
  std::string field;      // ClassField
  int index = -1;         // ClassField: element of an array field, -1 for none
  std::string value;      // Tag, Name, Path
  std::string text;       // as written, for messages and the trace
};

// ---------------------------------------------------------------- conditions

struct ScenarioCondition {
  enum class Kind {
    Shown, Hidden, Text, Store, Scene, Interactable, NotInteractable, Fill, Field,
    TimeScale, Traced, NotTraced, Near, Inside,
  };
  Kind kind = Kind::Shown;
  ScenarioRef ref;        // Shown .. Fill, Field (the FIELDREF), Near, Inside
  std::string str;        // Text: the string; Store: key; Scene: name; Field: value; Traced: kind
  std::string str2;       // Traced: the text searched for
  int intValue = 0;       // Store: value; Scene: index
  bool byIndex = false;   // Scene: INDEX rather than NAME
  double num = 0;         // Fill, TimeScale
  double x = 0, y = 0, z = 0, tol = 0.01;  // Near; Inside: x, z one corner
  double x1 = 0, z1 = 0;  // Inside: the opposite corner
  std::string text;       // as written
};

// ---------------------------------------------------------------- commands

struct ScenarioCommand {
  enum class Kind {
    Wait, WaitFor, Press, Down, Up, Drive, Goto, Teleport, Set, SetField, Call,
    AdsPlacement, AdsUnit, AdsLatency, AdsShow, AdsViewer, Net, Memory, App, Analytics,
    Screenshot, Mark, Expect,
    // Added for replays of windowed play (README "Recording play").
    Seed, Controls, AdsClose, AdsClick, Show, Hide,
  };
  Kind kind = Kind::Mark;
  int line = 0;           // 1-based line in the file
  std::string text;       // the command as written (without its comment)
  ScenarioRef ref;        // Press, Down, Up, Goto, Teleport, SetField (FIELDREF), Call, Controls, Show, Hide
  ScenarioCondition cond; // WaitFor, Expect
  double seconds = 0;     // Wait; WaitFor and Goto timeout; AdsLatency, AdsShow
  double throttle = 0, steer = 0;  // Drive
  std::string key;        // Set: key; AdsPlacement: placement; AdsUnit: unit id;
                          // Call: operation; Screenshot: file; Mark: text
  std::string value;      // SetField: value; AdsPlacement, AdsUnit: mode; Call: argument
  bool hasArg = false;    // Call: an argument was given
  int intValue = 0;       // Set: value; Memory: MB
  bool flag = false;      // Net: on; App: foreground; Analytics: fail; AdsViewer: earn
  uint32_t seed = 0;      // Seed
  // Controls: the driving UI's inputs in the order of kDrivingInputs (-1..1 each).
  std::array<float, kDrivingInputs.size()> inputs{};
  // The commands that let simulated time pass.
  bool passesTime() const { return kind == Kind::Wait || kind == Kind::WaitFor || kind == Kind::Goto; }
};

struct Scenario {
  std::string file;
  std::vector<ScenarioCommand> commands;
};

// ---------------------------------------------------------------- parser

// A scenario file that cannot run; what() is "FILE:LINE: message" naming the
// word at fault.
class ScenarioError : public std::runtime_error {
 public:
  ScenarioError(const std::string& file, int line, const std::string& message)
      : std::runtime_error(file + ":" + std::to_string(line) + ": " + message), line_(line) {}
  int line() const { return line_; }

 private:
  int line_;
};

// Default timeouts in seconds.
constexpr double kWaitForTimeout = 30;
constexpr double kGotoTimeout = 60;

// Splits a line into words: spaces separate, a double-quoted word may hold
// spaces (\" and \\ inside quotes), a '#' that begins a word starts a comment.
// False with a message on an unterminated or stray quote.
bool splitScenarioWords(const std::string& line, std::vector<std::string>& words, std::string& error);

// Parses one reference word; false with a message for an unknown form.
bool parseScenarioRef(const std::string& word, ScenarioRef& out, std::string& error);

// Parses the text of a whole file; `file` names it in errors.
Scenario parseScenario(const std::string& text, const std::string& file);
// Reads and parses a file; a file that cannot be read is a ScenarioError at line 0.
Scenario loadScenario(const std::string& path);

}  // namespace farm
