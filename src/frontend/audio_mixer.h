// The game's sounds, made at start-up (no sound files): a click, a collision
// thump, a knock against scenery, the farm animals' calls, an engine hum that follows the throttle,
// and a menu music loop; mixed on SDL's audio thread. Which clip name plays
// which of them is the clip table's (asset_names.h).
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "frontend/asset_names.h"

namespace farm {

// Mono samples of each sound at one sample rate.
struct SoundBank {
  int rate = 44100;
  std::vector<float> click, collision, thud, moo, bark, bleat, baa, cluck, music, softClick;
  static SoundBank make(int rate);
  const std::vector<float>& of(ClipSound s) const;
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

  // A sound played once on top of the rest; volume 0..1.
  void playOnce(ClipSound s, float volume);
  // The loops that should sound now, keyed by their source; loops not named
  // again fade out.
  struct Loop {
    const void* key;
    ClipSound sound;
    float volume;
  };
  void setLoops(const std::vector<Loop>& loops);
  // The hum of the player's engine: silent when not running.
  void setEngine(bool running, float throttle, float speed);

  // Fills `frames` stereo frames (interleaved floats). The audio thread calls
  // it; tests call it directly on a mixer that was never opened.
  void mix(float* out, int frames);
  const SoundBank& bank() const { return bank_; }
  size_t voiceCount() const { return shots_.size() + loops_.size(); }

 private:
  struct Voice {
    const std::vector<float>* samples;
    size_t pos = 0;
    float volume = 1, current = 0;
    bool loop = false, alive = true;
  };
  void lock();
  void unlock();
  SoundBank bank_;
  uint32_t device_ = 0;
  std::vector<Voice> shots_;
  std::map<const void*, Voice> loops_;
  bool engineOn_ = false;
  float engineThrottle_ = 0, engineSpeed_ = 0;
  float humVol_ = 0, humFreq_ = 45, humPhase_ = 0, humBeat_ = 0;
  uint32_t noise_ = 12345;
};

}  // namespace farm
