// An animal's call: played once after `startTime` seconds and then every
// `timeForDelay` seconds, until the behaviour is disabled. The repeat is set
// up once, when it starts, so a disabled animal stays silent afterwards.
//
// Hook order: onStart takes the audio source and schedules `PlayClip`;
// onDisable cancels it.
#pragma once
#include <string>

#include "platform/core/behaviour.h"

namespace farm {

class AudioSource;

class AnimalsSoundPlay : public Behaviour {
 public:
  Ref<AudioSource> audioSource;  // taken from its own object at start
  std::string animalSoundClip;   // the call
  int timeForDelay = 0;          // seconds between calls
  int startTime = 0;             // seconds before the first call

  void onStart() override;
  void onDisable() override;
  // Delayed step: one call, on top of whatever the source plays.
  void PlayClip();
  static void bind();
};

}  // namespace farm
