/*
 * Runs the game's sound through the mixer frame by frame, measures it by stretch, and judges the
 * figures against fixed targets. Each presented frame updates the sounds, mixes that frame's
 * samples, picks a label from the ad, scene and panel state, and feeds the label's meters plus one
 * meter for the whole run. Animal calls arrive through a trace listener that fills a small shared
 * counter. The report is filled only when the presenter is destroyed, so it must outlive the
 * presenter and be checked or formatted afterwards.
 */
#include "frontend/mixdown.h"

#include <cmath>
#include <cstdio>
#include <fstream>

#include "frontend/asset_names.h"
#include "frontend/audio_mixer.h"
#include "frontend/game_sound.h"
#include "frontend/scene_scan.h"
#include "platform/ads_sdk/ad_network.h"
#include "platform/core/engine.h"
#include "platform/core/object.h"
#include "platform/core/registry.h"
#include "platform/store/store.h"

namespace farm {

// The pointer leads into the report's own vector, so it holds only while stretches is left
// unchanged; null when the label was never met.
const MixStretch* MixReport::find(const std::string& label) const {
  for (const MixStretch& s : stretches)
    if (s.label == label) return &s;
  return nullptr;
}

namespace {

// All three meters take the same frames, so engine and engineHp differ only by the 300 Hz
// high-pass and their loudness can be subtracted.
struct Meters {
  explicit Meters(int rate) : mix(rate), engine(rate), engineHp(rate, 300) {}
  LoudnessMeter mix, engine, engineHp;
  double calls = 0;
};

// A clip that maps to no sound counts as no call.
bool isCallClip(const std::string& clip) {
  auto s = soundOf(clip);
  return s && isCall(*s);
}

class MixdownPresenter final : public Presenter {
 public:
  MixdownPresenter(MixReport* report, std::string wav) : report_(report), wavFile_(std::move(wav)) {}
  ~MixdownPresenter() override { finish(); }

  bool open(Engine& e, const RunOptions& o, std::string& error) override {
    (void)error;
    dt_ = 1.0 / o.fps;
    sound_.listen(e);
    // The listener holds only a weak pointer: once the presenter is gone the lock fails and the
    // event is dropped, instead of touching freed members.
    std::weak_ptr<Heard> heard = heard_;  // the engine may outlive this presenter
    e.trace().addListener([heard](const TraceEvent& ev) {
      auto h = heard.lock();
      if (!h) return;
      if (ev.kind == "scene") h->sceneChanged = true;
      if (ev.kind == "audio" && isCallClip(ev.text)) ++h->calls;
    });
    return true;
  }

  bool present(Engine& e) override {
    ++presented_;
    // The flag starts true, so the first frame also reads the level and the panel. The panel
    // pointer belongs to the scene and is looked up again after each scene event; only its active
    // state is polled every frame.
    if (heard_->sceneChanged) {
      heard_->sceneChanged = false;
      level_ = e.store().getInt("LevelNumberCottonMode");
      completion_ = objectField(findComponentOfType(e, "GameManager"), "completePanel");
    }
    scan_.collect(e);
    sound_.update(e, scan_, static_cast<float>(dt_));
    // The fraction of a sample left over is carried, so the sound keeps pace with the frames. At
    // 44100 Hz and 144 fps a frame is due 306.25 samples: mostly 306 are mixed, and 307 about
    // every fourth frame.
    owed_ += dt_ * mixer_.rate();
    const int frames = static_cast<int>(owed_);
    owed_ -= frames;
    buf_.resize(static_cast<size_t>(frames) * 2);
    stem_.resize(buf_.size());
    mixer_.mix(buf_.data(), frames, stem_.data());

    std::string label;
    // An ad wins over whatever scene lies under it, so its sound is never charged to the level or
    // the menu.
    if (e.ads && e.ads->fullScreenShowing()) label = "ad";
    else if (e.sceneName() == "GamePlay") label = (completion_ && completion_->activeInHierarchy() ? "complete " : "level ") + std::to_string(level_);
    else if (e.sceneName() == "MainMenu") label = "menu";
    else label = "splash";
    Meters& m = meters(label);
    m.mix.add(buf_.data(), static_cast<size_t>(frames));
    m.engine.add(stem_.data(), static_cast<size_t>(frames));
    m.engineHp.add(stem_.data(), static_cast<size_t>(frames));
    // Calls heard since the last frame go to the stretch of this one, then the counter restarts so
    // none is counted twice.
    m.calls += heard_->calls;
    heard_->calls = 0;
    all_.add(buf_.data(), static_cast<size_t>(frames));
    // Clamping comes before the conversion, since a value beyond full scale would not fit 16 bits;
    // 1.0 becomes 32767 and -1.0 becomes -32767.
    if (!wavFile_.empty())
      for (float v : buf_) pcm_.push_back(static_cast<int16_t>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767)));
    return true;
  }

  bool screenshot(const std::string&) override { return false; }
  double clock() const override { return static_cast<double>(presented_) * dt_; }
  double medianFrameMs() const override { return 0; }

 private:
  // A label met again gets its old meters back, so two visits to the menu add up to one stretch.
  // The map sorts by name, hence order_ to keep the order of first meeting.
  Meters& meters(const std::string& label) {
    auto it = meters_.find(label);
    if (it == meters_.end()) {
      order_.push_back(label);
      it = meters_.emplace(label, std::make_unique<Meters>(mixer_.rate())).first;
    }
    return *it->second;
  }

  // Clearing report_ at the end makes a second call do nothing. With a null report from the start,
  // neither figures nor the WAV file are written.
  void finish() {
    if (!report_) return;
    MixReport& r = *report_;
    r.stretches.clear();
    for (const std::string& label : order_) {
      const Meters& m = *meters_.at(label);
      MixStretch s;
      s.label = label;
      s.seconds = m.mix.seconds();
      s.lufs = m.mix.integrated();
      s.truePeak = m.mix.truePeakDb();
      s.engineLufs = m.engine.integrated();
      s.engineHighPassLufs = m.engineHp.integrated();
      s.calls = m.calls;
      r.stretches.push_back(s);
    }
    r.seconds = all_.seconds();
    r.truePeak = all_.truePeakDb();
    r.clamped = mixer_.clamped();
    if (!wavFile_.empty()) writeWav();
    report_ = nullptr;
  }

  void writeWav() {
    std::ofstream f(wavFile_, std::ios::binary);
    auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
    const uint32_t rate = static_cast<uint32_t>(mixer_.rate()), bytes = static_cast<uint32_t>(pcm_.size() * 2);
    f.write("RIFF", 4);
    // What follows this field: 4 bytes of "WAVE", 24 of the format chunk and 8 of the data chunk's
    // header, then the samples.
    u32(36 + bytes);
    f.write("WAVEfmt ", 8);
    u32(16);
    u16(1);  // PCM
    u16(2);
    u32(rate);
    // Bytes per second: two channels of two bytes, so 176400 at 44100 Hz.
    u32(rate * 4);
    u16(4);
    u16(16);
    f.write("data", 4);
    u32(bytes);
    f.write(reinterpret_cast<const char*>(pcm_.data()), static_cast<std::streamsize>(bytes));
    if (!f) std::fprintf(stderr, "mixdown: cannot write %s\n", wavFile_.c_str());
  }

  MixReport* report_;
  std::string wavFile_;
  AudioMixer mixer_;
  AssetNameCheck names_;
  // Built from mixer_ and names_, so it must stay declared after both: members are constructed in
  // declaration order.
  GameSound sound_{mixer_, names_};
  SceneScan scan_;
  double dt_ = 1.0 / 60, owed_ = 0;
  long long presented_ = 0;
  int level_ = 0;
  Object* completion_ = nullptr;  // in the current scene
  struct Heard {
    int calls = 0;
    bool sceneChanged = true;
  };
  std::shared_ptr<Heard> heard_ = std::make_shared<Heard>();
  std::vector<float> buf_, stem_;
  std::vector<int16_t> pcm_;
  std::map<std::string, std::unique_ptr<Meters>> meters_;
  std::vector<std::string> order_;
  LoudnessMeter all_{44100};
};

}  // namespace

std::unique_ptr<Presenter> makeMixdownPresenter(MixReport* report, std::string wavFile) {
  return std::make_unique<MixdownPresenter>(report, std::move(wavFile));
}

// ---------------------------------------------------------------- targets

namespace {
// In LUFS, LU, dBTP, dB and calls a minute. The checks compare strictly, so a value exactly on its
// limit passes.
constexpr double kPlayTarget = -16, kPlayTolerance = 2, kMenuBelowPlay = 4, kPeakCeiling = -1,
                 kEngineHighPassLoss = 3, kCallsPerMinute = 12;
// Rounds to one decimal for messages only; a level at -18.04 fails, yet prints as -18.0.
std::string fmt(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.1f", v);
  return b;
}
}  // namespace

// Driving a level sits at the play level; the completion panel (where the
// engine is off and only the animals call) and the menu are never louder
// than play, and the menu is not far below it either; calls come every few
// seconds, not in a barrage.
std::vector<std::string> mixTargetFailures(const MixReport& r) {
  std::vector<std::string> out;
  // The loudest level so far; -200 means none was measured, which skips the menu's lower bound
  // below.
  double playLufs = -200;
  for (const MixStretch& s : r.stretches) {
    if (s.seconds < 3) continue;  // too short to gate
    const bool level = s.label.rfind("level ", 0) == 0, complete = s.label.rfind("complete ", 0) == 0;
    if (level && std::fabs(s.lufs - kPlayTarget) > kPlayTolerance)
      out.push_back(s.label + ": " + fmt(s.lufs) + " LUFS, not within " + fmt(kPlayTarget) + " +- " +
                    fmt(kPlayTolerance));
    if ((complete || s.label == "menu") && s.lufs > kPlayTarget + kPlayTolerance)
      out.push_back(s.label + ": " + fmt(s.lufs) + " LUFS, louder than play (" + fmt(kPlayTarget + kPlayTolerance) +
                    ")");
    if (level) playLufs = std::max(playLufs, s.lufs);
    // The -60 floor keeps out a nearly silent engine: its high-passed loudness can fall under the
    // gate and read -200, which would look like a huge loss.
    if (level && s.engineLufs > -60 && s.engineLufs - s.engineHighPassLufs > kEngineHighPassLoss)
      out.push_back(s.label + ": the engine loses " + fmt(s.engineLufs - s.engineHighPassLufs) +
                    " dB through a 300 Hz high-pass (at most " + fmt(kEngineHighPassLoss) + ")");
    if (level && s.callsPerMinute() > kCallsPerMinute)
      out.push_back(s.label + ": " + fmt(s.callsPerMinute()) + " animal calls a minute (at most " +
                    fmt(kCallsPerMinute) + ")");
  }
  // Done after the loop because the menu can come before the levels in the report. With the
  // loudest level at -15 the menu may go down to -19.
  if (const MixStretch* menu = r.find("menu"); menu && menu->seconds >= 3 && playLufs > -200 &&
                                                menu->lufs < playLufs - kMenuBelowPlay)
    out.push_back("menu: " + fmt(menu->lufs) + " LUFS, more than " + fmt(kMenuBelowPlay) + " LU below play (" +
                  fmt(playLufs) + ")");
  if (r.truePeak > kPeakCeiling) out.push_back("true peak " + fmt(r.truePeak) + " dBTP, above " + fmt(kPeakCeiling));
  if (r.clamped) out.push_back(std::to_string(r.clamped) + " samples reached the final clamp");
  return out;
}

std::string formatMixReport(const MixReport& r) {
  std::string out;
  char line[256];
  std::snprintf(line, sizeof line, "%-12s %8s %9s %9s %10s %12s %10s\n", "stretch", "seconds", "LUFS", "dBTP",
                "engine", "engine>300", "calls/min");
  out += line;
  for (const MixStretch& s : r.stretches) {
    // The label is padded to 12 characters but not cut, so a longer one shifts its row's columns;
    // snprintf keeps the row within the buffer.
    std::snprintf(line, sizeof line, "%-12s %8.1f %9.1f %9.1f %10.1f %12.1f %10.1f\n", s.label.c_str(), s.seconds,
                  s.lufs, s.truePeak, s.engineLufs, s.engineHighPassLufs, s.callsPerMinute());
    out += line;
  }
  std::snprintf(line, sizeof line, "whole run: %.1f s, true peak %.1f dBTP, %llu samples clamped\n", r.seconds,
                r.truePeak, r.clamped);
  out += line;
  std::snprintf(line, sizeof line,
                "targets: level %.0f +- %.0f LUFS; menu and complete not above %.0f, the menu no more than %.0f LU "
                "below the level; true peak <= %.0f dBTP; none clamped; engine within %.0f dB through 300 Hz; "
                "at most %.0f calls/min\n",
                kPlayTarget, kPlayTolerance, kPlayTarget + kPlayTolerance, kMenuBelowPlay, kPeakCeiling,
                kEngineHighPassLoss, kCallsPerMinute);
  out += line;
  return out;
}

}  // namespace farm
