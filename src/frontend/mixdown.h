// The offline render of the game's sound: the same mixer and the same
// feeding as the window, driven by a run without a sound device or a
// picture, at the run's fixed frames. Each stretch of the run (the menu, a
// level being played, its completion panel, a full-screen ad) is measured
// on its own: integrated loudness, true peak, the engine alone full-band
// and through a 300 Hz high-pass, and the animals' calls per minute.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "frontend/loudness.h"

namespace farm {

struct MixStretch {
  std::string label;  // "menu", "level 0", "complete 0", "ad", "splash"
  double seconds = 0;
  double lufs = -200, truePeak = -200;
  double engineLufs = -200, engineHighPassLufs = -200;  // the engine alone
  double calls = 0;     // animal calls that started
  double callsPerMinute() const { return seconds > 0 ? calls * 60 / seconds : 0; }
};

struct MixReport {
  std::vector<MixStretch> stretches;  // in the order first met
  double seconds = 0, truePeak = -200;
  unsigned long long clamped = 0;  // samples that reached the final clamp
  const MixStretch* find(const std::string& label) const;
};

// A presenter that renders instead of showing. `report` receives the
// figures when the presenter closes; `wavFile` ("" for none) the whole
// render as 16-bit stereo.
std::unique_ptr<Presenter> makeMixdownPresenter(MixReport* report, std::string wavFile);

// The targets of the mix, checked against a report: one line per failure.
std::vector<std::string> mixTargetFailures(const MixReport& r);
std::string formatMixReport(const MixReport& r);

}  // namespace farm
