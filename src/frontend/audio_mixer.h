// The game's sounds, made by the game itself (no sound files): a click, a collision,
// a knock against scenery, the farm animals' calls, the tractor's engine and
// the menu music; mixed on SDL's audio thread. Which clip name plays which of
// them is the clip table's (asset_names.h).
//
// Everything meets on one master bus made for a phone's speaker: each group
// (interface, effects, animals, music, engine) has its own level, the sum a
// master level that a full-screen ad ducks, and a look-ahead limiter keeps
// the peaks under full scale so that nothing ever reaches the final clamp.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "frontend/asset_names.h"
#include "frontend/loudness.h"

namespace farm {

// Mono samples of each sound at one sample rate.
struct SoundBank {
  int rate = 44100;
  std::vector<float> click, collision, thud, moo, bark, bleat, baa, cluck, music, softClick;
  static SoundBank make(int rate);  // every sound
  const std::vector<float>& of(ClipSound s) const;
  // The sound, made first where it is not yet.
  const std::vector<float>& made(ClipSound s);
  // Makes one sound not yet made; false when every one is.
  bool makeNext();
};

// Where a one-shot sounds: the gain of each channel (1, 1 in the middle at
// the reference distance).
struct StereoGain {
  float left = 1, right = 1;
};
struct Point3 {
  float x = 0, y = 0, z = 0;
};
// A source at `source` heard from `ear`, whose right hand points along
// `right`: quieter with distance beyond a few metres, panned by direction.
StereoGain placeInWorld(Point3 ear, Point3 right, Point3 source);
// A source the camera has no object for: as far off as a source gets.
StereoGain farAway();
// The farm animals' calls (placed, varied, kept out of unison).
bool isCall(ClipSound s);

// What the engine's sound follows, once per frame.
struct EngineInput {
  bool running = false;
  float throttle = 0;  // -1..1, reverse negative
  float brake = 0;     // 0..1
  float speed = 0;     // along the tractor's forward axis, negative backwards
  float accel = 0;     // change of speed per second
};

class AudioMixer {
 public:
  AudioMixer();
  ~AudioMixer();
  // Opens the default output device; false (and silent) when there is none,
  // with SDL's reason in `error`. Nothing reaches the terminal meanwhile.
  bool open(std::string& error);
  void close();
  bool isOpen() const { return device_ != 0; }
  // Silences the device while the app is in the background.
  void setPaused(bool paused);

  // A sound played once on top of the rest; volume 0..1. Animal calls vary a
  // little in pitch and length each time, and never start in unison with a
  // call of the same clip.
  void playOnce(ClipSound s, float volume, StereoGain where = {});
  // The loops that should sound now, keyed by their source; a loop named for
  // the first time fades in, one no longer named fades out (a crossfade at a
  // scene change). A volume change (a toggle) ramps quickly.
  struct Loop {
    const void* key;
    ClipSound sound;
    float volume;
  };
  void setLoops(const std::vector<Loop>& loops);
  void setEngine(const EngineInput& in);
  // The animal-drawn cart or plough the player leads, at `speed` (world units
  // a second; 0 standing): hooves on the track and the wheels' rumble.
  void setCart(float speed);
  // While a full-screen ad covers the game its sound stays far below.
  void setDucked(bool ducked);

  // Fills `frames` stereo frames (interleaved floats). The audio thread calls
  // it; tests and the offline render call it directly on a mixer that was
  // never opened. `engineStem`, when given, receives the engine alone (same
  // layout, before the limiter) for measuring it.
  void mix(float* out, int frames, float* engineStem = nullptr);
  // Its sounds are made when first played, or one a frame by
  // makeNextSound() (the window's, after its first frame): the start-up
  // does not wait for a minute of music to be made.
  bool makeNextSound() { return bank_.makeNext(); }
  const SoundBank& bank();  // every sound, made
  int rate() const { return bank_.rate; }
  size_t voiceCount() const { return shots_.size() + loops_.size(); }
  // Samples that reached the final clamp: the limiter lets none through.
  uint64_t clamped() const { return clamped_; }

  // Seconds a loop takes to fade in when it starts and out when it goes.
  static constexpr float kLoopFadeIn = 0.6f, kLoopFadeOut = 1.0f;

 private:
  enum Bus { Interface, Effects, Animals, Music, EngineBus, kBuses };
  struct Voice {
    const std::vector<float>* samples;
    double pos = 0;
    float step = 1;       // source samples per output sample (pitch)
    float end = 0;        // where it stops, in source samples
    int delay = 0;        // output samples before it starts
    float volume = 1, current = 0, fade = 0;
    float left = 1, right = 1;
    Bus bus = Effects;
    bool loop = false, alive = true;
  };
  void lock();
  void unlock();
  float engineSample(float noise);
  float cartSample(float noise);
  SoundBank bank_;
  uint32_t device_ = 0;
  std::vector<Voice> shots_;
  std::map<const void*, Voice> loops_;
  EngineInput engineIn_;
  bool ducked_ = false;
  float duck_ = 1;
  uint32_t noise_ = 12345, variation_ = 2024;
  uint64_t clamped_ = 0;
  // The engine's synthesis state: the firing pulse through the exhaust's
  // and the body's resonances, the intake's hiss, the gearbox's whine.
  struct EngineState {
    float level = 0, hz = 40, load = 0, whineHz = 240, whineLevel = 0, hiss = 0;
    float phase = 0, fire = 0, whinePhase = 0, hitDuck = 1;
    int cylinder = 0, hitLeft = 0;
    Biquad rasp, bite, intake, air;
  } eng_;
  struct CartState {
    float speed = 0, level = 0, step = 0, clop = 0;
    int foot = 0;
    Biquad hoof, knock, rumble;
  } cart_;
  float cartSpeed_ = 0;
  // The limiter: a short look-ahead window of the stereo sum.
  static constexpr int kLook = 64;
  float delayL_[kLook] = {}, delayR_[kLook] = {}, need_[kLook] = {};
  float avg_[kLook] = {};
  double avgSum_ = kLook;
  int at_ = 0;
  float gain_ = 1;
};

}  // namespace farm
