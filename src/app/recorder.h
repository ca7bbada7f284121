// farm --record: what the player does in the window, written as a scenario
// that `farm --scenario` replays headless to the same end. The window reports
// each input as it reaches the game (Recorder); ScenarioRecorder turns the
// reports into scenario lines with waits at frame precision.
//
// Sections: what the window reports | the scenario writer
#pragma once
#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>

#include "platform/core/ref.h"
#include "platform/vehicle/vehicle.h"

namespace farm {

class Engine;
class Object;
class Button;
class PressArea;
class Slider;
class DrivingUI;

// ---------------------------------------------------------------- what the window reports

// Called on the main thread between frames, just before the input takes
// effect, so the controls are still where the player found them.
class Recorder {
 public:
  virtual ~Recorder() = default;
  // A button clicks: a tap released over it, or a key that presses it (`via`
  // names the key, nullptr for a tap).
  virtual void click(Button& b, const char* via) = 0;
  virtual void pressBegin(PressArea& p) = 0;
  // Also when the window lets go of a held control (focus lost, a full-screen
  // ad coming up, the control hidden).
  virtual void pressEnd(PressArea& p) = 0;
  // A dragged slider takes `value`.
  virtual void slide(Slider& s, float value) = 0;
  // After the window wrote the player's driving inputs into the driving UI.
  virtual void drivingInputs(DrivingUI& ui) = 0;
  virtual void appForeground(bool foreground) = 0;
  // The full-screen ad's close button.
  virtual void adClosed() = 0;
  // A tap on the banner of that size ("320x50"), which took it.
  virtual void bannerClicked(const std::string& size) { (void)size; }
  // A key shows or hides an object (`via` names the key).
  virtual void shown(Object& o, bool shown, const char* via) = 0;
};

// ---------------------------------------------------------------- the scenario writer

// The seconds of a `wait` for a whole number of frames, precise enough that
// the runner's rounding of seconds x fps gives the frames back.
std::string recordedWaitSeconds(uint64_t frames, int fps);

// How the recorded run started: what a replay must start from.
struct RecordingStart {
  uint32_t seed = 1;
  int fps = 60;
  bool noAds = false;                 // --no-ads
  std::map<std::string, int> store;   // every stored value before the first scene
};

// Writes the scenario line by line, flushed as it goes, so a session that
// ends in a crash still leaves what led to it.
class ScenarioRecorder final : public Recorder {
 public:
  explicit ScenarioRecorder(Engine& e) : engine_(e) {}
  ~ScenarioRecorder() override;
  ScenarioRecorder(const ScenarioRecorder&) = delete;
  ScenarioRecorder& operator=(const ScenarioRecorder&) = delete;

  // Creates (or truncates) the file; false with a reason when it cannot.
  // Without a begin() the file is removed again when the recorder goes.
  bool open(const std::string& file, std::string& error);
  // The set-up lines: the seed, the stored values, the ad network's mode.
  void begin(const RecordingStart& start);
  // The wait to the last frame, then expects of the scene and every stored
  // value: a replay that goes astray fails there. Later reports are dropped.
  void finish();
  // The lines finish() would write now, without writing them: a recording
  // handed over mid-session (the page's download) ends with them.
  std::string closingLines() const;
  // Closes the file; false with a reason naming the file and the system's
  // words when any line could not be written (a full disk).
  bool close(std::string& error);

  void click(Button& b, const char* via) override;
  void pressBegin(PressArea& p) override;
  void pressEnd(PressArea& p) override;
  void slide(Slider& s, float value) override;
  void drivingInputs(DrivingUI& ui) override;
  void appForeground(bool foreground) override;
  void adClosed() override;
  void bannerClicked(const std::string& size) override;
  void shown(Object& o, bool shown, const char* via) override;

 private:
  // A reference that the scenario runner resolves to `o` in this state of
  // the scene; false when no path or name picks it out.
  bool refOf(const Object& o, std::string& out) const;
  // Writes the wait up to this frame, then the command.
  void command(const std::string& text, const char* note = nullptr);
  void unnamed(const Object& o, const char* what);
  void write(const std::string& text);

  Engine& engine_;
  std::string file_;
  std::FILE* out_ = nullptr;
  std::string writeError_;  // the first failed write; the rest of the session is not recorded
  int fps_ = 60;
  uint64_t framesWritten_ = 0;  // frames the waits so far add up to
  bool begun_ = false, finished_ = false;
  // The driving inputs last written, and the driving UI they went to.
  Ref<DrivingUI> drivingUi_;
  std::array<float, kDrivingInputs.size()> driving_{};
};

}  // namespace farm
