// What the game asks to hear, turned into the mixer's terms once per shown
// frame: the one-shots it played (from the trace, placed where their source
// stands when it is in the world), the loops that sound now, the tractor's
// engine and whether a full-screen ad covers the game. The window and the
// offline render share it, so what is measured is what is played.
#pragma once
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "frontend/audio_mixer.h"
#include "platform/core/math.h"

namespace farm {

class Engine;
class AssetNameCheck;
class AudioSource;
class Component;
class Object;
struct SceneScan;

class GameSound {
 public:
  GameSound(AudioMixer& mixer, AssetNameCheck& names);
  ~GameSound();
  GameSound(const GameSound&) = delete;
  GameSound& operator=(const GameSound&) = delete;
  // Starts hearing the game's sound events; they are held until update().
  void listen(Engine& e);
  // Sends what happened since the last frame to the mixer. `dt`: seconds
  // since the last frame (for the engine's load).
  void update(Engine& e, const SceneScan& scan, float dt);

 private:
  struct Queue;
  AudioMixer& mixer_;
  AssetNameCheck& names_;
  std::shared_ptr<Queue> queue_;
  std::map<const AudioSource*, uint64_t> heard_;  // plays counted at the last frame
  float lastSpeed_ = 0;
  // The animal-drawn vehicle: the gameplay controller's current one (read
  // by its field, found once a scene), and where it stood last frame.
  Component* gameplay_ = nullptr;
  Object* led_ = nullptr;
  Vec3 ledAt_{};
};

// The first component of the class named `type` in the scene, or none.
Component* findComponentOfType(Engine& e, const std::string& type);
// The object an object field of `c` names (`field` of its class), or none.
Object* objectField(const Component* c, const std::string& field);

}  // namespace farm
