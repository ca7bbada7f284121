// How loud the mix is, read the way broadcast and app stores read it:
// integrated loudness through the K-weighting with its two gates (LUFS),
// true peak from 4x oversampling (dBTP), and the same loudness through a
// 300 Hz high-pass, which stands in for what a phone's speaker keeps.
#pragma once
#include <cstddef>
#include <vector>

namespace farm {

// A second-order section, run in double precision (the K-weighting's shelf
// sits close to the unit circle at 44.1 kHz).
struct Biquad {
  double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
  double z1 = 0, z2 = 0;
  double run(double x) {
    double y = b0 * x + z1;
    z1 = b1 * x - a1 * y + z2;
    z2 = b2 * x - a2 * y;
    return y;
  }
  static Biquad highPass(double rate, double hz, double q);
  static Biquad lowPass(double rate, double hz, double q);
  static Biquad bandPass(double rate, double hz, double q);  // 0 dB at its centre
};

// The K-weighting's two stages (the head's shelf, then the low cut) at `rate`.
void kWeighting(double rate, Biquad& shelf, Biquad& lowCut);

// Finds the peak between the samples: four phases of a windowed-sinc
// interpolator over a short history of each channel.
class TruePeak {
 public:
  TruePeak();
  void add(float left, float right);
  double peak() const { return peak_; }  // linear, 1 = full scale

 private:
  static constexpr int kTaps = 12;  // per phase
  float hist_[2][kTaps] = {};
  double peak_ = 0;
};

class LoudnessMeter {
 public:
  // `highPassHz` > 0: everything below it is taken away first (a fourth-
  // order Butterworth), before the K-weighting; 300 stands for a phone.
  explicit LoudnessMeter(int rate, double highPassHz = 0);
  void add(const float* stereo, size_t frames);  // interleaved left, right
  void addMono(const float* mono, size_t frames);  // the same signal on both channels
  // Gated integrated loudness in LUFS; -70 or lower for silence.
  double integrated() const;
  double truePeakDb() const;  // dBTP; -200 for silence
  double samplePeak() const { return samplePeak_; }
  double seconds() const;

 private:
  void push(double l, double r);
  int rate_;
  bool highPass_;
  Biquad hp_[2][2], shelf_[2], low_[2];
  TruePeak truePeak_;
  double samplePeak_ = 0;
  // Mean squares of each 100 ms quarter-block; a gating block is four of them.
  std::vector<double> quarters_;
  double acc_ = 0;
  int inQuarter_ = 0, quarterLen_;
};

}  // namespace farm
