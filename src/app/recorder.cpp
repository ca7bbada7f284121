// The scenario writer of farm --record. Each report becomes one line of the
// scenario language, preceded by the wait that brings a replay to the same
// frame: inputs reach the game between frames, and so do a scenario's
// commands.
#include "app/recorder.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/ads_sdk/ad_network.h"
#include "platform/core/engine.h"
#include "platform/store/store.h"
#include "platform/ui/ui.h"
#include "platform/vehicle/vehicle.h"

namespace farm {

namespace {

// A word of a scenario line: quoted when it holds spaces, quotes or a '#'.
std::string word(const std::string& w) {
  if (!w.empty() && w.find_first_of(" \t\"#\\") == std::string::npos) return w;
  std::string s = "\"";
  for (char c : w) {
    if (c == '"' || c == '\\') s += '\\';
    s += c;
  }
  return s + "\"";
}

// Names that a line cannot carry (line breaks and other control characters).
bool writable(const std::string& s) {
  for (unsigned char c : s)
    if (c < 0x20 && c != '\t') return false;
  return true;
}

// Shortest text that reads back as the same float, both as a float (an
// operation's argument) and as a double made float (`controls`).
std::string number(float v) {
  if (v == 0) return std::signbit(v) ? "-0" : "0";
  char buf[32];
  for (int digits = 1; digits < 9; ++digits) {
    std::snprintf(buf, sizeof buf, "%.*g", digits, static_cast<double>(v));
    if (std::strtof(buf, nullptr) == v && static_cast<float>(std::strtod(buf, nullptr)) == v) return buf;
  }
  std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(v));
  return buf;
}

std::array<float, kDrivingInputs.size()> inputsOf(const DrivingUI& ui) {
  std::array<float, kDrivingInputs.size()> v{};
  for (size_t i = 0; i < v.size(); ++i) v[i] = ui.*kDrivingInputs[i].member;
  return v;
}

}  // namespace

std::string recordedWaitSeconds(uint64_t frames, int fps) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.6f", static_cast<double>(frames) / fps);
  std::string s = buf;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s;
}

ScenarioRecorder::~ScenarioRecorder() {
  finish();
  std::string ignored;
  close(ignored);
}

bool ScenarioRecorder::close(std::string& error) {
  if (out_) {
    const bool closed = std::fclose(out_) == 0;
    const int err = errno;
    out_ = nullptr;
    if (!closed && writeError_.empty()) writeError_ = "cannot write the recording " + file_ + ": " + std::strerror(err);
    // A run that never started (no window) leaves no empty recording behind.
    if (!begun_) std::remove(file_.c_str());
  }
  error = writeError_;
  return writeError_.empty();
}

bool ScenarioRecorder::open(const std::string& file, std::string& error) {
  out_ = std::fopen(file.c_str(), "w");
  if (!out_) {
    error = "cannot write the recording " + file + ": " + std::strerror(errno);
    return false;
  }
  file_ = file;
  return true;
}

void ScenarioRecorder::write(const std::string& text) {
  if (!out_) return;
  std::string line = text + "\n";
  if (std::fwrite(line.data(), 1, line.size(), out_) != line.size() || std::fflush(out_) != 0) {
    // Said once, when the run ends (close); the rest of the session is not recorded.
    const int err = errno;
    writeError_ = "cannot write the recording " + file_ + ": " + std::strerror(err);
    std::fclose(out_);
    out_ = nullptr;
  }
}

void ScenarioRecorder::begin(const RecordingStart& start) {
  begun_ = true;
  fps_ = start.fps;
  framesWritten_ = engine_.frameCount();
  write("# Windowed play recorded by farm --record. Replay it headless from an empty data directory:");
  std::string replay = "#   farm --scenario FILE --data-dir EMPTY_DIR";
  if (fps_ != 60) replay += " --fps " + std::to_string(fps_);
  write(replay);
  write("seed " + std::to_string(start.seed));
  for (const auto& [key, value] : start.store)
    if (writable(key)) write("set " + word(key) + " " + std::to_string(value));
  if (start.noAds) write("ads all nofill  # --no-ads");
}

std::string ScenarioRecorder::closingLines() const {
  std::string out;
  const uint64_t now = engine_.frameCount();
  if (now > framesWritten_)
    out += "wait " + recordedWaitSeconds(now - framesWritten_, fps_) + "  # frame " + std::to_string(now) + "\n";
  out += "# the end of the session: where the replay must arrive\n";
  // A scene loaded in the session's last frame has not started, which
  // `expect scene` asks for: its load is what the replay can check.
  if (engine_.sceneStarted()) out += "expect scene " + word(engine_.sceneName()) + "\n";
  else out += "expect traced scene " + word(std::to_string(engine_.sceneIndex()) + " " + engine_.sceneName()) + "\n";
  for (const auto& [key, value] : engine_.store().all())
    if (writable(key)) out += "expect store " + word(key) + " " + std::to_string(value) + "\n";
  return out;
}

void ScenarioRecorder::finish() {
  if (finished_ || !begun_ || !out_) return;
  std::string lines = closingLines();
  lines.pop_back();  // write() ends the last line
  write(lines);
  finished_ = true;
}

void ScenarioRecorder::command(const std::string& text, const char* note) {
  if (finished_) return;
  uint64_t now = engine_.frameCount();
  if (now > framesWritten_) {
    write("wait " + recordedWaitSeconds(now - framesWritten_, fps_) + "  # frame " + std::to_string(now));
    framesWritten_ = now;
  }
  write(note ? text + "  # " + note : text);
}

bool ScenarioRecorder::refOf(const Object& o, std::string& out) const {
  if (o.isDestroying()) return false;
  std::string path = o.path();
  if (writable(path) && engine_.findByPath(path) == &o) {
    out = word("path:" + path);
    return true;
  }
  // A name with a '/' or a sibling of the same name earlier in its parent:
  // the first object of that name may still be this one.
  if (writable(o.name()) && !o.name().empty() && engine_.findByName(o.name()) == &o) {
    out = word("name:" + o.name());
    return true;
  }
  return false;
}

void ScenarioRecorder::unnamed(const Object& o, const char* what) {
  std::string path = o.path();
  for (char& c : path)
    if (static_cast<unsigned char>(c) < 0x20) c = '?';
  std::string text = "Recording: " + std::string(what) + " on '" + path +
                     "', which no path or name picks out; the replay will miss it";
  engine_.log().error(text);
  command("# " + text);
}

void ScenarioRecorder::click(Button& b, const char* via) {
  std::string ref;
  if (b.object().get<Button>() != &b || !refOf(b.object(), ref)) return unnamed(b.object(), "a click");
  command("press " + ref, via);
}

void ScenarioRecorder::pressBegin(PressArea& p) {
  std::string ref;
  if (p.object().get<PressArea>() != &p || !refOf(p.object(), ref)) return unnamed(p.object(), "a press");
  command("down " + ref);
}

void ScenarioRecorder::pressEnd(PressArea& p) {
  std::string ref;
  if (p.object().get<PressArea>() != &p || !refOf(p.object(), ref)) return unnamed(p.object(), "a release");
  // Under a full-screen ad a scenario's `up` is ignored, as a tap would be,
  // but the window lets go of what was held: the release itself is replayed.
  if (engine_.ads && engine_.ads->fullScreenShowing()) command("call " + ref + ".PressEnd", "let go under an ad");
  else command("up " + ref);
}

void ScenarioRecorder::slide(Slider& s, float value) {
  std::string ref;
  if (s.object().get<Slider>() != &s || !refOf(s.object(), ref)) return unnamed(s.object(), "a slider drag");
  command("call " + ref + ".SetValue " + number(value), "dragged");
}

void ScenarioRecorder::drivingInputs(DrivingUI& ui) {
  std::array<float, kDrivingInputs.size()> now = inputsOf(ui);
  if (drivingUi_.get() == &ui && now == driving_) return;
  std::string ref;
  if (ui.object().get<DrivingUI>() != &ui || !refOf(ui.object(), ref)) return unnamed(ui.object(), "driving");
  std::string text = "controls " + ref;
  for (float v : now) {
    // Appended in two steps: GCC 12 at -O3 warns falsely (-Wrestrict) on " " + a temporary.
    text += ' ';
    text += number(v);
  }
  command(text);
  drivingUi_ = Ref<DrivingUI>(&ui);
  driving_ = now;
}

void ScenarioRecorder::appForeground(bool foreground) {
  command(foreground ? "app foreground" : "app background");
}

void ScenarioRecorder::adClosed() { command("ads close"); }

void ScenarioRecorder::bannerClicked(const std::string& size) { command("ads click " + size); }

void ScenarioRecorder::shown(Object& o, bool shown, const char* via) {
  std::string ref;
  if (!refOf(o, ref)) return unnamed(o, shown ? "showing an object" : "hiding an object");
  command((shown ? "show " : "hide ") + ref, via);
}

}  // namespace farm
