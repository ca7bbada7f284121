#include "frontend/loudness.h"

#include <algorithm>
#include <cmath>

namespace farm {

namespace {
constexpr double kPi = 3.14159265358979323846;

// Power of a mean square in loudness units: -0.691 makes a 1 kHz tone on
// one channel read its own level less 3 dB.
double lufsOf(double meanSquare) { return meanSquare > 0 ? -0.691 + 10.0 * std::log10(meanSquare) : -200.0; }

// The interpolator's taps: a Blackman-windowed sinc per quarter-sample phase,
// each phase summing to one, read between the 6th and 7th of 12 samples.
struct Phases {
  double c[4][12];
  Phases() {
    for (int p = 0; p < 4; ++p) {
      double sum = 0;
      for (int j = 0; j < 12; ++j) {
        double x = 5.0 + p / 4.0 - j;  // distance from the point read
        double s = std::fabs(x) < 1e-9 ? 1.0 : std::sin(kPi * x) / (kPi * x);
        double u = (x + 6.0) / 12.0;   // 0..1 across the window
        double w = 0.42 - 0.5 * std::cos(2 * kPi * u) + 0.08 * std::cos(4 * kPi * u);
        c[p][j] = s * w;
        sum += c[p][j];
      }
      for (double& v : c[p]) v /= sum;
    }
  }
};
const Phases& phases() {
  static const Phases p;
  return p;
}
}  // namespace

// Second-order sections from the analogue prototypes by the bilinear
// transform with the frequency prewarped.
Biquad Biquad::highPass(double rate, double hz, double q) {
  double w = 2 * kPi * hz / rate, c = std::cos(w), alpha = std::sin(w) / (2 * q), a0 = 1 + alpha;
  Biquad b;
  b.b0 = (1 + c) / 2 / a0;
  b.b1 = -(1 + c) / a0;
  b.b2 = b.b0;
  b.a1 = -2 * c / a0;
  b.a2 = (1 - alpha) / a0;
  return b;
}

Biquad Biquad::lowPass(double rate, double hz, double q) {
  double w = 2 * kPi * hz / rate, c = std::cos(w), alpha = std::sin(w) / (2 * q), a0 = 1 + alpha;
  Biquad b;
  b.b0 = (1 - c) / 2 / a0;
  b.b1 = (1 - c) / a0;
  b.b2 = b.b0;
  b.a1 = -2 * c / a0;
  b.a2 = (1 - alpha) / a0;
  return b;
}

Biquad Biquad::bandPass(double rate, double hz, double q) {
  double w = 2 * kPi * hz / rate, c = std::cos(w), alpha = std::sin(w) / (2 * q), a0 = 1 + alpha;
  Biquad b;
  b.b0 = alpha / a0;
  b.b1 = 0;
  b.b2 = -alpha / a0;
  b.a1 = -2 * c / a0;
  b.a2 = (1 - alpha) / a0;
  return b;
}

void kWeighting(double rate, Biquad& shelf, Biquad& lowCut) {
  // The head's high shelf: +4 dB above about 1.7 kHz.
  {
    const double f0 = 1681.974450955533, gain = 3.999843853973347, q = 0.7071752369554196;
    const double k = std::tan(kPi * f0 / rate);
    const double vh = std::pow(10.0, gain / 20.0), vb = std::pow(vh, 0.4996667741545416);
    const double a0 = 1.0 + k / q + k * k;
    shelf = Biquad{};
    shelf.b0 = (vh + vb * k / q + k * k) / a0;
    shelf.b1 = 2.0 * (k * k - vh) / a0;
    shelf.b2 = (vh - vb * k / q + k * k) / a0;
    shelf.a1 = 2.0 * (k * k - 1.0) / a0;
    shelf.a2 = (1.0 - k / q + k * k) / a0;
  }
  // The low cut near 38 Hz.
  {
    const double f0 = 38.13547087602444, q = 0.5003270373238773;
    const double k = std::tan(kPi * f0 / rate);
    const double a0 = 1.0 + k / q + k * k;
    lowCut = Biquad{};
    lowCut.b0 = 1.0;
    lowCut.b1 = -2.0;
    lowCut.b2 = 1.0;
    lowCut.a1 = 2.0 * (k * k - 1.0) / a0;
    lowCut.a2 = (1.0 - k / q + k * k) / a0;
  }
}

TruePeak::TruePeak() { (void)phases(); }

void TruePeak::add(float left, float right) {
  const Phases& ph = phases();
  float in[2] = {left, right};
  for (int ch = 0; ch < 2; ++ch) {
    float* h = hist_[ch];
    std::copy(h + 1, h + kTaps, h);
    h[kTaps - 1] = in[ch];
    for (int p = 0; p < 4; ++p) {
      double v = 0;
      for (int j = 0; j < kTaps; ++j) v += ph.c[p][j] * h[j];
      peak_ = std::max(peak_, std::fabs(v));
    }
  }
}

LoudnessMeter::LoudnessMeter(int rate, double highPassHz) : rate_(rate), highPass_(highPassHz > 0) {
  for (int ch = 0; ch < 2; ++ch) {
    kWeighting(rate, shelf_[ch], low_[ch]);
    // A fourth-order Butterworth: two sections with the poles' own Qs.
    hp_[ch][0] = Biquad::highPass(rate, highPass_ ? highPassHz : 300, 0.5411961);
    hp_[ch][1] = Biquad::highPass(rate, highPass_ ? highPassHz : 300, 1.3065630);
  }
  quarterLen_ = std::max(1, rate / 10);
}

void LoudnessMeter::push(double l, double r) {
  double x[2] = {l, r};
  double sq = 0;
  for (int ch = 0; ch < 2; ++ch) {
    double v = x[ch];
    if (highPass_) v = hp_[ch][1].run(hp_[ch][0].run(v));
    v = low_[ch].run(shelf_[ch].run(v));
    sq += v * v;  // both channels weigh 1
  }
  acc_ += sq;
  if (++inQuarter_ == quarterLen_) {
    quarters_.push_back(acc_ / quarterLen_);
    acc_ = 0;
    inQuarter_ = 0;
  }
}

void LoudnessMeter::add(const float* stereo, size_t frames) {
  for (size_t i = 0; i < frames; ++i) {
    const float l = stereo[2 * i], r = stereo[2 * i + 1];
    samplePeak_ = std::max(samplePeak_, static_cast<double>(std::max(std::fabs(l), std::fabs(r))));
    truePeak_.add(l, r);
    push(l, r);
  }
}

void LoudnessMeter::addMono(const float* mono, size_t frames) {
  for (size_t i = 0; i < frames; ++i) {
    samplePeak_ = std::max(samplePeak_, static_cast<double>(std::fabs(mono[i])));
    truePeak_.add(mono[i], mono[i]);
    push(mono[i], mono[i]);
  }
}

double LoudnessMeter::integrated() const {
  // Gating blocks of 400 ms, a new one every 100 ms.
  std::vector<double> blocks;
  for (size_t i = 3; i < quarters_.size(); ++i)
    blocks.push_back((quarters_[i - 3] + quarters_[i - 2] + quarters_[i - 1] + quarters_[i]) / 4);
  auto meanAbove = [&](double gate, double& mean) {
    double sum = 0;
    size_t n = 0;
    for (double b : blocks)
      if (lufsOf(b) > gate) {
        sum += b;
        ++n;
      }
    mean = n ? sum / static_cast<double>(n) : 0;
    return n;
  };
  double mean = 0;
  if (!meanAbove(-70.0, mean)) return -200.0;  // nothing above the absolute gate
  const double relative = lufsOf(mean) - 10.0;
  if (!meanAbove(relative, mean)) return -200.0;
  return lufsOf(mean);
}

double LoudnessMeter::truePeakDb() const {
  return truePeak_.peak() > 0 ? 20.0 * std::log10(truePeak_.peak()) : -200.0;
}

double LoudnessMeter::seconds() const {
  return (static_cast<double>(quarters_.size()) * quarterLen_ + inQuarter_) / rate_;
}

}  // namespace farm
