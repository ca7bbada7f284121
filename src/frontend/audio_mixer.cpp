#include "frontend/audio_mixer.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <iterator>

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

// A tractor hitting a fence: a short thump for weight, and a clank of the
// steel (inharmonic partials from 500 Hz to 3 kHz) with a burst of rattle,
// which is what a phone's speaker can give.
std::vector<float> makeCollision(int rate) {
  const float seconds = 0.6f;
  std::vector<float> v(static_cast<size_t>(seconds * static_cast<float>(rate)));
  Rng rng{7};
  const float partials[5] = {523, 1187, 1741, 2459, 3310};
  const float decays[5] = {4, 5.5f, 7, 9, 12};  // steel rings on
  const float gains[5] = {0.5f, 0.42f, 0.3f, 0.22f, 0.15f};
  float ph[5] = {}, p1 = 0, hp = 0, lastNoise = 0;
  const float dt = 1.0f / static_cast<float>(rate);
  for (size_t i = 0; i < v.size(); ++i) {
    float t = static_cast<float>(i) * dt;
    p1 += kTau * (90.0f - 40.0f * t) * dt;  // the thump drops in pitch
    float thump = std::sin(p1) * std::exp(-t * 14.0f) * 0.45f;
    float clank = 0;
    for (int k = 0; k < 5; ++k) {
      ph[k] += kTau * partials[k] * dt;
      clank += gains[k] * std::sin(ph[k]) * std::exp(-t * decays[k]);
    }
    float n = rng.next();
    hp = n - lastNoise;  // a first difference: the rattle's bright part
    lastNoise = n;
    float rattle = hp * 0.3f * std::exp(-t * 14.0f);
    float attack = std::min(1.0f, t / 0.002f);
    v[i] = 0.8f * attack * (thump + clank + rattle);
  }
  return v;
}

// A dull knock against a trunk or a wall, without the collision's metal: a
// low thump for a large speaker and the wood's own knock (two quickly damped
// resonances and a click of noise, 400 Hz to 2 kHz) that a phone's small
// speaker plays.
std::vector<float> makeThud(int rate) {
  const float seconds = 0.45f;
  std::vector<float> v(static_cast<size_t>(seconds * static_cast<float>(rate)));
  Rng rng{31};
  float low = 0, phase = 0, knock1 = 0, knock2 = 0, lastNoise = 0;
  const float dt = 1.0f / static_cast<float>(rate);
  for (size_t i = 0; i < v.size(); ++i) {
    float t = static_cast<float>(i) * dt;
    phase += kTau * (62.0f - 40.0f * t) * dt;
    knock1 += kTau * 430.0f * dt;
    knock2 += kTau * 1130.0f * dt;
    float n = rng.next();
    low += (n - low) * 0.04f;
    float click = (n - lastNoise) * std::exp(-t * 90.0f);  // the first difference: the bright part
    lastNoise = n;
    float wood = 0.9f * std::sin(knock1) * std::exp(-t * 8.0f) + 0.5f * std::sin(knock2) * std::exp(-t * 12.0f);
    float attack = std::min(1.0f, t / 0.0015f);
    v[i] = attack * (0.3f * std::sin(phase) * std::exp(-t * 16.0f) + low * 0.8f * std::exp(-t * 30.0f) + wood +
                     0.3f * click);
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

// The menu's tune: 32 bars at 112 beats a minute (over a minute) in eight
// phrases of four bars, each with its own chords, melody and accompaniment,
// so it does not wear before it comes round. Plucked notes over a bass, soft
// shakers on the off-beats. Notes that ring past the end wrap to the start,
// so the loop is seamless.
std::vector<float> makeMusic(int rate) {
  const float beat = 60.0f / 112.0f;
  const int phrases = 8, barsPerPhrase = 4, bars = phrases * barsPerPhrase;
  const float seconds = beat * 4 * static_cast<float>(bars);
  const size_t n = static_cast<size_t>(seconds * static_cast<float>(rate));
  std::vector<float> v(n, 0.0f);
  const float r = static_cast<float>(rate);
  // A sine and its octave by rotation: no sin() per sample.
  auto pluck = [&](float start, int note, float len, float gain, float bright) {
    const double w = 6.283185307179586 * midiHz(note) / r;
    const double cw = std::cos(w), sw = std::sin(w);
    double c = 1, s = 0;
    const size_t s0 = static_cast<size_t>(start * r);
    const size_t count = static_cast<size_t>(len * r);
    const float decay = std::exp(-3.5f / (len * r)), brightDecay = std::exp(-6.0f / r);
    float env = 1, benv = bright * 0.5f;
    for (size_t i = 0; i < count; ++i) {
      const float attack = std::min(1.0f, static_cast<float>(i) / (0.005f * r));
      const float x = static_cast<float>(s) + benv * static_cast<float>(2 * s * c);
      v[(s0 + i) % n] += gain * attack * env * x;
      const double c2 = c * cw - s * sw;
      s = s * cw + c * sw;
      c = c2;
      env *= decay;
      benv *= brightDecay;
    }
  };
  // Chords as root (bass) and three tones; two progressions and their turns.
  struct Chord {
    int root, a, b, c;
  };
  const Chord C{48, 60, 64, 67}, Am{45, 57, 60, 64}, F{41, 53, 57, 60}, G{43, 55, 59, 62}, Dm{50, 57, 62, 65},
      Em{52, 59, 64, 67}, G7{43, 55, 59, 65};
  const Chord progression[phrases][barsPerPhrase] = {{C, Am, F, G}, {C, Am, F, G},  {F, G, Em, Am}, {Dm, G7, C, C},
                                                     {Am, F, C, G}, {F, G, C, Am},  {Dm, Em, F, G}, {F, G7, C, C}};
  // How each phrase plays: melody pattern, its octave, bass rhythm, shaker.
  const int pattern[phrases] = {0, 1, 2, 3, 1, 2, 0, 3};
  const int octave[phrases] = {0, 0, -12, 0, 0, -12, 0, 0};
  const bool walkingBass[phrases] = {false, false, true, false, true, true, false, false};
  const bool shaker[phrases] = {false, true, true, true, false, true, true, false};
  // Melody steps over the chord's tones (0..2) and the tone above (3), per eighth.
  const int steps[4][8] = {{0, 1, 2, 1, 3, 2, 1, 0}, {2, 1, 0, 1, 2, 3, 2, 1}, {0, 2, 3, 2, 1, 0, 1, 2},
                           {3, 2, 1, 2, 0, 1, 2, 3}};
  Rng rng{3};
  for (int p = 0; p < phrases; ++p) {
    for (int bi = 0; bi < barsPerPhrase; ++bi) {
      const Chord& ch = progression[p][bi];
      const float bar = static_cast<float>(p * barsPerPhrase + bi) * beat * 4;
      const int tones[4] = {ch.a + 12, ch.b + 12, ch.c + 12, ch.a + 24};
      for (int q = 0; q < 4; ++q) {
        int bass = ch.root;
        if (walkingBass[p]) bass += (q == 1 ? 7 : q == 2 ? 12 : q == 3 ? 7 : 0);
        pluck(bar + static_cast<float>(q) * beat, bass, beat * 0.95f, 0.22f, 0.3f);
      }
      const int chordTones[3] = {ch.a, ch.b, ch.c};
      for (int e = 0; e < 8; ++e) {
        const float at = bar + static_cast<float>(e) * beat * 0.5f;
        pluck(at, chordTones[e % 3], beat * 0.9f, 0.07f, 0.8f);
        // The last bar of a phrase rests on long notes: the phrase breathes.
        if (bi == barsPerPhrase - 1 && e % 2 == 1) continue;
        const int step = steps[pattern[p]][(e + bi * 3) % 8];
        const float len = bi == barsPerPhrase - 1 ? beat * 1.4f : beat * 0.8f;
        pluck(at, tones[step] + octave[p], len, 0.11f, 1.0f);
      }
      if (!shaker[p]) continue;
      for (int q = 0; q < 4; ++q) {  // shaker on the off-beats
        const size_t s0 = static_cast<size_t>((bar + (static_cast<float>(q) + 0.5f) * beat) * r);
        for (size_t i = 0; i < static_cast<size_t>(0.06f * r); ++i) {
          const float t = static_cast<float>(i) / r;
          v[(s0 + i) % n] += 0.035f * rng.next() * std::exp(-t * 60.0f);
        }
      }
    }
  }
  return v;
}

std::vector<float> makeSound(ClipSound s, int rate) {
  switch (s) {
    case ClipSound::Click: return makeClick(rate, 1700, 0.035f, 0.45f);
    case ClipSound::SoftClick: return makeClick(rate, 900, 0.02f, 0.2f);
    case ClipSound::Collision: return makeCollision(rate);
    case ClipSound::Thud: return makeThud(rate);
    case ClipSound::Moo: return makeMoo(rate);
    //                                   seconds  pitch: start peak end  vibrato   tremolo  bright pulses gain noise
    case ClipSound::Bark: return makeCall(rate, {0.22f, 330, 420, 180, 0, 0, 0, 0, 0.55f, 1, 1.5f, 0.35f});
    case ClipSound::Bleat: return makeCall(rate, {0.75f, 330, 380, 300, 6.5f, 0.03f, 9, 0.7f, 0.45f, 1, 1.3f, 0.05f});
    case ClipSound::Baa: return makeCall(rate, {0.9f, 210, 240, 190, 5, 0.02f, 6, 0.45f, 0.3f, 1, 1.4f, 0.05f});
    case ClipSound::Cluck: return makeCall(rate, {0.42f, 700, 820, 600, 0, 0, 0, 0, 0.6f, 3, 1.0f, 0.2f});
    case ClipSound::Music: return makeMusic(rate);
  }
  return {};
}

// The bank's samples of a sound (const or not, as the bank).
template <class Bank>
auto& samplesIn(Bank& b, ClipSound s) {
  switch (s) {
    case ClipSound::Click: return b.click;
    case ClipSound::Collision: return b.collision;
    case ClipSound::Thud: return b.thud;
    case ClipSound::Moo: return b.moo;
    case ClipSound::Bark: return b.bark;
    case ClipSound::Bleat: return b.bleat;
    case ClipSound::Baa: return b.baa;
    case ClipSound::Cluck: return b.cluck;
    case ClipSound::Music: return b.music;
    case ClipSound::SoftClick: break;
  }
  return b.softClick;
}

constexpr ClipSound kEverySound[] = {ClipSound::Click, ClipSound::SoftClick, ClipSound::Collision, ClipSound::Thud,
                                     ClipSound::Moo,   ClipSound::Bark,      ClipSound::Bleat,     ClipSound::Baa,
                                     ClipSound::Cluck, ClipSound::Music};

}  // namespace

SoundBank SoundBank::make(int rate) {
  SoundBank b;
  b.rate = rate;
  while (b.makeNext()) {
  }
  return b;
}

const std::vector<float>& SoundBank::of(ClipSound s) const { return samplesIn(*this, s); }

const std::vector<float>& SoundBank::made(ClipSound s) {
  std::vector<float>& samples = samplesIn(*this, s);
  if (samples.empty()) samples = makeSound(s, rate);
  return samples;
}

bool SoundBank::makeNext() {
  for (ClipSound s : kEverySound)
    if (of(s).empty()) {
      made(s);
      return true;
    }
  return false;
}

// ---------------------------------------------------------------- mixing

AudioMixer::AudioMixer() {
  std::fill(std::begin(need_), std::end(need_), 1.0f);
  std::fill(std::begin(avg_), std::end(avg_), 1.0f);
  // The engine's and the cart's resonances.
  const double rate = bank_.rate;
  eng_.rasp = Biquad::bandPass(rate, 820, 2.2);
  eng_.bite = Biquad::bandPass(rate, 2300, 3.0);
  eng_.intake = Biquad::bandPass(rate, 600, 1.2);
  eng_.air = Biquad::highPass(rate, 2500, 0.7);
  cart_.hoof = Biquad::bandPass(rate, 650, 3.0);
  cart_.knock = Biquad::bandPass(rate, 1700, 2.0);
  cart_.rumble = Biquad::bandPass(rate, 420, 1.0);
}
AudioMixer::~AudioMixer() { close(); }

const SoundBank& AudioMixer::bank() {
  while (bank_.makeNext()) {
  }
  return bank_;
}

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

// ---------------------------------------------------------------- placing

namespace {
// Full level within a few metres, then the inverse of the distance, with a
// floor: an animal across the field is faint, not gone.
constexpr float kNear = 6.0f, kFloor = 0.25f;
}  // namespace

StereoGain farAway() { return {kFloor, kFloor}; }

StereoGain placeInWorld(Point3 ear, Point3 right, Point3 source) {
  const float dx = source.x - ear.x, dy = source.y - ear.y, dz = source.z - ear.z;
  const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
  const float gain = std::max(kFloor, std::min(1.0f, kNear / std::max(d, 1e-3f)));
  const float rl = std::sqrt(right.x * right.x + right.y * right.y + right.z * right.z);
  float pan = 0;  // -1 left .. 1 right
  if (d > 1e-3f && rl > 1e-6f) pan = (dx * right.x + dy * right.y + dz * right.z) / (d * rl);
  pan *= std::min(1.0f, d / 2.0f);  // a source at the ear is in the middle
  // Equal power, the middle at 1 on each side; never fully out of one ear.
  const float a = (std::clamp(pan * 0.8f, -1.0f, 1.0f) + 1.0f) * 0.7853982f;
  return {gain * 1.4142136f * std::cos(a), gain * 1.4142136f * std::sin(a)};
}

// ---------------------------------------------------------------- the mix

namespace {

// Levels of the groups and of the sum, set by measuring the offline render
// (scripts/sound_levels): play near -16 LUFS, the menu a few LU below it.
constexpr float kBusGain[] = {
    0.55f,  // interface: clicks
    2.00f,  // effects: the collision
    0.40f,  // animals: a call close by no louder than the engine
    2.05f,  // music
    2.20f,  // the player's vehicle: the engine, or the cart
};
constexpr float kMaster = 0.7f;
constexpr float kCeiling = 0.8f;       // about -1.9 dBFS of sample peak: the true peak stays under -1 dBTP
constexpr float kDuckedGain = 0.12f;   // under a full-screen ad
constexpr float kCallGap = 0.35f;      // seconds between two starts of one clip

}  // namespace

bool isCall(ClipSound s) {
  return s == ClipSound::Moo || s == ClipSound::Bark || s == ClipSound::Bleat || s == ClipSound::Baa ||
         s == ClipSound::Cluck;
}

void AudioMixer::playOnce(ClipSound s, float volume, StereoGain where) {
  volume = std::clamp(volume, 0.0f, 1.0f);
  if (volume <= 0) return;
  const float rate = static_cast<float>(bank_.rate);
  const std::vector<float>& samples = bank_.made(s);  // made before the audio thread is held
  lock();
  if (shots_.size() >= 24) shots_.erase(shots_.begin());  // the oldest gives way
  Voice v;
  v.samples = &samples;
  v.volume = v.current = volume;
  v.left = where.left;
  v.right = where.right;
  v.end = static_cast<float>(v.samples->size());
  // Calls and the interface have groups of their own; every other one-shot
  // (a hit of any kind) is an effect, and the engine steps back under it.
  v.bus = s == ClipSound::Click || s == ClipSound::SoftClick ? Interface : isCall(s) ? Animals : Effects;
  if (isCall(s)) {
    Rng rng{variation_};
    v.step = 1.0f + 0.07f * rng.next();         // about a semitone either way
    v.end *= 0.9f + 0.1f * (rng.next() + 1) / 2;  // and a little shorter or longer held
    // A second call of the clip waits until the first has been heard.
    for (const Voice& o : shots_) {
      if (o.samples != v.samples) continue;
      const float ago = o.delay > 0 ? -static_cast<float>(o.delay) : static_cast<float>(o.pos / o.step);
      const float wait = kCallGap * rate - ago;
      if (wait > 0) v.delay = std::max(v.delay, static_cast<int>(wait + (rng.next() + 1) * 0.05f * rate));
    }
    variation_ = rng.s;
  }
  if (v.bus == Effects) eng_.hitLeft = static_cast<int>(0.35f * rate);
  shots_.push_back(v);
  unlock();
}

void AudioMixer::setLoops(const std::vector<Loop>& loops) {
  for (const Loop& l : loops) bank_.made(l.sound);  // before the audio thread is held
  lock();
  for (auto& [key, v] : loops_) v.alive = false;
  for (const Loop& l : loops) {
    auto it = loops_.find(l.key);
    if (it == loops_.end()) {
      Voice v;
      v.samples = &bank_.of(l.sound);
      v.loop = true;
      v.bus = l.sound == ClipSound::Music ? Music : Effects;
      v.current = std::clamp(l.volume, 0.0f, 1.0f);  // it fades in through `fade`
      it = loops_.emplace(l.key, v).first;
    }
    it->second.samples = &bank_.of(l.sound);
    it->second.volume = std::clamp(l.volume, 0.0f, 1.0f);
    it->second.alive = true;
  }
  unlock();
}

void AudioMixer::setEngine(const EngineInput& in) {
  lock();
  engineIn_ = in;
  unlock();
}

void AudioMixer::setCart(float speed) {
  lock();
  cartSpeed_ = std::max(0.0f, speed);
  unlock();
}

// One sample of the cart: each hoof a dull knock on the track (two feet
// of each pair a little apart), the wheels a low wooden rumble.
float AudioMixer::cartSample(float noise) {
  CartState& c = cart_;
  const float rate = static_cast<float>(bank_.rate);
  c.step += (0.8f + 1.0f * c.speed) / rate;  // steps a second grow with the pace
  if (c.step >= 1) {
    c.step -= 1;
    c.clop = (c.foot ^= 1) ? 1.0f : 0.7f;
  }
  c.clop *= 1.0f - 1.0f / (0.007f * rate);
  const float hoof = static_cast<float>(c.hoof.run(c.clop + 0.3f * noise * c.clop)) * 1.6f +
                     static_cast<float>(c.knock.run(c.clop * noise)) * 0.9f;
  const float rumble = static_cast<float>(c.rumble.run(noise)) * (0.9f + 0.3f * std::sin(kTau * c.step));
  return c.level * 0.75f * (hoof + rumble);
}

void AudioMixer::setDucked(bool ducked) {
  lock();
  ducked_ = ducked;
  unlock();
}

// One sample of the engine at the current settings.
float AudioMixer::engineSample(float noise) {
  EngineState& e = eng_;
  const float rate = static_cast<float>(bank_.rate);
  e.phase += e.hz / rate;
  if (e.phase >= 1) {  // a cylinder fires; the two alternate a little unevenly
    e.phase -= 1;
    // Slower firing carries as much: fewer cracks, each a little stronger.
    e.fire = ((e.cylinder ^= 1) ? 1.0f : 0.8f) * std::sqrt(70.0f / e.hz);
  }
  e.fire *= 1.0f - 1.0f / (0.0018f * rate);  // a sharp crack, whatever the speed: bright even at idle
  // How open the throttle sounds: shut when braking or coasting, half at
  // idle, wide open pulling hard.
  const float open = std::clamp(0.35f + 0.65f * e.load, 0.0f, 1.0f);
  const float pulse = e.fire - 0.0018f * e.hz * 0.9f;
  // The firing rasp through the exhaust's resonance, brighter and noisier under load.
  const float rasp = static_cast<float>(e.rasp.run(pulse + 0.5f * noise * e.fire)) * (0.7f + 0.6f * open);
  const float bite = static_cast<float>(e.bite.run(0.4f * pulse + noise * e.fire)) * (0.05f + 0.85f * open);
  const float intake = static_cast<float>(e.intake.run(noise)) * (0.03f + 0.25f * open);
  // The body's low note: what a big speaker adds, and little of the whole.
  const float body = std::sin(kTau * e.phase) * 0.08f;
  e.whinePhase += e.whineHz / rate;
  e.whinePhase -= std::floor(e.whinePhase);
  const float whine = e.whineLevel * (std::sin(kTau * e.whinePhase) + 0.4f * std::sin(2 * kTau * e.whinePhase));
  const float hiss = static_cast<float>(e.air.run(noise)) * e.hiss;
  return e.level * (body + rasp + bite + intake + 0.12f * whine + hiss);
}

void AudioMixer::mix(float* out, int frames, float* engineStem) {
  const float rate = static_cast<float>(bank_.rate);
  const float volumeRamp = 1.0f / (0.05f * rate);  // 50 ms volume ramps: toggles without clicks
  const float fadeIn = 1.0f / (kLoopFadeIn * rate), fadeOut = 1.0f / (kLoopFadeOut * rate);

  // What the engine does, read from the tractor's controls: the sign of the
  // throttle against the motion, not only its size.
  const EngineInput in = engineIn_;
  const float speed = std::fabs(in.speed);
  const bool reversing = in.throttle < -0.05f && in.speed < 0.5f;
  const bool braking = in.brake > 0.05f || (in.throttle * in.speed < 0 && speed > 0.5f);
  float drive = 0;  // how hard the engine works, 0..1
  if (reversing) drive = 0.55f * std::fabs(in.throttle);
  else if (!braking && in.throttle > 0) drive = in.throttle;
  float loadTarget;  // -1 braking .. 0 coasting or idle .. 1 pulling hard
  if (braking) loadTarget = -1;
  else if (drive > 0) loadTarget = drive * (0.45f + 0.55f * std::clamp(in.accel / 2.5f, 0.0f, 1.0f));
  else loadTarget = speed > 0.5f ? -0.35f : 0.0f;
  const float hzTarget = 38.0f + 40.0f * drive + 2.0f * std::min(speed, 20.0f);
  const float levelTarget = in.running ? 0.8f + 0.2f * std::max(loadTarget, 0.0f) - 0.2f * std::max(-loadTarget, 0.0f) : 0;
  const float whineTarget = in.running ? std::min(speed / 8.0f, 1.0f) * (loadTarget < 0 ? 0.6f : 0.3f) +
                                             (reversing ? 0.3f : 0.0f)
                                       : 0;
  const float whineHzTarget = reversing ? 700.0f + 120.0f * speed : 240.0f + 85.0f * std::min(speed, 20.0f);
  const float hissTarget = braking && in.running ? 0.04f * std::min(speed / 6.0f, 1.0f) : 0;

  Rng rng{noise_};
  const float release = 1.0f - std::exp(-1.0f / (0.08f * rate));
  for (int f = 0; f < frames; ++f) {
    float l = 0, r = 0;
    for (auto& v : shots_) {
      if (v.delay > 0) {
        --v.delay;
        continue;
      }
      if (v.pos >= v.end) continue;
      const size_t i = static_cast<size_t>(v.pos);
      const float frac = static_cast<float>(v.pos - static_cast<double>(i));
      const std::vector<float>& s = *v.samples;
      const float a = s[i], b = i + 1 < s.size() ? s[i + 1] : 0.0f;
      // The last 30 ms fade, so a call held shorter ends cleanly.
      const float tail = std::min(1.0f, (v.end - static_cast<float>(v.pos)) / (0.03f * rate * v.step));
      const float x = (a + (b - a) * frac) * v.volume * tail * kBusGain[v.bus];
      l += x * v.left;
      r += x * v.right;
      v.pos += v.step;
    }
    for (auto& [key, v] : loops_) {
      if (v.samples->empty()) continue;
      v.current += std::clamp(v.volume - v.current, -volumeRamp, volumeRamp);
      v.fade = v.alive ? std::min(1.0f, v.fade + fadeIn) : std::max(0.0f, v.fade - fadeOut);
      const size_t i = static_cast<size_t>(v.pos);
      const float x = (*v.samples)[i] * v.current * v.fade * kBusGain[v.bus];
      l += x;
      r += x;
      if (++v.pos >= static_cast<double>(v.samples->size())) v.pos = 0;
    }

    // The engine, eased towards what the controls ask; under a collision it
    // steps back so the hit stands out.
    EngineState& e = eng_;
    e.level += (levelTarget - e.level) * 0.0006f;
    e.hz += (hzTarget - e.hz) * 0.0002f;
    e.load += (loadTarget - e.load) * 0.00015f;
    e.whineLevel += (whineTarget - e.whineLevel) * 0.0003f;
    e.whineHz += (whineHzTarget - e.whineHz) * 0.0002f;
    e.hiss += (hissTarget - e.hiss) * 0.0005f;
    e.hitDuck += ((e.hitLeft > 0 ? 0.4f : 1.0f) - e.hitDuck) * (e.hitLeft > 0 ? 0.002f : 0.0002f);
    if (e.hitLeft > 0) --e.hitLeft;
    float en = 0;
    if (e.level > 1e-4f) en = engineSample(rng.next()) * e.hitDuck * kBusGain[EngineBus];
    l += en;
    r += en;
    // The cart, eased in and out as it starts and stops.
    const float cartTarget = cartSpeed_ > 0.05f ? 1.0f : 0.0f;
    cart_.level += (cartTarget - cart_.level) * 0.0004f;
    cart_.speed += (cartSpeed_ - cart_.speed) * 0.0004f;
    if (cart_.level > 1e-4f) {
      const float c = cartSample(rng.next()) * kBusGain[EngineBus];
      l += c;
      r += c;
    }

    duck_ += ((ducked_ ? kDuckedGain : 1.0f) - duck_) * 0.0003f;
    const float master = kMaster * duck_;
    l *= master;
    r *= master;
    if (engineStem) {
      engineStem[2 * f] = en * master;
      engineStem[2 * f + 1] = en * master;
    }

    // The limiter: the gain each sample needs, its minimum over the window
    // ahead, smoothed over the same window, then released slowly. The output
    // is the sample one window old, so the gain is down before its peak.
    const float peak = std::max(std::fabs(l), std::fabs(r));
    need_[at_] = peak > kCeiling ? kCeiling / peak : 1.0f;
    delayL_[at_] = l;
    delayR_[at_] = r;
    float low = 1;
    for (float n : need_) low = std::min(low, n);
    avgSum_ += low - avg_[at_];
    avg_[at_] = low;
    const float want = static_cast<float>(avgSum_ / kLook);
    gain_ = want < gain_ ? want : gain_ + (want - gain_) * release;
    at_ = (at_ + 1) % kLook;
    float yl = delayL_[at_] * gain_, yr = delayR_[at_] * gain_;  // the oldest sample
    if (std::fabs(yl) > 1 || std::fabs(yr) > 1) ++clamped_;
    out[2 * f] = std::clamp(yl, -1.0f, 1.0f);
    out[2 * f + 1] = std::clamp(yr, -1.0f, 1.0f);
  }
  noise_ = rng.s;
  shots_.erase(std::remove_if(shots_.begin(), shots_.end(), [](const Voice& v) { return v.delay <= 0 && v.pos >= v.end; }),
               shots_.end());
  for (auto it = loops_.begin(); it != loops_.end();) {
    if (!it->second.alive && it->second.fade <= 0) it = loops_.erase(it);
    else ++it;
  }
}

}  // namespace farm
