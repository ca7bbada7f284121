// The mixer's cost on the audio thread: one callback's worth (1024 frames,
// 23 ms of sound) with the busiest mix the game makes, the engine pulling,
// music, calls and hits at once; the limiter and engine alone; and the
// making of the sounds at start-up.
#include <benchmark/benchmark.h>

#include <vector>

#include "frontend/audio_mixer.h"

using namespace farm;

namespace {

constexpr int kFrames = 1024;

void report(benchmark::State& state) {
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kFrames);
  // Mixing time over the time the mixed sound lasts.
  state.counters["share_of_real_time"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kFrames / 44100.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_MixBusiest(benchmark::State& state) {
  AudioMixer m;
  int music = 0;
  m.setLoops({{&music, ClipSound::Music, 1}});
  m.setEngine({true, 1, 0, 6, 2});
  std::vector<float> out(2 * kFrames), stem(2 * kFrames);
  int n = 0;
  for (auto _ : state) {
    if (m.voiceCount() < 8) {  // calls and hits keep coming
      const ClipSound s[] = {ClipSound::Moo, ClipSound::Baa, ClipSound::Collision, ClipSound::Cluck};
      m.playOnce(s[n++ % 4], 1, {1.2f, 0.6f});
    }
    m.mix(out.data(), kFrames);
    benchmark::DoNotOptimize(out.data());
  }
  report(state);
}
BENCHMARK(BM_MixBusiest);

void BM_MixEngineOnly(benchmark::State& state) {
  AudioMixer m;
  m.setEngine({true, 0.6f, 0, 7, 0});
  std::vector<float> out(2 * kFrames);
  for (auto _ : state) {
    m.mix(out.data(), kFrames);
    benchmark::DoNotOptimize(out.data());
  }
  report(state);
}
BENCHMARK(BM_MixEngineOnly);

void BM_MixSilent(benchmark::State& state) {  // the limiter and the bus alone
  AudioMixer m;
  std::vector<float> out(2 * kFrames);
  for (auto _ : state) {
    m.mix(out.data(), kFrames);
    benchmark::DoNotOptimize(out.data());
  }
  report(state);
}
BENCHMARK(BM_MixSilent);

// The sounds are made at start-up, the 69 s tune the largest of them.
void BM_MakeSoundBank(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(SoundBank::make(44100));
}
BENCHMARK(BM_MakeSoundBank)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
