// The mix as a phone's speaker gives it: the engine's content above 300 Hz
// and its load in the timbre, the collision over the engine, the master
// bus's peaks, the animals' placing and variety, the music's length.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "frontend/audio_mixer.h"
#include "frontend/loudness.h"

using namespace farm;

namespace {

constexpr int kRate = 44100;

struct Figures {
  double lufs, highPass, bright, peak;  // bright: through a 1.5 kHz high-pass
};

// Renders `seconds` after `settle` seconds and reads it.
Figures render(AudioMixer& m, double seconds, double settle = 0) {
  std::vector<float> buf(2 * 1024);
  for (int left = static_cast<int>(settle * kRate); left > 0; left -= 1024) m.mix(buf.data(), std::min(left, 1024));
  LoudnessMeter full(kRate), hp(kRate, 300), bright(kRate, 1500);
  for (int left = static_cast<int>(seconds * kRate); left > 0; left -= 1024) {
    const int n = std::min(left, 1024);
    m.mix(buf.data(), n);
    full.add(buf.data(), static_cast<size_t>(n));
    hp.add(buf.data(), static_cast<size_t>(n));
    bright.add(buf.data(), static_cast<size_t>(n));
  }
  return {full.integrated(), hp.integrated(), bright.integrated(), full.truePeakDb()};
}

// The engine's firing rate in Hz, from the autocorrelation of a rendered
// second (at a quarter of the rate): the first lag that comes near the best.
double firingHz(AudioMixer& m) {
  std::vector<float> buf(2 * kRate);
  m.mix(buf.data(), kRate);
  std::vector<double> x;
  for (size_t i = 0; i + 8 <= buf.size(); i += 8) x.push_back(buf[i] + buf[i + 2] + buf[i + 4] + buf[i + 6]);
  const double q = kRate / 4.0;
  const int minLag = static_cast<int>(q / 160), maxLag = static_cast<int>(q / 25);
  std::vector<double> ac(static_cast<size_t>(maxLag) + 1, 0);
  double best = 0;
  for (int lag = minLag; lag <= maxLag; ++lag) {
    double sum = 0;
    for (size_t i = 0; i + static_cast<size_t>(lag) < x.size(); ++i) sum += x[i] * x[i + static_cast<size_t>(lag)];
    ac[static_cast<size_t>(lag)] = sum;
    best = std::max(best, sum);
  }
  for (int lag = minLag + 1; lag < maxLag; ++lag)
    if (ac[static_cast<size_t>(lag)] >= 0.8 * best && ac[static_cast<size_t>(lag)] >= ac[static_cast<size_t>(lag) - 1] &&
        ac[static_cast<size_t>(lag)] >= ac[static_cast<size_t>(lag) + 1])
      return q / lag;
  return 0;
}

struct EngineCase {
  const char* load;
  EngineInput in;
};
const EngineCase kEngine[] = {
    {"idle", {true, 0, 0, 0, 0}},
    {"accelerating", {true, 1, 0, 4, 3}},
    {"steady", {true, 0.6f, 0, 7, 0}},
    {"full throttle at speed", {true, 1, 0, 11, 0}},
    {"coasting", {true, 0, 0, 7, -1.5f}},
    {"braking", {true, 0, 1, 7, -14}},
    {"pushing against the motion", {true, -1, 0, 7, -14}},
    {"reversing", {true, -1, 0, -3, -1}},
};

const EngineCase& engineCase(const std::string& load) {
  for (const EngineCase& c : kEngine)
    if (load == c.load) return c;
  return kEngine[0];
}

struct Heard {
  Figures f;
  double hz;
};
Heard hear(const EngineCase& c) {
  AudioMixer m;
  m.setEngine(c.in);
  Figures f = render(m, 3, 2);
  return {f, firingHz(m)};
}

}  // namespace

TEST(Mix, TheEngineKeepsItsLoudnessThroughAPhonesSpeakerAtEveryLoad) {
  for (const EngineCase& c : kEngine) {
    const Heard h = hear(c);
    EXPECT_GT(h.f.lufs, -40) << c.load << ": the running engine is heard";
    EXPECT_LE(h.f.lufs - h.f.highPass, 3.0) << c.load << ": " << h.f.lufs << " LUFS, " << h.f.highPass
                                            << " through 300 Hz";
  }
  AudioMixer off;
  off.setEngine({});
  EXPECT_LT(render(off, 1, 1).lufs, -70) << "an engine that is off is silent";
}

TEST(Mix, TheEnginesPitchFollowsTheThrottleAndItsLoadItsTimbre) {
  // Pitch rises with the throttle, standing still.
  double last = 0;
  for (float t : {0.0f, 0.5f, 1.0f}) {
    const double hz = hear({"", {true, t, 0, 0, 0}}).hz;
    EXPECT_GT(hz, last * 1.1) << "throttle " << t;
    last = hz;
  }
  const Heard full = hear(engineCase("full throttle at speed")), pulling = hear(engineCase("accelerating")),
              coasting = hear(engineCase("coasting")), steady = hear(engineCase("steady"));
  // Pulling hard is brighter than coasting: more of it above 1.5 kHz.
  const auto brightness = [](const Heard& h) { return h.f.bright - h.f.lufs; };
  EXPECT_GT(brightness(pulling), brightness(coasting) + 3);
  EXPECT_GT(brightness(steady), brightness(coasting) + 1.5);
  // Braking, pushing against the motion and reversing are not full throttle:
  // lower in pitch, and braking quieter too.
  for (const char* load : {"braking", "pushing against the motion", "reversing"}) {
    const Heard h = hear(engineCase(load));
    EXPECT_LT(h.hz, full.hz * 0.8) << load << " at " << h.hz << " Hz, full throttle at " << full.hz;
  }
  EXPECT_LT(hear(engineCase("braking")).f.lufs, full.f.lufs - 2);
}

// The counted hit and the knock against scenery: each is heard on a phone's
// speaker and over the engine at full throttle.
TEST(Mix, AHitIsHeardOnAPhoneAndStandsAboveTheEngine) {
  for (ClipSound clip : {ClipSound::Collision, ClipSound::Thud}) {
    SCOPED_TRACE(clip == ClipSound::Collision ? "collision" : "knock against scenery");
    AudioMixer engine, hit;
    engine.setEngine(engineCase("full throttle at speed").in);
    hit.setEngine(engineCase("full throttle at speed").in);
    render(engine, 0, 2);
    render(hit, 0, 2);
    hit.playOnce(clip, 1);
    const Figures alone = render(engine, 0.4), with = render(hit, 0.4);
    EXPECT_GT(with.lufs, alone.lufs + 3) << "the hit over the engine";
    AudioMixer bare;
    bare.playOnce(clip, 1);
    const Figures f = render(bare, 0.4);
    EXPECT_LE(f.lufs - f.highPass, 3.0) << "the hit's content lies above 300 Hz";
  }
}

TEST(Mix, TheMasterBusNeverSaturatesWhateverPlaysAtOnce) {
  AudioMixer m;
  int music = 0;
  m.setLoops({{&music, ClipSound::Music, 1}});
  m.setEngine(engineCase("accelerating").in);
  for (int i = 0; i < 24; ++i) {
    m.playOnce(i % 2 ? ClipSound::Collision : ClipSound::Moo, 1);
    m.playOnce(ClipSound::Click, 1);
  }
  const Figures f = render(m, 2, 0.5);
  EXPECT_LE(f.peak, -1.0);
  EXPECT_EQ(m.clamped(), 0u);
}

TEST(Mix, AFullScreenAdDucksTheGameAndLetsItBackAfter) {
  AudioMixer m;
  int music = 0;
  m.setLoops({{&music, ClipSound::Music, 1}});
  const double open = render(m, 3, 1).lufs;
  m.setDucked(true);
  const double ducked = render(m, 3, 1).lufs;
  m.setDucked(false);
  const double back = render(m, 3, 1).lufs;
  EXPECT_LT(ducked, open - 15);
  EXPECT_NEAR(back, open, 1.5);
}

TEST(Mix, CallsArePlacedByDistanceAndDirectionFromTheCamera) {
  const Point3 ear{0, 0, 0}, right{1, 0, 0};
  struct Case {
    const char* where;
    Point3 at;
    bool louderLeft, louderRight;
    float gainAtMost, gainAtLeast;  // of the louder side
  };
  const Case cases[] = {
      {"close in front", {0, 0, 3}, false, false, 1.01f, 0.99f},
      {"far in front", {0, 0, 60}, false, false, 0.26f, 0.24f},
      {"to the right", {5, 0, 0}, false, true, 1.42f, 1.2f},
      {"to the left", {-5, 0, 0}, true, false, 1.42f, 1.2f},
      {"far to the right", {40, 0, 0}, false, true, 0.36f, 0.25f},
  };
  for (const Case& c : cases) {
    const StereoGain p = placeInWorld(ear, right, c.at);
    EXPECT_EQ(p.left > p.right + 0.05f, c.louderLeft) << c.where;
    EXPECT_EQ(p.right > p.left + 0.05f, c.louderRight) << c.where;
    EXPECT_LE(std::max(p.left, p.right), c.gainAtMost) << c.where;
    EXPECT_GE(std::max(p.left, p.right), c.gainAtLeast) << c.where;
    EXPECT_GT(std::min(p.left, p.right), 0) << c.where << ": never out of one ear";
  }
  // One the camera cannot place sounds as far off as any.
  EXPECT_FLOAT_EQ(farAway().left, placeInWorld(ear, right, {0, 0, 1000}).left);
  // Further is never louder.
  float last = 10;
  for (float d : {1.0f, 5.0f, 10.0f, 20.0f, 40.0f, 80.0f}) {
    const StereoGain p = placeInWorld(ear, right, {0, 0, d});
    EXPECT_LE(p.left, last);
    last = p.left;
  }
}

TEST(Mix, NoTwoCallsAreAlikeAndOneClipNeverSoundsInUnison) {
  // Two calls of one clip, one after the other: not the same samples twice.
  auto callOnce = [](AudioMixer& m) {
    m.playOnce(ClipSound::Moo, 1);
    std::vector<float> v(2 * kRate * 2);
    m.mix(v.data(), kRate * 2);
    return v;
  };
  AudioMixer m;
  const std::vector<float> first = callOnce(m), second = callOnce(m);
  double diff = 0, energy = 0;
  for (size_t i = 0; i < first.size(); ++i) {
    diff += (first[i] - second[i]) * (first[i] - second[i]);
    energy += first[i] * first[i];
  }
  EXPECT_GT(diff, 0.05 * energy) << "each repeat varies";
  // Two asked for at once: the second waits, so the start is no louder
  // than one call (the same clip twice in unison would be up to 6 dB up).
  AudioMixer one, two;
  one.playOnce(ClipSound::Moo, 1);
  two.playOnce(ClipSound::Moo, 1);
  two.playOnce(ClipSound::Moo, 1);
  EXPECT_NEAR(render(two, 0.3).lufs, render(one, 0.3).lufs, 1.5);
  // Other clips are not held back.
  AudioMixer mixed, single;
  mixed.playOnce(ClipSound::Moo, 1);
  mixed.playOnce(ClipSound::Baa, 1);
  single.playOnce(ClipSound::Moo, 1);
  EXPECT_GT(render(mixed, 0.4).lufs, render(single, 0.4).lufs + 1);
}

TEST(Mix, TheMenuTuneRunsOverAMinuteInPhrasesThatDifferAndLoopsCleanly) {
  const SoundBank b = SoundBank::make(kRate);
  ASSERT_GE(b.music.size(), static_cast<size_t>(60 * kRate));
  // Eight phrases of four bars: none is a copy of another.
  const size_t phrase = b.music.size() / 8;
  for (size_t i = 0; i < 8; ++i)
    for (size_t j = i + 1; j < 8; ++j) {
      double xy = 0, xx = 0, yy = 0;
      for (size_t k = 0; k < phrase; ++k) {
        const double x = b.music[i * phrase + k], y = b.music[j * phrase + k];
        xy += x * y;
        xx += x * x;
        yy += y * y;
      }
      EXPECT_LT(xy / std::sqrt(xx * yy), 0.9) << "phrases " << i << " and " << j;
    }
  // The loop point is no jump: the step from the last sample to the first is
  // as small as the steps inside the tune.
  double largest = 0;
  for (size_t i = 1; i < b.music.size(); ++i) largest = std::max(largest, double(std::fabs(b.music[i] - b.music[i - 1])));
  EXPECT_LE(std::fabs(b.music.front() - b.music.back()), largest);
}

TEST(Mix, ASceneChangeCrossfadesTheMusicAndAToggleFadesCleanly) {
  AudioMixer m;
  int menu = 0, next = 0;
  m.setLoops({{&menu, ClipSound::Music, 1}});
  render(m, 0, 2);
  // The old scene's source goes, the new one's comes: no gap between them.
  m.setLoops({{&next, ClipSound::Music, 1}});
  std::vector<float> buf(2 * 441);
  double quietest = 1;
  for (int i = 0; i < 110; ++i) {  // the crossfade in 10 ms steps, and a little more
    m.mix(buf.data(), 441);
    double sq = 0;
    for (float v : buf) sq += v * v;
    quietest = std::min(quietest, std::sqrt(sq / static_cast<double>(buf.size())));
  }
  EXPECT_GT(quietest, 0.003) << "the music never drops out";
  EXPECT_EQ(m.voiceCount(), 1u) << "the old one has faded out";
  // A toggle: the volume goes to 0 in a short ramp, without a click.
  std::vector<float> tail(2 * 4410);
  m.setLoops({{&next, ClipSound::Music, 0}});
  m.mix(tail.data(), 4410);
  float step = 0;
  for (size_t i = 2; i < tail.size(); ++i) step = std::max(step, std::fabs(tail[i] - tail[i - 2]));
  EXPECT_LT(step, 0.2f);
  EXPECT_EQ(render(m, 0.2).lufs, -200) << "silent once toggled off";
}

TEST(Mix, TheLedCartIsHeardWhileItMovesAndOnAPhone) {
  AudioMixer m;
  m.setCart(1.4f);  // the ox's walking pace
  const Figures moving = render(m, 3, 1);
  EXPECT_GT(moving.lufs, -25);
  EXPECT_LE(moving.lufs - moving.highPass, 3.0) << "hooves and wheels above 300 Hz";
  m.setCart(0);
  EXPECT_LT(render(m, 1, 1).lufs, -70) << "a cart standing still is silent";
}
