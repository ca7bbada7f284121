#include "frontend/audio_mixer.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#if defined(__unix__) && !defined(__EMSCRIPTEN__)
#include <unistd.h>
#endif

namespace farm {

// ---------------------------------------------------------------- synthesis

namespace {

constexpr float kTau = 6.2831853f;

struct Rng {
  uint32_t s;
  float next() {  // -1..1
    s = s * 1664525u + 1013904223u;
    return static_cast<float>(s >> 8) / 8388608.0f - 1.0f;
  }
};

std::vector<float> makeClick(int rate, float freq, float seconds, float gain) {
  std::vector<float> v(static_cast<size_t>(seconds * static_cast<float>(rate)));
  Rng rng{99};
  float phase = 0;
  for (size_t i = 0; i < v.size(); ++i) {
    float t = static_cast<float>(i) / static_cast<float>(rate);
    float f = freq * (1.0f - 0.35f * t / seconds);
    phase += kTau * f / static_cast<float>(rate);
    float env = std::exp(-t * 9.0f / seconds);
    float transient = t < 0.003f ? rng.next() * 0.4f : 0.0f;
    v[i] = gain * env * (std::sin(phase) + transient);
  }
  return v;
}

std::vector<float> makeCollision(int rate) {
  const float seconds = 0.45f;
  std::vector<float> v(static_cast<size_t>(seconds * static_cast<float>(rate)));
  Rng rng{7};
  float low = 0, p1 = 0, p2 = 0, p3 = 0;
  for (size_t i = 0; i < v.size(); ++i) {
    float t = static_cast<float>(i) / static_cast<float>(rate);
    float dt = 1.0f / static_cast<float>(rate);
    p1 += kTau * (75.0f - 30.0f * t) * dt;  // the thump drops in pitch
    p2 += kTau * 430.0f * dt;
    p3 += kTau * 617.0f * dt;
    low += (rng.next() - low) * 0.08f;       // rumbling noise
    float thump = std::sin(p1) * std::exp(-t * 9.0f);
    float crunch = low * 2.5f * std::exp(-t * 14.0f);
    float clank = (std::sin(p2) + 0.7f * std::sin(p3)) * 0.25f * std::exp(-t * 11.0f);
    v[i] = 0.8f * (thump + crunch + clank);
  }
  return v;
}

// A dull knock against a trunk or a wall: a low, short thump and a puff of
// muffled noise, without the collision's metal.
std::vector<float> makeThud(int rate) {
  const float seconds = 0.25f;
  std::vector<float> v(static_cast<size_t>(seconds * static_cast<float>(rate)));
  Rng rng{31};
  float low = 0, phase = 0;
  for (size_t i = 0; i < v.size(); ++i) {
    float t = static_cast<float>(i) / static_cast<float>(rate);
    phase += kTau * (62.0f - 40.0f * t) / static_cast<float>(rate);
    low += (rng.next() - low) * 0.04f;
    v[i] = 0.7f * (std::sin(phase) * std::exp(-t * 16.0f) + low * 2.0f * std::exp(-t * 30.0f));
  }
  return v;
}

std::vector<float> makeMoo(int rate) {
  const float seconds = 1.3f;
  std::vector<float> v(static_cast<size_t>(seconds * static_cast<float>(rate)));
  float phase = 0, lp1 = 0, lp2 = 0;
  for (size_t i = 0; i < v.size(); ++i) {
    float t = static_cast<float>(i) / static_cast<float>(rate);
    float u = t / seconds;
    // Rises out of the hum of the "m", holds, then sags at the end.
    float pitch = 105.0f + 45.0f * std::sin(std::min(1.0f, u * 1.6f) * 1.5707963f) - 40.0f * std::max(0.0f, u - 0.7f);
    pitch *= 1.0f + 0.012f * std::sin(kTau * 5.5f * t);
    phase += pitch / static_cast<float>(rate);
    phase -= std::floor(phase);
    float saw = 2.0f * phase - 1.0f;
    float open = std::min(1.0f, u * 3.0f);  // the mouth opens: brighter
    float cut = 0.02f + 0.06f * open;
    lp1 += (saw - lp1) * cut;
    lp2 += (lp1 - lp2) * cut;
    float env = std::min(1.0f, t / 0.12f) * std::min(1.0f, (seconds - t) / 0.35f);
    v[i] = 1.6f * env * lp2;
  }
  return v;
}

// A farm animal's call: a buzzing voice through a closing and opening
// mouth (a saw wave through two low-pass stages), its pitch gliding from a
// start over a peak (at a third) to an end, with vibrato and a tremolo (the
// goat's and the sheep's bleat), in one or several pulses (the hen).
struct Call {
  float seconds;
  float pitchStart, pitchPeak, pitchEnd;  // Hz
  float vibratoHz, vibratoDepth;           // depth as a fraction of the pitch
  float tremoloHz, tremoloDepth;           // depth 0..1 of the loudness
  float brightness;                        // low-pass opening 0..1
  int pulses;
  float gain;
  float noise;                             // breath, 0..1
};

std::vector<float> makeCall(int rate, const Call& c) {
  std::vector<float> v(static_cast<size_t>(c.seconds * static_cast<float>(rate)));
  Rng rng{11};
  float phase = 0, lp1 = 0, lp2 = 0;
  const float pulseLen = c.seconds / static_cast<float>(c.pulses);
  const float sound = pulseLen * (c.pulses > 1 ? 0.55f : 1.0f);  // the rest of a pulse is a gap
  for (size_t i = 0; i < v.size(); ++i) {
    float t = static_cast<float>(i) / static_cast<float>(rate);
    float u = t / c.seconds;
    float local = std::fmod(t, pulseLen);
    float pitch = u < 0.33f ? c.pitchStart + (c.pitchPeak - c.pitchStart) * (u / 0.33f)
                            : c.pitchPeak + (c.pitchEnd - c.pitchPeak) * ((u - 0.33f) / 0.67f);
    pitch *= 1.0f + c.vibratoDepth * std::sin(kTau * c.vibratoHz * t);
    phase += pitch / static_cast<float>(rate);
    phase -= std::floor(phase);
    float x = (2.0f * phase - 1.0f) + c.noise * rng.next();
    float cut = 0.03f + 0.25f * c.brightness;
    lp1 += (x - lp1) * cut;
    lp2 += (lp1 - lp2) * cut;
    float env = local < sound ? std::min(1.0f, local / (0.1f * sound)) * std::min(1.0f, (sound - local) / (0.3f * sound))
                              : 0.0f;
    float tremolo = 1.0f - c.tremoloDepth * 0.5f * (1.0f + std::sin(kTau * c.tremoloHz * t));
    v[i] = c.gain * env * tremolo * lp2;
  }
  return v;
}

float midiHz(int note) { return 440.0f * std::pow(2.0f, static_cast<float>(note - 69) / 12.0f); }

// A cheerful loop: four bars of C, A minor, F and G at 112 beats a minute,
// plucked arpeggios over a bass, with soft off-beat shakers. Notes that ring
// past the end wrap to the start, so the loop is seamless.
std::vector<float> makeMusic(int rate) {
  const float beat = 60.0f / 112.0f;
  const int bars = 4;
  const float seconds = beat * 4 * bars;
  const size_t n = static_cast<size_t>(seconds * static_cast<float>(rate));
  std::vector<float> v(n, 0.0f);
  auto pluck = [&](float start, int note, float len, float gain, float bright) {
    float f = midiHz(note);
    size_t s0 = static_cast<size_t>(start * static_cast<float>(rate));
    size_t count = static_cast<size_t>(len * static_cast<float>(rate));
    for (size_t i = 0; i < count; ++i) {
      float t = static_cast<float>(i) / static_cast<float>(rate);
      float env = std::min(1.0f, t / 0.005f) * std::exp(-t * 3.5f / len);
      float x = std::sin(kTau * f * t) + bright * 0.5f * std::sin(kTau * 2 * f * t) * std::exp(-t * 6.0f);
      v[(s0 + i) % n] += gain * env * x;
    }
  };
  const int roots[bars] = {48, 45, 41, 43};  // C3, A2, F2, G2
  const int chords[bars][3] = {{60, 64, 67}, {57, 60, 64}, {53, 57, 60}, {55, 59, 62}};
  const int melody[bars][8] = {{72, 76, 79, 76, 74, 72, 74, 76},
                               {76, 72, 69, 72, 74, 76, 72, 69},
                               {69, 72, 77, 76, 74, 72, 69, 72},
                               {74, 71, 67, 71, 74, 79, 77, 74}};
  Rng rng{3};
  for (int b = 0; b < bars; ++b) {
    float bar = static_cast<float>(b) * beat * 4;
    for (int q = 0; q < 4; ++q) pluck(bar + static_cast<float>(q) * beat, roots[b], beat * 0.95f, 0.22f, 0.3f);
    for (int e = 0; e < 8; ++e) {
      pluck(bar + static_cast<float>(e) * beat * 0.5f, chords[b][e % 3], beat * 0.9f, 0.07f, 0.8f);
      pluck(bar + static_cast<float>(e) * beat * 0.5f, melody[b][e], beat * 0.8f, 0.11f, 1.0f);
    }
    for (int q = 0; q < 4; ++q) {  // shaker on the off-beats
      size_t s0 = static_cast<size_t>((bar + (static_cast<float>(q) + 0.5f) * beat) * static_cast<float>(rate));
      for (size_t i = 0; i < static_cast<size_t>(0.06f * static_cast<float>(rate)); ++i) {
        float t = static_cast<float>(i) / static_cast<float>(rate);
        v[(s0 + i) % n] += 0.035f * rng.next() * std::exp(-t * 60.0f);
      }
    }
  }
  return v;
}

}  // namespace

SoundBank SoundBank::make(int rate) {
  SoundBank b;
  b.rate = rate;
  b.click = makeClick(rate, 1700, 0.035f, 0.45f);
  b.softClick = makeClick(rate, 900, 0.02f, 0.2f);
  b.collision = makeCollision(rate);
  b.thud = makeThud(rate);
  b.moo = makeMoo(rate);
  //                       seconds  pitch: start peak end  vibrato   tremolo  bright pulses gain noise
  b.bark = makeCall(rate, {0.22f, 330, 420, 180, 0, 0, 0, 0, 0.55f, 1, 1.5f, 0.35f});
  b.bleat = makeCall(rate, {0.75f, 330, 380, 300, 6.5f, 0.03f, 9, 0.7f, 0.45f, 1, 1.3f, 0.05f});
  b.baa = makeCall(rate, {0.9f, 210, 240, 190, 5, 0.02f, 6, 0.45f, 0.3f, 1, 1.4f, 0.05f});
  b.cluck = makeCall(rate, {0.42f, 700, 820, 600, 0, 0, 0, 0, 0.6f, 3, 1.0f, 0.2f});
  b.music = makeMusic(rate);
  return b;
}

const std::vector<float>& SoundBank::of(ClipSound s) const {
  switch (s) {
    case ClipSound::Click: return click;
    case ClipSound::Collision: return collision;
    case ClipSound::Thud: return thud;
    case ClipSound::Moo: return moo;
    case ClipSound::Bark: return bark;
    case ClipSound::Bleat: return bleat;
    case ClipSound::Baa: return baa;
    case ClipSound::Cluck: return cluck;
    case ClipSound::Music: return music;
    case ClipSound::SoftClick: break;
  }
  return softClick;
}

// ---------------------------------------------------------------- mixing

AudioMixer::AudioMixer() : bank_(SoundBank::make(44100)) {}
AudioMixer::~AudioMixer() { close(); }

namespace {
void audioCallback(void* user, Uint8* stream, int len) {
  static_cast<AudioMixer*>(user)->mix(reinterpret_cast<float*>(stream), len / static_cast<int>(2 * sizeof(float)));
}

// While SDL looks for a sound device, its back-ends (the ALSA library above
// all) write their complaints straight to the process's standard error, a
// dozen lines on a machine without a sound card. They are held in a
// scratch file for that time and dropped: open() reports the outcome in
// one line through its caller.
class QuietStderr {
 public:
  QuietStderr() {
#if defined(__unix__) && !defined(__EMSCRIPTEN__)
    std::fflush(stderr);
    sink_ = std::tmpfile();
    if (!sink_) return;
    saved_ = dup(STDERR_FILENO);
    if (saved_ < 0 || dup2(fileno(sink_), STDERR_FILENO) < 0) restore();
#endif
  }
  ~QuietStderr() { restore(); }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  void restore() {
#if defined(__unix__) && !defined(__EMSCRIPTEN__)
    if (saved_ >= 0) {
      std::fflush(stderr);
      dup2(saved_, STDERR_FILENO);
      ::close(saved_);
      saved_ = -1;
    }
    if (sink_) std::fclose(sink_);
    sink_ = nullptr;
#endif
  }
  [[maybe_unused]] std::FILE* sink_ = nullptr;  // unused in the web build
  [[maybe_unused]] int saved_ = -1;
};
}  // namespace

bool AudioMixer::open(std::string& error) {
  if (device_) return true;
  QuietStderr quiet;
  if (!SDL_WasInit(SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    error = SDL_GetError();
    return false;
  }
  SDL_AudioSpec want{}, have{};
  want.freq = bank_.rate;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = 1024;
  want.callback = audioCallback;
  want.userdata = this;
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (!device_) {
    error = SDL_GetError();
    return false;
  }
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

void AudioMixer::close() {
  if (!device_) return;
  SDL_CloseAudioDevice(device_);
  device_ = 0;
}

void AudioMixer::setPaused(bool paused) {
  if (device_) SDL_PauseAudioDevice(device_, paused ? 1 : 0);
}

void AudioMixer::lock() {
  if (device_) SDL_LockAudioDevice(device_);
}
void AudioMixer::unlock() {
  if (device_) SDL_UnlockAudioDevice(device_);
}

void AudioMixer::playOnce(ClipSound s, float volume) {
  volume = std::clamp(volume, 0.0f, 1.0f);
  if (volume <= 0) return;
  lock();
  if (shots_.size() >= 24) shots_.erase(shots_.begin());  // the oldest gives way
  Voice v;
  v.samples = &bank_.of(s);
  v.volume = v.current = volume;
  shots_.push_back(v);
  unlock();
}

void AudioMixer::setLoops(const std::vector<Loop>& loops) {
  lock();
  for (auto& [key, v] : loops_) v.alive = false;
  for (const Loop& l : loops) {
    auto it = loops_.find(l.key);
    if (it == loops_.end()) {
      Voice v;
      v.samples = &bank_.of(l.sound);
      v.loop = true;
      it = loops_.emplace(l.key, v).first;
    }
    it->second.samples = &bank_.of(l.sound);
    it->second.volume = std::clamp(l.volume, 0.0f, 1.0f);
    it->second.alive = true;
  }
  for (auto& [key, v] : loops_)
    if (!v.alive) v.volume = 0;  // fades out in mix(), then goes
  unlock();
}

void AudioMixer::setEngine(bool running, float throttle, float speed) {
  lock();
  engineOn_ = running;
  engineThrottle_ = std::clamp(std::fabs(throttle), 0.0f, 1.0f);
  engineSpeed_ = std::fabs(speed);
  unlock();
}

void AudioMixer::mix(float* out, int frames) {
  const float rate = static_cast<float>(bank_.rate);
  const float ramp = 1.0f / (0.05f * rate);  // 50 ms volume ramps: no clicks
  Rng rng{noise_};
  float humTarget = engineOn_ ? 0.1f + 0.16f * engineThrottle_ : 0.0f;
  float freqTarget = 38.0f + 40.0f * engineThrottle_ + 2.0f * std::min(engineSpeed_, 20.0f);
  for (int f = 0; f < frames; ++f) {
    float s = 0;
    for (auto& v : shots_) {
      if (v.pos < v.samples->size()) s += (*v.samples)[v.pos++] * v.volume;
    }
    for (auto& [key, v] : loops_) {
      if (v.samples->empty()) continue;
      v.current += std::clamp(v.volume - v.current, -ramp, ramp);
      s += (*v.samples)[v.pos] * v.current;
      if (++v.pos >= v.samples->size()) v.pos = 0;
    }
    // Engine: a low buzz with a beat at the firing rate, and a little grit.
    humVol_ += (humTarget - humVol_) * 0.0005f;
    humFreq_ += (freqTarget - humFreq_) * 0.0002f;
    if (humVol_ > 1e-4f) {
      humPhase_ += humFreq_ / rate;
      humPhase_ -= std::floor(humPhase_);
      humBeat_ += humFreq_ * 0.5f / rate;
      humBeat_ -= std::floor(humBeat_);
      float buzz = std::sin(kTau * humPhase_) + 0.5f * std::sin(2 * kTau * humPhase_) +
                   0.25f * (2.0f * humPhase_ - 1.0f);
      float beat = 0.75f + 0.25f * std::sin(kTau * humBeat_);
      s += humVol_ * (buzz * beat + 0.15f * rng.next());
    }
    float y = std::tanh(s);
    out[2 * f] = y;
    out[2 * f + 1] = y;
  }
  noise_ = rng.s;
  shots_.erase(std::remove_if(shots_.begin(), shots_.end(), [](const Voice& v) { return v.pos >= v.samples->size(); }),
               shots_.end());
  for (auto it = loops_.begin(); it != loops_.end();) {
    if (!it->second.alive && it->second.current <= 0) it = loops_.erase(it);
    else ++it;
  }
}

}  // namespace farm
