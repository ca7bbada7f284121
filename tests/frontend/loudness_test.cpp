// The loudness meter the mix is checked with, read against signals whose
// figures are known from the meter's definition.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "frontend/loudness.h"

using namespace farm;

namespace {

constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;

// Stereo frames of a sine at `dbfs` peak level on the channels asked for.
std::vector<float> tone(double hz, double dbfs, double seconds, bool left = true, bool right = true,
                        double phase = 0) {
  const size_t n = static_cast<size_t>(seconds * kRate);
  const double a = std::pow(10.0, dbfs / 20.0);
  std::vector<float> v(2 * n);
  for (size_t i = 0; i < n; ++i) {
    const float x = static_cast<float>(a * std::sin(2 * kPi * hz * static_cast<double>(i) / kRate + phase));
    v[2 * i] = left ? x : 0.0f;
    v[2 * i + 1] = right ? x : 0.0f;
  }
  return v;
}

double integrated(const std::vector<std::vector<float>>& parts, bool highPass = false) {
  LoudnessMeter m(kRate, highPass ? 300 : 0);
  for (const auto& p : parts) m.add(p.data(), p.size() / 2);
  return m.integrated();
}

}  // namespace

TEST(Loudness, KnownTonesReadTheirDefinedLevel) {
  struct Case {
    const char* what;
    double hz, dbfs;
    bool left, right, highPass;
    double lufs, tolerance;
  };
  const Case cases[] = {
      // A 1 kHz tone at -20 dBFS on one channel reads 3 dB below its level.
      {"1 kHz on one channel", 1000, -20, true, false, false, -23.0, 0.1},
      {"1 kHz on both channels", 1000, -20, true, true, false, -20.0, 0.1},
      {"1 kHz 10 dB lower", 1000, -30, true, true, false, -30.0, 0.1},
      // The head's shelf adds about 4 dB high up, less the 0.7 dB that
      // the 1 kHz reading already has.
      {"8 kHz is weighted up", 8000, -20, true, true, false, -16.7, 0.2},
      // The high-pass leaves what lies well above 300 Hz as it is...
      {"1 kHz through the high-pass", 1000, -20, true, true, true, -20.0, 0.1},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(integrated({tone(c.hz, c.dbfs, 5, c.left, c.right)}, c.highPass), c.lufs, c.tolerance) << c.what;
  // ...and takes most of what lies below it (a fourth order: 38 dB at 100 Hz).
  const double full = integrated({tone(100, -20, 5)}), cut = integrated({tone(100, -20, 5)}, true);
  EXPECT_LT(cut, full - 30);
  EXPECT_GT(cut, full - 45);
}

TEST(Loudness, GatesLeaveOutSilenceAndTheQuietParts) {
  // Silence after a tone does not lower the reading (the absolute gate)...
  EXPECT_NEAR(integrated({tone(1000, -20, 5), tone(1000, -200, 5)}), -20.0, 0.2);
  // ...and neither does a stretch 20 dB down (the relative gate, 10 LU
  // below the level of what passed the first gate), where a plain mean of
  // the power would read about -23.
  EXPECT_NEAR(integrated({tone(1000, -20, 5), tone(1000, -40, 5)}), -20.0, 0.2);
  // A stretch only 6 dB down passes the gates and counts.
  EXPECT_NEAR(integrated({tone(1000, -20, 5), tone(1000, -26, 5)}), -22.0, 0.3);
  // Silence alone reads as nothing.
  EXPECT_LT(integrated({tone(1000, -200, 2)}), -70);
  LoudnessMeter empty(kRate);
  EXPECT_LT(empty.integrated(), -70);
  EXPECT_LT(empty.truePeakDb(), -100);
}

TEST(Loudness, TruePeakFindsThePeaksBetweenSamples) {
  // A tone at a quarter of the rate, sampled 45 degrees off its crests:
  // every sample is at 0.707, the wave itself reaches full scale.
  LoudnessMeter between(kRate);
  auto v = tone(kRate / 4.0, 0, 1, true, true, kPi / 4);
  between.add(v.data(), v.size() / 2);
  EXPECT_NEAR(20 * std::log10(between.samplePeak()), -3.01, 0.05);
  EXPECT_NEAR(between.truePeakDb(), 0.0, 0.3);
  // A low tone's samples already hold its peak.
  LoudnessMeter low(kRate);
  auto w = tone(200, -6, 1);
  low.add(w.data(), w.size() / 2);
  EXPECT_NEAR(low.truePeakDb(), -6.0, 0.05);
}
