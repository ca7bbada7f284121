// Animation, audio, sprites, particles, cameras and the rain-drop camera effect.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/core/behaviour.h"

namespace farm {

// One named clip: keyframes of the object's local position and rotation
// (Euler degrees) and events that run bound operations when the playhead
// passes their time. Keyframe arrays may be empty (a clip of events only).
class AnimationClip : public Component {
 public:
  std::string clipName;
  float length = 1;      // seconds
  bool loop = false;
  std::vector<float> times;       // keyframe times, ascending
  std::vector<Vec3> positions;    // local positions, one per time (or empty)
  std::vector<Vec3> rotations;    // local Euler degrees, one per time (or empty)
  std::vector<float> eventTimes;
  std::vector<Ref<Object>> eventTargets;
  std::vector<std::string> eventCalls;
  std::vector<std::string> eventArgs;
  static void bind();
};

// Plays the AnimationClip components of its object by name.
class Animation : public Behaviour {
 public:
  std::string defaultClip;         // played when shown if playAutomatically
  bool playAutomatically = false;
  float speed = 1;
  void play(const std::string& clip);
  void stop();
  bool isPlaying() const { return current_ != nullptr; }
  bool isPlaying(const std::string& clip) const;
  const std::string& currentClip() const;
  void onEnable() override;
  void onFrame() override;
  static void bind();

 private:
  void apply(float t);
  // Runs the bound events with from < time <= to of the current clip.
  void fireEvents(float from, float to);
  Ref<AnimationClip> current_;
  float time_ = 0;
  unsigned generation_ = 0;  // bumped by play and stop: an event may start another clip
  bool zeroFired_ = false;   // the time-0 events of this play have run
  // What apply() last set, and the object's placement and rotation stamps
  // right after: an unchanged sample on an untouched object is not set again.
  bool appliedValid_ = false;
  uint64_t appliedPlace_ = 0, appliedTurn_ = 0;
  Vec3 appliedPos_{}, appliedEuler_{};
  EulerTurns turn_;  // the sampled Euler angles as a rotation
};

// A state machine driven by named integer parameters: when `parameter` is set,
// the Animation on the same object plays stateClips[value] (if there is one).
class Animator : public Component {
 public:
  std::string parameter;
  std::vector<std::string> stateClips;
  void setInteger(const std::string& name, int value);
  int getInteger(const std::string& name) const;
  static void bind();

 private:
  std::map<std::string, int> params_;
};

// A sound source. Plays are traced as "audio" records; the windowed mixer
// synthesizes the named clips.
class AudioSource : public Behaviour {
 public:
  std::string clip;
  float volume = 1;   // 0..1
  bool loop = false;
  bool playOnAwake = false;
  bool mute = false;
  float clipSeconds = 1;  // how long a non-looping play counts as playing (seconds, default 1)
  void play();
  void stop();
  void playOneShot(const std::string& clip, float volumeScale = 1);
  bool isPlaying() const { return playing_; }
  // Plays heard so far (Play and one-shots that were not muted) and the clip
  // of the last: the presenter finds where a sound came from by them.
  uint64_t playsHeard() const { return playsHeard_; }
  const std::string& lastClipHeard() const { return lastClipHeard_; }
  void onEnable() override;
  void onDisable() override;
  void onFrame() override;
  static void bind();

 private:
  void playOneShotAtFullVolume(const std::string& clip);  // the method-table form
  bool playing_ = false;
  float playedFor_ = 0;  // seconds of wall clock since play
  uint64_t playsHeard_ = 0;
  std::string lastClipHeard_;
  void heard(const std::string& clip, float volume);
};

class SpriteRenderer : public Component {
 public:
  std::string sprite;
  Vec3 color{1, 1, 1};
  static void bind();
};

// A particle effect, shown and hidden with its object.
class ParticleEffect : public Component {
 public:
  std::string kind = "dust";  // "seeding", "clouds", "rain", "dust", "water"
  Vec3 color{1, 1, 1};
  float rate = 50;            // particles per second
  Vec3 area{4, 1, 4};         // size of the emitting volume
  static void bind();
};

// The rain-drop effect drawn over a camera's picture while enabled.
class RainCameraEffect : public Component {
 public:
  float intensity = 1;
  static void bind();
};

// A camera; the shown, enabled one with the highest depth is the active view.
class Camera : public Component {
 public:
  float fieldOfView = 60;  // vertical degrees
  float nearPlane = 0.1f, farPlane = 800;
  int depth = 0;
  // The view drawn through it, in its object's own frame: the eye moved by
  // viewShift (metres) and turned by viewTurn. None by default. A behaviour
  // may change the picture this way and leave the object where the game put it.
  Vec3 viewShift{};
  Quat viewTurn{};
  Vec3 drawnPosition() const;
  Quat drawnRotation() const;
  static void bind();
};

// The active camera of the engine's scene, or nullptr.
Camera* activeCamera(Engine& e);
// The active one among cameras already known to be shown and enabled, in
// hierarchy order: the highest depth, the first of equals; nullptr if none.
Camera* activeCameraOf(const std::vector<Camera*>& shownEnabled);

}  // namespace farm
